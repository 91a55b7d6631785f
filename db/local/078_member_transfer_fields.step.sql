/* A member is sent to another chamber once; a member has at most one value of each own field. */
CREATE UNIQUE INDEX PRZENOSINY_UQ_WRK_ID ON PRZENOSINY (WRK_ID);
CREATE UNIQUE INDEX DEFFIELDS_VALUES_UQ_FIELD_WRK ON DEFFIELDS_VALUES (ID_FIELD, WRK_ID);
