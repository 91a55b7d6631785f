# Private Firebird 3 and PostgreSQL 15 servers for the tests, on loopback ports of their own,
# with their data under the build folder. Sourced by scripts/test; never touches the system's services.

FB_SYSTEM_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
PG_BIN=/usr/lib/postgresql/15/bin
SERVER_PIDS=()

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A free port from the given one on; without a fixed port the search starts at a random offset, so
# that two test runs on one machine rarely reach for the same port at once.
pick_port() {
  local p=$1 fixed=${2:-}
  [ -n "$fixed" ] || p=$((p + RANDOM % 400))
  while ! port_free "$p"; do p=$((p + 1)); done
  echo "$p"
}

wait_port() {
  local port=$1 i
  for i in $(seq 1 100); do
    if ! port_free "$port"; then return 0; fi
    sleep 0.1
  done
  return 1
}

start_firebird() {
  local root="$1/fb"
  FB_PORT=$(pick_port "${VOSTRIN_FB_PORT:-30550}" "${VOSTRIN_FB_PORT:-}")
  FB_PASSWORD=${VOSTRIN_FB_PASSWORD:-fbtest$RANDOM}
  rm -rf "$root"
  mkdir -p "$root/data" "$root/lock"
  cp -rL "$FB_SYSTEM_ROOT/." "$root/"
  cp /var/lib/firebird/3.0/system/security3.fdb "$root/security3.fdb"
  chmod 600 "$root/security3.fdb"
  {
    echo "RemoteServicePort = $FB_PORT"
    echo "RemoteBindAddress = 127.0.0.1"
    echo "SecurityDatabase = $root/security3.fdb"
  } >> "$root/firebird.conf"
  echo "create or alter user SYSDBA password '$FB_PASSWORD'; commit;" |
    FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" isql-fb -q -user SYSDBA "$root/security3.fdb" >/dev/null
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" /usr/sbin/firebird > "$root/server.log" 2>&1 &
  local pid=$!
  SERVER_PIDS+=("$pid")
  if ! wait_port "$FB_PORT"; then
    echo "servers: the Firebird server did not start (see $root/server.log)" >&2
    return 1
  fi
  export VOSTRIN_TEST_FB_SERVER="127.0.0.1/$FB_PORT"
  export VOSTRIN_TEST_FB_PASSWORD="$FB_PASSWORD"
  export VOSTRIN_TEST_FB_DATA="$root/data"
  echo "servers: Firebird on 127.0.0.1:$FB_PORT (pid $pid)"
}

# Runs a command as the owner of the PostgreSQL cluster (postgres when we are root).
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_postgres() {
  local root="$1/pg"
  PG_PORT=$(pick_port "${VOSTRIN_PG_PORT:-31050}" "${VOSTRIN_PG_PORT:-}")
  PG_PASSWORD=${VOSTRIN_PG_PASSWORD:-pgtest$RANDOM}
  rm -rf "$root"
  mkdir -p "$root"
  # The cluster's owner must reach its folder; when the build folder is private (a clone under /root),
  # the cluster lives in a temporary folder instead.
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$root"
    if ! runuser -u postgres -- test -w "$root"; then
      root=$(mktemp -d /tmp/vostrin-pg.XXXXXX)
      chown postgres: "$root"
    fi
  fi
  PG_ROOT=$root
  echo "$PG_PASSWORD" > "$root/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$root/pwfile"
  as_pg "$PG_BIN/initdb" -D "$root/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    --pwfile="$root/pwfile" -E UTF8 --locale=C.UTF-8 > "$root/initdb.log" 2>&1 ||
    { echo "servers: initdb failed (see $root/initdb.log)" >&2; return 1; }
  mkdir -p "$root/sock"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$root/sock"
  as_pg "$PG_BIN/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 60 \
    -o "-p $PG_PORT -c listen_addresses=127.0.0.1 -k $root/sock -c fsync=off -c max_connections=200" start >/dev/null ||
    { echo "servers: PostgreSQL did not start (see $root/server.log)" >&2; return 1; }
  local pid
  pid=$(head -n 1 "$root/data/postmaster.pid")
  SERVER_PIDS+=("$pid")
  export VOSTRIN_TEST_PG_HOST=127.0.0.1
  export VOSTRIN_TEST_PG_PORT=$PG_PORT
  export VOSTRIN_TEST_PG_USER=postgres
  export VOSTRIN_TEST_PG_PASSWORD=$PG_PASSWORD
  export VOSTRIN_TEST_PG_TEMPLATE=vostrin_central_template
  echo "servers: PostgreSQL on 127.0.0.1:$PG_PORT (pid $pid)"
}

# Loads the central schema into the template database that test programs copy.
load_central_template() {
  local src=$1
  PGOPTIONS="-c client_min_messages=warning" PGPASSWORD=$PG_PASSWORD "$src/db/load_central" \
    "host=127.0.0.1 port=$PG_PORT user=postgres dbname=postgres" "$VOSTRIN_TEST_PG_TEMPLATE" --recreate
}

# The SMTP sink of tests/fakes/smtp_sink.py: it records what arrives in a spool folder of its own.
start_smtp_sink() {
  local root="$1/smtp" src=$2
  SMTP_PORT=$(pick_port "${VOSTRIN_SMTP_PORT:-31550}" "${VOSTRIN_SMTP_PORT:-}")
  rm -rf "$root"
  mkdir -p "$root/spool"
  /usr/bin/python3 "$src/tests/fakes/smtp_sink.py" --port "$SMTP_PORT" --spool "$root/spool" \
    --user sink --password sinkpass > "$root/sink.log" 2>&1 &
  local pid=$!
  SERVER_PIDS+=("$pid")
  if ! wait_port "$SMTP_PORT"; then
    echo "servers: the SMTP sink did not start (see $root/sink.log)" >&2
    return 1
  fi
  export VOSTRIN_TEST_SMTP_PORT=$SMTP_PORT
  export VOSTRIN_TEST_SMTP_SPOOL="$root/spool"
  export VOSTRIN_TEST_SMTP_USER=sink
  export VOSTRIN_TEST_SMTP_PASSWORD=sinkpass
  echo "servers: SMTP sink on 127.0.0.1:$SMTP_PORT (pid $pid)"
}

stop_servers() {
  local pid
  for pid in "${SERVER_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${SERVER_PIDS[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  SERVER_PIDS=()
  if [ -n "${PG_ROOT:-}" ] && [[ "$PG_ROOT" == /tmp/vostrin-pg.* ]]; then rm -rf "$PG_ROOT"; fi
}

# Every server the tests need, with their data under the build folder's servers/: Firebird, PostgreSQL
# with the central template loaded, the SMTP sink. The embedded engine's lock files of the test programs
# stay in the build folder too, apart from those of any other program on the machine that uses the engine.
start_test_servers() {
  local build=$1 src=$2
  mkdir -p "$build/servers"
  export FIREBIRD_LOCK="$build/servers/embedded-lock"
  mkdir -p "$FIREBIRD_LOCK"
  start_firebird "$build/servers"
  start_postgres "$build/servers"
  start_smtp_sink "$build/servers" "$src"
  load_central_template "$src"
}
