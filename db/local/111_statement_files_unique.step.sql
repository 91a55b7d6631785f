/* A statement file is recorded once, by its name as the import stores it (upper case): two desks
   importing one file at once take turns on this index, the second finding the file read. An older
   register may hold a name twice; the upgrade lists such rows before it adds the index. */
CREATE UNIQUE INDEX WPL_WYCIAGI_FILENAME ON WPL_WYCIAGI COMPUTED BY (UPPER(FILENAME));
