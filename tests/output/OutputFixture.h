#pragma once

// The main window of a regional office over a local database, with the main report registered,
// for the tests of the printing commands; and the documents they write read back as LibreOffice
// reads them.
#include "output/MainReport.h"

#include "app/ConstDB.h"
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"
#include "tests/data/FibTestSupport.h"
#include "tests/output/DeskWindow.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace outputtest {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A document converted by LibreOffice (`filter` as --convert-to takes it) into `extension`, as
// UTF-8 text; a text in brackets when it could not be converted.
inline QString convertedText(const QString& document, const QString& folder, const QString& filter,
                             const QString& extension)
{
    const QString out = QDir(folder).filePath(QStringLiteral("converted"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const LibreOfficeRun run = runLibreOffice(
        folder + QStringLiteral("/lo_profile"), {QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), out, document});
    if (!run.finished)
        return QStringLiteral("(no text: ") + run.problem + QStringLiteral("; ") + run.errorOutput + QLatin1Char(')');
    QFile f(QDir(out).filePath(QFileInfo(document).completeBaseName() + QLatin1Char('.') + extension));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no text: ") + run.errorOutput + QLatin1Char(')');
    // Thousands are grouped with non-breaking spaces.
    return QString::fromUtf8(f.readAll()).replace(QChar(0xa0), QLatin1Char(' '));
}

class OutputFixture : public ::testing::Test {
protected:
    // The window in a fresh folder `name` of the temporary folder, on the database (already filled).
    void openWindow(const QString& name, const QString& database, bool again = false)
    {
        folder = testsupport::tempDir() + QLatin1Char('/') + name;
        if (!fib.Connected())
            fib.Connect(database, fibtest::localParams());
        report = &DeskWindow{commands, setup, fib, main, system}.open(folder, again);
    }

    void TearDown() override
    {
        main.reset();
        fib.Disconnect();
    }

    static void write(const QString& path, const QByteArray& bytes) { writeFile(path, bytes); }

    platform::Dataset& members() { return fib[QStringLiteral("IBTWorkers")]; }

    void goTo(int wrkId)
    {
        ASSERT_TRUE(members().locate(QStringLiteral("WRK_ID"), {wrkId}));
        for (const auto& ds : fib.catalogue().datasets())
            ds->flushPendingReread();
    }

    QString value(const QString& sql) { return fib.ibdGalmo.queryValue(sql).toString(); }

    // A template file in the test folder, from RTF body lines.
    QString templateFile(const QString& name, const QByteArray& body)
    {
        const QString path = QDir(folder).filePath(name);
        write(path, "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\\f0\\fs20\n" + body + "\n}");
        return path;
    }

    // The file dialog answers with the file (an empty one: cancelled).
    void chooseFile(const QString& path)
    {
        if (path.isEmpty()) {
            ui.queueDialogResult(QDialog::Rejected);
            return;
        }
        ui.queueDialogScript([path](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            files.selectFile(path);
            return int(QDialog::Accepted);
        });
    }

    // The report's output document as LibreOffice reads it, as plain text.
    QString asText() { return convertedText(report->RepRTF.OutFile(), folder, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt")); }

    QString folder;
    platform::ScriptedUiService ui;
    platform::ScopedUiService uiGuard{ui};
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    data::TdmFib fib;
    std::unique_ptr<reg::TfmMain> main;
    app::ConstDB system;
    output::MainReport* report = nullptr;
};

} // namespace outputtest
