-- Views of all chambers' member data: current rows only, keyed by (WRK_ID, RELV_ID).
set search_path = drav, public, oracle;

create view workers_     as select * from workers     where end_time is null;
create view dadr_        as select * from dadr        where end_time is null;
create view kadr_        as select * from kadr        where end_time is null;
create view padr_        as select * from padr        where end_time is null;
create view cadr_        as select * from cadr        where end_time is null;
create view uprawnienia_ as select * from uprawnienia where end_time is null;
create view zawiesz_     as select * from zawiesz     where end_time is null;
create view szkol_       as select * from szkol       where end_time is null;
create view zasw_        as select * from zasw        where end_time is null;
create view czas_        as select * from czas        where end_time is null;
create view zawod_       as select * from zawod       where end_time is null;
create view jezyki_      as select * from jezyki      where end_time is null;
create view zapomogi_    as select * from zapomogi    where end_time is null;
create view logs_        as select * from logs        where end_time is null;
create view saldo_relv   as select * from saldo       where end_time is null;
-- Insurance periods are written through this view by the national office.
create view ubezp_       as select * from ubezp       where end_time is null;

-- Letters of the regional offices and of the national office together.
create view koresp_ as
  select id, wrk_id, relv_id, datawyslania, rodzaj, odebrana, dostep, opis, modified, uname,
         begin_time, end_time
  from koresp where end_time is null
  union all
  select id, wrk_id, relv_id, datawyslania, rodzaj, odebrana, dostep, opis, modified, uname,
         begin_time, end_time
  from koresp_narv where end_time is null;

-- Payments of both kinds: the regional offices' and the national office's.
create view wplaty_ as
  select id, wrk_id, datawplaty, kwota, okres_od, okres_do, rodzaj, konto, wyciag, uwagi, dostep,
         valid, od_kogo, dw, data_stempel, bwplid, relv_id, uname, begin_time, end_time, modified
  from wplaty where end_time is null
  union all
  select id, wrk_id, datawplaty, kwota, okres_od, okres_do, rodzaj, konto, wyciag, uwagi, dostep,
         valid, od_kogo, dw, data_stempel, bwplid, relv_id, uname, begin_time, end_time, modified
  from wplaty_narv where end_time is null;

-- The print buffer with the members it holds.
create view workers_print as
  select b.username, w.*
  from bufor_wydruku b join workers_ w on w.wrk_id = b.wrk_id and w.relv_id = b.relv_id;

-- The history of a member's number: each number that was changed (NR_IDENT) into another
-- (DST_NR_IDENT) on DATA. num_hist(nr) walks back from a number through every earlier one; a
-- chain that returns to a number it passed (A -> B -> A) ends there, and every number appears
-- once, with its latest change.
create or replace function num_hist(p_nr_ident varchar)
returns table (nr_ident varchar, dst_nr_ident varchar, data timestamp(0))
language sql stable as $$
  with recursive h (nr_ident, dst_nr_ident, data, path) as (
    select z.nr_ident, z.dst_nr_ident, z.data, array[z.dst_nr_ident::text, z.nr_ident::text]
    from drav.zmiananru z
    where z.dst_nr_ident = p_nr_ident and z.nr_ident <> p_nr_ident
    union all
    select z.nr_ident, z.dst_nr_ident, z.data, h.path || z.nr_ident::text
    from h join drav.zmiananru z on z.dst_nr_ident = h.nr_ident
    where z.nr_ident::text <> all (h.path)
  )
  select distinct on (h.nr_ident) h.nr_ident, h.dst_nr_ident, h.data
  from h
  order by h.nr_ident, h.data desc
$$;
