/* A statement line becomes at most one payment: BWPLID (the line's ID) is unique where it is set. */
CREATE UNIQUE INDEX WPLATY_UQ_BWPLID ON WPLATY (BWPLID);
