/* A member receives each journal once. */
CREATE UNIQUE INDEX CZAS_MEMBER_JOURNAL ON CZAS (WRK_ID, CZ_ID, DOSTEP);

SET TERM ^ ;
/* A journal that members still receive stays in the catalogue. */
CREATE TRIGGER BD_DT_CZAS_O_IN_USE FOR DT_CZAS_O ACTIVE BEFORE DELETE POSITION 0 AS
BEGIN
  IF (EXISTS(SELECT 1 FROM CZAS WHERE CZ_ID = OLD.ID AND DOSTEP = OLD.DOSTEP)) THEN
    EXCEPTION E_GALMO 'Czasopismo ma subskrybentów.';
END^
SET TERM ; ^
