-- Dictionaries of the register, shared by all chambers. Codes are the keys the member data
-- refers to; the texts are what the lists show.
set search_path = drav, public, oracle;

create table dt_izby (
  relv_id varchar(1) primary key,
  skrot   varchar(4) not null,
  nazwa   varchar(50) collate "pl-PL-x-icu"
);
create unique index dt_izby_skrot on dt_izby (skrot);

create table dt_stan (
  kod  smallint primary key,
  stan varchar(25) collate "pl-PL-x-icu"
);

create table dt_tytul       (kod smallint primary key, tytul varchar(50) collate "pl-PL-x-icu");
create table dt_rejon       (kod smallint primary key, rejon varchar(50) collate "pl-PL-x-icu");
create table dt_upr_spja    (kod smallint primary key, specjalizacja varchar(254) collate "pl-PL-x-icu");
create table dt_upr_spec    (kod smallint primary key, specjalnosc varchar(254) collate "pl-PL-x-icu");
create table dt_upr_rodz    (kod smallint primary key, rodzaj varchar(254) collate "pl-PL-x-icu");
create table dt_upr_zakr    (kod smallint primary key, zakres varchar(254) collate "pl-PL-x-icu");
create table dt_upr_typ     (kod varchar(1) primary key, typ varchar(50) collate "pl-PL-x-icu");
create table dt_kor_rodzaj  (kod smallint primary key, rodzaj varchar(50) collate "pl-PL-x-icu");
create table dt_ubezp_rodzaj(kod smallint primary key, rodzaj varchar(50) collate "pl-PL-x-icu");
create table dt_czas_rodzaj (kod smallint primary key, rodzaj varchar(40) collate "pl-PL-x-icu");
create table dt_panstwo     (kod smallint primary key, panstwo varchar(50) collate "pl-PL-x-icu");
create table dt_jezyk       (kod smallint primary key, jezyk varchar(50) collate "pl-PL-x-icu");
create table dt_jezyk_poziom(kod smallint primary key, poziom varchar(50) collate "pl-PL-x-icu");
create table dt_zawod       (kod smallint primary key, zawod varchar(50) collate "pl-PL-x-icu");
create table dt_branza      (kod smallint primary key, branza varchar(50), nazwa varchar(254) collate "pl-PL-x-icu");

-- Functions held in a chamber; RELV_ID 'n' marks the functions of the national chamber.
create table dt_funkcja (
  kod     smallint not null,
  relv_id varchar(1) not null default 'n',
  funkcja varchar(100) collate "pl-PL-x-icu",
  primary key (kod, relv_id)
);
create index dt_funkcja_relv on dt_funkcja (relv_id);

-- Payment kinds: RELV / NARV = '1' when a regional / the national office may enter the kind.
create table dt_wpl_rodzaj (
  kod    smallint primary key,
  rodzaj varchar(50) collate "pl-PL-x-icu",
  relv   varchar(1) default '0',
  narv   varchar(1) default '0'
);

create sequence dt_wykszt_id_seq;
create table dt_wykszt (
  id     integer primary key default nextval('dt_wykszt_id_seq'),
  wykszt varchar(100) collate "pl-PL-x-icu"
);
alter sequence dt_wykszt_id_seq owned by dt_wykszt.id;

create sequence dt_kierunek_id_seq;
create table dt_kierunek (
  id       integer primary key default nextval('dt_kierunek_id_seq'),
  kierunek varchar(100) collate "pl-PL-x-icu"
);
alter sequence dt_kierunek_id_seq owned by dt_kierunek.id;

create sequence dt_organ_id_seq;
create table dt_organ (
  id       integer primary key default nextval('dt_organ_id_seq'),
  nazwa    varchar(254) collate "pl-PL-x-icu",
  miejsce  varchar(100),
  relv_id_ varchar(1)
);
alter sequence dt_organ_id_seq owned by dt_organ.id;

-- Training catalogue of all chambers.
create sequence dt_szkol_id_seq;
create table dt_szkol (
  id          integer primary key default nextval('dt_szkol_id_seq'),
  data        timestamp(0),
  organizator varchar(254),
  opis        varchar(8000),
  relv_id     varchar(1),
  uname       varchar(15)
);
alter sequence dt_szkol_id_seq owned by dt_szkol.id;
select add_row_triggers('dt_szkol', false);

-- Journal titles of every chamber and of the national chamber (DOSTEP 'x'); a title is the
-- pair (ID, DOSTEP). Old versions are kept.
create sequence dt_czas_id_seq;
create table dt_czas (
  id           integer not null default nextval('dt_czas_id_seq'),
  dostep       varchar(1) not null,
  relv_id      varchar(1),
  tytul        varchar(255) collate "pl-PL-x-icu",
  wydawnictwo  varchar(255),
  rodzaj       smallint,
  uwagi        varchar(1500),
  like row_version including defaults
);
alter sequence dt_czas_id_seq owned by dt_czas.id;
create unique index dt_czas_current on dt_czas (id, dostep) where end_time is null;
select add_row_triggers('dt_czas', true);

create view dt_czas_ as
  select id, wydawnictwo, tytul, rodzaj, uwagi, dostep, relv_id, uname
  from dt_czas where end_time is null;
