-- A statement file is recorded once a year, by its name as the import stores it (upper case): two
-- desks importing one file at once take turns on this index, the second finding the file read. A
-- register that already holds a name twice in one year is told which rows before the index is made.
set search_path = drav, public, oracle;

do $$
declare
  repeated text;
begin
  select string_agg(format('plik wyciągu %s wczytany %s', upper(filename), to_char(data, 'DD.MM.YYYY HH24:MI:SS')),
                    E'\n' order by upper(filename), data)
    into repeated
    from wpl_wyciagi w
   where (select count(*) from wpl_wyciagi o
           where upper(o.filename) = upper(w.filename) and extract(year from o.data) = extract(year from w.data)) > 1;
  if repeated is not null then
    raise exception E'W tabeli wpl_wyciagi ten sam plik wyciągu jest zapisany więcej niż raz w jednym roku; '
                    'po usunięciu powtórzeń można założyć indeks wpl_wyciagi_file_year:\n%', repeated;
  end if;
end
$$;

create unique index wpl_wyciagi_file_year on wpl_wyciagi (upper(filename), (extract(year from data)));
