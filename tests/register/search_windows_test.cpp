// The advanced search window, the named lists and the group commands, driven offscreen against a
// filled local database and a filled central one: hostile text through every value box, lists that
// stay free of duplicates and private, and group commands that change all selected members or none.
#include "app/Settings.h"
#include "data/LoginAdapters.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "platform/ShutdownSignals.h"
#include "platform/StatementCounters.h"
#include "app/TfmGuage.h"
#include "register/GroupCommands.h"
#include "register/MemberQuery.h"
#include "register/NamedLists.h"
#include "register/CommandRegistry.h"
#include "register/SearchCommands.h"
#include "register/TfmMain.h"
#include "app/Application.h"
#include "app/Session.h"
#include "register/SmallCommands.h"
#include "register/TfmAdvancedSearch.h"
#include "register/TfmGroupAll.h"
#include "register/TfmKorespAddAll.h"
#include "register/TfmListy.h"
#include "register/TfmListyEdit.h"
#include "tests/data/FibTestSupport.h"
#include "tests/register/RegisterTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace reg;

namespace {

// Both demo fills get this date as --today, and the query context and the window's host answer
// with it, so the generated data and the searches agree on the current day whenever the tests run.
const QDate kToday(2025, 3, 15);

// The static is initialised by the first call, so the fill script runs once per process and each
// later caller gets the same file. What one test commits therefore stays for the next ones. A
// failed script is reported with EXPECT, the path is still returned, and the fill is not tried
// again.
QString filledLocal()
{
    static const QString path = [] {
        const QString p = testsupport::freshLocalDatabase(QStringLiteral("search"));
        const auto r = testsupport::runScript(QStringLiteral("db/local/demo/fill"),
                                              {p, QStringLiteral("--members"), QStringLiteral("300"),
                                               QStringLiteral("--today"), kToday.toString(Qt::ISODate)});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return p;
    }();
    return path;
}

// Works as filledLocal() does, once per process, but gives back the database's name on the test
// server instead of a file path.
QString filledCentral()
{
    static const QString name = [] {
        const QString db = testsupport::freshCentralDatabase();
        const auto s = testsupport::postgresServer();
        // The script needs the whole inherited environment as well. Only the password is added to
        // it, which keeps it out of the script's arguments.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
        const QString conninfo =
            QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(s.host).arg(s.port).arg(s.user, db);
        const auto r = testsupport::runScript(QStringLiteral("db/central/demo/fill"),
                                              {conninfo, QStringLiteral("--members"), QStringLiteral("300"),
                                               QStringLiteral("--today"), kToday.toString(Qt::ISODate)},
                                              env);
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return db;
    }();
    return name;
}

// Qt keeps connections by name, so the second call for an office gets the one opened before. This
// connection is apart from the program's own: neither server shows another connection's
// uncommitted rows, so checks made over it see only what the program has committed.
QSqlDatabase openDatabase(bool central)
{
    const QString name = central ? QStringLiteral("search_central") : QStringLiteral("search_local");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    if (central)
        return testsupport::openCentral(name, filledCentral());
    QSqlDatabase db = regtest::addLocalConnection(name, filledLocal());
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// The same database through the program's own connection.
platform::ConnectionParams connectionParams(bool central)
{
    // For the central office host, port and database travel in one string, as in "host:5432/name".
    // For the local one the backend keeps its default and the path is the database name.
    platform::ConnectionParams p;
    if (central) {
        const auto server = testsupport::postgresServer();
        p.backend = platform::Backend::PostgreSql;
        p.databaseName = QStringLiteral("%1:%2/%3").arg(server.host).arg(server.port).arg(filledCentral());
        p.userName = server.user;
        p.password = server.password;
    } else {
        p.databaseName = filledLocal();
        p.setParams(fibtest::localParams());
    }
    return p;
}

// A change made beside the program, as another desk makes it: the clerk's next action sees it.
void exec(const QSqlDatabase& db, const QString& sql)
{
    // ASSERT leaves only this helper: the calling test goes on after a failed statement, with the
    // failure recorded and no new user action begun.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    platform::beginUserAction();
}

// Gives the first column of the first row as a number. SQL NULL, such as min() over no rows, comes
// back as 0, as does a failed statement, so callers that need a real id check it for being greater
// than 0.
int scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    return q.value(0).toInt();
}

// The regional office's own chamber code, which its member numbers start with.
QString chamberCode(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("select shortnrprefix from dt_system")) && q.next());
    return q.value(0).toString().trimmed();
}

// The chamber code is read from the local database once and kept for the process. The national
// context has an empty code, as it is not tied to one chamber.
MemberQueryContext queryContext(bool central)
{
    if (central)
        return {Dialect::Postgres, QString(), kToday};
    static const QString code = chamberCode(openDatabase(false));
    return {Dialect::Firebird, code, kToday};
}

// The two filter flags are the same for each call, so two counts made in one office differ only by
// the search parts handed in.
MemberQuery memberQuery(bool central, const SearchParts& parts = {})
{
    MemberFilter filter;
    filter.cbFiSkresleni = true;
    filter.cbAdSearch = true;
    return buildMemberQuery(filter, queryContext(central), parts);
}

// The member list's count with the search; -1 when the database refuses it.
int countWith(const QSqlDatabase& db, bool central, const SearchParts& parts)
{
    // A search that finds nobody gives 0 and a refused one -1. The window's host relies on the
    // difference: it accepts a count of 0 and refuses only a negative one.
    QSqlQuery q(db);
    if (!prepareStatement(q, memberQuery(central, parts).countStatement()) || !q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The ids come back in the statement's order and repeated ones are kept, so a member whom a join
// brings in twice shows up twice in the list.
QList<int> memberIds(const QSqlDatabase& db, const SqlStatement& keys)
{
    QList<int> ids;
    QSqlQuery q(db);
    EXPECT_TRUE(prepareStatement(q, keys) && q.exec()) << q.lastError().text().toStdString();
    while (q.next())
        ids.append(q.value(0).toInt());
    return ids;
}

// The window over one office's database, with the host the main window gives it.
class AdvancedSearchWindow : public ::testing::TestWithParam<bool> {
protected:
    // The order matters: the member is picked and renamed first, then the program's connection is
    // opened with its parameters set, then the field catalogue is read through it, and last the
    // host is attached, before a test clicks anything.
    void SetUp() override
    {
        central_ = GetParam();
        db_ = openDatabase(central_);
        // One active member of one chamber becomes O'Neill; in the national office a member is keyed
        // by the chamber too.
        QString active = QStringLiteral(" where stan = 1 and (transgr <> 1 or transgr is null)");
        if (central_) {
            active += QStringLiteral(" and end_time is null and relv_id = (select min(relv_id) from workers_)");
            oneill_ = scalar(db_, QStringLiteral("select min(wrk_id) from workers") + active);
            // A wrk_id can occur in several chambers and in rows already ended. The same lowest
            // chamber is used here and in the pick above, so oneill_ and key_ mean one and the
            // same row.
            key_ = QStringLiteral("wrk_id = %1 and relv_id = (select min(relv_id) from workers_) and end_time is null").arg(oneill_);
        } else {
            oneill_ = scalar(db_, QStringLiteral("select min(wrk_id) from workers") + active);
            key_ = QStringLiteral("wrk_id = %1").arg(oneill_);
        }
        // Repeating this for each test does no harm. The pick does not look at the surname, so the
        // same row is renamed again and the searches can count on exactly one O'Neill.
        exec(db_, QStringLiteral("update workers set nazwisko = 'O''Neill' where ") + key_);
        conn_.params() = connectionParams(central_);
        conn_.open();
        window_.BuildSearchFieldCatalogue(conn_.defaultTransaction(), central_);
        // The four callbacks are the trial count, the switch of the advanced search, the request
        // to query the list again, and today's date. The trial count answers true for a search
        // without hits, because it tells only whether the database takes the statement.
        window_.setHost({[this](const SearchParts& parts) { return countWith(db_, central_, parts) >= 0; },
                         [this](bool on) { adSearch_ = on; }, [this] { ++requeries_; }, [] { return kToday; }});
    }

    // Fills one criteria row as a clerk would: the field, its value list, the operator, the text.
    // The text goes in last so that nothing done for the field or the operator can replace it. An
    // operator missing from operatorItems() gives index -1, which leaves the box without a choice.
    void setRow(int row, const char* field, const char* op, const QString& value)
    {
        window_.FieldBoxes[row]->setCurrentIndex(regtest::fieldIndex(window_.catalogue(), QString::fromUtf8(field)));
        window_.FillValueList(row);
        window_.OperatorBoxes[row]->setCurrentIndex(int(operatorItems().indexOf(QString::fromUtf8(op))));
        window_.ValueBoxes[row]->setEditText(value);
    }

    // ui_ must stand before scoped_, which is built from it and is destroyed first.
    platform::ScriptedUiService ui_;
    platform::ScopedUiService scoped_{ui_};
    bool central_ = false;
    QSqlDatabase db_;
    platform::Connection conn_;
    int oneill_ = 0;
    QString key_; // the O'Neill row's condition
    // Declared after conn_, so the window is destroyed before the connection whose transaction it
    // was given.
    TfmAdvancedSearch window_;
    bool adSearch_ = false;
    int requeries_ = 0;
};

// Each case is entered in each criteria row in turn. window_.Parts starts from a good search: a
// refused case must leave it as it was, while an accepted one replaces it and the loop puts the
// good one back.
TEST_P(AdvancedSearchWindow, HostileTextThroughEveryValueBoxIsRefusedOrFoundLiterally)
{
    struct Case { const char* field; const char* op; const char* value; int found; }; // found -1: refused
    // In a text field a quote or a bracket is plain text, so "x' or '1'='1" is a surname nobody
    // has and gives 0, not every member. Numbers and dates have to parse: "12abc" is no number and
    // "2012-13-45" has a month 13, so both are refused. With "like", "o'nei" finds O'Neill, which
    // shows that case is ignored and part of the name is enough.
    const Case cases[] = {
        {"nazwisko", "=", "O'Neill", 1},
        {"nazwisko", "like", "o'nei", 1},
        {"nazwisko", "=", "x' or '1'='1", 0},
        {"nazwisko", "=", "1) or (1=1", 0},
        {"nazwisko", "=", ";--", 0},
        {"wrk_id", "=", "12abc", -1},
        {"wrk_id", "=", "1) or (1=1", -1},
        {"wrk_id", "=", "x' or '1'='1", -1},
        {"wrk_id", ">", ";--", -1},
        {"data urodzenia", ">=", "2012-13-45", -1},
        {"data urodzenia", "=", "O'Neill", -1},
    };
    // A good search first: a refused one must leave it in place.
    setRow(0, "nazwisko", "=", QStringLiteral("O'Neill"));
    QTest::mouseClick(window_.bbOk, Qt::LeftButton);
    ASSERT_TRUE(ui_.messageTexts().isEmpty()) << ui_.lastMessage().toStdString();
    // A copy, because each accepted search below overwrites window_.Parts.
    const SearchParts good = window_.Parts;
    ASSERT_EQ(countWith(db_, central_, good), 1);
    // Only the row under test may hold criteria, or the counts would mix two conditions. Clearing
    // a row empties the boxes but must leave Parts alone, which the comparison with good below
    // depends on.
    window_.ClearRow(0);
    for (int row = 0; row < RowCount; ++row) {
        for (const Case& c : cases) {
            ui_.clearRecords();
            requeries_ = 0;
            setRow(row, c.field, c.op, QString::fromUtf8(c.value));
            QTest::mouseClick(window_.bbOk, Qt::LeftButton);
            const std::string what = std::to_string(row + 1) + " " + c.field + " " + c.value;
            if (c.found < 0) {
                // Comparing the whole list also catches a second message for the same refusal.
                EXPECT_EQ(ui_.messageTexts(), QStringList{InvalidCriteriaMessage}) << what;
                EXPECT_EQ(window_.Parts, good) << what;
                EXPECT_EQ(requeries_, 0) << what;
            } else {
                EXPECT_TRUE(ui_.messageTexts().isEmpty()) << what << ui_.lastMessage().toStdString();
                EXPECT_EQ(countWith(db_, central_, window_.Parts), c.found) << what;
                EXPECT_TRUE(adSearch_);
                EXPECT_EQ(requeries_, 1) << what;
                // Without this the next refused case would be compared with the search just
                // accepted instead of the good one.
                window_.Parts = good;
            }
            window_.ClearRow(row);
        }
    }
    // Nothing asked for: the advanced search is switched off, nothing is counted.
    ui_.clearRecords();
    QTest::mouseClick(window_.bbOk, Qt::LeftButton);
    EXPECT_FALSE(adSearch_);
    EXPECT_TRUE(window_.Parts.isEmpty());
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
}

// A text longer than the usual bound text is searched for whole in both offices: a pattern of
// 1,208 characters finds its member, a surname of 1,500 none. A text longer than any text column
// holds is refused with the window's word where the server will not take it, never thrown.
TEST_P(AdvancedSearchWindow, ALongTextIsSearchedForWholeOrRefusedWithAWord)
{
    struct Case { const char* op; QString value; int found; }; // found -1: refused
    // The first text is 1,200 per cent signs and the seven characters of "o'neill". Each sign also
    // matches nothing at all, so the pattern still fits the short surname, but only if its end was
    // not cut off. At 9,000 characters the offices part: the national one counts 0, the regional
    // one refuses.
    const Case cases[] = {
        {"like", QString(1200, u'%') + QStringLiteral("o'neill"), 1},
        {"=", QString(1500, u'K'), 0},
        {"like", QString(1500, u'K'), 0},
        {"=", QString(9000, u'K'), central_ ? 0 : -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.op) + " " + std::to_string(c.value.size());
        ui_.clearRecords();
        requeries_ = 0;
        setRow(0, "nazwisko", c.op, c.value);
        QTest::mouseClick(window_.bbOk, Qt::LeftButton);
        if (c.found < 0) {
            EXPECT_EQ(ui_.messageTexts(), QStringList{InvalidCriteriaMessage}) << what;
            EXPECT_EQ(requeries_, 0) << what;
        } else {
            EXPECT_TRUE(ui_.messageTexts().isEmpty()) << what << ui_.lastMessage().toStdString();
            EXPECT_EQ(countWith(db_, central_, window_.Parts), c.found) << what;
            EXPECT_EQ(requeries_, 1) << what;
        }
        window_.ClearRow(0);
    }
}

TEST_P(AdvancedSearchWindow, BadPeselOptionFindsTheDamagedMemberOnce)
{
    // The PESEL check digit is wrong here. The weights 1, 3, 7, 9, 1, 3, 7, 9, 1, 3 over the first
    // ten digits give 217, so the last digit would have to be 3 and not 1.
    exec(db_, QStringLiteral("update workers set pesel = '12345678901' where ") + key_);
    window_.cbPesel->setChecked(true);
    // With a one-to-many table in the criteria as well: still one row per member.
    setRow(0, "nazwisko", "=", QStringLiteral("O'Neill"));
    QTest::mouseClick(window_.bbOk, Qt::LeftButton);
    // The box can be cleared at once, since the click has already put the option into Parts.
    window_.cbPesel->setChecked(false);
    ASSERT_TRUE(ui_.messageTexts().isEmpty()) << ui_.lastMessage().toStdString();
    // An exact list of one id rules out a repeated row and a stranger alike. The count statement
    // is checked separately below, as it must agree with the keys.
    EXPECT_EQ(memberIds(db_, memberQuery(central_, window_.Parts).memberKeysStatement()), QList<int>{oneill_});
    EXPECT_EQ(countWith(db_, central_, window_.Parts), 1);
}

TEST_P(AdvancedSearchWindow, CatalogueListsTheOfficesDictionaries)
{
    const SearchCatalogue& catalogue = window_.catalogue();
    // Looks a criterion up by its caption. The index goes straight into at(), so the caption has
    // to exist in the catalogue.
    const auto values = [&](const char* caption) {
        return catalogue.Catalogue.at(regtest::fieldIndex(catalogue, QString::fromUtf8(caption))).ValueCount();
    };
    // The expected number is read from the dictionary table itself, so the check holds for either
    // office's data, even where a dictionary is empty and both sides are 0.
    EXPECT_EQ(values("stan"), scalar(db_, QStringLiteral("select count(*) from dt_stan")));
    EXPECT_EQ(values("tytuł czasopisma"), scalar(db_, QStringLiteral("select count(*) from dt_czas_")));
    if (!central_) {
        EXPECT_GT(values("tytuł czasopisma"), 0); // the demo register's journals
    }
    // One comparison for both offices: this field must offer values in the regional office and
    // none in the national one.
    EXPECT_EQ(values("pełniona funkcja") > 0, !central_);
    // Each caption once in every field box, in the catalogue's order.
    EXPECT_EQ(window_.FieldBoxes[RowCount - 1]->count(), catalogue.Catalogue.size());
    // The position in the box has to equal the position in the catalogue, because setRow() chooses
    // a field by its catalogue index.
    EXPECT_EQ(window_.FieldBoxes[0]->itemText(3), catalogue.Catalogue.at(3).Caption);
}

// The parameter is the fixture's central_ flag, so each test runs once with false as "regional"
// and once with true as "national".
INSTANTIATE_TEST_SUITE_P(BothOffices, AdvancedSearchWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "national" : "regional"; });

// Lists and group commands on the regional office's data module.
class LocalCommands : public ::testing::Test {
protected:
    // Two connections to one file are in use: dm_ carries out the commands and db_ checks the
    // result. The lists' USERNAME parameter has to be set before the dataset is opened, as it is
    // part of its query.
    void SetUp() override
    {
        db_ = openDatabase(false);
        dm_.Connect(filledLocal(), fibtest::localParams());
        lists().setParam(QStringLiteral("USERNAME"), QStringLiteral("jan"));
        lists().open();
    }
    // Only the data module is disconnected. The checking connection stays registered for the tests
    // that follow.
    void TearDown() override { dm_.Disconnect(); }

    platform::Dataset& lists() { return dm_[QStringLiteral("IBTZdefListy")]; }

    // Members whose surname starts with K: the selection of the group commands.
    SqlStatement selection()
    {
        // Gives a statement, not a list of ids, and the group commands run it themselves. Tests
        // count its rows when they start instead of expecting a fixed number, since they share one
        // database with others that change it.
        MemberFilter filter;
        filter.cbFiSkresleni = true;
        filter.leFiNazwisko = QStringLiteral("K");
        return buildMemberQuery(filter, queryContext(false)).memberKeysStatement();
    }

    platform::ScriptedUiService ui_;
    platform::ScopedUiService scoped_{ui_};
    QSqlDatabase db_;
    data::TdmFib dm_;
};

// Follows one private list through its life: created in the window, filled twice, renamed and
// deleted. The window and the commands work on the same lists() dataset, so its current row
// decides which list a button acts on.
TEST_F(LocalCommands, ListsAreMadeFilledWithoutDuplicatesEditedAndDeleted)
{
    TfmListy window(lists(), dm_[QStringLiteral("IBTListMembers")], dm_.ibTrans());
    window.Login = QStringLiteral("jan");
    window.OpenMode = QStringLiteral("2");
    window.show();
    EXPECT_EQ(window.findChild<QTableView*>(QStringLiteral("dbgListy"))->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Nazwa"));
    // The script has to be queued before the click, because the dialog opens and closes within it.
    // It plays the clerk and hands back the result that the dialog's own button has set.
    ui_.queueDialogScript([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edNazwa"))->setText(QStringLiteral("Zebranie O'Neill"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(window.bbUtworz, Qt::LeftButton);
    ASSERT_TRUE(ui_.messageTexts().isEmpty()) << ui_.lastMessage().toStdString();
    // Finding the row by the doubled quote and by username shows that the name was stored with its
    // apostrophe and that the list belongs to jan.
    const int listId = scalar(db_, QStringLiteral("select id from zdef_listy where nazwa = 'Zebranie O''Neill' and username = 'jan'"));
    ASSERT_GT(listId, 0);

    // The host stands in for the main window: it supplies the members to add and the answer to
    // which list they go on.
    ListCommandHost host;
    host.selection = [this] { return selection(); };
    host.chooseList = [listId] { return listId; };
    const int selected = memberIds(db_, selection()).size();
    // With a single member a repeated or a missing row would be hard to tell from a correct
    // result.
    ASSERT_GT(selected, 1);
    ListAddCommand(dm_.ibTrans(), lists(), host, true);
    ListAddCommand(dm_.ibTrans(), lists(), host, true); // "Dodaj wszystkich" twice
    // Both counts are needed. The total shows that the second run added no rows, and the distinct
    // count that no member was left out in exchange for a repeated one.
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from listy_dane where id_listy = %1").arg(listId)), selected);
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(distinct wrk_id) from listy_dane where id_listy = %1").arg(listId)),
              selected);

    // Editing keeps a private list private.
    ASSERT_TRUE(lists().locate(QStringLiteral("ID"), {listId}));
    ui_.queueDialogScript([](QDialog& d) {
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("rbPrywatna"))->isChecked());
        d.findChild<QLineEdit*>(QStringLiteral("edNazwa"))->setText(QStringLiteral("Zebranie"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(window.bbEdycja, Qt::LeftButton);
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from zdef_listy where id = %1 and nazwa = 'Zebranie' and username = 'jan'")
                          .arg(listId)),
              1);

    // "Usuń" removes the list and its members together.
    ASSERT_TRUE(lists().locate(QStringLiteral("ID"), {listId}));
    QTest::mouseClick(window.bbUsun, Qt::LeftButton);
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from zdef_listy where id = %1").arg(listId)), 0);
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from listy_dane where id_listy = %1").arg(listId)), 0);
    EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.lastMessage().toStdString();
}

// Three passes over the same selection: the guard closed, a failure in the middle, and a clean
// run. The group G7 is on nobody until the last pass, so its count must be 0 twice and then the
// whole selection.
TEST_F(LocalCommands, GroupChangeIsAllOrNothing)
{
    const QString changed = QStringLiteral("select count(*) from locallimits where grupa = 'G7'");
    const QList<int> ids = memberIds(db_, selection());
    // More than two, so that the middle id used for the failure has members on both sides of it in
    // the list.
    ASSERT_GT(ids.size(), 2);

    // The guard closed: the message, the window stays open, nobody changed.
    exec(db_, QStringLiteral("update use_modified set switcher = 0"));
    {
        // Group changes run in the transaction that the ibqWorkersUpdAll dataset names, and the
        // direct calls below take the same one.
        TfmGroupAll window(dm_.ibdGalmo.transaction(dm_.ibqWorkersUpdAll().transactionName()));
        window.SelectionSql = selection();
        int requeries = 0;
        window.requery = [&] { ++requeries; };
        window.CheckGrupa->setChecked(true);
        window.edGrupa->setText(QStringLiteral("G7' --x"));
        // The box keeps the first five of the seven characters, the apostrophe among them: the
        // text is cut by length and not filtered.
        EXPECT_EQ(window.edGrupa->text(), QStringLiteral("G7' -"));
        window.edGrupa->setText(QStringLiteral("G7"));
        // Answers the confirmation question in advance. It has to be queued before the click that
        // asks it.
        ui_.queueAnswer(true);
        window.show();
        QTest::mouseClick(window.bbOk, Qt::LeftButton);
        EXPECT_EQ(ui_.messageTexts(), QStringList{app::ExSynchroDB().Message()});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(requeries, 0);
    }
    EXPECT_EQ(scalar(db_, changed), 0);
    // The database is shared with later tests, so the guard must be opened again. Only EXPECT
    // checks stand in the block above, which lets this line run even after one of them has failed.
    exec(db_, QStringLiteral("update use_modified set switcher = 1"));

    // A failure half-way through the members leaves none of them changed.
    exec(db_, QStringLiteral("create trigger test_fail for locallimits before update as begin"
                             " if (new.wrk_id = %1) then exception e_galmo 'stop'; end").arg(ids.at(ids.size() / 2)));
    auto& tr = dm_.ibdGalmo.transaction(dm_.ibqWorkersUpdAll().transactionName());
    // Called without the window, the error reaches the caller as DbError. The count of 0 after it
    // shows that the other members' changes were rolled back with it.
    EXPECT_THROW(runInOneTransaction(tr, groupChangeForAll(selection(), QStringLiteral("G7")), true), platform::DbError);
    EXPECT_EQ(scalar(db_, changed), 0);
    // The trigger belongs to the shared database and would also stop the clean run below.
    exec(db_, QStringLiteral("drop trigger test_fail"));

    // And through: every selected member once, the text bound as it is.
    runInOneTransaction(tr, groupChangeForAll(selection(), QStringLiteral("G7")), true);
    EXPECT_EQ(scalar(db_, changed), ids.size());
}

// SIGTERM while a group change runs: the program ends only after the change is committed whole.
TEST_F(LocalCommands, ASignalDuringAGroupChangeWaitsForItsCommit)
{
    // the signal comes when the job has begun (its wait cursor is the last thing before the SQL)
    struct SignalInTheJob : platform::ScriptedUiService {
        // The base class goes first so that its own record of the cursor stays right. raise()
        // returns only after the signal handler has run, so the request is in place before the job
        // goes on.
        void pushWaitCursor() override
        {
            platform::ScriptedUiService::pushWaitCursor();
            std::raise(SIGTERM);
        }
    } ui;
    // Takes the place of the fixture's service for this test, so the answer is queued on ui and
    // the messages are read from ui, not from ui_.
    platform::ScopedUiService scoped(ui);
    const QString changed = QStringLiteral("select count(*) from locallimits where grupa = 'G8'");
    const int n = memberIds(db_, selection()).size();
    ASSERT_GT(n, 2);
    // -1 means that the shutdown callback has not run yet, while 0 would mean that it ran and
    // found nothing committed.
    int changedAtShutdown = -1;
    // This must exist before the click, or the default action of SIGTERM would end the test
    // process. The callback counts over the separate connection, so the full number can appear
    // only once the group change is committed.
    platform::ShutdownSignals shutdown([&] { changedAtShutdown = scalar(db_, changed); });

    app::TfmGuage guage;
    TfmGroupAll window(dm_.ibdGalmo.transaction(dm_.ibqWorkersUpdAll().transactionName()));
    window.guage = &guage;
    window.SelectionSql = selection();
    window.CheckGrupa->setChecked(true);
    window.edGrupa->setText(QStringLiteral("G8"));
    ui.queueAnswer(true);
    window.show();
    QTest::mouseClick(window.bbOk, Qt::LeftButton);
    // The click returns after the job has finished, and the callback must still be waiting for the
    // event loop at that point.
    EXPECT_EQ(changedAtShutdown, -1) << "the shutdown ran inside the job";
    // Lets the event loop run until the callback has come, for at most 100 waits of 20 ms, about
    // two seconds.
    for (int i = 0; i < 100 && changedAtShutdown < 0; ++i)
        QTest::qWait(20);
    EXPECT_TRUE(shutdown.requested());
    EXPECT_EQ(changedAtShutdown, n);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
}

// Each command runs twice, and the second run must leave the counts as the first made them.
TEST_F(LocalCommands, JournalTrainingFunctionAndLetterReachEveryMemberOnce)
{
    auto& tr = dm_.ibdGalmo.transaction(dm_.ibqWorkersUpdAll().transactionName());
    const int n = memberIds(db_, selection()).size();
    const int journal = 77;
    const int training = scalar(db_, QStringLiteral("select min(id) from dt_szkol"));
    const auto count = [&](const QString& sql) { return scalar(db_, sql); };
    const QString journalRows = QStringLiteral("select count(*) from czas where cz_id = %1 and dostep = 'q'").arg(journal);
    for (int run = 0; run < 2; ++run) {
        runInOneTransaction(tr, journalForAll(selection(), journal, QStringLiteral("q")), true);
        runInOneTransaction(tr, trainingForAll(selection(), training, true), true);
        runInOneTransaction(tr, functionForAll(selection(), 9999), true);
        EXPECT_EQ(count(journalRows), n);
        // The training comes from the demo dictionary, so members outside the selection may have
        // it too and n cannot be expected. Instead the invited rows must equal the distinct
        // members: a repeated row would make the two numbers differ.
        EXPECT_EQ(count(QStringLiteral("select count(*) from szkol where id = %1 and zaproszony = 1").arg(training)),
                  count(QStringLiteral("select count(distinct wrk_id) from szkol where id = %1").arg(training)));
        EXPECT_EQ(count(QStringLiteral("select count(*) from pelnionafunkcja where id_funkcja = 9999")), n);
    }
    // Undoes the journal command by the same pair of id and dostep that the rows were added with.
    runInOneTransaction(tr, journalRemovalForAll(selection(), journal, QStringLiteral("q")), true);
    EXPECT_EQ(count(journalRows), 0);

    TfmKorespAddAll window(tr);
    window.SelectionSql = selection();
    window.show();
    ASSERT_GT(window.cbRodzaj->count(), 1);
    window.cbRodzaj->setCurrentIndex(1);
    // Typed key by key, as a clerk would. The text would end a quoted literal and start a second
    // statement if it were pasted into the SQL.
    QTest::keyClicks(window.meOpis, QStringLiteral("Zaproszenie'); delete from workers; --"));
    QTest::mouseClick(window.bbOk, Qt::LeftButton);
    EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.lastMessage().toStdString();
    // The three quotes at the end are one escaped apostrophe and the closing quote, so the stored
    // text must begin with Zaproszenie and an apostrophe. That holds only if the text was bound as
    // a value.
    EXPECT_EQ(count(QStringLiteral("select count(*) from koresp where rodzaj = 1 and opis starting with 'Zaproszenie'''")), n);
    EXPECT_EQ(correspondenceQuestion(n), QStringLiteral("Napewno dodać wszystkie rekordy (%1) do rejestru korepondencji?").arg(n));
}

// The commands report through the scripted service, which records opened links and messages in the
// order they come.
TEST(SmallCommands, EmailLinksOpenOnlyValidAddressesAsStored)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped(ui);
    EXPECT_TRUE(EmailLinkClick(QStringLiteral(" jan@example.pl ")));
    EXPECT_FALSE(EmailLinkClick(QStringLiteral("jan.example.pl")));
    EXPECT_FALSE(EmailLinkClick(QString()));
    ASSERT_EQ(ui.openedUrls().size(), 1u);
    EXPECT_EQ(ui.openedUrls().front().scheme(), QStringLiteral("mailto"));
    // The blanks around the address do not make it invalid, and they are still there in the opened
    // link, as the stored text is passed on unchanged.
    EXPECT_EQ(ui.openedUrls().front().path(), QStringLiteral(" jan@example.pl "));
    mmiNewsClick();
    EXPECT_TRUE(ui.openedUrls().back().toString().endsWith(QStringLiteral("/projects/vostrin/news")));
    // Both refusals put a message in the list, in the order of these calls. The two allowed cases
    // below must add none, which the list of exactly two texts confirms.
    EXPECT_FALSE(ZmianaIzbyAllowed(6));
    EXPECT_FALSE(NrChangeAllowed(1));
    EXPECT_TRUE(ZmianaIzbyAllowed(1) && NrChangeAllowed(0));
    EXPECT_EQ(ui.messageTexts(), (QStringList{QStringLiteral("Można przenieść do innej izby jedynie czynnego członka!"),
                                              QStringLiteral("Członkowie transgraniczni nie mogą zmieniać branży!")}));
}

} // namespace

namespace {

// A journal, training and function chooser standing in for the records' windows.
struct FixedChoices : GroupChoices {
    // A value set here is returned on each call until the test changes it, so a command run twice
    // gets the same choice both times.
    std::optional<Journal> journal;
    std::optional<Training> training;
    std::optional<Function> function;
    std::optional<Journal> chooseJournal() override { return journal; }
    std::optional<Training> chooseTraining() override { return training; }
    std::optional<Function> chooseFunction() override { return function; }
};

// The main window with the search commands registered, over the filled local database.
class SearchCommandsWiring : public LocalCommands {
protected:
    // Builds on the connected data module: the files are put in the folder first, then the main
    // window is made, its commands are registered, and last the global hooks for data module,
    // member list and choices are set. TearDown() takes the hooks back.
    void SetUp() override
    {
        LocalCommands::SetUp();
        folder_ = testsupport::tempDir() + QStringLiteral("/wiring");
        QDir().mkpath(folder_);
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName}) {
            QFile f(QDir(folder_).filePath(list));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("pozycja\n");
        }
        setup_.workingFolder = setup_.programFolder = folder_;
        setup_.iniPath = QDir(folder_).filePath(app::IniFileName);
        // The clerk's own grid layout lies in the temporary folder, while the default ones are
        // read from the source tree. A saved layout so stays out of the sources.
        setup_.layouts.saved = QDir(folder_).filePath(QStringLiteral("gridcolumns.cfg"));
        setup_.layouts.defaults = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_def.cfg"));
        setup_.layouts.allColumns = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_all.cfg"));
        setup_.commands = &commands_;
        main_ = std::make_unique<TfmMain>(setup_);
        RegisterSearchCommands(*main_, commands_);
        data::setDmFib(&dm_);
        MemberListAccess access;
        // The same filter as in selection(), so the n a test counts there is the number of members
        // that a toolbar command has to reach.
        access.currentQuery = [] {
            MemberFilter filter;
            filter.cbFiSkresleni = true;
            filter.leFiNazwisko = QStringLiteral("K");
            return buildMemberQuery(filter, queryContext(false));
        };
        access.requery = [this] { ++requeries_; };
        setMemberListAccess(access);
        setGroupChoices(&choices_);
    }
    // The global hooks point into this fixture, so they are cleared before its members go. The
    // window is destroyed while the data module is still connected, and the base class disconnects
    // last.
    void TearDown() override
    {
        setGroupChoices(nullptr);
        setMemberListAccess({});
        data::setDmFib(nullptr);
        // The application's session outlives the test, and one test switches it to the national
        // type.
        app::Application::instance().session().settings.AppType = QStringLiteral("BO");
        main_.reset();
        LocalCommands::TearDown();
    }

    QString folder_;
    MainWindowSetup setup_;
    // Stands before main_, because the window holds a pointer to it through setup_ and has to be
    // destroyed first.
    CommandRegistry commands_;
    std::unique_ptr<TfmMain> main_;
    FixedChoices choices_;
    int requeries_ = 0;
};

TEST_F(SearchCommandsWiring, NationalOfficeHasNoLocalDatabaseCommands)
{
    // Checked first so that a disabled button afterwards is known to come from the change of
    // office.
    EXPECT_TRUE(main_->isControlEnabled(QStringLiteral("tbListAdd")));
    app::Application::instance().session().settings.AppType = QStringLiteral("BK");
    SearchSessionOpened(*main_);
    for (const QString& name : localDatabaseCommands()) {
        // A name in the list need not have an action in this window, and those without one are
        // passed over.
        if (main_->commandAction(name)) {
            EXPECT_FALSE(main_->isControlEnabled(name)) << name.toStdString();
        }
    }
    // A command that needs no local database must stay on, so switching everything off would not
    // pass.
    EXPECT_TRUE(main_->isControlEnabled(QStringLiteral("mmiNews")));
}

// Runs the commands by the names the toolbar uses, over currentQuery, so the dialog, the question,
// the transaction and the requery are tested together.
TEST_F(SearchCommandsWiring, GroupCommandsRunOverTheWholeSearchThroughTheToolbar)
{
    const int n = memberIds(db_, selection()).size();
    // The group change: the window, the question, one statement, the list queried again.
    ui_.queueDialogScript([](QDialog& d) {
        d.findChild<QCheckBox*>(QStringLiteral("CheckGrupa"))->setChecked(true);
        d.findChild<QLineEdit*>(QStringLiteral("edGrupa"))->setText(QStringLiteral("W1"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    ui_.queueAnswer(true);
    EXPECT_TRUE(commands_.run(QStringLiteral("tbGrupaClick")));
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from locallimits where grupa = 'W1'")), n);
    EXPECT_EQ(requeries_, 1);

    // A training: none chosen says so; a choice is asked about and then given to all once.
    choices_.training = GroupChoices::Training{};
    commands_.run(QStringLiteral("tbSzkolAddAllClick"));
    EXPECT_EQ(ui_.lastMessage(), QStringLiteral("Nie wybrano żadnego szkolenia!"));
    const int training = scalar(db_, QStringLiteral("select max(id) from dt_szkol"));
    choices_.training = GroupChoices::Training{training, false, QStringLiteral("BHP")};
    ui_.clearRecords();
    // The first run is answered with no and the second with yes, and both must ask the same
    // question. Had the refusal been ignored, nothing here but the question count would change,
    // since the command adds nobody twice.
    ui_.queueAnswer(false);
    commands_.run(QStringLiteral("tbSzkolAddAllClick"));
    ui_.queueAnswer(true);
    commands_.run(QStringLiteral("tbSzkolAddAllClick"));
    EXPECT_EQ(ui_.questionTexts(),
              QStringList(2, QStringLiteral("Czy na pewno chcesz dodać dla wybranych członków szkolenie 'BHP'?")));
    // All rows minus distinct members is the number of surplus rows, and 0 means that nobody has
    // the training twice.
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) - count(distinct wrk_id) from szkol where id = %1").arg(training)), 0);
    // At least n and not exactly n, because the demo data may have given this training to members
    // outside the selection.
    EXPECT_GE(scalar(db_, QStringLiteral("select count(*) from szkol where id = %1").arg(training)), n);

    // The guard closed: the function command says so and writes nothing.
    exec(db_, QStringLiteral("update use_modified set switcher = 0"));
    choices_.function = GroupChoices::Function{4242, QStringLiteral("Skarbnik")};
    ui_.clearRecords();
    ui_.queueAnswer(true);
    commands_.run(QStringLiteral("tbFunkcjaAddAllClick"));
    // Opened again before the checks, so a failed one cannot leave the shared database with its
    // guard closed.
    exec(db_, QStringLiteral("update use_modified set switcher = 1"));
    EXPECT_EQ(ui_.lastMessage(), app::ExSynchroDB().Message());
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from pelnionafunkcja where id_funkcja = 4242")), 0);
}

// The journal is read in the transaction that gives it to the members: one another desk deleted
// from the catalogue after the clerk chose it is given to nobody and said so once; one still there
// reaches every member once.
TEST_F(SearchCommandsWiring, AJournalAnotherDeskDeletedMeanwhileIsGivenToNobody)
{
    const int n = memberIds(db_, selection()).size();
    const QString journalRows = QStringLiteral("select count(*) from czas where cz_id = 4711 and dostep = 'a'");
    const QString add = QStringLiteral("insert into dt_czas_o (id, dostep, tytul) values (4711, 'a', 'Przegląd Budowlany')");
    exec(db_, add);
    // The choice keeps the journal's id and title after its row is deleted, just as a clerk's open
    // window would. Only a fresh look into the catalogue can tell the command that it is gone.
    choices_.journal = GroupChoices::Journal{4711, QStringLiteral("a"), QStringLiteral("Przegląd Budowlany")};
    exec(db_, QStringLiteral("delete from dt_czas_o where id = 4711 and dostep = 'a'"));
    ui_.queueAnswer(true);
    commands_.run(QStringLiteral("tbSubskrAddAllClick"));
    // One message for the whole group, not one for each of the n members.
    EXPECT_EQ(ui_.messageTexts(), QStringList{JournalGoneForAllText});
    EXPECT_EQ(scalar(db_, journalRows), 0);

    // The row is back under the same id and dostep, so the unchanged choice is valid again and
    // reaches all n members.
    exec(db_, add);
    ui_.clearRecords();
    ui_.queueAnswer(true);
    commands_.run(QStringLiteral("tbSubskrAddAllClick"));
    EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.lastMessage().toStdString();
    EXPECT_EQ(scalar(db_, journalRows), n);
    // Both the subscriptions and the catalogue row go, as later tests use the same database and
    // may add id 4711 again.
    exec(db_, QStringLiteral("delete from czas where cz_id = 4711 and dostep = 'a'"));
    exec(db_, QStringLiteral("delete from dt_czas_o where id = 4711 and dostep = 'a'"));
}

} // namespace

namespace {

// A database error in a group command and in the advanced search's trial count is written to
// error_db.log in the working folder and the user is told, as every other database error.
TEST_F(SearchCommandsWiring, GroupCommandAndSearchCountErrorsReachTheLogAndTheUser)
{
    const QString before = QDir::currentPath();
    // The log is written to the working folder, so the process is moved there and put back before
    // the last checks.
    QDir::setCurrent(folder_);
    const QString log = QDir(folder_).filePath(QStringLiteral("error_db.log"));
    QFile::remove(log);
    // Reads the file anew at each call. A log that was never written gives an empty text, so the
    // check fails with a clear message instead of an error on opening.
    const auto logText = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    const QList<int> ids = memberIds(db_, selection());
    ASSERT_FALSE(ids.isEmpty());
    // The exception's text is one that occurs nowhere else in the test, so finding it in the log
    // proves that this very error was written. The failing member is the last of the list, and the
    // others must stay unchanged as well.
    exec(db_, QStringLiteral("create trigger test_group_fail for locallimits before update as begin"
                             " if (new.wrk_id = %1) then exception e_galmo 'grupa odrzucona'; end").arg(ids.last()));
    ui_.queueDialogScript([](QDialog& d) {
        d.findChild<QCheckBox*>(QStringLiteral("CheckGrupa"))->setChecked(true);
        d.findChild<QLineEdit*>(QStringLiteral("edGrupa"))->setText(QStringLiteral("W9"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbOk")), Qt::LeftButton);
        return d.result();
    });
    ui_.queueAnswer(true);
    commands_.run(QStringLiteral("tbGrupaClick"));
    exec(db_, QStringLiteral("drop trigger test_group_fail"));
    EXPECT_EQ(ui_.lastMessage(), QStringLiteral("Błąd aktualizacji danych"));
    EXPECT_TRUE(logText().contains(QStringLiteral("grupa odrzucona"))) << logText().toStdString();
    EXPECT_EQ(scalar(db_, QStringLiteral("select count(*) from locallimits where grupa = 'W9'")), 0);

    // The trial count of a search the database refuses: a field whose column the database lacks.
    QFile::remove(log);
    ui_.clearRecords();
    data::LocalSessionAdapter login(dm_);
    app::setLocalLoginDatabase(&login);
    BuildSearchFieldCatalogue();
    auto* search = app::instanceOf<TfmAdvancedSearch>("fmAdvancedSearch");
    // The catalogue is copied, changed and handed back to the window. Only the column is replaced,
    // so the caption and the index found by it stay valid.
    SearchCatalogue catalogue = search->catalogue();
    const int surname = regtest::fieldIndex(catalogue, QStringLiteral("nazwisko"));
    ASSERT_GE(surname, 0);
    catalogue.Catalogue[surname].Column = QStringLiteral("NO_SUCH_COLUMN");
    search->BuildSearchFieldCatalogue(catalogue);
    search->FieldBoxes[0]->setCurrentIndex(surname);
    search->FillValueList(0);
    search->OperatorBoxes[0]->setCurrentIndex(int(operatorItems().indexOf(QStringLiteral("="))));
    search->ValueBoxes[0]->setEditText(QStringLiteral("Nowak"));
    QTest::mouseClick(search->bbOk, Qt::LeftButton);
    // login is a local object, so the global pointer to it must be cleared before the test ends.
    app::setLocalLoginDatabase(nullptr);
    QDir::setCurrent(before);
    // The clerk sees the window's ordinary word about the criteria, while the server's own error
    // goes to the log.
    EXPECT_EQ(ui_.messageTexts(), QStringList{InvalidCriteriaMessage});
    EXPECT_TRUE(logText().contains(QStringLiteral("NO_SUCH_COLUMN"), Qt::CaseInsensitive)) << logText().toStdString();
    // Neither the failed group change nor the refused search may have queried the list again. The
    // counter covers both, as it is not reset in between.
    EXPECT_EQ(requeries_, 0);
}

// At login the catalogue takes the dictionaries and user-defined fields the data module has just
// opened, instead of reading each of them again, and lists the same values.
TEST_F(SearchCommandsWiring, CatalogueTakesTheOpenDictionariesWithoutReadingThemAgain)
{
    data::LocalSessionAdapter login(dm_);
    app::setLocalLoginDatabase(&login);
    // The statement counter runs on for the whole process, so only the difference before and after
    // belongs to this build.
    const auto build = [] {
        const auto before = platform::statementcounters::read().statements;
        BuildSearchFieldCatalogue();
        return platform::statementcounters::read().statements - before;
    };
    const std::uint64_t closedReads = build();
    // A copy is kept, because the second build replaces the window's catalogue.
    const SearchCatalogue read = app::instanceOf<TfmAdvancedSearch>("fmAdvancedSearch")->catalogue();
    // Opens the session's datasets, which is what separates the second build from the first.
    login.openSessionDatasets(QStringLiteral("jan"));
    const std::uint64_t openReads = build();
    const SearchCatalogue taken = app::instanceOf<TfmAdvancedSearch>("fmAdvancedSearch")->catalogue();
    app::setLocalLoginDatabase(nullptr);

    // Only the state dictionary, which the login does not open, is read.
    EXPECT_GE(closedReads, 15u);
    EXPECT_LE(openReads, 1u);
    ASSERT_EQ(read.Catalogue.size(), taken.Catalogue.size());
    int listed = 0;
    for (qsizetype i = 0; i < read.Catalogue.size(); ++i) {
        const SearchCriteria& a = read.Catalogue[i];
        const SearchCriteria& b = taken.Catalogue[i];
        EXPECT_EQ(a.Caption, b.Caption);
        // In the order of their codes; the journals share codes, whose titles come in either order.
        EXPECT_EQ(a.ValueCodes, b.ValueCodes) << a.Caption.toStdString();
        // Joins each code with its caption and sorts the pairs, so equal codes may come in either
        // order: 5|A, 5|B and 5|B, 5|A give the same list. The loop stops at the shorter of the
        // two lists.
        const auto pairs = [](const SearchCriteria& d) {
            QStringList p;
            for (qsizetype k = 0; k < d.ValueCodes.size() && k < d.ValueCaptions.size(); ++k)
                p.append(d.ValueCodes[k] + u'|' + d.ValueCaptions[k]);
            p.sort();
            return p;
        };
        EXPECT_EQ(pairs(a), pairs(b)) << a.Caption.toStdString();
        listed += a.ValueCodes.isEmpty() ? 0 : 1;
    }
    // Two catalogues with empty value lists would also be equal, so at least ten criteria must
    // really offer values.
    EXPECT_GE(listed, 10);
}

TEST_F(SearchCommandsWiring, BuildingQualificationsWindowMovesIntoItsTabOnce)
{
    int made = 0;
    // Puts a plain widget in the place of the real window under the same object name and counts
    // how often it is made.
    app::Application::instance().registerObject(QStringLiteral("fmMainRub"), [&made] {
        ++made;
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("fmMainRub"));
        return w;
    });
    main_->setControlVisible(QStringLiteral("tsRub"), false);
    commands_.run(QStringLiteral("tsRubShow"));
    // While the tab is hidden the command must not host anything.
    EXPECT_FALSE(main_->RubHosted);
    main_->setControlVisible(QStringLiteral("tsRub"), true);
    commands_.run(QStringLiteral("tsRubShow"));
    // The second showing must find the window already hosted. The count of 1 below would become 2
    // if it were made again.
    commands_.run(QStringLiteral("tsRubShow"));
    EXPECT_TRUE(main_->RubHosted);
    EXPECT_EQ(made, 1);
    auto* rub = main_->tsRub->findChild<QWidget*>(QStringLiteral("fmMainRub"));
    ASSERT_NE(rub, nullptr);
    EXPECT_EQ(rub->parentWidget(), main_->tsRub);
}

} // namespace

namespace {

TEST_F(SearchCommandsWiring, AddressEmailLinkOpensTheMailProgram)
{
    platform::Dataset& address = dm_[QStringLiteral("IBTDAdr")];
    fibtest::openWithMasters(address);
    const int id = scalar(db_, QStringLiteral("select min(wrk_id) from dadr where email containing '@'"));
    // The address is a detail of the member list, so the member with an e-mail is chosen in the
    // master dataset.
    ASSERT_TRUE(dm_[QStringLiteral("IBTWorkers")].locate(QStringLiteral("WRK_ID"), {id}));
    // The detail is read again with a delay after the master has moved. Without this it could
    // still hold the row of the member before.
    address.flushPendingReread();
    ASSERT_TRUE(address.currentRow() >= 0);
    commands_.run(QStringLiteral("dbtDEmailClick"));
    ASSERT_EQ(ui_.openedUrls().size(), 1u);
    EXPECT_EQ(ui_.openedUrls().front().scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(ui_.openedUrls().front().path(), address.value(QStringLiteral("EMAIL")).toString());
}

} // namespace

namespace {

// Records the mode of each request in order instead of opening a window.
struct RecordedOperations : ListOperations {
    QList<int> modes;
    void showListaOpAdd(int mode) override { modes.append(mode); }
};

TEST_F(SearchCommandsWiring, ListOperationsShowTheirMembersAndOpenTheirWindow)
{
    // The list belongs to another user, and jan must still find it in the box of operations.
    exec(db_, QStringLiteral("insert into zdef_listy (nazwa, username, operacja) values ('Skreślenia 2025', 'sysdba', 3)"));
    const int id = scalar(db_, QStringLiteral("select id from zdef_listy where nazwa = 'Skreślenia 2025'"));
    dm_[QStringLiteral("IBTZdefListyOp")].setParam(QStringLiteral("USERNAME"), QStringLiteral("jan"));
    FillListOperations(*main_);
    auto* box = main_->findChild<QComboBox*>(QStringLiteral("dbcbListyOperacji"));
    ASSERT_NE(box, nullptr);
    const int item = box->findText(QStringLiteral("Skreślenia 2025"));
    ASSERT_GE(item, 0);

    QList<int> shown;
    int cleared = 0;
    // Starts from the access the fixture has set and replaces two callbacks only, so the current
    // query and the requery keep working.
    MemberListAccess access = memberListAccess();
    access.showList = [&](int listId) { shown.append(listId); };
    access.clearSearch = [&] { ++cleared; };
    setMemberListAccess(access);
    box->setCurrentIndex(item);
    commands_.run(QStringLiteral("dbcbListyOperacjiCloseUp")); // not ticked: nothing
    // setChecked() does not send the clicked signal, so the command is run by name after it.
    main_->findChild<QCheckBox*>(QStringLiteral("cbListyOperacji"))->setChecked(true);
    commands_.run(QStringLiteral("cbListyOperacjiClick"));
    main_->findChild<QCheckBox*>(QStringLiteral("cbListyOperacji"))->setChecked(false);
    commands_.run(QStringLiteral("cbListyOperacjiClick"));
    // Ticking shows the chosen list and unticking shows list 0, that is none. Both clear the
    // search, while the closed box before them did neither.
    EXPECT_EQ(shown, (QList<int>{id, 0}));
    EXPECT_EQ(cleared, 2);

    // The operations' window comes from the member status subsystem; without it the buttons stay off.
    EXPECT_FALSE(commands_.has(QStringLiteral("bbOperacjaCommitClick")));
    RecordedOperations operations;
    setListOperations(&operations);
    box->setCurrentIndex(-1);
    commands_.run(QStringLiteral("bbOperacjaCommitClick"));
    EXPECT_EQ(ui_.lastMessage(), QStringLiteral("Nie wybrano żadnej operacji na listach!"));
    box->setCurrentIndex(item);
    commands_.run(QStringLiteral("bbOperacjaCommitClick"));
    commands_.run(QStringLiteral("bbOperacjaNewClick"));
    setListOperations(nullptr);
    // Commit opens the window with mode 1 and New with mode 0. The attempt without a chosen list
    // has left no entry.
    EXPECT_EQ(operations.modes, (QList<int>{1, 0}));
    // The commit command has also moved the lists dataset to the chosen list, where the
    // operations' window can find it.
    EXPECT_EQ(lists().value(QStringLiteral("ID")).toInt(), id);
    EXPECT_FALSE(commands_.has(QStringLiteral("bbOperacjaNewClick")));
}

} // namespace

namespace {

TEST_F(SearchCommandsWiring, CurrentMemberGoesOnTheListChosenInTheListWindowAndComesOff)
{
    exec(db_, QStringLiteral("insert into zdef_listy (nazwa, username) values ('Do telefonu', 'jan')"));
    const int listId = scalar(db_, QStringLiteral("select id from zdef_listy where nazwa = 'Do telefonu'"));
    const int member = memberIds(db_, selection()).front();
    // The dataset was opened before the row was inserted over the other connection, so it has to
    // be read again to contain it.
    lists().refresh();
    MemberListAccess access = memberListAccess();
    // Only the member's id is supplied, and any other field comes back empty.
    access.memberValue = [member](const QString& field) { return field == QLatin1String("WRK_ID") ? QVariant(member) : QVariant(); };
    // Removal works on the list that the member search is showing, so this decides which list the
    // member is taken off.
    access.searchListId = [listId] { return listId; };
    setMemberListAccess(access);
    app::Application::instance().session().settings.Login = QStringLiteral("jan");

    // Closed without "Ok": nothing chosen.
    ui_.queueDialogScript([](QDialog& d) {
        // The cast to a reference throws if another dialog has opened, so the script cannot act on
        // the wrong window.
        auto& w = dynamic_cast<TfmListy&>(d);
        EXPECT_EQ(w.OpenMode, QStringLiteral("1"));
        EXPECT_FALSE(w.bbWczytaj->isEnabled());
        QTest::mouseClick(w.bbZamknij, Qt::LeftButton);
        return d.result();
    });
    commands_.run(QStringLiteral("tbListAddClick"));
    EXPECT_EQ(ui_.lastMessage(), NoListChosenText);

    // The second run chooses the same list again and must add no second row for the member.
    for (int run = 0; run < 2; ++run) {
        ui_.queueDialogScript([this, listId](QDialog& d) {
            auto& w = dynamic_cast<TfmListy&>(d);
            EXPECT_TRUE(w.bbOk->isVisible());
            // The list is chosen by moving the shared dataset's cursor, and "Ok" takes the row it
            // stands on.
            EXPECT_TRUE(lists().locate(QStringLiteral("ID"), {listId}));
            QTest::mouseClick(w.bbOk, Qt::LeftButton);
            return d.result();
        });
        commands_.run(QStringLiteral("mmiListAddClick"));
    }
    const QString onList = QStringLiteral("select count(*) from listy_dane where id_listy = %1").arg(listId);
    EXPECT_EQ(scalar(db_, onList), 1);
    // The window is one shared object, so the command has to put its mode back from "1" to "0"
    // after choosing.
    EXPECT_EQ(app::instanceOf<TfmListy>("fmListy")->OpenMode, QStringLiteral("0"));

    commands_.run(QStringLiteral("tbListDelClick"));
    EXPECT_EQ(scalar(db_, onList), 0);
    // Taking the member off queries the list again once. The additions before it have not, or the
    // counter would be higher.
    EXPECT_EQ(requeries_, 1);
}

} // namespace
