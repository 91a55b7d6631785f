-- Common pieces of the central schema: the Polish collation, the group roles of the program's
-- accounts, and the row triggers that keep versions and the last user of a row.
set search_path = drav, public, oracle;

create extension if not exists pg_trgm with schema public;

-- Lists of names are ordered the Polish way (Lis, Łukasz, Maj, Zenon, Żak). A cluster made by
-- initdb brings the ICU collations along; where it did not, the schema gets its own.
do $$
begin
  if not exists (select 1 from pg_collation where collname = 'pl-PL-x-icu'
                 and collnamespace in ('pg_catalog'::regnamespace, 'drav'::regnamespace)) then
    create collation drav."pl-PL-x-icu" (provider = icu, locale = 'pl-PL');
  end if;
end
$$;

-- Every account of the program belongs to drav_user (reading and writing the register); the
-- administrators of the national office also to drav_admin (accounts, roles, settings). Roles
-- live in the whole cluster, so they are made only when missing.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'drav_user') then
    create role drav_user nologin;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'drav_admin') then
    create role drav_admin nologin;
  end if;
  -- The usage statistics are written by a fixed account of their own.
  if not exists (select 1 from pg_roles where rolname = 'wsstat') then
    create role wsstat login password 'k7rq3tzd';
  end if;
end
$$;

-- The columns every table that keeps versions ends with: the change marker, the last user,
-- and the time the version began and ended (empty END_TIME: the current version). Tables take
-- them with LIKE; the template goes once the tables are made.
create table row_version (
  modified   smallint default 0,
  uname      varchar(15),
  begin_time timestamp(0) default localtimestamp(0),
  end_time   timestamp(0)
);

-- Keeps the previous version of a current row when it changes: the old values are stored again
-- with END_TIME set, the row itself becomes the new version from now on. Old versions
-- (END_TIME set) never change: an update that reaches one leaves it as it is.
create or replace function drav.keep_version() returns trigger
language plpgsql as $$
begin
  if old.end_time is not null then
    return null;
  end if;
  if new.end_time is null then
    execute format('insert into %I.%I select ($1).*', tg_table_schema, tg_table_name)
      using jsonb_populate_record(old, jsonb_build_object('end_time', localtimestamp(0)));
    new := jsonb_populate_record(new, jsonb_build_object('begin_time', localtimestamp(0)));
  end if;
  return new;
end
$$;

-- Records who changed a row last (UNAME); a stored old version keeps the name it had.
create or replace function drav.stamp_uname() returns trigger
language plpgsql as $$
begin
  if (to_jsonb(new) ->> 'end_time') is null then
    new := jsonb_populate_record(new, jsonb_build_object('uname', left(session_user::text, 15)));
  end if;
  return new;
end
$$;

-- Adds the triggers above to a table: versions only where the table keeps them.
create or replace function drav.add_row_triggers(p_table text, p_versions boolean) returns void
language plpgsql as $$
begin
  if p_versions then
    execute format('create trigger t10_keep_version before update on drav.%I '
                   'for each row execute function drav.keep_version()', p_table);
  end if;
  execute format('create trigger t20_stamp_uname before insert or update on drav.%I '
                 'for each row execute function drav.stamp_uname()', p_table);
end
$$;
