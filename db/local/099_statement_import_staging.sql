/* A statement file's lines are staged here, each with its record key and its line id, and then
   added to WPL_BANK and WPL_BANK_KLUCZE with a few set statements in the import's transaction.
   The columns take the types of WPL_BANK, so a value the table cannot take is refused at its line
   while staging. Rows live until the transaction ends. */
CREATE GLOBAL TEMPORARY TABLE WPL_BANK_IMPORT (
  LINE_NO   INTEGER NOT NULL,
  KLUCZ     VARCHAR(80),
  ID        INTEGER NOT NULL,
  DATA      TIMESTAMP,
  OPIS      VARCHAR(2000),
  KONTO     VARCHAR(40),
  KWOTA     NUMERIC(18,4),
  RODZAJ    SMALLINT,
  ID_BUFOR  INTEGER
) ON COMMIT DELETE ROWS;
