// The central data module's datasets, one declaration each, grouped as the module's areas are:
// the member list and card, payments and balances, bank statements, users and roles,
// procedures, configuration, lists, dictionaries and the scratch queries.
//
// Every dataset reads and writes on the session "dbBud". Dates and typed values are bound
// parameters; a detail of the member list selects with :WRK_ID and :RELV_ID of its master.
#include "data/MemberListColumns.h"
#include "data/Tdb.h"

#include <utility>

using platform::DatasetDecl;
using platform::FieldType;

namespace data {

namespace {

// The base of nearly every declaration here: both transaction names are the session's, so reads
// and posts share one transaction, and the dataset starts read only. A declaration that stores
// rows adds writes() and the table or statements to write with.
DatasetDecl decl(const char* name, QString select)
{
    DatasetDecl d{QString::fromLatin1(name)};
    d.select(std::move(select)).transaction(Tdb::SessionName(), Tdb::SessionName()).readOnly();
    return d;
}

// A detail of the member list: the member's current rows of a view or table.
DatasetDecl memberDetail(const char* name, const char* from, const char* tail = "")
{
    // The tail is joined straight onto ":RELV_ID", so it has to begin with a space, and it may add
    // conditions as well as an order. For OraCzas the result is "select * from CZAS where WRK_ID =
    // :WRK_ID and RELV_ID = :RELV_ID and END_TIME is null order by ID". The view or table name
    // becomes part of the SQL text, so it must be a constant of this module.
    return decl(name,
                QStringLiteral("select * from %1 where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID%2")
                    .arg(QLatin1StringView(from), QLatin1StringView(tail)))
        .master(QStringLiteral("OraWorkers"))
        .waitsForScrolling();
}

// A read-only dictionary read whole at once.
DatasetDecl dictionary(const char* name, const char* select)
{
    // Without a master or parameters the result is the same for every member, so one read serves
    // all lookups into it. A caller may chain more onto the result, as DT_SZKOL does with its key.
    return decl(name, QString::fromLatin1(select)).fetchAll().keepsCursor();
}

// The columns every payment dataset shows as amounts and looks up as kinds.
DatasetDecl& payments(DatasetDecl& d)
{
    // Reading the lookup's arguments in order: the shown field dtRodzaj takes the row's RODZAJ
    // code, finds it under KOD in OraTableDtWplRodzaj1 and shows that row's RODZAJ text. The
    // function changes the declaration it is given and returns a reference to it, so callers keep
    // it in a local variable and move it out afterwards.
    return d.money(QStringLiteral("KWOTA"))
        .lookup(QStringLiteral("dtRodzaj"), QStringLiteral("RODZAJ"), QStringLiteral("OraTableDtWplRodzaj1"),
                QStringLiteral("KOD"), QStringLiteral("RODZAJ"));
}

// National payments of a member, written by the national office (new ids from the sequence).
DatasetDecl nationalPayments(const char* name, const char* master)
{
    // Only open rows are read, those with no END_TIME, by payment date with the newest first; ID
    // settles payments of the same day. The master passes WRK_ID and RELV_ID, so one function
    // serves both the member card and the bank window.
    DatasetDecl d = decl(name, QStringLiteral("select * from WPLATY_NARV where WRK_ID = :WRK_ID and RELV_ID = "
                                              ":RELV_ID and END_TIME is null order by DATAWPLATY desc, ID desc"));
    // Rows can be inserted and updated but not deleted through this dataset. BEGIN_TIME and
    // END_TIME are kept out of what a post writes. The initial values apply to new rows; VALID '1'
    // matters beyond this table, since OraQueryHistory leaves out rows with VALID '0'.
    d.table(QStringLiteral("WPLATY_NARV"))
        .key(QStringLiteral("ID"))
        .generator(QStringLiteral("wplaty_narv_id_seq"))
        .writes(QStringLiteral("IU"))
        .exclude(QStringLiteral("BEGIN_TIME;END_TIME"))
        .master(QString::fromLatin1(master))
        .initial(QStringLiteral("DOSTEP"), QStringLiteral("x"))
        .initial(QStringLiteral("VALID"), QStringLiteral("1"))
        .initial(QStringLiteral("DW"), QStringLiteral("0"))
        .initial(QStringLiteral("MODIFIED"), 0);
    // payments returns a reference, so without the move the whole declaration would be copied on
    // return.
    return std::move(payments(d));
}

// A member's national balance, of which the national office edits the amount.
DatasetDecl nationalBalance(const char* name, const char* master)
{
    // The member's row has to exist already: with "U" alone an update is possible but no insert,
    // and only KWOTA is written. Unlike SALDO in regionalBalance, SALDO_NARV is read without a
    // condition on END_TIME.
    return decl(name, QStringLiteral("select * from SALDO_NARV where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID"))
        .table(QStringLiteral("SALDO_NARV"))
        .key(QStringLiteral("WRK_ID;RELV_ID"))
        .writes(QStringLiteral("U"))
        .updateColumns(QStringLiteral("KWOTA"))
        .master(QString::fromLatin1(master))
        .money(QStringLiteral("KWOTA"));
}

// The regional balance is shown but not edited, so the declaration stays read only. SALDO also
// keeps closed rows, and the test on END_TIME leaves the one in force.
DatasetDecl regionalBalance(const char* name, const char* master)
{
    return decl(name, QStringLiteral("select * from SALDO where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID and "
                                     "END_TIME is null"))
        .master(QString::fromLatin1(master))
        .money(QStringLiteral("KWOTA"));
}

// The balance less what the member still owes, of one kind of fee.
DatasetDecl balanceLessDue(const char* name, const char* function, const char* table, const char* current)
{
    // With KWOTA 100.00 and 30.00 owed the row shows NIEDOPLATA 30.00 and SALDO 70.00; with 130.00
    // owed SALDO is -30.00. If the function returns NULL the debt counts as 0 and SALDO equals
    // KWOTA. NA_DZIEN is not among the master's columns, so it must be set by the caller; left
    // NULL, the debt is taken as of today. A member without a balance row gives no row at all, not
    // a zero.
    return decl(name, QStringLiteral("select coalesce(%1(WRK_ID, RELV_ID, coalesce(cast(:NA_DZIEN as date), current_date)), 0) "
                                     "as NIEDOPLATA, KWOTA - coalesce(%1(WRK_ID, RELV_ID, coalesce(cast(:NA_DZIEN as date), "
                                     "current_date)), 0) as SALDO from %2 "
                                     "where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID%3")
                          .arg(QLatin1StringView(function), QLatin1StringView(table), QLatin1StringView(current)))
        .master(QStringLiteral("OraWorkers"))
        .waitsForScrolling()
        .money(QStringLiteral("NIEDOPLATA;SALDO"))
        .format(QStringLiteral("NIEDOPLATA"), QStringLiteral("#,##0.00 zł"))
        .format(QStringLiteral("SALDO"), QStringLiteral("#,##0.00 zł"));
}

// The fee tables share one shape, a row per ROK with the amounts VAL, SI and CP, so the
// declarations differ in name and table alone. A new table can use this only if it has all of
// these columns.
DatasetDecl fees(const char* name, const char* table)
{
    return decl(name, QStringLiteral("select * from %1 order by ROK").arg(QLatin1StringView(table)))
        .money(QStringLiteral("VAL;SI;CP"))
        .keepsCursor();
}

// A procedure of the server, run as a select of the function.
DatasetDecl procedure(const char* name, const char* call)
{
    // Opening such a dataset executes the function, with whatever it changes on the server, so it
    // must not be opened just to look at it. Tdb::ExecProc does the opening after the caller has
    // set the parameters. A call whose result is read by name carries "as RESULT"; without an
    // alias PostgreSQL names the column after the function.
    return decl(name, QStringLiteral("select ") + QLatin1StringView(call)).keepsCursor();
}

} // namespace

// The one list of the member list's columns, used both for the statement text and for the column
// list of OraWorkers, so the two cannot drift apart. The alias l belongs to a source that the
// member query joins after WORKERS_; without that join the l columns do not resolve. Aliases
// become field names: "l.dlug as dlugOk" is the field DLUGOK that the money format of OraWorkers
// names.
const QStringList& CentralMemberListColumns()
{
    static const QStringList columns = {
        QStringLiteral("WORKERS_.NR_IDENT"), QStringLiteral("WORKERS_.WRK_ID"), QStringLiteral("WORKERS_.NAZWISKO"),
        QStringLiteral("WORKERS_.IMIONA"), QStringLiteral("WORKERS_.PESEL"), QStringLiteral("WORKERS_.STAN"),
        QStringLiteral("WORKERS_.RELV_ID"), QStringLiteral("WORKERS_.DATAWAZNOSCI"),
        QStringLiteral("WORKERS_.DATAWAZNOSCI_UBEZP"), QStringLiteral("WORKERS_.DATAWAZNOSCI_OD"),
        QStringLiteral("WORKERS_.DATAWAZNOSCI_UBEZP_OD"), QStringLiteral("WORKERS_.DATAPRZYJECIA"),
        QStringLiteral("WORKERS_.UNAME"), QStringLiteral("l.WYDRUK as localWydruk"), QStringLiteral("l.dlug as dlugOk"),
        QStringLiteral("l.dlug_k as dlugK"), QStringLiteral("l.saldo"), QStringLiteral("l.saldo_k"),
        QStringLiteral("l.internet"),
    };
    return columns;
}

QString Tdb::MemberSelect()
{
    // Ends right after "WORKERS_" with no space, so whatever is appended, a join or a condition,
    // has to bring its own leading space.
    return QStringLiteral("select ") + CentralMemberListColumns().join(QStringLiteral(", "))
        + QStringLiteral(" from WORKERS_");
}

// Datasets refer to each other by name, as masters and as lookups, and may name one that is
// declared further down, as OraWorkers does with DT_STAN. Tdb::bindEvents also asks for several by
// name and throws when one is not found, so renaming a dataset means changing its lists, the
// masters and lookups here, and TdbDataSourceDataset. The order of the declarations is the order
// in which Tdb::DatasetNames lists them.
std::vector<DatasetDecl> TdbCatalogue()
{
    const QString ymd = QStringLiteral("yyyy-mm-dd");
    // OraWorkers comes first and is the master of the member details: they bind :WRK_ID and
    // :RELV_ID from its current row, so both columns must stay in its select, whatever else the
    // member query changes.
    std::vector<DatasetDecl> c;

    // --- member list and member card
    c.push_back(decl("OraWorkers", Tdb::MemberSelect())
                    .select(CentralMemberListColumns(), QStringLiteral(" from WORKERS_"))
                    .key(QStringLiteral("WRK_ID;RELV_ID"))
                    .packet(4)
                    .keepsSort()
                    .money(QStringLiteral("DLUGOK;DLUGK;SALDO;SALDO_K"))
                    .caption(QStringLiteral("NR_IDENT"), QStringLiteral("Nr"))
                    .format(QStringLiteral("DATAWAZNOSCI"), ymd)
                    .format(QStringLiteral("DATAWAZNOSCI_UBEZP"), ymd)
                    .format(QStringLiteral("DATAWAZNOSCI_OD"), ymd)
                    .format(QStringLiteral("DATAWAZNOSCI_UBEZP_OD"), ymd)
                    .format(QStringLiteral("DATAPRZYJECIA"), ymd)
                    .lookup(QStringLiteral("dtStan"), QStringLiteral("STAN"), QStringLiteral("DT_STAN"),
                            QStringLiteral("KOD"), QStringLiteral("STAN")));
    // The member's whole row, with the texts of his title and district, as the member tab shows them.
    c.push_back(memberDetail("OraWorkersW", "WORKERS_")
                    .lookup(QStringLiteral("dtTytul"), QStringLiteral("TYTUL"), QStringLiteral("DT_TYTUL"),
                            QStringLiteral("KOD"), QStringLiteral("TYTUL"))
                    .lookup(QStringLiteral("dtRejon"), QStringLiteral("REJON"), QStringLiteral("DT_REJON"),
                            QStringLiteral("KOD"), QStringLiteral("REJON")));
    // The address datasets differ in name and view alone. The pair OraKAdr and KADR_, for example,
    // gives "select * from KADR_ where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID", with the PANSTWO
    // code shown as text from DT_PANSTWO.
    for (const auto& [name, view] : {std::pair{"OraDAdr", "DADR_"}, std::pair{"OraKAdr", "KADR_"},
                                     std::pair{"OraPAdr", "PADR_"}, std::pair{"OraCAdr", "CADR_"}})
        c.push_back(memberDetail(name, view)
                        .lookup(QStringLiteral("dtPanstwo"), QStringLiteral("PANSTWO"), QStringLiteral("DT_PANSTWO"),
                                QStringLiteral("KOD"), QStringLiteral("PANSTWO")));
    // PostgreSQL sorts NULL first in a descending order, so a row without DATAWYDANIA stands above
    // the newest dated one. The same holds for the other details here that sort by a date
    // descending without "nulls last".
    c.push_back(memberDetail("OraUprawnienia", "UPRAWNIENIA_", " order by DATAWYDANIA desc, ID")
                    .lookup(QStringLiteral("dtSpecjalnosc"), QStringLiteral("SPECJALNOSC"), QStringLiteral("DtUprSpec"),
                            QStringLiteral("KOD"), QStringLiteral("SPECJALNOSC"))
                    .lookup(QStringLiteral("dtSpecjalizacja"), QStringLiteral("SPECJALIZACJA"),
                            QStringLiteral("DtUprSpja"), QStringLiteral("KOD"), QStringLiteral("SPECJALIZACJA"))
                    // the name the qualifications tab shows it by
                    .lookup(QStringLiteral("dtSpja"), QStringLiteral("SPECJALIZACJA"), QStringLiteral("DtUprSpja"),
                            QStringLiteral("KOD"), QStringLiteral("SPECJALIZACJA"))
                    .lookup(QStringLiteral("dtRodzaj"), QStringLiteral("RODZAJ"), QStringLiteral("DtUprRodz"),
                            QStringLiteral("KOD"), QStringLiteral("RODZAJ"))
                    .lookup(QStringLiteral("dtZakres"), QStringLiteral("ZAKRES"), QStringLiteral("DtUprZakr"),
                            QStringLiteral("KOD"), QStringLiteral("ZAKRES"))
                    .lookup(QStringLiteral("dtTyp"), QStringLiteral("TYP"), QStringLiteral("DT_UPR_TYP"),
                            QStringLiteral("KOD"), QStringLiteral("TYP")));
    // RODZAJ is a code from DT_STAN here, not from a dictionary of its own: OraTableDtZawiesz
    // reads DT_STAN, which is why the text shown comes from its STAN column.
    c.push_back(memberDetail("OraZawiesz", "ZAWIESZ_", " order by DATA_OD desc, ID")
                    .money(QStringLiteral("DLUG;DLUG_K"))
                    .lookup(QStringLiteral("dtRodzaj"), QStringLiteral("RODZAJ"), QStringLiteral("OraTableDtZawiesz"),
                            QStringLiteral("KOD"), QStringLiteral("STAN")));
    // Three lookups follow the same ID into DT_SZKOL, each bringing back one column. They depend
    // on DT_SZKOL selecting DATA, OPIS and ORGANIZATOR.
    c.push_back(memberDetail("OraSzkol", "SZKOL_", " order by IDX")
                    .lookup(QStringLiteral("dtData"), QStringLiteral("ID"), QStringLiteral("DT_SZKOL"),
                            QStringLiteral("ID"), QStringLiteral("DATA"))
                    .lookup(QStringLiteral("dtOpis"), QStringLiteral("ID"), QStringLiteral("DT_SZKOL"),
                            QStringLiteral("ID"), QStringLiteral("OPIS"))
                    .lookup(QStringLiteral("dtOrganizator"), QStringLiteral("ID"), QStringLiteral("DT_SZKOL"),
                            QStringLiteral("ID"), QStringLiteral("ORGANIZATOR")));
    // Opening or scrolling this dataset reaches Tdb::notify, which refreshes the window's
    // correspondence buttons; OraCzas has the same effect.
    c.push_back(memberDetail("OraTableKoresp", "KORESP_", " order by DATAWYSLANIA desc, ID")
                    .key(QStringLiteral("ID"))
                    .lookup(QStringLiteral("dtRodzaj"), QStringLiteral("RODZAJ"), QStringLiteral("DT_KOR_RODZAJ"),
                            QStringLiteral("KOD"), QStringLiteral("RODZAJ")));
    c.push_back(memberDetail("OraZasw", "ZASW_", " order by DATADRUKU desc, ID desc"));
    // CZAS is read directly, so the condition on END_TIME has to stand in the tail. The lookup
    // compares two fields in pairs, CZ_ID with ID and DOSTEP with DOSTEP, because a title in
    // DT_CZAS is identified by both; ID alone could find the title of another DOSTEP.
    c.push_back(memberDetail("OraCzas", "CZAS", " and END_TIME is null order by ID")
                    .key(QStringLiteral("ID"))
                    .lookup(QStringLiteral("dtCzasName"), QStringLiteral("CZ_ID;DOSTEP"), QStringLiteral("DT_CZAS"),
                            QStringLiteral("ID;DOSTEP"), QStringLiteral("TYTUL")));
    c.push_back(memberDetail("OraZawod", "ZAWOD_", " order by ID")
                    .lookup(QStringLiteral("dtZawod"), QStringLiteral("ZAWOD"), QStringLiteral("DT_ZAWOD"),
                            QStringLiteral("KOD"), QStringLiteral("ZAWOD")));
    c.push_back(memberDetail("OraJezyki", "JEZYKI_", " order by ID")
                    .lookup(QStringLiteral("dtJezyk"), QStringLiteral("JEZYK"), QStringLiteral("DT_JEZYK"),
                            QStringLiteral("KOD"), QStringLiteral("JEZYK"))
                    .lookup(QStringLiteral("dtJezykPoziom"), QStringLiteral("POZIOM"), QStringLiteral("DT_JEZYK_POZIOM"),
                            QStringLiteral("KOD"), QStringLiteral("POZIOM")));
    c.push_back(memberDetail("OraTableZapomogi", "ZAPOMOGI_", " order by DATA_WYPLATY desc, ID")
                    .money(QStringLiteral("KWOTA_WYPLATY")));
    c.push_back(memberDetail("OraPortalInfo", "PORTAL_USERS", " order by ID").key(QStringLiteral("ID")));
    // Insurance periods: written through the view of current rows; a row is (ID, RELV_ID).
    c.push_back(memberDetail("OraUbezp", "UBEZP_", " order by OKRES_DO desc, VALID desc, ID")
                    .table(QStringLiteral("UBEZP_"))
                    .key(QStringLiteral("ID;RELV_ID"))
                    .generator(QStringLiteral("ubezp_id_seq"))
                    .writes(QStringLiteral("IU"))
                    .exclude(QStringLiteral("BEGIN_TIME;END_TIME"))
                    .money(QStringLiteral("ZAKRES;SKLADKI"))
                    .initial(QStringLiteral("NARV_AKCPT"), QStringLiteral("0"))
                    .initial(QStringLiteral("IND"), QStringLiteral("0"))
                    .initial(QStringLiteral("VALID"), QStringLiteral("1"))
                    .initial(QStringLiteral("MODIFIED"), 0));
    // Takes the row with the member's highest ID, which need not be the one with the latest
    // DATADRUKU that OraZasw lists first. A member with no row in ZASW_ makes max(ID) NULL, the
    // comparison then holds for nothing and the dataset is empty.
    c.push_back(decl("OraDataZasw", QStringLiteral(
                         "select DATAWYDANIA, DATADRUKU from ZASW_ where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID "
                         "and ID = (select max(ID) from ZASW_ where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID)"))
                    .master(QStringLiteral("OraWorkers"))
                    .waitsForScrolling()
                    .keepsCursor());
    // The debts come from the member's latest valid suspension, latest meaning the highest ID
    // among rows with VALID '1'. With IDs 4 (valid), 7 (valid) and 9 (not valid) row 7 is read. A
    // member with no valid suspension gives no row, so a reader must treat an empty dataset apart
    // from a debt of zero.
    c.push_back(decl("OraDebts", QStringLiteral(
                         "select z.DLUG, z.DLUG_K, z.WRK_ID, z.RELV_ID from ZAWIESZ_ z where z.WRK_ID = :WRK_ID "
                         "and z.RELV_ID = :RELV_ID and z.ID = (select max(ID) from ZAWIESZ_ where WRK_ID = z.WRK_ID "
                         "and RELV_ID = z.RELV_ID and VALID = '1')"))
                    .master(QStringLiteral("OraWorkers"))
                    .waitsForScrolling()
                    .staysOpen()
                    .money(QStringLiteral("DLUG;DLUG_K"))
                    .keepsCursor());
    // The member's periods: fees, insurance and suspensions, newest first. Column "1" is the
    // kind of period, column "2" the kind of a suspension.
    c.push_back(decl("OraQueryHistory", QStringLiteral(
                         "select WRK_ID, RELV_ID, OKRES_OD, OKRES_DO, 1 as \"1\", 0 as \"2\" from WPLATY "
                         "where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID and END_TIME is null and coalesce(VALID, '1') <> '0' and RODZAJ in (2, 5) "
                         "union select WRK_ID, RELV_ID, OKRES_OD, OKRES_DO, 2, 0 from WPLATY_NARV "
                         "where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID and END_TIME is null and coalesce(VALID, '1') <> '0' and RODZAJ in (3, 6) "
                         "union select WRK_ID, RELV_ID, OKRES_OD, OKRES_DO, 3, 0 from UBEZP "
                         "where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID and END_TIME is null and coalesce(VALID, '1') <> '0' "
                         "union select WRK_ID, RELV_ID, DATA_OD, DATA_DO, 4, cast(RODZAJ as integer) from ZAWIESZ "
                         "where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID and END_TIME is null and coalesce(VALID, '1') <> '0' "
                         "order by 3 desc nulls last"))
                    .master(QStringLiteral("OraWorkers"))
                    .waitsForScrolling()
                    .keepsCursor());
    // The member's earlier numbers, walking back from :NR_IDENT.
    c.push_back(decl("OraNumHist", QStringLiteral("select NR_IDENT, DATA from num_hist(:NR_IDENT) order by DATA desc"))
                    .keepsCursor());
    // The task list: its text comes from the member query; this one lists nothing until the
    // dates are given.
    c.push_back(decl("OraTasks", QStringLiteral(
                         "select NR_IDENT, WRK_ID, RELV_ID, NAZWISKO, IMIONA, PESEL, DATAWAZNOSCI, 1 as \"1\" "
                         "from WORKERS_ where STAN = 1 and DATAWAZNOSCI <= :D1 "
                         "union all select NR_IDENT, WRK_ID, RELV_ID, NAZWISKO, IMIONA, PESEL, DATAWAZNOSCI_UBEZP, 2 "
                         "from WORKERS_ where STAN = 1 and DATAWAZNOSCI_UBEZP <= :D2 order by 7, 1"))
                    .keepsCursor());

    // --- payments, balances and limits of the current member
    {
        // The regional payments are shown without being written here: nothing in this declaration
        // lifts the read-only state set by decl. They are built in a local variable because
        // payments takes a reference that a temporary cannot bind to.
        DatasetDecl d = memberDetail("OraWplaty", "WPLATY_", " order by DATAWPLATY desc, ID desc");
        // lp is not a column of WPLATY_, so it is declared as calculated with its own type.
        d.key(QStringLiteral("ID")).calculated(QStringLiteral("lp"), FieldType::Integer);
        c.push_back(std::move(payments(d)));
    }
    // The editable national payments of the member card. Their posts are guarded by the
    // synchronisation switch under this name in Tdb.cpp, as are those of OraBankWpl_, which reads
    // the same table for the member found from a bank line.
    c.push_back(nationalPayments("OraWplaty_", "OraWorkers"));
    c.push_back(regionalBalance("OraSaldo", "OraWorkers"));
    c.push_back(nationalBalance("OraSaldoNarv", "OraWorkers"));
    // The pair OraSD and OraSDNarv computes regional and national arrears in the same way. SALDO
    // needs the extra condition to drop closed rows, and it begins with a space because it follows
    // ":RELV_ID" directly; SALDO_NARV takes none.
    c.push_back(balanceLessDue("OraSD", "f_niedoplata_okregowa_fw", "SALDO", " and END_TIME is null"));
    c.push_back(balanceLessDue("OraSDNarv", "f_niedoplata_krajowa_fw", "SALDO_NARV", ""));
    // The member's limits: the national office sets NOWPL; the debts are shown.
    c.push_back(decl("OraLocalLimits", QStringLiteral("select WRK_ID, NOWPL, RELV_ID, DLUG, DLUG_K from LOCALLIMITS "
                                                      "where WRK_ID = :WRK_ID and RELV_ID = :RELV_ID"))
                    .table(QStringLiteral("LOCALLIMITS"))
                    .key(QStringLiteral("WRK_ID;RELV_ID"))
                    .writes(QStringLiteral("U"))
                    .updateColumns(QStringLiteral("NOWPL"))
                    .master(QStringLiteral("OraWorkers"))
                    .money(QStringLiteral("DLUG;DLUG_K"))
                    .keepsCursor());

    // --- bank statement lines and their allocation
    c.push_back(decl("OraWplWyciagi", QStringLiteral("select DATA, FILENAME, RELV_ID, BEGIN_TIME, END_TIME "
                                                     "from WPL_WYCIAGI where FILENAME = :FILENAME"))
                    .table(QStringLiteral("WPL_WYCIAGI"))
                    .writes(QStringLiteral("I"))
                    .insertColumns(QStringLiteral("DATA;FILENAME;RELV_ID"))
                    .noReread());
    // The range includes DATA_OD and excludes DATA_DO. For the whole of March the parameters are 1
    // March and 1 April; with 31 March as the end, the lines of that day would be left out. Unlike
    // the payments, bank lines can also be deleted here. New lines start with zeros in UBEZP,
    // ZATW, PRZYDZ and MODIFIED.
    c.push_back(decl("OraWplBank", QStringLiteral("select * from WPL_BANK where DATA >= :DATA_OD and DATA < :DATA_DO "
                                                  "order by DATA, ID"))
                    .table(QStringLiteral("WPL_BANK"))
                    .key(QStringLiteral("ID"))
                    .generator(QStringLiteral("wpl_bank_id_seq"))
                    .writes(QStringLiteral("IUD"))
                    .money(QStringLiteral("KWOTA"))
                    .initial(QStringLiteral("UBEZP"), 0)
                    .initial(QStringLiteral("ZATW"), 0)
                    .initial(QStringLiteral("PRZYDZ"), 0)
                    .initial(QStringLiteral("MODIFIED"), 0)
                    .lookup(QStringLiteral("dtRodzaj"), QStringLiteral("RODZAJ"), QStringLiteral("OraTableDtWplRodzaj1"),
                            QStringLiteral("KOD"), QStringLiteral("RODZAJ")));
    // Finds the member whose KONTO_KR equals the KONTO of the current bank line. It is the middle
    // link of a chain: the line selects the member, and the member selects the payments and
    // balances declared below. A line whose account matches nobody leaves this dataset empty, and
    // with it there is no member for them to follow.
    c.push_back(decl("OraBankWrkW", QStringLiteral("select * from WORKERS_ where KONTO_KR = :KONTO"))
                    .master(QStringLiteral("OraWplBank"))
                    .lookup(QStringLiteral("dtStan"), QStringLiteral("STAN"), QStringLiteral("DT_STAN"),
                            QStringLiteral("KOD"), QStringLiteral("STAN")));
    {
        // The same source as OraWplaty but under the bank line's member, and with a different tie
        // rule: payments of one day are ordered by RODZAJ descending, not by ID.
        DatasetDecl d = decl("OraBankWpl", QStringLiteral("select * from WPLATY_ where WRK_ID = :WRK_ID and "
                                                          "RELV_ID = :RELV_ID order by DATAWPLATY desc, RODZAJ desc"));
        d.key(QStringLiteral("ID")).master(QStringLiteral("OraBankWrkW"));
        c.push_back(std::move(payments(d)));
    }
    // These three repeat the member card's payments and balances for the member of the bank line.
    // Keeping them apart from the OraWorkers details lets the bank window move through its lines
    // without moving the member list.
    c.push_back(nationalPayments("OraBankWpl_", "OraBankWrkW"));
    c.push_back(regionalBalance("OraBankSaldo", "OraBankWrkW"));
    c.push_back(nationalBalance("OraBankSaldoNarv", "OraBankWrkW"));

    // --- users, roles, privileges and logs
    c.push_back(decl("OraTableUsers", QStringLiteral("select * from USERS_NARV order by USERNAME"))
                    .keepsCursor()
                    .lookup(QStringLiteral("dtRoles"), QStringLiteral("DROLE"), QStringLiteral("OraRoles"),
                            QStringLiteral("ROLE_ID"), QStringLiteral("ROLE_NAME")));
    // Only existing roles can be changed, found by ROLE_ID, and ID is kept out of the update. The
    // dataset also serves OraTableUsers as a dictionary, turning DROLE into ROLE_NAME, and
    // RolesPrivs as its master.
    c.push_back(decl("OraRoles", QStringLiteral("select * from ROLES_NARV order by ROLE_ID"))
                    .table(QStringLiteral("ROLES_NARV"))
                    .key(QStringLiteral("ROLE_ID"))
                    .writes(QStringLiteral("U"))
                    .exclude(QStringLiteral("ID"))
                    .keepsCursor());
    c.push_back(decl("DT_PRIVS", QStringLiteral("select * from PRIVS_NARV order by ID")).keepsCursor());
    // The select joins in DESCR from another table, so the three write statements are spelled out
    // and touch roles_privs_narv alone. :OLD_ID is the key as it was read and :ID the key of a new
    // row, taken from the sequence. The left join keeps a role's privilege in the list even when
    // privs_narv has no entry for it, with DESCR then NULL.
    c.push_back(decl("RolesPrivs", QStringLiteral("select p.*, a.DESCR from roles_privs_narv p left join privs_narv a "
                                                  "on a.priv = p.priv where p.role_id = :ROLE_ID order by p.ID"))
                    .key(QStringLiteral("ID"))
                    .generator(QStringLiteral("roles_privs_narv_id_seq"))
                    .writes(QStringLiteral("IUD"))
                    .insertStatement(QStringLiteral("insert into roles_privs_narv (ID, PRIV, ROLE_ID) "
                                                    "values (:ID, :PRIV, :ROLE_ID)"))
                    .updateStatement(QStringLiteral("update roles_privs_narv set PRIV = :PRIV, ROLE_ID = :ROLE_ID "
                                                    "where ID = :OLD_ID"))
                    .deleteStatement(QStringLiteral("delete from roles_privs_narv where ID = :OLD_ID"))
                    .master(QStringLiteral("OraRoles"))
                    .fetchAll()
                    .keepsCursor());
    // Newest events first, with ID settling those of the same moment. The chamber's short name is
    // looked up in DT_IZBY, so the select has to keep RELV_ID.
    c.push_back(decl("OraTableLogs", QStringLiteral("select ID, EVENT_TIME, TABLE_NAME, USER_NAME, OPERATION, RELV_ID, "
                                                    "BEGIN_TIME, END_TIME, WRK_ID, DOSTEP from LOGS_ "
                                                    "order by EVENT_TIME desc, ID desc"))
                    .keepsCursor()
                    .lookup(QStringLiteral("dtIzba"), QStringLiteral("RELV_ID"), QStringLiteral("DT_IZBY"),
                            QStringLiteral("RELV_ID"), QStringLiteral("SKROT")));

    // --- procedures
    c.push_back(procedure("OraAddUser", "sys.adduser(:UNAME, :HASH, :PASS, :NAME, :SURNAME, :DROLE)"));
    // Takes the parameters of OraAddUser and PASSCHANGE after them. Tdb::Scrub finds these two
    // datasets by name and masks the values of their PASS and HASH parameters in error texts, so a
    // renamed dataset or parameter has to be changed there too, or its value would reach the log.
    c.push_back(procedure("OraModifyUser",
                          "sys.modifyuser(:UNAME, :HASH, :PASS, :NAME, :SURNAME, :DROLE, :PASSCHANGE)"));
    // The alias gives the answer a fixed field name: after ExecProc the caller reads RESULT from
    // the one row.
    c.push_back(procedure("OraCheckUser", "sys.checkuser(:UNAME) as RESULT"));
    // No alias here, so the column carries the function's own name, and code that looks for a
    // field RESULT will not find it.
    c.push_back(procedure("OraDelUser", "sys.deluser(:UNAME)"));
    c.push_back(procedure("OraGrantNecessaryPrivs", "sys.grantNecessaryPrivs(:UNAME)"));
    c.push_back(procedure("OraRevokeNecessaryPrivs", "sys.revokeNecessaryPrivs(:UNAME)"));
    c.push_back(procedure("OraSetWorkers", "drav.SET_WORKERS(:WID, :OID)"));
    // The amount stands between the two ids, so the parameter order differs from SET_WORKERS
    // above. The cast fixes the type of :NSALDO as numeric, so the server resolves the function by
    // that type whatever form the value is bound in. The result is read as RESULT.
    c.push_back(procedure("OraSetWorkersNarv", "drav.SET_WORKERS_NARV2(:WID, cast(:NSALDO as numeric), :OID) as RESULT"));

    // --- configuration
    c.push_back(decl("DT_SYSTEM", QStringLiteral("select * from DT_SYSTEM order by RELV_ID"))
                    .table(QStringLiteral("DT_SYSTEM"))
                    .key(QStringLiteral("RELV_ID"))
                    .writes(QStringLiteral("U"))
                    .fetchAll());
    // The dataset's name has a DT_ prefix that its table does not have, so SQL written against
    // this table must use SYSTEM_CONFIG_BK. Rows can be updated, not added or removed.
    c.push_back(decl("DT_SYSTEM_CONFIG_BK", QStringLiteral("select * from SYSTEM_CONFIG_BK"))
                    .table(QStringLiteral("SYSTEM_CONFIG_BK"))
                    .key(QStringLiteral("ID"))
                    .writes(QStringLiteral("U")));
    // Ordering by PARAM and then ID keeps the rows of one parameter together and in a steady
    // order.
    c.push_back(decl("OraTableGlobalParams", QStringLiteral("select * from GLOBAL_PARAMS order by PARAM, ID")).keepsCursor());
    c.push_back(fees("OraTableSkladkiNARV", "SKLADKI_NARV"));
    c.push_back(fees("OraTableSkladkiRELV", "SKLADKI_RELV"));
    c.push_back(fees("OraTableSkladkiUbezp", "SKLADKI_UBEZP"));
    c.push_back(fees("OraTableSkladkiWpisowe", "SKLADKI_WPISOWE"));
    // Read by Tdb::IsWriteAllowedCentral, which closes and reopens it for every guarded post. It
    // is separate from OraUseModified so that this does not close the dataset in which the switch
    // is edited. Only the first row counts there, so the order by ID decides which row is the
    // switch.
    c.push_back(decl("UseModified", QStringLiteral("select SWITCHER from USE_MODIFIED order by ID")).keepsCursor());
    // The editable side of the switch; a post writes SWITCHER and no other column. It must stay
    // out of the guarded list in Tdb.cpp: guarded, a switch set to 0 would refuse the very post
    // that sets it back to 1.
    c.push_back(decl("OraUseModified", QStringLiteral("select * from USE_MODIFIED order by ID"))
                    .table(QStringLiteral("USE_MODIFIED"))
                    .key(QStringLiteral("ID"))
                    .writes(QStringLiteral("U"))
                    .updateColumns(QStringLiteral("SWITCHER"))
                    .keepsCursor());

    // --- named lists: the user's own and the schema owner's
    c.push_back(decl("OraZdefListy", QStringLiteral("select * from zdef_listy where username = :USERNAME "
                                                    "or username = 'drav' order by NAZWA, ID"))
                    .key(QStringLiteral("ID"))
                    .generator(QStringLiteral("zdef_listy_id_seq"))
                    .writes(QStringLiteral("IUD"))
                    .insertStatement(QStringLiteral("insert into zdef_listy (id, nazwa, opis, username) "
                                                    "values (:ID, :NAZWA, :OPIS, :USERNAME)"))
                    // A list is renamed only while it still holds what was read.
                    .table(QStringLiteral("zdef_listy"))
                    .updateColumns(QStringLiteral("NAZWA;OPIS"))
                    .deleteStatement(QStringLiteral("delete from zdef_listy where id = :OLD_ID"))
                    .keepsCursor());
    // The number of members on the current list (only its own rows).
    c.push_back(decl("OraListMembers", QStringLiteral("select count(*) as COUNT from listy_dane where id_listy = :ID"))
                    .master(QStringLiteral("OraZdefListy"))
                    .waitsForScrolling()
                    .keepsCursor());

    // --- dictionaries
    c.push_back(dictionary("DT_IZBY", "select RELV_ID, SKROT, NAZWA from DT_IZBY order by RELV_ID"));
    c.push_back(dictionary("DT_STAN", "select KOD, STAN from DT_STAN order by KOD"));
    // The same rows as DT_STAN under a second name, for the suspensions' lookup. Each dataset has
    // its own current row, so moving in one does not move the other.
    c.push_back(dictionary("OraTableDtZawiesz", "select KOD, STAN from DT_STAN order by KOD"));
    // Not a dictionary but a detail: it holds the one state that matches STAN of the current
    // OraWorkersW row, and it changes with that row. For the text of an arbitrary code use
    // DT_STAN.
    c.push_back(decl("OraTableDtStanWorkers", QStringLiteral("select KOD, STAN from DT_STAN where KOD = :STAN"))
                    .master(QStringLiteral("OraWorkersW"))
                    .keepsCursor());
    c.push_back(dictionary("OraTableDtFunkcja", "select KOD, FUNKCJA, RELV_ID from DT_FUNKCJA where relv_id = 'n' "
                                                "order by KOD"));
    // The four DtUpr datasets serve the lookups of OraUprawnienia. The DT_UPR ones below with the
    // same statements are separate datasets, so a list that scrolls through those leaves the
    // lookups' rows alone. A change to one statement usually belongs in its twin as well.
    c.push_back(dictionary("DtUprSpec", "select KOD, SPECJALNOSC from DT_UPR_SPEC order by KOD"));
    c.push_back(dictionary("DtUprSpja", "select KOD, SPECJALIZACJA from DT_UPR_SPJA order by KOD"));
    c.push_back(dictionary("DtUprRodz", "select KOD, RODZAJ from DT_UPR_RODZ order by KOD"));
    c.push_back(dictionary("DtUprZakr", "select KOD, ZAKRES from DT_UPR_ZAKR order by KOD"));
    c.push_back(dictionary("DT_UPR_SPEC", "select KOD, SPECJALNOSC from DT_UPR_SPEC order by KOD"));
    c.push_back(dictionary("DT_UPR_SPJA", "select KOD, SPECJALIZACJA from DT_UPR_SPJA order by KOD"));
    c.push_back(dictionary("DT_UPR_RODZ", "select KOD, RODZAJ from DT_UPR_RODZ order by KOD"));
    c.push_back(dictionary("DT_UPR_ZAKR", "select KOD, ZAKRES from DT_UPR_ZAKR order by KOD"));
    c.push_back(dictionary("DT_UPR_TYP", "select KOD, TYP from DT_UPR_TYP order by KOD"));
    // Follows the current payment of OraWplaty and holds just that payment's kind. The lookup in
    // payments therefore uses OraTableDtWplRodzaj1 below, which holds the kinds of all the other
    // rows in the grid too.
    c.push_back(decl("OraTableDtWplRodzaj", QStringLiteral("select KOD, RODZAJ from DT_WPL_RODZAJ where KOD = :RODZAJ"))
                    .master(QStringLiteral("OraWplaty"))
                    .keepsCursor());
    c.push_back(dictionary("OraTableDtWplRodzaj1", "select KOD, RODZAJ from DT_WPL_RODZAJ order by KOD"));
    // Restricted to kinds with NARV '1', so it does not cover every code a stored payment may
    // have. It cannot replace OraTableDtWplRodzaj1 in a lookup: a payment of another kind would
    // find no text.
    c.push_back(dictionary("DT_WPL_RODZAJ_CB", "select KOD, RODZAJ from DT_WPL_RODZAJ where NARV = '1' order by KOD"));
    c.push_back(dictionary("DT_UBEZP_RODZAJ", "select KOD, RODZAJ from DT_UBEZP_RODZAJ order by KOD"));
    c.push_back(dictionary("DT_KOR_RODZAJ", "select KOD, RODZAJ from DT_KOR_RODZAJ order by KOD"));
    // Selects all columns because OraSzkol takes three of them through its lookups. The key is ID,
    // as this table has no KOD in use here.
    c.push_back(dictionary("DT_SZKOL", "select * from DT_SZKOL order by DATA desc, ID").key(QStringLiteral("ID")));
    // Reads DT_CZAS_, not a table of the dataset's own name. ID and DOSTEP together are the key,
    // matching the two-field lookup of OraCzas; having both at the end of the order keeps equal
    // titles in a fixed sequence.
    c.push_back(dictionary("DT_CZAS", "select ID, WYDAWNICTWO, TYTUL, RODZAJ, UWAGI, DOSTEP, RELV_ID, UNAME from DT_CZAS_ "
                                      "order by TYTUL, ID, DOSTEP")
                    .key(QStringLiteral("ID;DOSTEP")));
    c.push_back(dictionary("DT_CZAS_RODZ", "select KOD, RODZAJ from DT_CZAS_RODZAJ order by KOD"));
    c.push_back(dictionary("OraTableDtTytul", "select KOD, TYTUL from DT_TYTUL order by KOD"));
    // Repeats OraTableDtTytul under the name that the dtTytul lookup of OraWorkersW uses; removing
    // it as a duplicate would break that lookup.
    c.push_back(dictionary("DT_TYTUL", "select KOD, TYTUL from DT_TYTUL order by KOD"));
    c.push_back(dictionary("DT_REJON", "select KOD, REJON from DT_REJON order by KOD"));
    // The dictionary behind the country text of the four address datasets. DtPanstwo below is a
    // second, independent dataset over the same rows.
    c.push_back(dictionary("DT_PANSTWO", "select KOD, PANSTWO from DT_PANSTWO order by KOD"));
    c.push_back(dictionary("DtPanstwo", "select KOD, PANSTWO from DT_PANSTWO order by KOD"));
    c.push_back(dictionary("DT_JEZYK", "select KOD, JEZYK from DT_JEZYK order by KOD"));
    c.push_back(dictionary("DT_JEZYK_POZIOM", "select KOD, POZIOM from DT_JEZYK_POZIOM order by KOD"));
    c.push_back(dictionary("DT_ZAWOD", "select KOD, ZAWOD from DT_ZAWOD order by KOD"));
    // This dictionary and the two after it are identified by ID where the others use KOD, so each
    // states its key.
    c.push_back(dictionary("DT_WYKSZT", "select ID, WYKSZT from DT_WYKSZT order by ID").key(QStringLiteral("ID")));
    c.push_back(dictionary("DT_KIER", "select ID, KIERUNEK from DT_KIERUNEK order by ID").key(QStringLiteral("ID")));
    c.push_back(dictionary("DT_ORGAN", "select ID, NAZWA, MIEJSCE, RELV_ID_ from DT_ORGAN order by ID")
                    .key(QStringLiteral("ID")));

    // --- scratch queries: their callers give the text
    c.push_back(decl("OraTmpQuery", QStringLiteral("select 1")).keepsCursor());
    // The text is a valid statement that stands until a caller sets a real one. A report needs
    // this dataset and not OraTmpQuery, because any OraScalarText call made while the report runs
    // replaces the statement and rows of OraTmpQuery.
    c.push_back(decl("ibqReport", QStringLiteral("select 1")));
    return c;
}

// StatTmp is built by hand and not with decl, since decl ties a dataset to the session on dbBud.
// On its own connection a statistics query does not run inside the session's transaction.
// Tdb::bindEvents walks the main catalogue alone, so this dataset gets no lookup resolver and no
// display rules.
std::vector<DatasetDecl> TdbStatCatalogue()
{
    std::vector<DatasetDecl> c;
    DatasetDecl d(QStringLiteral("StatTmp"));
    d.select(QStringLiteral("select 1")).transaction(QStringLiteral("dbStat"), QStringLiteral("dbStat")).readOnly().keepsCursor();
    c.push_back(std::move(d));
    return c;
}

// The comparison is exact, including upper and lower case. An unknown name gives an empty result,
// which Tdb::DataSource turns into nullptr, so callers have to test for it and cannot rely on an
// exception as with Tdb::dataset.
QString TdbDataSourceDataset(const QString& dataSourceName)
{
    // The dataset cannot be derived from the source name by a rule: dsCzas leads to OraCzas but
    // dsDtCzas to DT_CZAS, and dsKoresp to OraTableKoresp. Each source therefore needs its own
    // entry. A dataset name mistyped here still compiles and shows itself only as a nullptr from
    // Tdb::DataSource.
    static const std::pair<const char*, const char*> sources[] = {
        {"dsWorkers", "OraWorkers"},        {"dsWorkersW", "OraWorkersW"},      {"dsDataZasw", "OraDataZasw"},
        {"dsDAdr", "OraDAdr"},              {"dsKAdr", "OraKAdr"},              {"dsPAdr", "OraPAdr"},
        {"dsCAdr", "OraCAdr"},              {"dsWplaty", "OraWplaty"},          {"dsWplaty_", "OraWplaty_"},
        {"dsSaldo", "OraSaldo"},            {"dsSaldoNarv", "OraSaldoNarv"},    {"dsSD", "OraSD"},
        {"dsSDNarv", "OraSDNarv"},          {"dsUprawnienia", "OraUprawnienia"}, {"dsUbezp", "OraUbezp"},
        {"dsZasw", "OraZasw"},              {"dsKoresp", "OraTableKoresp"},     {"dsZawiesz", "OraZawiesz"},
        {"dsSzkol", "OraSzkol"},            {"dsCzas", "OraCzas"},              {"dsDtCzas", "DT_CZAS"},
        {"dsZapomogi", "OraTableZapomogi"}, {"dsHistory", "OraQueryHistory"},   {"dsDtIzby", "DT_IZBY"},
        {"dsWplBank", "OraWplBank"},        {"dsBankWrkW", "OraBankWrkW"},      {"dsBankWpl", "OraBankWpl"},
        {"dsBankWpl_", "OraBankWpl_"},      {"dsBankSaldo", "OraBankSaldo"},    {"dsBankSaldoNarv", "OraBankSaldoNarv"},
        {"dsPortalInfo", "OraPortalInfo"},  {"dsDebts", "OraDebts"},            {"dsTasks", "OraTasks"},
        {"dsLocalLimits", "OraLocalLimits"},
        {"OraDataSourceUsers", "OraTableUsers"}, {"dsRoles", "OraRoles"},       {"dsRolesPrivs", "RolesPrivs"},
        {"dsLogs", "OraTableLogs"},         {"dsZdefListy", "OraZdefListy"},    {"dsListMembers", "OraListMembers"},
    };
    // A plain search from the top, so if a source were entered twice the first entry would win.
    for (const auto& [ds, dataset] : sources)
        if (dataSourceName == QLatin1StringView(ds))
            return QString::fromLatin1(dataset);
    return QString();
}

} // namespace data
