/* Helper functions used by the program's own statements.
   SUBSTR(text, first, last): the characters from position first to position last, both included
   (positions count from 1), as the member-number and account queries expect. */
SET TERM ^;
CREATE FUNCTION SUBSTR (S VARCHAR(8191), I_FIRST INTEGER, I_LAST INTEGER) RETURNS VARCHAR(8191)
AS
BEGIN
  IF (S IS NULL OR I_FIRST IS NULL OR I_LAST IS NULL) THEN RETURN NULL;
  IF (I_FIRST < 1) THEN I_FIRST = 1;
  IF (I_LAST < I_FIRST) THEN RETURN '';
  RETURN SUBSTRING(S FROM I_FIRST FOR I_LAST - I_FIRST + 1);
END^
SET TERM ;^
