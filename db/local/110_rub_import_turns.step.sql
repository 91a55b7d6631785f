/* The register's imports from two desks take turns: an import holds this row (an update in a
   transaction of its own, rolled back when the import has ended), and another desk's import waits
   for it before its own transaction begins. The row itself never changes. */
CREATE TABLE RUB_IMPORT_LOCK (
  ID  SMALLINT NOT NULL,
  CONSTRAINT PK_RUB_IMPORT_LOCK PRIMARY KEY (ID)
);

UPDATE OR INSERT INTO RUB_IMPORT_LOCK (ID) VALUES (1) MATCHING (ID);
