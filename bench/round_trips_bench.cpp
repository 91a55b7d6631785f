// What a desk in a branch office pays for its work over a slow link: the composed program of a regional
// office on the private Firebird server, reached through a counting proxy of this program's own on
// loopback, and per action the statements the data layer ran, those it prepared, the round trips on
// the wire (one each time the program sends after the server answered) and the round trips per
// statement, each beside its goal. The bare engine's figure is one round trip per statement.
//
// Run it through scripts/bench round_trips_bench (it needs the servers that script starts); it makes
// a 1,000-member register the first time, which takes a minute.
#include "app/ConstDB.h"
#include "bench/support/BenchSupport.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "platform/StatementCounters.h"
#include "program/Composition.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"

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

// A TCP proxy on loopback in front of one server port. It counts a round trip each time a client
// sends after the server last answered it (and at a connection's first send).
class CountingProxy {
public:
    explicit CountingProxy(int targetPort) : m_target(targetPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0)
            throw std::runtime_error("the proxy cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        if (::pipe(m_wake) != 0)
            throw std::runtime_error("the proxy cannot make its pipe");
        m_thread = std::thread([this] { loop(); });
    }
    ~CountingProxy()
    {
        m_stop = true;
        const char c = 0;
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    int port() const { return m_port; }
    quint64 roundTrips() const { return m_trips.load(); }

private:
    struct Pair {
        int client = -1, server = -1;
        bool clientSpokeLast = false;
    };

    static bool sendAll(int fd, const char* data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    void accept()
    {
        Pair p;
        p.client = ::accept(m_listen, nullptr, nullptr);
        if (p.client < 0)
            return;
        p.server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_target));
        if (::connect(p.server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(p.client);
            ::close(p.server);
            return;
        }
        m_pairs.push_back(p);
    }

    void loop()
    {
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (const Pair& p : m_pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) <= 0)
                continue;
            if (fds[1].revents)
                break;
            std::vector<Pair> kept;
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                Pair p = m_pairs[i];
                bool open = true;
                for (int side = 0; side < 2 && open; ++side) {
                    if (!fds[2 + 2 * i + size_t(side)].revents)
                        continue;
                    const int from = side == 0 ? p.client : p.server;
                    const int to = side == 0 ? p.server : p.client;
                    const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
                    if (n <= 0 || !sendAll(to, buffer.data(), n)) {
                        open = false;
                        break;
                    }
                    if (side == 0 && !p.clientSpokeLast)
                        ++m_trips;
                    p.clientSpokeLast = side == 0;
                }
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            m_pairs = std::move(kept);
            if (fds[0].revents & POLLIN)
                accept();
        }
    }

    int m_target;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2]{-1, -1};
    std::vector<Pair> m_pairs;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_trips{0};
    std::thread m_thread;
};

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

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        if (data::dmFib())
            for (const auto& ds : data::dmFib()->catalogue().datasets())
                ds->flushPendingReread();
    }
    QApplication::processEvents();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

// The bench's own link to the database, past the proxy: setting up what an action needs is not
// counted.
class Setup {
public:
    Setup(const QString& server, const QString& path, const QString& password)
    {
        m_db = QSqlDatabase::addDatabase(u"QIBASE"_s, u"round_trips_setup"_s);
        m_db.setDatabaseName(server + u':' + path);
        m_db.setUserName(u"SYSDBA"_s);
        m_db.setPassword(password);
        if (!m_db.open())
            throw std::runtime_error(m_db.lastError().text().toStdString());
    }
    ~Setup()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"round_trips_setup"_s);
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
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            throw std::runtime_error((q.lastError().text() + u'\n' + sql).toStdString());
        const QVariant v = q.value(0);
        q.finish();
        return v;
    }

private:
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString server = qEnvironmentVariable("VOSTRIN_TEST_FB_SERVER");
    const QString password = qEnvironmentVariable("VOSTRIN_TEST_FB_PASSWORD");
    if (server.isEmpty()) {
        std::fprintf(stderr, "round_trips_bench needs the private servers: run it as scripts/bench round_trips_bench\n");
        return 1;
    }
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiGuard(ui);
    ui.setDefaultAnswer(true);
    ui.setOpenUrlResult(true);
    try {
        const int serverPort = server.section(u'/', 1).toInt();
        CountingProxy proxy(serverPort);
        g_proxy = &proxy;

        std::printf("Preparing the %d-member register (made once, kept in the build folder)...\n", registerMembers);
        QTemporaryDir folder;
        const QString database = benchsupport::registerCopy(registerMembers);
        const QDir files(QStringLiteral(VOSTRIN_BENCH_SOURCE_DIR "/db/local/demo/files"));
        for (const QString& file : files.entryList(QDir::Files))
            QFile::copy(files.filePath(file), folder.filePath(file));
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
        Setup setup(server, database, password);
        setup.exec(u"update dt_system set auto_zasw = 1"_s);

        program::Composition composition(program::CompositionSetup::forFolders(folder.path(), iniPath, folder.path()));
        reg::TfmMain& main = composition.main();
        std::printf("\nRegional office, through the counting proxy (the bare engine: 1 round trip per statement)\n");

        // Login: the first show of the main window, up to the member list with its current member's tabs.
        Figures before = now();
        composition.show();
        settle();
        print("login", now() - before, 180);
        if (!ui.messages().empty())
            std::printf("  messages: %s\n", qPrintable(ui.messageTexts().join(u" | "_s)));
        ui.clearRecords();

        // Next page of the member list.
        data::TdmFib& fib = *data::dmFib();
        platform::Dataset& members = fib[u"IBTWorkers"_s];
        members.fetchAll();
        main.dbgMain->selectionModel()->setCurrentIndex(main.dbgMain->model()->index(members.rowCount() - 1, 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
        before = now();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(main.dbgMain, &down);
        settle();
        print("next page of the member list", now() - before, 0);

        // Opening the card of a member with complete addresses, changing one field, saving it.
        const int cardMember = setup.value(
            u"select min(w.wrk_id) from workers w join dadr d on d.wrk_id = w.wrk_id join kadr k on k.wrk_id = w.wrk_id "
            "join cadr c on c.wrk_id = w.wrk_id where w.transgr = 0 and w.stan = 1 and d.kod > '' and d.poczta > '' and "
            "k.kod > '' and k.poczta > '' and c.kod > '' and c.poczta > '' and w.imiona > '' and w.nazwisko > '' and "
            "w.obywatelstwo > '' and w.nr_ident > ''"_s).toInt();
        main.memberPanel->cbPaging->setChecked(false);
        main.memberList->leFiNrChange();
        settle();
        members.fetchAll();
        if (!members.locate(u"WRK_ID"_s, {cardMember}))
            throw std::runtime_error("the card's member is not listed");
        main.dbgMain->selectionModel()->setCurrentIndex(main.dbgMain->model()->index(members.currentRow(), 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
        Figures opened;
        before = now();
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
        if (!ui.messages().empty())
            std::printf("  messages: %s\n", qPrintable(ui.messageTexts().join(u" | "_s)));
        ui.clearRecords();

        // Booking a payment by hand on the payments tab.
        showTab(main, "tsWplaty");
        before = now();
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
        if (!ui.messages().empty())
            std::printf("  messages: %s\n", qPrintable(ui.messageTexts().join(u" | "_s)));
        ui.clearRecords();

        // A certificate run over the members marked for printing.
        const int bound = setup.value(u"select max(wrk_id) from (select first %1 wrk_id from workers where stan = 1 and "
                                      "datawaznosci > '2002-12-31' order by wrk_id)"_s.arg(certificateMembers))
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
        before = now();
        main.runCommand(u"bbDrukujZaswClick"_s);
        settle();
        const Figures run = now() - before;
        const int stamped = setup.value(u"select count(*) from zasw where nr is not null and wrk_id in "_s + marked).toInt();
        char label[96];
        std::snprintf(label, sizeof label, "certificate run of %d members (%d stamped)", runMembers, stamped);
        // The template uses two datasets: the members and their registered addresses.
        print(label, run, 15 + 2.0 * 2 / std::max(runMembers, 1), std::max(runMembers, 1), "member");
        if (!ui.messages().empty())
            std::printf("  messages: %s\n", qPrintable(ui.messageTexts().join(u" | "_s)));
        ui.clearRecords();
        std::printf("(certificate run goal: 15 per member + 2 per dataset the template uses, here 2 datasets)\n");
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
