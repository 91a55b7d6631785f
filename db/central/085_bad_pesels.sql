-- Members whose PESEL is wrong: the advanced search's option "błędny PESEL" joins these rows.
set search_path = drav, public, oracle;

-- The verdict on one PESEL and birth date: 0 right (or no PESEL at all), 1 not eleven digits,
-- 2 wrong check digit, 3 the birth date it encodes is no date or not the member's birth date.
create or replace function pesel_verdict(p_pesel text, p_born timestamp) returns smallint
language plpgsql immutable as $$
declare
  p text := btrim(coalesce(p_pesel, ''));
  weights int[] := array[1, 3, 7, 9, 1, 3, 7, 9, 1, 3];
  s int := 0;
  y int; m int; d int;
  encoded date;
begin
  if p = '' then
    return 0;
  end if;
  if p !~ '^[0-9]{11}$' then
    return 1;
  end if;
  for i in 1..10 loop
    s := s + weights[i] * substr(p, i, 1)::int;
  end loop;
  if (10 - s % 10) % 10 <> substr(p, 11, 1)::int then
    return 2;
  end if;
  y := substr(p, 1, 2)::int;
  m := substr(p, 3, 2)::int;
  d := substr(p, 5, 2)::int;
  if m > 80 then y := y + 1800; m := m - 80;
  elsif m > 60 then y := y + 2200; m := m - 60;
  elsif m > 40 then y := y + 2100; m := m - 40;
  elsif m > 20 then y := y + 2000; m := m - 20;
  else y := y + 1900;
  end if;
  if m < 1 or m > 12 or d < 1 or d > 31 then
    return 3;
  end if;
  begin
    encoded := make_date(y, m, d);
  exception when others then
    return 3;
  end;
  if p_born is not null and p_born::date <> encoded then
    return 3;
  end if;
  return 0;
end
$$;

-- Every row of a member table or view of schema drav with its id, its chamber and the verdict on
-- its PESEL: the caller joins on both the member id and the chamber id. Only an existing
-- relation's own columns are accepted.
create or replace function showbadpesels(p_table text, p_pesel text, p_birth text, p_id text)
returns table (wid integer, relv_id varchar, verdict smallint)
language plpgsql stable as $$
begin
  if (select count(*) from information_schema.columns c
       where c.table_schema = 'drav' and c.table_name = lower(p_table)
         and c.column_name in (lower(p_pesel), lower(p_birth), lower(p_id), 'relv_id')) <> 4 then
    raise exception 'Nieznana tabela lub kolumna członków: %', p_table;
  end if;
  return query execute format(
    'select t.%I::integer, t.relv_id::varchar, drav.pesel_verdict(t.%I::text, t.%I::timestamp) from drav.%I t',
    lower(p_id), lower(p_pesel), lower(p_birth), lower(p_table));
end
$$;
