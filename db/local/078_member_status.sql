/* A member's status follows his suspension, strike-off and transfer entries (ZAWIESZ) and his
   admission resolution. The dialogs that add, cancel or end entries write only the entries; the
   database derives the member's STAN and his suspension dates from them. A status written by the
   program itself (a new member, the resumption of a cross-border member, the edit of an entry) is
   left alone: only the events below recompute it. */

SET TERM ^;

/* The status the entries give: the newest entry in force (VALID not '0', by DATA_OD then ID)
   gives its kind, but a suspension whose end carries a resolution number and a real end date
   (neither the no-date 2002-12-31 nor the open end 2222-12-31) is over: active (1). With no
   entry in force the member is a candidate (9) until an admission resolution number is stored,
   then active. */
CREATE PROCEDURE MEMBER_STATUS_OF (AWRK_ID INTEGER)
RETURNS (STAN SMALLINT, DATAZAW_OD TIMESTAMP, DATAZAW_DO TIMESTAMP)
AS
  DECLARE ENTRY_ID INTEGER;
  DECLARE KIND SMALLINT;
  DECLARE END_NUMBER VARCHAR(20);
  DECLARE RESOLUTION VARCHAR(20);
BEGIN
  ENTRY_ID = NULL;
  DATAZAW_OD = NULL;
  DATAZAW_DO = NULL;
  SELECT FIRST 1 ID, RODZAJ, UCHWALA_DO, DATA_OD, DATA_DO FROM ZAWIESZ
   WHERE WRK_ID = :AWRK_ID AND COALESCE(VALID, '1') <> '0'
   ORDER BY DATA_OD DESC, ID DESC
    INTO :ENTRY_ID, :KIND, :END_NUMBER, :DATAZAW_OD, :DATAZAW_DO;
  IF (ENTRY_ID IS NOT NULL) THEN
  BEGIN
    STAN = KIND;
    IF (KIND BETWEEN 2 AND 4 AND TRIM(COALESCE(END_NUMBER, '')) <> '' AND DATAZAW_DO IS NOT NULL
        AND CAST(DATAZAW_DO AS DATE) <> DATE '2002-12-31' AND CAST(DATAZAW_DO AS DATE) <> DATE '2222-12-31') THEN
      STAN = 1;
  END
  ELSE
  BEGIN
    SELECT NRUCHWALY FROM WORKERS WHERE WRK_ID = :AWRK_ID INTO :RESOLUTION;
    IF (TRIM(COALESCE(RESOLUTION, '')) IN ('', '-')) THEN
      STAN = 9;
    ELSE
      STAN = 1;
  END
  SUSPEND;
END^

/* An entry written changes the member's status only when it is (or, when it was just cancelled,
   was) his newest entry in force, and only when it comes into force (inserted, or its
   cancellation undone), is cancelled, or a suspension's end is set or removed. A change of the
   reason, the remark, the debts or other dates leaves the status as it stands. */
CREATE TRIGGER AIU_ZAWIESZ_MEMBER_STATUS FOR ZAWIESZ ACTIVE AFTER INSERT OR UPDATE POSITION 10 AS
  DECLARE IN_FORCE_NEW SMALLINT;
  DECLARE IN_FORCE_OLD SMALLINT;
  DECLARE ENDED_NEW SMALLINT;
  DECLARE ENDED_OLD SMALLINT;
  DECLARE STATUS_EVENT SMALLINT;
  DECLARE NEW_STAN SMALLINT;
  DECLARE FROM_DATE TIMESTAMP;
  DECLARE TO_DATE TIMESTAMP;
BEGIN
  IN_FORCE_NEW = IIF(COALESCE(NEW.VALID, '1') <> '0', 1, 0);
  ENDED_NEW = IIF(TRIM(COALESCE(NEW.UCHWALA_DO, '')) <> '' AND NEW.DATA_DO IS NOT NULL
                  AND CAST(NEW.DATA_DO AS DATE) <> DATE '2002-12-31' AND CAST(NEW.DATA_DO AS DATE) <> DATE '2222-12-31', 1, 0);
  IF (INSERTING) THEN
    STATUS_EVENT = IN_FORCE_NEW;
  ELSE
  BEGIN
    IN_FORCE_OLD = IIF(COALESCE(OLD.VALID, '1') <> '0', 1, 0);
    ENDED_OLD = IIF(TRIM(COALESCE(OLD.UCHWALA_DO, '')) <> '' AND OLD.DATA_DO IS NOT NULL
                    AND CAST(OLD.DATA_DO AS DATE) <> DATE '2002-12-31' AND CAST(OLD.DATA_DO AS DATE) <> DATE '2222-12-31', 1, 0);
    STATUS_EVENT = IIF(IN_FORCE_OLD <> IN_FORCE_NEW
                OR (IN_FORCE_NEW = 1 AND NEW.RODZAJ BETWEEN 2 AND 4 AND ENDED_OLD <> ENDED_NEW), 1, 0);
  END
  IF (STATUS_EVENT = 1 AND NOT EXISTS (
        SELECT 1 FROM ZAWIESZ Z
         WHERE Z.WRK_ID = NEW.WRK_ID AND Z.ID <> NEW.ID AND COALESCE(Z.VALID, '1') <> '0'
           AND (COALESCE(Z.DATA_OD, TIMESTAMP '1900-01-01 00:00') > COALESCE(NEW.DATA_OD, TIMESTAMP '1900-01-01 00:00')
                OR (COALESCE(Z.DATA_OD, TIMESTAMP '1900-01-01 00:00') = COALESCE(NEW.DATA_OD, TIMESTAMP '1900-01-01 00:00')
                    AND Z.ID > NEW.ID)))) THEN
  BEGIN
    SELECT STAN, DATAZAW_OD, DATAZAW_DO FROM MEMBER_STATUS_OF(NEW.WRK_ID) INTO :NEW_STAN, :FROM_DATE, :TO_DATE;
    /* An entry without a kind gives no status: the member's stays. */
    IF (NEW_STAN IS NOT NULL) THEN
    UPDATE WORKERS SET STAN = :NEW_STAN, DATAZAW_OD = :FROM_DATE, DATAZAW_DO = :TO_DATE
     WHERE WRK_ID = NEW.WRK_ID
       AND (STAN IS DISTINCT FROM :NEW_STAN OR DATAZAW_OD IS DISTINCT FROM :FROM_DATE
            OR DATAZAW_DO IS DISTINCT FROM :TO_DATE);
  END
END^

/* A candidate becomes an active member when his admission resolution number is stored, unless
   the same write sets his status itself. */
CREATE TRIGGER BU_WORKERS_ADMISSION FOR WORKERS ACTIVE BEFORE UPDATE POSITION 10 AS
BEGIN
  IF (OLD.STAN = 9 AND NEW.STAN = 9 AND TRIM(COALESCE(OLD.NRUCHWALY, '')) IN ('', '-')
      AND TRIM(COALESCE(NEW.NRUCHWALY, '')) NOT IN ('', '-')) THEN
    NEW.STAN = 1;
END^

SET TERM ;^
