-- The payment kinds, as the regional databases hold them.
set search_path = drav, public, oracle;

insert into dt_wpl_rodzaj (kod, rodzaj, relv, narv) values
  (0, 'N/O', '0', '0'),
  (1, 'wpisowe', '1', '0'),
  (2, 'składka okręgowa', '1', '0'),
  (3, 'składka krajowa', '0', '1'),
  (4, 'ubezpieczenie', '0', '1'),
  (5, 'wpisowe + składka okręgowa', '1', '0'),
  (6, 'składka krajowa + ubezpieczenie', '0', '1'),
  (7, 'przeksięgowanie', '0', '0'),
  (8, 'zwrot', '0', '1'),
  (9, 'wpłata na saldo', '1', '1'),
  (10, 'wypłata z salda', '1', '1'),
  (11, 'uregulowanie długu', '1', '1')
on conflict (kod) do nothing;
