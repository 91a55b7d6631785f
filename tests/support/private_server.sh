#!/usr/bin/env bash
# A database server of one test program's own, which that test may stop and start again while the
# servers of scripts/test go on serving every other test. Built with the functions of scripts/servers.sh.
#
#   private_server.sh firebird start ROOT          prints "PORT PASSWORD PID"
#   private_server.sh firebird restart ROOT PORT   prints "PID" (the same root, port and accounts)
#   private_server.sh postgres start ROOT          prints "PORT PASSWORD PID PGROOT"; database "central"
#                                                  holds the central schema
#   private_server.sh postgres stop PGROOT MODE    pg_ctl's stop mode: fast or immediate; smart returns
#                                                  once the server refuses new sessions (those open go on)
#   private_server.sh postgres restart PGROOT PORT prints "PID"
#   private_server.sh postgres remove PGROOT       stops the cluster and deletes it
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/servers.sh
. "$src/scripts/servers.sh"
# A private server takes a port and a password of its own, never the fixed ones of the shared servers.
unset VOSTRIN_FB_PORT VOSTRIN_FB_PASSWORD VOSTRIN_PG_PORT VOSTRIN_PG_PASSWORD

backend=$1 action=$2
case "$backend/$action" in
firebird/start)
  start_firebird "$3" >&2
  echo "$FB_PORT $FB_PASSWORD ${SERVER_PIDS[0]}"
  ;;
firebird/restart)
  root="$3/fb" port=$4
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" /usr/sbin/firebird >> "$root/server.log" 2>&1 &
  pid=$!
  wait_port "$port" || { echo "private_server: Firebird did not start again" >&2; exit 1; }
  echo "$pid"
  ;;
postgres/start)
  start_postgres "$3" >&2
  VOSTRIN_TEST_PG_TEMPLATE=central load_central_template "$src" >&2
  echo "$PG_PORT $PG_PASSWORD ${SERVER_PIDS[0]} $PG_ROOT"
  ;;
postgres/stop)
  if [ "$4" = smart ]; then
    # A smart stop waits for the open sessions to end; the server refuses new ones at once.
    as_pg "$PG_BIN/pg_ctl" -D "$3/data" -m smart -W stop >/dev/null
    port=$(sed -n 4p "$3/data/postmaster.pid")
    for _ in $(seq 600); do
      rc=0
      as_pg "$PG_BIN/pg_isready" -q -h "$3/sock" -p "$port" || rc=$?
      [ "$rc" = 1 ] && exit 0
      sleep 0.1
    done
    echo "private_server: the server did not begin to stop" >&2
    exit 1
  fi
  as_pg "$PG_BIN/pg_ctl" -D "$3/data" -m "$4" -w -t 60 stop >/dev/null
  ;;
postgres/restart)
  root=$3 port=$4
  as_pg "$PG_BIN/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
    -o "-p $port -c listen_addresses=127.0.0.1 -k $root/sock -c fsync=off" start >/dev/null
  head -n 1 "$root/data/postmaster.pid"
  ;;
postgres/remove)
  root=$3
  if [ -f "$root/data/postmaster.pid" ]; then
    as_pg "$PG_BIN/pg_ctl" -D "$root/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root"
  ;;
*)
  echo "private_server: unknown command $backend $action" >&2
  exit 2
  ;;
esac
