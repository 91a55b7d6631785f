-- Member data of all chambers. A member row is identified by (WRK_ID, RELV_ID): the member's id
-- in the chamber's own register and the chamber's one-character id. These tables keep old
-- versions: a row is current while END_TIME is empty; the views whose names end in "_" show
-- the current rows only.
set search_path = drav, public, oracle;

create table workers (
  wrk_id                integer not null,
  relv_id               varchar(1) not null,
  nr_ident              varchar(15),
  short_nr              varchar(6),
  pesel                 varchar(11),
  tytul                 smallint,
  imiona                varchar(30) collate "pl-PL-x-icu",
  nazwisko              varchar(35) collate "pl-PL-x-icu",
  nrodowe               varchar(35) collate "pl-PL-x-icu",
  imieojca              varchar(20),
  dataurodzenia         timestamp(0),
  miejsceurodzenia      varchar(40),
  obywatelstwo          varchar(35),
  miasto                varchar(40) collate "pl-PL-x-icu",
  rejon                 smallint,
  obwod                 smallint,
  grupa                 varchar(5),
  stan                  smallint,
  transgr               smallint,
  datadodania           timestamp(0),
  dataprzyjecia         timestamp(0),
  datauchwaly           timestamp(0),
  nruchwaly             varchar(20),
  datawniosku           timestamp(0),
  datawaznosci_od       timestamp(0),
  datawaznosci          timestamp(0),
  datawaznosci_ubezp_od timestamp(0),
  datawaznosci_ubezp    timestamp(0),
  datazaw_od            timestamp(0),
  datazaw_do            timestamp(0),
  datawydruku           timestamp(0),
  konto_ok              varchar(40),
  konto_kr              varchar(40),
  funkcja               varchar(32),
  uwagi                 varchar(1500),
  obcy                  varchar(1),
  ochronadanych         varchar(1),
  szk                   smallint,
  like row_version including defaults
);
create unique index workers_current on workers (wrk_id, relv_id) where end_time is null;
-- The member list's filters: number, surname, first name, city (prefixes typed in any case),
-- PESEL, chamber, state; the number is also searched anywhere inside; the national list is
-- ordered by surname.
create index workers_nr_ident on workers (nr_ident text_pattern_ops) where end_time is null;
create index workers_nr_ident_trgm on workers using gin (nr_ident gin_trgm_ops) where end_time is null;
create index workers_nazwisko_up on workers (upper(nazwisko) text_pattern_ops) where end_time is null;
create index workers_imiona_up on workers (upper(imiona) text_pattern_ops) where end_time is null;
create index workers_miasto_up on workers (upper(miasto) text_pattern_ops) where end_time is null;
create index workers_pesel on workers (pesel text_pattern_ops) where end_time is null;
create index workers_nazwisko on workers (nazwisko) where end_time is null;
create index workers_relv on workers (relv_id, stan) where end_time is null;
create index workers_konto_kr on workers (konto_kr) where end_time is null;
create index workers_stan on workers (stan) where end_time is null;
-- The task list: members whose certificate or insurance validity ends soon.
create index workers_waznosc on workers (stan, datawaznosci) where end_time is null;
create index workers_waznosc_ubezp on workers (stan, datawaznosci_ubezp) where end_time is null;
select add_row_triggers('workers', true);

-- Addresses: at most one current row of each kind per member.
create table dadr (
  wrk_id integer not null, relv_id varchar(1) not null,
  kod varchar(6), miejscowosc varchar(40) collate "pl-PL-x-icu", poczta varchar(40),
  ulicaprefix varchar(5), ulica varchar(45), telefon varchar(30), telefonkom varchar(15),
  fax varchar(30), email varchar(50), telefon1 varchar(30), panstwo smallint,
  like row_version including defaults
);
create table kadr (
  wrk_id integer not null, relv_id varchar(1) not null,
  nazwa varchar(254), kod varchar(6), miejscowosc varchar(40) collate "pl-PL-x-icu", poczta varchar(40),
  ulicaprefix varchar(5), ulica varchar(45), telefon varchar(30), telefonkom varchar(15),
  fax varchar(30), email varchar(50), email1 varchar(50), panstwo smallint,
  like row_version including defaults
);
create table padr (
  wrk_id integer not null, relv_id varchar(1) not null,
  nazwa varchar(254), kod varchar(6), miejscowosc varchar(40) collate "pl-PL-x-icu", poczta varchar(40),
  ulicaprefix varchar(5), ulica varchar(45), telefon1 varchar(30), telefon2 varchar(30),
  fax varchar(30), nip varchar(13), konto varchar(40), email varchar(50), panstwo smallint,
  data_od timestamp(0), data_do timestamp(0), stanowisko varchar(100), obiekt varchar(1000),
  zakres varchar(254),
  like row_version including defaults
);
create table cadr (
  wrk_id integer not null, relv_id varchar(1) not null,
  kod varchar(6), miejscowosc varchar(40) collate "pl-PL-x-icu", poczta varchar(40),
  ulicaprefix varchar(5), ulica varchar(45), nazwa varchar(254), panstwo smallint,
  like row_version including defaults
);
do $$
declare t text;
begin
  foreach t in array array['dadr', 'kadr', 'padr', 'cadr'] loop
    execute format('create unique index %I on drav.%I (wrk_id, relv_id) where end_time is null',
                   t || '_current', t);
    perform drav.add_row_triggers(t, true);
  end loop;
end
$$;

-- Side records of a member. Their ids come from the chambers' registers; rows the national
-- office adds take ids from sequences that start far above the chambers' ones.
create sequence uprawnienia_id_seq start 1000000000;
create table uprawnienia (
  id integer not null default nextval('uprawnienia_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  nr varchar(30), datawydania timestamp(0), specjalnosc smallint, rodzaj smallint, zakres smallint,
  specjalizacja smallint, wydaneprzez varchar(254), uwagi varchar(254), typ varchar(1),
  like row_version including defaults
);

create sequence zawiesz_id_seq start 1000000000;
create table zawiesz (
  id integer not null default nextval('zawiesz_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  rodzaj smallint, data_od timestamp(0), data_do timestamp(0),
  uchwala_od varchar(20), uchwala_do varchar(20), datauchwaly_od timestamp(0), datauchwaly_do timestamp(0),
  uwagi varchar(1500), odwiesz_wpisowe smallint, dlug numeric(18,4), dlug_k numeric(18,4),
  valid varchar(1) default '1', datawniosku_od timestamp(0), datawniosku_do timestamp(0),
  like row_version including defaults
);

create sequence ubezp_id_seq start 1000000000;
create table ubezp (
  id integer not null default nextval('ubezp_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  rodzaj smallint, okres_od timestamp(0), okres_do timestamp(0), zakres numeric(18,4),
  skladki numeric(18,4), ubezpieczyciel varchar(254), wyciag varchar(15), uwagi varchar(254),
  narv_akcpt varchar(1), ind varchar(1), valid varchar(1) default '1',
  lista varchar(50), lista_old varchar(50),
  like row_version including defaults
);

create sequence szkol_idx_seq start 1000000000;
create table szkol (
  idx integer not null default nextval('szkol_idx_seq'),
  id integer,
  wrk_id integer not null, relv_id varchar(1) not null,
  zaproszony smallint, obecny smallint, zaswiadczenie smallint,
  like row_version including defaults
);

-- Letters of the regional offices (KORESP) and of the national office (KORESP_NARV).
create sequence koresp_id_seq start 1000000000;
create table koresp (
  id integer not null default nextval('koresp_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  datawyslania timestamp(0), rodzaj smallint, odebrana smallint default 0, dostep varchar(1),
  opis varchar(254),
  like row_version including defaults
);
create sequence koresp_narv_id_seq;
create table koresp_narv (
  id integer not null default nextval('koresp_narv_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  datawyslania timestamp(0), rodzaj smallint, odebrana smallint default 0, dostep varchar(1) default 'x',
  opis varchar(254),
  like row_version including defaults
);

create sequence zasw_id_seq start 1000000000;
create table zasw (
  id integer not null default nextval('zasw_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  datawydania timestamp(0), datadruku timestamp(0), datawaznosci_od timestamp(0), datawaznosci timestamp(0),
  datawaznosci_ubezp_od timestamp(0), datawaznosci_ubezp timestamp(0), kopia smallint,
  uwagi varchar(1500), nr varchar(50),
  like row_version including defaults
);

create sequence czas_id_seq start 1000000000;
create table czas (
  id integer not null default nextval('czas_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  cz_id smallint, dostep varchar(1),
  like row_version including defaults
);

create sequence zawod_id_seq start 1000000000;
create table zawod (
  id integer not null default nextval('zawod_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  zawod smallint,
  like row_version including defaults
);

create sequence jezyki_id_seq start 1000000000;
create table jezyki (
  id integer not null default nextval('jezyki_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  jezyk smallint, poziom smallint,
  like row_version including defaults
);

create sequence zapomogi_id_seq start 1000000000;
create table zapomogi (
  id integer not null default nextval('zapomogi_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  data_wyplaty timestamp(0), kwota_wyplaty numeric(18,4), uwagi varchar(1500),
  numer_uchwaly varchar(20), data_uchwaly timestamp(0),
  like row_version including defaults
);

do $$
declare t text;
begin
  foreach t in array array['uprawnienia', 'zawiesz', 'ubezp', 'koresp', 'koresp_narv', 'zasw',
                           'czas', 'zawod', 'jezyki', 'zapomogi'] loop
    execute format('create unique index %I on drav.%I (id, relv_id) where end_time is null',
                   t || '_current', t);
    execute format('create index %I on drav.%I (wrk_id, relv_id) where end_time is null',
                   t || '_member', t);
    perform drav.add_row_triggers(t, true);
  end loop;
end
$$;
create unique index szkol_current on szkol (idx, relv_id) where end_time is null;
create index szkol_member on szkol (wrk_id, relv_id) where end_time is null;
select add_row_triggers('szkol', true);

-- The member's web-portal account.
create sequence portal_users_id_seq;
create table portal_users (
  id integer primary key default nextval('portal_users_id_seq'),
  wrk_id integer not null, relv_id varchar(1) not null,
  passwd varchar(40), email varchar(100), email_verifed integer, act integer,
  accept_mailing_training integer, accept_mailing_info_advert integer, accept_mailing_new_cert integer,
  created_at timestamp(0), updated_at timestamp(0), last_login timestamp(0),
  email_confirmation_code varchar(255), start_password varchar(40),
  modified smallint default 0
);
alter sequence portal_users_id_seq owned by portal_users.id;
create index portal_users_member on portal_users (wrk_id, relv_id);

-- Amounts derived from payments and a few marks, one row per member and chamber.
create table locallimits (
  wrk_id   integer not null,
  relv_id  varchar(1) not null,
  nowpl    smallint default 0,
  wydruk   integer default 0,
  grupa    varchar(5),
  wydruk1  smallint default 0,
  internet smallint default 0,
  dlug     numeric(18,4) default 0,
  dlug_k   numeric(18,4) default 0,
  saldo    numeric(18,4) default 0,
  saldo_k  numeric(18,4) default 0,
  niedop   numeric(18,4) default 0,
  niedop_k numeric(18,4) default 0,
  nadpl    numeric(18,4) default 0,
  nadpl_k  numeric(18,4) default 0,
  primary key (wrk_id, relv_id)
);

-- Old debts of members (the regional O and national K amount; OO, KO = 1 when it no longer counts).
create table debt2013 (
  wrk_id  integer not null,
  relv_id varchar(1) not null,
  o       numeric(18,4) default 0,
  k       numeric(18,4) default 0,
  oo      integer default 0,
  ko      integer default 0,
  primary key (wrk_id, relv_id)
);

-- Functions members hold in their chambers.
create table pelnionafunkcja (
  id         integer,
  wrk_id     integer not null,
  relv_id    varchar(1) not null,
  id_funkcja integer
);
create index pelnionafunkcja_member on pelnionafunkcja (wrk_id, relv_id);

-- Transfers to another chamber.
create table przenosiny (
  wrk_id   integer not null,
  relv_id  varchar(1) not null,
  dst_izby varchar(1),
  uname    varchar(15)
);
create index przenosiny_member on przenosiny (wrk_id, relv_id);
select add_row_triggers('przenosiny', false);

-- Number changes: NR_IDENT became DST_NR_IDENT on DATA.
create sequence zmiananru_id_seq;
create table zmiananru (
  id           integer primary key default nextval('zmiananru_id_seq'),
  nr_ident     varchar(15) not null,
  dst_nr_ident varchar(15) not null,
  data         timestamp(0) default localtimestamp(0),
  relv_id      varchar(1),
  uname        varchar(15)
);
alter sequence zmiananru_id_seq owned by zmiananru.id;
create index zmiananru_dst on zmiananru (dst_nr_ident);
create index zmiananru_nr on zmiananru (nr_ident);
select add_row_triggers('zmiananru', false);

-- Each user's print buffer of members.
create table bufor_wydruku (
  wrk_id   integer not null,
  relv_id  varchar(1) not null,
  username varchar(50)
);
create index bufor_wydruku_user on bufor_wydruku (username);

-- The change log of member data.
create sequence logs_id_seq;
create table logs (
  id         integer not null default nextval('logs_id_seq'),
  event_time timestamp(0) default localtimestamp(0),
  table_name varchar(50),
  user_name  varchar(50),
  operation  varchar(1),
  relv_id    varchar(1),
  wrk_id     integer,
  dostep     varchar(1),
  begin_time timestamp(0) default localtimestamp(0),
  end_time   timestamp(0)
);
alter sequence logs_id_seq owned by logs.id;
create index logs_member on logs (wrk_id, relv_id) where end_time is null;
create index logs_time on logs (event_time) where end_time is null;

-- Named member lists: a user's own lists and the global ones of the schema owner.
create sequence zdef_listy_id_seq;
create table zdef_listy (
  id             integer primary key default nextval('zdef_listy_id_seq'),
  nazwa          varchar(100) collate "pl-PL-x-icu",
  username       varchar(50),
  opis           varchar(255),
  text           varchar(255),
  uchwala        varchar(15),
  data_uchwaly   date,
  data_prezydium date,
  data_od        date,
  operacja       smallint,
  tpl_wydruk     varchar(100),
  key1           smallint
);
alter sequence zdef_listy_id_seq owned by zdef_listy.id;
create index zdef_listy_user on zdef_listy (username);

create table listy_dane (
  id_listy integer not null references zdef_listy (id) on delete cascade,
  wrk_id   integer not null,
  relv_id  varchar(1)
);
create index listy_dane_lista on listy_dane (id_listy, wrk_id, relv_id);
create index listy_dane_member on listy_dane (wrk_id, relv_id);
