-- A member holds each profession and each language once (among the current rows).
create unique index zawod_member_zawod on drav.zawod (wrk_id, relv_id, zawod) where end_time is null;
create unique index jezyki_member_jezyk on drav.jezyki (wrk_id, relv_id, jezyk) where end_time is null;
