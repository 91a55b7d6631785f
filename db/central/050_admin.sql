-- Users, roles and privileges of the national office, chamber parameters, e-mail settings and
-- the synchronisation switch.
set search_path = drav, public, oracle;

create sequence users_narv_id_seq;
create table users_narv (
  id               integer primary key default nextval('users_narv_id_seq'),
  username         varchar(50) not null,
  passwd           varchar(40),
  name             varchar(50) collate "pl-PL-x-icu",
  surname          varchar(50) collate "pl-PL-x-icu",
  drole            varchar(50),
  last_login       timestamp(0),
  password_changed timestamp(0),
  modified         smallint default 0
);
alter sequence users_narv_id_seq owned by users_narv.id;
create unique index users_narv_username on users_narv (upper(username));
create index users_narv_username_exact on users_narv (username);

-- Every user may stamp the time of his last login, but the account's name, role and password
-- change only through the account functions or by an administrator.
create or replace function drav.users_narv_guard() returns trigger
language plpgsql as $$
begin
  if (new.username, new.drole, new.passwd, new.password_changed)
       is distinct from (old.username, old.drole, old.passwd, old.password_changed)
     and not exists (select 1 from pg_roles where rolname = current_user and rolsuper)
     and not pg_has_role(current_user, 'drav_admin', 'MEMBER') then
    raise exception 'Brak uprawnień do zmiany konta użytkownika %', old.username
      using errcode = 'insufficient_privilege';
  end if;
  return new;
end
$$;
create trigger t10_guard before update on users_narv
  for each row execute function drav.users_narv_guard();

create sequence roles_narv_id_seq;
create table roles_narv (
  id           integer primary key default nextval('roles_narv_id_seq'),
  role_id      varchar(50) not null unique,
  role_name    varchar(100) collate "pl-PL-x-icu",
  dane_r smallint default 0, dane_e smallint default 0,
  wplaty_r smallint default 0, wplaty_e smallint default 0,
  ubezp_r smallint default 0, ubezp_e smallint default 0,
  szkol_r smallint default 0, szkol_e smallint default 0,
  szkol_baza_r smallint default 0, szkol_baza_e smallint default 0,
  zawiesz_r smallint default 0, zawiesz_e smallint default 0,
  upraw_r smallint default 0, upraw_e smallint default 0,
  koresp_r smallint default 0, koresp_e smallint default 0,
  zasw_r smallint default 0, zasw_e smallint default 0,
  czas_r smallint default 0, czas_e smallint default 0,
  listywys_r smallint default 0, listywys_e smallint default 0,
  rub_dane_r smallint default 0, rub_dane_e smallint default 0,
  rub_upraw_r smallint default 0, rub_upraw_e smallint default 0,
  rub_rzecz_r smallint default 0, rub_rzecz_e smallint default 0,
  rub_media_r smallint default 0, rub_media_e smallint default 0,
  rub_dict_e smallint default 0, rub_akty_e smallint default 0,
  rub_kary_r smallint default 0, rub_kary_e smallint default 0,
  modified smallint default 0
);
alter sequence roles_narv_id_seq owned by roles_narv.id;

create sequence privs_narv_id_seq;
create table privs_narv (
  id    integer primary key default nextval('privs_narv_id_seq'),
  priv  varchar(50) not null unique,
  descr varchar(255) collate "pl-PL-x-icu"
);
alter sequence privs_narv_id_seq owned by privs_narv.id;

-- The privileges granted to a role; a privilege may be listed twice.
create sequence roles_privs_narv_id_seq;
create table roles_privs_narv (
  id      integer primary key default nextval('roles_privs_narv_id_seq'),
  priv    varchar(50),
  role_id varchar(50)
);
alter sequence roles_privs_narv_id_seq owned by roles_privs_narv.id;
create index roles_privs_narv_role on roles_privs_narv (role_id);

-- The privileges the program knows: an area of data and _R (view) or _E (edit).
insert into privs_narv (priv, descr)
select p, p from unnest(array[
  'DANE_R', 'DANE_E', 'WPLATY_R', 'WPLATY_E', 'UBEZP_R', 'UBEZP_E', 'SZKOL_R', 'SZKOL_E',
  'SZKOL_BAZA_R', 'SZKOL_BAZA_E', 'ZAWIESZ_R', 'ZAWIESZ_E', 'UPRAW_R', 'UPRAW_E', 'KORESP_R',
  'KORESP_E', 'ZASW_R', 'ZASW_E', 'CZAS_R', 'CZAS_E', 'LISTYWYS_R', 'LISTYWYS_E', 'ZAPOMOGI_R',
  'ZAPOMOGI_E', 'RUB_DANE_R', 'RUB_KARY_R']) as p;

-- The administrators' role, with every privilege.
insert into roles_narv (role_id, role_name) values ('admin', 'admin');
insert into roles_privs_narv (priv, role_id) select priv, 'admin' from privs_narv order by id;

-- One row of parameters per chamber; the row of chamber id 'x' holds the national office's
-- password policy.
create table dt_system (
  relv_id                    varchar(1) primary key,
  relv_id_                   varchar(1),
  db_version                 varchar(10),
  shortcompanyname           varchar(16),
  fullcompanyname            varchar(128),
  city                       varchar(40),
  shortnrprefix              varchar(4),
  webupdateurl               varchar(250),
  websiteurl                 varchar(250),
  odwiesz_wpisowe            smallint default 0,
  wplaty_konieczne           smallint default 0,
  virtual_acc                smallint default 0,
  bank_acc                   varchar(26),
  bank_days                  integer default 0,
  bank_ok                    varchar(26),
  auto_zasw                  smallint default 0,
  kod                        varchar(6),
  ulica                      varchar(100),
  telefon1                   varchar(22),
  telefon2                   varchar(22),
  fax                        varchar(22),
  email                      varchar(50),
  param1 varchar(100), param2 varchar(100), param3 varchar(100), param4 varchar(100), param5 varchar(100),
  pname1 varchar(50), pname2 varchar(50), pname3 varchar(50), pname4 varchar(50), pname5 varchar(50),
  password_max_special_chars integer default 0,
  password_validity          integer default 0,
  password_min_length        integer default 0,
  passwd_special_chars       varchar(32)
);
insert into dt_system (relv_id, relv_id_, password_validity, password_min_length,
                       password_max_special_chars, passwd_special_chars)
values ('x', 'x', 90, 8, 3, '!@#$%^&*');

-- E-mail settings of the national office, one row.
create table system_config_bk (
  id                  integer primary key default 1 check (id = 1),
  e_mail_user         varchar(50),
  e_mail_pass         varchar(30),
  e_mail_smtp         varchar(50),
  e_mail_user_test    varchar(50),
  e_mail_pass_test    varchar(30),
  e_mail_smtp_test    varchar(50),
  e_mail_test         numeric(1) default 0,
  e_mail_sender       varchar(50),
  e_mail_sender_test  varchar(50),
  e_mail_test_address varchar(50)
);
insert into system_config_bk (id) values (1);

-- The synchronisation switch: 0 while the databases are synchronised or administered, when
-- member-data writes are refused.
create table use_modified (
  id       integer primary key default 1 check (id = 1),
  switcher smallint not null default 1
);
insert into use_modified (id, switcher) values (1, 1);
