/* The fee routines as the program relies on them: what a member has paid for and owes of his
   yearly fees on a day (PAID_MONTHS, UNPAID_FEES, F_NIEDOPLATA_*_FW), his next fees with the day
   they run from (NEXT_FEE, F_SKLADKA_*_FW), and the recomputation of his figures that uses them
   (SET_WORKERS_WPLATY). Each is created or, in a database that has an older form, replaced: the
   callers come after what they call, and the roles keep what they may run. A database that records
   this step does not run it again: a later change of these routines gives the file a new name. */
SET TERM ^;

/* The rule by which an active member (state 1) owes the yearly fee; one rule with the central
   database's paid_months() and underpayment():
   - Months fall due from the month after the latest period end of his valid fee payments (regional
     kinds 2 and 5, national kinds 3 and 6), from his admission month when there is none, never
     before his admission month, up to the month of the day.
   - A fee payment without a period (its end empty or the no-date 2002-12-31, or earlier, as an
     older register may hold) counts by its amount towards the fee of the year it was paid in, kind 5
     less that year's entry fee and kind 6 less that year's insurance fee: from the first month of
     that year not yet covered it covers as many whole months as it pays, k months being paid when
     it reaches the fee of k months below. Other kinds never count.
   - Each month costs a twelfth of its own year's fee (a year without its fee row takes the latest
     earlier year's); the months of one year are summed and rounded to the grosz once, so that a
     whole year comes to the fee.
   Months are counted as year * 12 + month - 1.
   PAID_MONTHS gives the last month his payments of a side ('O' regional, 'K' national) pay for by
   that rule; COVERED is null when the rule counts none of his months (a member in another state,
   without an admission date, or unknown). */
CREATE OR ALTER PROCEDURE PAID_MONTHS (WID INTEGER, SIDE CHAR(1))
RETURNS (COVERED INTEGER)
AS
  DECLARE STAN SMALLINT;
  DECLARE ADMITTED TIMESTAMP;
  DECLARE FEE_TBL VARCHAR(20);
  DECLARE EXTRA_TBL VARCHAR(20);
  DECLARE KIND SMALLINT;
  DECLARE KIND_WITH_EXTRA SMALLINT;
  DECLARE PAID_END TIMESTAMP;
  DECLARE M INTEGER;
  DECLARE Y INTEGER;
  DECLARE N_WITH_EXTRA INTEGER;
  DECLARE AMOUNT NUMERIC(18,4);
  DECLARE FEE NUMERIC(18,4);
  DECLARE EXTRA NUMERIC(18,4);
  DECLARE K INTEGER;
BEGIN
  COVERED = NULL;
  SELECT STAN, COALESCE(DATAPRZYJECIA, DATADODANIA) FROM WORKERS WHERE WRK_ID = :WID INTO :STAN, :ADMITTED;
  IF (ROW_COUNT = 0 OR STAN IS DISTINCT FROM 1 OR ADMITTED IS NULL) THEN EXIT;
  IF (SIDE = 'O') THEN
  BEGIN
    FEE_TBL = 'RELV'; EXTRA_TBL = 'WPISOWE'; KIND = 2; KIND_WITH_EXTRA = 5;
  END
  ELSE
  BEGIN
    FEE_TBL = 'NARV'; EXTRA_TBL = 'UBEZP'; KIND = 3; KIND_WITH_EXTRA = 6;
  END
  COVERED = EXTRACT(YEAR FROM ADMITTED) * 12 + EXTRACT(MONTH FROM ADMITTED) - 2;

  SELECT MAX(OKRES_DO) FROM WPLATY_ALL
   WHERE WRK_ID = :WID AND VALID = '1' AND RODZAJ IN (:KIND, :KIND_WITH_EXTRA)
     AND OKRES_DO >= TIMESTAMP '2003-01-01'
    INTO :PAID_END;
  IF (PAID_END IS NOT NULL) THEN
    COVERED = MAXVALUE(COVERED, EXTRACT(YEAR FROM PAID_END) * 12 + EXTRACT(MONTH FROM PAID_END) - 1);

  FOR SELECT EXTRACT(YEAR FROM DATAWPLATY), SUM(KWOTA), SUM(IIF(RODZAJ = :KIND_WITH_EXTRA, 1, 0)) FROM WPLATY_ALL
       WHERE WRK_ID = :WID AND VALID = '1' AND RODZAJ IN (:KIND, :KIND_WITH_EXTRA) AND DATAWPLATY IS NOT NULL
         AND (OKRES_DO IS NULL OR OKRES_DO < TIMESTAMP '2003-01-01')
       GROUP BY 1 ORDER BY 1
      INTO :Y, :AMOUNT, :N_WITH_EXTRA
  DO
  BEGIN
    M = MAXVALUE(COVERED + 1, Y * 12);
    IF (M <= Y * 12 + 11) THEN
    BEGIN
      EXECUTE PROCEDURE FEE_FOR_YEAR (:EXTRA_TBL, :Y) RETURNING_VALUES :EXTRA;
      AMOUNT = AMOUNT - N_WITH_EXTRA * EXTRA;
      IF (AMOUNT > 0) THEN
      BEGIN
        EXECUTE PROCEDURE FEE_FOR_YEAR (:FEE_TBL, :Y) RETURNING_VALUES :FEE;
        IF (FEE <= 0) THEN K = 12;
        ELSE
        BEGIN
          K = MINVALUE(TRUNC(AMOUNT * 12 / FEE), 12);
          IF (K < 12 AND ROUND(FEE * (K + 1) / 12, 2) <= AMOUNT) THEN K = K + 1;
        END
        IF (K > 0) THEN COVERED = MINVALUE(M + K - 1, Y * 12 + 11);
      END
    END
  END
END^

/* What a member owes of the yearly fee of a side on a day (NA_DZIEN, today when empty): every
   month after those PAID_MONTHS gives up to the month of the day. Members whose months the rule
   does not count owe nothing; an unknown member gives RES null. */
CREATE OR ALTER PROCEDURE UNPAID_FEES (WID INTEGER, SIDE CHAR(1), NA_DZIEN DATE = NULL)
RETURNS (RES NUMERIC(18,4))
AS
  DECLARE COVERED INTEGER;
  DECLARE LAST_M INTEGER;
  DECLARE M INTEGER;
  DECLARE UNTIL_M INTEGER;
  DECLARE Y INTEGER;
  DECLARE FEE NUMERIC(18,4);
BEGIN
  RES = NULL;
  IF (NOT EXISTS (SELECT 1 FROM WORKERS WHERE WRK_ID = :WID)) THEN EXIT;
  RES = 0;
  EXECUTE PROCEDURE PAID_MONTHS (:WID, :SIDE) RETURNING_VALUES :COVERED;
  IF (COVERED IS NULL) THEN EXIT;
  LAST_M = EXTRACT(YEAR FROM COALESCE(NA_DZIEN, CURRENT_DATE)) * 12
           + EXTRACT(MONTH FROM COALESCE(NA_DZIEN, CURRENT_DATE)) - 1;
  M = COVERED + 1;
  WHILE (M <= LAST_M) DO
  BEGIN
    Y = M / 12;
    UNTIL_M = MINVALUE(LAST_M, Y * 12 + 11);
    EXECUTE PROCEDURE FEE_FOR_YEAR (IIF(SIDE = 'O', 'RELV', 'NARV'), :Y) RETURNING_VALUES :FEE;
    RES = RES + ROUND(FEE * (UNTIL_M - M + 1) / 12, 2);
    M = UNTIL_M + 1;
  END
END^

CREATE OR ALTER PROCEDURE F_NIEDOPLATA_OKREGOWA_FW (WID INTEGER, NA_DZIEN DATE = NULL)
RETURNS (RES NUMERIC(18,4))
AS
BEGIN
  EXECUTE PROCEDURE UNPAID_FEES (:WID, 'O', :NA_DZIEN) RETURNING_VALUES :RES;
  SUSPEND;
END^

CREATE OR ALTER PROCEDURE F_NIEDOPLATA_KRAJOWA_FW (WID INTEGER, NA_DZIEN DATE = NULL)
RETURNS (RES NUMERIC(18,4))
AS
BEGIN
  EXECUTE PROCEDURE UNPAID_FEES (:WID, 'K', :NA_DZIEN) RETURNING_VALUES :RES;
  SUSPEND;
END^

/* A member's next fee of a table as of a day (NA_DZIEN, today when empty): the day it runs from
   (OD) and the fee of that day's year (SUMA; PART 2 gives half of it).
   - Insurance runs from the day after the insurance validity ends.
   - The yearly fees run from the first day of the month after the certificate validity ends, but
     for a member whose months the underpayment counts, not before the first month that is neither
     paid by that rule nor owed on the day: so the months he has paid, with a period or without one,
     and the months he owes are never asked for again.
   - A member without a validity (none recorded, or the no-date 2002-12-31) has no day of his own:
     with none recorded the fee runs from the first day of the month of the day; either way he is
     charged the fee of the day's year unless the rule moves his start. */
CREATE OR ALTER PROCEDURE NEXT_FEE (WID INTEGER, TBL VARCHAR(20), PART SMALLINT, NA_DZIEN DATE = NULL)
RETURNS (SUMA NUMERIC(18,4), OD DATE)
AS
  DECLARE V TIMESTAMP;
  DECLARE DAY_ DATE;
  DECLARE FEE_DAY DATE;
  DECLARE COVERED INTEGER;
  DECLARE M INTEGER;
  DECLARE MONTH_START DATE;
BEGIN
  DAY_ = COALESCE(NA_DZIEN, CURRENT_DATE);
  IF (TBL = 'UBEZP') THEN
    SELECT DATAWAZNOSCI_UBEZP FROM WORKERS WHERE WRK_ID = :WID INTO :V;
  ELSE
    SELECT DATAWAZNOSCI FROM WORKERS WHERE WRK_ID = :WID INTO :V;
  IF (V IS NULL) THEN OD = DAY_ - EXTRACT(DAY FROM DAY_) + 1;
  ELSE OD = CAST(V AS DATE) + 1;
  IF (V IS NULL OR CAST(V AS DATE) = DATE '2002-12-31') THEN FEE_DAY = DAY_;
  ELSE FEE_DAY = OD;
  IF (TBL <> 'UBEZP') THEN
  BEGIN
    OD = OD - EXTRACT(DAY FROM OD) + 1;
    EXECUTE PROCEDURE PAID_MONTHS (:WID, IIF(TBL = 'RELV', 'O', 'K')) RETURNING_VALUES :COVERED;
    IF (COVERED IS NOT NULL) THEN
    BEGIN
      M = MAXVALUE(COVERED, EXTRACT(YEAR FROM DAY_) * 12 + EXTRACT(MONTH FROM DAY_) - 1) + 1;
      MONTH_START = DATEADD(M - 24000 MONTH TO DATE '2000-01-01');
      IF (MONTH_START > OD) THEN OD = MONTH_START;
      FEE_DAY = OD;
    END
  END
  EXECUTE PROCEDURE FEE_FOR_YEAR (:TBL, EXTRACT(YEAR FROM :FEE_DAY)) RETURNING_VALUES :SUMA;
  SUMA = SUMA / PART;
END^

CREATE OR ALTER PROCEDURE F_SKLADKA_OKREGOWA_FW (WID INTEGER, NA_DZIEN DATE = NULL) RETURNS (SUMA NUMERIC(18,4), OD DATE)
AS BEGIN EXECUTE PROCEDURE NEXT_FEE (:WID, 'RELV', 1, :NA_DZIEN) RETURNING_VALUES :SUMA, :OD; SUSPEND; END^

CREATE OR ALTER PROCEDURE F_SKLADKA_POL_OKREGOWA_FW (WID INTEGER, NA_DZIEN DATE = NULL) RETURNS (SUMA NUMERIC(18,4), OD DATE)
AS BEGIN EXECUTE PROCEDURE NEXT_FEE (:WID, 'RELV', 2, :NA_DZIEN) RETURNING_VALUES :SUMA, :OD; SUSPEND; END^

CREATE OR ALTER PROCEDURE F_SKLADKA_KRAJOWA_FW (WID INTEGER, NA_DZIEN DATE = NULL) RETURNS (SUMA NUMERIC(18,4), OD DATE)
AS BEGIN EXECUTE PROCEDURE NEXT_FEE (:WID, 'NARV', 1, :NA_DZIEN) RETURNING_VALUES :SUMA, :OD; SUSPEND; END^

CREATE OR ALTER PROCEDURE F_SKLADKA_UBEZP_FW (WID INTEGER, NA_DZIEN DATE = NULL) RETURNS (SUMA NUMERIC(18,4), OD DATE)
AS BEGIN EXECUTE PROCEDURE NEXT_FEE (:WID, 'UBEZP', 1, :NA_DZIEN) RETURNING_VALUES :SUMA, :OD; SUSPEND; END^

/* Recomputes the figures of LOCALLIMITS that derive from a member's payments and balances. */
CREATE OR ALTER PROCEDURE SET_WORKERS_WPLATY (WID INTEGER)
AS
  DECLARE NADPL NUMERIC(18,4);
  DECLARE NADPL_K NUMERIC(18,4);
  DECLARE NIEDOP NUMERIC(18,4);
  DECLARE NIEDOP_K NUMERIC(18,4);
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM WORKERS WHERE WRK_ID = :WID)) THEN
    EXCEPTION E_GALMO 'Nie znaleziono członka o identyfikatorze ' || COALESCE(:WID, '') || '.';
  NADPL = COALESCE((SELECT KWOTA FROM SALDO WHERE WRK_ID = :WID), 0);
  NADPL_K = COALESCE((SELECT KWOTA FROM SALDO_NARV WHERE WRK_ID = :WID), 0);
  EXECUTE PROCEDURE UNPAID_FEES (:WID, 'O') RETURNING_VALUES :NIEDOP;
  EXECUTE PROCEDURE UNPAID_FEES (:WID, 'K') RETURNING_VALUES :NIEDOP_K;
  NIEDOP = COALESCE(NIEDOP, 0);
  NIEDOP_K = COALESCE(NIEDOP_K, 0);
  UPDATE OR INSERT INTO LOCALLIMITS (WRK_ID, NADPL, NADPL_K, NIEDOP, NIEDOP_K, SALDO, SALDO_K)
    VALUES (:WID, :NADPL, :NADPL_K, :NIEDOP, :NIEDOP_K, :NADPL - :NIEDOP, :NADPL_K - :NIEDOP_K)
    MATCHING (WRK_ID);
END^

SET TERM ;^
