/* The records of bank statements already read, one key each (a hash of the layout, the record's
   date and line, and its occurrence among identical lines), so that a payment read again from a
   repeated or overlapping statement is not posted twice. ID_WPL_BANK is the line it became. */
CREATE TABLE WPL_BANK_KLUCZE (
  KLUCZ        VARCHAR(80) NOT NULL PRIMARY KEY,
  ID_WPL_BANK  INTEGER
);
CREATE INDEX WPL_BANK_KLUCZE_LINE ON WPL_BANK_KLUCZE (ID_WPL_BANK);

SET TERM ^;
/* Adds one statement line, and its record key when one is given, as one unit: WYNIK is -1 when the
   key is stored already (nothing added), 0 when the database refused the line (nothing added),
   otherwise the line's ID. */
CREATE PROCEDURE WPL_BANK_DODAJ (KLUCZ VARCHAR(80), ID INTEGER, DATA TIMESTAMP, OPIS VARCHAR(2000),
  KONTO VARCHAR(40), KWOTA NUMERIC(18,4), RODZAJ SMALLINT, ID_BUFOR INTEGER)
RETURNS (WYNIK INTEGER)
AS
BEGIN
  IF (KLUCZ IS NOT NULL AND EXISTS (SELECT 1 FROM WPL_BANK_KLUCZE K WHERE K.KLUCZ = :KLUCZ)) THEN
  BEGIN
    WYNIK = -1;
    EXIT;
  END
  WYNIK = 0;
  /* A statement that fails leaves nothing of itself; a handled failure does not undo the
     statements before it, so a key that cannot be stored takes its line away again. */
  BEGIN
    INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, NR_IDENT, RODZAJ, UBEZP, ZATW, PRZYDZ, ID_BUFOR)
      VALUES (:ID, :DATA, :OPIS, :KONTO, :KWOTA, NULL, :RODZAJ, 0, 0, 0, :ID_BUFOR);
    WHEN ANY DO
      EXIT;
  END
  IF (KLUCZ IS NOT NULL) THEN
  BEGIN
    INSERT INTO WPL_BANK_KLUCZE (KLUCZ, ID_WPL_BANK) VALUES (:KLUCZ, :ID);
    WHEN ANY DO
    BEGIN
      DELETE FROM WPL_BANK WHERE ID = :ID;
      EXIT;
    END
  END
  WYNIK = ID;
END^
SET TERM ;^
