-- A member's insurance period is stored once. Desks that add a period for the same member take
-- turns: the one that comes second waits here until the first one's transaction ends and then
-- sees the period it stored. A twin is another valid current period of the member with the same
-- kind and the same dates; withdrawn and superseded versions (VALID '0') and periods of another
-- kind do not count. Twins already stored stay as they are: nothing here refuses stored rows.
set search_path = drav, public, oracle;

create or replace function drav.insurance_period_stored(p_wid integer, p_oid varchar, p_rodzaj integer,
                                                        p_od timestamp, p_do timestamp) returns boolean
language plpgsql volatile set search_path = drav, public, oracle, pg_temp as $$
begin
  -- Held until the caller's transaction ends; the query below then takes a fresh snapshot, which
  -- shows what the desk before it committed.
  perform pg_advisory_xact_lock(hashtext('drav.ubezp'), hashtext(p_oid || '/' || p_wid::text));
  return exists (
    select 1 from drav.ubezp
    where wrk_id = p_wid and relv_id = p_oid and end_time is null and valid = '1'
      and rodzaj is not distinct from p_rodzaj::smallint
      and okres_od = p_od and okres_do = p_do);
end
$$;
