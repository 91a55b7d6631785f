// The print buffer, the cash-receipt confirmation and the CSV and web-text exports against a fresh
// local database, through the main window's commands; documents read back through LibreOffice.
#include "output/CashReceipt.h"
#include "output/CsvExport.h"
#include "output/Exports.h"
#include "output/MainReport.h"
#include "output/PrintBuffer.h"
#include "output/SpreadsheetExport.h"
#include "output/TfmExportXLS.h"

#include "app/ConstDB.h"
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"
#include "tests/data/FibTestSupport.h"
#include "tests/output/OutputFixture.h"
#include "platform/WholeFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QCheckBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

// Three members in short-number order Żółć (2), Kowalski (1), O'Neill (3); Nowak (4) is struck off,
// Zagraniczny (5) a cross-border member: both are outside the web-page list.
const char* const Fill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, TYTUL, REJON, STAN, PESEL, DATAURODZENIA, "
    "DATAWAZNOSCI, DATAWAZNOSCI_OD, DATAZAW_OD, DATAZAW_DO, KONTO_OK, KONTO_KR, OBWOD, TRANSGR, IMIEOJCA, OBYWATELSTWO, "
    "DATADODANIA, GRUPA) VALUES (1, 'QEV/0001 ', '0002', 'Kowalski', 'Jan', 1, 1, 1, '123', '1970-05-06', '2012-12-31', "
    "'2012-01-01', '2002-12-31', '2002-12-31', '12102010260000420270001234', '55', 3, 0, 'Jan;Maria', 'polskie \"PL\"', "
    "'2001-02-03 10:11:12', 'A1')",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, DATAWAZNOSCI, DATAWAZNOSCI_OD, DATAZAW_OD, "
    "DATAZAW_DO, KONTO_OK, TRANSGR) VALUES (2, 'QEV/0002', '0001', 'Żółć', 'Łukasz', 1, '2002-12-31', '2002-12-31', "
    "'2011-02-03', '2011-04-05', '99', 0)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, UWAGI, TRANSGR) VALUES (3, 'QEV/0003', "
    "'0003', 'O''Neill', 'Anna', 1, 'a', 0)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, TRANSGR) VALUES (4, 'QEV/0004', '0004', "
    "'Nowak', 'Piotr', 5, 0)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, TRANSGR) VALUES (5, 'QEV/0005', '0005', "
    "'Zagraniczny', 'Karl', 1, 1)",
    "INSERT INTO DADR (WRK_ID, KOD, MIEJSCOWOSC, ULICA) VALUES (1, '30-001', 'Kraków', 'Źródlana')",
    "INSERT INTO DADR (WRK_ID, KOD, MIEJSCOWOSC, ULICA) VALUES (2, '80-001', 'Gdańsk', 'Łąkowa')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, WYCIAG) "
    "VALUES (501, 1, '2012-01-10', 150.5, '2002-12-31', '2002-12-31', 9, 'o', '1', 'KASA')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, WYCIAG) "
    "VALUES (502, 1, '2012-01-11', 20, '2002-12-31', '2002-12-31', 9, 'o', '1', 'KASA')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, WYCIAG) "
    "VALUES (503, 2, '2012-01-12', 30, '2002-12-31', '2002-12-31', 9, 'o', '1', 'KASA')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, WYCIAG) "
    "VALUES (504, 2, '2012-01-13', 40, '2002-12-31', '2002-12-31', 9, 'o', '1', 'KASA')",
    "UPDATE NR_KP SET NR = 7",
    // Old data: payment 504 was numbered twice.
    "INSERT INTO NR_KP_WPLATY (NR, ID_WPLATY) VALUES (5, 504)",
    "INSERT INTO NR_KP_WPLATY (NR, ID_WPLATY) VALUES (3, 504)",
    // Another user's buffer.
    "INSERT INTO BUFOR_WYDRUKU (WRK_ID, USERNAME) VALUES (2, 'kasia')",
};

// The fixture shares one local database, filled once for the suite, and gives every test its own
// connection, window and open print buffer. SetUp takes back the buffer rows, receipt numbers and
// counter left by earlier tests, but not payments or members, so a test that changes those must
// clean up itself. Tests run the window's commands by name, answer dialogs through the scripted
// user interface, and then check the tables, the messages and the files made. SetUp ends on member
// 1, which the commands for the current member rely on.
class ExportsTest : public outputtest::OutputFixture {
protected:
    static void SetUpTestSuite()
    {
        database = testsupport::freshLocalDatabase(u"exports"_s);
        data::TdmFib fill;
        fill.Connect(database, fibtest::localParams());
        // The statements run in array order, members before the addresses and payments that carry
        // their ids.
        for (const char* sql : Fill)
            fill.ibTransInsert().exec(QString::fromUtf8(sql));
        // The filling connection is closed here; each test then connects to the same database
        // through its own fib.
        fill.Disconnect();
    }

    void SetUp() override
    {
        fib.Connect(database, fibtest::localParams());
        // Each test starts from the filled register: its own writes are taken back.
        fib.ibTransInsert().exec(u"DELETE FROM BUFOR_WYDRUKU WHERE USERNAME <> 'kasia'"_s);
        // Payment 504 keeps its two old numbers, 5 and 3, because a test expects the lower one to
        // be picked.
        fib.ibTransInsert().exec(u"DELETE FROM NR_KP_WPLATY WHERE ID_WPLATY <> 504"_s);
        // With the counter back at 7 the next number given is 8, which lets the receipt tests
        // compare with fixed numbers whatever ran before them.
        fib.ibTransInsert().exec(u"UPDATE NR_KP SET NR = 7"_s);
        openWindow(u"exports"_s, database);
        main->ConstIni.Login = u"o'brien"_s;
        main->ConstIni.UserFirstName = u"Grażyna"_s;
        main->ConstIni.UserSurname = u"Kasjerska"_s;
        output::RegisterExports(*main, fib, nullptr, *report);
        // The dataset shows the rows of one user, so the name has to be set before it opens, and
        // from the same login the commands write under.
        buffer().setParam(u"USERNAME"_s, main->ConstIni.Login);
        buffer().open();
        goTo(1);
    }

    // A file that cannot be opened reads as empty, so a test comparing two files must first make
    // sure that the expected one is not empty.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // This is the dataset behind the window's buffer grid: a click on a grid title changes the
    // order read from it here.
    Dataset& buffer() { return fib[u"IBTWorkersPrint"_s]; }
    bool run(const char* command) { return main->runCommand(QString::fromLatin1(command)); }

    // "user:member" of every buffer row, ordered.
    QStringList bufferRows()
    {
        QStringList out;
        // The table is read past the dataset, which is bound to one login, so that other users'
        // rows are seen as well.
        QSqlQuery q(fib.ibTrans().database());
        q.exec(u"SELECT USERNAME, WRK_ID FROM BUFOR_WYDRUKU ORDER BY USERNAME, WRK_ID"_s);
        while (q.next())
            out << q.value(0).toString() + u':' + q.value(1).toString();
        return out;
    }
    QStringList shownBuffer(const QString& field = u"NAZWISKO"_s)
    {
        QStringList out;
        // All rows are fetched first, so that the row count below covers the whole result and not
        // just a part already loaded.
        buffer().fetchAll();
        const int index = buffer().fieldIndex(field);
        for (int row = 0; row < buffer().rowCount(); ++row)
            out << buffer().valueAt(row, index).toString();
        return out;
    }

    QStringList filesIn(const QString& dir)
    {
        // Hidden files are listed too, so a temporary file left beside a target is noticed.
        // Directories are not listed.
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // It is static because SetUpTestSuite fills the database once and every test's SetUp connects
    // to it.
    static inline QString database;
};

// ---- the print buffer ---------------------------------------------------------------------------

TEST_F(ExportsTest, BufferKeepsDuplicatesRemovesBothAndClearsOnlyTheUsersRows)
{
    // The login is bound, never pasted: o'brien works.
    ASSERT_TRUE(run("tbToPrintAddClick")) << ui.lastMessage().toStdString();
    // Member 1 is already in the buffer and is added again with the rest of the list, which makes
    // two rows for that member and one row more than the list has.
    ASSERT_TRUE(run("mmiPrintBufferAddAllClick")) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    const int listed = members().rowCount();
    EXPECT_EQ(bufferRows().count(u"o'brien:1"_s), 2);
    EXPECT_EQ(bufferRows().filter(u"o'brien:"_s).size(), listed + 1);
    EXPECT_EQ(shownBuffer().size(), listed + 1);

    // Removing the member removes both of its rows; the grid stays on a row.
    ASSERT_TRUE(buffer().locate(u"WRK_ID"_s, {1}));
    ASSERT_TRUE(run("tbToPrintDelClick"));
    EXPECT_EQ(bufferRows().count(u"o'brien:1"_s), 0);
    // Of the listed + 1 rows the two of member 1 are gone, which leaves listed - 1.
    EXPECT_EQ(shownBuffer().size(), listed - 1);
    EXPECT_GE(buffer().currentRow(), 0);

    // Clearing leaves kasia's buffer alone.
    ASSERT_TRUE(run("tbToPrintDelAllClick"));
    EXPECT_EQ(bufferRows(), QStringList({u"kasia:2"_s}));
    EXPECT_TRUE(shownBuffer().isEmpty());
}

// The clicks are sent through the header's own signal, so the test covers the connection to the
// sort handler as well as the sorting.
TEST_F(ExportsTest, BufferTitleClickSortsAndMarksTheColumnExceptInTheNationalOffice)
{
    ASSERT_TRUE(run("mmiPrintBufferAddAllClick"));
    QHeaderView* header = main->dbgPrintBuffer->horizontalHeader();
    QAbstractItemModel* model = main->dbgPrintBuffer->model();
    // A wrong column count stops the test here, before the loop and the clicks use fixed column
    // indexes.
    ASSERT_EQ(model->columnCount(), 5);
    QStringList titles;
    for (int c = 0; c < 5; ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({u"Nr"_s, u"Pesel"_s, u"Imiona"_s, u"Nazwisko"_s, u"Imię ojca"_s}));

    // "Nazwisko" in Polish order; "Nr" by the short number, not the number's text.
    emit header->sectionClicked(3);
    EXPECT_EQ(shownBuffer(), QStringList({u"Kowalski"_s, u"O'Neill"_s, u"Żółć"_s}));
    EXPECT_TRUE(model->headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    emit header->sectionClicked(0);
    // By the text of the number Kowalski's QEV/0001 would come first; the short numbers 0001, 0002
    // and 0003 put Żółć ahead of him.
    EXPECT_EQ(shownBuffer(), QStringList({u"Żółć"_s, u"Kowalski"_s, u"O'Neill"_s}));
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    // The bold mark moves with the sort: the column sorted before must lose it.
    EXPECT_FALSE(model->headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // The type is changed while the window is open, and the next click must already obey it: the
    // order stays by "Nr" and the bold mark stays on that column.
    main->ConstIni.AppType = u"BK"_s;
    emit header->sectionClicked(3);
    EXPECT_EQ(shownBuffer(), QStringList({u"Żółć"_s, u"Kowalski"_s, u"O'Neill"_s}));
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    // Nor do the commands touch the local buffer there.
    EXPECT_TRUE(run("mmiPrintBufferClearClick"));
    // The command reports success yet deletes nothing, so the table still holds as many of this
    // user's rows as the grid shows.
    EXPECT_EQ(bufferRows().filter(u"o'brien:"_s).size(), shownBuffer().size());
}

// The print walks the buffer while addresses, payments and other detail datasets follow it instead
// of the member list. The test records the links and positions beforehand and compares them after
// a good run and after a failing one.
TEST_F(ExportsTest, BufferPrintFollowsTheBufferAndRestoresEveryLink)
{
    // Members 2 and 1 go into the buffer, then the list is left on member 3, who is not in it, and
    // the buffer on its second row. A print that forgot to restore either position would be seen.
    goTo(2);
    ASSERT_TRUE(run("mmiPrintBufferAddClick"));
    goTo(1);
    ASSERT_TRUE(run("mmiPrintBufferAddClick"));
    goTo(3);
    buffer().moveTo(1);
    // Gives the name of each detail dataset's master, or "-" where there is none, so that two
    // lists can be compared.
    const auto masters = [this] {
        QStringList out;
        for (const char* name : {"IBTDAdr", "IBTWplaty", "IBTPortalInfo", "IBTZasw", "IBTDebts"})
            out << (fib[QString::fromLatin1(name)].master() ? fib[QString::fromLatin1(name)].master()->name() : u"-"_s);
        return out;
    };
    const QStringList before = masters();

    // Cancelled: nothing made, nothing moved.
    chooseFile(QString());
    ASSERT_TRUE(run("mmiPrintBufferTemplateClick"));
    EXPECT_TRUE(ui.openedUrls().empty());

    chooseFile(templateFile(u"bufor.rtf"_s,
                            "\\\\SCAN(A)\\\\\\par\n"
                            "\\\\A.NAZWISKO\\\\ \\\\SEX\\\\: \\\\B.MIEJSCOWOSC\\\\ "
                            "\\\\SCAN(G)\\\\wp\\'b3ata \\\\FNUM(G.KWOTA,2)\\\\ \\\\ENDSCAN\\\\\\par\n"
                            "\\\\ENDSCAN\\\\\\par"));
    // The template nests a payment loop inside the buffer loop, so each member's payments must be
    // read again for every buffer row.
    ASSERT_TRUE(run("mmiPrintBufferTemplateClick")) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    ASSERT_EQ(ui.openedUrls().size(), 1u);
    const QString text = asText();
    // The payments of a member come newest first, 504 before 503, and amounts are printed with two
    // decimals and a comma.
    EXPECT_TRUE(text.contains(u"Żółć M: Gdańsk wpłata 40,00 wpłata 30,00"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Kowalski M: Kraków wpłata 20,00 wpłata 150,50"_s)) << text.toStdString();
    // O'Neill is the list's current member, so his name here would mean that the print followed
    // the list and not the buffer.
    EXPECT_FALSE(text.contains(u"O'Neill"_s)) << text.toStdString();

    EXPECT_EQ(masters(), before);
    EXPECT_EQ(buffer().currentRow(), 1);
    EXPECT_EQ(members().integer(u"WRK_ID"_s), 3);
    // The address dataset must go back to waiting for scrolling to end, and the debts dataset must
    // be closed again after the run.
    EXPECT_TRUE(fib[u"IBTDAdr"_s].waitsForScrolling());
    EXPECT_FALSE(fib[u"IBTDebts"_s].isActive());
    // The payments may still have a reread pending, so it is forced before their state is read.
    // Member 3 has no payments in the filled data, so an empty dataset is also right.
    fib[u"IBTWplaty"_s].flushPendingReread();
    EXPECT_TRUE(fib[u"IBTWplaty"_s].isEmpty() || fib[u"IBTWplaty"_s].integer(u"WRK_ID"_s) == 3);

    // An engine error leaves everything restored too.
    chooseFile(templateFile(u"zly.rtf"_s, "\\\\SCAN(Q)\\\\x\\\\ENDSCAN\\\\"));
    EXPECT_FALSE(run("mmiPrintBufferTemplateClick"));
    EXPECT_FALSE(ui.lastMessage().isEmpty());
    // The links are compared with the list taken before the first print, so a loss in either run
    // would show.
    EXPECT_EQ(masters(), before);
    EXPECT_TRUE(fib[u"IBTDAdr"_s].waitsForScrolling());
    EXPECT_FALSE(fib[u"IBTDebts"_s].isActive());
    EXPECT_EQ(buffer().currentRow(), 1);
    // The flag must be cleared on the error path as well as after a finished print.
    EXPECT_FALSE(report->RunInProgress());
}

// ---- cash receipts ------------------------------------------------------------------------------

TEST_F(ExportsTest, ReceiptNumbersAPaymentOnceAndPrintsTheIssuer)
{
    // The template is copied under the file name that the command looks for in the program's
    // folder; without it the command gives a message and makes no document.
    write(QDir(folder).filePath(QString::fromLatin1(output::ReceiptTemplateName)),
          read(testsupport::sourceDir() + u"/output/potwierdzenieKP.rtf"_s));
    Dataset& payments = fib[u"IBTWplaty"_s];
    ASSERT_TRUE(payments.locate(u"ID"_s, {502}));
    // The row is remembered because printing must leave the payment grid where the clerk had it.
    const int position = payments.currentRow();

    // No: nothing numbered, nothing made.
    ui.queueAnswer(false);
    ASSERT_TRUE(run("bbWydrukKPClick"));
    EXPECT_EQ(ui.questionTexts().last(), QString::fromUtf8(output::ReceiptQuestion));
    // The refusal comes before any number is taken, so the counter still stands at 7.
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"7"_s);
    EXPECT_TRUE(ui.openedUrls().empty());

    ui.queueAnswer(true);
    ASSERT_TRUE(run("bbWydrukKPClick")) << ui.lastMessage().toStdString();
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"8"_s);
    // LIST joins all numbers of the payment, so a second row would read as two numbers and fail
    // against a plain 8.
    EXPECT_EQ(value(u"SELECT LIST(NR) FROM NR_KP_WPLATY WHERE ID_WPLATY = 502"_s), u"8"_s);
    EXPECT_EQ(payments.currentRow(), position);
    const QString text = asText();
    // The printed number carries the current year after a slash, as in 8/2030 for a receipt made
    // in 2030.
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(text.contains(u"KP nr 8/"_s + year)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Wpłacający: Kowalski Jan, nr QEV/0001"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Potwierdzenie wpłaty gotówkowej"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Kraków"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Kwota: 20,00 zł"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Wystawił(a): Grażyna Kasjerska"_s)) << text.toStdString();

    // The reprint shows the same number.
    ui.queueAnswer(true);
    ASSERT_TRUE(run("bbWydrukKPClick"));
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"8"_s);
    // The stored number is found again on the second print, so neither another row nor another
    // counter step is made.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM NR_KP_WPLATY WHERE ID_WPLATY = 502"_s), u"1"_s);

    // An amount with grosze keeps them.
    ASSERT_TRUE(payments.locate(u"ID"_s, {501}));
    ui.queueAnswer(true);
    ASSERT_TRUE(run("bbWydrukKPClick"));
    const QString second = asText();
    EXPECT_TRUE(second.contains(u"KP nr 9/"_s + year)) << second.toStdString();
    EXPECT_TRUE(second.contains(u"Kwota: 150,50 zł"_s)) << second.toStdString();
}

// An existing number is returned without touching the counter, and a number once given stays with
// its payment even when no document could be made.
TEST_F(ExportsTest, ReceiptTakesTheLowestOldNumberAndKeepsANumberWhenTheTemplateIsMissing)
{
    platform::Transaction& tx = fib.ibdGalmo.transaction(u"receipts"_s);
    // Payment 504 has the numbers 5 and 3 from the filled data: the lower is returned and the
    // counter stays at 7.
    EXPECT_EQ(output::ReceiptNumber(tx, 504), 3);
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"7"_s);

    // No template beside the program: said so, the number stays the payment's.
    goTo(2);
    Dataset& payments = fib[u"IBTWplaty"_s];
    ASSERT_TRUE(payments.locate(u"ID"_s, {503}));
    ui.queueAnswer(true);
    ASSERT_TRUE(run("bbWydrukKPClick"));
    EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8(output::ReceiptTemplateMissingText))) << ui.lastMessage().toStdString();
    EXPECT_TRUE(ui.openedUrls().empty());
    // The failed print had already stored number 8. Asking again returns that same 8, and the
    // counter does not move on to 9.
    EXPECT_EQ(output::ReceiptNumber(tx, 503), 8);
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"8"_s);
}

// Another desk deletes, cancels or changes the payment the grid shows while the clerk prints its
// confirmation: one that is no longer a valid cash payment onto the balance takes no number and
// makes no document; one that still is prints as it now stands.
TEST_F(ExportsTest, ReceiptIsNumberedOnlyForThePaymentAsItStandsWhenNumbered)
{
    write(QDir(folder).filePath(QString::fromLatin1(output::ReceiptTemplateName)),
          read(testsupport::sourceDir() + u"/output/potwierdzenieKP.rtf"_s));
    // A second connection plays the other desk, so its changes reach the database without the
    // window's datasets taking part.
    data::TdmFib there;
    there.Connect(database, fibtest::localParams());
    const QString gone = QString::fromUtf8(output::ReceiptPaymentGoneText);
    const QString changed = QString::fromUtf8(output::ReceiptPaymentChangedText);
    struct Case {
        const char* name;
        const char* other; // %1: the payment
        QString message;   // empty: printed
        const char* counter;
    };
    // The one case that prints comes last: the first three must leave the counter at 7, and the
    // last one moves it to 8. A printing case placed earlier would change the counts expected
    // after it.
    const Case cases[] = {
        {"deleted", "DELETE FROM WPLATY WHERE ID = %1", gone, "7"},
        {"cancelled", "UPDATE WPLATY SET VALID = '0' WHERE ID = %1", changed, "7"},
        {"booked from a statement instead", "UPDATE WPLATY SET WYCIAG = 'W3/2026' WHERE ID = %1", changed, "7"},
        {"its title changed", "UPDATE WPLATY SET UWAGI = 'Składka za marzec' WHERE ID = %1", QString(), "8"},
    };
    goTo(3);
    Dataset& payments = fib[u"IBTWplaty"_s];
    int id = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ids run from 601 to 604, a new payment for each case, clear of the filled ones and
        // easy to delete as a range.
        ++id;
        there.ibTransInsert().exec(u"INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, "
                                   "VALID, WYCIAG, UWAGI) VALUES (%1, 3, '2026-03-02', 77, '2002-12-31', '2002-12-31', 9, "
                                   "'o', '1', 'KASA', 'Wpłata')"_s.arg(id));
        // The grid has to load the new payment while it is still valid; the other desk's change
        // below comes after this reading, so the grid shows an outdated row when the clerk prints.
        payments.refresh();
        ASSERT_TRUE(payments.locate(u"ID"_s, {id}));
        there.ibTransInsert().exec(QString::fromUtf8(c.other).arg(id));
        // Messages and opened documents of the case before are dropped, so the counts below belong
        // to this case alone.
        ui.clearRecords();
        ui.queueAnswer(true);
        platform::beginUserAction(); // the clerk's click
        ASSERT_TRUE(run("bbWydrukKPClick"));
        EXPECT_EQ(ui.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), QString::fromLatin1(c.counter));
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM NR_KP_WPLATY WHERE ID_WPLATY = %1"_s.arg(id)),
                  c.message.isEmpty() ? u"1"_s : u"0"_s);
        EXPECT_EQ(ui.openedUrls().size(), c.message.isEmpty() ? 1u : 0u);
        if (c.message.isEmpty()) {
            const QString text = asText();
            EXPECT_TRUE(text.contains(u"KP nr 8/"_s)) << text.toStdString();
            // The new title in the document shows that the payment was read again, as the grid
            // still held "Wpłata".
            EXPECT_TRUE(text.contains(u"Tytułem: Składka za marzec"_s)) << text.toStdString();
        }
    }
    // SetUp does not delete payments, so these would stay with member 3 for the tests that follow.
    // The number rows go first, then the payments they point to.
    there.ibTransInsert().exec(u"DELETE FROM NR_KP_WPLATY WHERE ID_WPLATY > 600"_s);
    there.ibTransInsert().exec(u"DELETE FROM WPLATY WHERE ID > 600"_s);
    there.Disconnect();
}

// Two real connections ask for numbers at the same time, first for two payments and then for one
// and the same, which checks that the counter and the stored numbers stay in step.
TEST_F(ExportsTest, TwoDesksNumberDistinctPaymentsWithoutGapsAndOnePaymentOnce)
{
    const platform::ConnectionParams params = fib.ibdGalmo.params();
    // Runs ReceiptNumber once on each of two desks, one thread per desk, and returns both numbers
    // in desk order. A desk that failed leaves its number at 0.
    const auto desks = [&params](qint64 paymentA, qint64 paymentB) {
        std::atomic<qint64> numbers[2] = {0, 0};
        std::atomic<int> failures{0};
        const qint64 payments[2] = {paymentA, paymentB};
        std::vector<std::thread> threads;
        for (int desk = 0; desk < 2; ++desk)
            threads.emplace_back([&, desk] {
                // The connection is made, used and closed inside its thread, because Qt's database
                // connections belong to the thread that created them. Each has its own name.
                platform::Connection connection(u"desk"_s + QString::number(desk));
                connection.params() = params;
                try {
                    connection.open();
                    numbers[desk] = output::ReceiptNumber(connection.transaction(u"desk"_s + QString::number(desk)),
                                                          payments[desk]);
                } catch (const std::exception&) {
                    // An exception that left the thread function would end the whole program, so
                    // it is counted here and checked after the threads are done.
                    ++failures;
                }
                connection.close();
            });
        // Both threads must end before the results are read and before the local variables they
        // refer to go out of scope.
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0);
        return std::pair<qint64, qint64>(numbers[0].load(), numbers[1].load());
    };
    const auto [a, b] = desks(501, 502);
    // Which desk comes first is open, so the smaller and the larger number are checked: together
    // they must be 8 and 9, with no gap and no repeat.
    EXPECT_EQ(std::min(a, b), 8);
    EXPECT_EQ(std::max(a, b), 9);
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"9"_s);

    // Both desks must get one and the same number, and the counter goes from 9 to 10, a single
    // step for the two calls.
    const auto [c, d] = desks(503, 503);
    EXPECT_EQ(c, d);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM NR_KP_WPLATY WHERE ID_WPLATY = 503"_s), u"1"_s);
    EXPECT_EQ(value(u"SELECT NR FROM NR_KP"_s), u"10"_s);
}

// ---- CSV and web text ---------------------------------------------------------------------------

TEST_F(ExportsTest, CsvOfTheWholeListMatchesTheGoldenFile)
{
    const QString target = QDir(folder).filePath(u"czlonkowie.csv"_s);
    chooseFile(target);
    ASSERT_TRUE(run("mmiExportCSVClick"));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::ExportCountText) + QString::number(members().rowCount()));
    const QByteArray golden = read(testsupport::fixturePath(u"output/czlonkowie.csv"_s));
    // Without this check a missing golden file and a missing export would both read as empty and
    // compare as equal.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(read(target), golden) << read(target).toStdString();
    // No second file with that name in it may remain, hidden ones included, so anything written on
    // the way to the target must be gone.
    EXPECT_EQ(filesIn(folder).filter(u"czlonkowie"_s), QStringList({u"czlonkowie.csv"_s}));
}

// Quotes are put around a value that holds a semicolon, a quotation mark or a line break. Inner
// quotation marks are doubled, so cytat "x" becomes "cytat ""x""", while an apostrophe and an
// empty value stay as they are.
TEST_F(ExportsTest, CsvFieldsAreQuotedOnlyWhereTheyWouldShiftColumns)
{
    const struct {
        const char* value;
        const char* field;
    } cases[] = {
        {"O'Neill", "O'Neill"},
        {"a;b", "\"a;b\""},
        {"cytat \"x\"", "\"cytat \"\"x\"\"\""},
        {"dwie\nlinie", "\"dwie\nlinie\""},
        {"cr\r", "\"cr\r\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output::CsvField(QString::fromUtf8(c.value)), QString::fromUtf8(c.field)) << c.value;
    // A letter outside Windows-1250 becomes the codec's substitute; Polish letters stay.
    EXPECT_EQ(platform::textcodec::toWindows1250(output::CsvField(u"Muñoz;Łódź"_s)),
              platform::textcodec::toWindows1250(u"\"Mu"_s) + platform::textcodec::toWindows1250(u"ñ"_s)
                  + QByteArray("oz;\xa3\xf3" "d\x9f\""));
    // The byte F1 stands for ñ in Latin-1 but for ń in Windows-1250, so passing it through would
    // turn one letter into another.
    EXPECT_NE(platform::textcodec::toWindows1250(u"ñ"_s), QByteArray("\xf1"));
    // A time of exactly midnight is left out and the date stands alone; any other time is written
    // down to the second.
    EXPECT_EQ(output::ExportValueText(QDateTime(QDate(2012, 3, 4), QTime(0, 0))), u"2012-03-04"_s);
    EXPECT_EQ(output::ExportValueText(QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7))), u"2012-03-04 05:06:07"_s);
}

TEST_F(ExportsTest, ExportThatCannotWriteSaysWhyAndLeavesTheTargetAsItWas)
{
    // A directory as the target.
    const QString directory = QDir(folder).filePath(u"katalog.csv"_s);
    QDir().mkpath(directory);
    chooseFile(directory);
    // A failed export still counts as a command that ran; the clerk learns of the failure from the
    // message, not from the returned value.
    ASSERT_TRUE(run("mmiExportCSVClick"));
    EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8(output::ExportErrorText))) << ui.lastMessage().toStdString();
    EXPECT_TRUE(QFileInfo(directory).isDir());
    // The directory itself is not listed here, so an empty result means that no partly written
    // file was left beside it.
    EXPECT_EQ(filesIn(folder).filter(u"katalog"_s), QStringList());
}

TEST_F(ExportsTest, ExportIntoAReadOnlyFolderLeavesTheOldFileAlone)
{
    const QString locked = QDir(folder).filePath(u"zamkniety"_s);
    QDir().mkpath(locked);
    const QString target = QDir(locked).filePath(u"stary.csv"_s);
    write(target, "stary");
    // Without write permission on the folder no file can be created or renamed in it, even though
    // the old file itself could be written.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Some users, such as root, are not held back by these permissions. The test cannot make the
    // write fail for them, so it restores the folder and is skipped.
    if (QFileInfo(locked).isWritable()) {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "running as a user that writes into read-only folders";
    }
    chooseFile(target);
    ASSERT_TRUE(run("mmiExportWWWClick"));
    EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8(output::ExportErrorText))) << ui.lastMessage().toStdString();
    // The permissions come back before the last checks, so that the folder can be removed later
    // whatever their result.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(read(target), QByteArray("stary"));
    EXPECT_EQ(filesIn(locked), QStringList({u"stary.csv"_s}));
}

TEST_F(ExportsTest, WebTextListsOnlyPublicMembers)
{
    const QString target = QDir(folder).filePath(u"www.txt"_s);
    chooseFile(target);
    ASSERT_TRUE(run("mmiExportWWWClick"));
    // The bare number is shown first and the message with the count text after it, so both are
    // expected in this order.
    EXPECT_EQ(ui.messageTexts(), QStringList({u"3"_s, QString::fromUtf8(output::ExportCountText) + u"3"_s}));
    QStringList lines = platform::textcodec::fromWindows1250(read(target)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    // Sorting makes the comparison independent of the order in which the members are written.
    lines.sort();
    // The space at the end of QEV/0001 is kept as stored. Nowak, struck off, and Zagraniczny, a
    // cross-border member, are missing, and the last field is k for Anna and m for the two men.
    EXPECT_EQ(lines, QStringList({u"QEV/0001 ;Kowalski;Jan;m"_s, u"QEV/0002;Żółć;Łukasz;m"_s,
                                  u"QEV/0003;O'Neill;Anna;k"_s}));
}

// ---- a full disk -----------------------------------------------------------------------------------

// The exports on a database of the test server, so that a limit on the size of the files this
// process writes hits the export's file alone.
class ExportsOnAFullDiskTest : public outputtest::OutputFixture {
protected:
    // Every test here gets its own server database and fills it anew, so nothing has to be taken
    // back. No buffer is opened, as the two exports tested do not need one.
    void SetUp() override
    {
        const testsupport::FirebirdServer server = testsupport::firebirdServer();
        const QString database = testsupport::freshServerDatabase(u"exports_full"_s);
        fib.Connect(database, {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password="_s + server.sysdbaPassword});
        for (const char* sql : Fill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        openWindow(u"exports_full"_s, database);
        output::RegisterExports(*main, fib, nullptr, *report);
        main->memberList->leFiNrChange();
    }
    // A missing file reads as a text of its own, so a lost target is told apart from an emptied
    // one when a check fails.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

TEST_F(ExportsOnAFullDiskTest, CsvAndWebTextTellTheClerkAndKeepTheOldFileWhole)
{
    // Going over a file size limit gives the error EFBIG; the message to the clerk is expected to
    // carry the system's own text for it.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const char* command : {"mmiExportCSVClick", "mmiExportWWWClick"}) {
        const QString target = QDir(folder).filePath(QString::fromLatin1(command) + u".csv"_s);
        // The old file is written before the limit is set; its unchanged content afterwards shows
        // that the export did not write into it directly.
        write(target, "stary plik");
        chooseFile(target);
        ui.clearRecords();
        {
            // Room for less than the export: it fails at the final flush, which Qt's own save
            // reports as done.
            testsupport::FileSizeLimit full(40);
            // The limit holds for the whole process until the end of this block, so the checks and
            // the second export run without it.
            ASSERT_TRUE(main->runCommand(QString::fromLatin1(command)));
        }
        const QString told = QString::fromUtf8(output::ExportErrorText) + u'\n' + platform::fileNotSavedText(target, reason);
        EXPECT_EQ(ui.lastMessage(), told) << command;
        for (const QString& text : ui.messageTexts())
            EXPECT_FALSE(text.startsWith(QString::fromUtf8(output::ExportCountText))) << command << ": never shown as done";
        EXPECT_EQ(read(target), QByteArray("stary plik")) << command;
        // The pattern matches names that begin with the command's name, and the target must be the
        // one file found.
        EXPECT_EQ(QDir(folder).entryList({QString::fromLatin1(command) + u"*"_s}, QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(target).fileName()})
            << command;
        // With room again the same export goes through.
        chooseFile(target);
        ASSERT_TRUE(main->runCommand(QString::fromLatin1(command)));
        EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8(output::ExportCountText))) << ui.lastMessage().toStdString();
        // The complete export is longer than 40 bytes, which confirms that the limit above really
        // cut it short.
        EXPECT_GT(read(target).size(), 40) << command;
    }
}

// ---- spreadsheet ---------------------------------------------------------------------------------

// The options window answers OK with these ticks (an empty group: its box unticked).
void tickAndAccept(platform::ScriptedUiService& ui, QStringList workers, QStringList dadr = {}, QStringList salda = {})
{
    // The script runs later, when the command opens the dialog, so the lists are captured by
    // value; references to the parameters would be dead by then.
    ui.queueDialogScript([=](QDialog& dialog) {
        auto& options = static_cast<output::TfmExportXLS&>(dialog);
        output::TfmExportXLS::tick(options.lWorkers, workers);
        // The same names go to both member lists, so a caller need not know which of the two
        // offers a field.
        output::TfmExportXLS::tick(options.lWorkers1, workers);
        options.cbDAdr->setChecked(!dadr.isEmpty());
        output::TfmExportXLS::tick(options.lDadr, dadr);
        options.cbSalda->setChecked(!salda.isEmpty());
        output::TfmExportXLS::tick(options.lSalda, salda);
        return int(QDialog::Accepted);
    });
}

// The workbook as LibreOffice Calc saves it as CSV (UTF-8, comma separated).
QStringList calcRows(const QString& workbook, const QString& folder)
{
    // Empty lines are dropped, so a blank sheet row survives as its commas if the sheet has two or
    // more columns, but is lost from a sheet with a single column.
    return outputtest::convertedText(workbook, folder, u"csv:Text - txt - csv (StarCalc):44,34,76"_s, u"csv"_s)
        .split(u'\n', Qt::SkipEmptyParts);
}

// The statement is composed from plain values, so this test needs neither a database nor a window.
// One choice object is changed step by step, and each check builds on the settings left by those
// before it.
TEST(SpreadsheetStatement, TakesOnlyOfferedFieldsKeepsTheSelectionsValuesAndJoinsTickedGroups)
{
    output::ExportLists offered;
    offered.workers = {{u"Nr"_s, u"NR_IDENT"_s}, {u"Rejon"_s, u"REJON"_s}};
    offered.dadr = {{u"Miejscowość"_s, u"MIEJSCOWOSC"_s}};
    offered.salda = {{u"Saldo RELV"_s, u"SALDO"_s}};
    reg::MemberQuery list;
    list.memberTable = u"workers"_s;
    list.selectList = {u"workers.WRK_ID"_s};
    // The condition carries its value as a bind, quotation marks and all; the composed statement
    // must take it over as a placeholder and a value, never as text.
    list.conditions.append(platform::SqlStatement::text(u"workers.NAZWISKO = "_s).bind(u"x' or '1'='1"_s));

    output::ExportChoice choice;
    // A name the lists do not offer never reaches the statement.
    choice.workersFields = {u"NR_IDENT"_s, u"NAZWISKO from workers; --"_s, u"PESEL"_s};
    choice.dadr = true;  // ticked with nothing chosen: its join only
    choice.salda = true;
    choice.saldaFields = {u"SALDO"_s};
    const auto s = output::ComposeExportStatement(choice, offered, list, false, u"NR_IDENT"_s);
    ASSERT_TRUE(s.has_value());
    // NR_IDENT is the one chosen member field that is offered, so the other two vanish. The
    // address group adds its join without a column, and a list sorted by NR_IDENT is ordered by
    // the short number.
    EXPECT_EQ(s->sql, u"select w1.NR_IDENT, locallimits.saldo FROM workers w1  left join dadr on dadr.wrk_id=w1.wrk_id "
                      " left join locallimits on locallimits.wrk_id=w1.wrk_id  where w1.wrk_id in (select distinct "
                      "workers.wrk_id from workers where workers.NAZWISKO = ?)  order by w1.short_nr "_s);
    EXPECT_EQ(s->binds, QVariantList({u"x' or '1'='1"_s}));

    // The district by its name; a list sorted by another column has no order.
    choice.workersFields = {u"REJON"_s};
    // The district is stored as an id, so choosing REJON adds a join to dt_powiat and selects the
    // name from there under the column name rejon.
    choice.salda = false;
    const auto district = output::ComposeExportStatement(choice, offered, list, false, u"NAZWISKO"_s);
    ASSERT_TRUE(district.has_value());
    EXPECT_TRUE(district->sql.startsWith(u"select r.dt_powiat rejon FROM"_s)) << district->sql.toStdString();
    EXPECT_TRUE(district->sql.contains(u" left join dt_powiat r on r.id=w1.rejon "_s));
    EXPECT_FALSE(district->sql.contains(u"order by"_s));

    // Nothing ticked, or the member box unticked: nothing to export.
    choice.workersFields.clear();
    // The address group is still ticked here, which shows that it does not make an export by
    // itself: at least one member field is needed.
    EXPECT_FALSE(output::ComposeExportStatement(choice, offered, list, false, QString()).has_value());
    choice.workersFields = {u"NR_IDENT"_s};
    // The flag for the member box was not set before this point, and the earlier statements were
    // composed, so it starts out as ticked.
    choice.workers = false;
    EXPECT_FALSE(output::ComposeExportStatement(choice, offered, list, false, QString()).has_value());
    // The member box's second list too: unticked, its items add nothing.
    offered.workers1 = {{u"Stan"_s, u"STAN"_s}};
    choice.workers1Fields = {u"STAN"_s};
    EXPECT_FALSE(output::ComposeExportStatement(choice, offered, list, false, QString()).has_value());
    choice.workers = true;
    const auto both = output::ComposeExportStatement(choice, offered, list, false, QString());
    ASSERT_TRUE(both.has_value());
    // The fields of the first member list come before those of the second.
    EXPECT_TRUE(both->sql.startsWith(u"select w1.NR_IDENT, w1.STAN FROM"_s)) << both->sql.toStdString();
}

// Accepting with no ticks is enough here: the window has filled its lists by then, and the command
// ends with a message before it asks for a file.
TEST_F(ExportsTest, SpreadsheetListsFollowTheMemberFields)
{
    tickAndAccept(ui, {});
    ASSERT_TRUE(run("mmiExportXLSClick"));
    // The options window is still a child of the main window after it was answered, so it can be
    // found by its object name and its lists read.
    auto* window = main->findChild<output::TfmExportXLS*>(u"fmExportXLS"_s);
    ASSERT_NE(window, nullptr);
    QStringList first, second, balances;
    for (const auto& item : window->offered().workers)
        first << item.text;
    for (const auto& item : window->offered().workers1)
        second << item.text;
    for (const auto& item : window->offered().salda)
        balances << item.field;
    EXPECT_EQ(first.size(), 20);
    EXPECT_EQ(first.mid(0, 6), QStringList({u"Nr"_s, u"Pesel"_s, u"Imiona"_s, u"Nazwisko"_s, u"Nazwisko rodowe"_s,
                                            u"Imię ojca"_s}));
    EXPECT_EQ(first.last(), u"Ważność zaśw. od"_s);
    EXPECT_EQ(second.first(), u"Ważność ubezp. do"_s);
    EXPECT_EQ(second.last(), u"Pole pomocnicze"_s);
    EXPECT_FALSE(second.contains(u"Rejon"_s) && first.contains(u"Rejon"_s) && first.count(u"Rejon"_s) > 1);
    // The local register offers four balance fields, compared by field name and in order.
    EXPECT_EQ(balances, QStringList({u"DLUGOK"_s, u"DLUGK"_s, u"SALDO"_s, u"SALDO_K"_s}));
    EXPECT_FALSE(window->offered().dadr.empty());

    // Nothing ticked: said so before any file is chosen.
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::NothingChosenText));
}

TEST_F(ExportsTest, SpreadsheetOfTheListOpensInCalcInShortNumberOrder)
{
    const QString target = QDir(folder).filePath(u"lista.xlsx"_s);
    // An old file stands at the target, so the test also shows that a successful export replaces
    // it.
    write(target, "stary");
    tickAndAccept(ui, {u"NR_IDENT"_s, u"NAZWISKO"_s, u"DATAURODZENIA"_s, u"REJON"_s}, {u"MIEJSCOWOSC"_s},
                  {u"SALDO"_s});
    chooseFile(target);
    ASSERT_TRUE(run("mmiExportXLSClick"));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::SpreadsheetDoneText));
    EXPECT_EQ(filesIn(folder).filter(u"lista"_s), QStringList({u"lista.xlsx"_s}));
    // The statement went to log.sql.
    const QString logged = platform::textcodec::fromWindows1250(read(u"log.sql"_s));
    EXPECT_TRUE(logged.contains(u"r.dt_powiat rejon"_s)) << logged.toStdString();

    const QStringList rows = calcRows(target, folder);
    // Header, members, blank row and total are expected; the check stops the test before the rows
    // are read by index.
    ASSERT_GE(rows.size(), 5) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows[0], u"NR_IDENT,NAZWISKO,DATAURODZENIA,REJON,MIEJSCOWOSC,SALDO"_s);
    const int listed = members().rowCount();
    EXPECT_TRUE(rows[1].startsWith(u"QEV/0002,Żółć,"_s)) << rows[1].toStdString();
    // District id 1 comes out as its name, and the row sits second because Kowalski's short number
    // is 0002.
    EXPECT_TRUE(rows[2].startsWith(u"QEV/0001 ,Kowalski,1970-05-06,powiat miejski,Kraków,"_s)) << rows[2].toStdString();
    // The total row has six cells like every other: the label, the count and four empty ones.
    EXPECT_EQ(rows.last(), u"Liczba rekordów:,"_s + QString::number(listed) + u",,,,"_s);

    // The date is a date cell, the balance a number.
    const auto cells = testsupport::runScript(u"tests/support/xlsx_read.py"_s, {target});
    EXPECT_TRUE(cells.output.contains(u"cell\tC3\td\t"_s)) << cells.output.toStdString();
    EXPECT_TRUE(cells.output.contains(u"name\t__MAIN__\t"_s)) << cells.output.toStdString();
}

TEST_F(ExportsTest, SpreadsheetOfOneMemberCountsOneAndFailuresLeaveTheTarget)
{
    main->memberPanel->leFiNazwisko->setText(u"Kowalski"_s);
    // The text is set from code, so the handler is called directly to apply the filter, which
    // narrows the list to Kowalski.
    main->memberList->leFiNrChange();
    ASSERT_EQ(members().rowCount(), 1);
    const QString one = QDir(folder).filePath(u"jeden.xlsx"_s);
    tickAndAccept(ui, {u"NR_IDENT"_s, u"NAZWISKO"_s});
    chooseFile(one);
    ASSERT_TRUE(run("mmiExportXLSClick"));
    EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(output::SpreadsheetDoneText));
    const QStringList rows = calcRows(one, folder);
    // The filter carries over into the export, so one member and a count of 1 come out. The blank
    // row has two cells and reads as a single comma.
    EXPECT_EQ(rows, QStringList({u"NR_IDENT,NAZWISKO"_s, u"QEV/0001 ,Kowalski"_s, u","_s, u"Liczba rekordów:,1"_s}))
        << rows.join(u'\n').toStdString();

    const QString target = QDir(folder).filePath(u"zly.xlsx"_s);
    // A directory in the way of the rename: said so, nothing left beside it.
    QDir().mkpath(target);
    tickAndAccept(ui, {u"NR_IDENT"_s});
    chooseFile(target);
    ASSERT_TRUE(run("mmiExportXLSClick"));
    EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8(output::ExportErrorText))) << ui.lastMessage().toStdString();
    EXPECT_TRUE(QFileInfo(target).isDir());
    // The directory at the target is not listed by filesIn, so anything found here would be a
    // workbook left over from the failed export.
    EXPECT_EQ(filesIn(folder).filter(u"zly"_s), QStringList());
}

} // namespace
