-- The records of bank statements already read, one key each (a hash of the layout, the record's
-- date and line, and its occurrence among identical lines), so that a payment read again from a
-- repeated or overlapping statement is not posted twice. id_wpl_bank is the line it became.
set search_path = drav, public, oracle;

create table wpl_bank_klucze (
  klucz       varchar(80) primary key,
  id_wpl_bank integer
);
create index wpl_bank_klucze_line on wpl_bank_klucze (id_wpl_bank);
grant select, insert, delete on wpl_bank_klucze to drav_user;
