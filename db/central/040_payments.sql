-- Payments, balances, bank statements, fees and global parameters.
set search_path = drav, public, oracle;

-- Payments booked by the regional offices (versions kept) and by the national office.
create sequence wplaty_id_seq start 1000000000;
create table wplaty (
  id           integer not null default nextval('wplaty_id_seq'),
  wrk_id       integer not null,
  relv_id      varchar(1) not null,
  datawplaty   timestamp(0),
  kwota        numeric(18,4),
  okres_od     timestamp(0),
  okres_do     timestamp(0),
  rodzaj       smallint,
  konto        varchar(40),
  wyciag       varchar(15),
  uwagi        varchar(254),
  dostep       varchar(1),
  valid        varchar(1) default '1',
  od_kogo      varchar(15),
  dw           varchar(1) default '0',
  data_stempel timestamp(0),
  bwplid       integer,
  like row_version including defaults
);
create sequence wplaty_narv_id_seq;
create table wplaty_narv (like wplaty including defaults);
alter table wplaty_narv alter column id set default nextval('wplaty_narv_id_seq');
alter table wplaty_narv alter column dostep set default 'x';
alter sequence wplaty_narv_id_seq owned by wplaty_narv.id;
create unique index wplaty_current on wplaty (id, relv_id) where end_time is null;
create index wplaty_member on wplaty (wrk_id, relv_id, rodzaj) where end_time is null;
create unique index wplaty_narv_current on wplaty_narv (id) where end_time is null;
create index wplaty_narv_member on wplaty_narv (wrk_id, relv_id, rodzaj) where end_time is null;
create index wplaty_narv_kind_time on wplaty_narv (rodzaj, begin_time) where end_time is null;
select add_row_triggers('wplaty', true);
select add_row_triggers('wplaty_narv', true);

-- Balances: with the regional chamber (versions kept) and with the national chamber.
create table saldo (
  wrk_id     integer not null,
  relv_id    varchar(1) not null,
  kwota      numeric(18,4) default 0,
  like row_version including defaults
);
create unique index saldo_current on saldo (wrk_id, relv_id) where end_time is null;
select add_row_triggers('saldo', true);

create table saldo_narv (
  wrk_id   integer not null,
  relv_id  varchar(1) not null,
  kwota    numeric(18,4) default 0,
  modified smallint default 0,
  uname    varchar(15),
  primary key (wrk_id, relv_id)
);
select add_row_triggers('saldo_narv', false);

-- Bank statement files already read, and their lines.
create table wpl_wyciagi (
  data       timestamp(0) not null default localtimestamp(0),
  filename   varchar(64),
  relv_id    varchar(1),
  begin_time timestamp(0) default localtimestamp(0),
  end_time   timestamp(0)
);
create index wpl_wyciagi_file on wpl_wyciagi (filename);

create sequence wpl_bank_id_seq;
create table wpl_bank (
  id           integer primary key default nextval('wpl_bank_id_seq'),
  data         timestamp(0),
  opis         varchar(2000),
  konto        varchar(40),
  kwota        numeric(18,4),
  okres_od     timestamp(0),
  okres_do     timestamp(0),
  nr_ident     varchar(15),
  rodzaj       smallint,
  ubezp        smallint default 0,
  zatw         smallint default 0,
  przydz       smallint default 0,
  relv_id      varchar(1),
  data_stempel timestamp(0),
  modified     smallint default 0
);
alter sequence wpl_bank_id_seq owned by wpl_bank.id;
create index wpl_bank_data on wpl_bank (data);
create index wpl_bank_konto on wpl_bank (konto);
create index wpl_bank_nr_ident on wpl_bank (nr_ident);

-- Fees per year: regional, national, insurance, entry fee.
do $$
declare t text;
begin
  foreach t in array array['skladki_relv', 'skladki_narv', 'skladki_ubezp', 'skladki_wpisowe'] loop
    execute format('create sequence drav.%I', t || '_id_seq');
    execute format('create table drav.%I (id integer primary key default nextval(%L), '
                   'rok integer not null, val numeric(18,4), si numeric(18,4), cp numeric(18,4))',
                   t, 'drav.' || t || '_id_seq');
    execute format('alter sequence drav.%I owned by drav.%I.id', t || '_id_seq', t);
    execute format('create index %I on drav.%I (rok)', t || '_rok', t);
  end loop;
end
$$;

create sequence global_params_id_seq;
create table global_params (
  id    integer primary key default nextval('global_params_id_seq'),
  param varchar(50) not null,
  val   varchar(255)
);
alter sequence global_params_id_seq owned by global_params.id;
create index global_params_param on global_params (param);

-- Usage statistics of the national office's automatic allocation of statement lines.
create sequence wpstat_id_seq;
create table wpstat (
  id         integer primary key default nextval('wpstat_id_seq'),
  czas       timestamp(0) default localtimestamp(0),
  uname      varchar(50) default session_user,
  lwb        integer,
  twb        integer,
  lwk        integer,
  twk        integer
);
alter sequence wpstat_id_seq owned by wpstat.id;

-- Every table that keeps versions is made.
drop table row_version;
