-- The central register's schema; functions of the account administration live in schema sys.
create schema if not exists drav;
create schema if not exists sys;
