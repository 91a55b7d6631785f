"""Writes generated registers of several chambers into the central database (schema drav on
PostgreSQL): each chamber's register as the chamber's own database holds it, its rows keyed by
the member's id and the chamber's RELV_ID, streamed with COPY through one psql session in a
single transaction."""

import datetime
import os
import queue
import re
import subprocess
import threading
from decimal import Decimal

from register import Chamber

PSQL = os.environ.get("PSQL", "psql")

# The chambers of the demo register: RELV_ID, short name (also the member number's prefix), seat
# and a weight for the chamber's share of the members. The first one is the chamber of the local
# demo database. 'n' marks national records and 'x' the national chamber, so no chamber uses them.
CHAMBERS = [
    ("a", "QEV", "Warszawa", 21), ("b", "QDS", "Wrocław", 9), ("c", "QKP", "Bydgoszcz", 5),
    ("d", "QLU", "Lublin", 5), ("e", "QLB", "Zielona Góra", 2), ("f", "QLD", "Łódź", 6),
    ("g", "QMP", "Kraków", 10), ("h", "QOP", "Opole", 2), ("i", "QPK", "Rzeszów", 5),
    ("j", "QPD", "Białystok", 3), ("k", "QPM", "Gdańsk", 7), ("l", "QSL", "Katowice", 12),
    ("m", "QSK", "Kielce", 3), ("o", "QWM", "Olsztyn", 3), ("p", "QWP", "Poznań", 8),
    ("q", "QZP", "Szczecin", 4),
]

# Each chamber's own account numbers start with its bank's prefix; the national accounts share
# the national chamber's prefix, each chamber drawing from a range of its own.
DEMO_BANK_KR = "1140200400003702"
KR_RANGE = 1000000
# A chamber keeps at most so many members: member numbers hold four digits of a year's running
# number, and the national account ranges must not meet.
MAX_PER_CHAMBER = 40000

# The generated tables the central database keeps, under their central names; the rest
# (training catalogue, member lists, bank lines, the building-qualifications register) belong
# to the chamber's own database only.
TABLES = {"WORKERS": "workers", "DADR": "dadr", "KADR": "kadr", "PADR": "padr", "CADR": "cadr",
          "UPRAWNIENIA": "uprawnienia", "ZAWIESZ": "zawiesz", "UBEZP": "ubezp", "WPLATY": "wplaty",
          "WPLATY_NARV": "wplaty_narv", "SALDO": "saldo", "SALDO_NARV": "saldo_narv",
          "LOCALLIMITS": "locallimits", "ZASW": "zasw", "KORESP": "koresp", "CZAS": "czas",
          "JEZYKI": "jezyki", "ZAWOD": "zawod", "PORTAL_USERS": "portal_users"}
# Ids that are unique in the whole central table, not per chamber: the central sequence gives them.
CENTRAL_IDS = {"WPLATY_NARV": "ID", "PORTAL_USERS": "ID"}
# Tables without the column of the last user.
NO_UNAME = {"locallimits", "portal_users"}

FEE_TABLES = {"RELV": "skladki_relv", "NARV": "skladki_narv", "WPISOWE": "skladki_wpisowe",
              "UBEZP": "skladki_ubezp"}
DEMO_FEE_YEARS = range(2005, 2036)


def demo_fees(table, year):
    """The demo fee tables, whole złoty per year, as a chamber's new database starts with them."""
    steps = {"RELV": (300, 360, 400), "NARV": (80, 100, 120), "WPISOWE": (200, 300, 300),
             "UBEZP": (90, 110, 130)}[table]
    return steps[0] if year < 2015 else steps[1] if year < 2022 else steps[2]


# The dictionaries keyed by code that the central database shares with a chamber's database: a
# central database that holds none of their rows starts with those a chamber's database starts with.
SHARED_DICTIONARIES = ["dt_tytul", "dt_rejon", "dt_upr_spec", "dt_upr_spja", "dt_upr_rodz", "dt_upr_zakr", "dt_upr_typ",
                       "dt_kor_rodzaj", "dt_ubezp_rodzaj", "dt_czas_rodzaj", "dt_panstwo", "dt_jezyk",
                       "dt_jezyk_poziom", "dt_zawod", "dt_branza"]


def local_dictionary(table, script="010_dictionaries.sql"):
    """The rows, as dicts of column to value, that the local database's DDL (the script of db/local
    given) seeds into a dictionary table."""
    ddl = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", script)
    statement = re.compile(r"INSERT INTO %s \(([\w, ]+)\) VALUES \((.*)\);$" % table.upper(), re.MULTILINE)
    value = re.compile(r"'((?:[^']|'')*)'|(-?\d+)|(NULL)")
    rows = []
    with open(ddl, encoding="utf-8") as f:
        for m in statement.finditer(f.read()):
            columns = [c.strip().lower() for c in m.group(1).split(",")]
            values = [v[0].replace("''", "'") if v[1] == "" and v[2] == "" else (int(v[1]) if v[1] else None)
                      for v in value.findall(m.group(2))]
            if len(values) != len(columns):
                raise RuntimeError("nieczytelny wiersz słownika %s: %s" % (table, m.group(0)))
            rows.append(dict(zip(columns, values)))
    return rows


def literal(v):
    if v is None:
        return "null"
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    return "'%s'" % v if isinstance(v, (datetime.date, datetime.datetime)) else str(v)


def copy_cell(v):
    """A value in COPY's text format."""
    if v is None:
        return "\\N"
    if type(v) is str:
        if "\\" in v or "\t" in v or "\n" in v or "\r" in v:
            v = v.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
        return v
    return str(v)


def psql_env():
    return dict(os.environ, PGCLIENTENCODING="UTF8", PGOPTIONS="-c client_min_messages=warning")


def query(conninfo, sql):
    """Rows of a query as lists of texts."""
    res = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-d", conninfo,
                          "-c", sql], capture_output=True, text=True, encoding="utf-8", env=psql_env())
    if res.returncode != 0:
        raise RuntimeError("psql: " + (res.stderr or res.stdout).strip()[:2000])
    return [line.split("\t") for line in res.stdout.splitlines() if line]


def register_is_empty(conninfo):
    return query(conninfo, "select count(*) from drav.workers")[0][0] == "0"


class Setup:
    """What the central database holds already of the chambers, the national accounts and the
    fees, and the rows it lacks for the demo: those go in with the members."""

    def __init__(self, conninfo, chambers):
        self.statements = []
        self.uname = query(conninfo, "select left(session_user, 15)")[0][0]
        known = {r[0]: r for r in query(conninfo, "select relv_id, coalesce(shortnrprefix, ''), "
                                                  "coalesce(bank_acc, '') from drav.dt_system")}
        izby = {r[0] for r in query(conninfo, "select relv_id from drav.dt_izby")}
        bank_kr = query(conninfo, "select val from drav.global_params where param = 'BANK_KR' order by id limit 1")
        if bank_kr:
            bank_kr = bank_kr[0][0]
        else:
            bank_kr = DEMO_BANK_KR
            self.insert("global_params", {"param": "BANK_KR", "val": bank_kr})
        fees = {}
        for name, table in FEE_TABLES.items():
            fees[name] = {}
            for y, v in query(conninfo, "select rok, val from drav.%s where val is not null order by id" % table):
                fees[name].setdefault(int(y), Decimal(v))     # the first row of a year counts
            if not fees[name]:
                # no fees yet: the demo's
                for y in DEMO_FEE_YEARS:
                    fees[name][y] = Decimal(demo_fees(name, y))
                    self.insert(table, {"rok": y, "val": fees[name][y]})
        for table in SHARED_DICTIONARIES:
            if query(conninfo, "select count(*) from drav.%s" % table)[0][0] == "0":
                for row in local_dictionary(table):
                    self.insert(table, row)
        # Journal titles: the national chamber's, as a chamber's database starts with them, and each
        # chamber's own bulletin, as the demo chamber's database has it.
        journals = query(conninfo, "select count(*) from drav.dt_czas")[0][0] == "0"
        if journals:
            for row in local_dictionary("dt_czas_narv", "095_seed.sql"):
                self.insert("dt_czas", dict(row, relv_id="x"))
        self.chambers = []
        for i, (relv_id, skrot, city, _) in enumerate(chambers):
            if journals:
                self.insert("dt_czas", {"id": 1, "dostep": relv_id, "relv_id": relv_id, "tytul": "Biuletyn Izby %s" % skrot,
                                        "wydawnictwo": "Izba %s" % skrot, "rodzaj": 3})
            full = "Okręgowa Izba Inżynierów Budownictwa %s" % skrot
            if relv_id not in izby:
                self.insert("dt_izby", {"relv_id": relv_id, "skrot": skrot, "nazwa": full})
            bank_acc = "1020%02d260000420270" % (10 + i)
            if relv_id in known:
                prefix = known[relv_id][1] or skrot
                bank_acc = known[relv_id][2]
            else:
                prefix = skrot
                self.insert("dt_system", {"relv_id": relv_id, "relv_id_": relv_id, "db_version": "2.100",
                                          "shortcompanyname": skrot, "fullcompanyname": full, "city": city,
                                          "shortnrprefix": skrot, "bank_acc": bank_acc, "virtual_acc": 1,
                                          "password_validity": 90, "password_min_length": 8,
                                          "password_max_special_chars": 3, "passwd_special_chars": "!@#$%^&*"})
            self.chambers.append(Chamber(prefix, relv_id, bank_acc, bank_kr, 10000001 + i * KR_RANGE, fees))
        if journals:
            self.statements.append("select setval('drav.dt_czas_id_seq', (select max(id) from drav.dt_czas));\n")

    def insert(self, table, values):
        self.statements.append("insert into drav.%s (%s) values (%s);\n"
                               % (table, ", ".join(values), ", ".join(literal(v) for v in values.values())))


class PostgresWriter:
    """Streams the rows to psql, one COPY per table for every few thousand rows, all in one
    transaction that first makes sure the register is still empty. A thread of its own feeds psql,
    so the rows are generated while the server stores the previous ones.

    The row triggers, which only stamp the last user on a new row, cost more than the rest of the
    work together: where the account owns the tables they are switched off for the transaction
    and the rows carry the user themselves."""

    BATCH = 20000

    def __init__(self, conninfo, setup):
        self.proc = subprocess.Popen([PSQL, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", conninfo, "-f", "-"],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     env=psql_env())
        self.uname = setup.uname
        self.columns = {}
        self.pending = {}
        self.count = 0
        self.queue = queue.Queue(maxsize=4)
        self.broken = False
        self.feeder = threading.Thread(target=self.feed, daemon=True)
        self.feeder.start()
        self.send("begin;\n"
                  "lock table drav.workers in share row exclusive mode;\n"
                  "do $$ begin if exists (select 1 from drav.workers) then "
                  "raise exception 'Baza zawiera już członków; wypełnia się tylko pustą bazę.'; end if; end $$;\n"
                  + self.triggers("disable") + "".join(setup.statements))

    @staticmethod
    def triggers(action):
        tables = ", ".join("'%s'" % t for t in sorted(set(TABLES.values())))
        return ("do $$ declare t text; begin\n"
                "  foreach t in array array[%s] loop\n"
                "    if pg_has_role(current_user, (select relowner from pg_class "
                "where oid = ('drav.' || t)::regclass), 'USAGE') then\n"
                "      execute format('alter table drav.%%I %s trigger user', t);\n"
                "    end if;\n"
                "  end loop;\n"
                "end $$;\n" % (tables, action))

    def feed(self):
        while True:
            chunk = self.queue.get()
            if chunk is None:
                break
            if not self.broken:
                try:
                    self.proc.stdin.write(chunk)
                except BrokenPipeError:
                    self.broken = True
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def send(self, text):
        if self.broken:
            self.fail()
        self.queue.put(text.encode("utf-8"))

    def fail(self):
        self.queue.put(None)
        self.feeder.join()
        err = self.proc.stderr.read().decode("utf-8", "replace") if self.proc.stderr else ""
        self.proc.wait()
        raise RuntimeError("psql: " + err.strip()[:2000])

    def row(self, table, values, relv_id):
        """Takes a row of a chamber's register; tables the central database does not keep are
        passed over."""
        central = TABLES.get(table)
        if central is None:
            return
        cols = self.columns.get(table)
        if cols is None:
            cols = [c for c in values if c != CENTRAL_IDS.get(table)]
            self.columns[table] = cols
            self.pending[table] = []
        elif len(values) != len(cols) + (table in CENTRAL_IDS):
            raise RuntimeError("wiersz tabeli %s ma inne kolumny niż poprzednie" % table)
        cells = [copy_cell(values[c]) for c in cols]
        cells.append(relv_id)
        if central not in NO_UNAME:
            cells.append(self.uname)
        self.pending[table].append("\t".join(cells))
        self.count += 1
        if self.count >= self.BATCH:
            self.flush()

    def flush(self):
        for table, lines in self.pending.items():
            if lines:
                central = TABLES[table]
                cols = [c.lower() for c in self.columns[table]] + ["relv_id"]
                if central not in NO_UNAME:
                    cols.append("uname")
                self.send("copy drav.%s (%s) from stdin;\n%s\n\\.\n" % (central, ", ".join(cols), "\n".join(lines)))
                self.pending[table] = []
        self.count = 0

    def finish(self):
        self.flush()
        # a register loaded at once is read at once: its statistics and visibility are brought
        # up to date now, not when the server gets round to it
        self.send(self.triggers("enable") + "commit;\n"
                  + "vacuum (analyze) %s;\n" % ", ".join("drav." + t for t in sorted(set(TABLES.values()))))
        self.queue.put(None)
        self.feeder.join()
        if self.proc.wait() != 0 or self.broken:
            err = self.proc.stderr.read().decode("utf-8", "replace") if self.proc.stderr else ""
            raise RuntimeError("psql: " + err.strip()[:2000])
