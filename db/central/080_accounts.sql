-- Accounts of the national office's users. Each user of the program is a login role of the
-- server (so the server checks his password) and a row of USERS_NARV (name, role in the
-- program, digest of the password). Only the functions below create, change and drop those
-- roles; they run with their owner's rights and are granted to administrators only.
-- Names and passwords reach the server's statements only through format's %I and %L.
set search_path = drav, public, oracle;

-- The server role of a login: letters, digits and "_" only, starting with a letter, at most
-- 50 characters; server roles are named in lower case, as unquoted names are.
create or replace function sys.login_role(p_login varchar) returns text
language plpgsql immutable as $$
begin
  if p_login is null or p_login !~ '^[A-Za-z][A-Za-z0-9_]{0,49}$' or lower(p_login) like 'pg\_%' then
    raise exception 'Niepoprawny login użytkownika: dozwolone są litery, cyfry i znak "_".'
      using errcode = 'invalid_parameter_value';
  end if;
  return lower(p_login);
end
$$;

-- True when the server role is one of the program's accounts (and so may be changed here);
-- no other role of the server is ever touched.
create or replace function sys.is_program_account(p_role text) returns boolean
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
  select exists (select 1 from pg_roles r
                 where r.rolname = p_role and not r.rolsuper
                   and pg_has_role(r.oid, 'drav_user', 'MEMBER'))
$$;

-- How many accounts of that name exist: rows of USERS_NARV and a server role (which may also
-- come from another database of the server). Above 0: the login is taken.
create or replace function sys.checkuser(p_uname varchar) returns integer
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $$
declare
  r text := sys.login_role(p_uname);
  n integer;
begin
  select count(*) into n from drav.users_narv where upper(username) = upper(p_uname);
  if exists (select 1 from pg_roles where rolname = r) then
    n := n + 1;
  end if;
  return n;
end
$$;

create or replace function sys.adduser(p_uname varchar, p_hash varchar, p_pass varchar,
                                       p_name varchar, p_surname varchar, p_drole varchar)
returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  r text := sys.login_role(p_uname);
begin
  if coalesce(p_pass, '') = '' then
    raise exception 'Hasło użytkownika nie może być puste!' using errcode = 'invalid_parameter_value';
  end if;
  if sys.checkuser(p_uname) > 0 then
    raise exception 'Użytkownik % już istnieje!', p_uname using errcode = 'duplicate_object';
  end if;
  execute format('create role %I login password %L in role drav_user', r, p_pass);
  execute format('alter role %I set search_path = drav, public, oracle', r);
  insert into drav.users_narv (username, passwd, name, surname, drole, password_changed)
  values (p_uname, p_hash, p_name, p_surname, p_drole, localtimestamp(0));
end
$$;

-- Changes a user's names and role; with p_passchange '1' also his password (and its digest).
create or replace function sys.modifyuser(p_uname varchar, p_hash varchar, p_pass varchar,
                                          p_name varchar, p_surname varchar, p_drole varchar,
                                          p_passchange varchar)
returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  r text := sys.login_role(p_uname);
begin
  update drav.users_narv
     set name = p_name, surname = p_surname, drole = p_drole
   where upper(username) = upper(p_uname);
  if not found then
    raise exception 'Użytkownik % nie istnieje!', p_uname using errcode = 'undefined_object';
  end if;
  if coalesce(p_passchange, '0') = '1' then
    if coalesce(p_pass, '') = '' then
      raise exception 'Hasło użytkownika nie może być puste!' using errcode = 'invalid_parameter_value';
    end if;
    if not exists (select 1 from pg_roles where rolname = r) then
      execute format('create role %I login password %L in role drav_user', r, p_pass);
      execute format('alter role %I set search_path = drav, public, oracle', r);
    elsif sys.is_program_account(r) then
      execute format('alter role %I password %L', r, p_pass);
    else
      raise exception 'Konto serwera % nie jest kontem programu!', r using errcode = 'insufficient_privilege';
    end if;
    update drav.users_narv
       set passwd = p_hash, password_changed = localtimestamp(0)
     where upper(username) = upper(p_uname);
  end if;
end
$$;

-- Removes a user: his USERS_NARV row and his server role with its rights in this database.
-- A role that still holds rights in another database of the server can only be locked.
create or replace function sys.deluser(p_uname varchar) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  r text := sys.login_role(p_uname);
begin
  delete from drav.users_narv where upper(username) = upper(p_uname);
  if not found then
    raise exception 'Użytkownik % nie istnieje!', p_uname using errcode = 'undefined_object';
  end if;
  if sys.is_program_account(r) then
    execute format('drop owned by %I', r);
    begin
      execute format('drop role %I', r);
    exception when dependent_objects_still_exist then
      execute format('alter role %I nologin', r);
    end;
  end if;
end
$$;

-- The server role of an existing account of the program; anything else is refused.
create or replace function sys.account_role(p_uname varchar) returns text
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $$
declare
  r text := sys.login_role(p_uname);
begin
  if not exists (select 1 from drav.users_narv where upper(username) = upper(p_uname))
     or not sys.is_program_account(r) then
    raise exception 'Użytkownik % nie istnieje!', p_uname using errcode = 'undefined_object';
  end if;
  return r;
end
$$;

-- Administrators (program role "admin") may manage accounts, roles and settings.
create or replace function sys.grantnecessaryprivs(p_uname varchar) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  execute format('grant drav_admin to %I', sys.account_role(p_uname));
end
$$;

create or replace function sys.revokenecessaryprivs(p_uname varchar) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  execute format('revoke drav_admin from %I', sys.account_role(p_uname));
end
$$;

-- A user changes his own password: the server role of the session and the digest beside it, in one
-- transaction. Any user of the program may call it; it touches no other account.
create or replace function sys.changeownpassword(p_hash varchar, p_pass varchar)
returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  r text := session_user;
begin
  if coalesce(p_pass, '') = '' then
    raise exception 'Hasło użytkownika nie może być puste!' using errcode = 'invalid_parameter_value';
  end if;
  if not sys.is_program_account(r) then
    raise exception 'Konto serwera % nie jest kontem programu!', r using errcode = 'insufficient_privilege';
  end if;
  update drav.users_narv
     set passwd = p_hash, password_changed = localtimestamp(0)
   where lower(username) = r;
  if not found then
    raise exception 'Użytkownik % nie istnieje!', r using errcode = 'undefined_object';
  end if;
  execute format('alter role %I password %L', r, p_pass);
end
$$;
