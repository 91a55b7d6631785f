// The register's template report through its menu command: the register's datasets in the run
// (each person followed by his own decisions, as LibreOffice reads the result), the variables, one
// output file replaced on each run, and the details' following and the persons list's row given
// back also when the engine fails.
#include "app/Session.h"
#include "platform/ScriptedUiService.h"
#include "rub/RubTemplateReport.h"
#include "rub/TfmMainRub.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/LibreOffice.h"
#include "tests/rub/RubTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

using rubtest::RubDb;

namespace {

// Runs the register window's template report end to end against a shared test database. The output
// name is relative, so the fixture moves the whole process into a temporary folder and back. A
// test finds persons, writes a small RTF template, queues the answer to the file dialog and
// triggers the action; the queueing comes first, because the dialog opens inside the trigger. The
// outcome is read from the recorded messages and from the text LibreOffice makes of the output.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class RubReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder = QDir::currentPath();
        folder = testsupport::tempDir() + s("/rub_report");
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
        // The folder has the same name for each test, so an output left by an earlier one has to
        // go, or the check that a cancelled run writes nothing would fail.
        QFile::remove(rub::RubTemplateReport::OutFileName);
        // The database outlives the fixture, so the rows are added just once; a second pair would
        // break the check for two persons.
        if (db.count(s("select count(*) from rub_rubers where nazwisko starting with 'Raport'")) == 0) {
            const int first = db.person(s("Raportowski"), s("Jan"), s("77050512345"));
            db.decision(s("rub_upraw"), first, s("UB-1/20"));
            db.decision(s("rub_upraw"), first, s("UB-2/21"));
            const int second = db.person(s("Raportowa-Źródło"), s("Łucja"), s("77050612345"));
            db.decision(s("rub_upraw"), second, s("ŻR-7/19"));
            // A row of another table: the report's D scan is expected to give rub_upraw rows, so
            // K-3/22 must not turn up among the decisions.
            db.decision(s("rub_kara"), second, s("K-3/22"));
        }
        session.settings.Login = s("jan");
        session.role.SetAllRights();
        session.system.CITY = s("Łódź");
        window = std::make_unique<rub::TfmMainRub>(*db.rub, [this](const QString& n) { return db.fib.findDataset(n); },
                                                   session, rubtest::constants());
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        QDir::setCurrent(previousFolder);
    }

    // The persons whose surname starts so, the first of them current.
    void findPersons(const QString& surname)
    {
        window->edNazwisko->setText(surname);
        window->bbRubersRefreshClick();
    }

    QString templateFile(const QString& name, const QByteArray& body)
    {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        return path;
    }

    QString rtfTemplate(const QString& name, const QByteArray& body)
    {
        return templateFile(name, "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\\f0\\fs20\n"
                                      + body + "\n}");
    }

    // Queues the answer for the next dialog; path is captured by value because the script runs
    // after this method has returned.
    void chooseFile(const QString& path)
    {
        ui.queueDialogScript([path](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), s("dlgRepOpen"));
            EXPECT_EQ(dialog.windowTitle(), s("Wskaż szablon raportu"));
            static_cast<QFileDialog&>(dialog).selectFile(path);
            return int(QDialog::Accepted);
        });
    }

    QStringList outputLines()
    {
        // The result is RTF under the name "outfile.doc"; LibreOffice reads it as such.
        const QString copy = QDir(folder).filePath(s("wynik.rtf"));
        // QFile::copy does not overwrite, so without this a second call in one test would read the
        // earlier run's result.
        QFile::remove(copy);
        QFile::copy(rub::RubTemplateReport::OutFileName, copy);
        const QString text = convertWithLibreOffice(copy, s("txt:Text (encoded):UTF8"));
        return textLines(text);
    }

    RubDb& db = RubDb::get();
    app::SessionState session;
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    std::unique_ptr<rub::TfmMainRub> window;
    QString folder, previousFolder;
};

TEST_F(RubReportTest, EachPersonIsFollowedByHisOwnDecisionsAndTheVariablesAreSet)
{
    findPersons(s("Raport"));
    platform::Dataset& persons = *db.rub->RubRubers;
    ASSERT_EQ(persons.rowCount(), 2);
    ASSERT_TRUE(persons.locate(s("NAZWISKO"), {s("Raportowa-Źródło")}));
    const int row = persons.currentRow();
    // The outer scan walks the persons and the inner one the current person's decisions; A reaches
    // the persons' fields although the scan names RubRubers. Raportowski, with two decisions,
    // gives two lines, and Raportowa-Źródło gives one.
    chooseFile(rtfTemplate(s("osoby.rtf"),
                           "\\\\City\\\\ \\\\SEX\\\\ \\\\zaswiadczenie\\\\\\par\n"
                           "\\\\SCAN(RubRubers)\\\\\\\\SCAN(D)\\\\\\\\A.NAZWISKO\\\\ \\\\A.IMIONA\\\\: \\\\D.NRDEC\\\\\\par\n"
                           "\\\\ENDSCAN\\\\\\\\ENDSCAN\\\\\\par"));
    window->mmiRepTempl->trigger();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    ASSERT_EQ(ui.openedUrls().size(), 1u);
    EXPECT_EQ(QFileInfo(ui.openedUrls()[0].toLocalFile()).canonicalFilePath(),
              QFileInfo(QDir(folder).filePath(s("outfile.doc"))).canonicalFilePath());

    const QStringList lines = outputLines();
    EXPECT_TRUE(lines.contains(s("Łódź A 0"))) << lines.join(s("|")).toStdString();
    // The colon picks out the decision lines, and sorting makes the check independent of the order
    // in which the database returned the persons.
    QStringList decisions = lines.filter(s(": "));
    decisions.sort();
    EXPECT_EQ(decisions, (QStringList{s("Raportowa-Źródło Łucja: ŻR-7/19"), s("Raportowski Jan: UB-1/20"),
                                      s("Raportowski Jan: UB-2/21")}));
    // The list is back on its person and the details wait for the scrolling as before.
    EXPECT_EQ(persons.currentRow(), row);
    EXPECT_EQ(db.rub->RubOsobaUpraw->text(s("NRDEC")), s("ŻR-7/19"));
    for (platform::Dataset* ds : {db.rub->RubDadr, db.rub->RubOsobaUpraw, db.rub->RubUprawPodstawa})
        EXPECT_EQ(ds->waitsForScrolling(), ds->declaration().waits) << ds->name().toStdString();

    // With nobody found the template still runs, with an empty SEX, and replaces the output.
    findPersons(s("Nikt-Taki"));
    // The brackets make an empty SEX visible, and a scan over no rows adds nothing: the whole text
    // comes out as [] koniec, with no line of the first run left.
    chooseFile(rtfTemplate(s("pusty.rtf"), "[\\\\SEX\\\\] \\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\\\\\ENDSCAN\\\\koniec\\par"));
    window->tbReport->trigger();
    EXPECT_EQ(ui.messageTexts(), QStringList());
    EXPECT_EQ(outputLines().join(s(" ")).simplified(), s("[] koniec"));
}

TEST_F(RubReportTest, AFailedRunShowsTheEnginesMessageAndGivesTheListBack)
{
    findPersons(s("Raport"));
    platform::Dataset& persons = *db.rub->RubRubers;
    persons.last();
    const int row = persons.currentRow();
    // Set by hand, so the later check shows that a failed run gives back the value it found.
    db.rub->RubDadr->setWaitsForScrolling(true);
    chooseFile(templateFile(s("zwykly.txt"), "To nie jest szablon RTF."));
    window->mmiRepTempl->trigger();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].kind, platform::MessageKind::Error);
    EXPECT_FALSE(ui.messages()[0].text.isEmpty());
    EXPECT_TRUE(ui.openedUrls().empty());
    EXPECT_EQ(persons.currentRow(), row);
    EXPECT_TRUE(db.rub->RubDadr->waitsForScrolling());
    db.rub->RubDadr->setWaitsForScrolling(db.rub->RubDadr->declaration().waits);

    // A cancelled choice runs nothing.
    ui.clearRecords();
    ui.queueDialogResult(QDialog::Rejected);
    window->mmiRepTempl->trigger();
    EXPECT_TRUE(ui.messages().empty());
    // SetUp removed any earlier output, so this covers the failed run as well as the cancelled
    // one.
    EXPECT_FALSE(QFile::exists(rub::RubTemplateReport::OutFileName));
}

} // namespace

TEST_F(RubReportTest, TheDesktopGetsTheDocumentsPathAndAFailedOpenerIsToldWithIt)
{
    // The desktop's opener works in a folder of its own: only an absolute path reaches the document.
    testsupport::FakeOpener opener;
    ui.setOpensThroughDesktop(true);
    const QString path = QDir::current().absoluteFilePath(rub::RubTemplateReport::OutFileName);
    findPersons(s("Raport"));
    chooseFile(rtfTemplate(s("lista.rtf"), "\\\\SCAN(A)\\\\\\\\A.NAZWISKO\\\\\\par\n\\\\ENDSCAN\\\\"));
    window->mmiRepTempl->trigger();
    // The opener runs apart from the test, so its call has to be waited for; the count is
    // cumulative, which is why the second run waits for 2 and finds the path twice.
    ASSERT_TRUE(opener.waitForOpened(1));
    EXPECT_EQ(opener.arguments(), QStringList({path}));
    EXPECT_EQ(ui.messageTexts(), QStringList());

    // No program for it: the engine's message and where the document is; the document stays.
    opener.setExitStatus(3);
    chooseFile(rtfTemplate(s("lista2.rtf"), "\\\\SCAN(A)\\\\\\\\A.IMIONA\\\\\\par\n\\\\ENDSCAN\\\\"));
    window->mmiRepTempl->trigger();
    ASSERT_TRUE(opener.waitForOpened(2));
    EXPECT_EQ(opener.arguments(), QStringList({path, path}));
    // The failure may be reported after the opener has noted its arguments, so the message is
    // waited for separately.
    EXPECT_TRUE(testsupport::FakeOpener::waitUntil([&] { return !ui.messageTexts().isEmpty(); }));
    EXPECT_EQ(ui.messageTexts(), QStringList({s("Failed to open report results. Error message: There is no application "
                                                "associated with the given filename extension.\nDokument zapisano w pliku: ")
                                              + QDir::toNativeSeparators(path)}));
    QStringList names = outputLines();
    names.sort();
    EXPECT_EQ(names, (QStringList{s("Jan"), s("Łucja")}));
}
