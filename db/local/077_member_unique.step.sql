/* A running number is given once per sequence (ordinary or cross-border) and year, whatever the
   chamber prefix and branch; a national account once among ordinary members. Two users adding
   members at the same time cannot both store the same value. */
CREATE UNIQUE INDEX WORKERS_UQ_RUNNING ON WORKERS COMPUTED BY (TRANSGR || RIGHT(NR_IDENT, 7));
CREATE UNIQUE INDEX WORKERS_UQ_KONTO_KR ON WORKERS COMPUTED BY (IIF(TRANSGR = 0 AND KONTO_KR > '', KONTO_KR, NULL));
