/* The register's CSV imports check and stage a whole file here, then apply it with a few set
   statements in the same transaction. Each table carries every column of its target (same types,
   so a value the target cannot take is refused at its line while staging) and the line number.
   Rows live until the transaction ends. The triggers resolve each line as it is staged, against
   the register and the lines staged before it, so that the file's result equals taking its lines
   in order. */

CREATE GLOBAL TEMPORARY TABLE RUB_IMPORT_RUBERS (
  LINE_NO           INTEGER NOT NULL,
  CREATES           SMALLINT DEFAULT 0 NOT NULL,
  CREATOR_NO        INTEGER,                      /* n-th new person of the file */
  CREATOR_LINE      INTEGER,                      /* the earlier line that makes this line's person */
  MATCH_PESEL       VARCHAR(11),
  MATCH_NAZWISKO    VARCHAR(35) COLLATE PXW_PLK,
  MATCH_IMIONA      VARCHAR(30) COLLATE PXW_PLK, /* empty, not NULL, for no first names */
  RW_ID             INTEGER,
  RO_ID             VARCHAR(1),
  BWRK_ID           INTEGER,
  BRELV_ID          VARCHAR(1),
  PESEL             VARCHAR(11),
  IMIONA            VARCHAR(30) COLLATE PXW_PLK,
  NAZWISKO          VARCHAR(35) COLLATE PXW_PLK,
  NRODOWE           VARCHAR(35) COLLATE PXW_PLK,
  IMIEOJCA          VARCHAR(20) COLLATE PXW_PLK,
  DATAURODZENIA     TIMESTAMP,
  MIEJSCEURODZENIA  VARCHAR(40) COLLATE PXW_PLK,
  OBYWATELSTWO      VARCHAR(35),
  PASZPORT          VARCHAR(9),
  DATADODANIA       TIMESTAMP,
  UWAGI             VARCHAR(1500),
  RSTAN             SMALLINT,
  TYTUL             SMALLINT,
  WYKSZT            SMALLINT,
  KIER              SMALLINT,
  TERYT             VARCHAR(7),
  VALID             VARCHAR(1),
  UNAME             VARCHAR(15),
  MODIFIED          SMALLINT
) ON COMMIT DELETE ROWS;
CREATE INDEX RUB_IMPORT_RUBERS_PESEL ON RUB_IMPORT_RUBERS (MATCH_PESEL);
CREATE INDEX RUB_IMPORT_RUBERS_NAME ON RUB_IMPORT_RUBERS (MATCH_NAZWISKO, MATCH_IMIONA);

CREATE GLOBAL TEMPORARY TABLE RUB_IMPORT_DADR (
  LINE_NO       INTEGER NOT NULL,
  CREATES       SMALLINT DEFAULT 0 NOT NULL,
  RW_ID         INTEGER,
  RO_ID         VARCHAR(1),
  DKOD          VARCHAR(6),
  DMIASTO       VARCHAR(40) COLLATE PXW_PLK,
  DULICAPREFIX  VARCHAR(5),
  DULICA        VARCHAR(45) COLLATE PXW_PLK,
  DTELEFON      VARCHAR(30),
  DEMAIL        VARCHAR(50),
  UNAME         VARCHAR(15),
  MODIFIED      SMALLINT
) ON COMMIT DELETE ROWS;
CREATE INDEX RUB_IMPORT_DADR_PERSON ON RUB_IMPORT_DADR (RW_ID);

CREATE GLOBAL TEMPORARY TABLE RUB_IMPORT_UPRAW (
  LINE_NO      INTEGER NOT NULL,
  CREATES      SMALLINT DEFAULT 0 NOT NULL,
  CREATOR_NO   INTEGER,                           /* n-th decision the file adds */
  ID           INTEGER,
  RW_ID        INTEGER,
  RO_ID        VARCHAR(1),
  NRDEC        VARCHAR(30),
  DATAWYD      TIMESTAMP,
  MIEJSWYD_ID  INTEGER,
  ORGAN_ID     INTEGER,
  DZIEDZ_ID    INTEGER,
  ZAKRES_O_ID  INTEGER,
  ZAKRES_P_ID  INTEGER,
  SPECNOSC_ID  INTEGER,
  SPECCJA_ID   INTEGER,
  STATUS_ID    INTEGER,
  UWAGI        VARCHAR(1500),
  NRKANC       VARCHAR(30),
  POZREJ       INTEGER,
  DATAWPIS     TIMESTAMP,
  STAN_PRAWNY  TIMESTAMP,
  PANSTWO_ID   INTEGER,
  VALID        VARCHAR(1),
  UNAME        VARCHAR(15),
  MODIFIED     SMALLINT
) ON COMMIT DELETE ROWS;
CREATE INDEX RUB_IMPORT_UPRAW_NRDEC ON RUB_IMPORT_UPRAW (NRDEC);

SET TERM ^;

/* A person line is the person of its PESEL, or without one of exactly its names (no first names
   matching empty ones), the lowest number when several; else the person an earlier line of the
   file makes, or a new one, counted in the transaction's RUB_IMPORT_NEW. */
CREATE TRIGGER BI_RUB_IMPORT_RUBERS FOR RUB_IMPORT_RUBERS ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE N INTEGER;
BEGIN
  NEW.MATCH_IMIONA = COALESCE(NEW.MATCH_IMIONA, '');
  NEW.CREATES = 0;
  NEW.CREATOR_NO = NULL;
  IF (NEW.MATCH_PESEL IS NOT NULL) THEN
  BEGIN
    NEW.RW_ID = (SELECT MIN(r.RW_ID) FROM RUB_RUBERS r WHERE r.PESEL = NEW.MATCH_PESEL);
    IF (NEW.RW_ID IS NULL) THEN
      NEW.CREATOR_LINE = (SELECT MIN(e.LINE_NO) FROM RUB_IMPORT_RUBERS e WHERE e.MATCH_PESEL = NEW.MATCH_PESEL);
  END
  ELSE
  BEGIN
    NEW.RW_ID = (SELECT MIN(r.RW_ID) FROM RUB_RUBERS r
                 WHERE r.NAZWISKO = NEW.MATCH_NAZWISKO AND COALESCE(r.IMIONA, '') = NEW.MATCH_IMIONA);
    IF (NEW.RW_ID IS NULL) THEN
      NEW.CREATOR_LINE = (SELECT MIN(e.LINE_NO) FROM RUB_IMPORT_RUBERS e
                          WHERE e.MATCH_NAZWISKO = NEW.MATCH_NAZWISKO AND e.MATCH_IMIONA = NEW.MATCH_IMIONA
                            AND (e.MATCH_PESEL IS NULL OR e.CREATES = 1));
  END
  IF (NEW.RW_ID IS NULL AND NEW.CREATOR_LINE IS NULL) THEN
  BEGIN
    N = COALESCE(CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'RUB_IMPORT_NEW') AS INTEGER), 0) + 1;
    RDB$SET_CONTEXT('USER_TRANSACTION', 'RUB_IMPORT_NEW', N);
    NEW.CREATES = 1;
    NEW.CREATOR_NO = N;
  END
END^

/* An address line of a person of the register adds the address only when neither the register
   nor an earlier line gave that person one. */
CREATE TRIGGER BI_RUB_IMPORT_DADR FOR RUB_IMPORT_DADR ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.RO_ID = (SELECT MIN(r.RO_ID) FROM RUB_RUBERS r WHERE r.RW_ID = NEW.RW_ID);
  NEW.CREATES = 0;
  IF (NEW.RO_ID IS NOT NULL
      AND NOT EXISTS (SELECT 1 FROM RUB_DADR d WHERE d.RW_ID = NEW.RW_ID AND d.RO_ID = NEW.RO_ID)
      AND NOT EXISTS (SELECT 1 FROM RUB_IMPORT_DADR e WHERE e.RW_ID = NEW.RW_ID AND e.RO_ID IS NOT NULL)) THEN
    NEW.CREATES = 1;
END^

/* A decision line of a person of the register adds the decision unless its number is held by
   the register (removed decisions included) or by a decision an earlier line adds; the decisions
   added are counted in the transaction's RUB_IMPORT_NEW. */
CREATE TRIGGER BI_RUB_IMPORT_UPRAW FOR RUB_IMPORT_UPRAW ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE N INTEGER;
BEGIN
  NEW.RO_ID = (SELECT MIN(r.RO_ID) FROM RUB_RUBERS r WHERE r.RW_ID = NEW.RW_ID);
  NEW.CREATES = 0;
  NEW.CREATOR_NO = NULL;
  IF (NEW.RO_ID IS NOT NULL
      AND (NEW.NRDEC IS NULL
           OR (NOT EXISTS (SELECT 1 FROM RUB_UPRAW u WHERE u.NRDEC = NEW.NRDEC)
               AND NOT EXISTS (SELECT 1 FROM RUB_IMPORT_UPRAW e WHERE e.NRDEC = NEW.NRDEC AND e.RO_ID IS NOT NULL)))) THEN
  BEGIN
    N = COALESCE(CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'RUB_IMPORT_NEW') AS INTEGER), 0) + 1;
    RDB$SET_CONTEXT('USER_TRANSACTION', 'RUB_IMPORT_NEW', N);
    NEW.CREATES = 1;
    NEW.CREATOR_NO = N;
  END
END^

SET TERM ;^
