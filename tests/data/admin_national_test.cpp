// The administration panel, the user editor and the fee and parameter editors of the national
// office against the private PostgreSQL server: accounts that then log in, the synchronisation
// switch that the central write guard obeys, fees and parameters with their checks.
#include "app/TfSkladkaEdit.h"
#include "app/TfmAdminPanel.h"
#include "app/TfmUserEdit.h"
#include "app/UserAccounts.h"
#include "app/Application.h"
#include "app/Session.h"
#include "data/AdminData.h"
#include "data/LoginAdapters.h"
#include "data/Tdb.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/AdminTestSupport.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

// Fixture that gives each test a database of its own, a panel shown on it and a scripted UI.
// PostgreSQL roles belong to the whole server and not to one database, so the accounts a test
// creates would outlive a fresh database; that is why logins carry a time stamp and go into
// `made`.
class NationalAdmin : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto s = testsupport::postgresServer();
        // Has the form host:port/database. It is kept in a member because tests open further
        // connections to the same database under other logins, and one test swaps the port in it.
        address = u"%1:%2/%3"_s.arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase());
        db.SetLogin(s.user, s.password, address);
        db.Connect();
        context.DeveloperMode = true;
        // The passwords typed in these tests, "Tajne1x" and "Inne22y", have seven characters, so
        // they pass a minimum of six. Raising this value past seven would mean changing them too.
        context.Policy.minLength = 6;
        backend = std::make_unique<data::AdminData>(nullptr, &db, true);
        panel = std::make_unique<app::TfmAdminPanel>(*backend, context);
        panel->show();
    }
    void TearDown() override
    {
        // The panel goes before the accounts are deleted through the same connection. A test may
        // have reset it already; resetting an empty pointer does nothing.
        panel.reset();
        for (const QString& login : made)
            try {
                // The try stands inside the loop, so an error for one login, for example one that
                // was never created or is already deleted, does not keep the later ones from being
                // removed.
                db.dbBud().exec(u"select sys.deluser(:U)"_s, {{u"U"_s, login}});
            } catch (...) {
            }
    }

    qint64 count(const QString& sql, const platform::SqlParams& params = {})
    {
        // QVariant turns a null or a text that is no number into 0, so an expected 0 is also met
        // by a null result.
        return db.dbBud().queryValue(sql, params).toLongLong();
    }
    // Proves an account by using it: it connects on a connection of its own, leaving `db` under
    // its own login, and then reads a table, so an account that connects but lacks the right to
    // read users_narv fails as well. Any failure reaches the caller as an exception.
    void logIn(const QString& login, const QString& password)
    {
        data::Tdb other;
        other.SetLogin(login, password, address);
        other.Connect();
        other.dbBud().queryValue(u"select count(*) from users_narv"_s);
    }
    // Fills the fields of Typed by position, with fixed names. The login is typed only for a new
    // user; on an edit the panel's current row decides who is changed, so callers locate the row
    // first.
    void runEditor(QPushButton* button, const QString& login, const QString& password, const QString& role, bool keep)
    {
        admintest::runUserEditor(ui, button, {login, password, role, keep, u"Anna"_s, u"Żak"_s});
    }

    // The order of these members matters, since they are destroyed from last to first: `scoped`
    // refers to `ui`, the backend holds a pointer to `db`, and the panel is built on the backend.
    // Each must come after what it uses.
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    QString address;
    data::Tdb db;
    app::AdminContext context;
    std::unique_ptr<data::AdminData> backend;
    std::unique_ptr<app::TfmAdminPanel> panel;
    QStringList made;
};

// Follows one account through its life: add, edit with the password kept, edit with a new one,
// refused adds, delete. The steps build on each other, and each password check is a real login, so
// the server account is tested together with the table row.
TEST_F(NationalAdmin, UserMadeInTheEditorLogsInAndKeepsOrChangesThePassword)
{
    // Keeps the last eight digits of the milliseconds, so 1700000012345 gives "vtn12345". The
    // number repeats only after about 28 hours, which keeps runs on one server apart.
    const QString login = u"vtn"_s + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    // Noted before the account is created, so that TearDown removes it even when an assertion ends
    // the test halfway.
    made << login;
    runEditor(panel->bbAddUser, login, u"Tajne1x"_s, u"admin"_s, false);
    ASSERT_EQ(ui.messageTexts(), QStringList()) << ui.lastMessage().toStdString();
    EXPECT_NO_THROW(logIn(login, u"Tajne1x"_s));
    EXPECT_EQ(count(u"select count(*) from users_narv where username = :U and drole = 'admin'"_s, {{u"U"_s, login}}), 1);

    Dataset& users = db[u"OraTableUsers"_s];
    ASSERT_TRUE(users.locate(u"USERNAME"_s, {login}));
    runEditor(panel->bbEditUser, login, QString(), u"admin"_s, true); // "Nie zmieniaj hasła"
    ASSERT_EQ(ui.messageTexts(), QStringList()) << ui.lastMessage().toStdString();
    EXPECT_NO_THROW(logIn(login, u"Tajne1x"_s));

    // Located again because the save before it may have moved the dataset's current row, and the
    // edit acts on that row.
    ASSERT_TRUE(users.locate(u"USERNAME"_s, {login}));
    runEditor(panel->bbEditUser, login, u"Inne22y"_s, u"admin"_s, false);
    EXPECT_NO_THROW(logIn(login, u"Inne22y"_s));
    // The old password must fail as well: a change that reached only the digest in users_narv, and
    // not the server account, would still let it in.
    EXPECT_THROW(logIn(login, u"Tajne1x"_s), platform::DbError);

    // From here on refusals pile up in the UI records, which this test does not clear, so the
    // checks look at the last message only.
    runEditor(panel->bbAddUser, login, u"Tajne1x"_s, u"admin"_s, false);
    EXPECT_EQ(ui.lastMessage(), u"Użytkownik "_s + login + u" już istnieje!"_s);
    runEditor(panel->bbAddUser, u"admin"_s, u"Tajne1x"_s, u"admin"_s, false);
    EXPECT_EQ(ui.lastMessage(), u"Nie można stworzyć użytkownika o loginie 'admin'!"_s);
    runEditor(panel->bbAddUser, u"x; drop table users_narv"_s, u"Tajne1x"_s, u"admin"_s, false);
    EXPECT_EQ(ui.lastMessage(), app::LoginRuleText());
    // Had the typed text run as SQL, the table would be gone and this count would throw instead of
    // giving 0.
    EXPECT_EQ(count(u"select count(*) from users_narv where username like 'x;%'"_s), 0);

    ASSERT_TRUE(users.locate(u"USERNAME"_s, {login}));
    QTest::mouseClick(panel->bbDelUser, Qt::LeftButton);
    EXPECT_EQ(count(u"select count(*) from users_narv where username = :U"_s, {{u"U"_s, login}}), 0);
    // Tries the password that was last in force, so the refusal comes from the missing account and
    // not from a wrong password.
    EXPECT_THROW(logIn(login, u"Inne22y"_s), platform::DbError);
}

// The line drops at each round trip of an add in turn, the request lost or its answer; the next
// login adds the same user again, straight to the server. Each cut is told once; the next add
// gives a user the cut left without his grants what he lacks and writes nothing else, and the
// user is whole.
TEST_F(NationalAdmin, AnAddCutAtEveryRoundTripIsToldOnceAndTheNextAddCompletesIt)
{
    const auto s = testsupport::postgresServer();
    auto add = [&](const QString& login, admintest::Cut cut) {
        // Declared first so that it is destroyed last, after the panel, backend and connection
        // that run through it.
        testsupport::TcpProxy line(s.port);
        data::Tdb desk;
        // Swaps only the port, on a copy: "host:5432/name" becomes "host:40001/name" if the proxy
        // listens on 40001. The colon and slash in the pattern keep equal digits in the database
        // name from being changed, and `address` itself still leads straight to the server for
        // logIn.
        desk.SetLogin(s.user, s.password, QString(address).replace(u":%1/"_s.arg(s.port), u":%1/"_s.arg(line.port())));
        desk.Connect();
        data::AdminData deskBackend(nullptr, &desk, true);
        app::TfmAdminPanel deskPanel(deskBackend, context);
        return admintest::addThroughLine(ui, deskPanel, line, {login, u"Tajne1x"_s, u"admin"_s, false, u"Anna"_s, u"Żak"_s}, cut);
    };
    // His account logs in with the password whose digest his row keeps; he holds the rights of an
    // administrator and the grants on the user and role tables.
    auto expectWholeUser = [&](const QString& login, const QString& password) {
        // Compares the stored digest with the password that must log in below, so the row and the
        // server account cannot drift apart unnoticed.
        EXPECT_EQ(count(u"select count(*) from users_narv where username = :U and passwd = :P and drole = 'admin'"_s,
                        {{u"U"_s, login}, {u"P"_s, app::Md5Digest(password)}}),
                  1);
        EXPECT_NO_THROW(logIn(login, password));
        EXPECT_EQ(count(u"select count(*) from pg_roles where rolname = lower(:U) and pg_has_role(oid, 'drav_admin', 'MEMBER')"_s,
                        {{u"U"_s, login}}),
                  1);
        // aclexplode gives one row for each privilege granted to a grantee. The expected 3 are
        // SELECT and UPDATE on users_narv and SELECT on roles_narv.
        EXPECT_EQ(count(u"select count(*) from pg_class c cross join aclexplode(c.relacl) g join pg_roles r on r.oid = g.grantee "
                        "where r.rolname = lower(:U) and c.relnamespace = 'drav'::regnamespace and ((c.relname = 'users_narv' "
                        "and g.privilege_type in ('SELECT', 'UPDATE')) or (c.relname = 'roles_narv' and g.privilege_type = 'SELECT'))"_s,
                        {{u"U"_s, login}}),
                  3);
    };
    // The next add types another password and names: a user the cut left behind keeps his own.
    auto retry = [&](const QString& login, const QStringList& cut) {
        // Both flags must be read before the next add, because that add fills in what they
        // measure.
        const bool accountStood = count(u"select count(*) from users_narv where username = :U"_s, {{u"U"_s, login}}) == 1;
        // The grant on roles_narv serves as the mark that the cut add had finished its work. Only
        // then is "już istnieje" expected; a user without it must be completed with no message.
        const bool wasWhole = accountStood && count(u"select count(*) from pg_class c cross join aclexplode(c.relacl) g join "
                                                    "pg_roles r on r.oid = g.grantee where r.rolname = lower(:U) and "
                                                    "c.relname = 'roles_narv'"_s,
                                                    {{u"U"_s, login}}) == 1;
        admintest::runUserEditor(ui, panel->bbAddUser, {login, u"Inne22y"_s, u"admin"_s, false, u"Ewa"_s, u"Lis"_s});
        EXPECT_EQ(ui.messageTexts(), wasWhole ? QStringList{u"Użytkownik "_s + login + u" już istnieje!"_s} : QStringList())
            << cut.join(u" / "_s).toStdString();
        // Which password and name survive depends on whether the cut left a row. With a row,
        // "Tajne1x" and "Anna" from the first add stay; without one, the retry creates the user
        // with "Inne22y" and "Ewa".
        expectWholeUser(login, accountStood ? u"Tajne1x"_s : u"Inne22y"_s);
        EXPECT_EQ(count(u"select count(*) from users_narv where username = :U and name = :N"_s,
                        {{u"U"_s, login}, {u"N"_s, accountStood ? u"Anna"_s : u"Ewa"_s}}),
                  1);
    };
    // The first add, under the bare stem, runs uncut to count the round trips. With 5 trips there
    // would be 11 logins: the stem, then _1r to _5r and _1a to _5a.
    admintest::cutAtEveryRoundTrip(ui, u"vtc"_s + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000), made,
                                   add, retry);
}

// An administrator of the program, who is no superuser and holds no grant option, adds again a
// user whose add was cut after his account was made: the user gets the rights of an administrator
// he lacks and keeps his password; the table grants, which such an administrator cannot give, are
// not counted as missing, so the whole user is then told "już istnieje".
TEST_F(NationalAdmin, AProgramAdministratorCompletesAUserACutAddLeftWithoutHisRights)
{
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    const QString boss = u"vtb"_s + stamp;
    made << boss;
    runEditor(panel->bbAddUser, boss, u"Tajne1x"_s, u"admin"_s, false);
    ASSERT_EQ(ui.messageTexts(), QStringList()) << ui.lastMessage().toStdString();
    // The test rests on this: a superuser could give the table grants too, and the case of an
    // administrator who cannot would not be reached.
    ASSERT_EQ(count(u"select count(*) from pg_roles where rolname = :U and not rolsuper"_s, {{u"U"_s, boss}}), 1);
    const QString user = u"vtl"_s + stamp;
    made << user;
    // Stands in for the cut add by calling the server function directly: the account and its row
    // exist, but nothing has made him a member of drav_admin, which the assertion below confirms.
    // The digest and the plain password must belong together, as the program's own add would send
    // them.
    db.dbBud().exec(u"select sys.adduser(:U, :H, 'Tajne1x', 'Ola', 'Kos', 'admin')"_s,
                    {{u"U"_s, user}, {u"H"_s, app::Md5Digest(u"Tajne1x"_s)}});
    auto isAdministrator = [&] {
        return count(u"select count(*) from pg_roles where rolname = :U and pg_has_role(oid, 'drav_admin', 'MEMBER')"_s,
                     {{u"U"_s, user}});
    };
    ASSERT_EQ(isAdministrator(), 0);

    // A separate connection under the new administrator's login, so that the add below has his
    // rights and not those of the fixture's login.
    data::Tdb own;
    own.SetLogin(boss, u"Tajne1x"_s, address);
    own.Connect();
    data::AdminData ownBackend(nullptr, &own, true);
    app::TfmAdminPanel ownPanel(ownBackend, context);
    ownPanel.show();
    ui.clearRecords();
    runEditor(ownPanel.bbAddUser, user, u"Inne22y"_s, u"admin"_s, false);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(isAdministrator(), 1);
    // The retry typed "Inne22y"; that the first password still works shows that completing a user
    // does not overwrite his account.
    EXPECT_NO_THROW(logIn(user, u"Tajne1x"_s));
    EXPECT_EQ(count(u"select count(*) from users_narv where username = :U and name = 'Ola'"_s, {{u"U"_s, user}}), 1);
    runEditor(ownPanel.bbAddUser, user, u"Inne22y"_s, u"admin"_s, false);
    EXPECT_EQ(ui.messageTexts(), QStringList{u"Użytkownik "_s + user + u" już istnieje!"_s});
}

TEST_F(NationalAdmin, TheSwitchClosesAndOpensTheWriteGuard)
{
    // isHidden reports whether the widget itself was hidden, whatever its tab or window shows,
    // which isVisible would mix in.
    ASSERT_FALSE(panel->cbSwitcher->isHidden());
    EXPECT_TRUE(panel->pnCounters->isHidden());
    EXPECT_FALSE(panel->PageControl1->isTabVisible(panel->PageControl1->indexOf(panel->tsLocalParams)));
    EXPECT_FALSE(panel->PageControl1->isTabVisible(panel->PageControl1->indexOf(panel->tsDeffields)));
    EXPECT_FALSE(panel->cbSwitcher->isChecked());
    // The box works the other way round from the column: ticking it stores 0 in `switcher` and
    // closes central writes, unticking it stores 1 and opens them again.
    QTest::mouseClick(panel->cbSwitcher, Qt::LeftButton);
    EXPECT_EQ(count(u"select switcher from use_modified"_s), 0);
    EXPECT_FALSE(db.IsWriteAllowedCentral());

    // Chamber parameters are member-facing data: their save is refused while the switch is closed.
    db.dbBud().exec(u"insert into dt_izby (relv_id, skrot, nazwa) values ('q', 'TST', 'Izba testowa')"_s);
    db.dbBud().exec(u"insert into dt_system (relv_id, relv_id_, city) values ('q', 'q', 'Sopot')"_s);
    // The panel was already shown in SetUp, before these rows existed, so its show handler is
    // called again to bring the chamber into the list.
    panel->FormShow();
    ASSERT_GT(panel->DBLookupIzba->count(), 0);
    panel->DBLookupIzba->setCurrentIndex(panel->DBLookupIzba->findData(u"q"_s));
    // Setting the index from code does not close a popup, so the handler that follows a user's
    // choice has to be called by hand.
    panel->DBLookupIzbaCloseUp();
    QLineEdit* city = panel->findChild<QLineEdit*>(u"dbeCITY"_s);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->text(), u"Sopot"_s);
    city->setText(u"Gdańsk"_s);
    QTest::mouseClick(panel->bbSave, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Trwa synchronizacja baz lub prace administratorskie!\nProszę spróbować za chwilę."_s);
    const QVariant relv = panel->DBLookupIzba->currentData();
    EXPECT_EQ(count(u"select count(*) from dt_system where relv_id = :R and city = 'Gdańsk'"_s, {{u"R"_s, relv}}), 0);

    QTest::mouseClick(panel->cbSwitcher, Qt::LeftButton);
    EXPECT_EQ(count(u"select switcher from use_modified"_s), 1);
    // Without this the refusal from the closed switch would still be in the records, and the check
    // for no messages would fail.
    ui.clearRecords();
    city->setText(u"Gdańsk"_s);
    QTest::mouseClick(panel->bbSave, Qt::LeftButton);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(count(u"select count(*) from dt_system where relv_id = :R and city = 'Gdańsk'"_s, {{u"R"_s, relv}}), 1);
    // The box takes no more than the central column holds.
    city->clear();
    QTest::keyClicks(city, QString(41, u'x'));
    EXPECT_EQ(city->text().size(), 40);
}

// The chamber's switches take 0 or 1: any other text, an empty box too, is refused naming the
// switch, and the stored value stays.
TEST_F(NationalAdmin, TheChambersSwitchesTakeOnlyZeroOrOne)
{
    db.dbBud().exec(u"insert into dt_izby (relv_id, skrot, nazwa) values ('q', 'TST', 'Izba testowa')"_s);
    // All four switches start at 1, so a refused text that was stored as 0 would show.
    db.dbBud().exec(u"insert into dt_system (relv_id, relv_id_, wplaty_konieczne, odwiesz_wpisowe, virtual_acc, auto_zasw) "
                    "values ('q', 'q', 1, 1, 1, 1)"_s);
    panel->FormShow();
    panel->DBLookupIzba->setCurrentIndex(panel->DBLookupIzba->findData(u"q"_s));
    panel->DBLookupIzbaCloseUp();
    const std::pair<const char*, QString> switches[] = {
        {"WPLATY_KONIECZNE", u"Wymagane składki do przejścia w stan \"czyny\""_s},
        {"ODWIESZ_WPISOWE", u"Wymagane wpisowe przy odwieszaniu"_s},
        {"VIRTUAL_ACC", u"Stosowane konta indywidualne"_s},
        {"AUTO_ZASW", u"Stosowana autonumeracja zaświadczeń"_s},
    };
    for (const auto& [column, name] : switches) {
        SCOPED_TRACE(column);
        auto* box = panel->findChild<QLineEdit*>(u"dbe"_s + QLatin1String(column));
        ASSERT_NE(box, nullptr);
        // The names are in capitals because the edit boxes are named so; PostgreSQL folds unquoted
        // names to lower case, so they still match the columns.
        const QString stored = u"select %1 from dt_system where relv_id = 'q'"_s.arg(QLatin1String(column));
        // The order carries state. The first four texts are refused and leave 1, "0" is stored,
        // "2" is refused and leaves that 0, and " 1 " is trimmed and stored. Each switch thus ends
        // on a valid text, which keeps its box from causing a refusal while the next switch is
        // tested.
        const std::pair<QString, int> cases[] = {{u"abc"_s, 1}, {u"1,5"_s, 1}, {u"tak"_s, 1}, {QString(), 1},
                                                 {u"0"_s, 0},   {u"2"_s, 0},   {u" 1 "_s, 1}};
        for (const auto& [typed, after] : cases) {
            ui.clearRecords();
            box->clear();
            QTest::keyClicks(box, typed);
            QTest::mouseClick(panel->bbSave, Qt::LeftButton);
            const bool taken = typed.trimmed() == u"0"_s || typed.trimmed() == u"1"_s;
            EXPECT_EQ(ui.messageTexts(), taken ? QStringList()
                                               : QStringList{u"Wartość parametru \""_s + name + u"\" może wynosić tylko 0 lub 1!"_s})
                << typed.toStdString();
            EXPECT_EQ(count(stored), after) << typed.toStdString();
        }
    }
}

// Drives the fee editor through refused input, an add, a duplicate, an edit and a delete for the
// year 2031, checking the table after the steps that write, so a message without the right stored
// value does not pass.
TEST_F(NationalAdmin, FeeEditorChecksYearAndAmountAndKeepsOneAmountPerYear)
{
    // Gives the last message after one pass through the editor, empty when there was none. The
    // script may capture by reference because the click opens and finishes the dialog before this
    // function returns.
    auto run = [&](QPushButton* button, const QString& year, const QString& amount) {
        ui.clearRecords();
        ui.queueDialogScript([&](QDialog& d) {
            auto& e = static_cast<app::TfSkladkaEdit&>(d);
            // The year is open only when a fee is added. On an edit the box is disabled, so the
            // year passed by the caller is ignored and may be empty.
            if (e.SkladkaYear->isEnabled())
                e.SkladkaYear->setEditText(year);
            e.SkladkaVal->setText(amount);
            QTest::mouseClick(e.BitBtn1, Qt::LeftButton);
            return d.result();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return ui.lastMessage();
    };
    const qint64 rows = count(u"select count(*) from skladki_narv"_s);
    const struct {
        QString year, amount, message;
    } refused[] = {
        {QString(), u"100"_s, u"Nie podano roku!"_s},
        {u"2031"_s, QString(), u"Nie podano wysokości składki!"_s},
        {u"2031"_s, u"12.50"_s, u"Podana wysokość składki jest niepoprawna!"_s},
        {u"2031"_s, u"sto"_s, u"Podana wysokość składki jest niepoprawna!"_s},
        {u"20x1"_s, u"100"_s, u"Podany rok jest niepoprawny!"_s},
        {u"2031; delete from skladki_narv"_s, u"100"_s, u"Podany rok jest niepoprawny!"_s},
    };
    for (const auto& c : refused)
        EXPECT_EQ(run(panel->BitBtn4, c.year, c.amount), c.message) << c.year.toStdString();
    EXPECT_EQ(count(u"select count(*) from skladki_narv"_s), rows);

    EXPECT_EQ(run(panel->BitBtn4, u"2031"_s, u"420"_s), QString());
    EXPECT_EQ(count(u"select cast(val as integer) from skladki_narv where rok = 2031"_s), 420);
    EXPECT_EQ(run(panel->BitBtn4, u"2031"_s, u"500"_s), u"Składka na rok 2031 już jest ustalona!"_s);

    Dataset& fees = db[u"OraTableSkladkiNARV"_s];
    ASSERT_TRUE(fees.locate(u"ROK"_s, {2031}));
    EXPECT_EQ(run(panel->BitBtn5, QString(), u"510"_s), QString());
    EXPECT_EQ(count(u"select cast(val as integer) from skladki_narv where rok = 2031"_s), 510);

    ASSERT_TRUE(fees.locate(u"ROK"_s, {2031}));
    QTest::mouseClick(panel->BitBtn6, Qt::LeftButton);
    EXPECT_EQ(count(u"select count(*) from skladki_narv where rok = 2031"_s), 0);

    // An empty grid: "Usuń" does nothing.
    db.dbBud().exec(u"delete from skladki_ubezp"_s);
    // The rows were deleted behind the dataset's back; without a refresh the buttons would act on
    // a row it still holds.
    db[u"OraTableSkladkiUbezp"_s].refresh();
    ui.clearRecords();
    QTest::mouseClick(panel->BitBtn11, Qt::LeftButton);
    QTest::mouseClick(panel->BitBtn12, Qt::LeftButton);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_TRUE(ui.dialogs().isEmpty());

    // An amount with grosze from elsewhere is shown whole and refused on OK, never cut to złoty.
    db.dbBud().exec(u"insert into skladki_narv (rok, val) values (2032, 123.45)"_s);
    fees.refresh();
    ASSERT_TRUE(fees.locate(u"ROK"_s, {2032}));
    QString shown;
    ui.clearRecords();
    // Presses OK with the amount left as loaded, so the refusal is caused by the stored 123.45 and
    // not by anything typed.
    ui.queueDialogScript([&](QDialog& d) {
        auto& e = static_cast<app::TfSkladkaEdit&>(d);
        shown = e.SkladkaVal->text();
        QTest::mouseClick(e.BitBtn1, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(panel->BitBtn5, Qt::LeftButton);
    EXPECT_EQ(shown, u"123.45"_s);
    EXPECT_EQ(ui.lastMessage(), u"Podana wysokość składki jest niepoprawna!"_s);
    EXPECT_EQ(count(u"select count(*) from skladki_narv where rok = 2032 and val = 123.45"_s), 1);
}

// Uses a quote in both the name and the value, so an add, a duplicate check, an edit or a delete
// that pasted them into SQL unescaped would fail or hit the wrong rows.
TEST_F(NationalAdmin, ParameterEditorStoresQuotesLiterallyAndRefusesDuplicates)
{
    auto run = [&](QPushButton* button, const QString& name, const QString& value) {
        ui.clearRecords();
        ui.queueDialogScript([&](QDialog& d) {
            auto& e = static_cast<app::TfParamEdit&>(d);
            if (e.Param->isEnabled())
                e.Param->setText(name);
            e.Val->setText(value);
            QTest::mouseClick(e.BitBtn1, Qt::LeftButton);
            return d.result();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return ui.lastMessage();
    };
    EXPECT_EQ(run(panel->BitBtn13, QString(), u"1"_s), u"Nie podano nazwy parametru!"_s);
    EXPECT_EQ(run(panel->BitBtn13, u"P'1"_s, QString()), u"Nie podano wartości parametru!"_s);
    EXPECT_EQ(run(panel->BitBtn13, u"P'1"_s, u"x' or '1'='1"_s), QString());
    // In the SQL text the name P'1 is written with its quote doubled; the value must come back
    // character for character.
    EXPECT_EQ(db.dbBud().queryValue(u"select val from global_params where param = 'P''1'"_s).toString(), u"x' or '1'='1"_s);
    EXPECT_EQ(run(panel->BitBtn13, u"P'1"_s, u"2"_s), u"Paramert P'1 już istnieje!"_s);

    Dataset& params = db[u"OraTableGlobalParams"_s];
    ASSERT_TRUE(params.locate(u"PARAM"_s, {u"P'1"_s}));
    EXPECT_EQ(run(panel->BitBtn15, QString(), u"3"_s), QString());
    EXPECT_EQ(db.dbBud().queryValue(u"select val from global_params where param = 'P''1'"_s).toString(), u"3"_s);
    ASSERT_TRUE(params.locate(u"PARAM"_s, {u"P'1"_s}));
    QTest::mouseClick(panel->BitBtn14, Qt::LeftButton);
    EXPECT_EQ(count(u"select count(*) from global_params where param = 'P''1'"_s), 0);
}

TEST_F(NationalAdmin, RolesAndMailSettingsGoToTheCentralTables)
{
    panel->PageControl1->setCurrentWidget(panel->tsRoles);
    Dataset& roles = db[u"OraRoles"_s];
    ASSERT_TRUE(roles.locate(u"ROLE_ID"_s, {u"admin"_s}));
    const qint64 before = count(u"select count(*) from roles_privs_narv where role_id = 'admin'"_s);
    // Any privilege will do, since only the number of the role's rows is compared: one click on
    // add must give exactly one more.
    panel->PrivList->setCurrentIndex(0);
    QTest::mouseClick(panel->bbUprawAdd, Qt::LeftButton);
    EXPECT_EQ(count(u"select count(*) from roles_privs_narv where role_id = 'admin'"_s), before + 1);
    int reloaded = 0;
    panel->ReloadCentralRights = [&] { ++reloaded; };
    QTest::mouseClick(panel->bbOk, Qt::LeftButton);
    EXPECT_EQ(reloaded, 1);

    panel->PageControl1->setCurrentWidget(panel->TabSheet7);
    panel->edEMailSmtp->setText(u"smtp.x.pl:587"_s);
    panel->edEMailSender->setText(u"biuro@izba.pl"_s);
    panel->cbEMailTest->setChecked(true);
    QTest::mouseClick(panel->bbEMailOK, Qt::LeftButton);
    // Reads three columns in one value. In SQL, joining with a null gives null, so a single column
    // left unset makes the whole comparison fail.
    EXPECT_EQ(db.dbBud().queryValue(u"select e_mail_smtp || '|' || e_mail_sender || '|' || e_mail_test from system_config_bk"_s).toString(),
              u"smtp.x.pl:587|biuro@izba.pl|1"_s);
    panel->edEMailSmtp->setText(u"smtp.x.pl:abc"_s);
    QTest::mouseClick(panel->bbEMailOK, Qt::LeftButton);
    EXPECT_EQ(ui.lastMessage(), u"Format nazwy serwera produkcyjnego SMTP to 'nazwa_serwera:numer_portu'!"_s);
    // The refused address must leave the earlier one stored, so the port is checked before
    // anything is written.
    EXPECT_EQ(db.dbBud().queryValue(u"select e_mail_smtp from system_config_bk"_s).toString(), u"smtp.x.pl:587"_s);
}

// Runs the panel the way the menu command opens it, with the process-wide database, login adapter
// and hooks set up, and counts how often OK on the roles tab calls the hooks.
TEST_F(NationalAdmin, OkOfTheRolesTabReappliesTheAdministratorsRightsToTheMainWindow)
{
    panel.reset(); // the menu command shows the application's own panel
    // This row has no server account of its own: the session only names the login, while the
    // queries run on the fixture's connection.
    db.dbBud().exec(u"insert into users_narv (username, name, surname, drole) values ('ADM_OK', 'Anna', 'Żak', 'admin')"_s);
    data::setDb(&db);
    data::CentralSessionAdapter central(db);
    app::setCentralLoginDatabase(&central);
    app::Application& application = app::Application::instance();
    app::SessionState& session = application.session();
    session.settings.AppType = u"BK"_s;
    session.settings.Login = u"ADM_OK"_s;
    int enabled = 0, applied = 0;
    app::loginHooks().enableAllCommands = [&] { ++enabled; };
    app::loginHooks().applyRights = [&] { ++applied; };
    data::RegisterAdminPanel();
    ui.queueDialogScript([&](QDialog& d) {
        auto& shown = static_cast<app::TfmAdminPanel&>(d);
        shown.PageControl1->setCurrentWidget(shown.tsRoles);
        QTest::mouseClick(shown.bbOk, Qt::LeftButton);
        return 0;
    });
    data::ShowAdminPanel(session, false);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(session.role.RoleId, u"admin"_s);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.lastMessage().toStdString();
    // These settings outlive the test and point at its local variables and at the fixture's `db`,
    // so all of them are undone here. The hooks hold references to the two counters, and the forms
    // are destroyed while the database they were made with is still set.
    app::loginHooks() = {};
    application.destroyAll();
    app::setCentralLoginDatabase(nullptr);
    data::setDb(nullptr);
}

} // namespace
