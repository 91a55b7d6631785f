-- Rights of the program's accounts: every user reads the register and writes the national
-- office's own records; administrators also keep accounts, roles, fees and settings.
set search_path = drav, public, oracle;

grant usage on schema drav, oracle to drav_user;
grant select on all tables in schema drav to drav_user;
grant usage, select on all sequences in schema drav to drav_user;

grant insert, update, delete on
  wplaty_narv, saldo_narv, ubezp, ubezp_, koresp_narv, czas, szkol, dt_szkol, dt_czas,
  wpl_bank, wpl_wyciagi, locallimits, portal_users, zdef_listy, listy_dane, bufor_wydruku
to drav_user;
-- Each user stamps his own last login.
grant update (last_login) on users_narv to drav_user;

grant usage on schema sys to drav_admin;
grant insert, update, delete on
  users_narv, roles_narv, privs_narv, roles_privs_narv, dt_system, system_config_bk,
  use_modified, global_params, skladki_relv, skladki_narv, skladki_ubezp, skladki_wpisowe,
  dt_izby, dt_stan, dt_tytul, dt_rejon, dt_upr_spja, dt_upr_spec, dt_upr_rodz, dt_upr_zakr,
  dt_upr_typ, dt_kor_rodzaj, dt_ubezp_rodzaj, dt_czas_rodzaj, dt_panstwo, dt_jezyk,
  dt_jezyk_poziom, dt_zawod, dt_branza, dt_funkcja, dt_wpl_rodzaj, dt_wykszt, dt_kierunek,
  dt_organ
to drav_admin;
-- Access to the user and role tables comes with drav_user. Administrators hold no grant option:
-- the grants they issue for a new account change nothing (the server only warns), and every
-- right of an account goes with it when it is dropped.

-- The account functions are the administrators'.
revoke all on all functions in schema sys from public;
grant execute on all functions in schema sys to drav_admin;
-- Every user changes his own password (and only his own).
grant usage on schema sys to drav_user;
grant execute on function sys.changeownpassword(varchar, varchar) to drav_user;

-- The statistics account only adds rows of usage statistics.
grant usage on schema drav to wsstat;
grant insert on wpstat to wsstat;
grant usage on sequence wpstat_id_seq to wsstat;
alter role wsstat set search_path = drav, public, oracle;
