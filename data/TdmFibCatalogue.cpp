// The local data module's datasets, one declaration each, grouped by area.
#include "data/TdmFib.h"
#include "data/MemberListColumns.h"

using platform::DatasetDecl;
using platform::FieldType;

namespace data {

namespace {

using namespace Qt::StringLiterals;

// The member columns of the member list; the member-list query composes its own select with the
// same columns.
const QStringList WorkerColumns = {
    u"WORKERS.NR_IDENT"_s, u"WORKERS.PESEL"_s, u"WORKERS.TYTUL"_s, u"WORKERS.IMIONA"_s, u"WORKERS.NAZWISKO"_s,
    u"WORKERS.NRODOWE"_s, u"WORKERS.IMIEOJCA"_s, u"WORKERS.DATAURODZENIA"_s, u"WORKERS.OBYWATELSTWO"_s,
    u"WORKERS.MIASTO"_s, u"WORKERS.REJON"_s, u"WORKERS.DATADODANIA"_s, u"WORKERS.DATAWAZNOSCI"_s,
    u"WORKERS.DATAWAZNOSCI_OD"_s, u"WORKERS.DATAWAZNOSCI_UBEZP"_s, u"WORKERS.DATAWAZNOSCI_UBEZP_OD"_s,
    u"WORKERS.DATAZAW_OD"_s, u"WORKERS.DATAZAW_DO"_s, u"l.GRUPA"_s, u"l.INTERNET"_s, u"WORKERS.UWAGI"_s,
    u"WORKERS.STAN"_s, u"WORKERS.TRANSGR"_s, u"WORKERS.DATAWYDRUKU"_s, u"WORKERS.OBWOD"_s, u"WORKERS.KONTO_OK"_s,
    u"WORKERS.KONTO_KR"_s, u"WORKERS.SZK"_s, u"WORKERS.FUNKCJA"_s, u"WORKERS.SHORT_NR"_s, u"WORKERS.MODIFIED"_s,
    u"WORKERS.DATAPRZYJECIA"_s, u"WORKERS.DATAUCHWALY"_s, u"WORKERS.NRUCHWALY"_s, u"WORKERS.WRK_ID"_s,
    u"WORKERS.MIEJSCEURODZENIA"_s, u"WORKERS.OBCY"_s, u"WORKERS.DATAWNIOSKU"_s, u"WORKERS.OCHRONADANYCH"_s,
    u"WORKERS.UNAME"_s, u"l.WYDRUK as localWydruk"_s, u"l.dlug as dlugOk"_s, u"l.dlug_k as dlugK"_s,
    u"l.saldo"_s, u"l.saldo_k"_s,
};
// Joined once during static initialisation. Constants of one source file are built in the order
// they are written, so this has to stay below WorkerColumns. It feeds both the one-row refresh in
// workers() and the empty starting select of ibqReport, so a column added to WorkerColumns reaches
// them without further edits.
const QString WorkerSelectList = WorkerColumns.join(u", "_s);
// The alias l is the one the "l." columns of WorkerColumns refer to. The left join keeps a member
// who has no LOCALLIMITS row; the limit columns are then null. The text starts with a space
// because it is appended straight to the select list.
const QString WorkerFrom = u" FROM WORKERS left join locallimits l on l.wrk_id=workers.wrk_id"_s;
// Semicolon-separated names of what a new member row writes. WRK_ID is absent because the database
// assigns it, and so are the joined balance and debt columns, which do not belong to WORKERS. The
// literals are glued together by the compiler, so each piece but the last must end with a
// semicolon or two names would run into one.
const QString WorkerInserted =
    u"NR_IDENT;PESEL;TYTUL;IMIONA;NAZWISKO;NRODOWE;IMIEOJCA;DATAURODZENIA;OBYWATELSTWO;MIASTO;REJON;DATADODANIA;"
    "DATAWAZNOSCI;DATAWAZNOSCI_OD;DATAWAZNOSCI_UBEZP;DATAWAZNOSCI_UBEZP_OD;DATAZAW_OD;DATAZAW_DO;GRUPA;UWAGI;STAN;"
    "TRANSGR;DATAWYDRUKU;OBWOD;KONTO_OK;KONTO_KR;SZK;FUNKCJA;SHORT_NR;MODIFIED;DATAPRZYJECIA;DATAUCHWALY;NRUCHWALY;"
    "MIEJSCEURODZENIA;DATAWNIOSKU"_s;

// Each entry is field name, caption, tag. The tag is a one-digit string because workers() reads
// only its first character. Names are the upper-case field names: the alias dlugOk appears as
// DLUGOK, and DTREJON, DTTYTUL and DTSTAN are the lookup fields declared in workers(). The
// captions hold Polish letters and are decoded as UTF-8, so the file must stay in that encoding.
const char* const WorkerCaptions[][3] = {
    {"NR_IDENT", "Nr", "1"}, {"PESEL", "Pesel", "1"}, {"IMIONA", "Imiona", "1"}, {"NAZWISKO", "Nazwisko", "1"},
    {"NRODOWE", "Nazwisko rodowe", "1"}, {"IMIEOJCA", "Imię ojca", "0"}, {"DATAURODZENIA", "Data urodzenia", "1"},
    {"MIEJSCEURODZENIA", "Miejsce urodzenia", "1"}, {"OBYWATELSTWO", "Obywatelstwo", "1"},
    {"DATAPRZYJECIA", "Data przyjęcia do izby", "1"}, {"DATAUCHWALY", "Data uchwały o przyjęciu", "1"},
    {"NRUCHWALY", "Nr uchwały o przyjęciu", "1"}, {"TYTUL", "Tytuł", "0"}, {"MIASTO", "Miasto", "0"},
    {"REJON", "Rejon", "1"}, {"DATADODANIA", "Data dodania", "0"}, {"KONTO_OK", "Konto OK", "1"},
    {"KONTO_KR", "Konto KR", "1"}, {"DATAWAZNOSCI", "Ważność zaśw. do", "1"},
    {"DATAWAZNOSCI_OD", "Ważność zaśw. od", "1"}, {"DATAWAZNOSCI_UBEZP", "Ważność ubezp. do", "1"},
    {"DATAWAZNOSCI_UBEZP_OD", "Ważność ubezp. od", "0"}, {"FUNKCJA", "Funkcja", "0"}, {"OBWOD", "Okręg", "1"},
    {"GRUPA", "Grupa", "0"}, {"STAN", "Stan", "1"}, {"TRANSGR", "Wydruk", "0"}, {"UWAGI", "Uwagi", "1"},
    {"SHORT_NR", "Nr skrócony", "0"}, {"DATAZAW_OD", "Zawieszony od", "0"}, {"DATAZAW_DO", "Zawieszony do", "0"},
    {"DATAWYDRUKU", "Data wydruku zaśw.", "0"}, {"OBCY", "Przeniesiony z innej izby", "0"},
    {"DATAWNIOSKU", "Data wniosku o przyjęcie", "0"}, {"OCHRONADANYCH", "Zastrzeżenie danych osobowych", "0"},
    {"WRK_ID", "Systemowy identyfikator członka", "0"}, {"SZK", "Pole pomocnicze", "0"},
    {"MODIFIED", "Pole pomocnicze", "0"}, {"DLUGOK", "Dług RELV", "2"}, {"DLUGK", "Dług TALV", "2"},
    {"SALDO", "Saldo RELV", "2"}, {"SALDO_K", "Saldo TALV", "2"}, {"DTREJON", "Rejon", "0"},
    {"DTTYTUL", "Tytuł", "0"}, {"DTSTAN", "Stan", "0"},
};

// Declares the dataset that the member details name as their master. It reads WORKERS joined with
// LOCALLIMITS but writes WORKERS only, through the two column lists. The lookups name dictionaries
// declared later in the catalogue and turn the codes in REJON, TYTUL and STAN into text.
DatasetDecl workers()
{
    DatasetDecl d(u"IBTWorkers"_s);
    // The refresh statement repeats the same select list and join as the list itself and differs
    // only in its condition, so a refreshed row has exactly the fields of a listed one.
    // OCHRONADANYCH is written by updates but not by inserts, hence the extra name after
    // WorkerInserted.
    d.select(WorkerColumns, WorkerFrom + u" ORDER BY WORKERS.SHORT_NR"_s)
        .table(u"WORKERS"_s)
        .key(u"WRK_ID"_s)
        .keyAssignedByDatabase()
        .insertColumns(WorkerInserted)
        .updateColumns(WorkerInserted + u";OCHRONADANYCH"_s)
        .unchecked(u"GRUPA"_s) // read from LOCALLIMITS, written to WORKERS
        .refreshStatement(u"SELECT "_s + WorkerSelectList + WorkerFrom + u" WHERE WORKERS.WRK_ID = :OLD_WRK_ID"_s)
        .keepsSort()
        .noReread()
        .emptyTextAsEmptyString()
        // The certificates waiting for the listed members are read in the list's own moment.
        .cursorSnapshot(u"ibTransList"_s)
        .initial(u"MODIFIED"_s, 2)
        .calculated(u"plec"_s)
        .lookup(u"dtRejon"_s, u"REJON"_s, u"DT_REJON"_s, u"KOD"_s, u"REJON"_s)
        .lookup(u"dtTytul"_s, u"TYTUL"_s, u"DT_TYTUL"_s, u"KOD"_s, u"TYTUL"_s)
        .lookup(u"dtStan"_s, u"STAN"_s, u"DT_STAN"_s, u"KOD"_s, u"STAN"_s)
        .money(u"DLUGOK;DLUGK;SALDO;SALDO_K"_s);
    // Subtracting '0' turns the digit character into its number: "2" for SALDO gives tag 2. A tag
    // of two digits would lose its second one here.
    for (const auto& c : WorkerCaptions)
        d.caption(QString::fromUtf8(c[0]), QString::fromUtf8(c[1])).tag(QString::fromUtf8(c[0]), c[2][0] - '0');
    return d;
}

// The member's limits as the card writes them back: only while the row still holds what the card
// read, so that balances another desk's payment recomputed meanwhile are not put back.
QString limitsUpdate()
{
    // These ten columns are both written and compared. DLUG and DLUG_K are read by IBTLocalLimits
    // but are deliberately not in the list: this statement neither writes them nor checks them. A
    // column added here is automatically put in both halves of the statement.
    const QStringList columns{u"NOWPL"_s,   u"WYDRUK"_s, u"GRUPA"_s, u"WYDRUK1"_s, u"SALDO"_s,
                              u"SALDO_K"_s, u"NADPL"_s,  u"NADPL_K"_s, u"NIEDOP"_s, u"NIEDOP_K"_s};
    // Two parallel lists are filled in one pass. For NOWPL they receive "NOWPL = :NOWPL" and
    // "NOWPL IS NOT DISTINCT FROM :OLD_NOWPL": the new value goes into the SET part, the value
    // read earlier into the condition.
    QStringList sets, unchanged;
    for (const QString& c : columns) {
        sets << c + u" = :"_s + c;
        // This comparison treats two nulls as equal. With a plain "=", a column that was null when
        // read and is still null would compare as unknown, and the row would never be updated.
        unchanged << c + u" IS NOT DISTINCT FROM :OLD_"_s + c;
    }
    // If even one of the ten columns has changed since it was read, the condition fails and the
    // update affects no row, so nothing is half written. The member is identified by :MAS_WRK_ID,
    // as in the insert and delete of IBTLocalLimits.
    return u"UPDATE LOCALLIMITS SET "_s + sets.join(u", "_s) + u" WHERE WRK_ID = :MAS_WRK_ID AND "_s
        + unchanged.join(u" AND "_s);
}

// Builds the declaration for one of the four address tables, which share most of their columns.
// WRK_ID is both the key and the link to the member, so a table passed here must hold at most one
// row per member. The table name is pasted into the SQL, since an identifier cannot be a
// parameter; the callers pass literals.
DatasetDecl address(const QString& name, const QString& table)
{
    DatasetDecl d(name);
    d.select(u"SELECT * FROM "_s + table + u" WHERE WRK_ID=:WRK_ID"_s)
        .table(table)
        .key(u"WRK_ID"_s)
        .master(u"IBTWorkers"_s)
        .waitsForScrolling()
        .noReread()
        .dropsVanished()
        .lookup(u"dtPanstwo"_s, u"PANSTWO"_s, u"DT_PANSTWO"_s, u"KOD"_s, u"PANSTWO"_s)
        .caption(u"KOD"_s, u"Kod pocztowy"_s)
        .caption(u"POCZTA"_s, u"Poczta"_s)
        .caption(u"MIEJSCOWOSC"_s, u"Miejscowość"_s)
        .caption(u"ULICAPREFIX"_s, u"Prefiks ulicy"_s)
        .caption(u"ULICA"_s, u"Ulica"_s)
        .caption(u"TELEFON"_s, u"Telefon"_s)
        .caption(u"TELEFONKOM"_s, u"Telefon kom."_s)
        .caption(u"FAX"_s, u"Faks"_s);
    // The captions above are set for every address table; from here on come the ones that depend
    // on the table. The comparisons are case-sensitive, so the caller must pass the name in upper
    // case. DADR matches none of the three tests and keeps the common captions.
    if (table == u"KADR")
        d.caption(u"EMAIL"_s, u"E-mail"_s).caption(u"NAZWA"_s, u"Nazwa instytycji"_s);
    // PADR is the only address table that gets emptyTextAsEmptyString, the setting the member list
    // in workers() also uses.
    if (table == u"PADR")
        d.caption(u"NAZWA"_s, u"Nazwa instytucji"_s)
            .caption(u"TELEFON1"_s, u"Telefon 1"_s)
            .caption(u"TELEFON2"_s, u"Telefon 2"_s)
            .caption(u"KONTO"_s, u"Konto bankowe"_s)
            .emptyTextAsEmptyString();
    if (table == u"CADR")
        d.caption(u"NAZWA"_s, u"Nazwa instytucji"_s);
    return d;
}

// A detail of the member: reads with :WRK_ID, waits for the end of scrolling.
DatasetDecl memberDetail(const QString& name, const QString& sql)
{
    // The result has no table, key or write columns yet. A caller that wants the detail to be
    // writable chains them on, one that does not adds readOnly. Parameters other than WRK_ID are
    // possible where the member list has a field of that name, such as :nr_ident in IBTNumHist and
    // :KONTO_OK in IBTWplatyBufory.
    DatasetDecl d(name);
    d.select(sql).master(u"IBTWorkers"_s).waitsForScrolling();
    return d;
}

// A dictionary: read in ibTransDT, fetched whole, read-only.
DatasetDecl dictionary(const QString& name, const QString& sql)
{
    // Both transaction arguments are ibTransDT, which keeps the dictionaries apart from the member
    // data's transactions. The settings are a starting point that a caller may still change on the
    // returned declaration, as DT_IZBY does with fetchAllRows and DT_SYSTEM_CONFIG_BO with its
    // write statements.
    DatasetDecl d(name);
    d.select(sql).transaction(u"ibTransDT"_s, u"ibTransDT"_s).fetchAll().readOnly();
    return d;
}

// For dictionaries keyed by KOD. textColumn may name several columns: "REJON, UNAME" gives "SELECT
// KOD, REJON, UNAME FROM DT_REJON". The order argument is simply the tail of the statement, so it
// can carry a WHERE as well, as DT_STAN_ZAW shows, and it must begin with a space.
DatasetDecl simpleDictionary(const QString& name, const QString& table, const QString& textColumn,
                             const QString& order = QString())
{
    return dictionary(name, u"SELECT KOD, "_s + textColumn + u" FROM "_s + table + order);
}

// One shape for the four fee tables, a value per row with its year. The sort puts the latest year
// first, so code that takes the first row gets the most recent fee and must not rely on insertion
// order.
DatasetDecl fees(const QString& name, const QString& table)
{
    DatasetDecl d(name);
    d.select(u"SELECT ID, ROK, VAL FROM "_s + table + u" order by rok desc"_s).key(u"ID"_s).readOnly().keepsCursor().money(u"VAL"_s);
    return d;
}

// Declares a table whose only column, NR, is both the key and the counted value. The update is
// therefore conditional on the number read: going from 41 to 42 runs "SET NR = 42 WHERE NR=41",
// which matches no row if the stored number has moved on. mustAffectRow belongs to that scheme,
// because without it a lost number could pass unnoticed.
DatasetDecl counter(const QString& name, const QString& table)
{
    DatasetDecl d(name);
    // The delete has no condition and empties the table, so a table passed here must hold nothing
    // except the counter.
    d.select(u"SELECT NR FROM "_s + table)
        .table(table)
        .key(u"NR"_s)
        .insertStatement(u"INSERT INTO "_s + table + u"( NR ) VALUES( :NR )"_s)
        .updateStatement(u"UPDATE "_s + table + u" SET NR = :NR WHERE NR=:OLD_NR"_s)
        .deleteStatement(u"DELETE FROM "_s + table)
        .mustAffectRow()
        .keepsCursor();
    return d;
}

// Shared by both halves of the union in IBTWplaty and by the select and refresh of IBTBankWpl.
// IBTWplaty sorts by position, "order by 3 desc, 7 desc", which means DATAWPLATY and then RODZAJ.
// A column inserted before RODZAJ would silently change that sort, so new ones belong at the end.
// The text has no trailing comma because the users append ", UNAME" or " FROM" themselves.
const QString WplatyColumns = u"ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, KONTO, WYCIAG, UWAGI, DOSTEP, "
                              "VALID, OD_KOGO, DW"_s;

} // namespace

// Hands out the list itself by reference, so a query composed elsewhere gets the same columns in
// the same order. The reference stays valid for the life of the program, but it must not be used
// from another file's static initialiser, where the list may not be built yet.
const QStringList& LocalMemberListColumns()
{
    return WorkerColumns;
}

// Builds the whole list afresh and returns it by value, so callers can change their copy without
// affecting one another. Datasets refer to each other by name in master and lookup, often to one
// declared further down, so the names can be resolved only once the list is complete. Renaming a
// dataset means changing those strings too, and the tables in TdmFibDataSources.
std::vector<DatasetDecl> TdmFibCatalogue()
{
    std::vector<DatasetDecl> c;
    // The returned reference lets the settings be chained onto the element already in the vector.
    // It is good only until the next add: growing the vector may move its elements and leave the
    // reference dangling.
    auto add = [&c](DatasetDecl d) -> DatasetDecl& { return c.emplace_back(std::move(d)); };

    // --- members and addresses
    add(workers());
    add(address(u"IBTDAdr"_s, u"DADR"_s));
    add(address(u"IBTKAdr"_s, u"KADR"_s));
    add(address(u"IBTPAdr"_s, u"PADR"_s));
    add(address(u"IBTCAdr"_s, u"CADR"_s));
    // The insert writes only the member's id and NOWPL; the remaining columns are left to the
    // database. Updates go through limitsUpdate(), which refuses a row that has changed since it
    // was read.
    add(DatasetDecl(u"IBTLocalLimits"_s))
        .select(u"SELECT * FROM LOCALLIMITS where WRK_ID=:WRK_ID"_s)
        .table(u"LOCALLIMITS"_s).key(u"WRK_ID"_s)
        .insertStatement(u"INSERT INTO LOCALLIMITS (WRK_ID, NOWPL) VALUES (:MAS_WRK_ID, :NOWPL)"_s)
        .updateStatement(limitsUpdate())
        .deleteStatement(u"DELETE FROM LOCALLIMITS WHERE WRK_ID = :MAS_WRK_ID"_s)
        .master(u"IBTWorkers"_s).refreshesMaster().keepsCursor()
        .money(u"DLUG;DLUG_K;SALDO;SALDO_K;NIEDOP;NIEDOP_K;NADPL;NADPL_K"_s);
    // The print buffer is shared by all users, so the :USERNAME condition is what keeps one user's
    // selection of members out of another's printout.
    add(DatasetDecl(u"IBTWorkersPrint"_s))
        .select(u"SELECT WORKERS.* FROM bufor_wydruku, WORKERS where bufor_wydruku.WRK_ID=WORKERS.WRK_ID and "
                "bufor_wydruku.USERNAME=:USERNAME"_s)
        .readOnly().keepsCursor();
    // The new-member dialog's duplicate search, run at every OK: kept prepared.
    add(DatasetDecl(u"IBTPeselWrk"_s))
        .select(u"select * from workers where (stan <5 or stan=9) and (PESEL STARTING WITH :pesel or (upper(nazwisko) "
                "STARTING WITH :nazwisko and upper(imiona) STARTING with :imiona and (pesel='' or pesel is null))) order "
                "by short_nr"_s)
        .readOnly().keepsCursor().readsCommitted()
        .lookup(u"dtStan"_s, u"STAN"_s, u"DT_STAN"_s, u"KOD"_s, u"STAN"_s);
    // get_num_hist is a selectable procedure that takes the member's NR_IDENT rather than WRK_ID.
    // The parameter is met by the field of that name in the member list.
    add(memberDetail(u"IBTNumHist"_s, u"select * from get_num_hist(:nr_ident)"_s)).readOnly().refreshesMaster().keepsCursor();
    // Insert-only: writes is limited to "I", and just the member and the target DST_IZBY are
    // stored, while the database supplies ID.
    add(DatasetDecl(u"IBTPrzenosiny"_s))
        .select(u"SELECT * FROM PRZENOSINY WHERE WRK_ID=:WRK_ID"_s)
        .table(u"PRZENOSINY"_s).key(u"ID"_s).keyAssignedByDatabase().writes(u"I"_s)
        .insertColumns(u"WRK_ID;DST_IZBY"_s).noReread()
        .master(u"IBTWorkers"_s);
    // The condition 1 = 0 yields the columns but never a row. As declared the dataset is therefore
    // empty, and it shows something only once its select has been replaced by one with the same
    // columns.
    add(DatasetDecl(u"IBTTasks"_s))
        .select(u"SELECT NR_IDENT, NAZWISKO, IMIONA, PESEL, DATAWAZNOSCI, 0 AS F_1 FROM WORKERS WHERE 1 = 0"_s)
        .readOnly().keepsCursor();
    // Merges four tables into one list of periods, newest start first. F_1 tells the source: 1 for
    // WPLATY, 2 for WPLATY_NARV, 3 for UBEZP, 4 for ZAWIESZ; F_2 holds the kind of a suspension
    // and 0 for the rest. A null VALID counts as valid, only '0' removes a row. UNION also drops
    // duplicates, so two payments of one source with the same dates appear once.
    add(memberDetail(u"IBTHistory"_s,
                     u"select WRK_ID, OKRES_OD, OKRES_DO, 1 AS F_1, 0 AS F_2 from wplaty WHERE WRK_ID=:WRK_ID and "
                     "wplaty.rodzaj in (2,5) and coalesce(valid, '1') <> '0' union select WRK_ID, OKRES_OD, OKRES_DO, "
                     "2, 0 from wplaty_narv WHERE WRK_ID=:WRK_ID and wplaty_narv.rodzaj in (3,6) and coalesce(valid, "
                     "'1') <> '0' union select WRK_ID, OKRES_OD, OKRES_DO, 3, 0 from ubezp WHERE WRK_ID=:WRK_ID and "
                     "coalesce(valid, '1') <> '0' union select WRK_ID, DATA_OD, DATA_DO, 4, cast(rodzaj as integer) "
                     "from zawiesz WHERE WRK_ID=:WRK_ID and coalesce(valid, '1') <> '0' order by 2 desc"_s))
        .readOnly().keepsCursor();

    // --- payments, balances and bank lines
    add(memberDetail(u"IBTWplaty"_s,
                     u"SELECT "_s + WplatyColumns + u", UNAME FROM WPLATY where WRK_ID=:WRK_ID union SELECT "_s + WplatyColumns
                         + u", UNAME FROM WPLATY_NARV where WRK_ID=:WRK_ID order by 3 desc, 7 desc"_s))
        .table(u"WPLATY"_s).key(u"ID"_s).generator(u"ID_WPL"_s)
        .refreshesMaster().keepsSort().noReread().dropsVanished()
        .initial(u"DOSTEP"_s, u"o"_s).initial(u"VALID"_s, u"1"_s).initial(u"DW"_s, u"0"_s)
        .calculated(u"lp"_s, FieldType::Integer)
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_WPL_RODZAJ"_s, u"KOD"_s, u"RODZAJ"_s)
        .money(u"KWOTA"_s);
    // UNAME is read for display but is in neither write list, so a post never sends it. The same
    // holds for IBTSaldoNarv, which differs in having no MODIFIED column.
    add(memberDetail(u"IBTSaldo"_s, u"SELECT WRK_ID, KWOTA, MODIFIED, UNAME FROM SALDO where WRK_ID=:wrk_id"_s))
        .table(u"SALDO"_s).key(u"WRK_ID"_s)
        .insertColumns(u"WRK_ID;KWOTA;MODIFIED"_s).updateColumns(u"KWOTA;MODIFIED"_s)
        .refreshesMaster().keepsCursor().money(u"KWOTA"_s);
    add(memberDetail(u"IBTSaldoNarv"_s, u"SELECT WRK_ID, KWOTA, UNAME FROM SALDO_NARV where WRK_ID=:wrk_id"_s))
        .table(u"SALDO_NARV"_s).key(u"WRK_ID"_s)
        .insertColumns(u"WRK_ID;KWOTA"_s).updateColumns(u"KWOTA"_s)
        .refreshesMaster().keepsCursor().money(u"KWOTA"_s);
    // Splits the balance by what the procedure reports as underpaid on the day :NA_DZIEN. With
    // KWOTA 100 and a result of 30 the row shows SALDO 70 and NIEDOPLATA 30; a null result counts
    // as 0 and leaves 100. The member list has no NA_DZIEN field, so that parameter has to be set
    // separately. A member without a SALDO row gets no row at all.
    add(memberDetail(u"FbSD"_s, u"select kwota-coalesce(f.res,0) as saldo, coalesce(f.res,0) as niedoplata from saldo, "
                                "f_niedoplata_okregowa_fw(:WRK_ID, :NA_DZIEN) f WHERE WRK_ID=:WRK_ID"_s))
        .readOnly().refreshesMaster().keepsCursor().money(u"SALDO;NIEDOPLATA"_s);
    add(memberDetail(u"FbSDNarv"_s, u"select kwota-f.res as saldo, f.res as niedoplata from saldo_narv, "
                                    "f_niedoplata_krajowa_fw(:WRK_ID, :NA_DZIEN) f WHERE WRK_ID=:WRK_ID"_s))
        .readOnly().refreshesMaster().keepsCursor().money(u"SALDO;NIEDOPLATA"_s);
    // Takes the debts from the member's suspension with the highest id among those whose VALID is
    // '1'. Unlike in IBTHistory, a null VALID does not count here. When there is no such record
    // the inner select gives null, the comparison never holds and the result is empty.
    add(memberDetail(u"IBTDebts"_s, u"select dlug, dlug_k from zawiesz where wrk_id=:wrk_id and id=(select max(id) from "
                                    "zawiesz where wrk_id=:wrk_id and valid='1')"_s))
        .readOnly().staysOpen().keepsCursor().money(u"DLUG;DLUG_K"_s);
    // Bank lines are tied to the member by account number, KONTO against the member's KONTO_OK,
    // not by WRK_ID; a member without an account gets none. The test id_bufor<>0 drops lines
    // outside a buffer, including those where it is null. The buffer's name is joined in for
    // display and is not among the updated columns. Rows can be updated only, not added or
    // deleted.
    add(memberDetail(u"IBTWplatyBufory"_s,
                     u"SELECT wpl_bank.ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, NR_IDENT, RODZAJ, UBEZP, ZATW, "
                     "PRZYDZ, DATA_STEMPEL, MODIFIED, ID_BUFOR, bufory_wplat.nazwa FROM WPL_BANK left join bufory_wplat "
                     "on wpl_bank.id_bufor=bufory_wplat.id where KONTO=:KONTO_OK and id_bufor<>0 order by 2 desc, 1 desc"_s))
        .table(u"WPL_BANK"_s).key(u"ID"_s).writes(u"U"_s)
        .updateColumns(u"DATA;OPIS;KONTO;KWOTA;OKRES_OD;OKRES_DO;NR_IDENT;RODZAJ;UBEZP;ZATW;PRZYDZ;DATA_STEMPEL;MODIFIED;"
                       "ID_BUFOR"_s)
        .refreshesMaster().keepsSort().noReread().dropsVanished().money(u"KWOTA"_s);
    add(DatasetDecl(u"IBTBuforyWplat"_s))
        .select(u"SELECT NAZWA, KWOTY, ID FROM BUFORY_WPLAT"_s)
        .table(u"BUFORY_WPLAT"_s).key(u"ID"_s).keyAssignedByDatabase().keepsCursor();
    // RODZAJ comes from the dictionary, so it is the text and not the payment's code, and no
    // lookup is needed. The left joins keep a payment that lacks a member, a known kind or an
    // NR_KP_WPLATY number; those columns are then null.
    add(DatasetDecl(u"IBTRaportKasowy"_s))
        .select(u"SELECT WP.ID, WP.WRK_ID, WP.DATAWPLATY, WP.KWOTA, WP.OKRES_OD, WP.OKRES_DO, R.RODZAJ, WP.KONTO, "
                "WP.WYCIAG, WP.DOSTEP, WP.VALID, WP.OD_KOGO, WP.DW, WP.DATA_STEMPEL, WP.BWPLID, WP.MODIFIED, WP.UWAGI, "
                "WP.UNAME, W.IMIONA, W.NAZWISKO, KP.NR FROM WPLATY WP LEFT JOIN WORKERS W ON WP.WRK_ID = W.WRK_ID LEFT "
                "JOIN DT_WPL_RODZAJ R ON R.KOD = WP.RODZAJ LEFT JOIN NR_KP_WPLATY KP ON KP.ID_WPLATY = WP.ID"_s)
        .readOnly().master(u"IBTWplaty"_s).dropsVanished().money(u"KWOTA"_s);
    // OKRES_OD and OKRES_DO are missing from the insert list, so a new bank line gets its period
    // only by a later update. STAN is joined from WORKERS through NR_IDENT and never written. The
    // left join matters: a line not yet matched to a member must still be listed.
    add(DatasetDecl(u"IBTWplBank"_s))
        .select(u"SELECT ID, DATA, OPIS, KONTO, KWOTA, OKRES_OD, OKRES_DO, WPL_BANK.NR_IDENT, RODZAJ, UBEZP, ZATW, PRZYDZ, "
                "ID_BUFOR, w.stan FROM WPL_BANK left join workers w on w.nr_ident=wpl_bank.nr_ident"_s)
        .table(u"WPL_BANK"_s).key(u"ID"_s).generator(u"ID_WPL_BANK"_s)
        .insertColumns(u"ID;DATA;OPIS;KONTO;KWOTA;NR_IDENT;RODZAJ;UBEZP;ZATW;PRZYDZ;ID_BUFOR"_s)
        .updateColumns(u"DATA;OPIS;KONTO;KWOTA;OKRES_OD;OKRES_DO;NR_IDENT;RODZAJ;UBEZP;ZATW;PRZYDZ;ID_BUFOR"_s)
        .keepsSort().dropsVanished()
        .initial(u"PRZYDZ"_s, 0)
        .calculated(u"short_nr"_s)
        .lookup(u"dtStan"_s, u"STAN"_s, u"DT_STAN"_s, u"KOD"_s, u"STAN"_s)
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_WPL_RODZAJ"_s, u"KOD"_s, u"RODZAJ"_s)
        .money(u"KWOTA"_s);
    // Finds the member whose konto_ok equals the KONTO of the current bank line. This dataset is
    // in turn the master of IBTBankWpl, IBTBankSaldo, IBTBankSaldoNarv and IBTBankLocalLimits, so
    // moving to another bank line changes the member and, through it, all four.
    add(DatasetDecl(u"IBTBankWrkW"_s))
        .select(u"SELECT * FROM WORKERS where konto_ok=:konto"_s)
        .table(u"WORKERS"_s).key(u"WRK_ID"_s).keyAssignedByDatabase().master(u"IBTWplBank"_s).dropsVanished()
        .lookup(u"dtStan"_s, u"STAN"_s, u"DT_STAN"_s, u"KOD"_s, u"STAN"_s);
    // Re-read after a post: the database fills a new row's DOSTEP, which the next edit checks.
    add(DatasetDecl(u"IBTBankWpl"_s))
        .select(u"SELECT "_s + WplatyColumns + u" FROM WPLATY_ALL where WRK_ID=:WRK_ID order by DATAWPLATY desc, rodzaj desc"_s)
        .table(u"WPLATY"_s).key(u"ID"_s).generator(u"ID_WPL"_s)
        // The view joins the national payments, whose ids may equal a regional row's: the row written
        // is always the regional one.
        .refreshStatement(u"SELECT "_s + WplatyColumns
                          + u" FROM WPLATY_ALL WHERE ID = :OLD_ID AND COALESCE(DOSTEP, '') <> 'x'"_s)
        .master(u"IBTBankWrkW"_s).refreshesMaster().dropsVanished()
        .initial(u"VALID"_s, u"1"_s).initial(u"DW"_s, u"0"_s)
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_WPL_RODZAJ"_s, u"KOD"_s, u"RODZAJ"_s)
        .money(u"KWOTA"_s);
    // On the bank side the regional balance in SALDO can be written, while the one in SALDO_NARV,
    // declared next, is read-only.
    add(DatasetDecl(u"IBTBankSaldo"_s))
        .select(u"SELECT * FROM SALDO WHERE WRK_ID=:WRK_ID"_s)
        .table(u"SALDO"_s).key(u"WRK_ID"_s).insertColumns(u"WRK_ID;KWOTA"_s).updateColumns(u"KWOTA"_s)
        .master(u"IBTBankWrkW"_s).waitsForScrolling().money(u"KWOTA"_s);
    add(DatasetDecl(u"IBTBankSaldoNarv"_s))
        .select(u"SELECT * FROM SALDO_NARV WHERE WRK_ID=:WRK_ID"_s)
        .readOnly().master(u"IBTBankWrkW"_s).waitsForScrolling().money(u"KWOTA"_s);
    // Reads and writes NOWPL alone, so a post from here cannot overwrite the balances that share
    // the LOCALLIMITS row.
    add(DatasetDecl(u"IBTBankLocalLimits"_s))
        .select(u"SELECT WRK_ID, NOWPL FROM LOCALLIMITS WHERE WRK_ID=:WRK_ID"_s)
        .table(u"LOCALLIMITS"_s).key(u"WRK_ID"_s).insertColumns(u"WRK_ID;NOWPL"_s).updateColumns(u"NOWPL"_s)
        .master(u"IBTBankWrkW"_s).waitsForScrolling().refreshesMaster().keepsCursor();
    // The date is the key, so the table can hold one file name per day; an update replaces that
    // name and leaves the date as it is.
    add(DatasetDecl(u"IBTWplWyciagi"_s))
        .select(u"SELECT DATA, FILENAME FROM WPL_WYCIAGI"_s)
        .table(u"WPL_WYCIAGI"_s).key(u"DATA"_s).updateColumns(u"FILENAME"_s).dropsVanished();
    // The select has no condition, so as declared it covers the entire WORKERS table. It is the
    // master of the other IBTPrzek datasets, which follow its current row by WRK_ID.
    add(DatasetDecl(u"IBTPrzekWrkW"_s))
        .select(u"SELECT * FROM WORKERS"_s)
        .table(u"WORKERS"_s).key(u"WRK_ID"_s).keyAssignedByDatabase().dropsVanished()
        .lookup(u"dtStan"_s, u"STAN"_s, u"DT_STAN"_s, u"KOD"_s, u"STAN"_s);
    // Re-read after a post: the database fills a new row's DOSTEP, which the next edit checks.
    add(DatasetDecl(u"IBTPrzekWpl"_s))
        .select(u"SELECT * FROM WPLATY where WRK_ID=:WRK_ID order by DATAWPLATY desc, rodzaj desc"_s)
        .table(u"WPLATY"_s).key(u"ID"_s).generator(u"ID_WPL"_s)
        .master(u"IBTPrzekWrkW"_s).refreshesMaster().dropsVanished()
        .money(u"KWOTA"_s);
    add(DatasetDecl(u"IBTPrzekSaldo"_s))
        .select(u"SELECT * FROM SALDO WHERE WRK_ID=:WRK_ID"_s)
        .table(u"SALDO"_s).key(u"WRK_ID"_s).updateColumns(u"KWOTA"_s)
        .master(u"IBTPrzekWrkW"_s).refreshesMaster().money(u"KWOTA"_s);
    add(DatasetDecl(u"IBTPrzekSaldoNarv"_s))
        .select(u"SELECT * FROM SALDO_NARV WHERE WRK_ID=:WRK_ID"_s)
        .readOnly().master(u"IBTPrzekWrkW"_s).refreshesMaster().money(u"KWOTA"_s);
    // The same columns as IBTBankLocalLimits, but here they are only read.
    add(DatasetDecl(u"IBTPrzekLocalLimits"_s))
        .select(u"SELECT WRK_ID, NOWPL FROM LOCALLIMITS WHERE WRK_ID=:WRK_ID"_s)
        .readOnly().master(u"IBTPrzekWrkW"_s).waitsForScrolling().refreshesMaster().keepsCursor();
    add(fees(u"IBTSkladkiNARV"_s, u"SKLADKI_NARV"_s));
    add(fees(u"IBTSkladkiRELV"_s, u"SKLADKI_RELV"_s));
    add(fees(u"IBTSkladkiWpisowe"_s, u"SKLADKI_WPISOWE"_s));
    add(fees(u"IBTSkladkiUbezp"_s, u"SKLADKI_UBEZP"_s));
    add(DatasetDecl(u"IBTGlobalParams"_s))
        .select(u"SELECT ID, PARAM, VAL FROM GLOBAL_PARAMS"_s).key(u"ID"_s).readOnly().keepsCursor();

    // --- side records of a member
    add(memberDetail(u"IBTUprawnienia"_s, u"SELECT * FROM UPRAWNIENIA WHERE WRK_ID=:WRK_ID ORDER BY DATAWYDANIA DESC"_s))
        .table(u"UPRAWNIENIA"_s).key(u"ID"_s).generator(u"ID_UPR"_s)
        .keepsSort().noReread().dropsVanished()
        .lookup(u"dtSpec"_s, u"SPECJALNOSC"_s, u"DT_UPR_SPEC"_s, u"KOD"_s, u"SPECJALNOSC"_s)
        .lookup(u"dtSpja"_s, u"SPECJALIZACJA"_s, u"DT_UPR_SPJA"_s, u"KOD"_s, u"SPECJALIZACJA"_s)
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_UPR_RODZ"_s, u"KOD"_s, u"RODZAJ"_s)
        .lookup(u"dtZakres"_s, u"ZAKRES"_s, u"DT_UPR_ZAKR"_s, u"KOD"_s, u"ZAKRES"_s)
        .lookup(u"dtTyp"_s, u"TYP"_s, u"DT_UPR_TYP"_s, u"KOD"_s, u"TYP"_s);
    // The starting values apply to rows added through this dataset. VALID "1" makes a new policy
    // count at once in IBTHistory, which skips rows marked '0'.
    add(memberDetail(u"IBTUbezp"_s, u"SELECT * FROM UBEZP where WRK_ID=:WRK_ID order by OKRES_OD desc, valid desc"_s))
        .table(u"UBEZP"_s).key(u"ID"_s).generator(u"ID_UBEZP"_s)
        .refreshesMaster().keepsSort().dropsVanished()
        .initial(u"NARV_AKCPT"_s, u"0"_s).initial(u"IND"_s, u"0"_s).initial(u"VALID"_s, u"1"_s).initial(u"MODIFIED"_s, 0)
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_UBEZP_RODZAJ"_s, u"KOD"_s, u"RODZAJ"_s)
        .money(u"SKLADKI"_s);
    // The left join keeps an entry whose WRK_ID is null or matches no member; its NR_IDENT is then
    // null.
    add(DatasetDecl(u"IBTUbezpNowe"_s))
        .select(u"SELECT U.*, W.NR_IDENT FROM UBEZP_NOWE U LEFT JOIN WORKERS W ON W.WRK_ID = U.WRK_ID ORDER BY U.ID"_s)
        .readOnly().keepsCursor();
    // The kind of a suspension is a member status code, which is why RODZAJ is looked up in
    // DT_STAN. VALID is not in the insert list, so its value in a new row comes from the database,
    // and IBTDebts and IBTHistory both filter on it.
    add(memberDetail(u"IBTZawiesz"_s, u"SELECT * FROM ZAWIESZ where wrk_id=:wrk_id order by DATA_OD desc"_s))
        .table(u"ZAWIESZ"_s).key(u"ID"_s).generator(u"ID_ZAW"_s)
        .insertColumns(u"ID;WRK_ID;RODZAJ;DATA_OD;DATA_DO;UCHWALA_OD;UCHWALA_DO;DATAUCHWALY_OD;DATAUCHWALY_DO;UWAGI;"
                       "ODWIESZ_WPISOWE;DLUG;DLUG_K;DATAWNIOSKU_OD;DATAWNIOSKU_DO"_s)
        .refreshesMaster().keepsSort().dropsVanished()
        .initial(u"ODWIESZ_WPISOWE"_s, 1)
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_STAN"_s, u"KOD"_s, u"STAN"_s)
        .money(u"DLUG;DLUG_K"_s);
    // Re-read after a post: the database fills a new row's DOSTEP, which the next edit checks.
    add(memberDetail(u"IBTKoresp"_s, u"SELECT * FROM KORESP_ALL WHERE WRK_ID=:WRK_ID order by datawyslania desc"_s))
        .table(u"KORESP"_s).key(u"ID"_s).generator(u"ID_KOR"_s)
        // The view joins the national letters, whose ids may equal a regional row's: the row written is
        // always the regional one.
        .refreshStatement(u"SELECT * FROM KORESP_ALL WHERE ID = :OLD_ID AND COALESCE(DOSTEP, '') <> 'x'"_s)
        .insertColumns(u"ID;WRK_ID;DATAWYSLANIA;RODZAJ;ODEBRANA;OPIS"_s)
        .updateColumns(u"WRK_ID;DATAWYSLANIA;RODZAJ;ODEBRANA;OPIS;DOSTEP"_s)
        .keepsSort().dropsVanished()
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_KOR_RODZAJ"_s, u"KOD"_s, u"RODZAJ"_s);
    // IDX identifies the member's attendance record, ID the training. Both tables have an ID, so
    // it must stay qualified. The three lookups use that one ID to fetch organiser, date and
    // description. Updates leave ID and WRK_ID out: an existing record cannot be moved to another
    // training or member, only its three marks change.
    add(memberDetail(u"IBTSzkol"_s, u"SELECT IDX, szkol.ID, WRK_ID, ZAPROSZONY, OBECNY, ZASWIADCZENIE, szkol.UNAME FROM "
                                    "SZKOL, DT_SZKOL WHERE WRK_ID=:WRK_ID and szkol.id=dt_szkol.id order by dt_szkol.data desc"_s))
        .table(u"SZKOL"_s).key(u"IDX"_s).generator(u"IDX_SZK"_s)
        .insertColumns(u"IDX;ID;WRK_ID;ZAPROSZONY;OBECNY;ZASWIADCZENIE"_s)
        .updateColumns(u"ZAPROSZONY;OBECNY;ZASWIADCZENIE"_s)
        .keepsSort().noReread().dropsVanished()
        .lookup(u"dtOrganizator"_s, u"ID"_s, u"DT_SZKOL"_s, u"ID"_s, u"ORGANIZATOR"_s)
        .lookup(u"dtData"_s, u"ID"_s, u"DT_SZKOL"_s, u"ID"_s, u"DATA"_s)
        .lookup(u"dtOpis"_s, u"ID"_s, u"DT_SZKOL"_s, u"ID"_s, u"OPIS"_s);
    // Takes its ids from the generator ID_KOR, which IBTKoresp and IBTCzas use as well. The
    // numbers therefore do not clash between the three tables, but gaps within one of them are
    // normal.
    add(memberDetail(u"IBTZasw"_s, u"SELECT * FROM ZASW WHERE WRK_ID=:WRK_ID order by DATAWAZNOSCI desc"_s))
        .table(u"ZASW"_s).key(u"ID"_s).generator(u"ID_KOR"_s).keepsSort().noReread().dropsVanished();
    // Returns at most one row, the certificate with the highest id, which need not be the one with
    // the latest date.
    add(memberDetail(u"IBTDataZasw"_s, u"select first 1 skip 0 datawydania,datadruku from zasw where wrk_id=:wrk_id "
                                       "order by id desc"_s))
        .readOnly().keepsCursor();
    // The lookup pairs the names by position: CZ_ID with ID, DOSTEP with DOSTEP. Both parts are
    // needed because a journal's key in DT_CZAS is that pair, so ID alone could find the wrong
    // title.
    add(memberDetail(u"IBTCzas"_s, u"SELECT * FROM CZAS where WRK_ID=:WRK_ID order by cz_id,dostep"_s))
        .table(u"CZAS"_s).key(u"ID"_s).generator(u"ID_KOR"_s).keepsSort().noReread().dropsVanished()
        .lookup(u"dtCzasName"_s, u"CZ_ID;DOSTEP"_s, u"DT_CZAS"_s, u"ID;DOSTEP"_s, u"TYTUL"_s);
    add(memberDetail(u"IBTZawod"_s, u"SELECT * FROM ZAWOD WHERE WRK_ID=:WRK_ID order by zawod"_s))
        .table(u"ZAWOD"_s).key(u"ID"_s).keyAssignedByDatabase()
        .insertColumns(u"WRK_ID;ZAWOD"_s).noReread().dropsVanished()
        .lookup(u"dtZawod"_s, u"ZAWOD"_s, u"DT_ZAWOD"_s, u"KOD"_s, u"ZAWOD"_s);
    add(memberDetail(u"IBTJezyki"_s, u"SELECT * FROM JEZYKI WHERE WRK_ID=:WRK_ID order by jezyk"_s))
        .table(u"JEZYKI"_s).key(u"ID"_s).keyAssignedByDatabase()
        .insertColumns(u"WRK_ID;JEZYK;POZIOM"_s).noReread().dropsVanished()
        .lookup(u"dtJezyk"_s, u"JEZYK"_s, u"DT_JEZYK"_s, u"KOD"_s, u"JEZYK"_s)
        .lookup(u"dtJezykPoziom"_s, u"POZIOM"_s, u"DT_JEZYK_POZIOM"_s, u"KOD"_s, u"POZIOM"_s);
    add(memberDetail(u"IBTZapomogi"_s, u"SELECT * FROM ZAPOMOGI where wrk_id=:wrk_id order by DATA_WYPLATY desc"_s))
        .table(u"ZAPOMOGI"_s).key(u"ID"_s).keyAssignedByDatabase()
        .refreshesMaster().keepsSort().dropsVanished().money(u"KWOTA_WYPLATY"_s);
    // NAZWA is joined in for display and is not in the write lists. The left join keeps a function
    // held by the member even if its entry in dt_funkcje is gone.
    add(memberDetail(u"IBTFunkcje"_s, u"SELECT p.ID, WRK_ID, ID_FUNKCJA, NAZWA FROM PELNIONAFUNKCJA p left join dt_funkcje "
                                      "on p.id_funkcja=dt_funkcje.id WHERE WRK_ID=:WRK_ID order by id_funkcja"_s))
        .table(u"PELNIONAFUNKCJA"_s).key(u"ID"_s).keyAssignedByDatabase()
        .insertColumns(u"WRK_ID;ID_FUNKCJA"_s).updateColumns(u"WRK_ID;ID_FUNKCJA"_s)
        .keepsSort().noReread().dropsVanished();
    // A user-defined field keeps its value in one of the five VAL_ columns, with F_TYPE from the
    // definition alongside. The name and the type come from DEFFIELDS and are not written here.
    // The calculated field "value" is not part of the select, so it cannot be used in SQL
    // conditions or sorting. Rows follow F_POSITION, the order DEFFIELDS itself is read in.
    add(memberDetail(u"IBTDeffieldsValues"_s,
                     u"SELECT v.ID, ID_FIELD, WRK_ID, VAL_TXT, VAL_INT, VAL_DEC, VAL_DATE, VAL_BOOL, f.name, f.f_type "
                     "FROM DEFFIELDS_VALUES v left join deffields f on v.id_field=f.id WHERE WRK_ID=:WRK_ID order by "
                     "f.f_position"_s))
        .table(u"DEFFIELDS_VALUES"_s).key(u"ID"_s).keyAssignedByDatabase()
        .insertColumns(u"ID_FIELD;WRK_ID;VAL_TXT;VAL_INT;VAL_DEC;VAL_DATE;VAL_BOOL"_s)
        .updateColumns(u"ID_FIELD;WRK_ID;VAL_TXT;VAL_INT;VAL_DEC;VAL_DATE;VAL_BOOL"_s)
        .keepsSort().noReread().dropsVanished()
        .calculated(u"value"_s);
    add(memberDetail(u"IBTPortalInfo"_s, u"SELECT * FROM PORTAL_USERS WHERE WRK_ID=:WRK_ID"_s))
        .table(u"PORTAL_USERS"_s).key(u"ID"_s).keyAssignedByDatabase().keepsSort().noReread().dropsVanished();
    add(DatasetDecl(u"ibqSzkolFilter"_s))
        .select(u"SELECT ID, DATA, ORGANIZATOR, OPIS FROM DT_SZKOL ORDER BY DATA DESC"_s)
        .readOnly().fetchAll();

    // --- catalogues of trainings and journals, journal mailing lists
    add(DatasetDecl(u"DT_SZKOL"_s))
        .select(u"SELECT * FROM DT_SZKOL ORDER BY DATA DESC"_s)
        .table(u"DT_SZKOL"_s).key(u"ID"_s).generator(u"ID_SZK"_s).keepsSort().noReread().dropsVanished();
    // Reads from DT_CZAS_ but writes to DT_CZAS_O, and the refresh goes back to DT_CZAS_ so that
    // the row keeps the columns of the list. DOSTEP is part of the key: it is given when a journal
    // is added and is left out of the update columns.
    add(DatasetDecl(u"DT_CZAS"_s))
        .select(u"SELECT * FROM DT_CZAS_ order by tytul,id,dostep"_s)
        .table(u"DT_CZAS_O"_s).key(u"ID;DOSTEP"_s).keyAssignedByDatabase()
        .insertColumns(u"TYTUL;WYDAWNICTWO;RODZAJ;UWAGI;DOSTEP"_s)
        // Updated and deleted by the journal's key while it still holds what was read.
        .updateColumns(u"TYTUL;WYDAWNICTWO;RODZAJ;UWAGI"_s)
        .refreshStatement(u"SELECT * FROM DT_CZAS_ WHERE ID = :OLD_ID AND DOSTEP = :OLD_DOSTEP"_s)
        .keepsCursor()
        .lookup(u"dtRodzaj"_s, u"RODZAJ"_s, u"DT_CZAS_RODZAJ"_s, u"KOD"_s, u"RODZAJ"_s);
    add(DatasetDecl(u"DT_CZAS_RODZAJ"_s))
        .select(u"SELECT KOD, RODZAJ FROM DT_CZAS_RODZAJ"_s).readOnly().dropsVanished();
    add(DatasetDecl(u"IBTListyWys"_s))
        .select(u"SELECT * FROM LISTY_WYSYLKOWE"_s)
        .table(u"LISTY_WYSYLKOWE"_s).key(u"ID"_s).keyAssignedByDatabase().keepsCursor()
        .format(u"DATAGEN"_s, u"yyyy-mm-dd"_s);
    // All joins are inner, so only members with a CADR address and at least one CZAS row appear. A
    // member with three journals gives three rows, because nothing here removes the repeats.
    add(DatasetDecl(u"IBTListyWysDane"_s))
        .select(u"select workers.wrk_id, short_nr, nr_ident,nazwisko,imiona, cadr.nazwa, cadr.poczta, cadr.miejscowosc, "
                "cadr.ulica, cadr.kod, cadr.ulicaprefix from workers, cadr, czas where workers.wrk_id=cadr.wrk_id and "
                "workers.wrk_id=czas.wrk_id"_s)
        .readOnly().keepsCursor();

    // --- dictionaries and configuration
    add(simpleDictionary(u"DT_STAN"_s, u"DT_STAN"_s, u"STAN"_s, u" ORDER BY KOD"_s));
    // The same table as DT_STAN, cut down to codes 2 to 8 and 11. Code 9, for example, is not
    // offered here but still gets its text wherever DT_STAN is used for the lookup.
    add(simpleDictionary(u"DT_STAN_ZAW"_s, u"DT_STAN"_s, u"STAN"_s, u" where (kod>=2 and kod<=8) or kod=11 ORDER BY KOD"_s));
    add(simpleDictionary(u"DT_TYTUL"_s, u"DT_TYTUL"_s, u"TYTUL"_s));
    add(simpleDictionary(u"DT_REJON"_s, u"DT_REJON"_s, u"REJON, UNAME"_s));
    add(simpleDictionary(u"DT_FUNKCJA"_s, u"DT_FUNKCJA"_s, u"FUNKCJA, UNAME"_s));
    add(simpleDictionary(u"DT_UPR_SPJA"_s, u"DT_UPR_SPJA"_s, u"SPECJALIZACJA"_s));
    add(simpleDictionary(u"DT_UPR_SPEC"_s, u"DT_UPR_SPEC"_s, u"SPECJALNOSC"_s));
    add(simpleDictionary(u"DT_UPR_RODZ"_s, u"DT_UPR_RODZ"_s, u"RODZAJ"_s));
    add(simpleDictionary(u"DT_UPR_ZAKR"_s, u"DT_UPR_ZAKR"_s, u"ZAKRES"_s));
    add(simpleDictionary(u"DT_UPR_TYP"_s, u"DT_UPR_TYP"_s, u"TYP"_s));
    add(simpleDictionary(u"DT_KOR_RODZAJ"_s, u"DT_KOR_RODZAJ"_s, u"RODZAJ"_s));
    add(simpleDictionary(u"DT_WPL_RODZAJ"_s, u"DT_WPL_RODZAJ"_s, u"RODZAJ"_s));
    // A subset of the payment kinds, those with RELV='1'. The payment datasets look their kinds up
    // in the full DT_WPL_RODZAJ, so a payment of a kind left out here still shows its text.
    add(dictionary(u"DT_WPL_RODZAJ_CB"_s, u"SELECT KOD, RODZAJ FROM DT_WPL_RODZAJ WHERE RELV='1' ORDER BY KOD"_s));
    add(simpleDictionary(u"DT_UBEZP_RODZAJ"_s, u"DT_UBEZP_RODZAJ"_s, u"RODZAJ"_s));
    {
        // The reference is used at once, before another add can move the vector's elements.
        DatasetDecl& izby = add(dictionary(u"DT_IZBY"_s, u"SELECT RELV_ID, SKROT, NAZWA FROM DT_IZBY"_s));
        // Undoes the fetchAll set by dictionary() for this one dataset; its transaction and the
        // read-only setting stay.
        izby.fetchAllRows = false;
    }
    add(simpleDictionary(u"DT_BRANZA"_s, u"DT_BRANZA"_s, u"BRANZA, NAZWA"_s, u" order by kod"_s));
    add(simpleDictionary(u"DT_PANSTWO"_s, u"DT_PANSTWO"_s, u"PANSTWO"_s, u" order by kod"_s));
    add(simpleDictionary(u"DT_JEZYK"_s, u"DT_JEZYK"_s, u"JEZYK"_s, u" order by kod"_s));
    add(simpleDictionary(u"DT_JEZYK_POZIOM"_s, u"DT_JEZYK_POZIOM"_s, u"POZIOM"_s, u" order by kod"_s));
    add(simpleDictionary(u"DT_ZAWOD"_s, u"DT_ZAWOD"_s, u"ZAWOD"_s, u" order by kod"_s));
    // These four are keyed by ID instead of KOD, so they cannot go through simpleDictionary(). The
    // dataset name may also differ from its table, as with DT_KIER and DT_KIERUNEK.
    add(dictionary(u"DT_WYKSZT"_s, u"SELECT ID, WYKSZT FROM DT_WYKSZT"_s));
    add(dictionary(u"DT_KIER"_s, u"SELECT ID, KIERUNEK FROM DT_KIERUNEK"_s));
    add(dictionary(u"DT_ORGAN"_s, u"SELECT ID, NAZWA, MIEJSCE, RELV_ID_ FROM DT_ORGAN ORDER BY ID"_s));
    add(dictionary(u"DT_POWIAT"_s, u"SELECT ID, DT_POWIAT FROM DT_POWIAT ORDER BY ID"_s));
    // The dataset name serves as the table name and as the tail of the generator name, giving
    // ID_DT_FUNKCJE and ID_DT_OBWOD. A table can join this loop only if its generator follows that
    // pattern.
    for (const QString& name : {u"DT_FUNKCJE"_s, u"DT_OBWOD"_s})
        add(DatasetDecl(name))
            .select(u"SELECT ID, NAZWA FROM "_s + name + u" order by id"_s)
            .table(name).key(u"ID"_s).generator(u"ID_"_s + name).keepsCursor();
    // Set up by hand and not through dictionary() because the definitions can be edited, while
    // they still share the transaction and the full fetch of the dictionaries.
    add(DatasetDecl(u"DEFFIELDS"_s))
        .select(u"SELECT ID, NAME, F_TYPE, F_POSITION FROM DEFFIELDS ORDER BY F_POSITION"_s)
        .transaction(u"ibTransDT"_s, u"ibTransDT"_s).fetchAll()
        .table(u"DEFFIELDS"_s).key(u"ID"_s).keyAssignedByDatabase()
        .calculated(u"typ"_s);
    // The columns are listed one by one, so a setting added to the table stays invisible to the
    // program until it is named here too.
    add(dictionary(u"DT_SYSTEM"_s,
                   u"SELECT DB_VERSION, SHORTCOMPANYNAME, FULLCOMPANYNAME, CITY, SHORTNRPREFIX, WEBUPDATEURL, WEBSITEURL, "
                   "ODWIESZ_WPISOWE, WPLATY_KONIECZNE, RELV_ID_, VIRTUAL_ACC, BANK_ACC, BANK_DAYS, BANK_OK, AUTO_ZASW, "
                   "KOD, ULICA, TELEFON1, TELEFON2, FAX, EMAIL, PARAM1, PARAM2, PARAM3, PARAM4, PARAM5, PNAME1, PNAME2, "
                   "PNAME3, PNAME4, PNAME5, PASSWORD_VALIDITY, PASSWORD_MIN_LENGTH, PASSWORD_MAX_SPECIAL_CHARS, "
                   "PASSWD_SPECIAL_CHARS FROM DT_SYSTEM"_s));
    // The table is treated as holding a single row: there is no key, the update and the delete
    // have no condition and so act on every row, and the refresh takes the first one. A new column
    // must be added to the select, the update and the refresh alike, or the row would lose it
    // after a post.
    add(dictionary(u"DT_SYSTEM_CONFIG_BO"_s,
                   u"SELECT E_MAIL_SENDER, E_MAIL_USER, E_MAIL_PASS, E_MAIL_SMTP, E_MAIL_SENDER_TEST, E_MAIL_USER_TEST, "
                   "E_MAIL_PASS_TEST, E_MAIL_SMTP_TEST, E_MAIL_TEST, E_MAIL_TEST_ADDRESS FROM SYSTEM_CONFIG_BO"_s))
        .table(u"SYSTEM_CONFIG_BO"_s).writes(u"IUD"_s)
        .updateStatement(u"UPDATE SYSTEM_CONFIG_BO SET E_MAIL_SENDER = :E_MAIL_SENDER, E_MAIL_USER = :E_MAIL_USER, "
                         "E_MAIL_PASS = :E_MAIL_PASS, E_MAIL_SMTP = :E_MAIL_SMTP, E_MAIL_SENDER_TEST = :E_MAIL_SENDER_TEST, "
                         "E_MAIL_USER_TEST = :E_MAIL_USER_TEST, E_MAIL_PASS_TEST = :E_MAIL_PASS_TEST, "
                         "E_MAIL_SMTP_TEST = :E_MAIL_SMTP_TEST, E_MAIL_TEST = :E_MAIL_TEST, "
                         "E_MAIL_TEST_ADDRESS = :E_MAIL_TEST_ADDRESS"_s)
        .deleteStatement(u"DELETE FROM SYSTEM_CONFIG_BO"_s)
        .refreshStatement(u"SELECT FIRST 1 E_MAIL_SENDER, E_MAIL_USER, E_MAIL_PASS, E_MAIL_SMTP, E_MAIL_SENDER_TEST, "
                          "E_MAIL_USER_TEST, E_MAIL_PASS_TEST, E_MAIL_SMTP_TEST, E_MAIL_TEST, E_MAIL_TEST_ADDRESS FROM "
                          "SYSTEM_CONFIG_BO"_s);

    // --- users, rights, logs and the synchronisation switch
    add(DatasetDecl(u"IBTUsers"_s))
        .select(u"SELECT ID, USERNAME, NAME, SURNAME, DROLE, MODIFIED FROM USERS"_s)
        .key(u"ID"_s).readOnly().keepsCursor()
        .lookup(u"dsRoles"_s, u"DROLE"_s, u"IBTRoles"_s, u"ROLE_ID"_s, u"ROLE_NAME"_s);
    // ID is the row's key, but users and rights point to a role by ROLE_ID: IBTUsers looks its
    // DROLE up there, and RolesPrivs selects by it.
    add(DatasetDecl(u"IBTRoles"_s))
        .select(u"SELECT ID, ROLE_ID, ROLE_NAME, MODIFIED, DANE_R, DANE_E, WPLATY_R, WPLATY_E, UBEZP_R, UBEZP_E, SZKOL_R, "
                "SZKOL_E, SZKOL_BAZA_R, SZKOL_BAZA_E, ZAWIESZ_R, ZAWIESZ_E, UPRAW_R, UPRAW_E, KORESP_R, KORESP_E, ZASW_R, "
                "ZASW_E, CZAS_R, CZAS_E, LISTYWYS_R, LISTYWYS_E FROM ROLES"_s)
        .table(u"ROLES"_s).key(u"ID"_s).keyAssignedByDatabase().keepsCursor();
    // Lists the rights of the current role. DESCR comes from PRIVS by the right's name and is not
    // written; the left join keeps a right that has no description. A new row needs only PRIV and
    // ROLE_ID.
    add(DatasetDecl(u"RolesPrivs"_s))
        .select(u"SELECT p.*, a.DESCR FROM roles_privs p left join privs a on a.priv=p.priv where role_id=:role_id"_s)
        .transaction(u"ibTransDT"_s, u"ibTransDT"_s).fetchAll()
        .table(u"ROLES_PRIVS"_s).key(u"ID"_s).keyAssignedByDatabase()
        .insertColumns(u"PRIV;ROLE_ID"_s).updateColumns(u"PRIV;ROLE_ID"_s)
        .master(u"IBTRoles"_s);
    add(dictionary(u"DT_PRIVS"_s, u"SELECT * FROM PRIVS ORDER BY ID"_s));
    // The change log grows without end: read newest first, a packet at a time as the grid scrolls.
    add(DatasetDecl(u"IBTLogs"_s))
        .select(u"SELECT ID, EVENT_TIME, TABLE_NAME, USER_NAME, WRK_ID, OPERATION, DOSTEP FROM LOGS_ALL ORDER BY ID DESC"_s)
        .readOnly().keepsCursor().packet(100);
    add(DatasetDecl(u"UseModified"_s)).select(u"SELECT SWITCHER FROM USE_MODIFIED"_s).readOnly().keepsCursor();

    // --- named lists, certificates and counters
    const QString lists = u"SELECT NAZWA, USERNAME, OPIS, ID, TEXT, UCHWALA, DATA_UCHWALY, DATA_PREZYDIUM, DATA_OD, "
                          "OPERACJA, TPL_WYDRUK, KEY1 FROM ZDEF_LISTY where (username=:username or username='sysdba' or "
                          "username='SYSDBA')"_s;
    add(DatasetDecl(u"IBTZdefListy"_s)).select(lists).table(u"ZDEF_LISTY"_s).key(u"ID"_s).keyAssignedByDatabase().keepsCursor();
    // The condition can be appended safely because the OR in the shared text stands in brackets.
    // Without them AND would bind to the last name only, and the other users' lists would come
    // through unfiltered.
    add(DatasetDecl(u"IBTZdefListyOp"_s))
        .select(lists + u" and operacja is not null"_s)
        .table(u"ZDEF_LISTY"_s).key(u"ID"_s).keyAssignedByDatabase().keepsCursor();
    // :MAS_ID stands for the ID of the current list in IBTZdefListy. The count always gives
    // exactly one row, with 0 for an empty list. COUNT is quoted because it is a reserved word
    // used as a column name.
    add(DatasetDecl(u"IBTListMembers"_s))
        .select(u"SELECT count(*) AS \"COUNT\" FROM LISTY_DANE where id_listy=:MAS_ID"_s)
        .readOnly().master(u"IBTZdefListy"_s).waitsForScrolling().refreshesMaster().keepsCursor();
    add(counter(u"IBTNrZasw"_s, u"NR_ZASW"_s));
    add(counter(u"IBTNrCert"_s, u"NR_CERT"_s));
    // Narrows the counter to updates: its row must already exist, and it can be neither added nor
    // deleted through this dataset.
    add(counter(u"IBTNrKP"_s, u"NR_KP"_s)).writes(u"U"_s);
    // Ties a number to a payment. It can only insert, so a pair once stored is not changed from
    // here; IBTRaportKasowy finds it again through ID_WPLATY.
    add(DatasetDecl(u"IBTNrKPWplaty"_s))
        .select(u"SELECT NR, ID_WPLATY FROM NR_KP_WPLATY"_s)
        .table(u"NR_KP_WPLATY"_s).writes(u"I"_s)
        .insertStatement(u"INSERT INTO NR_KP_WPLATY( NR, ID_WPLATY ) VALUES( :NR, :ID_WPLATY )"_s)
        .noReread().keepsCursor();

    // --- the export dataset: the caller sets its select
    add(DatasetDecl(u"ibqReport"_s))
        .select(u"SELECT "_s + WorkerSelectList + WorkerFrom + u" WHERE 1 = 0"_s)
        .transaction(u"ibTransXLS"_s, u"ibTransXLS"_s).readOnly();
    return c;
}

// Lists the hand-written pairs first and then derives the rest from the catalogue. A dataset may
// have more than one source: DT_PANSTWO has two in the table, and IBTNrKP gets dsNrKPWplaty from
// it and dsNrKP from the loop.
std::vector<std::pair<QString, QString>> TdmFibDataSources()
{
    std::vector<std::pair<QString, QString>> out;
    // The exceptions to "ds" + the name less its prefix.
    const std::pair<const char*, const char*> special[] = {
        {"dsDeffields", "DEFFIELDS"}, {"dsPrzekWkrW", "IBTPrzekWrkW"}, {"dsNrKPWplaty", "IBTNrKP"},
        {"dsdtBranza", "DT_BRANZA"}, {"dsDtCzas", "DT_CZAS"}, {"dsDtCzasRodzaj", "DT_CZAS_RODZAJ"},
        {"dsDtFunkcje", "DT_FUNKCJE"}, {"dsdtIzby", "DT_IZBY"}, {"dsDtJezyk", "DT_JEZYK"},
        {"dsDtJezykPoziom", "DT_JEZYK_POZIOM"}, {"dsDtKier", "DT_KIER"}, {"dsdtKorRodzaj", "DT_KOR_RODZAJ"},
        {"dsDtObwod", "DT_OBWOD"}, {"dsDtOrgan", "DT_ORGAN"}, {"dsDtPanstwo", "DT_PANSTWO"},
        {"dsDtPanstwo1", "DT_PANSTWO"}, {"dsDtPowiat", "DT_POWIAT"}, {"dsDtPrivs", "DT_PRIVS"},
        {"dsdtRejon", "DT_REJON"}, {"dsdtStan", "DT_STAN"}, {"dsdtStanZaw", "DT_STAN_ZAW"},
        {"dsdtSystem", "DT_SYSTEM"}, {"dsDtSystemConfigBO", "DT_SYSTEM_CONFIG_BO"}, {"dsdtSzkol", "DT_SZKOL"},
        {"dsdtTytul", "DT_TYTUL"}, {"dsdtUbezpRodzaj", "DT_UBEZP_RODZAJ"}, {"dsdtUprRodzaj", "DT_UPR_RODZ"},
        {"dsdtUprSpec", "DT_UPR_SPEC"}, {"dsdtUprSpja", "DT_UPR_SPJA"}, {"dsdtUprTyp", "DT_UPR_TYP"},
        {"dsdtUprZakres", "DT_UPR_ZAKR"}, {"dsdtWplRodzaj", "DT_WPL_RODZAJ"}, {"dsdtWplRodzajCB", "DT_WPL_RODZAJ_CB"},
        {"dsDtWykszt", "DT_WYKSZT"}, {"dsDtZawod", "DT_ZAWOD"},
    };
    for (const auto& [ds, name] : special)
        out.emplace_back(QString::fromLatin1(ds), QString::fromLatin1(name));
    // Datasets without a data source.
    const QStringList none{u"DT_FUNKCJA"_s, u"ibqSzkolFilter"_s, u"IBTWplWyciagi"_s, u"IBTBankLocalLimits"_s,
                           u"IBTPrzekLocalLimits"_s, u"UseModified"_s, u"IBTDebts"_s, u"IBTNrKPWplaty"_s};
    // The catalogue is built again just for its names. The temporary list lives until the loop
    // ends, so referring to its elements is valid here.
    for (const DatasetDecl& d : TdmFibCatalogue()) {
        // Datasets whose name starts with DT_, along with DEFFIELDS and IBTPrzekWrkW, are skipped
        // because their sources are spelled out above. A new DT_ dataset therefore has no data
        // source until it is added there. IBTNrKPWplaty must stay in the list of exclusions: its
        // derived name, dsNrKPWplaty, already belongs to IBTNrKP.
        if (none.contains(d.name) || d.name.startsWith(u"DT_") || d.name == u"DEFFIELDS" || d.name == u"IBTPrzekWrkW")
            continue;
        QString bare = d.name;
        // At most one prefix is removed, and the comparison is case-sensitive. A name with none of
        // them, such as RolesPrivs, is used whole.
        for (const QString& prefix : {u"IBT"_s, u"Fb"_s, u"ibq"_s})
            if (bare.startsWith(prefix)) {
                bare = bare.mid(prefix.size());
                break;
            }
        // IBTWorkers becomes dsWorkers, FbSD becomes dsSD and ibqReport becomes dsReport. Two
        // datasets that differ only in their prefix would get the same source name, so such a pair
        // needs an entry in one of the lists above.
        out.emplace_back(u"ds"_s + bare, d.name);
    }
    return out;
}

} // namespace data
