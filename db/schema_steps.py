"""The local database's steps: the files of db/local/ named NNN_name.step.sql hold what the program
relies on beyond the register's own schema. make_local_db runs them among the base files on a new
database; upgrade_local runs the ones an existing database lacks. Either way a step runs as the
script step_script makes of it: each CREATE and ALTER is skipped when the catalogue already holds
its object, and a CREATE OR ALTER of a routine brings it to the step's form (its grants stay), so a
step that stopped half-way can run again, and each role of the database gets on
the step's objects what it holds on what they serve (derive_rights). SCHEMA_STEPS records the steps
a database has. An upgrade keeps everyone else out of the database while it runs (a shutdown that
lets in only SYSDBA and the owner, one attachment at a time), opens it again only with every step
recorded or untouched, lets the next run finish one that stopped part-way, and tells every failure
in Polish, with the steps the database records and those it lacks."""

import datetime
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time
from decimal import Decimal

ISQL = os.environ.get("ISQL_FB", "isql-fb")
GBAK = os.environ.get("GBAK_FB", "gbak")
GFIX = os.environ.get("GFIX_FB", "gfix")
STEP_SUFFIX = ".step.sql"

STEPS_TABLE_DDL = ("CREATE TABLE SCHEMA_STEPS (STEP_NO INTEGER NOT NULL, STEP_NAME VARCHAR(63) NOT NULL, "
                   "APPLIED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL, "
                   "CONSTRAINT PK_SCHEMA_STEPS PRIMARY KEY (STEP_NAME))")


class UpgradeError(RuntimeError):
    pass


class Blocked(UpgradeError):
    """Rows that a step's unique index would refuse; the message lists them and what was done."""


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
    (r"CREATE\s+VIEW\s+(\w+)", "R", "view"),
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
# A named constraint (a key, a reference, a check) added to a table.
ADD_CONSTRAINT_RE = re.compile(r"ALTER\s+TABLE\s+(\w+)\s+ADD\s+CONSTRAINT\s+(\w+)\s", re.I | re.S)
# A routine brought to the form the program relies on: created, or altered where the database has
# it already (its callers and the grants on it stay; the engine refuses a change that a caller's
# use of it would not survive).
REPLACES_RE = re.compile(r"CREATE\s+OR\s+ALTER\s+(PROCEDURE|FUNCTION)\s+(\w+)", re.I)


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
        self.replaces = False  # runs as it stands, whatever the catalogue holds
        m = REPLACES_RE.match(body)
        if m:
            self.kind, self.object, self.object_type = m.group(1)[0].upper(), m.group(2).upper(), m.group(1).lower()
            self.replaces = True
            return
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
        m = ADD_CONSTRAINT_RE.match(body)
        if m:
            self.kind, self.object, self.object_type = "C", m.group(2).upper(), "constraint"
            return
        if re.match(r"(CREATE|ALTER|RECREATE|DROP)\b", body, re.I):
            raise UpgradeError("Krok zawiera instrukcję, której nie umiem sprawdzić w katalogu bazy: " + body[:200])


def read_step(path):
    with open(path, encoding="utf-8") as f:
        return [Statement(s) for s in split_statements(f.read())]


# ---------------------------------------------------------------------------------------------
# The engine's tools, and their failures in words an office understands

def sysdba_environment():
    return dict(os.environ, ISC_USER="SYSDBA")


def database_file(database):
    """The file of a database name (server:path or a bare path)."""
    return database.split(":", 1)[1] if is_server_name(database) else database


# The causes of the engine's refusals that an administrator meets, the first that matches.
ENGINE_CAUSES = [
    (r"is not a valid database|File size is less than expected|unsupported on-disk structure|"
     r"Wrong ODS version|not a Firebird database", "Plik {file} nie jest bazą danych Firebird."),
    (r"user name and password are not defined",
     "Serwer bazy danych nie przyjął użytkownika SYSDBA z hasłem podanym w zmiennej ISC_PASSWORD."),
    (r"Database already opened with engine instance|incompatible with current",
     "Z bazą {database} pracują inni użytkownicy: plik bazy jest otwarty przez inny program "
     "(wbudowany silnik Firebird). Zamknij go i uruchom aktualizację ponownie."),
    (r"database shutdown unsuccessful",
     "Z bazą {database} pracują inni użytkownicy: nie udało się jej zamknąć dla innych na czas aktualizacji."),
    (r"database .* shutdown|database shutdown",
     "Baza {database} jest wyłączona (shutdown) i łączy się z nią w tej chwili ktoś inny albo tylko "
     "właściciel może się z nią łączyć."),
    (r"No such file or directory", "Nie ma pliku bazy danych {file}."),
    (r"Permission denied", "Brak dostępu do pliku bazy danych {file} (uprawnienia pliku lub folderu)."),
    (r"Unable to complete network request|Failed to establish a connection|Connection refused",
     "Nie można połączyć się z serwerem bazy danych {database}."),
    (r"attempt to store duplicate value|violation of PRIMARY or UNIQUE KEY",
     "W bazie są wiersze, które powtarzają wartość zapisywaną tylko raz{index}."),
    (r"Unknown columns in index|Column unknown|Column does not belong|Table unknown",
     "Baza różni się od schematu, którego oczekuje ten krok: nie ma tabeli albo kolumny, której krok używa."),
    (r"no permission for", "Użytkownik nie ma uprawnień do tej operacji w bazie danych."),
    (r"lock time-out|deadlock|update conflicts with concurrent update|object .* is in use",
     "Z bazą {database} pracuje w tej chwili ktoś inny i blokuje zmianę."),
]

# Lines of the tools' output that say nothing about the cause (and the name of a temporary script).
NOISE_RE = re.compile(r"^(Statement failed, SQLSTATE = \w+|After line \d+ in file .*|"
                      r"Use CONNECT or CREATE DATABASE to specify a database|gbak:\s*Exiting before completion.*)$")


def engine_words(output):
    """The engine's own words from a tool's output, on one line."""
    words = []
    for line in output.splitlines():
        line = re.sub(r"^gbak:\s*ERROR:\s*", "", line.strip())
        if line and not NOISE_RE.match(line):
            words.append(line)
    return " ".join(words)[:2000]


def engine_failure(database, output, default="Baza danych odrzuciła polecenie."):
    """A failure of isql, gbak or gfix: its cause in Polish, then the engine's words on a second line."""
    words = engine_words(output)
    cause = default
    for pattern, text in ENGINE_CAUSES:
        if re.search(pattern, words, re.I):
            index = re.search(r'(?:unique index|KEY constraint) "(\w+)"', words)
            cause = text.format(database=database, file=database_file(database),
                                index=" (indeks %s)" % index.group(1) if index else "")
            break
    return cause + ("\nFirebird: " + words if words else "")


def run_tool(database, argv, failure=None):
    """Runs gbak or gfix as SYSDBA; raises UpgradeError with the cause when it fails."""
    try:
        res = subprocess.run(argv, env=sysdba_environment(), capture_output=True, text=True,
                             encoding="utf-8", errors="replace")
    except OSError as e:
        raise UpgradeError("Nie można uruchomić programu %s: %s" % (argv[0], e))
    if res.returncode != 0:
        message = engine_failure(database, (res.stderr or "") + "\n" + (res.stdout or ""))
        raise UpgradeError(failure + "\n" + message if failure else message)
    return res


def run_isql(database, script, check=True):
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".sql", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        try:
            res = subprocess.run([ISQL, "-q", "-b", "-ch", "UTF8", database, "-i", path], env=sysdba_environment(),
                                 capture_output=True, text=True, encoding="utf-8", errors="replace")
        except OSError as e:
            raise UpgradeError("Nie można uruchomić programu %s: %s" % (ISQL, e))
        if check and res.returncode != 0:
            raise UpgradeError(engine_failure(database, res.stderr or res.stdout))
        return res
    finally:
        os.unlink(path)


def rows(database, select):
    """The rows of a select whose one column is a text beginning "#|", split at "|"; a select
    that ends with "SET TERM ;^" is a script of its own."""
    script = select if select.rstrip().endswith("SET TERM ;^") else select + ";\n"
    out = run_isql(database, "SET HEADING OFF;\n" + script).stdout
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


# The steps the database records, as rows "#|S|name|number" (none without SCHEMA_STEPS).
APPLIED_SQL = """SET TERM ^;
EXECUTE BLOCK RETURNS (X VARCHAR(100)) AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SCHEMA_STEPS')) THEN
    FOR EXECUTE STATEMENT 'SELECT ''#|S|'' || TRIM(STEP_NAME) || ''|'' || STEP_NO || ''|#'' FROM SCHEMA_STEPS' INTO :X DO
      SUSPEND;
END^
SET TERM ;^
"""


def applied_of(found):
    return {r[1]: int(r[2]) for r in found if r[0] == "S"}


def applied_steps(database):
    """{step name: step number} of the steps the database records; empty when it records none."""
    return applied_of(rows(database, APPLIED_SQL))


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
    elif table == "WPL_WYCIAGI":
        shown = ["K.DATA"]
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


def find_blocking(database, indexes, cat=None):
    """{step name: [(index name, [row texts])]} of the indexes that rows would block, and the list
    of (step name, index) whose check could not run yet (an earlier step adds what it reads). The
    indexes and columns that exist come from the catalogue when it is given (read just before)."""
    if cat is not None:
        existing = cat.indexes
    else:
        existing = {r[0] for r in rows(database, "SELECT '#|' || TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN (%s)"
                                       % ", ".join("'%s'" % ix[1] for _, ix in indexes))} if indexes else set()
    todo = [(st, ix) for st, ix in indexes if ix[1] not in existing]
    tables = {ix[2] for _, ix in todo}
    columns = {t: cat.columns[t] for t in tables if t in cat.columns} if cat is not None else columns_of(database, tables)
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
    if table == "WPL_WYCIAGI":
        return "plik wyciągu %s wczytany %s %s" % (r[1], polish_date(r[0]), r[0][11:19])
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
# The roles' rights on what a step makes
#
# A role gets on each object of a step what it holds on the object that object serves: a table's
# rights follow the rights on the table it serves, a generator's use follows INSERT on the table it
# keys, a routine runs for the roles that may do what its statements (and the routines it calls) do,
# an exception is raised for anyone. The roles are the database's own, whatever their names.

RIGHT_WORDS = {"S": "SELECT", "I": "INSERT", "U": "UPDATE", "D": "DELETE", "R": "REFERENCES"}
SAME_RIGHTS = {r: r for r in "SIUDR"}

# What an object serves where its name does not say it: the table, and for each right on the object
# the rights on that table a role must hold to get it. (A table named <table>_<more> serves
# <table> with the same rights; a generator ID_<table> or <table>_SEQ keys <table>.)
SERVES = {
    # A role that may add statement lines keeps their record keys and adds lines with them; a key
    # goes with its line, so removing keys also needs the right to remove lines.
    "WPL_BANK_KLUCZE": ("WPL_BANK", {"S": "S", "I": "I", "U": "I", "D": "ID", "R": "I"}),
    "WPL_BANK_DODAJ": ("WPL_BANK", {"X": "I"}),
    # The register's import stages its rows beside the tables it fills.
    "RUB_IMPORT_RUBERS": ("RUB_RUBERS", SAME_RIGHTS),
    "RUB_IMPORT_DADR": ("RUB_DADR", SAME_RIGHTS),
    "RUB_IMPORT_UPRAW": ("RUB_UPRAW", SAME_RIGHTS),
    # An import takes its turn by writing the turns' row (UPDATE OR INSERT): whoever may add persons.
    "RUB_IMPORT_LOCK": ("RUB_RUBERS", {"S": "S", "I": "I", "U": "I"}),
    # A certificate run notes its stamps, and takes them back, as whoever may stamp certificates;
    # whoever reads the certificates reads them.
    "ZASW_RUN_STAMPS": ("ZASW", {"S": "S", "I": "U", "U": "U", "D": "U"}),
}

GRANT_ON = {"G": "USAGE ON GENERATOR", "E": "USAGE ON EXCEPTION", "P": "EXECUTE ON PROCEDURE",
            "F": "EXECUTE ON FUNCTION"}


class Catalogue:
    """What the rights are derived from: the roles, the rights they hold (and PUBLIC's, which every
    role has), the relations ("T" table, "V" view), the generators and the routines with their text;
    and what an upgrade looks up before its steps: the indexes, the columns and the recorded steps."""

    def __init__(self):
        self.roles = []
        self.rights = {}
        self.relations = {}
        self.generators = set()
        self.routines = {}  # name: (letter "P" or "F", text or None)
        self.applied = {}   # the steps the database records: {name: number}
        self.indexes = set()
        self.columns = {}   # {relation: set of its columns}

    def holds(self, role, obj, right):
        return (obj, right) in self.rights.get(role, ()) or (obj, right) in self.rights.get("PUBLIC", ())

    def give(self, role, obj, right):
        self.rights.setdefault(role, set()).add((obj, right))


CATALOGUE_SQL = r"""SET HEADING OFF;
SELECT '#|ROLE|' || TRIM(RDB$ROLE_NAME) || '|#' FROM RDB$ROLES WHERE RDB$ROLE_NAME <> 'RDB$ADMIN';
SELECT '#|RIGHT|' || TRIM(RDB$USER) || '|' || TRIM(RDB$RELATION_NAME) || '|' || TRIM(RDB$PRIVILEGE) || '|#'
  FROM RDB$USER_PRIVILEGES WHERE RDB$FIELD_NAME IS NULL AND (RDB$USER_TYPE = 13 OR RDB$USER = 'PUBLIC');
SELECT '#|REL|' || TRIM(RDB$RELATION_NAME) || '|' || IIF(RDB$VIEW_BLR IS NULL, 'T', 'V') || '|#' FROM RDB$RELATIONS
 WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT '#|GEN|' || TRIM(RDB$GENERATOR_NAME) || '|#' FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT '#|IDX|' || TRIM(RDB$INDEX_NAME) || '|#' FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT '#|COL|' || TRIM(RDB$RELATION_NAME) || '|' || TRIM(RDB$FIELD_NAME) || '|#' FROM RDB$RELATION_FIELDS
 WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SET TERM ^;
EXECUTE BLOCK RETURNS (X VARCHAR(1100)) AS
  DECLARE N VARCHAR(63);
  DECLARE K CHAR(1);
  DECLARE S BLOB SUB_TYPE TEXT;
  DECLARE I INTEGER;
BEGIN
  FOR SELECT TRIM(RDB$PROCEDURE_NAME), 'P', RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL
      UNION ALL
      SELECT TRIM(RDB$FUNCTION_NAME), 'F', RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS
       WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL
      INTO :N, :K, :S DO
  BEGIN
    X = '#|ROUTINE|' || N || '|' || K || '|' || IIF(S IS NULL, '-', '+') || '|#';
    SUSPEND;
    I = 1;
    WHILE (S IS NOT NULL AND I <= CHAR_LENGTH(S)) DO
    BEGIN
      X = '#|TEXT|' || N || '|' || REPLACE(REPLACE(SUBSTRING(S FROM I FOR 1000), ASCII_CHAR(13), ''),
                                           ASCII_CHAR(10), ASCII_CHAR(1)) || '|#';
      SUSPEND;
      I = I + 1000;
    END
  END
END^
SET TERM ;^
""" + APPLIED_SQL


def read_catalogue(database):
    cat = Catalogue()
    texts = {}
    for line in run_isql(database, CATALOGUE_SQL).stdout.splitlines():
        line = line.strip()
        if not (line.startswith("#|") and line.endswith("|#")):
            continue
        kind, _, rest = line[2:-2].partition("|")
        if kind == "TEXT":
            name, _, chunk = rest.partition("|")
            texts.setdefault(name, []).append(chunk.replace("\x01", "\n"))
            continue
        f = rest.split("|")
        if kind == "ROLE":
            cat.roles.append(f[0])
        elif kind == "RIGHT":
            cat.give(f[0], f[1], f[2])
        elif kind == "REL":
            cat.relations[f[0]] = f[1]
        elif kind == "GEN":
            cat.generators.add(f[0])
        elif kind == "IDX":
            cat.indexes.add(f[0])
        elif kind == "COL":
            cat.columns.setdefault(f[0], set()).add(f[1])
        elif kind == "ROUTINE":
            cat.routines[f[0]] = (f[1], "" if f[2] == "+" else None)
        elif kind == "S":
            cat.applied[f[0]] = int(f[1])
    for name, chunks in texts.items():
        cat.routines[name] = (cat.routines[name][0], "".join(chunks))
    return cat


def code_of(text):
    """Statements without their comments and string literals, in capitals."""
    return re.sub(r"'(?:[^']|'')*'|/\*.*?\*/|--[^\n]*", " ", text, flags=re.S).upper()


NAME = r'"?([A-Z_][A-Z0-9_$]*)"?'


def reads_of(cat, code):
    return {(m.group(1), "S") for m in re.finditer(r"\b(?:FROM|JOIN|USING)\s+" + NAME, code)
            if m.group(1) in cat.relations}


def routine_needs(cat, name, seen=None):
    """The rights (object, right) a role needs to run a routine: those its statements, and the
    routines it calls, read and write. (A statement it builds at run time runs with the caller's
    own rights.) A routine whose text the database does not keep needs the right to run it."""
    seen = set() if seen is None else seen
    if name in seen:
        return set()
    seen.add(name)
    text = cat.routines.get(name, (None, None))[1]
    if text is None:
        return {(name, "X")}
    code = code_of(text)
    needs = reads_of(cat, code)
    for pattern, rights in ((r"\bINSERT\s+INTO\s+", "I"), (r"\bUPDATE\s+OR\s+INSERT\s+INTO\s+", "U"),
                            (r"\bUPDATE\s+", "U"), (r"\bDELETE\s+FROM\s+", "SD"), (r"\bMERGE\s+INTO\s+", "SIUD")):
        for m in re.finditer(pattern + NAME, code):
            if m.group(1) in cat.relations:
                needs |= {(m.group(1), r) for r in rights}
    for m in re.finditer(r"(?:\bGEN_ID\s*\(\s*|\bNEXT\s+VALUE\s+FOR\s+)" + NAME, code):
        if m.group(1) in cat.generators:
            needs.add((m.group(1), "G"))
    callees = {m.group(1) for m in re.finditer(r"\bEXECUTE\s+PROCEDURE\s+" + NAME, code)}
    callees |= {m.group(1) for m in re.finditer(r"\b" + NAME + r"\s*\(", code)}
    for callee in sorted(callees):
        if callee != name and callee in cat.routines:
            needs |= routine_needs(cat, callee, seen)
    return needs


def keyed_table(cat, generator):
    if generator in SERVES:
        return SERVES[generator][0]
    for table in (generator[3:] if generator.startswith("ID_") else None,
                  generator[:-4] if generator.endswith("_SEQ") else None):
        if table and cat.relations.get(table) == "T":
            return table
    return None


def served_table(cat, table):
    """(table, rights) that a new table serves, or None."""
    if table in SERVES:
        return SERVES[table]
    owners = [t for t, kind in cat.relations.items() if kind == "T" and table.startswith(t + "_")]
    return (max(owners, key=len), SAME_RIGHTS) if owners else None


def satisfied(cat, role, need):
    obj, right = need
    if right == "G":
        table = keyed_table(cat, obj)
        return cat.holds(role, obj, "G") or (table is not None and cat.holds(role, table, "I"))
    return cat.holds(role, obj, right)


def rights_of(cat, role, letter, name, statement):
    """The rights the role gets on an object: letters of RIGHT_WORDS for a relation, else "X"
    (execute) or "G" (usage)."""
    def following(serves, right):
        table, rights = serves
        return all(cat.holds(role, table, r) for r in rights[right])
    if letter == "R":
        if cat.relations.get(name) == "V" and name not in SERVES:
            if statement is None:
                return []
            return ["S"] if all(satisfied(cat, role, n) for n in reads_of(cat, code_of(statement.text))) else []
        serves = served_table(cat, name)
        if serves is None:
            raise UpgradeError("Nie wiadomo, której tabeli służy nowa tabela %s, więc nie wiadomo, jakie "
                               "uprawnienia dać do niej rolom (schema_steps.SERVES)." % name)
        return [r for r in serves[1] if following(serves, r)]
    if letter == "G":
        table = keyed_table(cat, name)
        if table is None:
            raise UpgradeError("Nie wiadomo, której tabeli klucze daje generator %s, więc nie wiadomo, którym "
                               "rolom pozwolić go używać (schema_steps.SERVES)." % name)
        return ["G"] if cat.holds(role, table, "I") else []
    if letter == "E":
        return ["G"]
    if name in SERVES:
        return ["X"] if following(SERVES[name], "X") else []
    return ["X"] if all(satisfied(cat, role, n) for n in routine_needs(cat, name)) else []


def step_objects(step):
    """(letter, name, statement) of what a step makes: relations, then generators and exceptions,
    then routines, whose rights follow those of the relations."""
    order = {"R": 0, "G": 1, "E": 1, "P": 2, "F": 2}
    return sorted(((s.kind, s.object, s) for s in step["statements"] if s.kind in order), key=lambda o: order[o[0]])


def quote_name(name):
    return '"' + name.replace('"', '""') + '"'


def derive_rights(cat, objects):
    """The GRANT statements that give every role of the catalogue, on each object ((letter, name,
    statement or None) in order), the rights it gets and does not hold yet; the catalogue takes in
    the objects and the rights, so later objects follow them."""
    for letter, name, statement in objects:
        if letter == "R":
            cat.relations.setdefault(name, "V" if statement is not None and statement.object_type == "view" else "T")
        elif letter == "G":
            cat.generators.add(name)
        elif letter in "PF" and statement is not None and (statement.replaces or
                                                           cat.routines.get(name, (None, None))[1] is None):
            # what a replaced routine does is what the step makes it do
            cat.routines[name] = (letter, statement.text)
    out = []
    for letter, name, statement in objects:
        for role in cat.roles:
            new = [r for r in rights_of(cat, role, letter, name, statement) if not cat.holds(role, name, r)]
            for r in new:
                cat.give(role, name, r)
            if not new:
                continue
            if letter == "R":
                out.append("GRANT %s ON %s TO ROLE %s" % (", ".join(RIGHT_WORDS[r] for r in new), name, quote_name(role)))
            else:
                out.append("GRANT %s %s TO ROLE %s" % (GRANT_ON[letter], name, quote_name(role)))
    return out


# ---------------------------------------------------------------------------------------------
# A step as a script

def quote(text):
    return "'" + text.replace("'", "''") + "'"


def guarded(s):
    """The statement, run only when the catalogue does not hold what it makes yet; a routine that
    the step replaces runs as it stands."""
    if s.replaces:
        return s.text
    if s.kind:
        table, name, column = {
            "R": ("RDB$RELATIONS", "RDB$RELATION_NAME", None), "G": ("RDB$GENERATORS", "RDB$GENERATOR_NAME", None),
            "E": ("RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", None), "I": ("RDB$INDICES", "RDB$INDEX_NAME", None),
            "T": ("RDB$TRIGGERS", "RDB$TRIGGER_NAME", None), "P": ("RDB$PROCEDURES", "RDB$PROCEDURE_NAME", None),
            "F": ("RDB$FUNCTIONS", "RDB$FUNCTION_NAME", None),
            "C": ("RDB$RELATION_CONSTRAINTS", "RDB$CONSTRAINT_NAME", None)}[s.kind]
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


def is_ddl(statement):
    return bool(statement.kind or statement.widen or statement.add_column)


def step_script(step, record, grants=()):
    """The isql script of a step: its statements under their catalogue checks, in one transaction
    where the engine allows it (a statement that reads or writes rows sees a table or column made in
    the same transaction only once it is committed, so a commit stands where the step turns from
    changing the schema to working with rows and back), then the roles' rights on its objects (see
    derive_rights) and the rights its triggers and routines need on what they use, then (when
    record) the step's row in SCHEMA_STEPS."""
    statements = []
    previous = None
    for s in step["statements"]:
        if previous is not None and is_ddl(s) != previous:
            statements.append("COMMIT")
        statements.append(guarded(s))
        previous = is_ddl(s)
    statements.append("COMMIT")
    if grants:
        # isql gives each GRANT a transaction of its own; the next statements start after them
        statements += list(grants) + ["COMMIT"]
    modules = [s.object for s in step["statements"] if s.kind in ("T", "P", "F")]
    if modules:
        statements.append(module_rights(modules))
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


# ---------------------------------------------------------------------------------------------
# An existing database

def attachments_and_mode(database):
    """The other users attached to the database (user, address, program), its shutdown mode (0
    online, 1 multi, 2 single, 3 full) and the steps it records."""
    found = rows(database, "SELECT '#|A|' || TRIM(COALESCE(MON$USER, '')) || '|' || TRIM(COALESCE(MON$REMOTE_ADDRESS, '')) "
                           "|| '|' || TRIM(COALESCE(MON$REMOTE_PROCESS, '')) FROM MON$ATTACHMENTS "
                           "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0;\n"
                           "SELECT '#|M|' || MON$SHUTDOWN_MODE FROM MON$DATABASE;\n" + APPLIED_SQL)
    others = [r[1:] for r in found if r[0] == "A"]
    mode = next((int(r[1]) for r in found if r[0] == "M"), 0)
    return others, mode, applied_of(found)


def is_server_name(database):
    """host:path or host/port:path, not a bare path."""
    return re.match(r"^[^/\\:]{2,}(/\d+)?:", database) is not None


def online_command(database):
    return "ISC_USER=SYSDBA ISC_PASSWORD=… %s -online %s" % (GFIX, database)


def shut_down(database):
    """Keeps everyone out but SYSDBA and the owner, one attachment at a time: the upgrade's own
    attachments (isql, gbak) come one after another. Refused while anyone is attached."""
    run_tool(database, [GFIX, "-shut", "single", "-attach", "0", database])


def bring_online(database):
    """Opens the database to its users again; True when it was closed. A few tries, since another
    SYSDBA attachment may hold for a moment the one that the shutdown allows."""
    for attempt in range(5):
        try:
            run_tool(database, [GFIX, "-online", database])
            return True
        except UpgradeError as e:
            if "Target shutdown mode is invalid" in str(e):
                return False  # it is online
            if attempt == 4:
                raise UpgradeError("Nie udało się otworzyć bazy %s dla użytkowników:\n%s" % (database, e))
            time.sleep(1)


# The row of SCHEMA_STEPS that marks an upgrade under way: the database is shut down by the upgrade
# and may hold part of a step. The next run finds it and finishes the job.
RUNNING_MARK = "(aktualizacja w toku)"


def steps_table_exists(database):
    return bool(rows(database, "SELECT '#|T' FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SCHEMA_STEPS'"))


def mark_running(database, has_steps_table):
    """Records in the database that an upgrade has it shut down (creating SCHEMA_STEPS when the
    database has none yet)."""
    first = "" if has_steps_table else STEPS_TABLE_DDL + ";\nCOMMIT;\n"
    run_isql(database, first + "UPDATE OR INSERT INTO SCHEMA_STEPS (STEP_NO, STEP_NAME) VALUES (-1, '%s') "
                              "MATCHING (STEP_NAME);\nCOMMIT;\n" % RUNNING_MARK)


def unmark_running(database, drop_steps_table=False):
    """Takes the mark away; drops SCHEMA_STEPS when this run made it and nothing else changed."""
    run_isql(database, "DROP TABLE SCHEMA_STEPS;\nCOMMIT;\n" if drop_steps_table else
             "DELETE FROM SCHEMA_STEPS WHERE STEP_NAME = '%s';\nCOMMIT;\n" % RUNNING_MARK)


def unfinished_text(database, marked, command):
    """What a run that stopped with the database marked as its own left, as the database tells it
    now, and what to do: run the same command again, which finishes the job and opens it. marked:
    the run knows it put its mark in and did not take it away (what is said when the database
    cannot be read)."""
    again = ("Aktualizacja nie została dokończona. Po usunięciu przyczyny uruchom ponownie to samo polecenie:\n"
             "  %s\nDokończy aktualizację i otworzy bazę dla użytkowników." % command)
    try:
        _, mode, applied = attachments_and_mode(database)
    except UpgradeError as e:
        lines = ["Nie udało się odczytać, w jakim stanie jest baza %s:\n%s" % (database, e)]
        if marked:
            lines.append(again.replace("Po usunięciu przyczyny", "Gdy baza będzie znowu osiągalna,"))
        return "\n".join(lines)
    if mode != 0:
        lines = ["Baza %s pozostaje zamknięta dla użytkowników (shutdown): połączyć się z nią może tylko SYSDBA, "
                 "jedno połączenie naraz." % database]
    else:
        lines = ["Baza %s jest dostępna dla użytkowników." % database]
    if RUNNING_MARK in applied:
        lines.append(again)
    elif mode != 0:
        lines.append("Baza nie jest oznaczona jako aktualizowana. Gdy nikt nie jest z nią połączony, otwórz ją "
                     "poleceniem:\n  %s" % online_command(database))
    return "\n".join(lines)


def backup(database, folder, now=None):
    now = now or datetime.datetime.now()
    stem = os.path.splitext(os.path.basename(database_file(database)))[0]
    target = os.path.join(folder, "%s_%s.fbk" % (now.strftime("%Y-%m-%d_%H%M%S"), stem))
    run_tool(database, [GBAK, "-b", database, target], "Nie udało się wykonać kopii zapasowej %s." % target)
    return target


def state_text(database, steps):
    """Which steps the database records and which it lacks, read anew; when the database cannot be
    read, says so instead."""
    try:
        applied = applied_steps(database)
    except UpgradeError as e:
        return "Nie udało się odczytać z bazy, które kroki ma zapisane:\n%s" % e
    recorded = [s["name"] for s in steps if s["name"] in applied]
    missing = [s["name"] for s in steps if s["name"] not in applied]
    lines = ["Kroki zapisane w bazie (%d): %s." % (len(recorded), ", ".join(recorded)) if recorded
             else "Baza nie ma zapisanego żadnego kroku."]
    lines.append("Kroki, których baza nie ma (%d): %s." % (len(missing), ", ".join(missing)) if missing
                 else "Baza ma wszystkie kroki.")
    return "\n".join(lines)


def done_text(done, partly=False):
    if done:
        return "W tym uruchomieniu wykonano i zapisano w bazie kroki: %s." % ", ".join(done)
    if partly:
        return "W tym uruchomieniu nie zapisano w bazie żadnego kroku."
    return "W tym uruchomieniu nie zmieniono niczego w bazie danych."


def changed_text(database, before, steps, partly=False):
    """What this run recorded, as the database tells it now (before: the steps it recorded when the
    run's first step began, None when no step began). When the recorded steps cannot be read, says
    that it is not known what changed."""
    if before is None:
        return done_text([])
    try:
        now = applied_steps(database)
    except UpgradeError:
        return ("Nie udało się odczytać z bazy, które kroki ma zapisane, więc nie wiadomo, co w tym uruchomieniu "
                "zmieniono w bazie danych.")
    return done_text([s["name"] for s in steps if s["name"] in now and s["name"] not in before], partly)


def blocked_message(blocked, done, step=None):
    if step is None:
        lines = ["Aktualizacja bazy nie została wykonana. " + done_text(done)]
    else:
        lines = ["Aktualizacja bazy została przerwana przed krokiem %s; ani jego, ani następnych kroków nie "
                 "wykonano. %s" % (step, done_text(done))]
    lines.append("W bazie są wiersze, które powtarzają wartość zapisywaną przez program tylko raz, "
                 "więc zabezpieczenie przed takimi powtórzeniami nie może powstać:")
    for name, indexes in blocked.items():
        lines.append("")
        lines.append("Krok %s:" % name)
        for index, found in indexes:
            lines.append("  indeks %s, wiersze o tej samej wartości:" % index)
            lines.extend("    " + t for t in found)
    lines.append("")
    lines.append("Po usunięciu powtórzeń można uruchomić aktualizację ponownie.")
    return "\n".join(lines)


class Interrupted(Exception):
    pass


def interrupt(signum, frame):
    # the first signal ends the upgrade (what it left is told and the database is opened again);
    # the next ones are not let to break that off
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, signal.SIG_IGN)
    raise Interrupted(signal.Signals(signum).name)


def run_steps(database, steps, backup_folder, log, progress):
    """The shut-down part of an upgrade. Returns the steps it ran; raises UpgradeError telling what
    it did and what the database records. progress["began"] turns true once the first step starts
    to change the database."""
    done = []
    current = None
    unknown = None  # the steps of a session that stopped when the database could not say which it took
    before = None   # the steps the database recorded before this run's first step began
    try:
        # the steps recorded when nobody else could change the database any more
        cat = read_catalogue(database)
        pending = [s for s in steps if s["name"] not in cat.applied]
        if not pending:
            return done
        blocked, deferred = find_blocking(database, unique_indexes(pending), cat)
        if blocked:
            raise Blocked(blocked_message(blocked, done))
        grants = [derive_rights(cat, step_objects(s)) for s in pending]
        log("Kopia zapasowa: " + backup(database, backup_folder))
        # The steps run in few isql sessions: one for the steps in a row, and a new one at a step whose
        # rows are checked against its unique index only once the steps before it have run.
        sessions = []
        for s, step_grants in zip(pending, grants):
            late = [(st, ix) for st, ix in deferred if st == s["name"]]
            if late or not sessions:
                sessions.append((late, []))
            sessions[-1][1].append((s, step_grants))
        for late, session in sessions:
            if late:
                blocked, _ = find_blocking(database, late)
                if blocked:
                    raise Blocked(blocked_message(blocked, done, session[0][0]["name"]))
            names = [s["name"] for s, _ in session]
            current = names[0]
            ran = []
            try:
                progress["began"] = True
                if before is None:
                    before = cat.applied
                run_isql(database, "".join(step_script(s, True, g) for s, g in session))
                ran = names
            except (UpgradeError, Interrupted):
                # the steps of the session that the database records are done; the first one it
                # does not record is the one that stopped
                try:
                    recorded = applied_steps(database)
                except UpgradeError:
                    unknown, current = names, None
                    raise
                ran = [n for n in names if n in recorded]
                current = next((n for n in names if n not in recorded), None)
                raise
            finally:
                for n in ran:
                    done.append(n)
                    log("Wykonano krok %s." % n)
            current = None
        return done
    except (UpgradeError, Interrupted) as e:
        if isinstance(e, Interrupted):
            head = "Aktualizację przerwano (sygnał %s)." % e
        elif isinstance(e, Blocked):
            head = str(e)
        elif current is None:
            head = str(e)
        else:
            head = "Krok %s nie został wykonany do końca:\n%s" % (current, e)
        if current is not None:
            head += ("\nKrok %s nie jest zapisany w bazie; to, co z niego zdążyło się wykonać, zostało. Ponowne "
                     "uruchomienie aktualizacji (po usunięciu przyczyny) wykona go od nowa, pomijając to, co "
                     "już istnieje." % current)
        if unknown:
            head += ("\nAktualizacja zatrzymała się w czasie kroków: %s. Ponowne uruchomienie aktualizacji "
                     "dokończy te, których brakuje." % ", ".join(unknown))
        if not isinstance(e, Blocked):
            head += "\n" + changed_text(database, before, steps, current is not None)
        raise UpgradeError(head + "\n\n" + state_text(database, steps))


def upgrade(database, step_paths, backup_folder, log=print, command=None):
    """Brings the database to the given steps. Nobody else works with it meanwhile: it is shut down
    (only SYSDBA and the owner, one attachment at a time) from before the backup to the end. It is
    opened again only as a whole: when every step is recorded, or when the run stopped before it
    changed anything. It is marked as under upgrade before it is shut down, and the mark is taken
    away only after it is open again, so a run stopped at any moment (a shut database without the
    mark is somebody else's) leaves it marked, and the next run finishes the job. Returns the names
    of the steps it ran. command: the command line that runs the upgrade again, for the messages."""
    if command is None:
        command = shlex.join(sys.argv)
    steps = [load_step(p) for p in step_paths]
    others, mode, applied = attachments_and_mode(database)
    resuming = RUNNING_MARK in applied
    if mode != 0 and not resuming:
        raise UpgradeError("Baza %s jest zamknięta dla użytkowników (shutdown), ale nie przez aktualizację. Gdy "
                           "nikt nie jest z nią połączony, otwórz ją poleceniem:\n  %s\n"
                           "i uruchom aktualizację ponownie." % (database, online_command(database)))
    if others:
        raise UpgradeError("Z bazą %s pracują inni użytkownicy (połączeń: %d):\n%s\nAktualizację można uruchomić, "
                           "gdy nikt inny nie jest podłączony do bazy." % (database, len(others), "\n".join(
                               "  " + " ".join(x for x in o if x) for o in others)))
    pending = [s for s in steps if s["name"] not in applied]
    if not pending and not resuming:
        log("Baza %s ma już wszystkie kroki (%d)." % (database, len(steps)))
        return []
    handlers = {s: signal.signal(s, interrupt) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
    try:
        failure = None
        done = []
        progress = {"began": resuming}
        marked = resuming
        made_steps_table = False
        try:
            # The mark goes in before the shutdown and comes out only after the database is open
            # again, so that a run stopped at any moment leaves a database that the next run knows
            # as its own: marked, whether shut down or not.
            if resuming:
                log("Dokańczam aktualizację przerwaną wcześniej; baza pozostaje zamknięta dla innych użytkowników.")
            else:
                made_steps_table = not steps_table_exists(database)
                mark_running(database, not made_steps_table)
                marked = True
            if mode == 0 or not resuming:
                shut_down(database)
            if not resuming:
                log("Baza zamknięta dla innych użytkowników na czas aktualizacji.")
            done = run_steps(database, steps, backup_folder, log, progress)
        except UpgradeError as e:
            failure = e
        except Interrupted as e:
            failure = UpgradeError("Aktualizację przerwano (sygnał %s).\n\n%s" % (e, state_text(database, steps)))
        for s in handlers:
            signal.signal(s, signal.SIG_IGN)
        if failure and progress["began"]:
            # part of the steps may be in: nobody works with a database that is neither old nor new
            raise UpgradeError("%s\n\n%s" % (failure, unfinished_text(database, marked, command)))
        try:
            if bring_online(database):
                log("Baza jest znowu dostępna dla użytkowników.")
            if marked:
                # a table of marks this run made goes again when no step came to be recorded in it
                unmark_running(database, made_steps_table and failure is not None)
                marked = False
        except UpgradeError as e:
            # The server may have gone away around the opening: what is left is told as read anew.
            e = UpgradeError("%s\n\n%s" % (e, unfinished_text(database, marked, command)))
            failure = UpgradeError("%s\n\n%s" % (failure, e)) if failure else e
        if failure:
            raise failure
        return done
    finally:
        for s, h in handlers.items():
            signal.signal(s, h)
