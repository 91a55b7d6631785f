/* An aid payment keeps the whole resolution number the suspension entries accept. */
ALTER TABLE ZAPOMOGI ALTER COLUMN NUMER_UCHWALY TYPE VARCHAR(20);
