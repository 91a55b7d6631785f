-- A statement line becomes at most one payment: the national office's current payments are unique
-- by their line (bwplid); a regional office's by its chamber and its own line ids.
set search_path = drav, public, oracle;
create unique index wplaty_narv_uq_bwplid on wplaty_narv (bwplid) where bwplid is not null and end_time is null;
create unique index wplaty_uq_bwplid on wplaty (relv_id, bwplid) where bwplid is not null and end_time is null;
