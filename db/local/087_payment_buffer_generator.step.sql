/* The generator "Dodaj bufor" takes a new payment buffer's key from, for a database whose buffers
   were keyed otherwise; it starts after the highest key the buffers hold. (A database made here
   has it from its base files already.) */
CREATE GENERATOR ID_BUFORY_WPLAT;

SET TERM ^;
EXECUTE BLOCK AS
  DECLARE TOP_ID BIGINT;
BEGIN
  SELECT COALESCE(MAX(ID), 0) FROM BUFORY_WPLAT INTO :TOP_ID;
  IF (TOP_ID > GEN_ID(ID_BUFORY_WPLAT, 0)) THEN EXECUTE STATEMENT 'SET GENERATOR ID_BUFORY_WPLAT TO ' || TOP_ID;
END^
SET TERM ;^
