/* The stamps of a certificate run, each written in the stamp's own transaction under an identity
   that only that run holds: a run that gave no document takes back only the certificates and marks
   of its own committed stamps, never a stamp another desk made of the same certificate with a
   number the counter handed out again. A run's rows go when its document is whole or its stamps
   were taken back. */
CREATE TABLE ZASW_RUN_STAMPS (
  RUN_ID   VARCHAR(36) NOT NULL,
  WRK_ID   INTEGER NOT NULL,
  ZASW_ID  INTEGER,
  NR       BIGINT
);

CREATE INDEX IX_ZASW_RUN_STAMPS_RUN ON ZASW_RUN_STAMPS (RUN_ID);
