// The local data module's event handlers on a real database: the synchronisation guard of
// member-data writes, the main-window notifications, the calculated fields and the display rules
// as a grid shows them.
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/DatasetModel.h"
#include "platform/DbError.h"
#include "platform/ErrorLog.h"
#include "platform/ScriptedUiService.h"
#include "platform/StatementCounters.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFile>

#include <gtest/gtest.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u", ").toStdString() << ']'; }

using data::TdmFib;
using platform::Dataset;

namespace {

using namespace Qt::StringLiterals;

class TdmFibEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_ = std::make_unique<platform::ScopedUiService>(script_);
        QDir::setCurrent(testsupport::tempDir());
        dm_.Connect(testsupport::freshLocalDatabase(u"fibev"_s),
                    fibtest::localParams());
    }

    // A member written with plain SQL; returns its id.
    qint64 member(const QString& pesel, const QString& firstName, int transgr = 0, const QString& validTo = u"2025-01-01"_s)
    {
        return dm_.ibTransInsert()
            .queryValue(u"INSERT INTO WORKERS (NAZWISKO, IMIONA, PESEL, TRANSGR, STAN, SHORT_NR, KONTO_OK, DATAWAZNOSCI) "
                        "VALUES ('Nowak', :IMIONA, :PESEL, :TRANSGR, 1, :SHORT, '12345678901234567890123456', :DW) "
                        "RETURNING WRK_ID"_s,
                        {{u"IMIONA"_s, firstName}, {u"PESEL"_s, pesel}, {u"SHORT"_s, pesel.right(6)}, {u"TRANSGR"_s, transgr}, {u"DW"_s, validTo}})
            .toLongLong();
    }
    QVariant scalar(const QString& sql) { return dm_.ibTransInsert().queryValue(sql); }
    void setSwitch(int on) { dm_.ibTransInsert().exec(u"UPDATE USE_MODIFIED SET SWITCHER = %1"_s.arg(on)); }
    void open(Dataset& ds) { fibtest::openWithMasters(ds); }

    platform::ScriptedUiService script_;
    std::unique_ptr<platform::ScopedUiService> ui_;
    TdmFib dm_;
};

// A database whose switch has no row, or an empty one (an older system's), refuses as a closed
// switch does; a switch that cannot be read stops the write with that error.
TEST_F(TdmFibEvents, MissingOrEmptySwitchRefusesAndAnUnreadableOneReachesTheWrite)
{
    const qint64 id = member(u"80010112345"_s, u"Jan"_s);
    Dataset& members = dm_[u"IBTWorkers"_s];
    members.open();
    ASSERT_TRUE(members.locate(u"WRK_ID"_s, {id}));
    const struct {
        const char* name;
        QStringList setUp, restore;
    } cases[] = {
        {"no row", {u"DELETE FROM USE_MODIFIED"_s}, {u"INSERT INTO USE_MODIFIED (SWITCHER) VALUES (1)"_s}},
        {"empty switch",
         {u"ALTER TABLE USE_MODIFIED ALTER SWITCHER DROP NOT NULL"_s, u"UPDATE USE_MODIFIED SET SWITCHER = NULL"_s},
         {u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& sql : c.setUp)
            dm_.ibTransInsert().exec(sql);
        members.edit();
        members.setValue(u"UWAGI"_s, u"zmiana"_s);
        EXPECT_THROW(members.post(), app::ExSynchroDB);
        EXPECT_EQ(members.state(), Dataset::State::Edit);
        EXPECT_THROW(dm_.CheckWriteAllowed(dm_.ibTransInsert()), app::ExSynchroDB);
        members.cancel();
        EXPECT_TRUE(scalar(u"SELECT UWAGI FROM WORKERS"_s).isNull());
        for (const QString& sql : c.restore)
            dm_.ibTransInsert().exec(sql);
        EXPECT_NO_THROW(dm_.CheckWriteAllowed(dm_.ibTransInsert()));
    }

    // The switch's table is gone: the database's own error, not the synchronisation message.
    dm_.ibTransInsert().exec(u"DROP TRIGGER BI_USE_MODIFIED"_s);
    dm_.ibTransInsert().exec(u"DROP TABLE USE_MODIFIED"_s);
    members.edit();
    members.setValue(u"UWAGI"_s, u"zmiana"_s);
    try {
        members.post();
        ADD_FAILURE() << "the post went through";
    } catch (const app::ExSynchroDB&) {
        ADD_FAILURE() << "an unreadable switch was told as synchronisation";
    } catch (const platform::DbError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    members.cancel();
    EXPECT_TRUE(scalar(u"SELECT UWAGI FROM WORKERS"_s).isNull());
}

// Within a SwitchReadOnce the switch is read at the transaction's first check and that answer
// stands for its every write, as a re-read in the same snapshot would: another desk closing the
// switch meanwhile stops the next transaction, not this one; a closed switch refuses every write of
// the transaction that found it closed.
TEST_F(TdmFibEvents, TheSwitchReadOnceInATransactionAnswersForEachOfItsWrites)
{
    const qint64 id = member(u"80010112345"_s, u"Jan"_s);
    Dataset& members = dm_[u"IBTWorkers"_s];
    members.open();
    ASSERT_TRUE(members.locate(u"WRK_ID"_s, {id}));
    platform::Transaction& tx = dm_.ibTransInsert();
    const auto statements = [] { return platform::statementcounters::read().statements; };

    members.setAutoCommit(false);
    tx.start();
    {
        const TdmFib::SwitchReadOnce once(dm_, tx);
        EXPECT_NO_THROW(dm_.CheckWriteAllowed(tx));
        // Another desk closes the switch: this transaction's snapshot still has it open.
        dm_.ibTransDT().exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
        EXPECT_EQ(tx.queryValue(app::SyncSwitchSql(platform::Backend::Firebird)).toInt(), 1);
        const auto before = statements();
        EXPECT_NO_THROW(dm_.CheckWriteAllowed(tx));
        EXPECT_EQ(statements(), before) << "the switch was read again";
        members.edit();
        members.setValue(u"UWAGI"_s, u"zmiana"_s);
        EXPECT_NO_THROW(members.post());
        tx.commit();
    }
    members.setAutoCommit(true);
    EXPECT_EQ(scalar(u"SELECT UWAGI FROM WORKERS"_s).toString(), u"zmiana"_s);

    // The next transaction reads the switch anew and finds it closed, for each of its writes.
    tx.start();
    {
        const TdmFib::SwitchReadOnce once(dm_, tx);
        EXPECT_THROW(dm_.CheckWriteAllowed(tx), app::ExSynchroDB);
        EXPECT_THROW(dm_.CheckWriteAllowed(tx), app::ExSynchroDB);
        tx.rollback();
    }
    // Outside any, each check reads the switch.
    setSwitch(1);
    EXPECT_NO_THROW(dm_.CheckWriteAllowed(tx));
}

// Posting any of the member-data datasets while the switch is off: ExSynchroDB with its message,
// the dataset still in insert or edit, nothing written, nothing logged.
TEST_F(TdmFibEvents, ClosedGuardRefusesEveryGuardedWrite)
{
    const qint64 id = member(u"80010112345"_s, u"Jan"_s);
    dm_.ibTransInsert().exec(u"INSERT INTO DADR (WRK_ID, MIEJSCOWOSC) VALUES (:ID, 'Kraków')"_s, {{u"ID"_s, id}});
    dm_.ibTransInsert().exec(u"INSERT INTO UPRAWNIENIA (ID, WRK_ID, NR) VALUES (1, :ID, '1/90')"_s, {{u"ID"_s, id}});
    dm_.ibTransInsert().exec(u"INSERT INTO WPL_BANK (ID, KONTO, KWOTA, ID_BUFOR) VALUES (1, '12345678901234567890123456', 5, 1)"_s);
    QFile::remove(platform::errorlog::filePath());
    setSwitch(0);
    const QString refusal = app::ExSynchroDB().Message();
    EXPECT_EQ(refusal, u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s);

    const QStringList guardedPosts{
        u"IBTWorkers"_s, u"IBTZawiesz"_s, u"IBTZapomogi"_s, u"IBTZasw"_s, u"IBTPortalInfo"_s, u"IBTUprawnienia"_s,
        u"IBTFunkcje"_s, u"IBTDeffieldsValues"_s, u"IBTKoresp"_s, u"IBTWplaty"_s, u"IBTWplatyBufory"_s, u"IBTUbezp"_s,
        u"IBTSzkol"_s, u"DT_SZKOL"_s, u"IBTBankWpl"_s, u"IBTPrzekWpl"_s, u"IBTSaldo"_s, u"IBTBankSaldo"_s,
        u"IBTPrzekSaldo"_s, u"IBTCzas"_s, u"DT_CZAS"_s, u"DT_FUNKCJE"_s, u"DT_OBWOD"_s, u"IBTZawod"_s, u"IBTJezyki"_s};
    dm_[u"IBTWorkers"_s].open();
    dm_[u"IBTPrzekWrkW"_s].open();
    dm_[u"IBTWplBank"_s].open();
    for (const QString& name : guardedPosts) {
        SCOPED_TRACE(name.toStdString());
        Dataset& ds = dm_[name];
        open(ds);
        const int before = ds.rowCount();
        if (ds.declaration().canInsert) {
            ds.append();
        } else {
            ASSERT_GT(ds.rowCount(), 0);
            ds.edit();
        }
        const Dataset::State state = ds.state();
        try {
            ds.post();
            ADD_FAILURE() << "the post went through";
        } catch (const app::ExSynchroDB& e) {
            EXPECT_EQ(e.Message(), refusal);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(ds.state(), state);
        ds.cancel();
        ds.refresh();
        ds.flushPendingReread();
        EXPECT_EQ(ds.rowCount(), before) << "a row was written";
    }
    // Deletes of member data, addresses among them.
    for (const QString& name : {u"IBTWorkers"_s, u"IBTDAdr"_s, u"IBTUprawnienia"_s}) {
        SCOPED_TRACE(name.toStdString());
        Dataset& ds = dm_[name];
        open(ds);
        ASSERT_GT(ds.rowCount(), 0);
        EXPECT_THROW(ds.remove(), app::ExSynchroDB);
        EXPECT_EQ(ds.rowCount(), 1);
    }
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM DADR"_s).toInt(), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM WORKERS"_s).toInt(), 1);

    // The guarded statements stop before they run.
    dm_.ibqWorkersUpdAll().setSql(u"UPDATE WORKERS SET UWAGI = 'grupowo'"_s);
    EXPECT_THROW(dm_.ibqWorkersUpdAll().ExecQuery(), app::ExSynchroDB);
    EXPECT_TRUE(scalar(u"SELECT UWAGI FROM WORKERS"_s).isNull());
    dm_.IBTSetWorkerWplaty().setParam(u"WID"_s, id);
    EXPECT_THROW(dm_.IBTSetWorkerWplaty().ExecProc(), app::ExSynchroDB);
    dm_.IBTChBr().setParam(u"NR_IDENT"_s, u"A"_s);
    dm_.IBTChBr().setParam(u"NNR_IDENT"_s, u"B"_s);
    EXPECT_THROW(dm_.IBTChBr().ExecProc(), app::ExSynchroDB);
    EXPECT_FALSE(dm_.ibTransInsert().inTransaction());
    EXPECT_FALSE(dm_.ibTrans().inTransaction());
    EXPECT_FALSE(QFile::exists(platform::errorlog::filePath())) << "a refusal is not a database error";

    // What the guard does not cover goes on: an address edit, the national balance, the scratch query.
    Dataset& adr = dm_[u"IBTDAdr"_s];
    adr.edit();
    adr.setValue(u"ULICA"_s, u"Floriańska"_s);
    adr.post();
    EXPECT_EQ(scalar(u"SELECT ULICA FROM DADR"_s).toString(), u"Floriańska"_s);
    Dataset& narv = dm_[u"IBTSaldoNarv"_s];
    open(narv);
    narv.edit();
    narv.setValue(u"KWOTA"_s, u"10"_s);
    narv.post();
    EXPECT_EQ(scalar(u"SELECT CAST(KWOTA AS INTEGER) FROM SALDO_NARV"_s).toInt(), 10);
    dm_.IBTTmpQuery().setSql(u"UPDATE WORKERS SET UWAGI = :U"_s);
    dm_.IBTTmpQuery().setParam(u"U"_s, u"x' or '1'='1"_s);
    EXPECT_EQ(dm_.IBTTmpQuery().ExecQuery(), 1);
    EXPECT_EQ(scalar(u"SELECT UWAGI FROM WORKERS"_s).toString(), u"x' or '1'='1"_s);

    // Switched on again, the group update and the procedures run and commit.
    setSwitch(1);
    dm_.ibqWorkersUpdAll().setSql(u"UPDATE WORKERS SET UWAGI = 'grupowo'"_s);
    EXPECT_EQ(dm_.ibqWorkersUpdAll().ExecQuery(), 1);
    EXPECT_EQ(scalar(u"SELECT UWAGI FROM WORKERS"_s).toString(), u"grupowo"_s);
    EXPECT_NO_THROW(dm_.IBTSetWorkerWplaty().ExecProc());
    dm_.ibTransInsert().exec(u"UPDATE WORKERS SET NR_IDENT = 'A'"_s);
    dm_.IBTChBr().ExecProc();
    EXPECT_EQ(scalar(u"SELECT NR_IDENT FROM WORKERS"_s).toString(), u"B"_s);
    dm_.IBTShiftDatesN().setParam(u"?WID"_s, id);
    dm_.IBTShiftDatesN().setParam(u"M_SHIFT"_s, 2);
    dm_.IBTShiftDatesN().ExecProc();
    EXPECT_EQ(scalar(u"SELECT CAST(DATAWAZNOSCI AS DATE) FROM WORKERS"_s).toDate(), QDate(2025, 3, 1));
    // A procedure's refusal is a database error the caller sees, and the change is not kept.
    dm_.IBTShiftDatesN().setParam(u"WID"_s, id + 100);
    EXPECT_THROW(dm_.IBTShiftDatesN().ExecProc(), platform::DbError);
    EXPECT_FALSE(dm_.ibTrans().inTransaction());
}

// Statements of most datasets show the wait cursor; the quiet ones do not.
TEST_F(TdmFibEvents, WaitCursorWhileMostStatementsRun)
{
    member(u"80010112345"_s, u"Jan"_s);
    const int before = script_.waitCursorCount();
    dm_[u"IBTLogs"_s].open();
    dm_[u"UseModified"_s].open();
    EXPECT_EQ(script_.waitCursorCount(), before);
    dm_[u"IBTWorkers"_s].open();
    EXPECT_GT(script_.waitCursorCount(), before);
    EXPECT_EQ(script_.waitCursorDepth(), 0);
}

struct Calls : data::MainWindowNotifications {
    QStringList log;
    void UpdatePaymentsTabState() override { log << u"payments"_s; }
    void UpdateTransferRefundButtons() override { log << u"transfer"_s; }
    void UpdateInsuranceButtons() override { log << u"insurance"_s; }
    void UpdateCorrespondenceButtons() override { log << u"correspondence"_s; }
    void UpdateSuspensionButtons() override { log << u"suspension"_s; }
    void UpdateSuspensionRecordButtons() override { log << u"records"_s; }
};

TEST_F(TdmFibEvents, OpeningAndScrollingNotifyTheMainWindowOnceItExists)
{
    member(u"80010112345"_s, u"Jan"_s);
    member(u"85020254321"_s, u"Anna"_s);
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.open();
    w.next(); // no main window yet: nothing happens
    Calls calls;
    dm_.setMainWindow(&calls);
    w.first();
    EXPECT_EQ(calls.log, (QStringList{u"payments"_s, u"transfer"_s, u"insurance"_s, u"correspondence"_s, u"suspension"_s}));
    const std::pair<const char*, QStringList> cases[] = {
        // the balances decide the payments tab's states again once they are read
        {"IBTWplaty", {u"payments"_s}},     {"IBTSaldo", {u"payments"_s, u"transfer"_s}},
        {"IBTSaldoNarv", {u"payments"_s, u"transfer"_s}}, {"FbSD", {u"payments"_s, u"transfer"_s}},
        {"FbSDNarv", {u"payments"_s, u"transfer"_s}},     {"IBTUbezp", {u"insurance"_s}},
        {"IBTKoresp", {u"correspondence"_s}}, {"IBTZapomogi", {u"records"_s}}, {"IBTZawiesz", {u"records"_s}},
        {"IBTUprawnienia", {}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        calls.log.clear();
        open(dm_[QString::fromLatin1(name)]);
        calls.log.removeDuplicates(); // after the open and after the move to the first row
        EXPECT_EQ(calls.log, expected);
    }
    dm_.setMainWindow(nullptr);
}

TEST_F(TdmFibEvents, CalculatedFields)
{
    member(u"80010112356"_s, u"Jan"_s);      // tenth digit odd: a man
    member(u"80010112345"_s, u"Anna"_s, 0); // even: a woman
    member(u"80010112356"_s, u"Jan"_s, 1);  // cross-border: no sex shown
    member(u"123"_s, u"Maria"_s);           // no valid PESEL: taken from the first name
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.open();
    QStringList sexes;
    for (w.first(); !w.atEnd() || w.currentRow() == w.rowCount() - 1; w.next()) {
        sexes << w.text(u"plec"_s);
        if (w.currentRow() == w.rowCount() - 1)
            break;
    }
    sexes.sort();
    EXPECT_EQ(sexes, (QStringList{QString(), u"k"_s, u"k"_s, u"m"_s}));

    auto& tx = dm_.ibTransInsert();
    tx.exec(u"INSERT INTO WPL_BANK (ID, NR_IDENT, KWOTA) VALUES (1, NULL, 1)"_s);
    Dataset& bank = dm_[u"IBTWplBank"_s];
    bank.open();
    EXPECT_TRUE(bank.text(u"short_nr"_s).isEmpty()) << "a line assigned to no member";
    const std::pair<QString, QString> numbers[] = {
        {u"MAP/BO/123456"_s, u"123456"_s}, {u"MAP/BO/123"_s, u"123"_s}, {u"ABCDEFG"_s, QString()}};
    for (const auto& [nr, expected] : numbers) {
        // One member carries the number: running numbers are single.
        tx.exec(u"UPDATE WORKERS SET NR_IDENT = :NR WHERE WRK_ID = (SELECT MIN(WRK_ID) FROM WORKERS)"_s, {{u"NR"_s, nr}});
        tx.exec(u"UPDATE WPL_BANK SET NR_IDENT = :NR"_s, {{u"NR"_s, nr}});
        bank.refresh();
        EXPECT_EQ(bank.text(u"short_nr"_s), expected) << nr.toStdString();
    }

    const char* types[] = {"Tekst", "Liczba całkowita", "Liczba dziesiętna", "Data", "Tak/nie", ""};
    for (int t = 1; t <= 6; ++t)
        tx.exec(u"INSERT INTO DEFFIELDS (NAME, F_TYPE, F_POSITION) VALUES ('P%1', %1, %1)"_s.arg(t));
    Dataset& fields = dm_[u"DEFFIELDS"_s];
    fields.open();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(fields.valueAt(t, fields.fieldIndex(u"typ"_s)).toString(), QString::fromUtf8(types[t]));

    const qint64 wid = scalar(u"SELECT MIN(WRK_ID) FROM WORKERS"_s).toLongLong();
    const QString values = u"INSERT INTO DEFFIELDS_VALUES (ID_FIELD, WRK_ID, VAL_TXT, VAL_INT, VAL_DEC, VAL_DATE, VAL_BOOL) "
                           "SELECT ID, %1, 'szachy', 42, 2.5, '2024-03-05', "_s.arg(wid);
    tx.exec(values + u"1 FROM DEFFIELDS WHERE F_TYPE <= 4"_s);
    tx.exec(values + u"NULL FROM DEFFIELDS WHERE F_TYPE = 5"_s);
    Dataset& dv = dm_[u"IBTDeffieldsValues"_s];
    w.locate(u"WRK_ID"_s, {wid});
    open(dv);
    QStringList shown;
    for (int r = 0; r < dv.rowCount(); ++r)
        shown << dv.valueAt(r, dv.fieldIndex(u"value"_s)).toString();
    EXPECT_EQ(shown, (QStringList{u"szachy"_s, u"42"_s, u"2,5"_s, u"2024-03-05"_s, QString()}));
}

// The display rules as the grid shows them, row by row.
TEST_F(TdmFibEvents, GridsShowFieldsByTheirRules)
{
    const qint64 id = member(u"80010112345"_s, u"Jan"_s, 0, u"2002-12-31"_s);
    auto& tx = dm_.ibTransInsert();
    tx.exec(u"INSERT INTO WPLATY (WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID) VALUES (:ID, '2024-01-10', 150, 2, 'a', '1')"_s,
            {{u"ID"_s, id}});
    tx.exec(u"INSERT INTO WPLATY_NARV (ID, WRK_ID, DATAWPLATY, KWOTA, RODZAJ, DOSTEP, VALID) VALUES (900, :ID, '2024-01-05', 40, 8, 'x', '0')"_s,
            {{u"ID"_s, id}});
    dm_[u"DT_IZBY"_s].open();
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.open();
    platform::DatasetModel members(w);
    members.setColumns({u"DATAWAZNOSCI"_s, u"KONTO_OK"_s, u"NAZWISKO"_s});
    EXPECT_EQ(members.data(members.index(0, 0)).toString(), u"----------"_s);
    EXPECT_EQ(members.data(members.index(0, 1)).toString(), u"12 3456 7890 1234 5678 9012 3456"_s);
    EXPECT_EQ(members.data(members.index(0, 2)).toString(), u"Nowak"_s);
    EXPECT_EQ(members.headerData(2, Qt::Horizontal).toString(), u"Nazwisko"_s);

    Dataset& pay = dm_[u"IBTWplaty"_s];
    open(pay);
    platform::DatasetModel payments(pay);
    payments.setColumns({u"lp"_s, u"KWOTA"_s, u"DOSTEP"_s, u"VALID"_s, u"DATAWPLATY"_s});
    ASSERT_EQ(payments.rowCount(), 2);
    const QStringList first{u"1"_s, u"-150 zł"_s, u"QEV"_s, u"Tak"_s, u"2024-01-10"_s};
    const QStringList second{u"2"_s, u"40 zł"_s, u"NARV"_s, u"Nie"_s, u"2024-01-05"_s};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(payments.data(payments.index(0, c)).toString(), first[c]) << c;
        EXPECT_EQ(payments.data(payments.index(1, c)).toString(), second[c]) << c;
    }
    // An amount without a rule of its own, and the marks of the member fields for the export.
    tx.exec(u"UPDATE SALDO SET KWOTA = 1234.5"_s);
    Dataset& saldo = dm_[u"IBTSaldo"_s];
    open(saldo);
    EXPECT_EQ(saldo.displayText(0, saldo.fieldIndex(u"KWOTA"_s)), u"1 234,50 zł"_s);
    EXPECT_EQ(w.field(u"PESEL"_s).tag, 1);
    EXPECT_EQ(w.field(u"SALDO_K"_s).tag, 2);
    EXPECT_EQ(w.field(u"SALDO_K"_s).caption, u"Saldo TALV"_s);
    EXPECT_EQ(w.field(u"IMIEOJCA"_s).tag, 0);
}

// While the member list scrolls, a detail re-reads with its statement prepared once; what the
// module writes is seen at the next re-read, and what others commit within a second.
TEST_F(TdmFibEvents, DetailsFollowingTheMemberSeeNewRows)
{
    const qint64 a = member(u"80010112345"_s, u"Jan"_s);
    const qint64 b = member(u"85020254321"_s, u"Anna"_s);
    Dataset& w = dm_[u"IBTWorkers"_s];
    w.open();
    Dataset& pay = dm_[u"IBTWplaty"_s];
    open(pay);
    auto moveTo = [&](qint64 id) {
        ASSERT_TRUE(w.locate(u"WRK_ID"_s, {id}));
        pay.flushPendingReread();
    };
    moveTo(b);
    moveTo(a);
    EXPECT_EQ(pay.rowCount(), 0);
    dm_.ibTransInsert().exec(u"INSERT INTO WPLATY (WRK_ID, KWOTA, RODZAJ) VALUES (:W, 10, 2)"_s, {{u"W"_s, b}});
    moveTo(b);
    EXPECT_EQ(pay.rowCount(), 1) << "a write through the module is seen at once";

    // Another program commits a payment of the first member.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QIBASE"_s, u"other"_s);
        other.setDatabaseName(dm_.ibdGalmo.params().databaseName);
        other.setUserName(u"SYSDBA"_s);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(u"INSERT INTO WPLATY (WRK_ID, KWOTA, RODZAJ) VALUES (%1, 20, 2)"_s.arg(a)));
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);
    // The clerk moves to the member: an action of its own.
    platform::beginUserAction();
    moveTo(a);
    EXPECT_EQ(pay.rowCount(), 1) << "another program's payment is seen by the clerk's next action";
}

} // namespace
