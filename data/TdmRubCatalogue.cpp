// The datasets of the register of building qualifications, one declaration each.
//
// Every dataset reads in ibTrans and writes in ibTransInsert, committing each post and delete at
// once. Keys that the database gives (the triggers of the register's tables take the generators
// when the key is NULL) are learned from the insert's RETURNING clause. A detail's select names
// its master's key as :MAS_<field>, so that the detail's own field of the same name stays its own;
// the module fills the detail's link column from the master when a row is started (TdmRub.cpp).
#include "data/TdmRub.h"

#include <utility>

using platform::DatasetDecl;

namespace data {

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The register's dates are time stamps shown as dates.
DatasetDecl& dates(DatasetDecl& d, const char* fields)
{
    for (const QString& f : s(fields).split(u';', Qt::SkipEmptyParts))
        d.format(f, s("yyyy-mm-dd"));
    return d;
}

// A dataset over one table whose key the database gives when the insert leaves it empty: the
// insert returns the key it stored.
DatasetDecl writable(const char* name, const QString& select, const char* table, const char* key,
                     const QString& insertColumns, const QString& updateColumns)
{
    return DatasetDecl(s(name))
        .select(select)
        .table(s(table))
        .key(s(key))
        .keyAssignedByDatabase()
        .insertColumns(insertColumns)
        .updateColumns(updateColumns);
}

DatasetDecl dictionary(const char* name, const char* select)
{
    return DatasetDecl(s(name)).select(s(select)).readOnly().fetchAll();
}

// The columns of a qualification decision that its datasets write (UNAME is the database's).
const char* const DecisionColumns =
    "NRDEC;DATAWYD;MIEJSWYD_ID;ORGAN_ID;DZIEDZ_ID;ZAKRES_O_ID;SPECNOSC_ID;SPECCJA_ID;STATUS_ID;UWAGI;"
    "NRKANC;POZREJ;DATAWPIS;STAN_PRAWNY;VALID;MODIFIED;ZAKRES_P_ID";
const char* const DecisionDates = "DATAWYD;DATAWPIS;STAN_PRAWNY";

// The columns of a penalty that its datasets write.
const char* const PenaltyColumns =
    "RW_ID;RO_ID;NRDEC;DATAWYD;MIEJSWYD_ID;ORGAN_ID;DOTYCZY;FUNKCJA_ID;RODZAJ_ID;EGZ1;EGZ2;DATAUPL;"
    "STATUS_ID;UWAGI;NRKANC;POZREJ;DATAWPIS;STAN_PRAWNY;VALID";
const char* const PenaltyDates = "DATAWYD;EGZ1;EGZ2;DATAUPL;DATAWPIS;STAN_PRAWNY";

const char* const MediaUpdateColumns = "RW_ID;ROZMIAR;X;Y;VALID;UWAGI";

DatasetDecl& decisionLookups(DatasetDecl& d)
{
    d.lookup(s("MiejsceWyd"), s("MIEJSWYD_ID"), s("DT_ORGAN"), s("ID"), s("MIEJSCE"))
        .lookup(s("OrganWyd"), s("ORGAN_ID"), s("DT_ORGAN"), s("ID"), s("NAZWA"))
        .lookup(s("Status"), s("STATUS_ID"), s("DtUprStatus"), s("ID"), s("STATUS"))
        .lookup(s("Spec"), s("SPECNOSC_ID"), s("DtUprSpec"), s("ID"), s("SPECJALNOSC"))
        .lookup(s("Zakr"), s("ZAKRES_O_ID"), s("DtUprZakrO"), s("ID"), s("ZAKRES"))
        .lookup(s("Spja"), s("SPECCJA_ID"), s("DtUprSpja"), s("ID"), s("SPECJALIZACJA"));
    return dates(d, DecisionDates);
}

DatasetDecl address(const char* name, const char* table, const char* columns)
{
    const QString written = s("RW_ID;RO_ID;") + s(columns) + s(";MODIFIED");
    return writable(name, s("select * from %1 where rw_id = :RW_ID").replace(s("%1"), s(table)), table,
                    "RW_ID;RO_ID", written, written)
        .master(s("RubRubers"));
}

// A link of a legal act: a detail of the current act.
DatasetDecl actLink(const char* name, const char* table, const char* columns)
{
    DatasetDecl d = writable(name, s("select * from %1 where id_akt = :MAS_ID").replace(s("%1"), s(table)), table,
                             "ID", s(columns), s(columns));
    d.master(s("DtAktyPrawneQuery"));
    return dates(d, "DATA_OD;DATA_DO");
}

// A legal basis of a decision or penalty: the link row with the act's short text.
DatasetDecl legalBasis(const char* name, const char* table, const char* linkColumn, const char* master)
{
    const QString link = s(linkColumn);
    const QString select = s("select p.ID, p.%2, p.ID_AKT, a.TEXT_SHORT from %1 p"
                             " left join dt_rub_akty_prawne a on a.id = p.id_akt where p.%2 = :MAS_ID")
                               .replace(s("%1"), s(table))
                               .replace(s("%2"), link);
    return writable(name, select, table, "ID", link + s(";ID_AKT"), link + s(";ID_AKT")).master(s(master));
}

} // namespace

std::vector<DatasetDecl> rubCatalogue()
{
    std::vector<DatasetDecl> c;

    // --- persons and addresses
    {
        const QString columns = s("BWRK_ID;BRELV_ID;PESEL;IMIONA;NAZWISKO;NRODOWE;IMIEOJCA;DATAURODZENIA;"
                                  "OBYWATELSTWO;DATADODANIA;UWAGI;RSTAN;MIEJSCEURODZENIA;WYKSZT;KIER;TYTUL;"
                                  "VALID;PASZPORT;TERYT;MODIFIED");
        // The insert sends no key column.
        DatasetDecl d = writable("RubRubers", s("select * from rub_rubers"), "RUB_RUBERS", "RW_ID;RO_ID", columns, columns);
        d.initial(s("VALID"), s("1"))
            .lookup(s("dtTytul"), s("TYTUL"), s("DT_TYTUL"), s("KOD"), s("TYTUL"));
        c.push_back(dates(d, "DATAURODZENIA;DATADODANIA"));
    }
    c.push_back(address("RubDadr", "RUB_DADR", "DKOD;DMIASTO;DULICAPREFIX;DULICA;DTELEFON;DEMAIL"));
    c.push_back(address("RubKadr", "RUB_KADR", "KKOD;KMIASTO;KULICAPREFIX;KULICA;KTELEFON;KEMAIL"));

    // --- qualification decisions
    {
        const QString join = s("select u.*, r.imiona, r.nazwisko, r.pesel from rub_upraw u"
                               " left join rub_rubers r on r.rw_id = u.rw_id and r.ro_id = u.ro_id");
        // The insert sends no key column: ID is NOT NULL, so a NULL could not reach the trigger
        // that takes the generator's value.
        DatasetDecl all = writable("RubUpraw", join, "RUB_UPRAW", "ID;RO_ID",
                                   s("RW_ID;RO_ID;") + s(DecisionColumns) + s(";PANSTWO_ID"),
                                   s("RW_ID;") + s(DecisionColumns) + s(";PANSTWO_ID"));
        all.initial(s("VALID"), s("1"));
        c.push_back(decisionLookups(all));

        DatasetDecl person = writable("RubOsobaUpraw", join + s(" where u.rw_id = :RW_ID and u.valid = 1"), "RUB_UPRAW",
                                      "ID", s("RW_ID;RO_ID;") + s(DecisionColumns), s("RW_ID;") + s(DecisionColumns));
        person.initial(s("VALID"), s("1"))
            .master(s("RubRubers"));
        c.push_back(decisionLookups(person));
    }
    c.push_back(legalBasis("RubUprawPodstawa", "RUB_UPRAW_PODSTAWA", "ID_UPRAW", "RubUpraw"));

    // --- penalties
    {
        // The insert sends no key column.
        DatasetDecl all = writable("RubKary",
                                   s("select u.*, r.imiona, r.nazwisko, r.pesel from rub_kara u"
                                     " left join rub_rubers r on r.rw_id = u.rw_id and r.ro_id = u.ro_id"),
                                   "RUB_KARA", "ID", s(PenaltyColumns), s(PenaltyColumns));
        all.initial(s("VALID"), s("1"))
            .lookup(s("RodzajKary"), s("RODZAJ_ID"), s("DtKaraRodz"), s("ID"), s("RODZAJ"));
        c.push_back(dates(all, PenaltyDates));

        DatasetDecl person(s("RubOsobaKary"));
        person.select(s("select u.* from rub_kara u where u.rw_id = :RW_ID and u.valid = 1"))
            .table(s("RUB_KARA"))
            .key(s("ID"))
            .writes(s("UD")) // no row is added through the person's list
            .updateColumns(s(PenaltyColumns) + s(";MODIFIED"))
            .master(s("RubRubers"))
            .lookup(s("RodzajKary"), s("RODZAJ_ID"), s("DtKaraRodz"), s("ID"), s("RODZAJ"));
        c.push_back(dates(person, PenaltyDates));
    }
    c.push_back(legalBasis("RubKaryPodstawa", "RUB_KARA_PODSTAWA", "ID_KARA", "RubKary"));

    // --- scanned documents
    c.push_back(writable("RubMedia",
                         s("select u.*, r.imiona, r.nazwisko, r.pesel from rub_media u"
                           " left join rub_rubers r on r.rw_id = u.rw_id and r.ro_id = u.ro_id"),
                         "RUB_MEDIA", "ID", s("RW_ID;RO_ID;ROZMIAR;X;Y;VALID;UWAGI"), s(MediaUpdateColumns))
                    .initial(s("VALID"), s("1")));
    // A new scan takes the next value of RUB_MEDIA_SEQ into ID when the row is started, and the
    // insert stores the row under it: the upload names the image file by that ID before the post,
    // and no other user can be given the same number.
    c.push_back(DatasetDecl(s("RubOsobaMedia"))
                    .select(s("select u.* from rub_media u where u.rw_id = :RW_ID and u.valid = 1"))
                    .table(s("RUB_MEDIA"))
                    .key(s("ID"))
                    .generator(s("RUB_MEDIA_SEQ"))
                    .insertColumns(s("ID;RW_ID;RO_ID;ROZMIAR;X;Y;VALID;UWAGI"))
                    .updateColumns(s(MediaUpdateColumns))
                    .initial(s("VALID"), s("1"))
                    .master(s("RubRubers")));

    // --- legal acts and their links
    {
        const QString columns = s("TEXT_SHORT;TEXT;TYP;VALID;DATA_OD;DATA_DO");
        // PRZEJSCIOWY is read only.
        DatasetDecl d = writable("DtAktyPrawneQuery", s("select distinct * from dt_rub_akty_prawne"),
                                 "DT_RUB_AKTY_PRAWNE", "ID", columns, columns);
        c.push_back(dates(d, "DATA_OD;DATA_DO"));
    }
    {
        DatasetDecl d = actLink("DtRubAktySpec", "DT_RUB_AKTY_SPEC", "ID_AKT;ID_SPEC;DATA_OD;DATA_DO");
        d.lookup(s("dtSpec"), s("ID_SPEC"), s("DtUprSpec"), s("ID"), s("SPECJALNOSC"));
        c.push_back(d);
    }
    {
        DatasetDecl d = actLink("DtRubAktySpecSpja", "DT_RUB_AKTY_SPEC_SPJA", "ID_AKT;ID_SPEC;ID_SPJA;DATA_OD;DATA_DO");
        d.lookup(s("dtSpec"), s("ID_SPEC"), s("DtUprSpec"), s("ID"), s("SPECJALNOSC"))
            .lookup(s("dtSpja"), s("ID_SPJA"), s("DtUprSpja"), s("ID"), s("SPECJALIZACJA"));
        c.push_back(d);
    }
    {
        DatasetDecl d = actLink("DtRubAktySKWZ", "DT_RUB_AKTY_SKWZ",
                                "ID_AKT;ID_SPEC;ID_KIER;ID_WYKSZT;ID_ZAKR;DATA_OD;DATA_DO");
        d.lookup(s("dtSpec"), s("ID_SPEC"), s("DtUprSpec"), s("ID"), s("SPECJALNOSC"))
            .lookup(s("dtKier"), s("ID_KIER"), s("DT_KIER"), s("ID"), s("KIERUNEK"))
            .lookup(s("dtWykszt"), s("ID_WYKSZT"), s("DtWykszt"), s("ID"), s("WYKSZT"))
            .lookup(s("dtZakr"), s("ID_ZAKR"), s("DtUprZakrO"), s("ID"), s("ZAKRES"));
        c.push_back(d);
    }
    {
        DatasetDecl d = actLink("DtRubAktyKara", "DT_RUB_AKTY_KARA", "ID_AKT;ID_KARA_RODZAJ;DATA_OD;DATA_DO");
        d.lookup(s("dtKaraRodzaj"), s("ID_KARA_RODZAJ"), s("DtKaraRodz"), s("ID"), s("RODZAJ"));
        c.push_back(d);
    }

    // --- dictionaries
    const std::pair<const char*, const char*> dictionaries[] = {
        {"DtUprSpec", "select * from dt_rub_upr_spec"},
        {"DtUprSpja", "select * from dt_rub_upr_spja"},
        {"DtUprRodz", "select * from dt_rub_upr_rodz"},
        {"DtUprZakrO", "select * from dt_rub_upr_zakr_o"},
        {"DtUprZakrP", "select * from dt_rub_upr_zakr_p"},
        {"DtWykszt", "select * from dt_rub_wykszt"},
        {"DtUprStatus", "select * from dt_rub_status where typ = 1"},
        {"DtRzeczStatus", "select * from dt_rub_status where typ = 2"},
        {"DtKaraStatus", "select * from dt_rub_status where typ = 3"},
        {"DtKaraRodz", "select * from dt_rub_kara_rodzaj"},
        {"DtDziedzina", "select * from dt_rub_kara_rodzaj"},
        {"RubTerytWoj", "select * from dt_teryt_wojewodztwa order by nazwa"},
    };
    for (const auto& [name, select] : dictionaries)
        c.push_back(dictionary(name, select));

    // --- administrative division below the voivodeships: D is a LIKE pattern (districts,
    // communes) or an exact code (places)
    c.push_back(DatasetDecl(s("RubTerytPow")).select(s("select * from dt_teryt_powiaty where kod like :D order by nazwa")).readOnly());
    c.push_back(DatasetDecl(s("RubTerytGmi")).select(s("select * from dt_teryt_gminy where kod like :D order by nazwa")).readOnly());
    c.push_back(DatasetDecl(s("RubTerytMiej")).select(s("select * from dt_teryt_miejscowosci where kod = :D order by nazwa")).readOnly());

    // --- named lists: the user's own and the administrator account's; the database gives the ID
    c.push_back(writable("RubZdefListy",
                         s("SELECT NAZWA, USERNAME, OPIS, ID FROM RUB_ZDEF_LISTY"
                           " where (username = :USERNAME or username = 'sysdba' or username = 'SYSDBA')"),
                         "RUB_ZDEF_LISTY", "ID", s("NAZWA;USERNAME;OPIS"), s("NAZWA;USERNAME;OPIS")));
    c.push_back(DatasetDecl(s("RubListMembers"))
                    .select(s("SELECT count(*) FROM RUB_LISTY_DANE where id_listy = :MAS_ID"))
                    .readOnly()
                    .master(s("RubZdefListy"))
                    .waitsForScrolling());

    // --- the register windows' scratch query: each statement commits by itself
    c.push_back(DatasetDecl(s("OraTmpQuery")).readOnly());
    return c;
}

} // namespace data
