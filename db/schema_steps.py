"""The local database's steps: the files of db/local/ named NNN_name.step.sql hold what the program
relies on beyond the register's own schema. make_local_db runs them among the base files on a new
database; upgrade_local runs the ones an existing database lacks. Either way a step runs as the
script step_script makes of it: each CREATE and ALTER is skipped when the catalogue already holds
its object, so a step that stopped half-way can run again, and the step's objects are granted to
the database's roles. SCHEMA_STEPS records the steps a database has."""

import datetime
import os
import re
import subprocess
import tempfile
from decimal import Decimal

ISQL = os.environ.get("ISQL_FB", "isql-fb")
GBAK = os.environ.get("GBAK_FB", "gbak")
GFIX = os.environ.get("GFIX_FB", "gfix")
STEP_SUFFIX = ".step.sql"
READ_ONLY_ROLE = "ODCZYT"

STEPS_TABLE_DDL = ("CREATE TABLE SCHEMA_STEPS (STEP_NO INTEGER NOT NULL, STEP_NAME VARCHAR(63) NOT NULL, "
                   "APPLIED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL, "
                   "CONSTRAINT PK_SCHEMA_STEPS PRIMARY KEY (STEP_NAME))")


class UpgradeError(RuntimeError):
    pass


class Blocked(UpgradeError):
    """Rows that a step's unique index would refuse: {step name: [(index, [row text, ...])]}."""

    def __init__(self, blocked):
        super().__init__("blocked")
        self.blocked = blocked


# ---------------------------------------------------------------------------------------------
# Files and statements

def is_step(path):
    return path.endswith(STEP_SUFFIX)


def step_name(path):
    return os.path.basename(path)[:-len(STEP_SUFFIX)]


def step_number(path):
    m = re.match(r"(\d+)_", os.path.basename(path))
    if not m:
        raise UpgradeError("Plik kroku bez numeru: " + path)
    return int(m.group(1))


def ddl_files(folder):
    """The DDL files of a folder in the order they run (plain code-point order of the names)."""
    return [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".sql")]


def split_statements(text):
    """The statements of a script in isql's dialect (SET TERM changes the terminator), without
    their terminators; comments and string literals are kept and never split."""
    statements = []
    term = ";"
    buf = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("--", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            buf.append(text[i:j])
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            buf.append(text[i:j])
            i = j
        elif text[i] == "'":
            j = i + 1
            while j < n:
                if text[j] == "'":
                    if j + 1 < n and text[j + 1] == "'":
                        j += 2
                        continue
                    break
                j += 1
            buf.append(text[i:j + 1])
            i = j + 1
        elif text.startswith(term, i):
            stmt = "".join(buf).strip()
            buf = []
            i += len(term)
            m = re.fullmatch(r"(?is)(?:\s*/\*.*?\*/)*\s*SET\s+TERM\s+(\S+)\s*", stmt)
            if m:
                term = m.group(1)
            elif strip_comments(stmt):
                statements.append(stmt)
        else:
            buf.append(text[i])
            i += 1
    if strip_comments("".join(buf)):
        raise UpgradeError("Niezakończona instrukcja na końcu pliku: " + "".join(buf).strip()[:200])
    return statements


def strip_comments(stmt):
    return re.sub(r"(?s)/\*.*?\*/|--[^\n]*", " ", stmt).strip()


# What a statement creates or changes, and how the catalogue tells that it is done already.
CREATES = [
    (r"CREATE\s+(?:GLOBAL\s+TEMPORARY\s+)?TABLE\s+(\w+)", "R", "table"),
    (r"CREATE\s+VIEW\s+(\w+)", "R", "table"),
    (r"CREATE\s+(?:GENERATOR|SEQUENCE)\s+(\w+)", "G", "generator"),
    (r"CREATE\s+EXCEPTION\s+(\w+)", "E", "exception"),
    (r"CREATE\s+TRIGGER\s+(\w+)", "T", "trigger"),
    (r"CREATE\s+PROCEDURE\s+(\w+)", "P", "procedure"),
    (r"CREATE\s+FUNCTION\s+(\w+)", "F", "function"),
]
INDEX_RE = re.compile(r"CREATE\s+(UNIQUE\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+(\w+)\s+ON\s+(\w+)\s*"
                      r"(?:COMPUTED\s+(?:BY\s+)?\((.*)\)|\(([^)]*)\))\s*$", re.I | re.S)
WIDEN_RE = re.compile(r"ALTER\s+TABLE\s+(\w+)\s+ALTER\s+(?:COLUMN\s+)?(\w+)\s+TYPE\s+VARCHAR\s*\(\s*(\d+)\s*\)\s*$",
                      re.I | re.S)
ADD_COLUMN_RE = re.compile(r"ALTER\s+TABLE\s+(\w+)\s+ADD\s+(?!CONSTRAINT\b)(\w+)\s", re.I | re.S)


class Statement:
    def __init__(self, text):
        self.text = text
        body = strip_comments(text)
        self.kind = None      # catalogue letter of what it creates
        self.object = None    # the object's name
        self.object_type = None
        self.index = None     # (unique, name, table, [key expressions])
        self.widen = None     # (table, column, length)
        self.add_column = None
        for pattern, letter, type_name in CREATES:
            m = re.match(pattern, body, re.I)
            if m:
                self.kind, self.object, self.object_type = letter, m.group(1).upper(), type_name
                return
        m = INDEX_RE.match(body)
        if m:
            keys = [m.group(4)] if m.group(4) is not None else [c.strip() for c in m.group(5).split(",")]
            self.kind, self.object, self.object_type = "I", m.group(2).upper(), "index"
            self.index = (bool(m.group(1)), m.group(2).upper(), m.group(3).upper(), keys)
            return
        m = WIDEN_RE.match(body)
        if m:
            self.widen = (m.group(1).upper(), m.group(2).upper(), int(m.group(3)))
            return
        m = ADD_COLUMN_RE.match(body)
        if m:
            self.add_column = (m.group(1).upper(), m.group(2).upper())
            return
        if re.match(r"(CREATE|ALTER|RECREATE|DROP)\b", body, re.I):
            raise UpgradeError("Krok zawiera instrukcję, której nie umiem sprawdzić w katalogu bazy: " + body[:200])


def read_step(path):
    with open(path, encoding="utf-8") as f:
        return [Statement(s) for s in split_statements(f.read())]


# ---------------------------------------------------------------------------------------------
# isql

def run_isql(database, script, check=True):
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".sql", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        env = dict(os.environ, ISC_USER="SYSDBA")
        res = subprocess.run([ISQL, "-q", "-b", "-ch", "UTF8", database, "-i", path], env=env,
                             capture_output=True, text=True, encoding="utf-8", errors="replace")
        if check and res.returncode != 0:
            raise UpgradeError((res.stderr or res.stdout).strip()[:4000])
        return res
    finally:
        os.unlink(path)


def rows(database, select):
    """The rows of a select whose one column is a text beginning "#|", split at "|"."""
    out = run_isql(database, "SET HEADING OFF;\n" + select + ";\n").stdout
    return [line.strip()[2:].split("|") for line in out.splitlines() if line.strip().startswith("#|")]


def columns_of(database, tables):
    """{table: set of its columns} of the tables that exist among the given ones."""
    if not tables:
        return {}
    found = {}
    for t, c in rows(database, "SELECT '#|' || TRIM(RDB$RELATION_NAME) || '|' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                               "WHERE RDB$RELATION_NAME IN (%s)" % ", ".join("'%s'" % t for t in sorted(tables))):
        found.setdefault(t, set()).add(c)
    return found


def applied_steps(database):
    """{step name: step number} of the steps the database records; empty when it records none."""
    if not has_table(database, "SCHEMA_STEPS"):
        return {}
    return {r[0]: int(r[1]) for r in rows(database, "SELECT '#|' || TRIM(STEP_NAME) || '|' || STEP_NO FROM SCHEMA_STEPS")}


def has_table(database, table):
    return bool(rows(database, "SELECT '#|' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%s' HAVING COUNT(*) > 0"
                     % table))


# ---------------------------------------------------------------------------------------------
# Unique indexes: the rows that would block them

def unique_indexes(steps):
    """(step name, index) of every unique index the steps create."""
    return [(st["name"], s.index) for st in steps for s in st["statements"] if s.index and s.index[0]]


def blocking_select(n, index, columns):
    """A select giving the rows the index would refuse, each "#|n|shown columns...|key", closed by
    the row "#|n|END"; the row is missing when the select fails. None when the table is absent
    (the index is left out) or the index exists already."""
    _, name, table, keys = index
    if table not in columns:
        return None
    aliases = ["UQ_K%d" % i for i in range(len(keys))]
    key_list = ", ".join("(%s) AS %s" % (k, a) for k, a in zip(keys, aliases))
    not_null = " AND ".join("(%s) IS NOT NULL" % k for k in keys)
    joined = " AND ".join("D.%s = K.%s" % (a, a) for a in aliases)
    value = " || ', ' || ".join("COALESCE(CAST(K.%s AS VARCHAR(200)), '')" % a for a in aliases)
    member_join = ""
    if table == "WPLATY":
        shown = ["K.ID", "CAST(K.DATAWPLATY AS DATE)", "K.KWOTA"]
    elif table == "WORKERS":
        shown = ["K.NR_IDENT", "K.NAZWISKO", "K.IMIONA"]
    elif "WRK_ID" in columns[table]:
        shown = ["W.NR_IDENT", "W.NAZWISKO", "W.IMIONA"]
        member_join = " LEFT JOIN WORKERS W ON W.WRK_ID = K.WRK_ID"
    else:
        shown = []
    shown_text = "".join("COALESCE(CAST(%s AS VARCHAR(200)), '') || '|' || " % c for c in shown)
    return ("SELECT X FROM (SELECT 0 AS S, '#|%d|' || %s%s AS X, %s FROM (SELECT %s.*, %s FROM %s) K "
            "JOIN (SELECT %s FROM %s WHERE %s GROUP BY %s HAVING COUNT(*) > 1) D ON %s%s "
            "UNION ALL SELECT 1, '#|%d|END', %s FROM RDB$DATABASE) ORDER BY S, %s"
            % (n, shown_text, value, ", ".join("K." + a for a in aliases), table, key_list, table, key_list, table,
               not_null, ", ".join(str(i + 1) for i in range(len(keys))), joined, member_join,
               n, ", ".join("NULL" for _ in aliases), ", ".join(aliases)))


def find_blocking(database, indexes):
    """{step name: [(index name, [row texts])]} of the indexes that rows would block, and the list
    of (step name, index) whose check could not run yet (an earlier step adds what it reads)."""
    existing = {r[0] for r in rows(database, "SELECT '#|' || TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN (%s)"
                                   % ", ".join("'%s'" % ix[1] for _, ix in indexes))} if indexes else set()
    todo = [(st, ix) for st, ix in indexes if ix[1] not in existing]
    columns = columns_of(database, {ix[2] for _, ix in todo})
    selects = {}
    for n, (st, ix) in enumerate(todo):
        sel = blocking_select(n, ix, columns)
        if sel:
            selects[n] = sel
    if not selects:
        return {}, []
    res = run_isql(database, "SET HEADING OFF;\n" + "".join(sel + ";\n" for sel in selects.values()), check=False)
    found, ended = {}, set()
    for line in res.stdout.splitlines():
        line = line.strip()
        if not line.startswith("#|"):
            continue
        parts = line[2:].split("|")
        n = int(parts[0])
        if parts[1:] == ["END"]:
            ended.add(n)
        else:
            found.setdefault(n, []).append(row_text(todo[n][1][2], parts[1:]))
    blocked, deferred = {}, []
    for n in selects:
        st, ix = todo[n]
        if n not in ended:
            deferred.append((st, ix))
        elif n in found:
            blocked.setdefault(st, []).append((ix[1], found[n]))
    return blocked, deferred


def row_text(table, r):
    if table == "WPLATY":
        return "wpłata ID %s z dnia %s, kwota %s zł, powtórzona wartość: %s" % (r[0], polish_date(r[1]), money(r[2]), r[3])
    if len(r) > 1:
        return "członek nr %s %s %s, powtórzona wartość: %s" % (r[0], r[1], r[2], r[3])
    return r[0]


def money(text):
    try:
        return ("%.2f" % Decimal(text)).replace(".", ",")
    except ArithmeticError:
        return text


def polish_date(text):
    m = re.match(r"(\d{4})-(\d{2})-(\d{2})", text)
    return "%s.%s.%s" % (m.group(3), m.group(2), m.group(1)) if m else text


# ---------------------------------------------------------------------------------------------
# A step as a script

def quote(text):
    return "'" + text.replace("'", "''") + "'"


def guarded(s):
    """The statement, run only when the catalogue does not hold what it makes yet."""
    if s.kind:
        table, name, column = {
            "R": ("RDB$RELATIONS", "RDB$RELATION_NAME", None), "G": ("RDB$GENERATORS", "RDB$GENERATOR_NAME", None),
            "E": ("RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", None), "I": ("RDB$INDICES", "RDB$INDEX_NAME", None),
            "T": ("RDB$TRIGGERS", "RDB$TRIGGER_NAME", None), "P": ("RDB$PROCEDURES", "RDB$PROCEDURE_NAME", None),
            "F": ("RDB$FUNCTIONS", "RDB$FUNCTION_NAME", None)}[s.kind]
        condition = "NOT EXISTS (SELECT 1 FROM %s WHERE %s = '%s')" % (table, name, s.object)
        if s.index:
            # an index of a table the database does not keep is left out
            condition += " AND EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%s')" % s.index[2]
    elif s.widen:
        t, c, length = s.widen
        condition = ("NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                     "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = '%s' AND RF.RDB$FIELD_NAME = '%s' "
                     "AND F.RDB$CHARACTER_LENGTH >= %d)" % (t, c, length))
    elif s.add_column:
        condition = ("NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%s' "
                     "AND RDB$FIELD_NAME = '%s')" % s.add_column)
    else:
        return s.text
    return "EXECUTE BLOCK AS\nBEGIN\n  IF (%s) THEN\n    EXECUTE STATEMENT %s;\nEND" % (condition, quote(strip_leading_comments(s.text)))


def strip_leading_comments(text):
    return re.sub(r"^(?:\s*/\*.*?\*/|\s*--[^\n]*)*\s*", "", text, flags=re.S)


def grants(created, modules):
    """The grants of a step's objects to every role the database has (the reading role reads),
    and the rights its triggers and routines need on what they use, as a fresh database gets them."""
    out = []
    lines = []
    for letter, name in created:
        if letter == "R":
            lines.append("EXECUTE STATEMENT 'GRANT ' || IIF(R = '%s', 'SELECT', 'ALL') || ' ON %s TO ROLE ' || R;"
                         % (READ_ONLY_ROLE, name))
        else:
            what = {"P": "EXECUTE ON PROCEDURE", "F": "EXECUTE ON FUNCTION", "G": "USAGE ON GENERATOR",
                    "E": "USAGE ON EXCEPTION"}[letter]
            lines.append("EXECUTE STATEMENT 'GRANT %s %s TO ROLE ' || R;" % (what, name))
    if lines:
        out.append("EXECUTE BLOCK AS\n  DECLARE R VARCHAR(63);\nBEGIN\n"
                   "  FOR SELECT TRIM(RDB$ROLE_NAME) FROM RDB$ROLES WHERE RDB$ROLE_NAME <> 'RDB$ADMIN' INTO :R DO\n"
                   "  BEGIN\n    " + "\n    ".join(lines) + "\n  END\nEND")
    if modules:
        out.append(module_rights(modules))
    return out


def module_rights(modules):
    """The block of 090_roles.sql that gives triggers and routines their rights, for the given ones."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "local", "090_roles.sql"), encoding="utf-8") as f:
        block = [s for s in split_statements(f.read()) if "RDB$DEPENDENCIES" in s]
    where = "WHERE D.RDB$DEPENDENT_TYPE IN (2, 5, 15)"
    if len(block) != 1 or where not in block[0]:
        raise UpgradeError("090_roles.sql: nie znaleziono bloku uprawnień procedur i wyzwalaczy.")
    return strip_leading_comments(block[0]).replace(
        where, "WHERE D.RDB$DEPENDENT_NAME IN (%s)\n         AND D.RDB$DEPENDENT_TYPE IN (2, 5, 15)"
        % ", ".join("'%s'" % m for m in modules))


def record_statement(step):
    return ("UPDATE OR INSERT INTO SCHEMA_STEPS (STEP_NO, STEP_NAME) VALUES (%d, '%s') MATCHING (STEP_NAME)"
            % (step["number"], step["name"]))


def step_script(step, record):
    """The isql script of a step: each statement under its catalogue check and committed, then
    the grants, then (when record) the step's row in SCHEMA_STEPS."""
    statements = []
    for s in step["statements"]:
        statements += [guarded(s), "COMMIT"]
    created = [(s.kind, s.object) for s in step["statements"] if s.kind in ("R", "P", "F", "G", "E")]
    modules = [s.object for s in step["statements"] if s.kind in ("T", "P", "F")]
    statements += grants(created, modules)
    if record:
        statements.append(record_statement(step))
    return script_of(statements + ["COMMIT"])


def script_of(statements):
    for term in ("^", "!!", "#~#"):
        if not any(term in s for s in statements):
            return "SET TERM %s ;\n" % term + "".join(s + "\n" + term + "\n" for s in statements) + "SET TERM ; %s\n" % term
    raise UpgradeError("Nie znaleziono znaku końca instrukcji dla skryptu kroku.")


def load_step(path):
    return {"path": path, "name": step_name(path), "number": step_number(path), "statements": read_step(path)}


def ensure_steps_table(database):
    if not has_table(database, "SCHEMA_STEPS"):
        run_isql(database, STEPS_TABLE_DDL + ";\nCOMMIT;\n")


# ---------------------------------------------------------------------------------------------
# An existing database

def other_attachments(database):
    return rows(database, "SELECT '#|' || TRIM(COALESCE(MON$USER, '')) || '|' || TRIM(COALESCE(MON$REMOTE_ADDRESS, '')) "
                          "|| '|' || TRIM(COALESCE(MON$REMOTE_PROCESS, '')) FROM MON$ATTACHMENTS "
                          "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0")


def is_server_name(database):
    """host:path or host/port:path, not a bare path."""
    return re.match(r"^[^/\\:]{2,}(/\d+)?:", database) is not None


def backup(database, folder, now=None):
    now = now or datetime.datetime.now()
    path = database.split(":", 1)[1] if is_server_name(database) else database
    stem = os.path.splitext(os.path.basename(path))[0]
    target = os.path.join(folder, "%s_%s.fbk" % (now.strftime("%Y-%m-%d_%H%M%S"), stem))
    env = dict(os.environ, ISC_USER="SYSDBA")
    res = subprocess.run([GBAK, "-b", database, target], env=env, capture_output=True, text=True,
                         encoding="utf-8", errors="replace")
    if res.returncode != 0:
        raise UpgradeError("Nie udało się wykonać kopii zapasowej %s:\n%s" % (target, (res.stderr or res.stdout).strip()))
    return target


def blocked_message(blocked, applied_now):
    lines = []
    if applied_now:
        lines.append("Aktualizacja bazy została przerwana. Wykonano kroki: %s. Następnych kroków nie wykonano "
                     "i nie zmieniono w nich niczego." % ", ".join(applied_now))
    else:
        lines.append("Aktualizacja bazy nie została wykonana: nie zmieniono niczego w bazie danych.")
    lines.append("W bazie są wiersze, które powtarzają wartość zapisywaną przez program tylko raz, "
                 "więc zabezpieczenie przed takimi powtórzeniami nie może powstać:")
    for name, indexes in blocked.items():
        lines.append("")
        lines.append("Krok %s:" % name)
        for index, found in indexes:
            lines.append("  indeks %s, wiersze o tej samej wartości:" % index)
            lines.extend("    " + t for t in found)
    return "\n".join(lines)


def upgrade(database, step_paths, backup_folder, log=print):
    """Brings the database to the given steps. Returns the names of the steps it ran."""
    others = other_attachments(database)
    if others:
        raise UpgradeError("Z bazą %s pracują inni użytkownicy (połączeń: %d):\n%s\nAktualizację można uruchomić, "
                           "gdy nikt inny nie jest podłączony do bazy." % (database, len(others), "\n".join(
                               "  " + " ".join(x for x in o if x) for o in others)))
    steps = [load_step(p) for p in step_paths]
    applied = applied_steps(database)
    pending = [s for s in steps if s["name"] not in applied]
    if not pending:
        log("Baza %s ma już wszystkie kroki (%d)." % (database, len(steps)))
        return []
    blocked, deferred = find_blocking(database, unique_indexes(pending))
    if blocked:
        raise UpgradeError(blocked_message(blocked, []))
    log("Kopia zapasowa: " + backup(database, backup_folder))
    ensure_steps_table(database)
    done = []
    for s in pending:
        late = [(st, ix) for st, ix in deferred if st == s["name"]]
        if late:
            blocked, _ = find_blocking(database, late)
            if blocked:
                raise UpgradeError(blocked_message(blocked, done))
        try:
            run_isql(database, step_script(s, record=True))
        except UpgradeError as e:
            raise UpgradeError("Krok %s nie został wykonany do końca; po usunięciu przyczyny można uruchomić "
                               "aktualizację ponownie:\n%s" % (s["name"], e))
        done.append(s["name"])
        log("Wykonano krok %s." % s["name"])
    return done
