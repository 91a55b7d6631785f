-- Fees, underpayments and the recomputation of a member's derived data.
set search_path = drav, public, oracle;

-- The yearly fee of a table set for a year (none for the year: 0); with p_or_earlier the fee in
-- force in the year: its own row, else the latest earlier year's (as the local FEE_FOR_YEAR).
create or replace function fee_of_year(p_table text, p_year integer, p_or_earlier boolean default false)
returns numeric language plpgsql stable as $$
declare v numeric;
begin
  if p_table not in ('skladki_relv', 'skladki_narv', 'skladki_ubezp', 'skladki_wpisowe') then
    raise exception 'Nieznana tabela składek: %', p_table;
  end if;
  if p_or_earlier then
    execute format('select val from drav.%I where rok <= $1 order by rok desc, id limit 1', p_table)
      into v using p_year;
  else
    execute format('select val from drav.%I where rok = $1 order by id limit 1', p_table)
      into v using p_year;
  end if;
  return coalesce(v, 0);
end
$$;

create or replace function f_skladka_okregowa(p_data timestamp) returns numeric
language sql stable as $$ select drav.fee_of_year('skladki_relv', extract(year from p_data)::integer) $$;
create or replace function f_skladka_pol_okregowa(p_data timestamp) returns numeric
language sql stable as $$ select round(drav.fee_of_year('skladki_relv', extract(year from p_data)::integer) / 2, 2) $$;
create or replace function f_skladka_krajowa(p_data timestamp) returns numeric
language sql stable as $$ select drav.fee_of_year('skladki_narv', extract(year from p_data)::integer) $$;
create or replace function f_skladka_ubezp(p_data timestamp) returns numeric
language sql stable as $$ select drav.fee_of_year('skladki_ubezp', extract(year from p_data)::integer) $$;

-- The end of the period a member has paid for: the latest period end of his valid payments of
-- the given kinds (regional fee: 2 and 5; national fee: 3 and 6). No such payment: null.
create or replace function paid_until(p_wid integer, p_oid varchar, p_kinds integer[])
returns timestamp language sql stable as $$
  select max(okres_do)
  from drav.wplaty_
  where wrk_id = p_wid and relv_id = p_oid and valid = '1' and rodzaj = any (p_kinds)
    and okres_do > timestamp '2002-12-31'
$$;

-- What an active member (state 1) owes of the yearly fee on a day; one rule with the local
-- database's UNPAID_FEES:
-- - Months fall due from the month after the latest period end of his valid fee payments (regional
--   kinds 2 and 5, national kinds 3 and 6), from his admission month when there is none, never
--   before his admission month, up to the month of the day.
-- - A fee payment without a period (its end empty or the no-date 2002-12-31, or earlier, as an
--   older register may hold) counts by its amount towards the fee of the year it was paid in, kind 5
--   less that year's entry fee and kind 6 less that year's insurance fee: from the first month of
--   that year not yet covered it covers as many whole months as it pays, k months being paid when
--   it reaches the fee of k months below. Other kinds never count.
-- - Each month costs a twelfth of its own year's fee (a year without its fee row takes the latest
--   earlier year's); the months of one year are summed and rounded to the grosz once, so that a
--   whole year comes to the fee.
-- Months are counted as year * 12 + month - 1. Members in any other state, and unknown ones, owe
-- nothing here.
create or replace function underpayment(p_wid integer, p_oid varchar, p_table text,
                                        p_kinds integer[], p_na_dzien date)
returns numeric language plpgsql stable as $$
declare
  v_extra_table text := case p_table when 'skladki_relv' then 'skladki_wpisowe' else 'skladki_ubezp' end;
  v_kind_with_extra integer := p_kinds[2];
  v_stan      smallint;
  v_admitted  timestamp;
  v_paid_end  timestamp;
  v_covered   integer;
  v_last      integer := extract(year from p_na_dzien)::integer * 12 + extract(month from p_na_dzien)::integer - 1;
  v_m         integer;
  v_until     integer;
  v_fee       numeric;
  v_amount    numeric;
  v_k         integer;
  v_sum       numeric := 0;
  r           record;
begin
  select stan, coalesce(dataprzyjecia, datadodania) into v_stan, v_admitted
  from drav.workers_ where wrk_id = p_wid and relv_id = p_oid;
  if not found or v_stan is distinct from 1 or v_admitted is null then
    return 0;
  end if;
  v_covered := extract(year from v_admitted)::integer * 12 + extract(month from v_admitted)::integer - 2;

  select max(okres_do) into v_paid_end
  from drav.wplaty_
  where wrk_id = p_wid and relv_id = p_oid and valid = '1' and rodzaj = any (p_kinds)
    and okres_do >= timestamp '2003-01-01';
  if v_paid_end is not null then
    v_covered := greatest(v_covered,
                          extract(year from v_paid_end)::integer * 12 + extract(month from v_paid_end)::integer - 1);
  end if;

  for r in
    select extract(year from datawplaty)::integer as y, sum(kwota) as amount,
           count(*) filter (where rodzaj = v_kind_with_extra) as with_extra
    from drav.wplaty_
    where wrk_id = p_wid and relv_id = p_oid and valid = '1' and rodzaj = any (p_kinds)
      and datawplaty is not null and (okres_do is null or okres_do < timestamp '2003-01-01')
    group by 1 order by 1
  loop
    v_m := greatest(v_covered + 1, r.y * 12);
    continue when v_m > r.y * 12 + 11;
    v_amount := r.amount - r.with_extra * drav.fee_of_year(v_extra_table, r.y, true);
    continue when v_amount <= 0;
    v_fee := drav.fee_of_year(p_table, r.y, true);
    if v_fee <= 0 then
      v_k := 12;
    else
      v_k := least(trunc(v_amount * 12 / v_fee), 12);
      if v_k < 12 and round(v_fee * (v_k + 1) / 12, 2) <= v_amount then
        v_k := v_k + 1;
      end if;
    end if;
    if v_k > 0 then
      v_covered := least(v_m + v_k - 1, r.y * 12 + 11);
    end if;
  end loop;

  v_m := v_covered + 1;
  while v_m <= v_last loop
    v_until := least(v_last, (v_m / 12) * 12 + 11);
    v_fee := drav.fee_of_year(p_table, v_m / 12, true);
    v_sum := v_sum + round(v_fee * (v_until - v_m + 1) / 12, 2);
    v_m := v_until + 1;
  end loop;
  return round(v_sum, 2);
end
$$;

create or replace function f_niedoplata_okregowa_fw(p_wid integer, p_oid varchar,
                                                    p_na_dzien date default current_date)
returns numeric language sql stable as $$
  select drav.underpayment(p_wid, p_oid, 'skladki_relv', array[2, 5], p_na_dzien)
$$;

create or replace function f_niedoplata_krajowa_fw(p_wid integer, p_oid varchar,
                                                   p_na_dzien date default current_date)
returns numeric language sql stable as $$
  select drav.underpayment(p_wid, p_oid, 'skladki_narv', array[3, 6], p_na_dzien)
$$;

-- The member's next fees: the fee of the year of the first month his payments do not cover
-- (the current year when he has paid nothing yet or is paid up to the past).
create or replace function next_fee_date(p_until timestamp) returns timestamp
language sql immutable as $$
  select greatest(coalesce(p_until + interval '1 day', localtimestamp(0)),
                  date_trunc('year', localtimestamp(0)))::timestamp
$$;

create or replace function f_skladka_okregowa_fw(p_wid integer, p_oid varchar) returns numeric
language sql stable as $$
  select drav.f_skladka_okregowa(drav.next_fee_date(drav.paid_until(p_wid, p_oid, array[2, 5])))
$$;
create or replace function f_skladka_pol_okregowa_fw(p_wid integer, p_oid varchar) returns numeric
language sql stable as $$
  select drav.f_skladka_pol_okregowa(drav.next_fee_date(drav.paid_until(p_wid, p_oid, array[2, 5])))
$$;
create or replace function f_skladka_krajowa_fw(p_wid integer, p_oid varchar) returns numeric
language sql stable as $$
  select drav.f_skladka_krajowa(drav.next_fee_date(drav.paid_until(p_wid, p_oid, array[3, 6])))
$$;
create or replace function f_skladka_ubezp_fw(p_wid integer, p_oid varchar) returns numeric
language sql stable as $$
  select drav.f_skladka_ubezp(drav.next_fee_date(
    (select max(okres_do) from drav.ubezp_ where wrk_id = p_wid and relv_id = p_oid and valid = '1')))
$$;

-- The member number that a national account number belongs to; none when no member or more
-- than one member has it.
create or replace function fnrbykkr(p_konto varchar) returns varchar
language sql stable as $$
  select case when count(*) = 1 then min(nr_ident) end
  from drav.workers_
  where konto_kr = replace(p_konto, ' ', '')
$$;

-- Recomputes one member's derived data after a change of his payments or insurance: the
-- validity dates of his fees and insurance (kept as they are when his payments say nothing of
-- them) and the cached amounts of LOCALLIMITS. It runs with its owner's rights, since the users
-- of the program do not write member rows themselves.
create or replace function set_workers(p_wid integer, p_oid varchar) returns void
language plpgsql security definer set search_path = drav, public, oracle, pg_temp as $$
declare
  v_ok      timestamp := drav.paid_until(p_wid, p_oid, array[2, 5]);
  v_kr      timestamp := drav.paid_until(p_wid, p_oid, array[3, 6]);
  v_ub_od   timestamp;
  v_ub_do   timestamp;
  v_nadpl   numeric;
  v_nadpl_k numeric;
  v_niedop  numeric := drav.f_niedoplata_okregowa_fw(p_wid, p_oid);
  v_niedop_k numeric := drav.f_niedoplata_krajowa_fw(p_wid, p_oid);
begin
  select okres_od, okres_do into v_ub_od, v_ub_do
  from drav.ubezp_ where wrk_id = p_wid and relv_id = p_oid and valid = '1'
  order by okres_do desc nulls last limit 1;

  update drav.workers w
     set datawaznosci = coalesce(least(v_ok, v_kr), w.datawaznosci),
         datawaznosci_ubezp_od = coalesce(v_ub_od, w.datawaznosci_ubezp_od),
         datawaznosci_ubezp = coalesce(v_ub_do, w.datawaznosci_ubezp)
   where w.wrk_id = p_wid and w.relv_id = p_oid and w.end_time is null
     and (w.datawaznosci, w.datawaznosci_ubezp_od, w.datawaznosci_ubezp)
         is distinct from (coalesce(least(v_ok, v_kr), w.datawaznosci),
                           coalesce(v_ub_od, w.datawaznosci_ubezp_od),
                           coalesce(v_ub_do, w.datawaznosci_ubezp));

  select kwota into v_nadpl from drav.saldo_relv where wrk_id = p_wid and relv_id = p_oid;
  select kwota into v_nadpl_k from drav.saldo_narv where wrk_id = p_wid and relv_id = p_oid;
  v_nadpl := coalesce(v_nadpl, 0);
  v_nadpl_k := coalesce(v_nadpl_k, 0);

  insert into drav.locallimits as l (wrk_id, relv_id, nadpl, nadpl_k, niedop, niedop_k, saldo, saldo_k)
  values (p_wid, p_oid, v_nadpl, v_nadpl_k, v_niedop, v_niedop_k, v_nadpl - v_niedop, v_nadpl_k - v_niedop_k)
  on conflict (wrk_id, relv_id) do update
     set nadpl = excluded.nadpl, nadpl_k = excluded.nadpl_k,
         niedop = excluded.niedop, niedop_k = excluded.niedop_k,
         saldo = excluded.saldo, saldo_k = excluded.saldo_k;
end
$$;

-- Recomputes a member's national balance from his valid national payments: money paid in,
-- transfers, refunds and payouts count with their stored sign, national charges (national fee,
-- insurance, debt) are taken off. A member without national payments keeps p_nsaldo. The result
-- is returned as text; the caller stores it.
create or replace function set_workers_narv2(p_wid integer, p_nsaldo numeric, p_oid varchar)
returns varchar language plpgsql security definer set search_path = drav, public, oracle, pg_temp as $$
declare
  v_rows integer;
  v_sum  numeric;
begin
  select count(*),
         coalesce(sum(case when rodzaj in (7, 8, 9, 10) then kwota
                           when rodzaj in (3, 4, 6, 11) then -kwota
                           else 0 end), 0)
    into v_rows, v_sum
  from drav.wplaty_narv
  where wrk_id = p_wid and relv_id = p_oid and valid = '1' and end_time is null;
  perform drav.set_workers(p_wid, p_oid);
  if v_rows = 0 then
    return coalesce(p_nsaldo, 0)::varchar;
  end if;
  return round(v_sum, 4)::varchar;
end
$$;
