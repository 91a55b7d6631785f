/* What the program's statements and the later steps call: the exception the database's rules
   raise and the own chamber's id. A database made here has both from its base files already. */
CREATE EXCEPTION E_GALMO 'Błąd danych';

SET TERM ^;
CREATE FUNCTION OWN_RELV_ID RETURNS VARCHAR(1)
AS
BEGIN
  RETURN (SELECT FIRST 1 RELV_ID_ FROM DT_SYSTEM);
END^
SET TERM ;^
