// The main report against a fresh local database: the bracket of a run, the runs of the main
// window's commands, the template functions, the certificate records, the stamping of printed
// certificates, copies and print marks. The filled documents are read back through LibreOffice.
#include "output/MainReport.h"

#include "app/ConstDB.h"
#include "app/Settings.h"
#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "records/TfmPortalInfo.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"
#include "rtf/RepEvaluator.h"
#include "tests/data/FibTestSupport.h"
#include "tests/rtf/RtfRun.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace Qt::StringLiterals;
using output::MainReport;
using platform::Dataset;

namespace {

// Kowalski (1) and Żółkiewska (2): active, valid through 2012, both marked for printing. Kowalski's
// earlier certificate ended on 2011-12-31. Nowak (3): active, not marked, no validity.
const char* const Fill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD, "
    "DATAWAZNOSCI_UBEZP, DATAWAZNOSCI_UBEZP_OD, KONTO_OK) VALUES (1, 'QEV/0001', '0001', 'Kowalski', 'Jan', 1, "
    "'2012-12-31', '2012-01-01', '2012-12-31', '2012-01-01', '12102010260000420270001234')",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD, "
    "DATAWAZNOSCI_UBEZP, DATAWAZNOSCI_UBEZP_OD, KONTO_OK) VALUES (2, 'QEV/0002', '0002', 'Żółkiewska', 'Zofia', 1, "
    "'2012-12-31', '2012-01-01', '2012-12-31', '2012-01-01', '12345')",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD) "
    "VALUES (3, 'QEV/0003', '0003', 'Nowak', 'Piotr', 1, '2002-12-31', '2002-12-31')",
    "UPDATE LOCALLIMITS SET WYDRUK = 1 WHERE WRK_ID IN (1, 2)",
    "INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, KOPIA, NR) "
    "VALUES (900, 1, '2011-01-05', '2011-01-05', '2011-01-01', '2011-12-31', 0, '17')",
    "INSERT INTO DADR (WRK_ID, KOD, MIEJSCOWOSC, ULICA) VALUES (1, '30-001', 'Kraków', 'Źródlana')",
    "INSERT INTO DADR (WRK_ID, KOD, MIEJSCOWOSC, ULICA) VALUES (2, '80-001', 'Gdańsk', 'Łąkowa')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
    "VALUES (501, 1, '2012-01-10', 21474836.47, '2012-01-01', '2012-12-31', 2, 'o', '1')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
    "VALUES (502, 2, '2012-01-11', 0.29, '2012-01-01', '2012-12-31', 2, 'o', '1')",
    "UPDATE NR_ZASW SET NR = 41",
};

class MainReportTest : public outputtest::OutputFixture {
protected:
    // The rows go in before the window opens, so its list and details load them at once. The
    // UPDATE of LOCALLIMITS in the fill inserts nothing itself: it counts on those rows being
    // there once the workers are. Each test starts on Kowalski.
    void SetUp() override
    {
        fib.Connect(testsupport::freshLocalDatabase(u"output"_s), fibtest::localParams());
        for (const char* sql : Fill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        openWindow(u"output"_s, QString());
        goTo(1);
    }

    // The last number taken, not the next: the fill sets 41, so the first stamp gives 42. A
    // missing row reads as 0.
    int counter() { return value(u"SELECT NR FROM NR_ZASW"_s).toInt(); }
    // Both marks as one text: "1/0" is chosen for printing without a waiting certificate, "1/1"
    // with one, "0/0" neither. In SQL a NULL on either side makes the whole text NULL, so an unset
    // mark does not pass for 0.
    QString mark(int wrkId)
    {
        return value(u"SELECT WYDRUK || '/' || WYDRUK1 FROM LOCALLIMITS WHERE WRK_ID = %1"_s.arg(wrkId));
    }
    // The member's certificates: "validity end|number|print date" newest first.
    QStringList certificates(int wrkId)
    {
        // The fourth field is KOPIA, 1 for a copy. A certificate waiting to be printed has no
        // number and the print date 2002-12-31, so it reads "2012-12-31||2002-12-31|0"; a stamp
        // turns it into "2012-12-31|42|2012-11-20|0". Many checks below rest on these two forms.
        QStringList out;
        QSqlQuery q(fib.ibTrans().database());
        q.exec(u"SELECT CAST(DATAWAZNOSCI AS DATE), NR, CAST(DATADRUKU AS DATE), KOPIA FROM ZASW WHERE WRK_ID = %1 "
               "ORDER BY DATAWAZNOSCI DESC, ID"_s.arg(wrkId));
        while (q.next())
            out << u"%1|%2|%3|%4"_s.arg(q.value(0).toDate().toString(Qt::ISODate), q.value(1).toString(),
                                        q.value(2).toDate().toString(Qt::ISODate), q.value(3).toString());
        return out;
    }

    // The raw RTF of the last run, for checks on its syntax; asText() serves for the words. An
    // output file that cannot be opened gives empty bytes.
    QByteArray output() const
    {
        QFile f(report->RepRTF.OutFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Four backslashes in the source are two in the RTF, which is one escaped backslash in the
// document's text: the mark that opens and closes a command. Sequences such as \'b3 are single
// bytes of the Central European code page, here "ł". Setting "zaswiadczenie" to 1 is what makes
// the run stamp certificates.
const QByteArray CertificateTemplate =
    "\\\\SET(zaswiadczenie,1)\\\\\\par\n"
    "\\\\SCAN(A)\\\\\\par\n"
    "Za\\'9cwiadczenie nr \\\\NrZasw()\\\\ dla \\\\A.NAZWISKO\\\\ \\\\A.IMIONA\\\\ p\\'b3e\\'e6 \\\\SEX\\\\ "
    "wa\\'bfne do \\\\DateToPL()\\\\ konto \\\\kontoOk()\\\\\\par\n"
    "\\\\ENDSCAN\\\\\\par";

} // namespace

// The whole path of a certificate print: waiting rows are added, the template runs over the
// members, and each record is stamped before its text is filled in, so the printed number is the
// stored one. From 41 the counter goes to 42 for Kowalski, 43 for Żółkiewska and 44 for Nowak.
TEST_F(MainReportTest, CertificateRunNumbersStampsAndClearsMarks)
{
    // No template is stored yet, so the command asks for a file; the chosen path is then kept in
    // the settings for the next print.
    chooseFile(templateFile(u"zasw.rtf"_s, CertificateTemplate));
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(main->ConstIni.TplZasw, QDir(folder).filePath(u"zasw.rtf"_s));
    // The certificate that ended in 2011 keeps its number 17 and its date: a stamp touches waiting
    // rows, not printed ones.
    EXPECT_EQ(certificates(1), QStringList({u"2012-12-31|42|2012-11-20|0"_s, u"2011-12-31|17|2011-01-05|0"_s}));
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31|43|2012-11-20|0"_s}));
    EXPECT_EQ(certificates(3), QStringList());
    // Nowak was printed too and took a number without a certificate.
    EXPECT_EQ(counter(), 44);
    EXPECT_EQ(mark(1), u"0/0"_s);
    EXPECT_EQ(mark(2), u"0/0"_s);
    // The list stands on the member it stood on; the certificates tab shows the stamped row.
    EXPECT_EQ(members().integer(u"WRK_ID"_s), 1);
    EXPECT_EQ(fib[u"IBTZasw"_s].text(u"NR"_s), u"42"_s);
    // The debts are open just for the length of a run, and the other details go back to waiting
    // for the list to stop scrolling. Both show that the bracket of the run was closed.
    EXPECT_FALSE(fib[u"IBTDebts"_s].isActive());
    EXPECT_TRUE(fib[u"IBTDAdr"_s].waitsForScrolling());
    EXPECT_TRUE(fib[u"IBTWplaty"_s].waitsForScrolling());
    ASSERT_EQ(ui.openedUrls().size(), 1u);
    EXPECT_EQ(ui.openedUrls()[0].toLocalFile(), report->RepRTF.OutFile());

    const QByteArray rtf = output();
    EXPECT_EQ(braceProblem(rtf), QString());
    const QString text = asText();
    // The stamp shows in the number, the form of address in "M", and the account's 26 digits are
    // grouped as two and then six times four.
    EXPECT_TRUE(text.contains(u"Zaświadczenie nr 42 dla Kowalski Jan płeć M ważne do 31 grudnia 2012 konto "
                              "12 1020 1026 0000 4202 7000 1234"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"Zaświadczenie nr 43 dla Żółkiewska Zofia płeć A"_s)) << text.toStdString();
    // Three, not two: the run covers the listed members, marked or not.
    EXPECT_EQ(text.count(u"Zaświadczenie nr"_s), 3) << text.toStdString();

    // The next print asks for the stored template; the stamped certificates are not stamped again.
    ui.queueAnswer(true);
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s));
    EXPECT_EQ(ui.questionTexts().last(),
              u"Wydrukować zaświadczenia przy użyciu szablonu '"_s + main->ConstIni.TplZasw + u"' ?"_s);
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31|43|2012-11-20|0"_s}));
}

// A run reads a detail of the member it stands on only when the template uses it for him, by field
// or through a function, and what it prints is always that member's own: Kowalski's address, not
// Żółkiewska's payment; Żółkiewska's payment, not her address; for Nowak, who has neither, nothing
// of the others. Each prints the certificate his own stamp gave him. After the run the details
// follow the list again.
TEST_F(MainReportTest, CertificateRunReadsADetailOnlyWhereTheTemplateUsesItAndAlwaysTheMembersOwn)
{
    // The first condition holds for members 1 and 3, the second for 2 and 3. Nowak meets both, so
    // his empty details are asked for right after the others' were read, when a stale row would
    // show.
    chooseFile(templateFile(u"zasw.rtf"_s,
                            "\\\\SET(zaswiadczenie,1)\\\\\\par\n"
                            "\\\\SCAN(A)\\\\\\par\n"
                            "\\\\A.NAZWISKO\\\\: \\\\IF(A.WRK_ID<>2)\\\\adres [\\\\B.MIEJSCOWOSC\\\\] \\\\ENDIF\\\\"
                            "\\\\IF(A.WRK_ID>1)\\\\wp\\'b3ata [\\\\wplKwota()\\\\] \\\\ENDIF\\\\nr [\\\\L.NR\\\\]\\par\n"
                            "\\\\ENDSCAN\\\\\\par"));
    // How often each detail was read during the run.
    std::map<QString, int> reads;
    std::vector<QMetaObject::Connection> counting;
    // Each opening of a dataset counts as one read. The name is captured by value because the loop
    // variable changes, while the map is shared by reference.
    for (const char* name : {"IBTDAdr", "IBTKAdr", "IBTWplaty", "IBTZasw", "IBTLocalLimits", "IBTUbezp"})
        counting.push_back(QObject::connect(&fib[QString::fromLatin1(name)], &Dataset::opened,
                                            [&reads, name] { ++reads[QString::fromLatin1(name)]; }));
    ASSERT_TRUE(main->runCommand(u"bbDrukujZaswClick"_s)) << ui.lastMessage().toStdString();
    // The datasets outlive this test's body, so the handlers are cut off before the map they write
    // to goes away. It also keeps later moves in the list out of the counts.
    for (const QMetaObject::Connection& c : counting)
        QObject::disconnect(c);
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const QString text = asText();
    EXPECT_TRUE(text.contains(u"Kowalski: adres [Kraków] nr [42]"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Żółkiewska: wpłata [-0,29 zł] nr [43]"_s)) << text.toStdString();
    // (an empty field prints as a space)
    EXPECT_TRUE(text.contains(u"Nowak: adres [ ] wpłata [] nr [ ]"_s)) << text.toStdString();
    // Used for two members or none, each detail is read at most for the members that used it and
    // once more as the details follow the list again; the limits, which the stamps changed, once
    // by the selection before the run and once after it.
    EXPECT_LE(reads[u"IBTDAdr"_s], 2) << reads[u"IBTDAdr"_s];
    // Żółkiewska, Nowak and the return to Kowalski make three.
    EXPECT_LE(reads[u"IBTWplaty"_s], 3) << reads[u"IBTWplaty"_s];
    // The certificate number is printed for all three members, and the return to the first makes
    // four.
    EXPECT_LE(reads[u"IBTZasw"_s], 4) << reads[u"IBTZasw"_s];
    EXPECT_LE(reads[u"IBTKAdr"_s], 1) << reads[u"IBTKAdr"_s];
    EXPECT_LE(reads[u"IBTUbezp"_s], 1) << reads[u"IBTUbezp"_s];
    EXPECT_LE(reads[u"IBTLocalLimits"_s], 2) << reads[u"IBTLocalLimits"_s];

    // The list stands on Kowalski again and his details show him, with what the run stamped.
    EXPECT_EQ(members().integer(u"WRK_ID"_s), 1);
    // Reading on demand belongs to the run. Left on, it would keep the tabs from following the
    // list by themselves.
    for (const char* name : {"IBTDAdr", "IBTKAdr", "IBTWplaty", "IBTZasw", "IBTLocalLimits"})
        EXPECT_FALSE(fib[QString::fromLatin1(name)].followsOnDemand()) << name;
    EXPECT_EQ(fib[u"IBTDAdr"_s].text(u"MIEJSCOWOSC"_s), u"Kraków"_s);
    EXPECT_EQ(fib[u"IBTZasw"_s].text(u"NR"_s), u"42"_s);
    // The stamp cleared this mark in the database, so a 0 here means the dataset was read again
    // and does not show its row from before the run.
    EXPECT_EQ(fib[u"IBTLocalLimits"_s].integer(u"WYDRUK"_s), 0);
    EXPECT_EQ(fib[u"IBTWplaty"_s].money(u"KWOTA"_s).toPlainString(), u"21474836.47"_s);
    // And they follow it on.
    goTo(2);
    EXPECT_EQ(fib[u"IBTDAdr"_s].text(u"MIEJSCOWOSC"_s), u"Gdańsk"_s);
    EXPECT_EQ(fib[u"IBTZasw"_s].text(u"NR"_s), u"43"_s);
}

TEST_F(MainReportTest, ReportTemplateOverAddressesAndPaymentsKeepsAmountsExact)
{
    // The inner scan repeats for the payments of the member the outer scan stands on, so each line
    // must hold that member's own amount.
    chooseFile(templateFile(u"raport.rtf"_s,
                            "\\\\SCAN(A)\\\\\\par\n"
                            "\\\\A.NAZWISKO\\\\: \\\\B.MIEJSCOWOSC\\\\, ul. \\\\B.ULICA\\\\ "
                            "\\\\SCAN(G)\\\\wp\\'b3ata \\\\FNUM(G.KWOTA,2)\\\\ z\\'b3 \\\\ENDSCAN\\\\\\par\n"
                            "\\\\ENDSCAN\\\\\\par"));
    ASSERT_TRUE(main->runCommand(u"mmiRepTemplClick"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(braceProblem(output()), QString());
    const QString text = asText();
    // In grosze this amount is 2147483647, the largest signed 32-bit value, and 0.29 has no exact
    // binary form: multiplied by 100 as a double it falls just below 29. Rounding or overflow on
    // the way would show in one of the two.
    EXPECT_TRUE(text.contains(u"Kowalski: Kraków, ul. Źródlana wpłata 21 474 836,47 zł"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Żółkiewska: Gdańsk, ul. Łąkowa wpłata 0,29 zł"_s)) << text.toStdString();
    // A plain report stamps nothing.
    EXPECT_EQ(counter(), 41);
    // The second mark stays 0 as well, because a plain report does not select members for
    // certificates.
    EXPECT_EQ(mark(1), u"1/0"_s);
}

TEST_F(MainReportTest, AmountFieldsPrintAsTheOfficeWritesThemAndFormatsKeepTheirGrosze)
{
    // Nowak's amounts as the server writes them ("120.5000"): his balances, his debt and three
    // payments, a refund among them. A field without a format prints its text with a decimal comma;
    // the numeric formats and the figures the template computes keep value and grosze.
    for (const char* sql :
         {"UPDATE LOCALLIMITS SET SALDO = -120.5, SALDO_K = 1234567.89 WHERE WRK_ID = 3",
          "INSERT INTO ZAWIESZ (ID, WRK_ID, DLUG, DLUG_K, VALID) VALUES (800, 3, 120.5, 0, '1')",
          "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
          "VALUES (601, 3, '2012-01-12', 120.5, '2002-12-31', '2002-12-31', 9, 'o', '1')",
          "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
          "VALUES (602, 3, '2012-01-13', 1234567.89, '2002-12-31', '2002-12-31', 9, 'o', '1')",
          "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID) "
          "VALUES (603, 3, '2012-01-14', -120.5, '2002-12-31', '2002-12-31', 8, 'o', '1')"})
        fib.ibTransInsert().exec(QString::fromUtf8(sql));
    // The window read the list before these updates, so without a refresh the balances would print
    // as they were.
    members().refresh();
    goTo(3);
    chooseFile(templateFile(u"kwoty.rtf"_s,
                            "\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\: saldo \\\\A.SALDO\\\\ / \\\\A.SALDO_K\\\\ "
                            "d\\'b3ug \\\\I.DLUG\\\\ / \\\\I.DLUG_K\\\\\\par\n"
                            "\\\\SCAN(G)\\\\wp\\'b3ata \\\\G.KWOTA\\\\ | \\\\FNUM(G.KWOTA,2)\\\\ | "
                            "\\\\FFIX(G.KWOTA,2)\\\\ | \\\\FCUR(G.KWOTA,2)\\\\\\\\SUM(G.KWOTA,suma)\\\\\\par\n"
                            "\\\\ENDSCAN\\\\razem \\\\FNUM(suma,2)\\\\\\par\n"
                            "\\\\ENDSCAN\\\\"));
    ASSERT_TRUE(main->runCommand(u"mmiRepTemplClick"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const QString text = asText();
    // The three formats differ on 1234567.89: one groups the thousands, one leaves them together,
    // one groups them and adds the currency. The sum is 120.5 + 1234567.89 - 120.5, so the refund
    // cancels the first payment.
    for (const QString& line : {u"Nowak: saldo -120,5 / 1234567,89 dług 120,5 / 0"_s,
                                u"wpłata 120,5 | 120,50 | 120,50 | 120,50 zł"_s,
                                u"wpłata 1234567,89 | 1 234 567,89 | 1234567,89 | 1 234 567,89 zł"_s,
                                u"wpłata -120,5 | -120,50 | -120,50 | -120,50 zł"_s, u"razem 1 234 567,89"_s})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // A decimal point would mean that the server's own text of an amount slipped through
    // somewhere.
    EXPECT_FALSE(text.contains(u"120.5"_s)) << text.toStdString();
}

TEST_F(MainReportTest, CancelledDialogChangesNothing)
{
    // An empty name plays the user closing the file dialog. The command still returns true, since
    // cancelling is not a failure.
    chooseFile(QString());
    ASSERT_TRUE(main->runCommand(u"mmiRepTemplClick"_s));
    // Preparing a run gives this variable the member's form of address, so 0 shows that no run was
    // begun.
    EXPECT_EQ(report->RepRTF.GetVarNumber(u"SEX"_s), 0);
    EXPECT_TRUE(fib[u"IBTDAdr"_s].waitsForScrolling());
    EXPECT_TRUE(ui.openedUrls().empty());
}

// Three kinds of failure: a file that is not RTF, a scan over a dataset that cannot be used, and a
// function called with too few arguments. Each must end the run, put the datasets and the list
// position back and leave the counter at 41.
TEST_F(MainReportTest, FailingRunsRestoreEverythingAndStampNothing)
{
    const struct {
        const char* name;
        QByteArray body; // empty: not an RTF file at all
        const char* message;
    } cases[] = {
        {"plain.rtf", {}, "RTF"},
        {"alias.rtf", "\\\\SET(zaswiadczenie,1)\\\\ \\\\SCAN(M)\\\\ x \\\\ENDSCAN\\\\", "M"},
        {"function.rtf", "\\\\SET(zaswiadczenie,1)\\\\ \\\\SCAN(A)\\\\ \\\\addDays(1)\\\\ \\\\ENDSCAN\\\\",
         "number of arguments is less than minimum required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        goTo(2);
        const QString path = c.body.isEmpty() ? QDir(folder).filePath(QString::fromLatin1(c.name))
                                              : templateFile(QString::fromLatin1(c.name), c.body);
        if (c.body.isEmpty())
            write(path, "to nie jest RTF");
        // With a stored path the command asks a yes/no question instead of opening the file
        // dialog, and the queued answer accepts it.
        main->ConstIni.TplZasw = path;
        ui.clearRecords();
        ui.queueAnswer(true);
        EXPECT_FALSE(main->runCommand(u"bbDrukujZaswClick"_s));
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_TRUE(ui.lastMessage().contains(QString::fromLatin1(c.message))) << ui.lastMessage().toStdString();
        EXPECT_FALSE(report->RunInProgress());
        EXPECT_EQ(members().integer(u"WRK_ID"_s), 2);
        EXPECT_FALSE(fib[u"IBTDebts"_s].isActive());
        EXPECT_TRUE(fib[u"IBTDAdr"_s].waitsForScrolling());
        EXPECT_TRUE(fib[u"IBTZasw"_s].waitsForScrolling());
        EXPECT_EQ(counter(), 41);
        // The waiting certificate was added by the selection before the run, and a failed print
        // does not take it back. Later passes find it there and add no second one, and the member
        // stays marked for the next attempt.
        EXPECT_EQ(certificates(2), QStringList({u"2012-12-31||2002-12-31|0"_s}));
        EXPECT_EQ(mark(2), u"1/1"_s);
    }
}

TEST_F(MainReportTest, RunsDoNotNest)
{
    // The refused second call must leave the first run in order, so that it can still be finished
    // normally.
    report->PrepareTemplateReport();
    EXPECT_THROW(report->PrepareTemplateReport(), reg::NestedReportRun);
    report->FinishTemplateReport();
    {
        // The guard object opens the run and closes it at the end of its scope, even without a
        // call to finish(), which is what the checks after the block rely on.
        reg::TemplateReportRun run(*report);
        EXPECT_TRUE(report->RunInProgress());
        EXPECT_TRUE(fib[u"IBTDAdr"_s].followsOnDemand());
        EXPECT_TRUE(fib[u"IBTDebts"_s].isActive());
        EXPECT_EQ(report->RepRTF.VarByName(u"City"_s).AsString(), u"Warszawa"_s);
        EXPECT_EQ(report->RepRTF.VarByName(u"SEX"_s).AsString(), u"M"_s);
    }
    EXPECT_FALSE(report->RunInProgress());
    EXPECT_FALSE(fib[u"IBTDAdr"_s].followsOnDemand());
    EXPECT_TRUE(fib[u"IBTDAdr"_s].waitsForScrolling());
    EXPECT_EQ(reg::mainReport(), report);
}

// One record of a certificate run on the current member, as the engine's record event does it.
class StampingTest : public MainReportTest {
protected:
    // Both settings are needed for a stamp, and they are made after the run has opened, because a
    // new run starts with "zaswiadczenie" at 0. Each call handles one record of the member the
    // list stands on.
    void stampCurrent()
    {
        reg::TemplateReportRun run(*report);
        report->setPlainReportMode(0);
        report->RepRTF.VarByName(u"zaswiadczenie"_s).SetAsString(u"1"_s);
        report->ScanCertificateRecord();
        run.finish();
    }
};

TEST_F(StampingTest, WriteGuardClosedLeavesEverything)
{
    // The selection has to come before the guard closes, or there would be no waiting certificate
    // for the stamp to leave alone.
    report->SelectMembersForCertificates();
    fib.ibTransInsert().exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    stampCurrent();
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::SynchroText));
    EXPECT_EQ(counter(), 41);
    EXPECT_EQ(certificates(1).first(), u"2012-12-31||2002-12-31|0"_s);
    EXPECT_EQ(mark(1), u"1/1"_s);
    // The member is remembered even though nothing was written for him, so this value tells whom
    // the last attempt was for, not that it succeeded.
    EXPECT_EQ(report->lastStampedMember(), 1);
}

TEST_F(StampingTest, NumberingFollowsAutoZasw)
{
    // A member without a waiting certificate still takes a number; the marks are cleared.
    goTo(3);
    // The member is marked by hand and the selection is not run, so he has a mark but no waiting
    // certificate.
    fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET WYDRUK = 1 WHERE WRK_ID = 3"_s);
    stampCurrent();
    EXPECT_EQ(counter(), 42);
    EXPECT_EQ(mark(3), u"0/0"_s);

    // Numbering off: the certificate is stamped without a number and the counter stays.
    fib.ibTransInsert().exec(u"UPDATE DT_SYSTEM SET AUTO_ZASW = 0"_s);
    report->SelectMembersForCertificates();
    goTo(2);
    stampCurrent();
    EXPECT_EQ(counter(), 42);
    // The print date is set while the number stays empty, so the certificate counts as printed.
    // The counter keeps the 42 it reached above.
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31||2012-11-20|0"_s}));
    EXPECT_EQ(mark(2), u"0/0"_s);
}

TEST_F(StampingTest, TwoWaitingCertificatesAreStampedNewestFirst)
{
    // A second waiting row, for the year before, with the empty number and the 2002-12-31 print
    // date that mark it as unprinted.
    fib.ibTransInsert().exec(
        u"INSERT INTO ZASW (ID, WRK_ID, DATAWYDANIA, DATADRUKU, DATAWAZNOSCI_OD, DATAWAZNOSCI, KOPIA) VALUES "
        "(910, 2, '2002-12-31', '2002-12-31', '2011-01-01', '2011-12-31', 0)"_s);
    report->SelectMembersForCertificates();
    goTo(2);
    // One call stamps one certificate. The first takes the later validity and 42, the second the
    // earlier one and 43.
    stampCurrent();
    stampCurrent();
    EXPECT_EQ(certificates(2),
              QStringList({u"2012-12-31|42|2012-11-20|0"_s, u"2011-12-31|43|2012-11-20|0"_s}));
}

TEST_F(StampingTest, ARefusedMarkLeavesTheCertificateStampedAndTheMarkAsItWas)
{
    fib.ibTransInsert().exec(u"CREATE EXCEPTION E_TEST_STAMP_MARK 'odmowa'"_s);
    // The trigger refuses just the clearing of Kowalski's mark, so the number and the certificate
    // can be written before the failure.
    fib.ibTransInsert().exec(u"CREATE TRIGGER T_TEST_STAMP_MARK FOR LOCALLIMITS BEFORE UPDATE AS BEGIN IF (NEW.WRK_ID = 1 "
                             "AND NEW.WYDRUK = 0) THEN EXCEPTION E_TEST_STAMP_MARK; END"_s);
    report->SelectMembersForCertificates();
    stampCurrent();
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::MarkErrorText));
    EXPECT_EQ(counter(), 42);
    // The number is used and the print recorded although the marks could not be cleared: the
    // failure of the last step does not undo the ones before it.
    EXPECT_EQ(certificates(1).first(), u"2012-12-31|42|2012-11-20|0"_s);
    EXPECT_EQ(mark(1), u"1/1"_s);
    EXPECT_EQ(report->lastStampedMember(), 1);

    // The next member's marks go as usual.
    fib.ibTransInsert().exec(u"DROP TRIGGER T_TEST_STAMP_MARK"_s);
    ui.clearRecords();
    goTo(2);
    stampCurrent();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    // He gets 43, because 42 stays with Kowalski's certificate.
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31|43|2012-11-20|0"_s}));
    EXPECT_EQ(mark(2), u"0/0"_s);
    EXPECT_EQ(fib[u"IBTLocalLimits"_s].text(u"WYDRUK"_s), u"0"_s);
}

TEST_F(StampingTest, ANumberAnotherDeskTookDuringARunIsNotTakenAgain)
{
    report->SelectMembersForCertificates();
    {
        // Within a run the stamps go through the transaction the run reads in, kept from member to
        // member; another desk numbers its own certificates meanwhile.
        reg::TemplateReportRun run(*report);
        report->setPlainReportMode(0);
        report->RepRTF.VarByName(u"zaswiadczenie"_s).SetAsString(u"1"_s);
        const data::ReportDataSetList datasets({&members()});
        report->ScanCertificateRecord();
        // A connection of its own plays the other desk. Its change has to be committed while the
        // run here is still open, or the second stamp would have nothing new to see.
        platform::Connection desk(u"desk"_s);
        desk.params() = fib.ibdGalmo.params();
        desk.open();
        // Kowalski's stamp left the counter at 42, so this makes it 52 and the next stamp has to
        // give 53. A number remembered within the run would give 43, one the other desk may have
        // used.
        desk.exec(u"UPDATE NR_ZASW SET NR = NR + 10"_s);
        desk.close();
        goTo(2);
        report->ScanCertificateRecord();
        // The certificates are read again when next used for him.
        fib[u"IBTZasw"_s].flushPendingReread();
        EXPECT_EQ(fib[u"IBTZasw"_s].text(u"NR"_s), u"53"_s);
        run.finish();
    }
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(certificates(1).first(), u"2012-12-31|42|2012-11-20|0"_s);
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31|53|2012-11-20|0"_s}));
    EXPECT_EQ(counter(), 53);
    EXPECT_EQ(mark(1), u"0/0"_s);
    EXPECT_EQ(mark(2), u"0/0"_s);
}

TEST_F(StampingTest, NationalOfficeStampsNothing)
{
    report->SelectMembersForCertificates();
    goTo(2);
    // The application type is switched before the run opens, since the run has to behave as the
    // national office's from its start.
    main->ConstIni.AppType = u"BK"_s;
    {
        reg::TemplateReportRun run(*report);
        report->setPlainReportMode(0);
        report->RepRTF.VarByName(u"zaswiadczenie"_s).SetAsString(u"1"_s);
        // The run opened on Żółkiewska, whose form is "A", and now stands on Jan Kowalski, who
        // would get "M" if the record were handled as in a regional office.
        members().locate(u"WRK_ID"_s, {1});
        report->ScanCertificateRecord();
        // No "SEX" per record: still Żółkiewska's from the start of the run.
        EXPECT_EQ(report->RepRTF.VarByName(u"SEX"_s).AsString(), u"A"_s);
    }
    main->ConstIni.AppType = u"BO"_s;
    EXPECT_EQ(counter(), 41);
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31||2002-12-31|0"_s}));
}

// Each condition is tried alone: first stamping mode without the template's flag, then the flag in
// plain mode. Either one missing is enough to stop the stamp.
TEST_F(StampingTest, PlainModeAndUnsetFlagStampNothing)
{
    report->SelectMembersForCertificates();
    {
        reg::TemplateReportRun run(*report);
        report->setPlainReportMode(0);
        report->ScanCertificateRecord(); // "zaswiadczenie" still 0
        report->setPlainReportMode(1);
        report->RepRTF.VarByName(u"zaswiadczenie"_s).SetAsString(u"1"_s);
        report->ScanCertificateRecord();
    }
    EXPECT_EQ(counter(), 41);
    EXPECT_EQ(certificates(1).first(), u"2012-12-31||2002-12-31|0"_s);
}

TEST_F(MainReportTest, SelectMembersForCertificatesAddsWaitingRowsOnce)
{
    // With the counter table empty, a selection that touched the counter would have to add a row,
    // which the count below would show.
    fib.ibTransInsert().exec(u"DELETE FROM NR_ZASW"_s);
    report->SelectMembersForCertificates();
    // Kowalski's continues his last certificate; Nowak (not marked, no validity) gets none.
    EXPECT_EQ(value(u"SELECT CAST(DATAWAZNOSCI_OD AS DATE) FROM ZASW WHERE WRK_ID = 1 AND ID <> 900"_s),
              u"2012-01-01"_s);
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31||2002-12-31|0"_s}));
    EXPECT_EQ(certificates(3), QStringList());
    // The counter is the stamps' business: the selection leaves it as it is.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM NR_ZASW"_s), u"0"_s);
    EXPECT_EQ(mark(1), u"1/1"_s);
    EXPECT_EQ(mark(2), u"1/1"_s);
    EXPECT_EQ(mark(3), u"0/0"_s);
    report->SelectMembersForCertificates();
    // Three rows: the filled one with ID 900 and one waiting certificate each for members 1 and 2.
    // The second selection finds those and adds none.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW"_s), u"3"_s);
}

TEST_F(MainReportTest, SelectMembersForCertificatesSetsOnlyTheMarksOfWaitingCertificates)
{
    // A mark left from a certificate printed since goes; a missing one is set; one already right stays.
    fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET WYDRUK1 = 1 WHERE WRK_ID IN (1, 3)"_s);
    // NULL is neither 0 nor 1, so a comparison with 0 alone would pass over this row and leave the
    // mark unset.
    fib.ibTransInsert().exec(u"UPDATE LOCALLIMITS SET WYDRUK1 = NULL WHERE WRK_ID = 2"_s);
    report->SelectMembersForCertificates();
    EXPECT_EQ(mark(1), u"1/1"_s);
    EXPECT_EQ(mark(2), u"1/1"_s);
    EXPECT_EQ(mark(3), u"0/0"_s);
}

TEST_F(MainReportTest, SelectMembersForCertificatesFailingHalfWayAddsNothing)
{
    fib.ibTransInsert().exec(u"CREATE EXCEPTION E_TEST_ZASW 'odmowa'"_s);
    // Just Żółkiewska's row is refused, so the selection fails after it has begun its work.
    fib.ibTransInsert().exec(u"CREATE TRIGGER T_TEST_ZASW FOR ZASW BEFORE INSERT AS BEGIN IF (NEW.WRK_ID = 2) THEN "
                             "EXCEPTION E_TEST_ZASW; END"_s);
    // The member list's filter box runs it by its name.
    EXPECT_TRUE(commands.run(u"SelectMembersForCertificates"_s));
    EXPECT_TRUE(ui.lastMessage().contains(u"odmowa"_s)) << ui.lastMessage().toStdString();
    // The one row left is the certificate from the fill. Kowalski's new one must not remain, and
    // neither must his second mark, or the list would offer a half-made selection.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ZASW"_s), u"1"_s);
    EXPECT_EQ(mark(1), u"1/0"_s);
}

TEST_F(MainReportTest, AddCertificateRecordRefusesTheSameValidityInAnyState)
{
    // The first pass adds the row; the second comes with another state but the same validity, and
    // adds nothing.
    for (int state : {1, 6}) {
        report->AddCertificateRecord(2, state, QDate(2012, 12, 31), QDate(2012, 1, 1), QDate(2012, 12, 31),
                                     QDate(2012, 1, 1));
        EXPECT_EQ(certificates(2), QStringList({u"2012-12-31||2002-12-31|0"_s})) << state;
    }
    // No validity: no row.
    report->AddCertificateRecord(3, 1, QDate(2002, 12, 31), QDate(2002, 12, 31), QDate(), QDate());
    EXPECT_EQ(certificates(3), QStringList());
    EXPECT_EQ(ui.messageTexts(), QStringList());
}

TEST_F(MainReportTest, CopyPrintAddsTheSelectedRowEvenWhenCancelled)
{
    Dataset& zasw = fib[u"IBTZasw"_s];
    // The copy is made of the row the certificates tab stands on, so the test first makes sure
    // that this is the printed certificate.
    ASSERT_EQ(zasw.integer(u"ID"_s), 900);
    // Yes to the question adds the copy before the file dialog appears, so closing that dialog
    // does not take it back.
    ui.queueAnswer(true);
    chooseFile(QString());
    ASSERT_TRUE(main->runCommand(u"bbZaswPrintClick"_s));
    QStringList rows = certificates(1);
    // Original and copy share the same end of validity, so they are sorted as text and the check
    // does not hang on how the query orders equal rows.
    rows.sort();
    // The copy keeps the validity and the number 17 but has its own print date and KOPIA set to 1.
    EXPECT_EQ(rows, QStringList({u"2011-12-31|17|2011-01-05|0"_s, u"2011-12-31|17|2012-11-20|1"_s}));

    // A print with No adds nothing; the run's datasets are back.
    ui.queueAnswer(false);
    chooseFile(templateFile(u"kopia.rtf"_s, "\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\ \\\\L.NR\\\\\\par\\\\ENDSCAN\\\\"));
    ASSERT_TRUE(main->runCommand(u"bbZaswPrintClick"_s));
    EXPECT_EQ(certificates(1).size(), 2);
    // One document in all: the cancelled print before this opened none.
    EXPECT_EQ(ui.openedUrls().size(), 1u);
    EXPECT_FALSE(fib[u"IBTDebts"_s].isActive());
    EXPECT_TRUE(fib[u"IBTZasw"_s].waitsForScrolling());

    // Not printed yet, and no certificates at all.
    report->SelectMembersForCertificates();
    goTo(2);
    ui.clearRecords();
    // Her certificate is still waiting and has no number yet, so there is nothing to copy.
    ASSERT_TRUE(main->runCommand(u"bbZaswPrintClick"_s));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::NotPrintedText));
    goTo(3);
    ASSERT_TRUE(main->runCommand(u"bbZaswPrintClick"_s));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::NoCertificatesText));
}

TEST_F(MainReportTest, MarksFollowTheGuard)
{
    goTo(3);
    ASSERT_TRUE(main->runCommand(u"tbWydrukClick"_s));
    EXPECT_EQ(mark(3), u"1/0"_s);
    // The list's own column must show the new mark without a reload by hand.
    EXPECT_EQ(members().text(u"LOCALWYDRUK"_s), u"1"_s);

    fib.ibTransInsert().exec(u"UPDATE USE_MODIFIED SET SWITCHER = 0"_s);
    // The command counts as run even when the guard refuses it: the refusal comes as a message,
    // and the mark stays as it was.
    ASSERT_TRUE(main->runCommand(u"tbWydrukOutClick"_s));
    EXPECT_EQ(ui.lastMessage(), app::ExSynchroDB().Message());
    EXPECT_EQ(mark(3), u"1/0"_s);
    fib.ibTransInsert().exec(u"UPDATE USE_MODIFIED SET SWITCHER = 1"_s);
    ASSERT_TRUE(main->runCommand(u"tbWydrukOutClick"_s));
    EXPECT_EQ(mark(3), u"0/0"_s);
}

TEST_F(MainReportTest, ClearingAllMarksIsAllOrNothing)
{
    fib.ibTransInsert().exec(
        u"CREATE EXCEPTION E_TEST_MARK 'odmowa'"_s);
    // Clearing fails at member 2, so member 1's mark, if already cleared, has to come back with
    // the rest.
    fib.ibTransInsert().exec(
        u"CREATE TRIGGER T_TEST_MARK FOR LOCALLIMITS BEFORE UPDATE AS BEGIN IF (NEW.WRK_ID = 2 AND "
        "NEW.WYDRUK = 0) THEN EXCEPTION E_TEST_MARK; END"_s);
    ui.queueAnswer(true);
    ASSERT_TRUE(main->runCommand(u"tbWydrukOutAllClick"_s));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::MarksErrorText));
    EXPECT_EQ(mark(1), u"1/0"_s);
    EXPECT_EQ(mark(2), u"1/0"_s);

    fib.ibTransInsert().exec(u"DROP TRIGGER T_TEST_MARK"_s);
    // Standing on the second member shows that the list returns to its place after the marks are
    // cleared, and not to the first row.
    goTo(2);
    ui.queueAnswer(true);
    ASSERT_TRUE(main->runCommand(u"tbWydrukOutAllClick"_s));
    EXPECT_EQ(ui.questionTexts().last(), QString::fromUtf8(output::ClearMarksQuestion));
    EXPECT_EQ(mark(1), u"0/0"_s);
    EXPECT_EQ(mark(2), u"0/0"_s);
    EXPECT_EQ(members().integer(u"WRK_ID"_s), 2);
}

TEST_F(MainReportTest, SingleBoxesMirrorEachOther)
{
    auto* single1 = main->findChild<QCheckBox*>(u"cbSingle1"_s);
    ASSERT_NE(single1, nullptr);
    // One click must query the list once. The other box changes along with it, and if that change
    // started a query too, the count would rise by two.
    const int runs = main->memberList->runs();
    single1->click();
    EXPECT_TRUE(main->memberPanel->cbSingle->isChecked());
    EXPECT_EQ(main->memberList->runs(), runs + 1);
    EXPECT_TRUE(main->memberList->currentQuery().distinct);
    // The same link from the other side: this box has to switch the first one off.
    main->memberPanel->cbSingle->click();
    EXPECT_FALSE(single1->isChecked());
}

TEST_F(MainReportTest, CertificateTabCommands)
{
    // Fill: a row for the current validity (and none for the fee period it covers already).
    goTo(2);
    ASSERT_TRUE(main->runCommand(u"bbZaswFillClick"_s));
    // The current validity and the paid fee both cover 2012, so filling from the two gives a
    // single row.
    EXPECT_EQ(certificates(2), QStringList({u"2012-12-31||2002-12-31|0"_s}));
    EXPECT_EQ(fib[u"IBTZasw"_s].rowCount(), 1);

    ui.queueAnswer(false);
    ASSERT_TRUE(main->runCommand(u"bbZaswDelClick"_s));
    EXPECT_EQ(certificates(2).size(), 1);
    ui.queueAnswer(true);
    ASSERT_TRUE(main->runCommand(u"bbZaswDelClick"_s));
    EXPECT_EQ(ui.questionTexts().last(), QString::fromUtf8(output::DeleteCertificateQuestion));
    EXPECT_EQ(certificates(2), QStringList());

    // The edit button waits for the side records' dialog.
    EXPECT_FALSE(commands.has(u"bbZaswEditClick"_s));
    QString state;
    // The button's command exists only while this one is registered. The handler notes the
    // dataset's state at the moment it is called, which shows that the record was put into editing
    // before the dialog's turn.
    commands.add(QString::fromLatin1(output::CertificateEditCommand), [&] {
        state = fib[u"IBTZasw"_s].state() == Dataset::State::Edit ? u"edit"_s : u"browse"_s;
    });
    goTo(1);
    ASSERT_TRUE(main->runCommand(u"bbZaswEditClick"_s));
    EXPECT_EQ(state, u"edit"_s);

    // The toolbar's print-buffer buttons forward to the print buffer's commands once they exist.
    EXPECT_FALSE(commands.has(u"tbToPrintAddClick"_s));
    int added = 0;
    commands.add(u"mmiPrintBufferAddClick"_s, [&] { ++added; });
    ASSERT_TRUE(main->runCommand(u"tbToPrintAddClick"_s));
    EXPECT_EQ(added, 1);
    // The forwarding button depends on its target all the time, not just at the start: with the
    // target gone it is unavailable again.
    commands.remove(u"mmiPrintBufferAddClick"_s);
    EXPECT_FALSE(commands.has(u"tbToPrintAddClick"_s));
}

// The template functions, each evaluated as a template would call it, on the current member.
class FunctionsTest : public MainReportTest {
protected:
    // Evaluates one expression with the report's variables and functions and the main window's
    // datasets, without a template file. Functions that read the current member therefore depend
    // on where the list stands.
    QString eval(const QString& expression)
    {
        const data::ReportDataSetList datasets(
            std::vector<Dataset*>(main->ReportDataSets.begin(), main->ReportDataSets.end()));
        return rep::EvaluateExpression(report->RepRTF, expression, datasets.list()).text;
    }
};

TEST_F(FunctionsTest, ListOrderAndCounts)
{
    const char* const names[] = {"DatePL",     "DateToPL",    "DateCurrPL", "NrZasw",    "NrCert",    "next2",
                                 "miasto",     "dlaIzby",     "dlaIzby2",   "izba",      "kodpocztowy", "ulica",
                                 "kontoOk",    "kontoKr",     "wplKwota",   "wplDostep", "saldoRelv", "saldoNarv",
                                 "wplOkresOd", "wplOkresDo",  "addDays",    "nextScan",  "dataWaznosciOd", "slownie"};
    // The count is asserted first because the loop below indexes the list up to 23.
    ASSERT_EQ(report->RepUDFList.Count(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(report->RepUDFList.Functions(i).Name(), QString::fromLatin1(names[i]));
}

TEST_F(FunctionsTest, TextsOfTheMemberAndTheChamber)
{
    // The run supplies what the functions read, so each member is prepared after the list has
    // moved to him and finished before it moves on.
    report->PrepareTemplateReport();
    EXPECT_EQ(eval(u"kontoOk()"_s), u"12 1020 1026 0000 4202 7000 1234"_s);
    EXPECT_EQ(eval(u"DateToPL()"_s), u"31 grudnia 2012"_s);
    EXPECT_EQ(eval(u"DatePL({2012-05-07})"_s), u"7 maja 2012"_s);
    // With a second argument the date follows that pattern; without it the month is written out in
    // Polish.
    EXPECT_EQ(eval(u"DatePL(A.DATAWAZNOSCI,\"dd.mm.yyyy\")"_s), u"31.12.2012"_s);
    EXPECT_EQ(eval(u"addDays(A.DATAWAZNOSCI,-1)"_s), u"2012-12-30"_s);
    EXPECT_EQ(eval(u"addDays(A.DATAWAZNOSCI,0)"_s), u"2012-12-31"_s);
    EXPECT_EQ(eval(u"dlaIzby()"_s), u"Mazowieckiej"_s);
    EXPECT_EQ(eval(u"dlaIzby2()"_s), u"MAZOWIECKIEJ"_s);
    EXPECT_EQ(eval(u"miasto()"_s), u"Warszawa"_s);
    EXPECT_EQ(eval(u"ulica()"_s), u"ul. Inżynierska 1"_s);
    // As the payments tab shows it: a fee is a charge.
    EXPECT_EQ(eval(u"wplKwota()"_s), u"-21474836,47 zł"_s);
    // The grosze are written as a fraction of 100 and not in words. A text with a decimal point,
    // as in the next call, is taken as an amount too.
    EXPECT_TRUE(eval(u"slownie(G.KWOTA)"_s).endsWith(u"zł., 47/100"_s)) << eval(u"slownie(G.KWOTA)"_s).toStdString();
    EXPECT_TRUE(eval(u"slownie(\"12.30\")"_s).endsWith(u"zł., 30/100"_s)) << eval(u"slownie(\"12.30\")"_s).toStdString();
    // Asking for the number does not take one: the counter still stands at the filled 41.
    EXPECT_EQ(eval(u"NrZasw()"_s), u"41"_s);
    report->FinishTemplateReport();

    goTo(2);
    report->PrepareTemplateReport();
    // The number goes through the same grouping although it has just five digits: "12", then
    // "345", then the spaces between groups that stay empty. Six separators in all, one inside and
    // five behind.
    EXPECT_EQ(eval(u"kontoOk()"_s), u"12 345     "_s);
    // The braces make the result a date literal, the form DatePL takes above, so it can be used
    // inside another expression.
    EXPECT_EQ(eval(u"dataWaznosciOd()"_s), u"{2012-01-01}"_s);
    report->FinishTemplateReport();
    goTo(3);
    report->PrepareTemplateReport();
    // With no account at all the six separators are what is left.
    EXPECT_EQ(eval(u"kontoOk()"_s), u"      "_s);
    report->FinishTemplateReport();
}

TEST_F(FunctionsTest, BalancesAndCounters)
{
    // Zero and a negative balance both print as "0 zł"; a positive one gets two decimals.
    const struct {
        const char* amount;
        const char* expected;
    } balances[] = {{"0", "0 zł"}, {"-3", "0 zł"}, {"12.5", "12,50 zł"}};
    for (const auto& b : balances) {
        fib.ibTransInsert().exec(u"UPDATE OR INSERT INTO SALDO (WRK_ID, KWOTA) VALUES (1, %1) MATCHING (WRK_ID)"_s
                                     .arg(QString::fromLatin1(b.amount)));
        // The dataset was read before the row changed, so without the refresh the function would
        // return the previous balance.
        fib[u"IBTSaldo"_s].refresh();
        EXPECT_EQ(eval(u"saldoRelv()"_s), QString::fromUtf8(b.expected)) << b.amount;
    }
    // An empty counter starts at 1; each call takes a new number.
    fib.ibTransInsert().exec(u"DELETE FROM NR_CERT"_s);
    EXPECT_EQ(eval(u"NrCert()"_s), u"1"_s);
    EXPECT_EQ(eval(u"NrCert()"_s), u"2"_s);

    // Two desks take numbers one after the other, never the same.
    platform::Connection other;
    other.params() = fib.ibdGalmo.params();
    other.open();
    platform::Transaction& desk = other.transaction(u"ibTrans"_s);
    desk.start();
    EXPECT_EQ(MainReport::NextCounterValue(desk, u"NR_CERT"_s), 3);
    // The commit releases the counter's row. Before it, the next call from this side would run
    // into the other desk's open transaction.
    desk.commit();
    EXPECT_EQ(eval(u"NrCert()"_s), u"4"_s);
}

TEST_F(MainReportTest, TwoDesksNeverTakeTheSameNumber)
{
    // Desk A holds its increment uncommitted while desk B asks for the next number: B waits for A
    // and then either takes the following number or is refused; it never takes A's.
    platform::Transaction& a = fib.ibTransInsert();
    a.start();
    const qint64 first = MainReport::NextCounterValue(a, u"NR_ZASW"_s);
    std::atomic<qint64> second{0};
    std::atomic<bool> refused{false};
    // Copied before the thread starts, so desk B does not touch the fixture's connection, which
    // belongs to this thread.
    const platform::ConnectionParams params = fib.ibdGalmo.params();
    std::thread deskB([&] {
        // Qt allows a database connection to be used just from the thread that created it, so desk
        // B builds, opens and closes its own in here.
        platform::Connection other(u"deskB"_s);
        other.params() = params;
        // An exception that left the thread function would end the whole program. It is caught and
        // kept as a flag, since being refused is one of the two permitted outcomes.
        try {
            other.open();
            platform::Transaction& b = other.transaction(u"deskB"_s);
            b.start();
            second = MainReport::NextCounterValue(b, u"NR_ZASW"_s);
            b.commit();
        } catch (const std::exception&) {
            refused = true;
        }
        other.close();
    });
    // Gives desk B time to reach the locked row. If B is slower than that, it meets the committed
    // 42 and the checks below hold just the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    a.commit();
    // The thread writes to locals of this test, so it has to be over before they are read or go
    // out of scope.
    deskB.join();
    EXPECT_EQ(first, 42);
    EXPECT_NE(second.load(), first);
    // If B was refused, its increment never took place and the counter stays at A's 42; its result
    // is then still 0, which also differs from 42.
    EXPECT_EQ(counter(), refused ? 42 : 43);
    if (!refused) {
        EXPECT_EQ(second.load(), 43);
    }
}

TEST_F(MainReportTest, PortalLetterAddressesTheMemberByTheLastLetterOfTheNames)
{
    fib.ibTransInsert().exec(u"INSERT INTO PORTAL_USERS (ID, WRK_ID, ACT, START_PASSWORD) VALUES (7, 2, 0, 'Start-Ż1')"_s);
    goTo(2);
    // The portal account was inserted behind the dataset's back, so it is read again before the
    // letter uses the password.
    fib[u"IBTPortalInfo"_s].refresh();
    chooseFile(templateFile(u"haslo.rtf"_s, "\\\\SEX\\\\;\\\\City\\\\;\\\\A.NR_IDENT\\\\;\\\\M.START_PASSWORD\\\\\\par"));
    // The form of address follows the names passed in: "Zofia" ends in "a" and gives "A", where
    // Jan got "M" above.
    ASSERT_TRUE(records::printPortalLetter(*main, u"Zofia"_s)) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    ASSERT_EQ(ui.openedUrls().size(), 1u);
    const QString text = asText();
    EXPECT_TRUE(text.contains(u"A;Warszawa;QEV/0002;Start-Ż1"_s)) << text.toStdString();
    EXPECT_EQ(counter(), 41); // no certificate numbering
    // The mark for printing is untouched: the letter shares the report engine with the
    // certificates but not their stamping.
    EXPECT_EQ(mark(2), u"1/0"_s);

    // Here a cancelled dialog is reported as false, so the caller can tell that no letter was
    // made, and no further document is opened.
    chooseFile(QString());
    EXPECT_FALSE(records::printPortalLetter(*main, u"Zofia"_s));
    EXPECT_EQ(ui.openedUrls().size(), 1u);
}
