#pragma once

// Reading the documents the program writes as their users do: through LibreOffice.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// How long one LibreOffice run may take: a first start with a new profile takes a while, and on a
// busy machine (load 25 on 8 cores) several conversions run at once.
constexpr int LibreOfficeWaitSeconds = 420;

struct LibreOfficeRun {
    bool finished = false; // false when it was not found, did not start or ran out of time
    QString problem;       // what went wrong, for a failure message; empty when it finished
    QString errorOutput;   // what it wrote to its error output
};

// Runs LibreOffice headless with a profile of its own in `profile` and the given arguments, and waits
// for it within LibreOfficeWaitSeconds; one that runs out is ended, and `problem` says so.
inline LibreOfficeRun runLibreOffice(const QString& profile, const QStringList& arguments, const QString& workingFolder = {})
{
    LibreOfficeRun run;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        run.problem = QStringLiteral("LibreOffice is missing: run scripts/setup (libreoffice-writer, libreoffice-calc)");
        return run;
    }
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless")}
                               + arguments);
    run.finished = process.waitForFinished(LibreOfficeWaitSeconds * 1000);
    if (!run.finished) {
        run.problem = process.error() == QProcess::Timedout
                          ? QStringLiteral("LibreOffice did not finish within %1 s (%2)").arg(LibreOfficeWaitSeconds).arg(arguments.join(u' '))
                          : QStringLiteral("LibreOffice could not be run: ") + process.errorString();
        process.kill();
        process.waitForFinished(10000);
    }
    run.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Converts a file with LibreOffice (soffice --headless --convert-to FORMAT) into its own folder, with a
// profile of its own there; gives back the path of the result, empty when there is none.
inline QString convertWithLibreOffice(const QString& file, const QString& format, const QStringList& options = {})
{
    const QFileInfo info(file);
    const LibreOfficeRun run = runLibreOffice(
        info.path() + QStringLiteral("/profile"),
        options + QStringList{QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), info.path(), file}, info.path());
    EXPECT_TRUE(run.finished) << run.problem.toStdString() << "; its output so far: " << run.errorOutput.toStdString();
    const QString result = info.path() + u'/' + info.completeBaseName() + u'.' + format.section(u':', 0, 0);
    EXPECT_TRUE(QFile::exists(result)) << run.errorOutput.toStdString();
    return QFile::exists(result) ? result : QString();
}

// The non-empty lines of a document LibreOffice saved as UTF-8 text, trimmed.
inline QStringList textLines(const QString& path)
{
    QFile f(path);
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed().remove(QChar(0xFEFF));
    lines.removeAll(QString());
    return lines;
}
