/* The running numbers once more, as the new-member dialog reads them: a member stored before the
   cross-border flag existed (TRANSGR NULL) belongs to the ordinary sequence, so his number is
   neither given nor stored again. The key is the sequence, "/" and the year code, then the running
   number, descending: the highest running number of a sequence and year is the index's first entry
   of that year. It replaces the running-number index of step 077, which let such a member's number
   be stored twice; its name begins with that index's name, as the program recognises a clash by it. */
CREATE UNIQUE DESCENDING INDEX WORKERS_UQ_RUNNING_NR ON WORKERS
  COMPUTED BY (COALESCE(TRANSGR, 0) || RIGHT(NR_IDENT, 3) || LEFT(RIGHT(NR_IDENT, 7), 4));

SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'WORKERS_UQ_RUNNING')) THEN
    EXECUTE STATEMENT 'DROP INDEX WORKERS_UQ_RUNNING';
END^
SET TERM ;^
