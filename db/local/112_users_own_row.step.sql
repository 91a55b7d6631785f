/* Every program user may update USERS (his login is stamped there and his new password's digest
   recorded on his own connection), and the database keeps that to his own row and to those three
   columns: LAST_LOGIN, PASSWORD_CHANGED and PASSWD. Anything else, another user's row, a user's
   role (DROLE), names and login, adding and removing users, only the database's administrator
   does: SYSDBA, the database's owner, a Firebird administrator (RDB$ADMIN) or a user whose own row
   gave him the role "sysdba" before the statement. A refusal says what was refused. */
SET TERM ^;
CREATE TRIGGER USERS_OWN_ROW FOR USERS ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0 AS
  DECLARE ROLE_OF_USER VARCHAR(50);
  DECLARE CHANGED VARCHAR(100) = '';
BEGIN
  IF (CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN' OR CURRENT_USER =
      (SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE')) THEN
    EXIT;
  /* The user's role as his row stood before the statement: on his own row the old values. */
  IF (NOT INSERTING AND UPPER(TRIM(OLD.USERNAME)) = UPPER(CURRENT_USER)) THEN
    ROLE_OF_USER = OLD.DROLE;
  ELSE
    SELECT FIRST 1 DROLE FROM USERS WHERE UPPER(USERNAME) = UPPER(CURRENT_USER) INTO :ROLE_OF_USER;
  IF (TRIM(ROLE_OF_USER) IN ('sysdba', 'SYSDBA')) THEN
    EXIT;
  IF (INSERTING) THEN
    EXCEPTION E_GALMO 'Tylko administrator bazy danych dodaje użytkowników (USERS: ' ||
                      COALESCE(TRIM(NEW.USERNAME), '') || ').';
  IF (DELETING) THEN
    EXCEPTION E_GALMO 'Tylko administrator bazy danych usuwa użytkowników (USERS: ' ||
                      COALESCE(TRIM(OLD.USERNAME), '') || ').';
  IF (UPPER(TRIM(OLD.USERNAME)) IS DISTINCT FROM UPPER(CURRENT_USER)) THEN
    EXCEPTION E_GALMO 'Tylko administrator bazy danych zmienia dane innego użytkownika (USERS: ' ||
                      COALESCE(TRIM(OLD.USERNAME), '') || ').';
  IF (NEW.ID IS DISTINCT FROM OLD.ID) THEN CHANGED = CHANGED || ', ID';
  IF (NEW.USERNAME IS DISTINCT FROM OLD.USERNAME) THEN CHANGED = CHANGED || ', USERNAME';
  IF (NEW.NAME IS DISTINCT FROM OLD.NAME) THEN CHANGED = CHANGED || ', NAME';
  IF (NEW.SURNAME IS DISTINCT FROM OLD.SURNAME) THEN CHANGED = CHANGED || ', SURNAME';
  IF (NEW.DROLE IS DISTINCT FROM OLD.DROLE) THEN CHANGED = CHANGED || ', DROLE';
  IF (NEW.MODIFIED IS DISTINCT FROM OLD.MODIFIED) THEN CHANGED = CHANGED || ', MODIFIED';
  IF (CHANGED <> '') THEN
    EXCEPTION E_GALMO 'Tylko administrator bazy danych zmienia w USERS: ' || SUBSTRING(CHANGED FROM 3) ||
                      ' (użytkownik zmienia w swoim wierszu tylko hasło i datę logowania).';
END^
SET TERM ;^
