/* A list operation keeps the whole resolution number the suspension entry accepts. */
ALTER TABLE ZDEF_LISTY ALTER COLUMN UCHWALA TYPE VARCHAR(20);
