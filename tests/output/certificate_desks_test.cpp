// Certificates printed while another desk works on the same database of the private Firebird
// server: another desk numbering between the stamps of a run (at a fixed point, and from a thread at
// a high rate), a stamp that fails, the filter box "Zaznaczeni do wydruku" while another desk
// prints, and two desks printing at once; the printing desk beside the test's in a process of its
// own; two runs over the same members, at one desk beside another desk's stamps and in two
// processes; a list read before another desk printed some of its members; runs that fail after
// stamping, on a full disk and on an error of the template; runs cut off from the server or ended
// at once, taken back at the next start; two desks printing many members at once; a desk cut off
// while another prints the same members, and two databases' statement prints in one folder; a run
// cut at each of its round trips, then a new login and a run; two members a line over an odd list
// and over lists with members printed elsewhere; a scan with a condition passing members printed
// elsewhere; a run taken back whose member another desk prints next; statement lines whose member
// another desk printed since they were read. Each certificate shows the number
// stored on it and is on one desk's paper, every number is given once, and a run that gave no
// document stamped nothing.
#include "output/MainReport.h"

#include "app/Session.h"
#include "finance/PaymentWindows.h"
#include "finance/PaymentsTab.h"
#include "finance/StatementCommands.h"
#include "finance/TfmWplBank.h"
#include "platform/ScriptedUiService.h"
#include "platform/WholeFile.h"
#include "register/MemberListPanel.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/WriteLimit.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;
using output::MainReport;

namespace {

// Members 1-30 "Adamski" and 31-60 "Bednarek", each with a certificate waiting for print; 61-80
// "Cieślak" without one. All are active, valid through 2012 and marked for printing. The counter
// stands at 100.
const char* const Fill[] = {
    "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 80) DO BEGIN "
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD, "
    "DATAWAZNOSCI_UBEZP, DATAWAZNOSCI_UBEZP_OD) VALUES (:i, 'QEV/' || LPAD(:i, 4, '0'), LPAD(:i, 4, '0'), "
    "IIF(:i <= 30, 'Adamski', IIF(:i <= 60, 'Bednarek', 'Cieślak')), 'Jan', 1, '2012-12-31', '2012-01-01', "
    "'2012-12-31', '2012-01-01'); "
    "IF (i <= 60) THEN INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, KOPIA) "
    "VALUES (GEN_ID(ID_KOR, 1), :i, '2002-12-31', '2002-12-31', '2012-01-01', '2012-12-31', 0); "
    "i = i + 1; END END",
    "UPDATE LOCALLIMITS SET WYDRUK = 1, WYDRUK1 = IIF(WRK_ID <= 60, 1, 0)",
    "UPDATE NR_ZASW SET NR = 100",
};

// Each record: the other desk's hook, then the member and the number printed for him.
const QByteArray Template = "\\\\SET(zaswiadczenie,1)\\\\\\par\n"
                            "\\\\SCAN(A)\\\\\\\\drugieBiurko()\\\\ZASW|\\\\A.WRK_ID\\\\|\\\\NrZasw()\\\\|\\par\n"
                            "\\\\ENDSCAN\\\\\\par";

// The numbers a document printed, by member, in the order printed.
std::vector<std::pair<int, QString>> printedNumbers(const QString& document, bool noneIsAFailure = true)
{
    QFile f(document);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << document.toStdString();
    // The text as written, without the language marks between the pieces of a line.
    static const QRegularExpression language(u"\\\\lang\\d+ ?"_s);
    const QString rtf = QString::fromLatin1(f.readAll()).remove(language);
    std::vector<std::pair<int, QString>> out;
    static const QRegularExpression record(u"ZASW\\|(\\d+)\\|(\\d*)\\|"_s);
    for (auto it = record.globalMatch(rtf); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(1).toInt(), m.captured(2));
    }
    if (out.empty() && noneIsAFailure)
        ADD_FAILURE() << "no certificate in " << rtf.right(2000).toStdString();
    return out;
}

// Another desk taking certificate numbers on a connection of its own, each in a transaction of its
// own, from a thread: as fast as it can, with the given pause between two numbers.
class NumberingDesk {
public:
    NumberingDesk(const platform::ConnectionParams& params, std::chrono::microseconds pause)
    {
        m_thread = std::thread([this, params, pause] {
            platform::Connection desk(u"numberingDesk"_s);
            desk.params() = params;
            try {
                desk.open();
                platform::Transaction& tx = desk.transaction(u"numberingDesk"_s);
                while (!m_stop) {
                    tx.start();
                    try {
                        const qint64 number = MainReport::NextCounterValue(tx, u"NR_ZASW"_s);
                        tx.commit();
                        const std::lock_guard lock(m_mutex);
                        m_numbers.insert(number);
                    } catch (const platform::DbError& e) {
                        tx.rollbackAfterFailure();
                        if (e.kind() != platform::DbErrorKind::Conflict)
                            throw;
                    }
                    std::this_thread::sleep_for(pause);
                }
            } catch (const std::exception& e) {
                const std::lock_guard lock(m_mutex);
                m_failure = e.what();
            }
            desk.close();
        });
    }
    ~NumberingDesk() { stop(); }

    // Stops the desk; its numbers, and what failed it.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::set<qint64> numbers()
    {
        const std::lock_guard lock(m_mutex);
        return m_numbers;
    }
    std::string failure()
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::set<qint64> m_numbers;
    std::string m_failure;
};

// The second desk, in a process of its own (certificate_desk), printing the certificates of the
// members of the given surname on the test's database with the test's template.
class SecondDesk {
public:
    // A delay below 0 waits for go(); `hold` keeps the document from the desktop (see
    // certificate_desk), so that the desk can be ended at the hand-over.
    SecondDesk(const QString& database, const QString& password, const QString& templateFile, const QString& surname,
               int delayMs, int recordMs, bool hold = false)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{database, password, folder(), templateFile, surname, QString::number(delayMs),
                         QString::number(recordMs)};
        if (hold)
            args << u"hold"_s;
        m_process.start(QStringLiteral(CERTIFICATE_DESK), args);
    }
    static QString folder() { return testsupport::tempDir() + u"/deskB"_s; }
    // The desk waiting for it prints now.
    static void go()
    {
        QFile mark(folder() + u"/go"_s);
        EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    ~SecondDesk()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Waits until the desk said `line` `times` times (true) or ended before (false).
    bool waitFor(const QString& line, int times = 1)
    {
        if (!m_process.waitForStarted(30000))
            return false;
        while (m_lines.count(line) < times && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(20);
            read();
        }
        read();
        return m_lines.count(line) >= times;
    }
    // Whether the desk still runs (its end is noticed here, without an event loop).
    bool running()
    {
        if (m_process.state() == QProcess::Running)
            m_process.waitForFinished(0);
        return m_process.state() == QProcess::Running;
    }
    // Ends the desk at once, as a second signal does.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
        read();
    }
    // Lets the desk go on for a moment.
    void pause(int ms)
    {
        if (running())
            m_process.waitForFinished(ms);
    }
    // Waits for the end of the desk; true when it ended by itself with success.
    bool finish()
    {
        if (running() && !m_process.waitForFinished(120000))
            return false;
        read();
        m_errors = QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    const QStringList& lines() const { return m_lines; }
    const QString& errors() const { return m_errors; }
    QStringList messages() const { return m_lines.filter(QRegularExpression(u"^message "_s)); }
    // The document it printed, or "" when it said none.
    QString document() const
    {
        const QStringList output = m_lines.filter(QRegularExpression(u"^output "_s));
        return output.size() == 1 ? output.first().mid(7) : QString();
    }

private:
    void read()
    {
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
    QStringList m_lines;
    QString m_errors;
};

class CertificateDesksTest : public outputtest::OutputFixture {
protected:
    void SetUp() override
    {
        server = testsupport::firebirdServer();
        database = testsupport::freshServerDatabase(u"desks"_s);
        fib.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
        for (const char* sql : Fill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        openWindow(u"deskA"_s, database);
        // The desk lists its own members, all of them.
        {
            reg::MemberList::RequerySuppression quiet(*main->memberList);
            main->memberPanel->cbPaging->setChecked(false);
            main->memberPanel->leFiNazwisko->setText(u"Adamski"_s);
        }
        main->memberList->leFiNrChange();
        members().fetchAll();
        ui.setDefaultAnswer(true);
        ui.setOpenUrlResult(true);
        main->ConstIni.TplZasw = templateFile(u"zasw.rtf"_s, Template);
    }

    // The template's hook between a member's stamp and his text.
    void onRecord(std::function<void()> hook)
    {
        report->RepUDFList.Add(u"drugieBiurko"_s, 0, 0, udfrTRepReportVariable,
                               [hook](TRepBaseReport*, const TRepUDFArgs&, int, TRepUDFResult& result) {
                                   hook();
                                   if (result.variable)
                                       result.variable->SetAsString(QString());
                               });
    }

    // The number each member's certificate holds ("" while it waits), by member.
    std::map<int, QString> storedNumbers()
    {
        std::map<int, QString> out;
        QSqlQuery q(fib.ibTrans().database());
        EXPECT_TRUE(q.exec(u"SELECT WRK_ID, COALESCE(NR, ''), CAST(DATADRUKU AS DATE) FROM ZASW WHERE KOPIA = 0"_s));
        while (q.next()) {
            EXPECT_EQ(out.count(q.value(0).toInt()), 0u) << "two certificates of member " << q.value(0).toInt();
            out[q.value(0).toInt()] = q.value(2).toDate() == QDate(2002, 12, 31) ? QString() : q.value(1).toString();
        }
        return out;
    }

    // Every member printed shows the number his certificate holds, and no number is shown twice or
    // was taken by `otherDesk`.
    void expectOwnNumbers(const std::vector<std::pair<int, QString>>& printed, const std::set<qint64>& otherDesk = {})
    {
        const std::map<int, QString> stored = storedNumbers();
        std::set<QString> seen;
        for (const auto& [wrkId, number] : printed) {
            SCOPED_TRACE(wrkId);
            ASSERT_EQ(stored.count(wrkId), 1u);
            EXPECT_EQ(number, stored.at(wrkId));
            if (number.isEmpty())
                continue;
            EXPECT_TRUE(seen.insert(number).second) << "printed twice: " << number.toStdString();
            EXPECT_EQ(otherDesk.count(number.toLongLong()), 0u) << "another desk's number: " << number.toStdString();
        }
    }

    int counter() { return value(u"SELECT NR FROM NR_ZASW"_s).toInt(); }

    // The desk lists the members of the surname (all for ""), every row read.
    void listMembers(const QString& surname)
    {
        {
            reg::MemberList::RequerySuppression quiet(*main->memberList);
            main->memberPanel->cbPaging->setChecked(false);
            main->memberPanel->leFiNazwisko->setText(surname);
        }
        main->memberList->leFiNrChange();
        members().fetchAll();
    }

    // The desk starts again in the folder it worked in, on the database directly, and its login
    // takes back what a run there left stamped without a document.
    void startAgain(const QString& name)
    {
        main.reset();
        if (fib.Connected())
            fib.Disconnect();
        fib.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
        openWindow(name, database, true);
        QDir::setCurrent(folder);
        report->TakeBackInterruptedRuns();
    }

    // Every certificate waits for print without a number, every member is marked for printing with
    // a certificate waiting, the counter stands where it stood, and no record of a run is left.
    void expectNothingStamped()
    {
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR DATAWYDANIA <> '2002-12-31' "
                        "OR NR IS NOT NULL"_s),
                  u"0"_s);
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 1 AND WYDRUK1 = 1"_s), u"80"_s);
        EXPECT_EQ(counter(), 100);
        EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
    }

    // The members of the stamped certificates as the message names them, in the order stamped.
    QStringList stampedMembers()
    {
        QStringList out;
        QSqlQuery q(fib.ibTrans().database());
        EXPECT_TRUE(q.exec(u"SELECT W.NAZWISKO || ' ' || W.IMIONA || ' (' || W.NR_IDENT || ')' FROM ZASW Z JOIN WORKERS "
                           "W ON W.WRK_ID = Z.WRK_ID WHERE Z.NR IS NOT NULL ORDER BY CAST(Z.NR AS INTEGER)"_s));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    int serverPort() const { return server.address.section(u'/', 1).toInt(); }

    // The desk logs in again, the same window and report over the data module connected anew:
    // through the line when given, else straight to the server.
    void loginAgain(const testsupport::TcpProxy* line)
    {
        if (fib.Connected())
            fib.Disconnect();
        fib.Connect(line ? QString(database).replace(server.address, u"127.0.0.1/"_s + QString::number(line->port()))
                         : database,
                    {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
    }

    // The desk starts anew in its folder, reaching the server through the line.
    void openThrough(const testsupport::TcpProxy& line)
    {
        main.reset();
        loginAgain(&line);
        openWindow(u"deskA"_s, database, true);
        main->ConstIni.TplZasw = templateFile(u"zasw.rtf"_s, Template);
    }

    // No number is stored on two certificates, and the counter stands at or above every number
    // stored.
    void expectNumbersOnceAndCounterAbove()
    {
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM (SELECT NR FROM ZASW WHERE NR IS NOT NULL GROUP BY NR HAVING COUNT(*) > 1)"_s),
                  u"0"_s);
        EXPECT_GE(counter(), value(u"SELECT COALESCE(MAX(CAST(NR AS INTEGER)), 0) FROM ZASW"_s).toInt());
    }

    // 1,500 members marked with a certificate waiting: 1,420 more, every fifth of them "Domański"
    // (284).
    void addManyMembers()
    {
        fib.ibTransInsert().exec(
            u"EXECUTE BLOCK AS DECLARE i INTEGER = 81; BEGIN WHILE (i <= 1500) DO BEGIN "
            "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD, "
            "DATAWAZNOSCI_UBEZP, DATAWAZNOSCI_UBEZP_OD) VALUES (:i, 'QEV/' || LPAD(:i, 4, '0'), LPAD(:i, 4, '0'), "
            "IIF(MOD(:i, 5) = 0, 'Domański', 'Dąbrowski'), 'Jan', 1, '2012-12-31', '2012-01-01', '2012-12-31', "
            "'2012-01-01'); "
            "INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, KOPIA) "
            "VALUES (GEN_ID(ID_KOR, 1), :i, '2002-12-31', '2002-12-31', '2012-01-01', '2012-12-31', 0); "
            "i = i + 1; END END"_s);
        fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET WYDRUK = 1, WYDRUK1 = 1 WHERE WRK_ID > 80"_s);
    }

    // What the second desk printed, once it ended by itself without a message: each member with the
    // number stored on his certificate.
    std::vector<std::pair<int, QString>> documentOf(SecondDesk& desk)
    {
        EXPECT_TRUE(desk.finish()) << desk.errors().toStdString();
        EXPECT_EQ(desk.messages(), QStringList());
        const auto printed = printedNumbers(desk.document());
        expectOwnNumbers(printed);
        return printed;
    }

    // Another desk on a connection of its own to the same database.
    void openOtherDesk(platform::Connection& other)
    {
        other.params() = fib.ibdGalmo.params();
        other.open();
    }

    // The documents together show every number from 101 to `last` and no other, and the counter
    // stands at `last`: no number was taken for nothing.
    void expectNumbersUpTo(const std::vector<std::vector<std::pair<int, QString>>>& documents, int last)
    {
        std::set<int> numbers, expected;
        for (const auto& printed : documents)
            for (const auto& [wrkId, number] : printed)
                if (!number.isEmpty())
                    numbers.insert(number.toInt());
        for (int n = 101; n <= last; ++n)
            expected.insert(n);
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(counter(), last);
    }

    testsupport::FirebirdServer server;
    QString database;
};

} // namespace

TEST_F(CertificateDesksTest, EachCertificateShowsItsOwnNumberWhileAnotherDeskNumbersBetweenStamps)
{
    // At a fixed point: after each member's stamp, before his text, another desk takes a number.
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    std::set<qint64> taken;
    onRecord([&] {
        platform::Transaction& tx = other.transaction(u"otherDesk"_s);
        tx.start();
        taken.insert(MainReport::NextCounterValue(tx, u"NR_ZASW"_s));
        tx.commit();
    });
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    other.close();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 30u);
    expectOwnNumbers(printed, taken);
    EXPECT_EQ(taken.size(), 30u);
    EXPECT_EQ(counter(), 160);
}

TEST_F(CertificateDesksTest, AtAHighRateOfAnotherDeskEveryStampedMemberShowsHisNumberAndARefusedOneNone)
{
    // Member 5's stamp is refused: his certificate waits for the next run and shows no number now.
    fib.ibTransInsert().exec(u"CREATE EXCEPTION E_TEST_STAMP 'odmowa'"_s);
    fib.ibTransInsert().exec(u"CREATE TRIGGER T_TEST_STAMP FOR ZASW BEFORE UPDATE AS BEGIN IF (NEW.WRK_ID = 5) THEN "
                             "EXCEPTION E_TEST_STAMP; END"_s);
    NumberingDesk other(fib.ibdGalmo.params(), std::chrono::microseconds(500));
    QThread::msleep(100);
    onRecord([] { QThread::msleep(2); });
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    other.stop();
    ASSERT_EQ(other.failure(), "");
    ASSERT_EQ(ui.messageTexts().size(), 1) << ui.messageTexts().join(u" / "_s).toStdString();
    EXPECT_TRUE(ui.lastMessage().contains(u"odmowa"_s)) << ui.lastMessage().toStdString();

    const auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 30u);
    expectOwnNumbers(printed, other.numbers());
    const std::map<int, QString> stored = storedNumbers();
    EXPECT_EQ(stored.at(5), QString());
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE WRK_ID = 5 AND DATADRUKU = '2002-12-31' AND NR IS NULL"_s),
              u"1"_s);
    int stamped = 0;
    for (int wrkId = 1; wrkId <= 30; ++wrkId)
        stamped += stored.at(wrkId).isEmpty() ? 0 : 1;
    EXPECT_EQ(stamped, 29);
    // No number was lost: the run's and the other desk's together are all the counter gave.
    EXPECT_EQ(counter(), 100 + 29 + int(other.numbers().size()));
}

TEST_F(CertificateDesksTest, TheFilterBoxAddsWaitingCertificatesWhileAnotherDeskPrints)
{
    // The second desk prints Bednarek's certificates, slowly; meanwhile this desk ticks
    // "Zaznaczeni do wydruku" again and again, each time with Cieślak's certificates to add anew.
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, u"Bednarek"_s, 0, 40);
    ASSERT_TRUE(deskB.waitFor(u"record"_s)) << deskB.lines().join(u" / "_s).toStdString();
    int ticksDuringTheRun = 0;
    bool running = true;
    while (running) {
        SCOPED_TRACE(ticksDuringTheRun);
        fib.ibTransInsert().exec(u"DELETE FROM ZASW WHERE WRK_ID > 60"_s);
        main->memberPanel->cbFiWydruk->setCheckState(Qt::PartiallyChecked);
        main->memberPanel->cbFiWydruk->click();
        ASSERT_EQ(main->memberPanel->cbFiWydruk->checkState(), Qt::Checked);
        ASSERT_EQ(ui.messageTexts(), QStringList());
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE WRK_ID > 60 AND DATADRUKU = '2002-12-31'"_s), u"20"_s);
        // The mark of a waiting certificate is right for every member, whatever the other desk
        // stamped meanwhile.
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS L WHERE L.WYDRUK1 IS DISTINCT FROM IIF(EXISTS (SELECT 1 "
                        "FROM ZASW Z WHERE Z.WRK_ID = L.WRK_ID AND Z.DATADRUKU = '2002-12-31'), 1, 0)"_s),
                  u"0"_s);
        running = deskB.running();
        ticksDuringTheRun += running ? 1 : 0;
    }
    ASSERT_TRUE(deskB.finish()) << deskB.errors().toStdString();
    EXPECT_GE(ticksDuringTheRun, 2);
    EXPECT_EQ(deskB.messages(), QStringList());
    EXPECT_EQ(deskB.lines().count(u"record"_s), 30);
    const auto printedB = printedNumbers(deskB.document());
    ASSERT_EQ(printedB.size(), 30u);
    expectOwnNumbers(printedB);
    EXPECT_EQ(counter(), 130);
}

TEST_F(CertificateDesksTest, TwoDesksPrintAtOnceAndGiveEveryNumberOnce)
{
    // The first desk's selection is held up on Cieślak's new certificate, so that the second desk's
    // selection, in a process of its own, comes while it goes on; their runs then go on side by side.
    fib.ibTransInsert().exec(
        u"CREATE TRIGGER T_TEST_SLOW FOR ZASW BEFORE INSERT AS DECLARE t TIMESTAMP; BEGIN IF (NEW.WRK_ID = 61) THEN "
        "BEGIN t = CAST('NOW' AS TIMESTAMP); WHILE (DATEDIFF(MILLISECOND FROM t TO CAST('NOW' AS TIMESTAMP)) < 2000) "
        "DO t = t; END END"_s);
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, u"Bednarek"_s, 300, 10);
    ASSERT_TRUE(deskB.waitFor(u"ready"_s)) << deskB.lines().join(u" / "_s).toStdString();
    // Each record waits a little while the other desk goes on, so that the runs keep pace.
    onRecord([&] { deskB.pause(10); });
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    ASSERT_TRUE(deskB.finish()) << deskB.errors().toStdString();

    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(deskB.messages(), QStringList());
    ASSERT_NE(deskB.document(), QString()) << deskB.lines().join(u" / "_s).toStdString();
    EXPECT_EQ(deskB.lines().count(u"record"_s), 30);

    auto printed = printedNumbers(report->RepRTF.OutFile());
    const auto printedB = printedNumbers(deskB.document());
    ASSERT_EQ(printed.size(), 30u);
    ASSERT_EQ(printedB.size(), 30u);
    printed.insert(printed.end(), printedB.begin(), printedB.end());
    expectOwnNumbers(printed);
    // Both desks together gave 101 to 160, each once, and nothing more.
    expectNumbersUpTo({printed}, 160);
    // Cieślak's members got one certificate each, from one desk.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE WRK_ID > 60"_s), u"20"_s);
    EXPECT_EQ(value(u"SELECT COUNT(DISTINCT WRK_ID) FROM ZASW WHERE WRK_ID > 60"_s), u"20"_s);
}

namespace {

// The end-of-run message of a desk's messages: the number of members it names, 0 when there is
// none; -1 for any other message.
int stampedElsewhereCount(const QStringList& messages)
{
    static const QRegularExpression text(
        u"^(message )?Zaświadczeni[ea] (\\d+) członk(a|ów) wydrukowano w międzyczasie na innym stanowisku\\.$"_s);
    if (messages.isEmpty())
        return 0;
    const auto m = text.match(messages.join(u" / "_s));
    if (!m.hasMatch()) {
        ADD_FAILURE() << messages.join(u" / "_s).toStdString();
        return -1;
    }
    EXPECT_EQ(output::StampedElsewhereText(m.captured(2).toInt()), m.captured(0).remove(u"message "_s));
    return m.captured(2).toInt();
}

struct AnotherDeskCase {
    std::set<int> stamped; // whose waiting certificate the other desk stamps just before this desk does
    std::set<int> deleted; // whose waiting certificate it deletes then
    QString message;
};

class CertificatesOfAnotherDeskTest : public CertificateDesksTest,
                                      public ::testing::WithParamInterface<AnotherDeskCase> {};

} // namespace

TEST_P(CertificatesOfAnotherDeskTest, AMemberStampedAtAnotherDeskDuringTheRunIsLeftToThatDesksPaper)
{
    const AnotherDeskCase& c = GetParam();
    // Between a member's record and the next member's stamp, the other desk stamps (with a number
    // of the counter, clearing his marks) or deletes the next member's certificate; a member it
    // stamps has no record here, so it goes on with the member after him.
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    std::map<int, QString> otherNumbers;
    onRecord([&] {
        platform::Transaction& tx = other.transaction(u"otherDesk"_s);
        tx.start();
        for (int next = int(members().integer(u"WRK_ID"_s)) + 1;; ++next) {
            const platform::SqlParams member{{u"WRK_ID"_s, next}};
            if (c.deleted.count(next))
                tx.exec(u"DELETE FROM ZASW WHERE WRK_ID = :WRK_ID"_s, member);
            if (!c.stamped.count(next))
                break;
            const QString number = QString::number(MainReport::NextCounterValue(tx, u"NR_ZASW"_s));
            ASSERT_EQ(tx.exec(u"UPDATE ZASW SET DATAWYDANIA = '2012-11-21', DATADRUKU = '2012-11-21', NR = :NR WHERE "
                              "WRK_ID = :WRK_ID AND DATADRUKU = '2002-12-31'"_s,
                              {{u"NR"_s, number}, {u"WRK_ID"_s, next}}),
                      1);
            tx.exec(u"UPDATE LOCALLIMITS SET WYDRUK = 0, WYDRUK1 = 0 WHERE WRK_ID = :WRK_ID"_s, member);
            otherNumbers[next] = number;
        }
        tx.commit();
    });
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    other.close();
    EXPECT_EQ(ui.messageTexts(), QStringList({c.message}));
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), int(c.stamped.size()));

    // A member whose certificate the other desk stamped is on that desk's paper only; every other
    // member is printed once, with the number stored on his certificate; a deleted certificate
    // gives no number.
    auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 30u - c.stamped.size());
    for (const auto& [wrkId, number] : printed) {
        SCOPED_TRACE(wrkId);
        if (c.deleted.count(wrkId)) {
            EXPECT_EQ(number, QString());
        }
        EXPECT_EQ(c.stamped.count(wrkId), 0u) << "printed the other desk's certificate";
    }
    std::erase_if(printed, [&](const auto& p) { return c.deleted.count(p.first) > 0; });
    expectOwnNumbers(printed);
    const std::vector<std::pair<int, QString>> printedElsewhere(otherNumbers.begin(), otherNumbers.end());
    expectOwnNumbers(printedElsewhere);
    // No number was taken for a member another desk got to first: the desks gave one number for
    // each certificate.
    expectNumbersUpTo({printed, printedElsewhere}, 130 - int(c.deleted.size()));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WRK_ID <= 30 AND (WYDRUK <> 0 OR WYDRUK1 <> 0)"_s), u"0"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Desks, CertificatesOfAnotherDeskTest,
    ::testing::Values(
        AnotherDeskCase{{7}, {}, u"Zaświadczenie 1 członka wydrukowano w międzyczasie na innym stanowisku."_s},
        AnotherDeskCase{{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
                        {9},
                        u"Zaświadczenia 15 członków wydrukowano w międzyczasie na innym stanowisku."_s},
        AnotherDeskCase{{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
                        {},
                        u"Zaświadczenia 22 członków wydrukowano w międzyczasie na innym stanowisku."_s}));

TEST_F(CertificateDesksTest, TwoOverlappingRunsPrintEveryMemberOnceWithHisStoredNumber)
{
    // The second desk, in a process of its own, prints everybody's certificates, Adamski's first;
    // once its run has begun, this desk prints Bednarek's, more slowly, so that each desk gets to
    // some of them before the other.
    {
        reg::MemberList::RequerySuppression quiet(*main->memberList);
        main->memberPanel->leFiNazwisko->setText(u"Bednarek"_s);
    }
    main->memberList->leFiNrChange();
    members().fetchAll();
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, QString(), 0, 20);
    ASSERT_TRUE(deskB.waitFor(u"record"_s)) << deskB.lines().join(u" / "_s).toStdString();
    onRecord([&] { deskB.pause(50); });
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    ASSERT_TRUE(deskB.finish()) << deskB.errors().toStdString();
    ASSERT_NE(deskB.document(), QString()) << deskB.lines().join(u" / "_s).toStdString();

    // Either desk may have got to all of Bednarek's first.
    const auto printedA = printedNumbers(report->RepRTF.OutFile(), false);
    const auto printedB = printedNumbers(deskB.document());
    // Each of Bednarek's certificates was stamped and printed at one desk; the other desk left him
    // out and counted him in its message.
    EXPECT_EQ(printedA.size() + printedB.size(), 80u);
    std::set<int> printedMembers;
    for (const auto& printed : {printedA, printedB})
        for (const auto& [wrkId, number] : printed)
            EXPECT_TRUE(printedMembers.insert(wrkId).second) << "printed at both desks: " << wrkId;
    expectOwnNumbers(printedA);
    expectOwnNumbers(printedB);
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()) + stampedElsewhereCount(deskB.messages()), 30)
        << ui.messageTexts().join(u" / "_s).toStdString() << " | " << deskB.messages().join(u" / "_s).toStdString();
    // Every certificate took one number.
    expectNumbersUpTo({printedA, printedB}, 180);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW"_s), u"80"_s);
}

namespace {

// Whether this desk's list is read with "Zaznaczeni do wydruku" ticked.
class ListReadBeforeAnotherDeskTest : public CertificateDesksTest, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(ListReadBeforeAnotherDeskTest, MembersTheOtherDeskPrintedSinceTheListWasReadAreLeftOut)
{
    // This desk lists everybody, all with a certificate waiting (the filter box adds Cieślak's);
    // while the list stands, the second desk, in a process of its own, prints Bednarek's; then this
    // desk prints its list.
    {
        reg::MemberList::RequerySuppression quiet(*main->memberList);
        main->memberPanel->leFiNazwisko->setText(QString());
    }
    if (GetParam()) {
        main->memberPanel->cbFiWydruk->setCheckState(Qt::PartiallyChecked);
        main->memberPanel->cbFiWydruk->click();
        ASSERT_EQ(main->memberPanel->cbFiWydruk->checkState(), Qt::Checked);
    } else {
        main->memberList->leFiNrChange();
    }
    members().fetchAll();
    ASSERT_EQ(members().rowCount(), 80);
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, u"Bednarek"_s, 0, 0);
    ASSERT_TRUE(deskB.waitFor(u"ready"_s)) << deskB.lines().join(u" / "_s).toStdString();
    const auto printedB = documentOf(deskB);
    ASSERT_EQ(printedB.size(), 30u);

    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    // Bednarek's certificates are on the second desk's paper only, and counted as its own.
    ASSERT_EQ(printed.size(), 50u);
    const std::map<int, QString> numbersB(printedB.begin(), printedB.end());
    for (const auto& [wrkId, number] : printed)
        EXPECT_EQ(numbersB.count(wrkId), 0u) << wrkId;
    expectOwnNumbers(printed);
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), 30);
    // No number was taken for nothing: the two documents show every number the desks gave.
    expectNumbersUpTo({printed, printedB}, 180);
}

INSTANTIATE_TEST_SUITE_P(Desks, ListReadBeforeAnotherDeskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "MarkedForPrinting" : "AllMembers");
                         });

TEST_F(CertificateDesksTest, AListOfManyMembersReadWhileAnotherDeskPrintsLeavesOutWhatThatDeskPrinted)
{
    addManyMembers();
    // This desk lists the members marked for printing (the box adds Cieślak's certificates); its
    // first rows are read before the second desk, in a process of its own, begins to print the
    // Domański members, the rest packet by packet while that desk prints: a stamp lands between
    // the moment of most packets' rows and the time they are read.
    {
        reg::MemberList::RequerySuppression quiet(*main->memberList);
        main->memberPanel->leFiNazwisko->setText(QString());
    }
    main->memberPanel->cbFiWydruk->setCheckState(Qt::PartiallyChecked);
    main->memberPanel->cbFiWydruk->click();
    ASSERT_EQ(main->memberPanel->cbFiWydruk->checkState(), Qt::Checked);
    ASSERT_LT(members().rowCount(), 1500);
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, u"Domański"_s, 0, 0);
    ASSERT_TRUE(deskB.waitFor(u"ready"_s)) << deskB.lines().join(u" / "_s).toStdString();
    // Row r of the list is member r + 1; the second desk's k-th record comes after its stamp of
    // member 85 + 5(k - 1). Before this desk reads a packet, that desk has printed the first half
    // of the packet's Domański members.
    while (members().canFetchMore()) {
        const int halfway = members().rowCount() + 25;
        const int records = halfway < 85 ? 0 : std::min((halfway - 85) / 5 + 1, 284);
        if (records > 0)
            deskB.waitFor(u"record"_s, records);
        members().fetchMore();
    }
    ASSERT_EQ(members().rowCount(), 1500);
    const auto printedB = documentOf(deskB);
    ASSERT_EQ(printedB.size(), 284u);

    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    // Every member listed had his certificate waiting as the list was read: those the second desk
    // printed are left to its paper and counted, every other one is printed with the number his
    // certificate holds.
    ASSERT_EQ(printed.size(), 1500u - 284u);
    expectOwnNumbers(printed);
    const std::map<int, QString> numbersB(printedB.begin(), printedB.end());
    for (const auto& [wrkId, number] : printed)
        EXPECT_EQ(numbersB.count(wrkId), 0u) << wrkId;
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), 284);
    // Each certificate took one number, at one desk.
    expectNumbersUpTo({printed, printedB}, 1600);
}

TEST_F(CertificateDesksTest, ACertificateRunTheDiskCannotTakeStampsNothing)
{
    // The disk takes 1 KiB of the document (the database is on the server): the clerk is told
    // why, nothing is opened, and every certificate, number and mark is as before the run.
    {
        testsupport::WriteLimit full(1024);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    }
    ASSERT_EQ(ui.messageTexts().size(), 1) << ui.messageTexts().join(u" / "_s).toStdString();
    EXPECT_EQ(ui.lastMessage(), TRepBaseReport::WriteFailureText(report->RepRTF.OutFile(),
                                                                 QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_TRUE(ui.openedUrls().empty());
    EXPECT_FALSE(QFile::exists(report->RepRTF.OutFile()));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR DATAWYDANIA <> '2002-12-31' "
                    "OR NR IS NOT NULL"_s),
              u"0"_s);
    EXPECT_EQ(counter(), 100);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 1 AND WYDRUK1 = 1"_s), u"80"_s);

    // With room on the disk the same print gives the numbers the failed one had taken.
    ui.clearRecords();
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 30u);
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed}, 130);
}

TEST_F(CertificateDesksTest, ARunWhoseRecordTheDiskCannotTakeEndsAndStampsNothing)
{
    // The disk takes 300 bytes of a file: the run's record of its stamps fills them after a few
    // members, before the document is written. No stamp is committed without its record: the run
    // ends there with the reason, and takes back what it stamped.
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    const QString record = QDir(folder).filePath(QFileInfo(report->RepRTF.OutFile()).fileName() + u".zasw"_s);
    {
        testsupport::WriteLimit full(300);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    }
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(),
              QStringList({platform::fileNotSavedText(record, QString::fromLocal8Bit(std::strerror(EFBIG)))}));
    EXPECT_TRUE(ui.openedUrls().empty());
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR DATAWYDANIA <> '2002-12-31' "
                    "OR NR IS NOT NULL"_s),
              u"0"_s);
    EXPECT_EQ(counter(), 100);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 1 AND WYDRUK1 = 1"_s), u"80"_s);
}

namespace {

struct FailedRunCase {
    const char* name;
    bool otherDeskChangesIssueDate; // of member 3's certificate, which the run stamped with 103
    bool otherDeskNumbers;          // takes a number after the run's last
    int counter;                    // where the counter stands afterwards
};

void PrintTo(const FailedRunCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailedCertificateRunTest : public CertificateDesksTest, public ::testing::WithParamInterface<FailedRunCase> {};

} // namespace

TEST_P(FailedCertificateRunTest, TakesBackOnlyWhatStandsAsItsStampsLeftIt)
{
    const FailedRunCase& c = GetParam();
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    // The template fails on the tenth member's text, after his stamp; the other desk works while
    // the run goes on.
    onRecord([&] {
        const int wrkId = int(members().integer(u"WRK_ID"_s));
        platform::Transaction& tx = other.transaction(u"otherDesk"_s);
        if (wrkId == 5 && c.otherDeskChangesIssueDate) {
            tx.start();
            tx.exec(u"UPDATE ZASW SET DATAWYDANIA = '2012-11-25' WHERE WRK_ID = 3"_s);
            tx.commit();
        }
        if (wrkId == 10) {
            if (c.otherDeskNumbers) {
                tx.start();
                MainReport::NextCounterValue(tx, u"NR_ZASW"_s);
                tx.commit();
            }
            throw std::runtime_error("Błąd odczytu bazy danych");
        }
    });
    EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    other.close();
    EXPECT_EQ(ui.messageTexts(), QStringList({u"Błąd odczytu bazy danych"_s}));
    EXPECT_TRUE(ui.openedUrls().empty());
    EXPECT_FALSE(QFile::exists(report->RepRTF.OutFile()));
    const std::map<int, QString> stored = storedNumbers();
    for (int wrkId = 1; wrkId <= 30; ++wrkId)
        EXPECT_EQ(stored.at(wrkId), wrkId == 3 && c.otherDeskChangesIssueDate ? u"103"_s : QString()) << wrkId;
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE NR IS NOT NULL"_s), c.otherDeskChangesIssueDate ? u"1"_s : u"0"_s);
    EXPECT_EQ(counter(), c.counter);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 1 AND WYDRUK1 = 1"_s), u"80"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Desks, FailedCertificateRunTest,
    ::testing::Values(FailedRunCase{"NothingChangedMeanwhile", false, false, 100},
                      // Member 3's certificate keeps its stamp and 103: the counter goes back to it.
                      FailedRunCase{"AStampedCertificateChangedMeanwhile", true, false, 103},
                      // The counter no longer holds the run's last number: it stays.
                      FailedRunCase{"AnotherDeskNumberedMeanwhile", false, true, 111}),
    [](const ::testing::TestParamInfo<FailedRunCase>& info) { return std::string(info.param.name); });

TEST_F(CertificateDesksTest, ADocumentTheDesktopCannotOpenIsKeptWithItsStamps)
{
    // The document is written whole; only no program opens it. It is printed: the clerk reads the
    // engine's message and where the document lies, and every member keeps the number he shows.
    ASSERT_TRUE(members().locate(u"WRK_ID"_s, {12}));
    ui.setOpenUrlResult(false);
    EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    const QString document = report->RepRTF.OutFile();
    EXPECT_EQ(ui.messageTexts(),
              QStringList({u"Failed to open report results. Error message: There is no application associated with "
                           "the given filename extension.\nDokument zapisano w pliku: "_s
                           + QDir::toNativeSeparators(QFileInfo(document).absoluteFilePath())}));
    const auto printed = printedNumbers(document);
    ASSERT_EQ(printed.size(), 30u);
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed}, 130);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 0 AND WYDRUK1 = 0 AND WRK_ID <= 30"_s), u"30"_s);
    // Finished as a printed run: the list stands where it stood.
    EXPECT_EQ(members().integer(u"WRK_ID"_s), 12);
}

TEST_F(CertificateDesksTest, ARunWhoseCounterAnotherDeskHoldsEndsAtOnceAndKeepsNoStamp)
{
    // After member 5's stamp another desk takes a number and keeps its transaction open: member 6
    // waits the bound once, and the run ends there with one message and gives back its stamps, the
    // counter left to the desk that holds it.
    const testsupport::ScopedLockTimeout bound(2);
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    platform::Transaction& holder = other.transaction(u"otherDesk"_s);
    onRecord([&] {
        if (members().integer(u"WRK_ID"_s) == 5 && !holder.inTransaction()) {
            holder.start();
            MainReport::NextCounterValue(holder, u"NR_ZASW"_s);
        }
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    // 25 members waiting the bound each would take 50 s.
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_TRUE(holder.inTransaction());
    EXPECT_EQ(ui.messageTexts(), QStringList({QString::fromUtf8(platform::dbtext::lockTimeout)}));
    EXPECT_TRUE(ui.openedUrls().empty());
    EXPECT_FALSE(QFile::exists(report->RepRTF.OutFile()));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR DATAWYDANIA <> '2002-12-31' "
                    "OR NR IS NOT NULL"_s),
              u"0"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 1 AND WYDRUK1 = 1"_s), u"80"_s);
    // The run's five numbers stay used; the holder's comes after them.
    holder.rollback();
    other.close();
    EXPECT_EQ(counter(), 105);
}

namespace {

struct HeldRowCase {
    const char* name;
    const char* hold; // the other desk's write on member 5's row, kept open
};

void PrintTo(const HeldRowCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldMemberRowTest : public CertificateDesksTest, public ::testing::WithParamInterface<HeldRowCase> {};

} // namespace

TEST_P(HeldMemberRowTest, IsToldForThatMemberAndTheRunGoesOn)
{
    const testsupport::ScopedLockTimeout bound(2);
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    platform::Transaction& holder = other.transaction(u"otherDesk"_s);
    holder.start();
    holder.exec(QString::fromUtf8(GetParam().hold));
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    holder.rollback();
    other.close();
    EXPECT_EQ(ui.messageTexts(), QStringList({QString::fromUtf8(platform::dbtext::lockTimeout)}));
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 30u);
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed}, 129);
    EXPECT_EQ(storedNumbers().at(5), QString());
    EXPECT_EQ(value(u"SELECT WYDRUK FROM LOCALLIMITS WHERE WRK_ID = 5"_s), u"1"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Desks, HeldMemberRowTest,
    ::testing::Values(HeldRowCase{"Certificate", "UPDATE ZASW SET UWAGI = 'u' WHERE WRK_ID = 5"},
                      HeldRowCase{"Limits", "UPDATE LOCALLIMITS SET NOWPL = NOWPL WHERE WRK_ID = 5"}),
    [](const ::testing::TestParamInfo<HeldRowCase>& info) { return std::string(info.param.name); });

namespace {

// The statement window of the same desk, put together as the program puts it together after the
// main report: the payments tab, its windows and the statement commands. Three lines of the
// statement belong to members 7, 8 and 9; the buffer's certificate template prints each line's
// member with his number, and pads the document to some 2 KiB.
class StatementCertificatesTest : public CertificateDesksTest {
protected:
    void SetUp() override
    {
        CertificateDesksTest::SetUp();
        session = std::make_unique<app::SessionState>(main->ConstIni, main->role, main->WorkDate, main->FeeRelv,
                                                      main->FeeNarv, main->FeeEntry, main->FeeInsurance);
        session->system = system;
        payments = finance::RegisterFinance(*main, fib, nullptr, *session);
        finance::RegisterFinanceWindows(*main, fib, nullptr, *session, *payments);
        finance::RegisterPaymentWindows(*main, fib, nullptr, *session, *payments);
        finance::RegisterStatementCommands(fib);
        for (const int wrkId : {7, 8, 9})
            addLine(wrkId);
        session->settings.TplZaswBuforWpl =
            templateFile(u"zasw_bufor.rtf"_s, "\\\\SET(zaswiadczenie,1)\\\\\\par\n"
                                              "\\\\SCAN(A)\\\\ZASW|\\\\B.WRK_ID\\\\|\\\\NrZasw()\\\\|\\par "
                                              + QByteArray(600, 'x') + "\\par\n\\\\ENDSCAN\\\\\\par");
        working = QDir::currentPath();
        QDir::setCurrent(folder);
    }

    void TearDown() override
    {
        QDir::setCurrent(working);
        payments.reset();
        CertificateDesksTest::TearDown();
    }

    static QString account(int wrkId) { return u"99 1000 0000 0000 0000 0000 %1"_s.arg(wrkId, 4, 10, QLatin1Char('0')); }

    // A line of the statement paid from the member's account.
    void addLine(int wrkId)
    {
        fib.ibTransInsert().exec(u"UPDATE WORKERS SET KONTO_OK = :K WHERE WRK_ID = :W"_s,
                                 {{u"K"_s, account(wrkId)}, {u"W"_s, wrkId}});
        fib.ibTransInsert().exec(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) "
                                 "VALUES (:W, '2012-11-19', 'składka', :K, 100, 0, 0, 0)"_s,
                                 {{u"K"_s, account(wrkId)}, {u"W"_s, 500 + wrkId}});
    }

    // "Drukuj zaświadczenia" of the statement window, its question answered yes.
    void printFromStatementWindow(int lineCount = 3)
    {
        ui.queueDialogScript([lineCount](QDialog& window) {
            auto* lines = static_cast<finance::TfmWplBank&>(window).linesDataset();
            EXPECT_EQ(lines ? lines->rowCount() : 0, lineCount);
            window.findChild<QPushButton*>(u"bbPrintZasw"_s)->click();
            return int(QDialog::Rejected);
        });
        // What "Wyciągi bankowe" runs, from the program's registry (this desk's main window has a
        // registry of its own).
        EXPECT_TRUE(reg::commandRegistry().run(u"TfmWplBank"_s));
        EXPECT_EQ(ui.dialogs().filter(u"fmWplBank"_s).size(), 1) << ui.dialogs().join(u", "_s).toStdString();
    }

    QString document() const { return QDir(folder).filePath(u"outfile.doc"_s); }

    // The desk starts again in its folder on the database, through the line when given, put
    // together as in SetUp.
    void deskOn(const QString& db, const testsupport::TcpProxy* line)
    {
        payments.reset();
        main.reset();
        const QString own = database;
        database = db;
        loginAgain(line);
        database = own;
        openWindow(u"deskA"_s, db, true);
        QDir::setCurrent(folder);
        session = std::make_unique<app::SessionState>(main->ConstIni, main->role, main->WorkDate, main->FeeRelv,
                                                      main->FeeNarv, main->FeeEntry, main->FeeInsurance);
        session->system = system;
        payments = finance::RegisterFinance(*main, fib, nullptr, *session);
        finance::RegisterFinanceWindows(*main, fib, nullptr, *session, *payments);
        finance::RegisterPaymentWindows(*main, fib, nullptr, *session, *payments);
        finance::RegisterStatementCommands(fib);
        session->settings.TplZaswBuforWpl = templateFile(
            u"zasw_bufor.rtf"_s, "\\\\SET(zaswiadczenie,1)\\\\\\par\n"
                                 "\\\\SCAN(A)\\\\\\\\drugieBiurko()\\\\ZASW|\\\\B.WRK_ID\\\\|\\\\NrZasw()\\\\|\\par\n"
                                 "\\\\ENDSCAN\\\\\\par");
    }

    std::unique_ptr<app::SessionState> session;
    std::unique_ptr<finance::PaymentsTab> payments;
    QString working;
};

} // namespace

TEST_F(StatementCertificatesTest, EachCertificateCarriesItsOwnNumberAndAFailedDocumentStampsNothing)
{
    // The counter is open and shows 100 before anything is printed in the session.
    fib[u"IBTNrZasw"_s].open();
    const std::set<int> lineMembers{7, 8, 9};

    // The disk takes 1 KiB of the document: the clerk is told why, and nothing counts as printed.
    {
        testsupport::WriteLimit full(1024);
        ASSERT_TRUE(full.active());
        printFromStatementWindow();
    }
    EXPECT_EQ(ui.messageTexts(), QStringList({TRepBaseReport::WriteFailureText(
                                     u"outfile.doc"_s, QString::fromLocal8Bit(std::strerror(EFBIG)))}));
    EXPECT_FALSE(QFile::exists(document()));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR NR IS NOT NULL"_s), u"0"_s);
    EXPECT_EQ(counter(), 100);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 1 AND WYDRUK1 = 1"_s), u"60"_s);

    // With room again the print numbers from where the counter stood; no program opens the
    // document, which is kept with its stamps.
    ui.clearRecords();
    ui.setOpenUrlResult(false);
    printFromStatementWindow();
    ASSERT_EQ(ui.messageTexts().size(), 1);
    EXPECT_TRUE(ui.lastMessage().endsWith(u"\nDokument zapisano w pliku: "_s + QDir::toNativeSeparators(document())))
        << ui.lastMessage().toStdString();
    const auto printed = printedNumbers(document());
    std::set<int> printedMembers;
    for (const auto& [wrkId, number] : printed)
        printedMembers.insert(wrkId);
    EXPECT_EQ(printedMembers, lineMembers);
    ASSERT_EQ(printed.size(), 3u);
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed}, 103);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 0 AND WYDRUK1 = 0"_s), u"3"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE NR IS NOT NULL AND WRK_ID NOT IN (7, 8, 9)"_s), u"0"_s);
}

TEST_F(StatementCertificatesTest, TheDesktopGetsTheDocumentsPathAndAFailedOpenerIsToldWithTheStampsKept)
{
    // The desktop's opener works in a folder of its own: only an absolute path reaches the document.
    testsupport::FakeOpener opener;
    ui.setOpensThroughDesktop(true);
    const QString path = QFileInfo(folder).canonicalFilePath() + u"/outfile.doc"_s;

    // No program for the document: the clerk reads the engine's message and where the document is,
    // and the certificates printed in it keep their stamps.
    opener.setExitStatus(3);
    printFromStatementWindow();
    ASSERT_TRUE(opener.waitForOpened(1));
    EXPECT_EQ(opener.arguments(), QStringList({path}));
    EXPECT_TRUE(testsupport::FakeOpener::waitUntil([&] { return !ui.messageTexts().isEmpty(); }));
    EXPECT_EQ(ui.messageTexts(),
              QStringList({u"Failed to open report results. Error message: There is no application associated with "
                           "the given filename extension.\nDokument zapisano w pliku: "_s
                           + QDir::toNativeSeparators(path)}));
    const auto printed = printedNumbers(path);
    ASSERT_EQ(printed.size(), 3u);
    expectOwnNumbers(printed);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WYDRUK = 0 AND WYDRUK1 = 0"_s), u"3"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE NR IS NOT NULL AND WRK_ID IN (7, 8, 9)"_s), u"3"_s);

    // A working opener gets the next document the same way, and nothing is said.
    ui.clearRecords();
    opener.setExitStatus(0);
    printFromStatementWindow();
    ASSERT_TRUE(opener.waitForOpened(2));
    EXPECT_EQ(opener.arguments(), QStringList({path, path}));
    EXPECT_EQ(ui.messageTexts(), QStringList());
}

TEST_F(StatementCertificatesTest, TwoCertificatesOnAPageStampTheMemberOfEachLine)
{
    // The template puts two lines' members on one page: nextScan moves to the next line, whose
    // member is stamped, and the member list of the main window stays where it stood.
    addLine(10);
    session->settings.TplZaswBuforWpl = templateFile(
        u"zasw_dwa.rtf"_s, "\\\\SET(zaswiadczenie,1)\\\\\\par\n\\\\SCAN(A)\\\\ZASW|\\\\B.WRK_ID\\\\|\\\\NrZasw()\\\\| "
                           "\\\\nextScan()\\\\ZASW|\\\\B.WRK_ID\\\\|\\\\NrZasw()\\\\|\\par\n\\\\ENDSCAN\\\\\\par");
    ASSERT_TRUE(members().locate(u"WRK_ID"_s, {3}));
    printFromStatementWindow(4);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const auto printed = printedNumbers(document());
    std::vector<int> printedMembers;
    for (const auto& [wrkId, number] : printed)
        printedMembers.push_back(wrkId);
    EXPECT_EQ(printedMembers, std::vector<int>({7, 8, 9, 10}));
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed}, 104);
    EXPECT_EQ(members().integer(u"WRK_ID"_s), 3);
    EXPECT_EQ(storedNumbers().at(4), QString());
}

TEST_F(CertificateDesksTest, ARunCutOffFromTheServerIsTakenBackAtTheNextStart)
{
    // The desk reaches the server through a line that drops after the fourth member's stamp: the
    // clerk is told once that the connection is gone, and the program cannot take the stamps back.
    main.reset();
    fib.Disconnect();
    testsupport::TcpProxy line(serverPort());
    fib.Connect(QString(database).replace(server.address, u"127.0.0.1/"_s + QString::number(line.port())),
                {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
    openWindow(u"deskA"_s, database);
    main->ConstIni.TplZasw = templateFile(u"zasw.rtf"_s, Template);
    listMembers(u"Adamski"_s);
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    onRecord([&] {
        if (members().integer(u"WRK_ID"_s) == 4)
            line.cut();
    });
    EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    EXPECT_EQ(ui.messageTexts(), QStringList({data::ConnectionLostText()}));
    EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files),
              QStringList({QFileInfo(report->RepRTF.OutFile()).fileName() + u".zasw"_s}));

    // Started again, the desk finds the four stamps on the server and takes them back at its login:
    // one message names the members, whose certificates wait for print again, marked as before.
    ui.clearRecords();
    startAgain(u"deskA"_s);
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(),
              QStringList({output::InterruptedRunText({u"Adamski Jan (QEV/0001)"_s, u"Adamski Jan (QEV/0002)"_s,
                                                       u"Adamski Jan (QEV/0003)"_s, u"Adamski Jan (QEV/0004)"_s},
                                                      4)}));
    expectNothingStamped();

    // The next login has nothing to say, and the print gives the numbers from where they stood.
    ui.clearRecords();
    QDir::setCurrent(folder);
    report->TakeBackInterruptedRuns();
    main->ConstIni.TplZasw = QDir(folder).filePath(u"zasw.rtf"_s);
    listMembers(u"Adamski"_s);
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 30u);
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed}, 130);
    EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
}

TEST_F(CertificateDesksTest, TheTakeBackNamesOnlyTheMembersWhoseCertificateWaitsAgain)
{
    // Member 3's certificate was printed before: the run clears his marks and gives him a number
    // no certificate holds. The line drops after member 4's stamp; the next start sets his marks
    // back, but only members 1, 2 and 4 have a certificate waiting again.
    fib.ibTransInsert().exec(
        u"UPDATE ZASW SET DATAWYDANIA = '2012-10-01', DATADRUKU = '2012-10-01', NR = '50' WHERE WRK_ID = 3"_s);
    testsupport::TcpProxy line(serverPort());
    openThrough(line);
    listMembers(u"Adamski"_s);
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    onRecord([&] {
        if (members().integer(u"WRK_ID"_s) == 4)
            line.cut();
    });
    EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    ui.clearRecords();
    startAgain(u"deskA"_s);
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(),
              QStringList({output::InterruptedRunText(
                  {u"Adamski Jan (QEV/0001)"_s, u"Adamski Jan (QEV/0002)"_s, u"Adamski Jan (QEV/0004)"_s}, 3)}));
    EXPECT_EQ(value(u"SELECT WYDRUK FROM LOCALLIMITS WHERE WRK_ID = 3"_s), u"1"_s);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE NR IS NOT NULL"_s), u"1"_s);
    EXPECT_EQ(counter(), 100);
}

TEST_F(CertificateDesksTest, ARunEndedAtOnceIsTakenBackAtTheNextStart)
{
    // The second desk, in a process of its own, is ended at once in the middle of its run (as a
    // second signal ends the program): its stamps stand on the server, its document is not whole.
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, u"Bednarek"_s, 0, 30);
    ASSERT_TRUE(deskB.waitFor(u"record"_s, 6)) << deskB.lines().join(u" / "_s).toStdString();
    deskB.kill();
    const QStringList stamped = stampedMembers();
    ASSERT_GE(stamped.size(), 6);
    ASSERT_LT(stamped.size(), 30);

    // The desk starts again in its folder: its login takes the stamps back and names the members.
    const QString working = QDir::currentPath();
    startAgain(u"deskB"_s);
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(), QStringList({output::InterruptedRunText(stamped, int(stamped.size()))}));
    expectNothingStamped();
}

TEST_F(CertificateDesksTest, TwoDesksPrintingManyMembersAtOnceGiveEveryCertificateItsNumber)
{
    addManyMembers();
    // This desk prints all 1,500 (the selection gives Cieślak's members theirs) while the
    // second desk, in a process of its own, prints the Domański members: both take numbers from the
    // counter at full speed.
    listMembers(QString());
    ASSERT_EQ(members().rowCount(), 1500);
    onRecord([] {});
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, u"Domański"_s, 0, 0);
    ASSERT_TRUE(deskB.waitFor(u"ready"_s)) << deskB.lines().join(u" / "_s).toStdString();
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    ASSERT_TRUE(deskB.finish()) << deskB.errors().toStdString();

    // This desk may have got to every Domański member first.
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    const auto printedB = printedNumbers(deskB.document(), false);
    // Every member is on one desk's paper.
    EXPECT_EQ(printed.size() + printedB.size(), 1500u);
    std::set<int> printedMembers;
    for (const auto& document : {printed, printedB})
        for (const auto& [wrkId, number] : document)
            EXPECT_TRUE(printedMembers.insert(wrkId).second) << "printed at both desks: " << wrkId;
    // Every certificate carries the number stored on its row, and none is without one.
    expectOwnNumbers(printed);
    expectOwnNumbers(printedB);
    for (const auto& [wrkId, number] : printed)
        EXPECT_FALSE(number.isEmpty()) << wrkId;
    for (const auto& [wrkId, number] : printedB)
        EXPECT_FALSE(number.isEmpty()) << wrkId;
    // Each Domański certificate was stamped and printed at one desk; the other desk's are counted
    // in each desk's message, and no other message was shown.
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()) + stampedElsewhereCount(deskB.messages()), 284)
        << ui.messageTexts().join(u" / "_s).toStdString() << " | " << deskB.messages().join(u" / "_s).toStdString();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE NR IS NULL OR DATADRUKU = '2002-12-31'"_s), u"0"_s);
    expectNumbersUpTo({printed, printedB}, 1600);
}

namespace {

struct CutDeskCase {
    const char* name;
    int stamps;          // the cut desk's stamps before its line drops
    const char* listB;   // the surname the second desk prints meanwhile
    size_t printedB;     // the members on its paper
    int leftB;           // the members of its list the cut desk had stamped, which it leaves out
    int counter;         // where the counter stands once the cut desk has started again
    const char* listA;   // the surname the cut desk prints after its start
};

void PrintTo(const CutDeskCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutDeskTest : public CertificateDesksTest, public ::testing::WithParamInterface<CutDeskCase> {};

} // namespace

TEST_P(CutDeskTest, EveryCertificateOnPaperKeepsItsNumberWhenTheCutDeskTakesItsRunBack)
{
    const CutDeskCase& c = GetParam();
    // Members 1-4 are "Adamczyk". The second desk, in a process of its own, lists its members, all
    // with a certificate waiting, and prints them a few seconds later; meanwhile this desk lists
    // "Adam" (1-30), them first, and its line drops after its k-th stamp. The second desk then
    // reaches members this desk stamped: they are left to this desk's run, which is how it names
    // them.
    fib.ibTransInsert().exec(u"UPDATE WORKERS SET NAZWISKO = 'Adamczyk' WHERE WRK_ID <= 4"_s);
    testsupport::TcpProxy line(serverPort());
    openThrough(line);
    SecondDesk deskB(database, server.sysdbaPassword, main->ConstIni.TplZasw, QString::fromUtf8(c.listB), 6000, 0);
    ASSERT_TRUE(deskB.waitFor(u"ready"_s)) << deskB.lines().join(u" / "_s).toStdString();
    listMembers(u"Adam"_s);
    ASSERT_EQ(members().rowCount(), 30);
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    int records = 0;
    onRecord([&] {
        if (++records == c.stamps)
            line.cut();
    });
    EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    EXPECT_EQ(ui.messageTexts(), QStringList({data::ConnectionLostText()}));
    deskB.waitFor(u"record"_s, 0);
    ASSERT_EQ(deskB.lines().count(u"record"_s), 0) << "the second desk printed before the line dropped";

    ASSERT_TRUE(deskB.finish()) << deskB.errors().toStdString();
    const auto printedB = printedNumbers(deskB.document(), false);
    EXPECT_EQ(printedB.size(), c.printedB);
    for (const auto& [wrkId, number] : printedB)
        EXPECT_GT(wrkId, c.stamps) << "printed a certificate the cut desk stamped";
    EXPECT_EQ(stampedElsewhereCount(deskB.messages()), c.leftB);

    // This desk starts again: its login takes back its stamps and names those members; every
    // certificate on the second desk's paper keeps the number it shows.
    ui.clearRecords();
    startAgain(u"deskA"_s);
    QStringList names;
    for (int wrkId = 1; wrkId <= c.stamps; ++wrkId)
        names << u"%1 Jan (QEV/%2)"_s.arg(wrkId <= 4 ? u"Adamczyk"_s : u"Adamski"_s).arg(wrkId, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(ui.messageTexts(), QStringList({output::InterruptedRunText(names, c.stamps)}));
    expectOwnNumbers(printedB);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE WRK_ID <= %1 AND (NR IS NOT NULL OR DATADRUKU <> '2002-12-31')"_s
                        .arg(c.stamps)),
              u"0"_s);
    EXPECT_EQ(counter(), c.counter);
    expectNumbersOnceAndCounterAbove();

    // Its next print gives numbers no paper carries for another member.
    ui.clearRecords();
    main->ConstIni.TplZasw = QDir(folder).filePath(u"zasw.rtf"_s);
    listMembers(QString::fromUtf8(c.listA));
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const auto printedA = printedNumbers(report->RepRTF.OutFile());
    expectOwnNumbers(printedA);
    std::map<QString, int> memberOf;
    for (const auto& document : {printedB, printedA})
        for (const auto& [wrkId, number] : document) {
            if (!number.isEmpty()) {
                EXPECT_EQ(memberOf.try_emplace(number, wrkId).first->second, wrkId) << "number " << number.toStdString();
            }
        }
    expectNumbersOnceAndCounterAbove();
    EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Desks, CutDeskTest,
    ::testing::Values(
        // The second desk prints the same list and numbers after the cut desk: the counter stays.
        CutDeskCase{"TheSameList", 4, "Adam", 26, 4, 130, "Adamczyk"},
        // The second desk reaches only what the cut desk stamped and takes no number: the counter
        // goes back, and the cut desk's next print gives those numbers to other members.
        CutDeskCase{"OnlyWhatTheCutDeskStamped", 4, "Adamczyk", 0, 4, 100, "Adamski"},
        CutDeskCase{"MoreThanTheOtherDeskLists", 7, "Adamczyk", 0, 4, 100, "Adamski"}),
    [](const ::testing::TestParamInfo<CutDeskCase>& info) { return std::string(info.param.name); });

// The round trips of a run are cut in slices that ctest runs side by side: slice s cuts round trips
// s + 1, s + 1 + CutRunSlices, and so on, so that together they try every one.
constexpr int CutRunSlices = 6;
class CutRunTest : public CertificateDesksTest, public ::testing::WithParamInterface<int> {};

TEST_P(CutRunTest, ARunCutAtAnyRoundTripLeavesTheNextLoginAndRunWhole)
{
    // A member of his own, so that every round trip of his run is tried in reasonable time.
    fib.ibTransInsert().exec(u"UPDATE WORKERS SET NAZWISKO = 'Zając' WHERE WRK_ID = 1"_s);
    const auto waitingAgain = [this] {
        fib.ibTransInsert().exec(u"UPDATE ZASW SET DATAWYDANIA = '2002-12-31', DATADRUKU = '2002-12-31', NR = NULL "
                                 "WHERE WRK_ID = 1"_s);
        fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET WYDRUK = 1, WYDRUK1 = 1 WHERE WRK_ID = 1"_s);
        fib.ibTransInsert().exec(u"UPDATE NR_ZASW SET NR = 100"_s);
    };
    const QString stamped = u"SELECT COUNT(*) FROM ZASW WHERE WRK_ID = 1 AND (NR IS NOT NULL OR DATADRUKU <> "
                            "'2002-12-31')"_s;
    onRecord([] {});
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    // The round trips of the whole run.
    std::uint64_t trips = 0;
    {
        testsupport::TcpProxy line(serverPort());
        loginAgain(&line);
        listMembers(u"Zając"_s);
        const std::uint64_t before = line.roundTrips();
        ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
        trips = line.roundTrips() - before;
    }
    ASSERT_GT(trips, 10u);
    const QString document = report->RepRTF.OutFile();
    for (std::uint64_t k = 1 + std::uint64_t(GetParam()); k <= trips; k += CutRunSlices) {
        SCOPED_TRACE(k);
        loginAgain(nullptr);
        waitingAgain();
        QFile::remove(document);
        ui.clearRecords();
        {
            testsupport::TcpProxy line(serverPort());
            loginAgain(&line);
            listMembers(u"Zając"_s);
            line.cutAtRoundTrip(k);
            main->runCommand(u"bbDrukujZaswClick"_s);
        }
        const QStringList cut = ui.messageTexts();
        // A new login straight to the server, and its take-back: what the cut run's paper shows
        // stands, what it stamped without a paper waits again.
        loginAgain(nullptr);
        report->TakeBackInterruptedRuns();
        if (QFile::exists(document)) {
            const auto printed = printedNumbers(document);
            ASSERT_EQ(printed.size(), 1u);
            expectOwnNumbers(printed);
            waitingAgain();
        } else {
            EXPECT_EQ(value(stamped), u"0"_s);
            EXPECT_EQ(value(u"SELECT COUNT(*) FROM LOCALLIMITS WHERE WRK_ID = 1 AND WYDRUK = 1 AND WYDRUK1 = 1"_s), u"1"_s);
            EXPECT_EQ(counter(), 100);
        }
        // A second run prints the member.
        ui.clearRecords();
        listMembers(u"Zając"_s);
        ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s))
            << cut.join(u" / "_s).toStdString() << " | " << ui.messageTexts().join(u" / "_s).toStdString();
        EXPECT_EQ(ui.messageTexts(), QStringList());
        const auto printed = printedNumbers(document);
        ASSERT_EQ(printed.size(), 1u);
        expectOwnNumbers(printed);
        EXPECT_EQ(value(stamped), u"1"_s);
        expectNumbersOnceAndCounterAbove();
        EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
    }
    QDir::setCurrent(working);
}

INSTANTIATE_TEST_SUITE_P(Slices, CutRunTest, ::testing::Range(0, CutRunSlices),
                         [](const ::testing::TestParamInfo<int>& info) { return "Slice" + std::to_string(info.param + 1); });

TEST_F(StatementCertificatesTest, TwoDatabasesPrintingInOneFolderKeepEachRunsRecordApart)
{
    // A second database beside the first, with the same members and statement lines.
    const QString second = testsupport::freshServerDatabase(u"desks2"_s);
    {
        platform::Connection other(u"secondDatabase"_s);
        other.params() = fib.ibdGalmo.params();
        other.params().databaseName = second;
        other.open();
        platform::Transaction& tx = other.transaction(u"secondDatabase"_s);
        for (const char* sql : Fill) {
            tx.start();
            tx.exec(QString::fromUtf8(sql));
            tx.commit();
        }
        for (const int wrkId : {7, 8, 9}) {
            tx.start();
            tx.exec(u"UPDATE WORKERS SET KONTO_OK = :K WHERE WRK_ID = :W"_s, {{u"K"_s, account(wrkId)}, {u"W"_s, wrkId}});
            tx.exec(u"INSERT INTO WPL_BANK (ID, DATA, OPIS, KONTO, KWOTA, ZATW, PRZYDZ, ID_BUFOR) VALUES (:W, "
                    "'2012-11-19', 'składka', :K, 100, 0, 0, 0)"_s,
                    {{u"K"_s, account(wrkId)}, {u"W"_s, 500 + wrkId}});
            tx.commit();
        }
        other.close();
    }
    // The first database's print loses its line after its second stamp: its record stays.
    {
        testsupport::TcpProxy line(serverPort());
        deskOn(database, &line);
        int records = 0;
        onRecord([&] {
            if (++records == 2)
                line.cut();
        });
        printFromStatementWindow();
    }
    const QStringList left = QDir(folder).entryList({u"*.zasw"_s}, QDir::Files);
    ASSERT_EQ(left.size(), 1) << ui.messageTexts().join(u" / "_s).toStdString();
    QFile record(QDir(folder).filePath(left.first()));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray kept = record.readAll();
    record.close();

    // The second database's print in the same folder, after its login's take-back, keeps a record
    // of its own and removes only that one.
    ui.clearRecords();
    deskOn(second, nullptr);
    report->TakeBackInterruptedRuns();
    printFromStatementWindow();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const auto printed = printedNumbers(document());
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), left);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll(), kept);
    record.close();

    // The first database's login takes its stamps back and names the two members.
    ui.clearRecords();
    deskOn(database, nullptr);
    report->TakeBackInterruptedRuns();
    EXPECT_EQ(ui.messageTexts(),
              QStringList({output::InterruptedRunText({u"Adamski Jan (QEV/0007)"_s, u"Adamski Jan (QEV/0008)"_s}, 2)}));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR NR IS NOT NULL"_s), u"0"_s);
    EXPECT_EQ(counter(), 100);
    EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
}

namespace {

// Another desk prints the member's waiting certificate: the next number of the counter, his marks
// cleared. The number it gave.
QString printElsewhere(platform::Connection& other, int wrkId)
{
    platform::Transaction& tx = other.transaction(u"otherDesk"_s);
    tx.start();
    const QString number = QString::number(MainReport::NextCounterValue(tx, u"NR_ZASW"_s));
    const platform::SqlParams member{{u"WRK_ID"_s, wrkId}};
    EXPECT_EQ(tx.exec(u"UPDATE ZASW SET DATAWYDANIA = '2012-11-21', DATADRUKU = '2012-11-21', NR = :NR WHERE "
                      "WRK_ID = :WRK_ID AND DATADRUKU = '2002-12-31'"_s,
                      {{u"NR"_s, number}, {u"WRK_ID"_s, wrkId}}),
              1);
    tx.exec(u"UPDATE LOCALLIMITS SET WYDRUK = 0, WYDRUK1 = 0 WHERE WRK_ID = :WRK_ID"_s, member);
    tx.commit();
    return number;
}

// Two members a line: nextScan moves to the next member printed.
const QByteArray TwoALine = "\\\\SET(zaswiadczenie,1)\\\\\\par\n"
                            "\\\\SCAN(A)\\\\ZASW|\\\\A.WRK_ID\\\\|\\\\NrZasw()\\\\| "
                            "\\\\nextScan()\\\\ZASW|\\\\A.WRK_ID\\\\|\\\\NrZasw()\\\\|\\par\n\\\\ENDSCAN\\\\\\par";

// The lines of a document: each line's members, in the order printed.
std::vector<std::vector<int>> printedLines(const QString& document)
{
    QFile f(document);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << document.toStdString();
    static const QRegularExpression language(u"\\\\lang\\d+ ?"_s);
    const QString rtf = QString::fromLatin1(f.readAll()).remove(language);
    static const QRegularExpression record(u"ZASW\\|(\\d+)\\|"_s);
    std::vector<std::vector<int>> out;
    for (const QString& line : rtf.split(u"\\par"_s)) {
        std::vector<int> members;
        for (auto it = record.globalMatch(line); it.hasNext();)
            members.push_back(it.next().captured(1).toInt());
        if (!members.empty())
            out.push_back(members);
    }
    return out;
}

struct TwoALineCase {
    const char* name;
    bool extraMember;          // member 81, an Adamski with a certificate waiting, makes the list odd
    std::set<int> elsewhere;   // printed at another desk after the list was read
    int repeated;              // the member the last line shows twice (0: none)
};

void PrintTo(const TwoALineCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwoALineTest : public CertificateDesksTest, public ::testing::WithParamInterface<TwoALineCase> {};

} // namespace

TEST_P(TwoALineTest, EveryMemberIsStampedOnceWithTheNumberStoredForHim)
{
    const TwoALineCase& c = GetParam();
    if (c.extraMember) {
        fib.ibTransInsert().exec(
            u"INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD, "
            "DATAWAZNOSCI_UBEZP, DATAWAZNOSCI_UBEZP_OD) VALUES (81, 'QEV/0081', '0081', 'Adamski', 'Jan', 1, "
            "'2012-12-31', '2012-01-01', '2012-12-31', '2012-01-01')"_s);
        fib.ibTransInsert().exec(u"INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, "
                                 "KOPIA) VALUES (GEN_ID(ID_KOR, 1), 81, '2002-12-31', '2002-12-31', '2012-01-01', "
                                 "'2012-12-31', 0)"_s);
    }
    // The desk reaches the server through a line that counts the run's round trips.
    testsupport::TcpProxy line(serverPort());
    loginAgain(&line);
    listMembers(u"Adamski"_s);
    const int listed = c.extraMember ? 31 : 30;
    ASSERT_EQ(members().rowCount(), listed);
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    std::vector<std::pair<int, QString>> printedElsewhere;
    for (const int wrkId : c.elsewhere)
        printedElsewhere.emplace_back(wrkId, printElsewhere(other, wrkId));
    other.close();
    main->ConstIni.TplZasw = templateFile(u"zasw_dwa.rtf"_s, TwoALine);
    const std::uint64_t before = line.roundTrips();
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    // At most 15 round trips a member and 2 for each of the run's 12 datasets.
    EXPECT_LE(line.roundTrips() - before, std::uint64_t(15 * listed + 2 * 12));
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), int(c.elsewhere.size()));

    // Every member not printed elsewhere is on the paper, on one line only, with his stored number;
    // past the list's end the last line shows its first member again, with the same number.
    const auto lines = printedLines(report->RepRTF.OutFile());
    std::map<int, int> linesOf;
    for (const auto& line : lines)
        for (const int wrkId : std::set<int>(line.begin(), line.end()))
            ++linesOf[wrkId];
    for (const auto& [wrkId, count] : linesOf) {
        EXPECT_EQ(count, 1) << "member " << wrkId << " on " << count << " lines";
        EXPECT_EQ(c.elsewhere.count(wrkId), 0u) << "printed the other desk's member " << wrkId;
    }
    EXPECT_EQ(int(linesOf.size()), listed - int(c.elsewhere.size()));
    ASSERT_FALSE(lines.empty());
    if (c.repeated) {
        EXPECT_EQ(lines.back(), std::vector<int>({c.repeated, c.repeated}));
    }
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    const std::map<int, QString> stored = storedNumbers();
    for (const auto& [wrkId, number] : printed) {
        EXPECT_FALSE(number.isEmpty()) << wrkId;
        EXPECT_EQ(number, stored.at(wrkId)) << wrkId;
    }
    // One number for each certificate, none taken for nothing.
    expectNumbersUpTo({printed, printedElsewhere}, 100 + listed);
}

INSTANTIATE_TEST_SUITE_P(
    Desks, TwoALineTest,
    ::testing::Values(TwoALineCase{"OddList", true, {}, 81}, TwoALineCase{"EvenListItsLastPrintedElsewhere", false, {30}, 29},
                      TwoALineCase{"EvenListOnePrintedElsewhere", false, {15}, 30},
                      TwoALineCase{"EvenListAllButTheFirstOfTheLastLinePrintedElsewhere", false, {27, 28, 30}, 29}),
    [](const ::testing::TestParamInfo<TwoALineCase>& info) { return std::string(info.param.name); });

TEST_F(CertificateDesksTest, AScanWithAConditionWritesNoMemberPrintedElsewhere)
{
    // The scan runs from the first member while his number is below 11; members 5 and 10 were
    // printed at another desk after the list was read.
    listMembers(u"Adamski"_s);
    ASSERT_TRUE(members().first());
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    const std::vector<std::pair<int, QString>> printedElsewhere{{5, printElsewhere(other, 5)},
                                                                {10, printElsewhere(other, 10)}};
    other.close();
    main->ConstIni.TplZasw = templateFile(
        u"zasw_while.rtf"_s, "\\\\SET(zaswiadczenie,1)\\\\\\par\n\\\\SCAN(A), while(A.WRK_ID<11)\\\\ZASW|\\\\A.WRK_ID\\\\|"
                             "\\\\NrZasw()\\\\|\\par\n\\\\ENDSCAN\\\\\\par");
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), 2);
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    std::vector<int> printedMembers;
    for (const auto& [wrkId, number] : printed)
        printedMembers.push_back(wrkId);
    EXPECT_EQ(printedMembers, std::vector<int>({1, 2, 3, 4, 6, 7, 8, 9}));
    expectOwnNumbers(printed);
    for (const auto& [wrkId, number] : printed)
        EXPECT_FALSE(number.isEmpty()) << wrkId;
    // Member 11, where the condition no longer holds, is neither printed nor stamped.
    EXPECT_EQ(storedNumbers().at(11), QString());
    expectNumbersUpTo({printed, printedElsewhere}, 110);
}

TEST_F(CertificateDesksTest, ATakeBackUndoesOnlyTheStampsItsRunCommitted)
{
    // A record names members 1 and 2 stamped with 101 and 102 under its run, but only member 1's
    // stamp reached the database with its row; member 2's certificate was stamped with the same
    // 102 at another desk, whose counter got the number back. The take-back undoes member 1's and
    // leaves the other desk's stamp as it is.
    const QDate today = QDate::currentDate();
    const auto stampOf = [&](int wrkId, const QString& number) {
        fib.ibTransInsert().exec(u"UPDATE ZASW SET DATAWYDANIA = :D1, DATADRUKU = :D2, NR = :NR WHERE WRK_ID = :W"_s,
                                 {{u"D1"_s, today}, {u"D2"_s, today}, {u"NR"_s, number}, {u"W"_s, wrkId}});
        return value(u"SELECT ID FROM ZASW WHERE WRK_ID = %1"_s.arg(wrkId)).toInt();
    };
    const int first = stampOf(1, u"101"_s);
    const int second = stampOf(2, u"102"_s);
    fib.ibTransInsert().exec(u"UPDATE NR_ZASW SET NR = 102"_s);
    fib.ibTransInsert().exec(u"INSERT INTO ZASW_RUN_STAMPS (RUN_ID, WRK_ID, ZASW_ID, NR) VALUES ('run-a', 1, %1, 101)"_s
                                 .arg(first));
    const std::vector<output::RunStamp> stamps{{1, first, u"101"_s, today, qlonglong(101), std::nullopt},
                                               {2, second, u"102"_s, today, qlonglong(102), std::nullopt}};
    platform::Transaction& tx = fib.ibTransInsert();
    tx.start();
    const output::TakenBack undone = output::takeBackStamps(tx, u"run-a"_s, stamps);
    tx.commit();
    output::lowerCounter(tx, stamps);
    EXPECT_EQ(undone.members, QList<int>({1}));
    EXPECT_EQ(storedNumbers().at(1), QString());
    EXPECT_EQ(storedNumbers().at(2), u"102"_s);
    // 102 is stored: the counter stays at it.
    EXPECT_EQ(counter(), 102);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW_RUN_STAMPS"_s), u"0"_s);
}

namespace {

// How the run that stamped a member ends without a document, its stamps taken back: in the
// session (the disk is full), or at the next login (the line to the server dropped).
class TakenBackThenPrintedElsewhereTest : public CertificateDesksTest, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(TakenBackThenPrintedElsewhereTest, TheMemberIsLeftToTheOtherDesksPaper)
{
    const bool atLogin = GetParam();
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    if (atLogin) {
        testsupport::TcpProxy line(serverPort());
        main.reset();
        loginAgain(&line);
        openWindow(u"deskA"_s, database, true);
        main->ConstIni.TplZasw = templateFile(u"zasw.rtf"_s, Template);
        listMembers(u"Adamski"_s);
        onRecord([&] {
            if (members().integer(u"WRK_ID"_s) == 4)
                line.cut();
        });
        EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
        // The desk starts again; its list is read before the login takes the four stamps back.
        main.reset();
        loginAgain(nullptr);
        openWindow(u"deskA"_s, database, true);
        QDir::setCurrent(folder);
        main->ConstIni.TplZasw = QDir(folder).filePath(u"zasw.rtf"_s);
        listMembers(u"Adamski"_s);
        report->TakeBackInterruptedRuns();
    } else {
        listMembers(u"Adamski"_s);
        testsupport::WriteLimit full(1024);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
    }
    ASSERT_EQ(value(u"SELECT COUNT(*) FROM ZASW WHERE DATADRUKU <> '2002-12-31' OR NR IS NOT NULL"_s), u"0"_s);
    ASSERT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());

    // Member 2, stamped by that run and taken back, is printed at another desk; then this desk
    // prints the list it shows.
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    const std::vector<std::pair<int, QString>> printedElsewhere{{2, printElsewhere(other, 2)}};
    other.close();
    ui.clearRecords();
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    QDir::setCurrent(working);
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), 1);
    const auto printed = printedNumbers(report->RepRTF.OutFile());
    ASSERT_EQ(printed.size(), 29u);
    for (const auto& [wrkId, number] : printed)
        EXPECT_NE(wrkId, 2);
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed, printedElsewhere}, 130);
}

INSTANTIATE_TEST_SUITE_P(Desks, TakenBackThenPrintedElsewhereTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AtTheNextLogin" : "InTheSession");
                         });

TEST_F(StatementCertificatesTest, ALineWhoseMemberWasPrintedElsewhereSinceTheLinesWereReadIsLeftOut)
{
    // The window's lines are read; then another desk prints member 8's certificate; then the
    // clerk prints the statement's certificates.
    platform::Connection other(u"otherDesk"_s);
    openOtherDesk(other);
    std::vector<std::pair<int, QString>> printedElsewhere;
    ui.queueDialogScript([&](QDialog& window) {
        auto* lines = static_cast<finance::TfmWplBank&>(window).linesDataset();
        EXPECT_EQ(lines ? lines->rowCount() : 0, 3);
        printedElsewhere.emplace_back(8, printElsewhere(other, 8));
        window.findChild<QPushButton*>(u"bbPrintZasw"_s)->click();
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(reg::commandRegistry().run(u"TfmWplBank"_s));
    other.close();
    EXPECT_EQ(stampedElsewhereCount(ui.messageTexts()), 1);
    const auto printed = printedNumbers(document());
    std::vector<int> printedMembers;
    for (const auto& [wrkId, number] : printed)
        printedMembers.push_back(wrkId);
    EXPECT_EQ(printedMembers, std::vector<int>({7, 9}));
    expectOwnNumbers(printed);
    expectNumbersUpTo({printed, printedElsewhere}, 103);
}

namespace {

// The cut desk's first stamps are cut in slices, as CutRunTest's run is.
constexpr int CutTwoDeskSlices = 4;
class CutBesideAnotherDeskTest : public CertificateDesksTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(CutBesideAnotherDeskTest, EveryCertificateOnEitherPaperKeepsItsNumberForItsMember)
{
    // Members 1-3 "Zając", 4 "Zajdel". This desk lists "Zaj" (1-4) and its line is cut at one round
    // trip of its first two stamps; the second desk, in a process of its own, read its list
    // "Zając" (1-3) before, prints after the cut, and is ended at once as its document, written
    // whole, goes to the desktop. After both desks' next logins every certificate on either paper
    // holds the number it shows, no member is on two papers, and the second desk's stamps stand.
    fib.ibTransInsert().exec(
        u"UPDATE WORKERS SET NAZWISKO = IIF(WRK_ID <= 3, 'Zając', 'Zajdel') WHERE WRK_ID <= 4"_s);
    const QString tplFile = main->ConstIni.TplZasw;
    const auto fresh = [&] {
        loginAgain(nullptr);
        fib.ibTransInsert().exec(u"UPDATE ZASW SET DATAWYDANIA = '2002-12-31', DATADRUKU = '2002-12-31', NR = NULL "
                                 "WHERE WRK_ID <= 4"_s);
        fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET WYDRUK = 1, WYDRUK1 = 1 WHERE WRK_ID <= 4"_s);
        fib.ibTransInsert().exec(u"UPDATE NR_ZASW SET NR = 100"_s);
        fib.ibTransInsert().exec(u"DELETE FROM ZASW_RUN_STAMPS"_s);
        for (const QString& place : {testsupport::tempDir() + u"/deskA"_s, SecondDesk::folder()})
            for (const QString& name : QDir(place).entryList({u"*.zasw"_s, u"*.rtf"_s, u"go"_s}, QDir::Files))
                if (name != u"zasw.rtf"_s)
                    QFile::remove(QDir(place).filePath(name));
    };
    const QString working = QDir::currentPath();
    // The round trips of this desk's first two stamps, counted from the print command on: from
    // the first stamp's start to the second one's end.
    std::uint64_t firstStart = 0, firstStamps = 0;
    {
        testsupport::TcpProxy line(serverPort());
        openThrough(line);
        QDir::setCurrent(folder);
        listMembers(u"Zaj"_s);
        ASSERT_EQ(members().rowCount(), 4);
        const std::uint64_t before = line.roundTrips();
        int records = 0;
        onRecord([&] {
            if (++records == 2)
                firstStamps = line.roundTrips() - before;
        });
        const auto stampOf = report->RepRTF.OnScanRecord;
        report->RepRTF.OnScanRecord = [&, stampOf](TRepScanInfo& info) {
            if (records == 0 && firstStart == 0)
                firstStart = line.roundTrips() - before;
            stampOf(info);
        };
        ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    }
    ASSERT_GT(firstStamps, firstStart + 10);
    for (std::uint64_t k = firstStart + 1 + std::uint64_t(GetParam()); k <= firstStamps; k += CutTwoDeskSlices) {
        SCOPED_TRACE(k);
        fresh();
        SecondDesk deskB(database, server.sysdbaPassword, tplFile, u"Zając"_s, -1, 0, true);
        ASSERT_TRUE(deskB.waitFor(u"ready"_s)) << deskB.lines().join(u" / "_s).toStdString();
        ui.clearRecords();
        QString documentA;
        {
            testsupport::TcpProxy line(serverPort());
            openThrough(line);
            QDir::setCurrent(folder);
            onRecord([] {});
            listMembers(u"Zaj"_s);
            line.cutAtRoundTrip(k);
            main->runCommand(u"bbDrukujZaswClick"_s);
            documentA = report->RepRTF.OutFile();
        }
        SecondDesk::go();
        ASSERT_TRUE(deskB.waitFor(u"opening"_s)) << deskB.lines().join(u" / "_s).toStdString();
        const QString documentB = QDir(SecondDesk::folder()).filePath(
            QDir(SecondDesk::folder()).entryList({u"*.rtf"_s}, QDir::Files).filter(u"galmo"_s).value(0));
        deskB.kill();

        // This desk's next login takes back only its own stamps; the second desk's keeps its
        // whole document's and names it (when this desk had stamped all of its members, it printed
        // none and stamped nothing).
        const auto printedB = printedNumbers(documentB, false);
        ui.clearRecords();
        startAgain(u"deskA"_s);
        ui.clearRecords();
        startAgain(u"deskB"_s);
        EXPECT_EQ(ui.messageTexts(),
                  printedB.empty() ? QStringList() : QStringList({output::KeptRunText({documentB})}));
        QDir::setCurrent(working);

        expectOwnNumbers(printedB);
        for (const auto& [wrkId, number] : printedB)
            EXPECT_FALSE(number.isEmpty()) << wrkId;
        std::set<int> onPaper;
        for (const auto& [wrkId, number] : printedB)
            EXPECT_TRUE(onPaper.insert(wrkId).second) << "twice on one paper: " << wrkId;
        if (QFile::exists(documentA)) {
            const auto printedA = printedNumbers(documentA);
            expectOwnNumbers(printedA);
            for (const auto& [wrkId, number] : printedA)
                EXPECT_TRUE(onPaper.insert(wrkId).second) << "on both papers: " << wrkId;
        }
        // What no paper shows waits again.
        for (const auto& [wrkId, number] : storedNumbers()) {
            if (wrkId <= 4 && !onPaper.count(wrkId)) {
                EXPECT_EQ(number, QString()) << wrkId;
            }
        }
        expectNumbersOnceAndCounterAbove();
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW_RUN_STAMPS"_s), u"0"_s);
        EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
        EXPECT_EQ(QDir(SecondDesk::folder()).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
    }
    QDir::setCurrent(working);
}

INSTANTIATE_TEST_SUITE_P(Slices, CutBesideAnotherDeskTest, ::testing::Range(0, CutTwoDeskSlices),
                         [](const ::testing::TestParamInfo<int>& info) { return "Slice" + std::to_string(info.param + 1); });

TEST_F(CertificateDesksTest, ARecordOfTheEarlierFormatIsStillTakenBack)
{
    // A record an earlier version of the program left, without the run's identity: its stamp is
    // taken back as that version did, where the certificate is still as the stamp left it.
    const QDate today = QDate::currentDate();
    fib.ibTransInsert().exec(u"UPDATE ZASW SET DATAWYDANIA = :D1, DATADRUKU = :D2, NR = '101' WHERE WRK_ID = 1"_s,
                             {{u"D1"_s, today}, {u"D2"_s, today}});
    fib.ibTransInsert().exec(u"UPDATE NR_ZASW SET NR = 101"_s);
    const QString id = value(u"SELECT ID FROM ZASW WHERE WRK_ID = 1"_s);
    const QString identity = value(u"SELECT RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') FROM RDB$DATABASE"_s);
    write(QDir(folder).filePath(u"galmo_rep_old.rtf.zasw"_s),
          "zaswiadczenia 1\nbaza\t" + identity.toUtf8() + "\n1\t" + id.toUtf8() + "\t101\t"
              + today.toString(Qt::ISODate).toUtf8() + "\t101\t\t\n");
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder);
    report->TakeBackInterruptedRuns();
    QDir::setCurrent(working);
    EXPECT_EQ(ui.messageTexts(), QStringList({output::InterruptedRunText({u"Adamski Jan (QEV/0001)"_s}, 1)}));
    EXPECT_EQ(storedNumbers().at(1), QString());
    EXPECT_EQ(counter(), 100);
    EXPECT_EQ(QDir(folder).entryList({u"*.zasw"_s}, QDir::Files), QStringList());
}
