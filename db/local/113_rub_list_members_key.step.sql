/* A person stands on a named list of the building-qualifications register only while the list
   exists, as a member on a list of the member register: a person added to a list that another desk
   has just deleted is refused, and a list deleted takes its persons with it, even those added
   between the two statements of its deletion. Rows of lists deleted earlier, which no window reads
   (every read goes by a list that exists), go first, so that the key can be made. */
DELETE FROM RUB_LISTY_DANE D WHERE NOT EXISTS (SELECT 1 FROM RUB_ZDEF_LISTY L WHERE L.ID = D.ID_LISTY);
ALTER TABLE RUB_LISTY_DANE ADD CONSTRAINT FK_RUB_LISTY_DANE_LISTY FOREIGN KEY (ID_LISTY)
  REFERENCES RUB_ZDEF_LISTY (ID) ON DELETE CASCADE;
