/* What the register's seed acts allow: the regulation on independent technical functions (act 2)
   names every speciality with every field of study, education and limited scope, and the
   specialisations of the road, bridge and railway specialities; the act on professional
   responsibility (act 3) names every penalty kind. The keys come from the link generator. */
INSERT INTO DT_RUB_AKTY_SPEC (ID_AKT, ID_SPEC, DATA_OD, DATA_DO)
  SELECT 2, s.ID, '2005-01-01', '2099-12-31' FROM DT_RUB_UPR_SPEC s;
INSERT INTO DT_RUB_AKTY_SKWZ (ID_AKT, ID_SPEC, ID_KIER, ID_WYKSZT, ID_ZAKR, DATA_OD, DATA_DO)
  SELECT 2, s.ID, k.ID, w.ID, z.ID, '2005-01-01', '2099-12-31'
  FROM DT_RUB_UPR_SPEC s CROSS JOIN DT_KIERUNEK k CROSS JOIN DT_WYKSZT w CROSS JOIN DT_RUB_UPR_ZAKR_O z;
INSERT INTO DT_RUB_AKTY_SPEC_SPJA (ID_AKT, ID_SPEC, ID_SPJA, DATA_OD, DATA_DO)
  SELECT 2, s.ID, j.ID, '2005-01-01', '2099-12-31' FROM DT_RUB_UPR_SPEC s CROSS JOIN DT_RUB_UPR_SPJA j
  WHERE s.ID IN (3, 4, 5);
INSERT INTO DT_RUB_AKTY_KARA (ID_AKT, ID_KARA_RODZAJ, DATA_OD, DATA_DO)
  SELECT 3, r.ID, '1995-01-01', '2099-12-31' FROM DT_RUB_KARA_RODZAJ r;
