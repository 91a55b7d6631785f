// What a desk in a branch office pays for its work over a slow link: the composed program of a regional
// office on the private Firebird server, and of the national office on the private PostgreSQL server,
// each reached through a counting proxy of this program's own on loopback, and per action the
// statements the data layer ran, those it prepared, the round trips on the wire (one each time the
// program sends after the server answered) and the round trips per statement, each beside its goal.
// The bare engine's figure is one round trip per statement. The statement imports (100 lines) and
// the allocations run through the statement window as the clerk runs them.
//
// Run it through scripts/bench round_trips_bench (it needs the servers that script starts); it makes
// a 1,000-member register the first time, which takes a minute, and a central one of 1,000 members
// in the sixteen chambers each run.
#include "app/ConstDB.h"
#include "bench/support/BenchSupport.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/TfmWplBank.h"
#include "finance/TfmWplBankReport.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "platform/StatementCounters.h"
#include "platform/TextCodec.h"
#include "program/Composition.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"
#include "tests/program/Settle.h"
#include "tests/support/TcpProxy.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int registerMembers = 1000;
constexpr int certificateMembers = 100;
constexpr int statementLines = 100;
constexpr int nationalMembers = 1000;

using CountingProxy = testsupport::TcpProxy;

CountingProxy* g_proxy = nullptr;

struct Figures {
    quint64 statements = 0, prepares = 0, trips = 0;
};

Figures now()
{
    const auto r = platform::statementcounters::read();
    return {r.statements, r.prepares, g_proxy->roundTrips()};
}

Figures operator-(const Figures& a, const Figures& b)
{
    return {a.statements - b.statements, a.prepares - b.prepares, a.trips - b.trips};
}

// Prints one action's figures; `goal` is the round trips it may take (0: none given), `per` what a
// figure is counted per (1 for the whole action).
void print(const char* action, const Figures& f, double goal, int per = 1, const char* unit = "")
{
    const double trips = double(f.trips) / per;
    std::printf("%-44s statements %6llu  prepares %6llu  round trips %7llu", action, (unsigned long long)f.statements,
                (unsigned long long)f.prepares, (unsigned long long)f.trips);
    if (per > 1)
        std::printf(" (%.1f per %s)", trips, unit);
    std::printf("  per statement %.2f (goal at most 2.00)", f.statements ? double(f.trips) / double(f.statements) : 0.0);
    if (goal > 0 && per > 1)
        std::printf("  goal at most %.2f per %s", goal, unit);
    else if (goal > 0)
        std::printf("  goal at most %.0f", goal);
    std::printf("\n");
}

using testsupport::settle;

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

// The bench's own link to a database, past the proxy: setting up what an action needs is not
// counted.
class Setup {
public:
    Setup(const QString& driver, const std::function<void(QSqlDatabase&)>& configure) : m_name(u"round_trips_"_s + driver)
    {
        m_db = QSqlDatabase::addDatabase(driver, m_name);
        configure(m_db);
        if (!m_db.open())
            throw std::runtime_error(m_db.lastError().text().toStdString());
    }
    ~Setup()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString& sql)
    {
        m_db.transaction();
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            throw std::runtime_error((q.lastError().text() + u'\n' + sql).toStdString());
        q.finish();
        m_db.commit();
    }
    QVariant value(const QString& sql)
    {
        const QStringList all = column(sql);
        if (all.isEmpty())
            throw std::runtime_error(("no row: " + sql).toStdString());
        return all.constFirst();
    }
    // The first column of every row.
    QStringList column(const QString& sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            throw std::runtime_error((q.lastError().text() + u'\n' + sql).toStdString());
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        q.finish();
        return values;
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        throw std::runtime_error(std::string("no control ") + name);
    return c;
}

void showTab(reg::TfmMain& main, const char* name)
{
    auto* page = child<QWidget>(main, name);
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            tabs->setCurrentWidget(page);
            break;
        }
    settle();
}

// What the clerk was told during an action, printed under its figures.
void printMessages(platform::ScriptedUiService& ui)
{
    if (!ui.messages().empty())
        std::printf("  messages: %s\n", qPrintable(ui.messageTexts().join(u" | "_s)));
    ui.clearRecords();
}

void selectRow(reg::TfmMain& main, int row)
{
    main.dbgMain->selectionModel()->setCurrentIndex(main.dbgMain->model()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
}

// The login: the first show of the main window, up to the member list with its current member's
// tabs.
void login(program::Composition& composition, platform::ScriptedUiService& ui)
{
    const Figures before = now();
    composition.show();
    settle();
    print("login", now() - before, 180);
    printMessages(ui);
}

// The next page of the member list, from its last row.
void nextPage(reg::TfmMain& main)
{
    platform::Dataset& members = *main.memberList->source().members;
    members.fetchAll();
    selectRow(main, members.rowCount() - 1);
    const Figures before = now();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(main.dbgMain, &down);
    settle();
    print("next page of the member list", now() - before, 0);
}

// Opening the card of the member with that number, changing one field, saving it.
void saveCard(reg::TfmMain& main, platform::ScriptedUiService& ui, const QString& number)
{
    platform::Dataset& members = *main.memberList->source().members;
    main.memberPanel->cbPaging->setChecked(false);
    main.memberList->leFiNrChange();
    settle();
    members.fetchAll();
    if (!members.locate(u"NR_IDENT"_s, {number}))
        throw std::runtime_error("the card's member is not listed");
    selectRow(main, members.currentRow());
    Figures opened;
    const Figures before = now();
    ui.queueDialogScript([&](QDialog& card) {
        QApplication::processEvents();
        opened = now();
        auto* e = child<QLineEdit>(card, "dbeNRodowe");
        e->setText(u"Rodowe z biura terenowego"_s);
        emit e->textEdited(e->text());
        child<QPushButton>(card, "bbOk")->click();
        return card.isVisible() ? int(QDialog::Rejected) : card.result();
    });
    main.runCommand(u"tbEditClick"_s);
    settle();
    const Figures saved = now();
    print("opening the card", opened - before, 0);
    print("saving the card (one field changed)", saved - opened, 60);
    printMessages(ui);
}

// Opens the statement window as "Wyciągi bankowe" of the payments tab does, runs `work` in it and
// closes it.
void inStatementWindow(reg::TfmMain& main, platform::ScriptedUiService& ui,
                       const std::function<void(finance::TfmWplBank&)>& work)
{
    showTab(main, "tsWplaty");
    bool opened = false;
    const Figures before = now();
    ui.queueDialogScript([&](QDialog& d) {
        auto* window = qobject_cast<finance::TfmWplBank*>(&d);
        if (!window)
            return int(QDialog::Rejected);
        settle();
        print("opening the statement window", now() - before, 0);
        printMessages(ui);
        opened = true;
        work(*window);
        return int(QDialog::Rejected);
    });
    main.runCommand(u"bbWplBankClick"_s);
    settle();
    if (!opened)
        throw std::runtime_error("the statement window did not open: " + ui.dialogs().join(u", "_s).toStdString());
    printMessages(ui);
}

// Imports the file through the window as "Wczytaj wyciąg" does after its file dialog: the import,
// its report (confirmed by the default dialog script), the check of the lines.
void importStatement(finance::TfmWplBank& window, platform::ScriptedUiService& ui, const QString& path,
                     const char* action, double goalPerLine)
{
    const Figures before = now();
    window.ImportFile(path);
    settle();
    print(action, now() - before, goalPerLine, statementLines, "line");
    printMessages(ui);
}

// Allocates the approved lines the window lists, as "Przydziel automatycznie i zatwierdź" does.
void allocateLines(finance::TfmWplBank& window, platform::ScriptedUiService& ui, int approved)
{
    const Figures before = now();
    window.bbAdd->click();
    settle();
    char label[96];
    std::snprintf(label, sizeof label, "allocation of %d lines", approved);
    print(label, now() - before, 8, std::max(approved, 1), "line");
    printMessages(ui);
}

// A certificate run over the first `count` active members marked for printing, with the line
// holding each round trip `delayMs` milliseconds.
void certificateRun(reg::TfmMain& main, platform::ScriptedUiService& ui, Setup& setup, int count, int delayMs)
{
    platform::Dataset& members = *main.memberList->source().members;
    const int bound = setup.value(u"select max(wrk_id) from (select first %1 wrk_id from workers where stan = 1 and "
                                  "datawaznosci > '2002-12-31' order by wrk_id)"_s.arg(count))
                          .toInt();
    const QString marked = u"(select wrk_id from workers where stan = 1 and datawaznosci > '2002-12-31' and "
                           "wrk_id <= %1)"_s.arg(bound);
    setup.exec(u"delete from zasw where wrk_id in "_s + marked);
    setup.exec(u"update locallimits set wydruk = 0, wydruk1 = 0 where wydruk <> 0 or wydruk1 <> 0"_s);
    setup.exec(u"update locallimits set wydruk = 1 where wrk_id in "_s + marked);
    const int runMembers = setup.value(u"select count(*) from locallimits where wydruk = 1"_s).toInt();
    // The clerk lists the members marked for printing (which gives each his certificate record).
    main.memberPanel->cbFiWydruk->setCheckState(Qt::Checked);
    main.memberList->cbFiWydrukClick();
    settle();
    members.fetchAll();
    g_proxy->setDelay(delayMs);
    const Figures before = now();
    main.runCommand(u"bbDrukujZaswClick"_s);
    settle();
    const Figures run = now() - before;
    g_proxy->setDelay(0);
    const int stamped = setup.value(u"select count(*) from zasw where nr is not null and wrk_id in "_s + marked).toInt();
    char label[128];
    if (delayMs > 0)
        std::snprintf(label, sizeof label, "certificate run of %d members (%d stamped), %.1f s a round trip", runMembers,
                      stamped, delayMs / 1000.0);
    else
        std::snprintf(label, sizeof label, "certificate run of %d members (%d stamped)", runMembers, stamped);
    // The template uses two datasets: the members and their registered addresses.
    print(label, run, 15 + 2.0 * 2 / std::max(runMembers, 1), std::max(runMembers, 1), "member");
    printMessages(ui);
    std::printf("(certificate run goal: 15 per member + 2 per dataset the template uses, here 2 datasets)\n");
    main.memberPanel->cbFiWydruk->setCheckState(Qt::Unchecked);
    main.memberList->cbFiWydrukClick();
    settle();
}

// The regional office: login, next page, card, booking, certificate run, statement import, allocation.
void regionalOffice(platform::ScriptedUiService& ui, const QString& server, const QString& password)
{
    const int serverPort = server.section(u'/', 1).toInt();
    CountingProxy proxy(serverPort);
    g_proxy = &proxy;

    std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
    QTemporaryDir folder;
    const QString database = benchsupport::registerCopy(registerMembers);
    const QDir files(QStringLiteral(VOSTRIN_BENCH_SOURCE_DIR "/db/local/demo/files"));
    for (const QString& file : files.entryList(QDir::Files))
        QFile::copy(files.filePath(file), folder.filePath(file));
    qputenv("XDG_CONFIG_HOME", folder.filePath(u"config"_s).toLocal8Bit());
    const QString iniPath = folder.filePath(u"vostrin_bo.ini"_s);
    const QString zaswTemplate = folder.filePath(u"zasw.rtf"_s);
    write(zaswTemplate,
          "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\\f0\\fs20\n"
          "\\\\SET(zaswiadczenie,1)\\\\\\\\SCAN(A)\\\\Za\\'9cwiadczenie nr \\\\NrZasw()\\\\ dla \\\\A.NAZWISKO\\\\ "
          "\\\\A.IMIONA\\\\, \\\\B.MIEJSCOWOSC\\\\ \\\\B.ULICA\\\\, wa\\'bfne do \\\\DateToPL()\\\\ konto "
          "\\\\kontoOk()\\\\\\par\\\\ENDSCAN\\\\\n}");
    QFile::remove(iniPath);
    write(iniPath, (u"[DataBaseConfiguration]\nAppType=BO\nServerName=127.0.0.1/%1\nDataBase=%2\nAutoLogin=1\n"
                    "Login=SYSDBA\nPassword=%3\n[Reports]\nReportsPath=%4\n[Settings]\nRemote=0\nAutoUpdate=0\nPaging=1\n"
                    "StartEmpty=0\nStartRub=0\n[Print]\nTplZasw=%5\n"_s)
                       .arg(proxy.port())
                       .arg(database, password, folder.path(), zaswTemplate)
                       .toUtf8());
    Setup setup(u"QIBASE"_s, [&](QSqlDatabase& db) {
        db.setDatabaseName(server + u':' + database);
        db.setUserName(u"SYSDBA"_s);
        db.setPassword(password);
    });
    setup.exec(u"update dt_system set auto_zasw = 1"_s);

    program::Composition composition(program::CompositionSetup::forFolders(folder.path(), iniPath, folder.path()));
    reg::TfmMain& main = composition.main();
    std::printf("\nRegional office, through the counting proxy (the bare engine: 1 round trip per statement)\n");

    login(composition, ui);
    nextPage(main);
    // A member with complete addresses, whose card saves without a question.
    saveCard(main, ui,
             setup.value(u"select first 1 w.nr_ident from workers w join dadr d on d.wrk_id = w.wrk_id join kadr k on "
                         "k.wrk_id = w.wrk_id join cadr c on c.wrk_id = w.wrk_id where w.transgr = 0 and w.stan = 1 and "
                         "d.kod > '' and d.poczta > '' and k.kod > '' and k.poczta > '' and c.kod > '' and c.poczta > '' "
                         "and w.imiona > '' and w.nazwisko > '' and w.obywatelstwo > '' and w.nr_ident > '' "
                         "order by w.wrk_id"_s)
                 .toString());

    // Booking a payment by hand on the payments tab.
    showTab(main, "tsWplaty");
    Figures before = now();
    Figures dialogOpen;
    ui.queueDialogScript([&](QDialog& d) {
        QApplication::processEvents();
        dialogOpen = now();
        auto* kinds = child<QComboBox>(d, "cbRodzaj");
        kinds->setCurrentIndex(kinds->findData(9));
        QMetaObject::invokeMethod(&d, "cbRodzajCloseUp");
        child<QLineEdit>(d, "edKwota")->setText(u"10"_s);
        child<QPushButton>(d, "bbOk")->click();
        return d.isVisible() ? int(QDialog::Rejected) : d.result();
    });
    main.runCommand(u"bbWplAddClick"_s);
    settle();
    const Figures booked = now();
    print("opening the payment dialog", dialogOpen - before, 0);
    print("booking a payment", booked - dialogOpen, 20);
    printMessages(ui);

    // A certificate run over the members marked for printing; then a shorter one over a line of
    // 0.2 s a round trip, where a transaction renewed by the clock rather than by the action would
    // cost more round trips.
    certificateRun(main, ui, setup, certificateMembers, 0);
    certificateRun(main, ui, setup, 20, 200);

    // A statement of the chamber's layout (QEV, form B) paying members by their numbers, one line a
    // member: credits, and every third line a cash payment.
    QList<QByteArray> lines{"\"Data operacji\",\"Data waluty\",\"Typ transakcji\",\"Kwota\",\"Waluta\",\"Tytu\xb3\""};
    const QStringList numbers = setup.column(u"select first %1 substring(konto_ok from 21 for 6) from workers where "
                                             "char_length(konto_ok) = 26 and stan = 1 order by wrk_id"_s.arg(statementLines));
    if (numbers.size() < statementLines)
        throw std::runtime_error("too few members with an account for the statement");
    for (int i = 0; i < statementLines; ++i) {
        // Dated within the last weeks, so that the check approves the fees.
        const QString day = QDate::currentDate().addDays(-(i % 28)).toString(Qt::ISODate);
        const QString amount = i % 2 ? u"+400.00"_s : u"+%1.%2"_s.arg(100 + i).arg(i % 100, 2, 10, QChar(u'0'));
        lines << platform::textcodec::toWindows1250(
            i % 3 == 0 ? u"\"%1\",\"%1\",\"Wpłata gotówkowa w kasie\",\"Członek %2\",\"Składka: ID=%2\",\"%3\",\"PLN\""_s
                             .arg(day, numbers[i], amount)
                       : u"\"%1\",\"%1\",\"Wpływ na rachunek\",\"11222233334444555566667777\",\"Członek %2, Kraków\","
                         "\"Składka za rok: ID=%2\",\"%3\",\"PLN\""_s.arg(day, numbers[i], amount));
    }
    const QString statement = folder.filePath(u"wyciag_qev.csv"_s);
    write(statement, lines.join("\r\n") + "\r\n");
    inStatementWindow(main, ui, [&](finance::TfmWplBank& window) {
        importStatement(window, ui, statement, "statement import of 100 lines with the check", 3);
    });
    std::printf("(the statement lines now: %s, %s of them matched to a member, %s approved by the check)\n",
                qPrintable(setup.value(u"select count(*) from wpl_bank"_s).toString()),
                qPrintable(setup.value(u"select count(*) from wpl_bank where nr_ident is not null"_s).toString()),
                qPrintable(setup.value(u"select count(*) from wpl_bank where zatw = 1"_s).toString()));

    // The matched lines, approved by the clerk (not counted), allocated with every buffer listed.
    setup.exec(u"update wpl_bank set zatw = 1 where nr_ident is not null and coalesce(przydz, 0) = 0"_s);
    inStatementWindow(main, ui, [&](finance::TfmWplBank& window) {
        window.cbWplAll->setChecked(true);
        settle();
        allocateLines(window, ui,
                      setup.value(u"select count(*) from wpl_bank where zatw = 1 and coalesce(przydz, 0) = 0"_s).toInt());
    });
    std::printf("(the allocation booked %s lines)\n",
                qPrintable(setup.value(u"select count(*) from wpl_bank where przydz = 1"_s).toString()));
    std::fflush(stdout);
    g_proxy = nullptr;
}

// The national office on a central register of the sixteen chambers on the private PostgreSQL
// server: login, next page, a statement import and the allocation of its lines.
void nationalOffice(platform::ScriptedUiService& ui)
{
    const QString address = benchsupport::filledCentralDatabase(nationalMembers);
    const QString host = address.section(u':', 0, 0);
    const int port = address.section(u':', 1).section(u'/', 0, 0).toInt();
    const QString name = address.section(u'/', 1);
    CountingProxy proxy(port);
    g_proxy = &proxy;
    Setup setup(u"QPSQL"_s, [&](QSqlDatabase& db) {
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(benchsupport::centralUser());
        db.setPassword(benchsupport::centralPassword());
        db.setDatabaseName(name);
    });
    setup.exec(u"set search_path = drav, public, oracle"_s);
    // The schema owned by the login drav, as an office has it, and a national administrator of the
    // program (server roles are shared by the server's databases: one of this run's own).
    const QString admin = u"admin_kraj_"_s + name.section(u'_', 1);
    const QString adminPassword = u"Krajowa2024"_s;
    for (const QString& sql : {
             u"do $$ begin create role drav login password 'drav' in role drav_user, drav_admin; "
             "exception when duplicate_object or unique_violation then null; end $$"_s,
             u"alter schema drav owner to drav"_s,
             u"do $$ declare r record; begin for r in select tablename from pg_tables where schemaname = 'drav' loop "
             "execute format('alter table drav.%I owner to drav', r.tablename); end loop; "
             "for r in select viewname from pg_views where schemaname = 'drav' loop "
             "execute format('alter view drav.%I owner to drav', r.viewname); end loop; end $$"_s,
             u"select sys.adduser('%1', md5('%2'), '%2', 'Administrator', 'Krajowy', 'admin')"_s.arg(admin, adminPassword),
             u"select sys.grantnecessaryprivs('%1')"_s.arg(admin),
         })
        setup.exec(sql);

    QTemporaryDir folder;
    const QDir files(QStringLiteral(VOSTRIN_BENCH_SOURCE_DIR "/db/local/demo/files"));
    for (const QString& file : files.entryList(QDir::Files))
        QFile::copy(files.filePath(file), folder.filePath(file));
    qputenv("XDG_CONFIG_HOME", folder.filePath(u"config"_s).toLocal8Bit());
    const QString iniPath = folder.filePath(u"vostrin_bo.ini"_s);
    const QString bankAccount = u"114020040000370200"_s;
    QFile::remove(iniPath);
    write(iniPath, (u"[DataBaseConfiguration]\nAppType=BK\nServerName=localhost\nDataBase=127.0.0.1:%1/%2\nAutoLogin=1\n"
                    "Login=%3\nPassword=%4\n[Reports]\nReportsPath=%5\n[Settings]\nRemote=0\nAutoUpdate=0\nPaging=1\n"
                    "StartEmpty=0\nStartRub=0\n[Incomes]\nBankAcc=%6\n"_s)
                       .arg(proxy.port())
                       .arg(name, admin, adminPassword, folder.path(), bankAccount)
                       .toUtf8());

    program::Composition composition(program::CompositionSetup::forFolders(folder.path(), iniPath, folder.path()));
    reg::TfmMain& main = composition.main();
    std::printf("\nNational office (%d members), through the counting proxy (the bare engine: 1 round trip per "
                "statement)\n",
                nationalMembers);
    login(composition, ui);
    nextPage(main);
    // The national office edits no member's card (its members are the chambers'): there is no card
    // save to count.
    std::printf("%-44s the national office has no member card to edit\n", "saving the card");
    ui.clearRecords();

    // A national statement paying members by their national accounts, one line a member.
    const QStringList accounts = setup.column(u"select right(konto_kr, 8) from workers_ where char_length(konto_kr) = 26 "
                                              "and stan = 1 order by relv_id, wrk_id limit %1"_s.arg(statementLines));
    if (accounts.size() < statementLines)
        throw std::runtime_error("too few members with a national account for the statement");
    QList<QByteArray> lines;
    for (int i = 0; i < statementLines; ++i)
        lines << platform::textcodec::toWindows1250(
            u"\"%1\",\"C\",\"2024-03-02\",\"PLN\",\"2024-03-01\",\"%2\",\"%3\",\"%4\",\"Członek Łódź\""_s.arg(i + 1)
                .arg(50 + i)
                .arg(i % 100, 2, 10, QChar(u'0'))
                .arg(accounts[i]));
    const QString statement = folder.filePath(u"wyciag_krajowy.csv"_s);
    write(statement, lines.join("\r\n") + "\r\n");
    inStatementWindow(main, ui, [&](finance::TfmWplBank& window) {
        importStatement(window, ui, statement, "statement import of 100 lines with the check", 0);
        allocateLines(window, ui,
                      setup.value(u"select count(*) from wpl_bank where zatw = 1 and coalesce(przydz, 0) = 0"_s).toInt());
    });
    std::printf("(the allocation booked %s lines)\n",
                qPrintable(setup.value(u"select count(*) from wpl_bank where przydz = 1"_s).toString()));
    std::fflush(stdout);
    g_proxy = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString server = qEnvironmentVariable("VOSTRIN_TEST_FB_SERVER");
    const QString password = qEnvironmentVariable("VOSTRIN_TEST_FB_PASSWORD");
    if (server.isEmpty() || qEnvironmentVariable("VOSTRIN_TEST_PG_HOST").isEmpty()) {
        std::fprintf(stderr, "round_trips_bench needs the private servers: run it as scripts/bench round_trips_bench\n");
        return 1;
    }
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiGuard(ui);
    ui.setDefaultAnswer(true);
    ui.setOpenUrlResult(true);
    // An import's report is confirmed, any other dialog without a script of its own closed.
    ui.setDefaultDialogScript([](QDialog& d) {
        auto* report = qobject_cast<finance::TfmWplBankReport*>(&d);
        if (!report)
            return int(QDialog::Rejected);
        report->cbErr->setChecked(true);
        report->bbOk->click();
        return report->result();
    });
    try {
        regionalOffice(ui, server, password);
        nationalOffice(ui);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
