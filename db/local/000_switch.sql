/* The synchronisation switch: 0 while the databases are synchronised or administered. */
CREATE TABLE USE_MODIFIED (
  SWITCHER SMALLINT DEFAULT 1 NOT NULL
);
INSERT INTO USE_MODIFIED (SWITCHER) VALUES (1);
