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

-- The fees in force at a date: its year's row, else the latest earlier year's (as the local
-- F_SKLADKA_* procedures and the underpayment count a year without its row).
create or replace function f_skladka_okregowa(p_data timestamp) returns numeric
language sql stable as $$ select drav.fee_of_year('skladki_relv', extract(year from p_data)::integer, true) $$;
create or replace function f_skladka_pol_okregowa(p_data timestamp) returns numeric
language sql stable as $$ select round(drav.fee_of_year('skladki_relv', extract(year from p_data)::integer, true) / 2, 2) $$;
create or replace function f_skladka_krajowa(p_data timestamp) returns numeric
language sql stable as $$ select drav.fee_of_year('skladki_narv', extract(year from p_data)::integer, true) $$;
create or replace function f_skladka_ubezp(p_data timestamp) returns numeric
language sql stable as $$ select drav.fee_of_year('skladki_ubezp', extract(year from p_data)::integer, true) $$;

-- The end of the period a member has paid for, which set_workers records as his validity: the
-- latest period end of his valid payments of the given kinds (regional fee: 2 and 5; national fee:
-- 3 and 6). No such payment: null.
create or replace function paid_until(p_wid integer, p_oid varchar, p_kinds integer[])
returns timestamp language sql stable as $$
  select max(okres_do)
  from drav.wplaty_
  where wrk_id = p_wid and relv_id = p_oid and valid = '1' and rodzaj = any (p_kinds)
    and okres_do > timestamp '2002-12-31'
$$;

-- The rule by which an active member (state 1) owes the yearly fee; one rule with the local
-- database's PAID_MONTHS and UNPAID_FEES:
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
-- Months are counted as year * 12 + month - 1.
-- paid_months gives the last month his payments of the fee table's kinds pay for by that rule; null
-- when the rule counts none of his months (a member in another state, without an admission date,
-- or unknown).
create or replace function paid_months(p_wid integer, p_oid varchar, p_table text, p_kinds integer[])
returns integer language plpgsql stable as $$
declare
  v_extra_table text := case p_table when 'skladki_relv' then 'skladki_wpisowe' else 'skladki_ubezp' end;
  v_kind_with_extra integer := p_kinds[2];
  v_stan      smallint;
  v_admitted  timestamp;
  v_paid_end  timestamp;
  v_covered   integer;
  v_m         integer;
  v_fee       numeric;
  v_amount    numeric;
  v_k         integer;
  r           record;
begin
  select stan, coalesce(dataprzyjecia, datadodania) into v_stan, v_admitted
  from drav.workers_ where wrk_id = p_wid and relv_id = p_oid;
  if not found or v_stan is distinct from 1 or v_admitted is null then
    return null;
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
  return v_covered;
end
$$;

-- What a member owes of the yearly fee on a day: every month after those paid_months gives up to
-- the month of the day. Members whose months the rule does not count, and unknown ones, owe
-- nothing here.
create or replace function underpayment(p_wid integer, p_oid varchar, p_table text,
                                        p_kinds integer[], p_na_dzien date)
returns numeric language plpgsql stable as $$
declare
  v_covered   integer := drav.paid_months(p_wid, p_oid, p_table, p_kinds);
  v_last      integer := extract(year from p_na_dzien)::integer * 12 + extract(month from p_na_dzien)::integer - 1;
  v_m         integer;
  v_until     integer;
  v_sum       numeric := 0;
begin
  if v_covered is null then
    return 0;
  end if;
  v_m := v_covered + 1;
  while v_m <= v_last loop
    v_until := least(v_last, (v_m / 12) * 12 + 11);
    v_sum := v_sum + round(drav.fee_of_year(p_table, v_m / 12, true) * (v_until - v_m + 1) / 12, 2);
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

-- A member's next fee of a fee table as of a day, as the local NEXT_FEE: the day it runs from
-- (od) and the day whose year's fee it is (fee_day).
-- - Insurance runs from the day after the insurance validity ends.
-- - The yearly fees run from the first day of the month after the certificate validity ends, but
--   for a member whose months the underpayment counts, not before the first month that is neither
--   paid by that rule nor owed on the day: so the months he has paid, with a period or without one,
--   and the months he owes are never asked for again.
-- - A member without a validity (none recorded, or the no-date 2002-12-31) has no day of his own:
--   with none recorded the fee runs from the first day of the month of the day; either way he is
--   charged the fee of the day's year unless the rule moves his start.
drop function if exists next_fee_date(timestamp);
create or replace function next_fee(p_wid integer, p_oid varchar, p_table text, p_na_dzien date,
                                    out od date, out fee_day date)
language plpgsql stable as $$
declare
  v_valid   timestamp;
  v_covered integer;
  v_start   date;
begin
  if p_table = 'skladki_ubezp' then
    select datawaznosci_ubezp into v_valid from drav.workers_ where wrk_id = p_wid and relv_id = p_oid;
  else
    select datawaznosci into v_valid from drav.workers_ where wrk_id = p_wid and relv_id = p_oid;
  end if;
  od := case when v_valid is null then date_trunc('month', p_na_dzien)::date else v_valid::date + 1 end;
  fee_day := case when v_valid is null or v_valid::date = date '2002-12-31' then p_na_dzien else od end;
  if p_table <> 'skladki_ubezp' then
    od := date_trunc('month', od)::date;
    v_covered := drav.paid_months(p_wid, p_oid, p_table,
                                  case p_table when 'skladki_relv' then array[2, 5] else array[3, 6] end);
    if v_covered is not null then
      v_start := make_date((greatest(v_covered, extract(year from p_na_dzien)::integer * 12
                                                + extract(month from p_na_dzien)::integer - 1) + 1) / 12,
                           (greatest(v_covered, extract(year from p_na_dzien)::integer * 12
                                                + extract(month from p_na_dzien)::integer - 1) + 1) % 12 + 1, 1);
      od := greatest(od, v_start);
      fee_day := od;
    end if;
  end if;
end
$$;

-- The day a member's next fee of a table runs from, as of a day.
create or replace function next_fee_start(p_wid integer, p_oid varchar, p_table text,
                                          p_na_dzien date default current_date)
returns date language sql stable as $$
  select (drav.next_fee(p_wid, p_oid, p_table, p_na_dzien)).od
$$;

-- The member's next fees as of a day (today unless given).
drop function if exists f_skladka_okregowa_fw(integer, varchar);
drop function if exists f_skladka_pol_okregowa_fw(integer, varchar);
drop function if exists f_skladka_krajowa_fw(integer, varchar);
drop function if exists f_skladka_ubezp_fw(integer, varchar);
create or replace function f_skladka_okregowa_fw(p_wid integer, p_oid varchar, p_na_dzien date default current_date)
returns numeric language sql stable as $$
  select drav.f_skladka_okregowa((drav.next_fee(p_wid, p_oid, 'skladki_relv', p_na_dzien)).fee_day)
$$;
create or replace function f_skladka_pol_okregowa_fw(p_wid integer, p_oid varchar, p_na_dzien date default current_date)
returns numeric language sql stable as $$
  select drav.f_skladka_pol_okregowa((drav.next_fee(p_wid, p_oid, 'skladki_relv', p_na_dzien)).fee_day)
$$;
create or replace function f_skladka_krajowa_fw(p_wid integer, p_oid varchar, p_na_dzien date default current_date)
returns numeric language sql stable as $$
  select drav.f_skladka_krajowa((drav.next_fee(p_wid, p_oid, 'skladki_narv', p_na_dzien)).fee_day)
$$;
create or replace function f_skladka_ubezp_fw(p_wid integer, p_oid varchar, p_na_dzien date default current_date)
returns numeric language sql stable as $$
  select drav.f_skladka_ubezp((drav.next_fee(p_wid, p_oid, 'skladki_ubezp', p_na_dzien)).fee_day)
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
