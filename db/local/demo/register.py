"""A realistic, deterministic register of a regional chamber, made of plain rows.

The generator knows nothing about the database it goes to: it yields (table, row) pairs, a row
being a dict of column name to value (str, int, Decimal, date, datetime or None), in an order
that respects the references between tables. A writer turns them into statements for one
database (firebird.py for the local database, postgres.py for the central one).
"""

import datetime
import random
from decimal import ROUND_HALF_UP, Decimal

MALE_NAMES = ["Jan", "Piotr", "Krzysztof", "Andrzej", "Tomasz", "Paweł", "Michał", "Marcin", "Marek",
              "Grzegorz", "Józef", "Łukasz", "Adam", "Zbigniew", "Jerzy", "Tadeusz", "Mateusz", "Dariusz",
              "Mariusz", "Wojciech", "Ryszard", "Jakub", "Henryk", "Robert", "Rafał", "Kazimierz", "Jacek",
              "Maciej", "Stanisław", "Sławomir", "Przemysław", "Bartłomiej", "Zdzisław", "Władysław"]
FEMALE_NAMES = ["Anna", "Maria", "Katarzyna", "Małgorzata", "Agnieszka", "Barbara", "Ewa", "Krystyna",
                "Elżbieta", "Magdalena", "Joanna", "Zofia", "Aleksandra", "Monika", "Teresa", "Danuta",
                "Natalia", "Karolina", "Marta", "Beata", "Dorota", "Halina", "Jadwiga", "Jolanta", "Iwona",
                "Grażyna", "Urszula", "Justyna", "Żaneta", "Łucja"]
# surnames given in the masculine form; adjectival ones take -a / -ka in the feminine form
SURNAMES = ["Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski",
            "Zieliński", "Szymański", "Woźniak", "Dąbrowski", "Kozłowski", "Jankowski", "Mazur",
            "Kwiatkowski", "Krawczyk", "Piotrowski", "Grabowski", "Nowakowski", "Pawłowski", "Michalski",
            "Nowicki", "Adamczyk", "Dudek", "Zając", "Wieczorek", "Jabłoński", "Król", "Majewski",
            "Olszewski", "Jaworski", "Wróbel", "Malinowski", "Pawlak", "Witkowski", "Walczak", "Stępień",
            "Górski", "Rutkowski", "Michalak", "Sikora", "Ostrowski", "Baran", "Duda", "Szewczyk", "Tomaszewski",
            "Pietrzak", "Marciniak", "Wróblewski", "Zalewski", "Jakubowski", "Jasiński", "Zawadzki", "Sadowski",
            "Bąk", "Chmielewski", "Włodarczyk", "Borkowski", "Czarnecki", "Sawicki", "Sokołowski", "Urbański",
            "Kubiak", "Maciejewski", "Szczepański", "Kucharski", "Wilk", "Kalinowski", "Lis", "Mazurek",
            "Wysocki", "Adamski", "Kaźmierczak", "Wasilewski", "Sobczak", "Czerwiński", "Andrzejewski",
            "Cieślak", "Głowacki", "Zakrzewski", "Kołodziej", "Sikorski", "Krajewski", "Gajewski", "Szymczak",
            "Szulc", "Baranowski", "Laskowski", "Brzeziński", "Makowski", "Ziółkowski", "Przybylski", "Żak",
            "Łukasik", "Ćwikliński", "Śliwiński", "Źródłowski", "Maj", "Zenon"]
CITIES = [("Warszawa", "00", 1), ("Warszawa", "01", 1), ("Warszawa", "02", 1), ("Warszawa", "03", 1),
          ("Warszawa", "04", 1), ("Piaseczno", "05", 3), ("Pruszków", "05", 5), ("Mińsk Mazowiecki", "05", 4),
          ("Otwock", "05", 3), ("Legionowo", "05", 2), ("Ciechanów", "06", 2), ("Ostrołęka", "07", 2),
          ("Siedlce", "08", 4), ("Płock", "09", 5), ("Radom", "26", 3), ("Żyrardów", "96", 5),
          ("Grodzisk Mazowiecki", "05", 5), ("Łomianki", "05", 2), ("Ząbki", "05", 4), ("Sochaczew", "96", 5)]
STREETS = ["Marszałkowska", "Puławska", "Grójecka", "Mickiewicza", "Słowackiego", "Kościuszki",
           "Piłsudskiego", "Jana Pawła II", "Długa", "Krótka", "Leśna", "Polna", "Ogrodowa", "Lipowa",
           "Kwiatowa", "Szkolna", "Łąkowa", "Źródlana", "Świętokrzyska", "Żelazna", "Chłodna", "Wspólna",
           "Hoża", "Nowy Świat", "Solidarności", "Niepodległości", "Wojska Polskiego", "Kolejowa", "Parkowa"]
STREET_PREFIXES = ["ul.", "ul.", "ul.", "ul.", "al.", "pl.", "os."]
COMPANIES = ["Budimex S.A.", "Mostostal Warszawa S.A.", "Biuro Projektów Konstrukcja Sp. z o.o.",
             "Pracownia Projektowa Łuk", "Przedsiębiorstwo Budowlane Żuraw", "Zarząd Dróg Miejskich",
             "Instalbud Sp. z o.o.", "Elektromontaż Sp. z o.o.", "PKP Polskie Linie Kolejowe S.A.",
             "Urząd Miasta", "Politechnika Warszawska", "Generalna Dyrekcja Dróg Krajowych i Autostrad"]
POSITIONS = ["kierownik budowy", "projektant", "inspektor nadzoru", "kierownik robót", "główny specjalista",
             "asystent projektanta", "dyrektor techniczny", "rzeczoznawca"]
INSURERS = ["Towarzystwo Ubezpieczeń Budowlanych S.A.", "Ubezpieczenia Wzajemne TUW",
            "Powszechne Towarzystwo Ubezpieczeń S.A."]
TRAININGS = ["Nowelizacja prawa budowlanego", "Eurokody w praktyce projektowej", "BIM dla inżynierów",
             "Bezpieczeństwo pożarowe budynków", "Kierownik budowy - obowiązki i odpowiedzialność",
             "Fotowoltaika i instalacje OZE", "Geotechnika fundamentów", "Mosty zespolone"]
BRANCHES = ["BO", "BO", "BO", "BO", "BD", "BM", "IE", "IE", "IS", "IS", "WM", "BK", "BW", "BT"]
BRANCH_SPEC = {"BO": 1, "BD": 3, "BM": 4, "BK": 5, "BW": 10, "BT": 9, "IE": 8, "IS": 7, "WM": 6}

NO_DATE = datetime.datetime(2002, 12, 31)
CENT = Decimal("0.01")


def pesel_check_digit(first10):
    weights = (1, 3, 7, 9, 1, 3, 7, 9, 1, 3)
    return (10 - sum(int(c) * w for c, w in zip(first10, weights)) % 10) % 10


def make_pesel(birth, male, serial):
    month = birth.month + (20 if birth.year >= 2000 else 0)
    sex = (serial % 5) * 2 + (1 if male else 0)
    first10 = "%02d%02d%02d%03d%d" % (birth.year % 100, month, birth.day, serial % 1000, sex)
    return first10 + str(pesel_check_digit(first10))


def nrb_check_digits(body):
    """Check digits of a Polish account number (IBAN mod 97-10 with the country code PL)."""
    return "%02d" % (98 - int(body + "252100") % 97)


def account(body):
    return nrb_check_digits(body) + body


def increment_last_digit(text):
    if not text:
        return text
    d = int(text[-2] if len(text) > 1 else text[-1])
    return text[:-1] + str((d + 1) % 10)


def feminine(surname):
    for masc, fem in (("ski", "ska"), ("cki", "cka"), ("dzki", "dzka")):
        if surname.endswith(masc):
            return surname[: -len(masc)] + fem
    return surname


class Chamber:
    """What the generator needs to know about the chamber and its fee tables."""

    def __init__(self, prefix, relv_id, bank_acc, bank_kr, kr_first, fees):
        self.prefix = prefix
        self.relv_id = relv_id
        self.bank_acc = bank_acc
        self.bank_kr = bank_kr
        self.kr_first = kr_first
        # fees[table][year] = whole złoty; table in RELV, NARV, WPISOWE, UBEZP
        self.fees = fees

    def fee(self, table, year):
        years = [y for y in self.fees.get(table, {}) if y <= year]
        return Decimal(self.fees[table][max(years)]) if years else Decimal(0)


class Register:
    """Generates the register; rows() yields (table, row) in insertion order."""

    def __init__(self, chamber, members=500, seed=20240101, today=None, pesels=None):
        self.c = chamber
        self.n = members
        self.rnd = random.Random(seed)
        self.today = today or datetime.date.today()
        self.year = self.today.year
        self.running = {}          # (year code, cross-border) -> last running number
        self.kr_next = chamber.kr_first
        # PESEL numbers given so far; registers of several chambers share one set
        self.pesels = set() if pesels is None else pesels
        self.ids = {}              # table -> last id given
        self.accounts = {}         # member id -> regional account

    # ---- helpers ----
    def next_id(self, table):
        self.ids[table] = self.ids.get(table, 0) + 1
        return self.ids[table]

    def date(self, year, month=None, day=None):
        """A day of a past event: drawn in the year (and month) given, never after today."""
        r = self.rnd
        month = month or r.randint(1, 12)
        day = day or r.randint(1, 28)
        return min(datetime.datetime(year, month, day), datetime.datetime.combine(self.today, datetime.time()))

    def money(self, value):
        return Decimal(value).quantize(CENT)

    def new_pesel(self, birth, male):
        """A PESEL number not given to anybody else in the register."""
        while True:
            pesel = make_pesel(birth, male, self.rnd.randint(0, 99999))
            if pesel not in self.pesels:
                self.pesels.add(pesel)
                return pesel

    def phone(self):
        return "%d %03d %02d %02d" % (self.rnd.choice([22, 24, 25, 29]), self.rnd.randint(100, 999),
                                      self.rnd.randint(0, 99), self.rnd.randint(0, 99))

    def mobile(self):
        return "%d%02d %03d %03d" % (self.rnd.choice([5, 6, 7, 8]), self.rnd.randint(0, 99),
                                     self.rnd.randint(0, 999), self.rnd.randint(0, 999))

    def address(self):
        city, zone, powiat = self.rnd.choice(CITIES)
        postcode = "%s-%03d" % (zone, self.rnd.randint(1, 999))
        self.postcodes.add((postcode, city, powiat))
        street = self.rnd.choice(STREETS) + " " + str(self.rnd.randint(1, 180))
        if self.rnd.random() < 0.6:
            street += " m. " + str(self.rnd.randint(1, 120))
        return city, postcode, self.rnd.choice(STREET_PREFIXES), street, powiat

    def email(self, first, last):
        table = str.maketrans("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ", "acelnoszzACELNOSZZ")
        user = (first[0] + "." + last).lower().translate(table)
        return user + "%d@%s" % (self.rnd.randint(1, 99), self.rnd.choice(["poczta.pl", "inzynier.pl", "example.pl"]))

    # ---- the register ----
    def rows(self):
        self.postcodes = set()
        yield from self.catalogues()
        for wid in range(1, self.n + 1):
            yield from self.member(wid)
        self.ids["WORKERS"] = self.n
        yield from self.bank_lines()
        yield from self.qualification_register()
        yield from self.postcode_dictionary()

    def postcode_dictionary(self):
        """Every postcode of the register's addresses with its town, so that a postcode typed on a
        card finds its town as the dictionary of a real chamber's area does."""
        for postcode, city, powiat in sorted(self.postcodes):
            yield "DT_KODY_POCZTOWE", {"KOD": postcode, "MIEJSCOWOSC": city, "ID_POWIAT": powiat}

    def catalogues(self):
        self.trainings = []
        for i, title in enumerate(TRAININGS * 3):
            tid = self.next_id("DT_SZKOL")
            year = self.year - 2 + i // len(TRAININGS)
            when = self.date(min(year, self.year), None if year < self.year else self.rnd.randint(1, self.today.month))
            self.trainings.append(tid)
            yield "DT_SZKOL", {"ID": tid, "DATA": when,
                               "ORGANIZATOR": self.rnd.choice(["Izba QEV", "Stowarzyszenie Inżynierów", "Politechnika"]),
                               "OPIS": title}
        for i, (name, user) in enumerate([("Członkowie zarządu", "SYSDBA"), ("Delegaci na zjazd", "SYSDBA")]):
            yield "ZDEF_LISTY", {"ID": i + 1, "NAZWA": name, "USERNAME": user, "OPIS": name}
        self.ids["ZDEF_LISTY"] = 2

    def member(self, wid):
        r = self.rnd
        c = self.c
        male = r.random() < 0.78
        names = MALE_NAMES if male else FEMALE_NAMES
        first = r.choice(names)
        second = r.choice(names) if r.random() < 0.3 else None
        if second == first:
            second = names[(names.index(first) + 1) % len(names)]
        surname = r.choice(SURNAMES)
        if not male:
            surname = feminine(surname)
        birth = datetime.datetime(r.randint(1948, 1998), r.randint(1, 12), r.randint(1, 28))
        pesel = self.new_pesel(birth, male)
        cross_border = r.random() < 0.01
        # admitted between the age of 26 and today; recent years more often
        earliest = max(2002, birth.year + 26)
        span = max(0, self.year - earliest)
        admitted_year = self.year - int(span * (r.random() ** 2.0))
        admitted = self.date(admitted_year, None if admitted_year < self.year else r.randint(1, self.today.month))
        state = r.choices([1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12],
                          weights=[780, 25, 15, 5, 50, 30, 5, 15, 45, 25, 5])[0]
        if state in (9, 12):
            admitted_year, admitted = self.year, None
        yy = admitted_year % 100
        key = (yy, cross_border)
        self.running[key] = self.running.get(key, 0) + 1
        running = self.running[key]
        branch = "TR" if cross_border else ("XX" if state in (9, 12) else r.choice(BRANCHES))
        nr_ident = "%s/%s/%04d/%02d" % (c.prefix, branch, running, yy)
        short_nr = ("01" if yy == 2 else "%02d" % yy) + "%04d" % running
        bank = increment_last_digit(c.bank_acc) if cross_border else c.bank_acc
        konto_ok = account(bank + "%04d%02d" % (running, yy)) if c.bank_acc else None
        self.accounts[wid] = konto_ok
        konto_kr = None
        if c.bank_kr and not cross_border:
            konto_kr = account(c.bank_kr + "%08d" % self.kr_next)
            self.kr_next += 1
        city, postcode, prefix, street, powiat = self.address()

        paid_until, insured_until, payments, saldo, saldo_k, unpaid, unpaid_k = self.payments(
            wid, admitted, state, konto_ok, konto_kr, nr_ident)
        suspended_from = suspended_to = None
        if 2 <= state <= 4:
            suspended_from = self.date(self.year - r.randint(0, 2))
            suspended_to = suspended_from + datetime.timedelta(days=365 * r.randint(1, 3))

        yield "WORKERS", {
            "WRK_ID": wid, "NR_IDENT": nr_ident, "SHORT_NR": short_nr, "PESEL": pesel,
            "TYTUL": r.choice([2, 2, 2, 1, 1, 3, 6]), "IMIONA": first + (" " + second if second else ""),
            "NAZWISKO": surname,
            "NRODOWE": feminine(r.choice(SURNAMES)) if not male and r.random() < 0.5 else None,
            "IMIEOJCA": r.choice(MALE_NAMES), "DATAURODZENIA": birth,
            "MIEJSCEURODZENIA": r.choice(CITIES)[0], "OBYWATELSTWO": "polskie" if not cross_border else "niemieckie",
            "MIASTO": city, "REJON": powiat, "OBWOD": min(powiat, 4), "GRUPA": None, "STAN": state,
            "TRANSGR": 1 if cross_border else 0,
            "DATADODANIA": (admitted or self.date(self.year, r.randint(1, self.today.month))) - datetime.timedelta(days=40),
            "DATAPRZYJECIA": admitted, "DATAUCHWALY": admitted,
            "NRUCHWALY": "%d/P/%d" % (r.randint(1, 400), admitted.year) if admitted else None,
            "DATAWNIOSKU": (admitted - datetime.timedelta(days=30)) if admitted else None,
            "DATAWAZNOSCI_OD": datetime.datetime(paid_until.year, 1, 1) if paid_until else NO_DATE,
            "DATAWAZNOSCI": paid_until or NO_DATE,
            "DATAWAZNOSCI_UBEZP_OD": datetime.datetime(insured_until.year, 1, 1) if insured_until else NO_DATE,
            "DATAWAZNOSCI_UBEZP": insured_until or NO_DATE,
            "DATAZAW_OD": suspended_from, "DATAZAW_DO": suspended_to,
            "DATAWYDRUKU": NO_DATE, "KONTO_OK": konto_ok, "KONTO_KR": konto_kr, "FUNKCJA": None,
            "UWAGI": "", "OBCY": "1" if r.random() < 0.03 else "0",
            "OCHRONADANYCH": "1" if r.random() < 0.05 else "0", "SZK": 0, "MODIFIED": 0}

        yield "DADR", {"WRK_ID": wid, "KOD": postcode, "MIEJSCOWOSC": city, "POCZTA": city,
                       "ULICAPREFIX": prefix, "ULICA": street, "TELEFON": self.phone() if r.random() < 0.4 else None,
                       "TELEFONKOM": self.mobile(), "FAX": None,
                       "EMAIL": self.email(first, surname) if r.random() < 0.85 else None,
                       "TELEFON1": None, "PANSTWO": 130}
        # Every member has a correspondence and a journal address, as the member card requires: most
        # have them at home, some elsewhere.
        home = {"KOD": postcode, "MIEJSCOWOSC": city, "POCZTA": city, "ULICAPREFIX": prefix, "ULICA": street}
        mailing = home
        if r.random() < 0.6:
            kcity, kpost, kpref, kstreet, _ = self.address()
            mailing = {"KOD": kpost, "MIEJSCOWOSC": kcity, "POCZTA": kcity, "ULICAPREFIX": kpref, "ULICA": kstreet}
            yield "KADR", dict(mailing, WRK_ID=wid, TELEFON=None, TELEFONKOM=None, FAX=None,
                               EMAIL=self.email(first, surname) if r.random() < 0.3 else None, EMAIL1=None,
                               NAZWA=None, PANSTWO=130)
        else:
            yield "KADR", dict(home, WRK_ID=wid, TELEFON=None, TELEFONKOM=None, FAX=None, EMAIL=None, EMAIL1=None,
                               NAZWA=None, PANSTWO=130)
        if r.random() < 0.5:
            pcity, ppost, ppref, pstreet, _ = self.address()
            yield "PADR", {"WRK_ID": wid, "NAZWA": r.choice(COMPANIES), "KOD": ppost, "MIEJSCOWOSC": pcity,
                           "POCZTA": pcity, "ULICAPREFIX": ppref, "ULICA": pstreet, "TELEFON1": self.phone(),
                           "TELEFON2": None, "FAX": None, "NIP": "%010d" % r.randint(10 ** 9, 10 ** 10 - 1),
                           "KONTO": None, "EMAIL": None, "PANSTWO": 130,
                           "DATA_OD": self.date(max(admitted_year - r.randint(0, 10), 1990)), "DATA_DO": None,
                           "STANOWISKO": r.choice(POSITIONS), "OBIEKT": None, "ZAKRES": None}
        yield "CADR", dict(home if r.random() < 0.3 else mailing, WRK_ID=wid, NAZWA=None, PANSTWO=130)

        # suspensions, strike-offs, transfers; the debt recorded with the latest one
        suspension = None
        debt = Decimal(0)
        if 2 <= state <= 8 or state == 11:
            start = suspended_from or self.date(self.year - r.randint(0, 4))
            debt = self.money(r.choice([0, 0, 0, 200, 400]))
            suspension = {"ID": self.next_id("ZAWIESZ"), "WRK_ID": wid, "RODZAJ": state, "DATA_OD": start,
                          "DATA_DO": suspended_to, "UCHWALA_OD": "%d/Z/%d" % (r.randint(1, 300), start.year),
                          "UCHWALA_DO": None, "DATAUCHWALY_OD": start, "DATAUCHWALY_DO": None,
                          "UWAGI": None, "ODWIESZ_WPISOWE": 1, "DLUG": debt, "DLUG_K": Decimal(0), "VALID": "1",
                          "DATAWNIOSKU_OD": start - datetime.timedelta(days=14), "DATAWNIOSKU_DO": None}
            yield "ZAWIESZ", suspension

        yield from payments
        yield "SALDO", {"WRK_ID": wid, "KWOTA": saldo}
        yield "SALDO_NARV", {"WRK_ID": wid, "KWOTA": saldo_k}
        portal = state == 1 and r.random() < 0.3
        yield "LOCALLIMITS", {"WRK_ID": wid, "NOWPL": 0, "WYDRUK": 1 if state == 1 and r.random() < 0.05 else 0,
                              "GRUPA": r.choice(["A", "B", "C"]) if r.random() < 0.2 else None, "WYDRUK1": 0,
                              "INTERNET": 1 if portal else 0, "NADPL": saldo, "NADPL_K": saldo_k,
                              "NIEDOP": unpaid, "NIEDOP_K": unpaid_k, "SALDO": saldo - unpaid,
                              "SALDO_K": saldo_k - unpaid_k, "DLUG": debt, "DLUG_K": Decimal(0)}

        # qualifications
        if state not in (9, 12) or r.random() < 0.5:
            for k in range(1 if r.random() < 0.75 else 2):
                b = branch if branch in BRANCH_SPEC else r.choice(BRANCHES)
                yield "UPRAWNIENIA", {"ID": self.next_id("UPRAWNIENIA"), "WRK_ID": wid,
                                      "NR": "%s/%d/%02d" % (["MAZ", "WAM", "LOD"][r.randint(0, 2)], r.randint(1, 999),
                                                            (admitted_year - r.randint(1, 6)) % 100),
                                      "DATAWYDANIA": self.date(max(1975, admitted_year - r.randint(1, 6))),
                                      "SPECJALNOSC": BRANCH_SPEC[b], "RODZAJ": r.choice([1, 2, 3, 3]),
                                      "ZAKRES": r.choice([1, 1, 1, 2]), "SPECJALIZACJA": 0,
                                      "WYDANEPRZEZ": r.choice(["Wojewoda", "Okręgowa Izba Inżynierów Budownictwa QEV"]),
                                      "UWAGI": None, "TYP": "B"}
        # certificate of the last paid year
        if state == 1 and paid_until:
            yield "ZASW", {"ID": self.next_id("KOR"), "WRK_ID": wid, "DATAWYDANIA": datetime.datetime(paid_until.year, 1, 20),
                           "DATADRUKU": datetime.datetime(paid_until.year, 1, 25) if r.random() < 0.8 else NO_DATE,
                           "DATAWAZNOSCI_OD": datetime.datetime(paid_until.year, 1, 1), "DATAWAZNOSCI": paid_until,
                           "DATAWAZNOSCI_UBEZP_OD": datetime.datetime(insured_until.year, 1, 1) if insured_until else NO_DATE,
                           "DATAWAZNOSCI_UBEZP": insured_until or NO_DATE, "KOPIA": 0, "UWAGI": None,
                           "NR": "%s/%d/%d" % (c.prefix, wid, paid_until.year)}
        if r.random() < 0.2:
            yield "KORESP", {"ID": self.next_id("KOR"), "WRK_ID": wid, "DATAWYSLANIA": self.date(self.year - r.randint(0, 3)),
                             "RODZAJ": r.choice([1, 2, 3]), "ODEBRANA": r.choice([0, 1]), "DOSTEP": c.relv_id,
                             "OPIS": r.choice(["Wezwanie do zapłaty składek", "Informacja o szkoleniu", "Zaświadczenie"])}
        if state == 1 and r.random() < 0.25:
            yield "CZAS", {"ID": self.next_id("KOR"), "WRK_ID": wid, "CZ_ID": r.choice([1, 2]), "DOSTEP": "x"}
        if r.random() < 0.4:
            yield "JEZYKI", {"ID": self.next_id("JEZYKI"), "WRK_ID": wid, "JEZYK": r.choice([1, 1, 2, 3, 4]),
                             "POZIOM": r.randint(1, 4)}
        if r.random() < 0.3:
            yield "ZAWOD", {"ID": self.next_id("ZAWOD"), "WRK_ID": wid, "ZAWOD": r.randint(1, 6)}
        if state == 1 and r.random() < 0.25:
            yield "SZKOL", {"IDX": self.next_id("SZKOL"), "ID": r.choice(self.trainings), "WRK_ID": wid,
                            "ZAPROSZONY": 1, "OBECNY": r.choice([0, 1, 1]), "ZASWIADCZENIE": r.choice([0, 1])}
        if portal:
            created = self.date(self.year - r.randint(0, 3))
            yield "PORTAL_USERS", {"ID": self.next_id("PORTAL_USERS"), "WRK_ID": wid,
                                   "PASSWD": "%032x" % r.getrandbits(128), "EMAIL": self.email(first, surname),
                                   "EMAIL_VERIFED": 1, "ACT": 1, "ACCEPT_MAILING_TRAINING": r.choice([0, 1]),
                                   "ACCEPT_MAILING_INFO_ADVERT": 0, "ACCEPT_MAILING_NEW_CERT": 1,
                                   "CREATED_AT": created, "UPDATED_AT": created, "LAST_LOGIN": None,
                                   "EMAIL_CONFIRMATION_CODE": None, "START_PASSWORD": None}
        if state == 1 and wid % 97 == 0:
            yield "LISTY_DANE", {"ID_LISTY": 1 + wid % 2, "WRK_ID": wid}

    def payments(self, wid, admitted, state, konto_ok, konto_kr, nr_ident):
        """Payments of a member since admission, as the ledger keeps them: money paid in is kind 9
        and raises the balance, each fee is a charge taken from it. Each year the member pays the
        regional fee (a charge of kind 2, the first year kind 5 with the entry fee) and the national
        fee with insurance (kind 6, national rows), each with the money that paid it; now and then
        money stays on the balance (kind 9 alone), a charge booked twice by mistake is cancelled, or
        a year is left unpaid. Returns the paid-until dates, the rows, the balances and the unpaid
        fees, worked out as the database's recomputation does."""
        r = self.rnd
        c = self.c
        rows = []
        saldo = Decimal(0)
        saldo_k = Decimal(0)
        paid_until = insured_until = None
        unpaid = unpaid_k = Decimal(0)
        if admitted is None:
            # a candidate may have paid the entry fee already
            if r.random() < 0.5:
                amount = c.fee("WPISOWE", self.year)
                rows += self.paid_charge("WPLATY", wid, self.date(self.year, r.randint(1, self.today.month)), amount, 1,
                                         None, None, konto_ok)
            return None, None, rows, saldo, saldo_k, unpaid, unpaid_k
        last_year = self.year
        if state in (5, 6, 7, 8, 11):
            last_year = min(self.year, admitted.year + r.randint(0, 8))
        for y in range(admitted.year, last_year + 1):
            fee = c.fee("RELV", y)
            fee_k = c.fee("NARV", y)
            ins = c.fee("UBEZP", y)
            if fee == 0 and fee_k == 0:
                continue    # no fees were set for that year
            skip = y >= self.year - 1 and r.random() < 0.08
            when = self.date(y, 1 if y > admitted.year else admitted.month, r.randint(2, 28))
            if when.date() > self.today:
                when = datetime.datetime(self.today.year, self.today.month, 1)
            period = (datetime.datetime(y, 1, 1), datetime.datetime(y, 12, 31))
            if not skip:
                if y == admitted.year:
                    entry = c.fee("WPISOWE", y)
                    rows += self.paid_charge("WPLATY", wid, when, fee + entry, 5, *period, konto_ok)
                else:
                    rows += self.paid_charge("WPLATY", wid, when, fee, 2, *period, konto_ok)
                rows += self.paid_charge("WPLATY_NARV", wid, when, fee_k + ins, 6, *period, konto_kr)
                paid_until = period[1]
                if y >= self.year - 2:
                    # the liability insurance of the last years, bought with the national fee
                    rows.append(("UBEZP", {
                        "ID": self.next_id("UBEZP"), "WRK_ID": wid, "RODZAJ": 1, "OKRES_OD": period[0],
                        "OKRES_DO": period[1], "ZAKRES": self.money(50000), "SKLADKI": self.money(ins),
                        "UBEZPIECZYCIEL": INSURERS[0], "WYCIAG": None, "UWAGI": None, "NARV_AKCPT": "1",
                        "IND": "0", "VALID": "1", "MODIFIED": 0}))
                    insured_until = period[1]
            if y == self.year and state == 1 and r.random() < 0.03:
                rows.append(("UBEZP", {
                    "ID": self.next_id("UBEZP"), "WRK_ID": wid, "RODZAJ": 3, "OKRES_OD": period[0],
                    "OKRES_DO": period[1], "ZAKRES": self.money(200000), "SKLADKI": self.money(r.randint(300, 900)),
                    "UBEZPIECZYCIEL": r.choice(INSURERS[1:]), "WYCIAG": None, "UWAGI": "polisa indywidualna",
                    "NARV_AKCPT": "0", "IND": "1", "VALID": "1", "MODIFIED": 0}))
                # the member's insurance is valid to the end of his latest policy
                insured_until = period[1]
            if r.random() < 0.05:
                # a fee charged twice by mistake and cancelled
                rows.append(self.payment("WPLATY", wid, when, fee, 2, *period, konto_ok, valid="0"))
            if r.random() < 0.1:
                extra = self.money(r.choice([50, 100, 150, 200]))
                rows.append(self.payment("WPLATY", wid, when, extra, 9, None, None, konto_ok))
                saldo += extra
        if state == 1:
            unpaid, unpaid_k = self.underpayment(admitted, paid_until)
        return paid_until, insured_until, rows, saldo, saldo_k, unpaid, unpaid_k

    def underpayment(self, admitted, paid_until):
        """An active member's unpaid regional and national fees, as both databases work them out:
        every month from the one after his latest paid period (from his admission month when he
        paid none, never before it) up to this month costs a twelfth of its year's fee, the months
        of a year summed and rounded to grosze once. The generated fee payments all carry periods."""
        c = self.c

        def month(d):
            return d.year * 12 + d.month - 1
        first = month(admitted)
        if paid_until:
            first = max(first, month(paid_until) + 1)
        last = month(self.today)
        counts = {}
        for m in range(first, last + 1):
            counts[m // 12] = counts.get(m // 12, 0) + 1

        def due(table):
            return sum(((c.fee(table, y) * n / 12).quantize(CENT, rounding=ROUND_HALF_UP)
                        for y, n in counts.items()), Decimal(0))
        return due("RELV"), due("NARV")

    def paid_charge(self, table, wid, when, amount, kind, start, end, konto):
        """A fee paid: the money paid in for it (kind 9, with the account, statement and receipt of
        the payment) and the charge of the fee taken from the same balance at once, so that the
        balance stays as it was."""
        _, income = self.payment(table, wid, when, amount, 9, None, None, konto)
        charge = dict(income, ID=self.next_id("WPL"), RODZAJ=kind, OKRES_OD=start or NO_DATE,
                      OKRES_DO=end or NO_DATE, WYCIAG=None, DW="0")
        return [(table, income), (table, charge)]

    def payment(self, table, wid, when, amount, kind, start, end, konto, valid="1"):
        r = self.rnd
        cash = r.random() < 0.15
        return table, {"ID": self.next_id("WPL"), "WRK_ID": wid, "DATAWPLATY": when, "KWOTA": self.money(amount),
                       "OKRES_OD": start or NO_DATE, "OKRES_DO": end or NO_DATE, "RODZAJ": kind, "KONTO": konto,
                       "WYCIAG": "KASA" if cash else "WB/%d/%03d" % (when.year, r.randint(1, 250)),
                       "UWAGI": None, "DOSTEP": "x" if table == "WPLATY_NARV" else self.c.relv_id, "VALID": valid,
                       "OD_KOGO": None, "DW": "1" if cash else "0", "DATA_STEMPEL": when, "BWPLID": None,
                       "MODIFIED": 0}

    def bank_lines(self):
        """Lines of the last statement: most match a member's account, some do not."""
        r = self.rnd
        for i in range(min(200, max(10, self.n // 50))):
            wid = r.randint(1, self.n)
            known = r.random() < 0.9
            when = datetime.datetime(self.today.year, self.today.month, 1)
            yield "WPL_BANK", {"ID": self.next_id("WPL_BANK"), "DATA": when,
                               "OPIS": "Przelew: składka członkowska %d" % wid,
                               "KONTO": self.accounts.get(wid) if known else account("10500099" + "%016d" % r.randint(0, 10 ** 12)), "KWOTA": self.money(
                                   r.choice([200, 400, 450])), "OKRES_OD": None, "OKRES_DO": None, "NR_IDENT": None,
                               "RODZAJ": 9, "UBEZP": 0, "ZATW": 0, "PRZYDZ": 0, "ID_BUFOR": 0,
                               "DATA_STEMPEL": when, "MODIFIED": 0}
        yield "WPL_WYCIAGI", {"DATA": datetime.datetime(self.today.year, self.today.month, 1, 9, 30),
                              "FILENAME": "wyciag_%04d%02d.txt" % (self.today.year, self.today.month)}

    def qualification_register(self):
        """Persons of the building-qualifications register, some of them members."""
        r = self.rnd
        for i in range(1, max(5, self.n // 10) + 1):
            male = r.random() < 0.8
            surname = r.choice(SURNAMES) if male else feminine(r.choice(SURNAMES))
            birth = datetime.datetime(r.randint(1950, 1996), r.randint(1, 12), r.randint(1, 28))
            pesel = self.new_pesel(birth, male)
            yield "RUB_RUBERS", {"RW_ID": i, "RO_ID": self.c.relv_id, "BWRK_ID": i * 7 if i * 7 <= self.n and r.random() < 0.5 else None,
                                 "BRELV_ID": None, "PESEL": pesel,
                                 "IMIONA": r.choice(MALE_NAMES if male else FEMALE_NAMES), "NAZWISKO": surname,
                                 "DATAURODZENIA": birth, "MIEJSCEURODZENIA": r.choice(CITIES)[0],
                                 "OBYWATELSTWO": "polskie", "DATADODANIA": self.date(self.year - r.randint(0, 5)),
                                 "RSTAN": r.choice([0, 0, 9]), "TYTUL": 2, "WYKSZT": 1, "KIER": r.randint(1, 6),
                                 "VALID": "1"}
            city, postcode, prefix, street, _ = self.address()
            yield "RUB_DADR", {"RW_ID": i, "RO_ID": self.c.relv_id, "DKOD": postcode, "DMIASTO": city,
                               "DULICAPREFIX": prefix, "DULICA": street, "DTELEFON": self.mobile(), "DEMAIL": None}
            yield "RUB_UPRAW", {"ID": i, "RW_ID": i, "RO_ID": self.c.relv_id,
                                "NRDEC": "%s/%04d/%02d" % (self.c.prefix, i, (self.year - r.randint(0, 20)) % 100),
                                "DATAWYD": self.date(self.year - r.randint(0, 20)), "MIEJSWYD_ID": 1, "ORGAN_ID": 1,
                                "DZIEDZ_ID": 1, "ZAKRES_O_ID": r.choice([1, 2]), "ZAKRES_P_ID": r.randint(1, 3),
                                "SPECNOSC_ID": r.randint(1, 9), "SPECCJA_ID": None, "STATUS_ID": 1, "UWAGI": None,
                                "NRKANC": None, "POZREJ": i, "DATAWPIS": self.date(self.year - r.randint(0, 20)),
                                "STAN_PRAWNY": self.date(self.year - r.randint(0, 20)), "PANSTWO_ID": None, "VALID": "1"}
            yield "RUB_UPRAW_PODSTAWA", {"ID": i, "ID_UPRAW": i, "ID_AKT": r.choice([1, 2])}
            for seq in ("RUB_RUBERS", "RUB_UPRAW", "RUB_UPRAW_PODSTAWA"):
                self.ids[seq] = i
            # A penalty for every seventh person and a scanned document for every third, without
            # drawing from the random sequence, so the rest of the register stays as it was.
            if i % 7 == 0:
                kid = self.next_id("RUB_KARA")
                yield "RUB_KARA", {"ID": kid, "RW_ID": i, "RO_ID": self.c.relv_id,
                                   "NRDEC": "%s/K/%03d/%02d" % (self.c.prefix, kid, (self.year - i % 9) % 100),
                                   "DATAWYD": self.date(self.year - i % 9, 1 + i % 12, 1 + i % 28), "MIEJSWYD_ID": 1,
                                   "ORGAN_ID": 1, "FUNKCJA_ID": 0, "RODZAJ_ID": 1 + i % 3, "STATUS_ID": None,
                                   "POZREJ": kid, "DATAWPIS": self.date(self.year - i % 9, 1 + i % 12, 1 + i % 28),
                                   "VALID": "1"}
            if i % 3 == 0:
                mid = self.next_id("RUB_MEDIA")
                yield "RUB_MEDIA", {"ID": mid, "RW_ID": i, "RO_ID": self.c.relv_id,
                                    "UWAGI": ["skan dyplomu", "decyzja o nadaniu uprawnień", "zaświadczenie"][i // 3 % 3],
                                    "X": 2480, "Y": 3508, "ROZMIAR": 350000 + i * 17, "VALID": "1"}
