"""Writes generated rows into a local Firebird database: one SQL script run by isql-fb in a single
transaction, with the change log switched off for it and the generators moved past the ids used."""

import datetime
import os
import subprocess
import sys
from decimal import Decimal

from register import Chamber

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import schema_steps  # noqa: E402

ISQL = os.environ.get("ISQL_FB", "isql-fb")

# rows the database creates with the member, so the generated ones replace them; and the postcodes,
# which the dictionary may hold already
UPSERT_KEYS = {"LOCALLIMITS": "WRK_ID", "SALDO": "WRK_ID", "SALDO_NARV": "WRK_ID",
               "DT_KODY_POCZTOWE": "KOD, MIEJSCOWOSC"}

# generator of each id sequence the register hands out
GENERATORS = {"WORKERS": "ID_WORKERS", "WPL": "ID_WPL", "KOR": "ID_KOR", "UBEZP": "ID_UBEZP", "UPRAWNIENIA": "ID_UPR",
              "ZAWIESZ": "ID_ZAW", "JEZYKI": "ID_JEZYKI", "ZAWOD": "ID_ZAWOD", "SZKOL": "IDX_SZK",
              "DT_SZKOL": "ID_SZK", "PORTAL_USERS": "ID_PORTAL_USERS", "WPL_BANK": "ID_WPL_BANK",
              "ZDEF_LISTY": "ID_ZDEF_LISTY", "RUB_RUBERS": "RUB_RUBERS_SEQ", "RUB_UPRAW": "RUB_UPRAW_SEQ",
              "RUB_UPRAW_PODSTAWA": "RUB_UPRAW_PODSTAWA_SEQ", "RUB_KARA": "RUB_KARA_SEQ", "RUB_MEDIA": "RUB_MEDIA_SEQ"}


def literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    if isinstance(v, datetime.datetime):
        return "'" + v.strftime("%Y-%m-%d %H:%M:%S") + "'"
    if isinstance(v, datetime.date):
        return "'" + v.strftime("%Y-%m-%d") + "'"
    if isinstance(v, (int, Decimal)):
        return str(v)
    raise TypeError("value of unknown type: %r" % (v,))


def run_isql(fdb, script_text):
    """The output of an isql script; raises RuntimeError with isql's words when it fails."""
    return schema_steps.run_isql(fdb, script_text).stdout


def query(fdb, sql):
    """Rows of a select as lists of texts (columns separated by a bar)."""
    cols = "||'|'||".join("COALESCE(CAST(%s AS VARCHAR(100)), '')" % c for c in sql["columns"])
    out = run_isql(fdb, "SET HEADING OFF;\nSELECT '#'||%s FROM %s;\n" % (cols, sql["from"]))
    return [line.strip()[1:].split("|") for line in out.splitlines() if line.strip().startswith("#")]


def read_chamber(fdb):
    """The chamber's parameters and fee tables, as the database holds them."""
    row = query(fdb, {"columns": ["SHORTNRPREFIX", "RELV_ID_", "BANK_ACC"], "from": "DT_SYSTEM"})
    if not row:
        raise RuntimeError("Brak wiersza DT_SYSTEM w bazie " + fdb)
    prefix, relv_id, bank_acc = row[0]
    bank_kr = query(fdb, {"columns": ["VAL"], "from": "GLOBAL_PARAMS WHERE PARAM = 'BANK_KR'"})
    first = query(fdb, {"columns": ["FIRST"], "from": "KONTA_KR_ZAKRESY WHERE RELV_ID = '%s'" % relv_id})
    fees = {}
    for table in ("RELV", "NARV", "WPISOWE", "UBEZP"):
        fees[table] = {int(y): int(v) for y, v in query(fdb, {"columns": ["ROK", "VAL"], "from": "SKLADKI_" + table})}
    return Chamber(prefix, relv_id, bank_acc, bank_kr[0][0] if bank_kr else "",
                   int(first[0][0]) if first and first[0][0] else 1, fees)


def register_is_empty(fdb):
    return query(fdb, {"columns": ["COUNT(*)"], "from": "WORKERS"})[0][0] == "0"


class FirebirdWriter:
    """Streams the statements to isql-fb while they are generated, a hundred to an EXECUTE BLOCK,
    all in one transaction."""

    BLOCK = 100
    UPSERTS = 60

    def __init__(self, fdb):
        env = dict(os.environ, ISC_USER="SYSDBA")
        self.proc = subprocess.Popen([ISQL, "-q", "-b", "-ch", "UTF8", fdb, "-i", "/dev/stdin"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                                     text=True, encoding="utf-8")
        self.pending = []
        self.upserts = 0
        self.send("SET AUTODDL OFF;\nSET BAIL ON;\n"
                  "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'GALMO_NO_LOG', '1') FROM RDB$DATABASE;\n"
                  "SET TERM ^;\n")

    def send(self, text):
        try:
            self.proc.stdin.write(text)
        except BrokenPipeError:
            self.fail()

    def fail(self):
        err = self.proc.stderr.read() if self.proc.stderr else ""
        self.proc.wait()
        raise RuntimeError("isql-fb: " + err.strip()[:2000])

    def row(self, table, values):
        # empty values are left out: shorter statements compile faster, and the columns stay NULL
        # (the register gives every column that has a default a value of its own)
        values = {k: v for k, v in values.items() if v is not None}
        cols = ", ".join(values)
        vals = ", ".join(literal(v) for v in values.values())
        if table in UPSERT_KEYS:
            self.pending.append("UPDATE OR INSERT INTO %s (%s) VALUES (%s) MATCHING (%s);"
                                % (table, cols, vals, UPSERT_KEYS[table]))
            self.upserts += 1
        else:
            self.pending.append("INSERT INTO %s (%s) VALUES (%s);" % (table, cols, vals))
        # each upsert takes several of a block's 256 contexts
        if len(self.pending) >= self.BLOCK or self.upserts >= self.UPSERTS:
            self.flush()

    def flush(self):
        if self.pending:
            self.send("EXECUTE BLOCK AS BEGIN\n" + "\n".join(self.pending) + "\nEND^\n")
            self.pending = []
            self.upserts = 0

    def finish(self, last_ids):
        self.flush()
        self.send("SET TERM ;^\n")
        for seq, value in sorted(last_ids.items()):
            if seq in GENERATORS:
                self.send("SET GENERATOR %s TO %d;\n" % (GENERATORS[seq], value))
        self.send("COMMIT;\n")
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        if self.proc.wait() != 0:
            self.fail()
