#!/usr/bin/python3
"""central_standin.py FDB [--port 8085]

A loopback stand-in for the central register's two services that a regional office calls, for
the demo: the member check of a new member (/talv.php, at the host of the ini key CbdServerHost)
and the data-history service (/talv/dane_osobowe and /talv/uprawnienie, on port 8085 of the
update server's host). Python 3 standard library only.

It reads the demo register from FDB once, before the program opens the file (the embedded engine
lets one process at a time open it), and then answers from what it read:
  - the check by PESEL lists the members of the register with that PESEL, and the person of
    another chamber with the PESEL 44051401458 (an active member, so the addition is refused);
    any other PESEL is not found;
  - the check by surname and first names lists the members of that surname whose first names
    begin with those typed; that list never blocks;
  - the history of a member's data and of a qualification holds two versions: the newest, as the
    register holds it now, and one older; asked for an older one still, it answers a version with
    no change time, which the history windows take as the end. A member added after the start has
    no history yet.
Answers are XML in Windows-1250, as the central scripts send them. Started with --port 0 it takes
a free port. Its first line on standard output is "PORT <n>", written once it is ready."""

import argparse
import datetime
import os
import sys
import urllib.parse
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "fakes"))

import firebird  # noqa: E402
import http_fake  # noqa: E402

SEP = "|~|"

# A person of another chamber, the one the tests' fake knows too: an active member, so the check
# by PESEL blocks the addition.
OTHER_CHAMBER = {"44051401458": [{"nr_ident": "FYH/BD/0012/05", "pesel": "44051401458", "imiona": "Żaneta",
                                  "nazwisko": "Łącka", "stan_txt": "czynny", "stan": "1"}]}

STREETS = ["Polna", "Leśna", "Ogrodowa", "Lipowa", "Szkolna", "Kwiatowa", "Długa", "Krótka"]
CLERKS = ["ewa", "jan", "SYSDBA"]

MEMBER_COLUMNS = ["W.WRK_ID", "W.NR_IDENT", "W.PESEL", "W.IMIONA", "W.NAZWISKO", "W.NRODOWE", "W.STAN",
                  "S.STAN", "CAST(W.DATAURODZENIA AS DATE)", "W.MIEJSCEURODZENIA", "W.OBYWATELSTWO",
                  "W.KONTO_OK", "W.KONTO_KR", "CAST(W.DATAWAZNOSCI_OD AS DATE)", "CAST(W.DATAWAZNOSCI AS DATE)",
                  "CAST(W.DATAWAZNOSCI_UBEZP_OD AS DATE)", "CAST(W.DATAWAZNOSCI_UBEZP AS DATE)",
                  "CAST(W.DATADODANIA AS DATE)"]
MEMBER_KEYS = ["WRK_ID", "NR_IDENT", "PESEL", "IMIONA", "NAZWISKO", "NRODOWE", "STAN", "STAN_TXT",
               "DATAURODZENIA", "MIEJSCEURODZENIA", "OBYWATELSTWO", "KONTO_OK", "KONTO_KR", "DATAWAZNOSCI_OD",
               "DATAWAZNOSCI", "DATAWAZNOSCI_UBEZP_OD", "DATAWAZNOSCI_UBEZP", "DATADODANIA"]
# The three addresses of the history: the element prefix and the table's columns for the
# elements ULICAPREFIX, ULICA, KOD, MIASTO, POCZTA, TELEFON, TELEFONKOM, FAX, EMAIL.
ADDRESSES = {"D": ("DADR", ["ULICAPREFIX", "ULICA", "KOD", "MIEJSCOWOSC", "POCZTA", "TELEFON", "TELEFONKOM", "FAX",
                            "EMAIL"]),
             "K": ("KADR", ["ULICAPREFIX", "ULICA", "KOD", "MIEJSCOWOSC", "POCZTA", "TELEFON", "TELEFONKOM", "FAX",
                            "EMAIL"]),
             "P": ("PADR", ["ULICAPREFIX", "ULICA", "KOD", "MIEJSCOWOSC", "POCZTA", "TELEFON1", "TELEFON2", "FAX",
                            "EMAIL"])}
ADDRESS_ELEMENTS = ["ULICAPREFIX", "ULICA", "KOD", "MIASTO", "POCZTA", "TELEFON", "TELEFONKOM", "FAX", "EMAIL"]
QUALIFICATION_COLUMNS = ["U.ID", "U.WRK_ID", "U.NR", "CAST(U.DATAWYDANIA AS DATE)", "S.SPECJALNOSC", "R.RODZAJ",
                         "Z.ZAKRES", "J.SPECJALIZACJA", "U.WYDANEPRZEZ", "T.TYP", "U.UWAGI"]
QUALIFICATION_KEYS = ["ID", "WRK_ID", "NR", "DATAWYDANIA", "SPECJALNOSC", "RODZAJ", "ZAKRES", "SPECJALIZACJA",
                      "WYDANEPRZEZ", "TYP", "UWAGI"]


def select(tag, columns, source):
    cells = ("||'%s'||" % SEP).join(
        "COALESCE(REPLACE(REPLACE(CAST(%s AS VARCHAR(254)), ASCII_CHAR(13), ''), ASCII_CHAR(10), ' '), '')" % c
        for c in columns)
    return "SELECT '%s%s'||%s AS R FROM %s;\n" % (tag, SEP, cells, source)


def read_register(fdb):
    """The members, their addresses and qualifications, in one run of isql."""
    # In list mode isql writes each row as "R <value>" without padding it to the column's width.
    script = "SET LIST ON;\n"
    script += select("W", MEMBER_COLUMNS, "WORKERS W LEFT JOIN DT_STAN S ON S.KOD = W.STAN")
    for prefix, (table, columns) in ADDRESSES.items():
        script += select(prefix, ["WRK_ID"] + columns, table)
    script += select("U", QUALIFICATION_COLUMNS,
                     "UPRAWNIENIA U LEFT JOIN DT_UPR_SPEC S ON S.KOD = U.SPECJALNOSC "
                     "LEFT JOIN DT_UPR_RODZ R ON R.KOD = U.RODZAJ LEFT JOIN DT_UPR_ZAKR Z ON Z.KOD = U.ZAKRES "
                     "LEFT JOIN DT_UPR_SPJA J ON J.KOD = U.SPECJALIZACJA LEFT JOIN DT_UPR_TYP T ON T.KOD = U.TYP")
    members, addresses, qualifications = {}, {p: {} for p in ADDRESSES}, {}
    for line in firebird.run_isql(fdb, script).splitlines():
        if not line.startswith("R "):
            continue
        tag, _, rest = line[2:].strip(" \r\n").partition(SEP)
        if not rest:
            continue
        cells = rest.split(SEP)
        if tag == "W" and len(cells) == len(MEMBER_KEYS):
            members[cells[0]] = dict(zip(MEMBER_KEYS, cells))
        elif tag in ADDRESSES and len(cells) == 10:
            addresses[tag][cells[0]] = dict(zip(ADDRESS_ELEMENTS, cells[1:]))
        elif tag == "U" and len(cells) == len(QUALIFICATION_KEYS):
            qualifications[cells[0]] = dict(zip(QUALIFICATION_KEYS, cells))
    return members, addresses, qualifications


def day_of(text):
    try:
        return datetime.date.fromisoformat(text)
    except ValueError:
        return datetime.date.today()


def moment(day, hour):
    return datetime.datetime.combine(day, datetime.time(hour, 15)).strftime("%Y-%m-%d %H:%M:%S") + ".000"


def year_earlier(text):
    """A validity date one year earlier; the no-date value and empty dates stay."""
    try:
        day = datetime.date.fromisoformat(text)
    except ValueError:
        return text
    if day <= datetime.date(2002, 12, 31):
        return text
    try:
        return day.replace(year=day.year - 1).isoformat()
    except ValueError:
        return day.replace(year=day.year - 1, day=28).isoformat()


def timestamp(text):
    return text + "T00:00:00" if text else ""


class Register:
    def __init__(self, members, addresses, qualifications):
        self.members = members
        self.addresses = addresses
        self.qualifications = qualifications
        self.by_pesel = {}
        for m in members.values():
            self.by_pesel.setdefault(m["PESEL"].strip(), []).append(m)

    # ---- the member check ----
    @staticmethod
    def person(m):
        return {"nr_ident": m["NR_IDENT"], "pesel": m["PESEL"], "imiona": m["IMIONA"], "nazwisko": m["NAZWISKO"],
                "stan_txt": m["STAN_TXT"], "stan": m["STAN"]}

    def check_by_pesel(self, pesel):
        pesel = pesel.strip()
        return OTHER_CHAMBER.get(pesel, []) + [self.person(m) for m in self.by_pesel.get(pesel, []) if pesel]

    def check_by_name(self, surname, names):
        surname, names = surname.strip().upper(), names.strip().upper()
        if not surname:
            return []
        return [self.person(m) for m in sorted(self.members.values(), key=lambda m: m["NR_IDENT"])
                if m["NAZWISKO"].upper() == surname and m["IMIONA"].upper().startswith(names)]

    # ---- the history ----
    def member_version(self, wid, w, d, k, p):
        """One record of the member's data: each section at its own version."""
        record = {}
        m = self.members.get(wid)
        if m and w <= 1:
            record.update({key: m[key] for key in ("NAZWISKO", "IMIONA", "NR_IDENT", "MIEJSCEURODZENIA", "PESEL",
                                                   "OBYWATELSTWO", "KONTO_OK", "KONTO_KR")})
            for key in ("DATAURODZENIA", "DATAWAZNOSCI_OD", "DATAWAZNOSCI", "DATAWAZNOSCI_UBEZP_OD",
                        "DATAWAZNOSCI_UBEZP"):
                record[key] = timestamp(m[key] if w == 0 else year_earlier(m[key]))
            if w == 1 and m["NRODOWE"]:
                record["NAZWISKO"] = m["NRODOWE"]
            record.update(self.change(m["DATADODANIA"], wid, w, "W"))
        for prefix, version in (("D", d), ("K", k), ("P", p)):
            address = self.addresses[prefix].get(wid)
            if not m or not address or version > 1:
                continue
            values = dict(address)
            if version == 1:
                street = STREETS[(int(wid) + ord(prefix)) % len(STREETS)]
                values.update({"ULICAPREFIX": "ul.", "ULICA": "%s %d" % (street, int(wid) % 60 + 1),
                               "TELEFON": "", "EMAIL": ""})
            record.update({prefix + key: value for key, value in values.items()})
            record.update(self.change(m["DATADODANIA"], wid, version, prefix))
        return record

    def qualification_version(self, uid, u):
        q = self.qualifications.get(uid)
        if not q or u > 1:
            return {}
        record = {key: q[key] for key in QUALIFICATION_KEYS[2:]}
        record["DATAWYDANIA"] = timestamp(q["DATAWYDANIA"])
        if u == 1:
            record["UWAGI"] = "wpis z rejestru wojewody"
        record.update(self.change(q["DATAWYDANIA"], uid, u, ""))
        return record

    @staticmethod
    def change(start, key, version, prefix):
        """The section's change time and user: the newest version was made by a clerk within the last
        year, the older one by the system a year before (not before the record was made)."""
        made = day_of(start)
        newest = max(made + datetime.timedelta(days=1),
                      datetime.date.today() - datetime.timedelta(days=30 + int(key) * 37 % 300))
        sep = "_" if prefix else ""
        if version == 0:
            return {prefix + sep + "BEGIN_TIME": moment(newest, 10), prefix + sep + "UNAME": CLERKS[int(key) % len(CLERKS)]}
        return {prefix + sep + "BEGIN_TIME": moment(max(made, newest - datetime.timedelta(days=365)), 9),
                prefix + sep + "UNAME": "SYSDBA"}


def xml(root, children):
    body = "".join(children)
    return ('<?xml version="1.0" encoding="windows-1250"?>\n<%s>%s</%s>\n' % (root, body, root)).encode(
        "cp1250", errors="xmlcharrefreplace")


def element(name, values):
    return "<%s>%s</%s>" % (name, "".join("<%s>%s</%s>" % (k, escape(v), k) for k, v in values.items()), name)


class Handler(http_fake.Handler):
    """The tests' fake server, answering from the register instead of fixture files."""
    register = None

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        # The values come percent-encoded from Windows-1250 bytes, as the program sends them.
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True, encoding="cp1250")
        first = lambda name: query.get(name, [""])[0]
        number = lambda name: int(first(name)) if first(name).isdigit() else 0
        reg = Handler.register
        if parsed.path == "/talv.php" and first("mode") == "check":
            if "sOptions[Pesel]" in query:
                persons = reg.check_by_pesel(first("sOptions[Pesel]"))
            else:
                persons = reg.check_by_name(first("sOptions[Nazwisko]"), first("sOptions[Imie]"))
            self.answer(200, xml("lista", [element("osoba", p) for p in persons]), "text/xml")
        elif parsed.path == "/talv/dane_osobowe":
            record = reg.member_version(first("wid"), number("w_ver"), number("d_ver"), number("k_ver"),
                                        number("p_ver"))
            self.answer(200, xml("dane", [element("rekord", record)]), "text/xml")
        elif parsed.path == "/talv/uprawnienie":
            self.answer(200, xml("uprawnienia", [element("u", reg.qualification_version(first("uid"),
                                                                                      number("u_ver")))]), "text/xml")
        else:
            self.answer(404, b"not found\n")


def main():
    parser = argparse.ArgumentParser(description="Zastępczy serwer rejestru centralnego dla bazy demonstracyjnej.")
    parser.add_argument("fdb")
    parser.add_argument("--port", type=int, default=8085)
    args = parser.parse_args()
    try:
        Handler.register = Register(*read_register(args.fdb))
    except RuntimeError as e:
        print("Nie można odczytać bazy %s:\n%s" % (args.fdb, e), file=sys.stderr)
        return 1
    try:
        server = http_fake.Server(("127.0.0.1", args.port), Handler)
    except OSError as e:
        print("Nie można otworzyć portu %d: %s" % (args.port, e), file=sys.stderr)
        return 1
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
