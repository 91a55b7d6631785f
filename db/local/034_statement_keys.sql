/* The records of bank statements already read, one key each (a hash of the layout, the record's
   date and line, and its occurrence among identical lines), so that a payment read again from a
   repeated or overlapping statement is not posted twice. ID_WPL_BANK is the line it became. */
CREATE TABLE WPL_BANK_KLUCZE (
  KLUCZ        VARCHAR(80) NOT NULL PRIMARY KEY,
  ID_WPL_BANK  INTEGER
);
CREATE INDEX WPL_BANK_KLUCZE_LINE ON WPL_BANK_KLUCZE (ID_WPL_BANK);
