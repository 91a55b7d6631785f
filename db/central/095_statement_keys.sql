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

-- Adds one statement line, and its record key when one is given, as one unit: -1 when the key is
-- stored already (nothing added), 0 when the database refused the line (nothing added, the
-- caller's transaction goes on), otherwise the new line's id.
create or replace function wpl_bank_dodaj(p_klucz varchar, p_data timestamp, p_stempel timestamp, p_opis varchar,
                                          p_konto varchar, p_kwota numeric, p_rodzaj smallint)
returns integer language plpgsql as $$
declare
  v_id integer;
begin
  if p_klucz is not null and exists (select 1 from drav.wpl_bank_klucze where klucz = p_klucz) then
    return -1;
  end if;
  begin
    insert into drav.wpl_bank (data, data_stempel, opis, konto, kwota, rodzaj, ubezp, zatw)
      values (p_data, p_stempel, p_opis, p_konto, p_kwota, p_rodzaj, 0, 0)
      returning id into v_id;
    if p_klucz is not null then
      insert into drav.wpl_bank_klucze (klucz, id_wpl_bank) values (p_klucz, v_id);
    end if;
    return v_id;
  exception when others then
    raise warning 'wpl_bank_dodaj: %', sqlerrm;
    return 0;
  end;
end
$$;
grant execute on function wpl_bank_dodaj(varchar, timestamp, timestamp, varchar, varchar, numeric, smallint) to drav_user;
