// The member list of the main window, driven offscreen through its controls against a generated
// local register (db/local/demo/fill) and a central register: hostile filter texts, typing and
// Enter, paging at the edges, the member commands, the title-click sort, the task list and a
// statement the database refuses.
#include "app/Settings.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DatasetModel.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/GridLayout.h"
#include "tests/register/QtPrinters.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace reg;
using platform::Dataset;

namespace {

// The hostile texts every filter box is tried with.
const char* const Hostile[] = {"O'Neill", "x' or '1'='1", "%", "_", ";--", "Żółć"};

// A failed ASSERT leaves this helper alone: the caller runs on with the file unwritten, though the
// test is already marked as failed. The file is closed when the function returns, so its text is
// on disk before a window built afterwards reads it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A generated register of 300 members, made once per build of the template and copied for each
// test program.
QString localRegister()
{
    const QString templ = qEnvironmentVariable("VOSTRIN_TEMPLATE_FDB");
    const QFileInfo info(templ);
    // The stamp joins the template's path, size and modification time, so a rebuilt template gets
    // a cache file of another name and is filled anew. Ten of the 32 hex digits of the hash are
    // enough to tell builds apart in the file name.
    const QByteArray stamp = QCryptographicHash::hash(
        (templ + QString::number(info.size()) + info.lastModified().toString(Qt::ISODate)).toUtf8(),
        QCryptographicHash::Md5).toHex().left(10);
    const QString cached = QCoreApplication::applicationDirPath() + QStringLiteral("/member_list_300_%1.fdb").arg(QString::fromLatin1(stamp));
    // Test programs run side by side: one of them fills the register, the others wait for it.
    QLockFile fillLock(cached + QStringLiteral(".lock"));
    // The fill may take up to 240 seconds. Under QLockFile's default age limit of 30 seconds a
    // waiting program could take the lock for a leftover and start a second fill; zero turns the
    // age limit off.
    fillLock.setStaleLockTime(0);
    fillLock.lock();
    // Checked only once the lock is held: a program that waited for another's fill finds the
    // finished file here and goes straight to making its own copy.
    if (!QFile::exists(cached)) {
        const QString work = testsupport::freshLocalDatabase(QStringLiteral("fill"));
        QProcess fill;
        fill.setProcessChannelMode(QProcess::ForwardedChannels);
        fill.start(QStringLiteral("/usr/bin/python3"), {testsupport::sourceDir() + QStringLiteral("/db/local/demo/fill"), work,
                                                        QStringLiteral("--members"), QStringLiteral("300")});
        // waitForFinished also returns false if the script could not be started or ran past the
        // limit. The exception leaves the function before a cache file is made, so a later run
        // tries the fill again, and the destructor of the lock file releases the lock.
        if (!fill.waitForFinished(240000) || fill.exitCode() != 0)
            throw std::runtime_error("db/local/demo/fill failed");
        // The copy grows under a name of its own and gets the cached name only when it is
        // complete. Copied straight to the cached name, a register cut off halfway would pass the
        // exists check above in later runs.
        const QString part = cached + QStringLiteral(".part") + testsupport::uniqueSuffix();
        QFile::copy(work, part);
        // Another test program may have finished first: either copy is the same register.
        QFile::rename(part, cached);
        // After a successful rename there is nothing left to remove. QFile::rename does not
        // overwrite, so if the cached file was already there, this clears the spare copy away.
        QFile::remove(part);
    }
    fillLock.unlock();
    // One file per process, replaced at each call, so the rows one test changes or deletes are
    // back for the next. The old file has to go first, because QFile::copy refuses to overwrite.
    const QString path = testsupport::tempDir() + QStringLiteral("/register_%1.fdb").arg(QCoreApplication::applicationPid());
    QFile::remove(path);
    if (!QFile::copy(cached, path))
        throw std::runtime_error("cannot copy the generated register");
    // A copy takes over the permissions of its source. The tests update and delete in this
    // register, so the owner is given write permission whatever the cached file has.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The main window of either office in a folder of its own, with its member list attached.
class MemberListTest : public ::testing::Test {
protected:
    // Builds the window without a database; attachLocal and attachCentral call it first and attach
    // a source afterwards. The list files and the ini are written before TfmMain is constructed,
    // since it gets their folder and path through the setup.
    void openWindow(const QByteArray& ini)
    {
        // A folder of its own per test: a layout an earlier window saved at its close is the user's.
        folder = testsupport::tempDir() + QStringLiteral("/window_") + testsupport::uniqueSuffix();
        QDir().mkpath(folder);
        // The current folder belongs to the whole process, so it stays changed after the test,
        // until the next window sets its own.
        QDir::setCurrent(folder);
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
            writeText(QDir(folder).filePath(list), "pozycja\n");
        MainWindowSetup setup;
        setup.workingFolder = folder;
        setup.programFolder = folder;
        setup.iniPath = QDir(folder).filePath(app::IniFileName);
        // The folder is new, so there is no saved layout when the window opens. The grid tests
        // later write a file of this name and load it with pmiLoadColClick.
        setup.layouts.saved = QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"));
        setup.layouts.defaults = testsupport::sourceDir() + QStringLiteral("/register/gridcolumns_def.cfg");
        setup.layouts.allColumns = testsupport::sourceDir() + QStringLiteral("/register/gridcolumns_all.cfg");
        setup.commands = &commands;
        writeText(setup.iniPath, ini);
        window = std::make_unique<TfmMain>(setup);
        // Full rights keep the role from hiding tabs or commands in tests about something else.
        // The typing test sets this back to 0 and lists single privileges to see tabs go by
        // rights.
        window->role.AllRights = 1;
        // Both pointers are borrowed from the window and are good only while it lives. After
        // window.reset() they dangle until openWindow sets them again.
        panel = window->memberPanel;
        list = window->memberList;
    }

    void attachLocal(const QByteArray& ini = "[Settings]\nPaging=1\n")
    {
        openWindow(ini);
        fib = std::make_unique<data::TdmFib>();
        fib->Connect(localRegister(), fibtest::localParams());
        // The chamber's code comes from the register itself. The list needs it as its source is
        // attached, and the tests use its length to cut the prefix off a member number before
        // typing the rest into the number box.
        chamberCode = fib->ibdGalmo.queryValue(QStringLiteral("select SHORTNRPREFIX from DT_SYSTEM")).toString();
        list->attach(MemberListSource::local(*fib, chamberCode));
    }

    // Leaves fib null, so localCount and the other helpers that go through fib must not be used
    // after it; statements for the central register go through central->dbBud().
    void attachCentral()
    {
        openWindow("[DataBaseConfiguration]\nAppType=BK\n[Settings]\nPaging=1\n");
        const auto s = testsupport::postgresServer();
        central = std::make_unique<data::Tdb>();
        central->SetLogin(s.user, s.password,
                          QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase()));
        central->Connect();
        list->attach(MemberListSource::central(*central));
    }

    // Looked up through the list at each call rather than kept, so it needs an attached source and
    // a living window.
    Dataset& members() { return *list->source().members; }

    // Types the text into the box and presses Enter.
    void search(QLineEdit* edit, const QString& text)
    {
        // setText replaces what the box held, so successive searches in one box do not add up.
        // Enter then asks for the query at once instead of after the typing pause.
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Reads the rows of the dataset as it stands. With paging on that is the current page, at most
    // 50 values, not the whole list: the national test calls it once per page to compare the end
    // of one with the start of the next.
    QStringList column(const QString& field)
    {
        Dataset& d = members();
        QStringList values;
        d.fetchAll();
        for (int row = 0; row < d.rowCount(); ++row)
            values << d.valueAt(row, d.fieldIndex(field)).toString();
        return values;
    }

    // A log that cannot be opened reads as an empty text, so a test looking for a line in it fails
    // at its own check.
    QString logText()
    {
        QFile log(QDir(folder).filePath(QStringLiteral("log.sql")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Also used to fetch a single id, not just counts. A value that does not convert to a number
    // comes back as 0, which is why a test that goes on with an id may first check that it is
    // above 0.
    int localCount(const QString& sql) { return fib->ibdGalmo.queryValue(sql).toInt(); }

    // Moves to the last row of the page and presses the key in the grid.
    void pressAtEnd(int key)
    {
        // Page Down and Down turn the page only from its last row. The remaining rows are fetched
        // first, so that the cursor goes to the true end of the page.
        members().fetchAll();
        members().last();
        QTest::keyClick(window->dbgMain, Qt::Key(key));
    }

    // Declared before uiScope, which refers to it: members are destroyed in reverse order, so the
    // scope ends while the service still exists.
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiScope{ui};
    // The window holds a pointer to this registry, so it is declared earlier and outlives the
    // window.
    CommandRegistry commands;
    QString folder;
    std::unique_ptr<data::TdmFib> fib;
    std::unique_ptr<data::Tdb> central;
    // Declared after fib and central and therefore destroyed before them: the window and its list
    // go while the data modules whose datasets they use are still there.
    std::unique_ptr<TfmMain> window;
    MemberListPanel* panel = nullptr;
    MemberList* list = nullptr;
    QString chamberCode;
};

// Six active members of the local register carry one hostile text each in every text column
// the panel searches; their ids in the order of Hostile.
QList<int> plantLocal(data::TdmFib& fib)
{
    QList<int> ids;
    platform::Connection& c = fib.ibdGalmo;
    // The order by wrk_id makes the choice the same in every run. The states and the transgr
    // condition keep to members the unfiltered list shows, so that a search can find them.
    const QString active = QStringLiteral(
        "select first 6 w.wrk_id from workers w join locallimits l on l.wrk_id = w.wrk_id "
        "where w.stan = 1 and (w.transgr <> 1 or w.transgr is null) order by w.wrk_id");
    QSqlQuery q(c.defaultTransaction().database());
    q.exec(active);
    while (q.next())
        ids << q.value(0).toInt();
    // Bounded by the ids found, not by the number of texts, so a register with fewer than six
    // matching members does not run past either list; the test then stops at its check for six.
    for (int i = 0; i < ids.size(); ++i) {
        const QString t = QString::fromUtf8(Hostile[i]);
        // The endings make each name longer than the text searched for, so a hit means a match at
        // its beginning: "%" has to find "%ski". PESEL is cut to 11 characters, so the 12
        // characters of "x' or '1'='1" are stored as "x' or '1'='", while the test still types all
        // 12 and expects this member.
        c.exec(QStringLiteral("update workers set nazwisko = :N, imiona = :I, miasto = :M, pesel = :P where wrk_id = :ID"),
               {{QStringLiteral("N"), t + QStringLiteral("ski")}, {QStringLiteral("I"), t + QStringLiteral("na")},
                {QStringLiteral("M"), t + QStringLiteral("ów")}, {QStringLiteral("P"), t.left(11)},
                {QStringLiteral("ID"), ids[i]}});
        // The group is stored as at most five characters: "O'Neill" becomes "O'Nei", and "x' or
        // '1'='1" becomes "x' or".
        c.exec(QStringLiteral("update locallimits set grupa = :G where wrk_id = :ID"),
               {{QStringLiteral("G"), t.left(5)}, {QStringLiteral("ID"), ids[i]}});
    }
    return ids;
}

TEST_F(MemberListTest, LocalHostileTextsAreFoundLiterallyInEveryBox)
{
    attachLocal();
    const QList<int> planted = plantLocal(*fib);
    ASSERT_EQ(planted.size(), 6);
    // Compared again at the end: an equal number shows that none of the texts, quotes and
    // semicolon included, added or removed a member on its way through the queries.
    const int before = localCount(QStringLiteral("select count(*) from workers"));
    list->leFiNrChange();
    // A single hit below says something only if the unfiltered list is long. With more than 200
    // members, a "%" or "_" taken as a wildcard would bring back far more than one row.
    ASSERT_GT(list->state().MemberCount, 200);

    QLineEdit* const boxes[] = {panel->leFiNazwisko, panel->leFiImiona, panel->leFiMiasto, panel->leFiPesel, panel->leFiGrupa};
    for (QLineEdit* box : boxes) {
        for (int i = 0; i < 6; ++i) {
            const QString t = QString::fromUtf8(Hostile[i]);
            search(box, t);
            SCOPED_TRACE(box->objectName().toStdString() + " " + t.toStdString());
            EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
            // The whole result must be the one planted id. Found nobody, found a neighbour and
            // found everybody all fail here alike.
            EXPECT_EQ(column(QStringLiteral("WRK_ID")), QStringList{QString::number(planted[i])});
            EXPECT_TRUE(logText().contains(QStringLiteral("-- ?"))) << logText().toStdString();
        }
        // Emptied before the next box has its turn, since the boxes filter together and a text
        // left behind would narrow the following searches.
        box->clear();
    }
    // In the number box "%" is the user's own wildcard; the other texts are literal parts of a number.
    for (const char* text : Hostile) {
        search(panel->leFiNr, QString::fromUtf8(text));
        SCOPED_TRACE(text);
        EXPECT_TRUE(ui.messageTexts().isEmpty());
        // For "%" the expected count repeats the list's own conditions: state 7, say, is neither
        // below 5 nor above 8 and is left out, and so is 11. The null test on transgr is needed
        // because in SQL null <> 1 is not true, which would drop members without a value.
        EXPECT_EQ(list->state().MemberCount, QByteArray(text) == "%" ? localCount(QStringLiteral(
            "select count(*) from workers w join locallimits l on l.wrk_id = w.wrk_id where (w.stan < 5 or w.stan > 8) "
            "and w.stan <> 11 and (w.transgr <> 1 or w.transgr is null)")) : 0);
    }
    EXPECT_EQ(localCount(QStringLiteral("select count(*) from workers")), before);
}

TEST_F(MemberListTest, TypingRunsOneQueryAfterThePauseAndRemoteWaitsForEnter)
{
    attachLocal();
    list->leFiNrChange();
    const int runs = list->runs();
    QTest::keyClicks(panel->leFiNazwisko, QStringLiteral("kow"));
    // Three keys have been typed and no query has run yet: each key only puts the query off. The
    // count has to rise by exactly one once typing rests.
    EXPECT_EQ(list->runs(), runs);
    QTRY_COMPARE_WITH_TIMEOUT(list->runs(), runs + 1, 3000);
    // Waiting two more pauses gives a second, unwanted query time to show itself; without the wait
    // the next check would pass too early.
    QTest::qWait(MemberList::TypingPauseMs * 2);
    EXPECT_EQ(list->runs(), runs + 1);
    // The text was typed in small letters and the surnames begin with a capital, so this also
    // covers that the search does not depend on the case typed.
    for (const QString& surname : column(QStringLiteral("NAZWISKO")))
        EXPECT_TRUE(surname.startsWith(QStringLiteral("Kow"))) << surname.toStdString();

    // From here on a pause must not start a query. The box now reads "kowal", the count stays at
    // runs + 1 through two pauses, and Enter takes it to runs + 2.
    window->ConstIni.Remote = 1;
    QTest::keyClicks(panel->leFiNazwisko, QStringLiteral("al"));
    QTest::qWait(MemberList::TypingPauseMs * 2);
    EXPECT_EQ(list->runs(), runs + 1);
    QTest::keyClick(panel->leFiNazwisko, Qt::Key_Return);
    EXPECT_EQ(list->runs(), runs + 2);

    // While re-querying is suppressed nothing runs; the one query after it sees every change.
    {
        // Suppression lasts as long as this object, hence the braces. Leaving the block does not
        // query by itself: the count goes from runs + 2 to runs + 3 through the one explicit call
        // after it.
        MemberList::RequerySuppression quiet(*list);
        panel->cbFiSkresleni->click();
        panel->bbClearSearch->click();
        EXPECT_EQ(list->runs(), runs + 2);
    }
    list->leFiNrChange();
    EXPECT_EQ(list->runs(), runs + 3);
    EXPECT_TRUE(panel->leFiNazwisko->text().isEmpty());

    // Cross-border members have no payments, insurance, suspensions, trainings or journals.
    window->role.AllRights = 0;
    // With the single privilege WPLATY_R the two causes can be told apart: the payments tab goes
    // with the member type and returns with it, while the insurance tab stays hidden for lack of a
    // right.
    window->role.Privileges = QStringList{QStringLiteral("WPLATY_R")};
    panel->cbFiTypCzlonka->setCurrentIndex(CrossBorderMembersItem);
    EXPECT_EQ(list->runs(), runs + 4);
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsWplaty")));
    panel->cbFiTypCzlonka->setCurrentIndex(MembersItem);
    EXPECT_TRUE(window->isControlShown(QStringLiteral("tsWplaty")));
    EXPECT_FALSE(window->isControlShown(QStringLiteral("tsUbezpieczenia")));

    // Insert or F1 in the name boxes offers the Polish letters.
    QTest::keyClick(panel->leFiNazwisko, Qt::Key_F1);
    QTest::keyClick(panel->leFiImiona, Qt::Key_Insert);
    EXPECT_EQ(ui.dialogs(), (QStringList{QStringLiteral("fmCharInput"), QStringLiteral("fmCharInput")}));

    // "Więcej..." shows the second row of the panel and hides it again.
    window->show();
    QTest::qWait(50);
    const int height = window->PageControl1->height();
    panel->bbMore->click();
    const int other = window->PageControl1->height();
    EXPECT_NE(other, height);
    panel->bbMore->click();
    EXPECT_NE(window->PageControl1->height(), other);
    // The operations tab's "Więcej..." toggles the same panel.
    auto* more1 = window->findChild<QPushButton*>(QStringLiteral("bbMore1"));
    ASSERT_NE(more1, nullptr);
    EXPECT_TRUE(more1->isEnabled());
    more1->click();
    // The second click on bbMore had left the panel in its first position, so reaching the toggled
    // height again shows that bbMore1 works on the same state and does not keep one of its own.
    EXPECT_EQ(window->PageControl1->height(), other);
}

TEST_F(MemberListTest, PagingStopsAtTheEdgesAndALastPageEmptiedByADeleteGoesBack)
{
    attachLocal();
    // 51 deceased members: two pages of the struck-off list in state "skreślony zmarł".
    fib->ibdGalmo.exec(QStringLiteral("update workers set stan = 5 where stan = 8"));
    fib->ibdGalmo.exec(QStringLiteral("update workers set stan = 8 where wrk_id in (select first 51 w.wrk_id from workers w "
                                      "join locallimits l on l.wrk_id = w.wrk_id where w.transgr <> 1 or w.transgr is null "
                                      "order by w.wrk_id)"));
    {
        // Three controls change here. Suppressed, they lead to one query with the complete filter
        // instead of queries with half of it.
        MemberList::RequerySuppression quiet(*list);
        panel->cbFiSkresleni->setChecked(true);
        panel->cbFiStan->setChecked(true);
        panel->cbFiStanList->setCurrentIndex(10);
    }
    list->leFiNrChange();
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("1-50 z 51"));
    for (Dataset* address : list->source().addresses)
        fibtest::openWithMasters(*address);

    int runs = list->runs();
    members().first();
    QTest::keyClick(window->dbgMain, Qt::Key_PageUp);
    EXPECT_EQ(list->runs(), runs) << "Page Up on the first page";
    pressAtEnd(Qt::Key_PageDown);
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("51-51 z 51"));
    EXPECT_EQ(members().rowCount(), 1);
    // PageFirst counts from 1: pages of 50 start at 1 and 51, so the second page holds just the
    // 51st member.
    EXPECT_EQ(window->PageFirst, 51);
    runs = list->runs();
    pressAtEnd(Qt::Key_Down);
    EXPECT_EQ(list->runs(), runs) << "Down on the last page";
    EXPECT_EQ(list->state().MemberCount, 51) << "a page change does not count again";

    // Read before the deletion, because afterwards the cursor stands on another member and the
    // number could no longer be looked up.
    const QString last = members().text(QStringLiteral("NR_IDENT"));
    // The answer has to be queued before the click, as the question is put and answered inside
    // tbDelClick.
    ui.queueAnswer(true);
    list->tbDelClick();
    EXPECT_EQ(ui.questionTexts(), QStringList{QString::fromUtf8(DeleteMemberQuestion)});
    // The deletion leaves 50 members and a page that would begin at 51. The list returns to the
    // first page instead of showing an empty one.
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("1-50 z 50"));
    EXPECT_EQ(members().rowCount(), 50);
    EXPECT_EQ(fib->ibdGalmo.queryValue(QStringLiteral("select count(*) from workers where nr_ident = :N"),
                                       {{QStringLiteral("N"), last}}).toInt(), 0);

    // Back up from page 2 lands on the last row of page 1; paging off shows the bare count.
    pressAtEnd(Qt::Key_PageDown);
    members().first();
    QTest::keyClick(window->dbgMain, Qt::Key_Up);
    panel->cbPaging->click();
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("50"));
    panel->cbPaging->click();
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("1-50 z 50"));
}

TEST_F(MemberListTest, DeleteFollowsTheStateAndRemovesAddressesAsOneUnit)
{
    attachLocal();
    // Picks an active member with a row in both dadr and kadr. At least two addresses are needed
    // to tell whether a deletion takes them together or stops after the first.
    const int wrk = localCount(QStringLiteral("select first 1 w.wrk_id from workers w join locallimits l on l.wrk_id = w.wrk_id "
                                              "where exists (select 1 from dadr where wrk_id = w.wrk_id) and "
                                              "exists (select 1 from kadr where wrk_id = w.wrk_id) and w.stan = 1 "
                                              "order by w.wrk_id"));
    const QString nr = fib->ibdGalmo.queryValue(QStringLiteral("select nr_ident from workers where wrk_id = :W"),
                                                {{QStringLiteral("W"), wrk}}).toString();
    // Drops the chamber's code and the separator after it: with a code of three letters, mid(4)
    // leaves what follows the first slash.
    search(panel->leFiNr, nr.mid(chamberCode.size() + 1));
    // The member is about to be given state 6, which the list leaves out in its plain form, so the
    // struck-off filter is switched now. The assertion after it makes sure he is listed and
    // current before anything is deleted.
    panel->cbFiSkresleni->click();
    ASSERT_EQ(members().text(QStringLiteral("NR_IDENT")), nr);
    for (Dataset* address : list->source().addresses)
        fibtest::openWithMasters(*address);
    // Sums the member's rows in the four address tables in one statement. rdb$database is
    // Firebird's system table with a single row, and the one arg call fills in every %1.
    const QString addresses = QStringLiteral("select (select count(*) from dadr where wrk_id = %1) + (select count(*) from kadr "
                                             "where wrk_id = %1) + (select count(*) from padr where wrk_id = %1) + "
                                             "(select count(*) from cadr where wrk_id = %1) from rdb$database").arg(wrk);
    const int held = localCount(addresses);
    ASSERT_GE(held, 2);

    // In state 1 the command refuses with a message and asks nothing. In state 6 it offers to
    // delete the addresses, and in state 8, as the paging test has it, the whole member.
    list->tbDelClick();
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(NotStruckOffText));
    EXPECT_TRUE(ui.questionTexts().isEmpty());

    fib->ibdGalmo.exec(QStringLiteral("update workers set stan = 6 where wrk_id = %1").arg(wrk));
    // The state was changed behind the list's back, by a direct statement. The query brings the
    // new state into the current row before the command looks at it.
    list->leFiNrChange();
    // A "no" must leave the addresses as they were. The list of questions holds exactly one entry,
    // so the refused attempt before it really did not ask.
    ui.queueAnswer(false);
    list->tbDelClick();
    EXPECT_EQ(ui.questionTexts(), QStringList{QString::fromUtf8(DeleteAddressesQuestion)});
    EXPECT_EQ(localCount(addresses), held);

    // While the databases are synchronised nothing is deleted, not even the first address.
    fib->ibdGalmo.exec(QStringLiteral("update use_modified set switcher = 0"));
    // The question is answered with "yes" this time, so it is the switch in use_modified that
    // stops the deletion and not the user.
    ui.queueAnswer(true);
    list->tbDelClick();
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("Trwa synchronizacja baz"))) << ui.lastMessage().toStdString();
    EXPECT_EQ(localCount(addresses), held);

    fib->ibdGalmo.exec(QStringLiteral("update use_modified set switcher = 1"));
    ui.queueAnswer(true);
    list->tbDelClick();
    EXPECT_EQ(localCount(addresses), 0);
    // In this state the deletion takes the addresses only: the member's own row is still there.
    EXPECT_EQ(localCount(QStringLiteral("select count(*) from workers where wrk_id = %1").arg(wrk)), 1);
}

TEST_F(MemberListTest, AddAndEditWaitForTheMemberCardAndEditOpensMissingAddresses)
{
    attachLocal();
    list->leFiNrChange();
    // Nothing has registered the add and edit dialogs yet, so their buttons are off. Deleting
    // needs no dialog command and is available from the start.
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tbAdd")));
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tbEdit")));
    EXPECT_TRUE(window->isControlEnabled(QStringLiteral("tbDel")));

    // A member without a correspondence address: the demo register gives everyone one, so his is removed.
    const int wrk = localCount(QStringLiteral("select first 1 w.wrk_id from workers w join locallimits l on l.wrk_id = w.wrk_id "
                                              "where w.stan = 1 and (w.transgr <> 1 or w.transgr is null) order by w.wrk_id"));
    ASSERT_GT(wrk, 0);
    // Done by a direct statement; the search that follows runs a new query and makes this member
    // the current one.
    fib->ibdGalmo.exec(QStringLiteral("delete from kadr where wrk_id = %1").arg(wrk));
    const QString nr = fib->ibdGalmo.queryValue(QStringLiteral("select nr_ident from workers where wrk_id = :W"),
                                                {{QStringLiteral("W"), wrk}}).toString();
    search(panel->leFiNr, nr.mid(chamberCode.size() + 1));
    // The address pages have not been shown yet: adding opens their datasets itself.
    for (Dataset* address : list->source().addresses)
        address->close();
    int added = 0;
    // The action stands in for the dialog and merely counts its calls. It refers to a local
    // variable while the registry belongs to the fixture, so it is removed again before the test
    // body ends.
    commands.add(MemberList::AddDialogCommand(), [&] { ++added; });
    window->commandAction(QStringLiteral("tbAdd"))->trigger();
    EXPECT_EQ(added, 1);
    for (Dataset* address : list->source().addresses)
        EXPECT_TRUE(address->isActive()) << address->name().toStdString();
    commands.remove(MemberList::AddDialogCommand());
    for (Dataset* address : list->source().addresses)
        fibtest::openWithMasters(*address);
    std::vector<Dataset::State> seen;
    // Runs at the point where the dialog would be open, which is the only time the edit states can
    // be seen. Each state is noted before the cancel, and the cancels leave no half-made row
    // behind for the fixture to close.
    commands.add(MemberList::EditDialogCommand(), [&] {
        for (Dataset* address : list->source().addresses) {
            seen.push_back(address->state());
            address->cancel();
        }
        members().cancel();
    });
    // Registering the command is enough to enable the button, with no new query in between;
    // removing it at the end disables it in the same way.
    EXPECT_TRUE(window->isControlEnabled(QStringLiteral("tbEdit")));
    window->commandAction(QStringLiteral("tbEdit"))->trigger();
    // Asserted rather than expected, because the next line reads by index and would run past the
    // vector if the action had not been called.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], Dataset::State::Insert) << "the correspondence address the member has not";
    commands.remove(MemberList::EditDialogCommand());
    EXPECT_FALSE(window->isControlEnabled(QStringLiteral("tbEdit")));
}

TEST_F(MemberListTest, TitleClickSortsTheFetchedRowsAndTheCurrentMemberIsFoundAgain)
{
    attachLocal();
    list->leFiNrChange();
    // A row away from the top, so that a refresh which simply went back to the first row would be
    // noticed.
    members().moveTo(7);
    const QString current = members().text(QStringLiteral("NR_IDENT"));
    panel->bbRefresh->click();
    EXPECT_EQ(members().text(QStringLiteral("NR_IDENT")), current);
    EXPECT_EQ(window->dbgMain->currentIndex().row(), members().currentRow());
    // The signal is emitted by hand in place of a mouse click, which would need the cell's
    // position on a shown window.
    emit window->dbgMain->clicked(window->dbgMain->currentIndex());
    EXPECT_EQ(window->dbgMain->toolTip(), QStringLiteral("Zmodyfikował: ") + members().text(QStringLiteral("UNAME")));

    auto model = window->dbgMain->model();
    int surname = -1, number = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        // The grid's columns are looked up by field name, since their position follows the layout
        // and a fixed number would break with it.
        const QString field = static_cast<platform::DatasetModel*>(model)->columnField(c);
        if (field == QLatin1String("NAZWISKO"))
            surname = c;
        if (field == QLatin1String("NR_IDENT"))
            number = c;
    }
    ASSERT_GE(surname, 0);
    emit window->dbgMain->horizontalHeader()->sectionClicked(surname);
    const QStringList names = column(QStringLiteral("NAZWISKO"));
    // Plain string comparison would not do: "Ł" has a higher code than "Z", yet in Polish it sorts
    // between "L" and "M".
    QCollator polish(QLocale(QLocale::Polish, QLocale::Poland));
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE(polish.compare(names[i - 1], names[i]), 0) << names[i - 1].toStdString() << " " << names[i].toStdString();
    EXPECT_TRUE(model->headerData(surname, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    emit window->dbgMain->horizontalHeader()->sectionClicked(number);
    // A click on the number's title sorts by another field than the one displayed: NR_IDENT is
    // shown, SHORT_NR is the sort key. The bold title leaves the surname column at the same time.
    EXPECT_EQ(list->MemberSortField, QStringLiteral("SHORT_NR"));
    EXPECT_FALSE(model->headerData(surname, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
}

TEST_F(MemberListTest, TaskListFollowsTheFilterAlsoWithTheFunctionFilter)
{
    // The two alert settings are both 30 days, which gives the latest date allowed below: the
    // window's work date plus 30.
    attachLocal("[Settings]\nPaging=1\n[TasksSettings]\nSkladkaAlert=30\nUbezpAlert=30\n");
    // The filter is set while the member list is showing, so the task list has to take it over
    // when its tab is opened.
    search(panel->leFiNazwisko, QStringLiteral("K"));
    window->MainPageControl->setCurrentWidget(window->tabPage(QStringLiteral("tTasks")));
    Dataset& tasks = *list->source().tasks;
    ASSERT_TRUE(tasks.isActive());
    tasks.fetchAll();
    ASSERT_GT(tasks.rowCount(), 0);
    const QDate until = window->WorkDate.addDays(30);
    for (int row = 0; row < tasks.rowCount(); ++row) {
        EXPECT_TRUE(tasks.valueAt(row, tasks.fieldIndex(QStringLiteral("NAZWISKO"))).toString().startsWith(u'K'));
        EXPECT_LE(tasks.valueAt(row, tasks.fieldIndex(QStringLiteral("DATAWAZNOSCI"))).toDate(), until);
    }
    EXPECT_FALSE(members().isActive()) << "the member list stays closed while the tasks are shown";
    // The task grid's columns show their texts whole.
    QTableView* grid = window->tasksGrid;
    const QFontMetrics metrics(grid->font());
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        const QString text = grid->model()->index(0, column).data().toString();
        EXPECT_GE(grid->columnWidth(column), metrics.horizontalAdvance(text)) << text.toStdString();
    }

    // Three members are given function 1. Their ids are built from the member ids plus an offset,
    // which keeps them different from one another.
    fib->ibdGalmo.exec(QStringLiteral("insert into pelnionafunkcja (id, wrk_id, id_funkcja) select first 3 wrk_id + 900000, wrk_id, 1 from workers"));
    {
        MemberList::RequerySuppression quiet(*list);
        // The panel is handed the function directly, with the same id 1 as the rows just inserted,
        // so the filter has something to find.
        panel->setFunctions({{1, QStringLiteral("Przewodniczący")}});
        panel->cbFiFunkcja->setChecked(true);
    }
    // With the tasks tab in front, the same call queries the task list, now joined with the
    // function condition.
    list->leFiNrChange();
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
    EXPECT_TRUE(tasks.isActive());
}

TEST_F(MemberListTest, ARefusedStatementShowsTheMessageAndTheListWorksAgain)
{
    attachLocal();
    // The condition names a column that does not exist, so the statement is well-formed but the
    // database turns it down when it is run.
    list->setAdvancedSearch([] { return SearchParts{{}, {QStringLiteral("no_such_column = 1"), {}}}; });
    panel->cbAdSearch->click();
    EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(InvalidQueryText)});
    EXPECT_FALSE(members().isActive());
    // The wait cursor is set before a query; a depth of 0 shows it was taken back on the failing
    // path as well.
    EXPECT_EQ(ui.waitCursorDepth(), 0);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("error_db.log"))));
    // The second click switches the condition off again. The message count stays at 1, and the
    // list opens as if nothing had happened.
    panel->cbAdSearch->click();
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_TRUE(members().isActive());
    EXPECT_EQ(members().rowCount() > 0, true);
    EXPECT_TRUE(panel->RecCounter->text().startsWith(QStringLiteral("1-50 z ")));
}

// ---- National office ----

void plantCentral(data::Tdb& db)
{
    platform::Connection& c = db.dbBud();
    c.exec(QStringLiteral("insert into dt_izby (relv_id, skrot, nazwa) values ('1', 'MAZ', 'Mazowiecka'), ('2', 'MAP', 'Małopolska')"));
    // Makes members 1 to 130, even ids in chamber 1 and odd ones in chamber 2, 65 each. Id 17, for
    // example, gets the number MAP/BO/0017/06, as 17 % 12 + 1 is 6, the PESEL 00000134623 and the
    // surname Łukasz17, as 1 + 17 % 8 is 2 and SQL arrays count from 1.
    c.exec(QStringLiteral(
        "insert into workers (wrk_id, relv_id, nr_ident, pesel, nazwisko, imiona, miasto, stan, transgr, datawaznosci, "
        "datawaznosci_ubezp) select g, case when g % 2 = 0 then '1' else '2' end, "
        "case when g % 2 = 0 then 'MAZ' else 'MAP' end || '/BO/' || lpad(g::text, 4, '0') || '/' || lpad((g % 12 + 1)::text, 2, '0'), "
        "lpad((g * 7919)::text, 11, '0'), (array['Nowak','Łukasz','Żak','Zenon','Adamski','Kowalski','Lis','Maj'])[1 + g % 8] || g, "
        "'Jan', 'Warszawa', 1, 0, current_date + (g % 60), current_date + (g % 90) from generate_series(1, 130) g"));
    for (int i = 0; i < 6; ++i) {
        const QString t = QString::fromUtf8(Hostile[i]);
        // The texts go to ids 101 to 106 in the order of Hostile, so the tests can work out the
        // expected id as 101 + i. State, chamber and number of these members stay as generated.
        c.exec(QStringLiteral("update workers set nazwisko = :N, imiona = :I, miasto = :M, pesel = :P where wrk_id = :ID"),
               {{QStringLiteral("N"), t + QStringLiteral("ski")}, {QStringLiteral("I"), t + QStringLiteral("na")},
                {QStringLiteral("M"), t + QStringLiteral("ów")}, {QStringLiteral("P"), t.left(11)},
                {QStringLiteral("ID"), 101 + i}});
    }
    // Comes after the members are in, since it takes its rows from them.
    c.exec(QStringLiteral("insert into locallimits (wrk_id, relv_id) select wrk_id, relv_id from workers_"));
}

TEST_F(MemberListTest, NationalHostileTextsPagesInSurnameOrderAndTheYearFilter)
{
    attachCentral();
    plantCentral(*central);
    list->leFiNrChange();
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("1-50 z 130"));

    QLineEdit* const boxes[] = {panel->leFiNazwisko, panel->leFiImiona, panel->leFiMiasto, panel->leFiPesel};
    for (QLineEdit* box : boxes) {
        for (int i = 0; i < 6; ++i) {
            search(box, QString::fromUtf8(Hostile[i]));
            SCOPED_TRACE(box->objectName().toStdString() + " " + Hostile[i]);
            EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
            EXPECT_EQ(column(QStringLiteral("WRK_ID")), QStringList{QString::number(101 + i)});
        }
        box->clear();
    }
    for (const char* text : Hostile) {
        search(panel->leFiNr, QString::fromUtf8(text));
        // "%" is expected to find all 130, as the generated members are all in state 1 with
        // transgr 0 and none is left out by the list's conditions.
        EXPECT_EQ(list->state().MemberCount, QByteArray(text) == "%" ? 130 : 0) << text;
    }
    // The last text tried is still in the box and finds nobody, so it is cleared and Enter pressed
    // to have the full list back for the paging checks.
    panel->leFiNr->clear();
    QTest::keyClick(panel->leFiNr, Qt::Key_Return);
    EXPECT_EQ(central->dbBud().queryValue(QStringLiteral("select count(*) from workers_")).toInt(), 130);

    // Pages follow one order by surname across the whole list.
    const QStringList first = column(QStringLiteral("NAZWISKO"));
    pressAtEnd(Qt::Key_PageDown);
    EXPECT_EQ(panel->RecCounter->text(), QStringLiteral("51-100 z 130"));
    const QStringList second = column(QStringLiteral("NAZWISKO"));
    QCollator polish(QLocale(QLocale::Polish, QLocale::Poland));
    // Only the seam between the pages is compared: had each page been sorted by itself, the last
    // surname of the first could come after the first of the second.
    EXPECT_LE(polish.compare(first.last(), second.first()), 0) << first.last().toStdString() << " " << second.first().toStdString();

    // The year is the number's last two characters, in every chamber.
    {
        MemberList::RequerySuppression quiet(*list);
        // Setting the year must not start a query of its own; the click on the check box
        // afterwards runs the one that counts. Year "05" belongs to ids with g % 12 = 4, that is
        // 4, 16 and on to 124.
        panel->cbFiRokList->setCurrentText(QStringLiteral("05"));
    }
    panel->cbFiRok->click();
    EXPECT_GT(list->state().MemberCount, 0);
    for (const QString& nr : column(QStringLiteral("NR_IDENT")))
        EXPECT_TRUE(nr.endsWith(QStringLiteral("/05"))) << nr.toStdString();
    panel->cbFiRok->click();

    // A chamber's members (the chambers were added after the list first read its dictionary).
    (*central)[QStringLiteral("DT_IZBY")].refresh();
    list->tsFindShow();
    ASSERT_TRUE(panel->selectChamber(QStringLiteral("1")));
    panel->cbFiIzba->click();
    // Half of the 130, the even ids. This filter stays switched on for the function check that
    // follows.
    EXPECT_EQ(list->state().MemberCount, 65);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();

    // Members holding a national function, in that chamber.
    central->dbBud().exec(QStringLiteral("insert into dt_funkcja (kod, relv_id, funkcja) values (3, 'n', 'Prezes')"));
    // Members 2, 3 and 4 hold the function, but 3 belongs to chamber 2. With the chamber filter
    // still on, 2 and 4 remain.
    central->dbBud().exec(QStringLiteral("insert into pelnionafunkcja (id, wrk_id, relv_id, id_funkcja) values "
                                         "(1, 2, '1', 3), (2, 3, '2', 3), (3, 4, '1', 3)"));
    (*central)[QStringLiteral("OraTableDtFunkcja")].refresh();
    list->tsFindShow();
    ASSERT_EQ(panel->cbFiFunkcjaList->currentText(), QStringLiteral("Prezes"));
    panel->cbFiFunkcja->click();
    QStringList holders = column(QStringLiteral("WRK_ID"));
    // The list is in surname order, which puts Adamski4 before Żak2, so the ids are sorted before
    // they are compared.
    holders.sort();
    EXPECT_EQ(holders, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    panel->cbFiFunkcja->click();

    // The task list of the national office, and the list back when its tab is shown again.
    window->MainPageControl->setCurrentWidget(window->tabPage(QStringLiteral("tTasks")));
    Dataset& tasks = *list->source().tasks;
    ASSERT_TRUE(tasks.isActive());
    tasks.fetchAll();
    EXPECT_GT(tasks.rowCount(), 0);
    EXPECT_FALSE(members().isActive());
    // Going back to the tab has to reopen the member list by itself; the test makes no query call
    // in between.
    window->MainPageControl->setCurrentWidget(window->tabPage(QStringLiteral("tWorkers")));
    EXPECT_TRUE(members().isActive());
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
}

// A filter text with a character the register cannot hold says so, naming it, in every office: on a
// regional register a character outside Windows-1250 or a NUL, on the national one a NUL. A text
// that only finds nobody shows the empty list, without a message.
TEST_F(MemberListTest, AFilterTextTheRegisterCannotHoldIsNamedAndOneThatFindsNobodyShowsTheEmptyList)
{
    struct Case {
        QString text;
        const char* namedLocally;   // empty: the list shows nobody, without a message
        const char* namedCentrally;
    };
    // The cat takes two UTF-16 units but is named as one character. In "Жук" no letter fits
    // Windows-1250, and just the first is named. The 300 letters are ordinary ones, so that text
    // is merely too long to match anybody.
    const Case cases[] = {
        {QStringLiteral("Kot \U0001F408"), "„\U0001F408” (U+1F408)", ""},
        {QString::fromUtf8("Жук"), "„Ж” (U+0416)", ""},
        {QStringLiteral("Ko") + QChar(0) + QStringLiteral("t"), "NUL (U+0000)", "NUL (U+0000)"},
        {QString(300, u'x'), "", ""},
    };
    for (const bool national : {false, true}) {
        SCOPED_TRACE(national ? "national" : "regional");
        if (national) {
            attachCentral();
            plantCentral(*central);
        } else {
            attachLocal();
        }
        QLineEdit* const boxes[] = {panel->leFiNazwisko, panel->leFiMiasto, panel->leFiNr};
        for (QLineEdit* box : boxes) {
            for (const Case& c : cases) {
                SCOPED_TRACE(box->objectName().toStdString() + " " + c.text.left(8).toStdString());
                // The service keeps its messages until they are cleared. Each case expects exactly
                // its own message or none, so the records of the case before must go.
                ui.clearRecords();
                search(box, c.text);
                const QString named = QString::fromUtf8(national ? c.namedCentrally : c.namedLocally);
                if (named.isEmpty()) {
                    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();
                    EXPECT_TRUE(members().isActive());
                    EXPECT_EQ(list->state().MemberCount, 0);
                } else {
                    EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(FilterCharacterText).arg(named)});
                }
            }
            box->clear();
        }
        list->leFiNrChange();
        EXPECT_GT(list->state().MemberCount, 0) << "the list works again";
        // Closes this office's window before the next round opens another, since assigning the new
        // one would build it while the old still exists. panel and list are not to be used until
        // then.
        window.reset();
    }
}

} // namespace


TEST_F(MemberListTest, MemberGridShowsTheLayoutsTitlesAndTheStateText)
{
    attachLocal();
    list->leFiNrChange();
    auto* model = static_cast<platform::DatasetModel*>(window->dbgMain->model());
    QHeaderView* header = window->dbgMain->horizontalHeader();
    const GridLayout layout = designedMemberGridLayout();
    // Checks each designed column for presence, visibility, title and place. The place is the
    // header's visual index, as the model keeps its own column order and the layout moves only the
    // sections.
    for (const GridColumn& designed : layout.columns) {
        int section = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->columnField(c).compare(designed.field, Qt::CaseInsensitive) == 0)
                section = c;
        // Stops the test before -1 is used as a section number in the checks below.
        ASSERT_GE(section, 0) << designed.field.toStdString();
        EXPECT_FALSE(header->isSectionHidden(section)) << designed.field.toStdString();
        EXPECT_EQ(model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(), designed.title)
            << designed.field.toStdString();
        EXPECT_EQ(header->visualIndex(section), layout.indexOf(designed.field)) << designed.field.toStdString();
    }
    members().first();
    ASSERT_EQ(members().integer(QStringLiteral("STAN")), 1);
    EXPECT_EQ(members().text(QStringLiteral("dtStan")), QStringLiteral("czynny"));

    // "Wczytaj układ kolumn" gives the columns the titles of the file, also after a re-query.
    GridLayout renamed = layout;
    // Only the title of one column differs from the designed layout. The file goes to the path the
    // window was given for the saved layout, which is where pmiLoadColClick finds it.
    renamed.columns[renamed.indexOf(QStringLiteral("LOCALWYDRUK"))].title = QStringLiteral("Drukować");
    ASSERT_EQ(writeGridLayout(renamed, QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"))), QString());
    window->pmiLoadColClick();
    list->leFiNrChange();
    EXPECT_EQ(window->memberGridLayout().columns[renamed.indexOf(QStringLiteral("LOCALWYDRUK"))].title,
              QStringLiteral("Drukować"));
}

// Designed widths were set for other fonts: the columns grow to the member numbers, PESELs, dates and
// states of the pages shown; a layout the user saved keeps its widths.
TEST_F(MemberListTest, GridColumnsGrowToTheirTextsUnlessTheUserSavedTheLayout)
{
    attachLocal();
    list->leFiNrChange();
    // Lets events still waiting in the queue run, so that the widths are read after the columns
    // have been adjusted.
    QCoreApplication::processEvents();
    auto* model = static_cast<platform::DatasetModel*>(window->dbgMain->model());
    ASSERT_GT(model->rowCount(), 0);
    const auto section = [model](const QString& field) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->columnField(c).compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    const QFontMetrics metrics(window->dbgMain->font());
    for (const QString field : {"NR_IDENT", "PESEL", "DATAPRZYJECIA", "DATAWAZNOSCI_OD", "dtStan"}) {
        const int c = section(field);
        ASSERT_GE(c, 0) << field.toStdString();
        for (int row = 0; row < qMin(20, model->rowCount()); ++row) {
            const QString text = model->index(row, c).data().toString();
            // Strictly wider than the text, because a cell also needs some room around it; at
            // equal width the end of the text would be cut.
            EXPECT_GT(window->dbgMain->columnWidth(c), metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }

    GridLayout saved = designedMemberGridLayout();
    // The same column had to be wider than its numbers a moment ago. Loaded from the user's file
    // it must keep exactly 40, even after another query.
    saved.columns[saved.indexOf(QStringLiteral("NR_IDENT"))].width = 40;
    ASSERT_EQ(writeGridLayout(saved, QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"))), QString());
    window->pmiLoadColClick();
    list->leFiNrChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->dbgMain->columnWidth(section(QStringLiteral("NR_IDENT"))), 40);
}

// The national office shows the member's state as the regional office does, in the "Stan" column,
// and no column of the raw state code beside it.
TEST_F(MemberListTest, NationalGridShowsTheStateText)
{
    attachCentral();
    plantCentral(*central);
    list->leFiNrChange();
    ASSERT_GT(members().rowCount(), 0);
    members().first();
    // The expected word is read from the register's dictionary by the code of the current row, so
    // the test does not depend on how the central register words its states.
    const QString expected = central->dbBud()
                                 .queryValue(QStringLiteral("select stan from dt_stan where kod = :K"),
                                             {{QStringLiteral("K"), members().integer(QStringLiteral("STAN"))}})
                                 .toString();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(members().text(QStringLiteral("dtStan")), expected);
    auto* model = static_cast<platform::DatasetModel*>(window->dbgMain->model());
    QHeaderView* header = window->dbgMain->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString field = model->columnField(c);
        if (field.compare(QStringLiteral("dtStan"), Qt::CaseInsensitive) == 0) {
            EXPECT_FALSE(header->isSectionHidden(c));
            EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Stan"));
            EXPECT_EQ(model->index(0, c).data().toString(), expected);
        } else if (field.compare(QStringLiteral("STAN"), Qt::CaseInsensitive) == 0) {
            EXPECT_TRUE(header->isSectionHidden(c)) << "the raw state code shows";
        }
    }
}

// The member card's bound fields read the new rows as soon as the list opens them: the state's
// dictionary is open by then.
TEST_F(MemberListTest, LookupTextsAreReadyWhenTheListOpens)
{
    attachLocal();
    Dataset* states = fib->findDataset(QStringLiteral("DT_STAN"));
    ASSERT_NE(states, nullptr);
    // Closed on purpose, so the list has to open the dictionary itself before it announces its
    // rows.
    states->close();
    QStringList seen;
    QObject scope; // the connection ends with the test, before the data module closes the list
    // Reads the text at the very moment the rows are announced, as a bound field would. Checking
    // after leFiNrChange returned would also pass if the dictionary opened too late.
    QObject::connect(&members(), &Dataset::rowsReset, &scope, [this, &seen] {
        if (members().isActive() && members().rowCount() > 0)
            seen << members().displayText(0, members().fieldIndex(QStringLiteral("dtStan")));
    });
    list->leFiNrChange();
    ASSERT_FALSE(seen.isEmpty());
    // The first reading is the one that matters; later resets could show the right text even if
    // the first had been empty.
    EXPECT_EQ(seen.first(), QStringLiteral("czynny"));
}
