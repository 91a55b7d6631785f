#pragma once

// Reading the documents the program writes as their users do: through LibreOffice.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Converts a file with LibreOffice (soffice --headless --convert-to FORMAT) into its own folder, with a
// profile of its own there; gives back the path of the result, empty when there is none.
inline QString convertWithLibreOffice(const QString& file, const QString& format, const QStringList& options = {})
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    EXPECT_FALSE(soffice.isEmpty()) << "LibreOffice is missing: run scripts/setup (libreoffice-writer, libreoffice-calc)";
    const QFileInfo info(file);
    QProcess process;
    process.setWorkingDirectory(info.path());
    process.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + info.path() + QStringLiteral("/profile"),
                                       QStringLiteral("--headless")}
                               + options
                               + QStringList{QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), info.path(), file});
    // A first start with a new profile takes a while, and on a busy machine several conversions run at
    // once: give it time, and say so when it runs out rather than leaving the caller a missing file.
    constexpr int WaitSeconds = 420;
    const bool finished = process.waitForFinished(WaitSeconds * 1000);
    EXPECT_TRUE(finished) << "LibreOffice did not convert " << file.toStdString() << " within " << WaitSeconds
                          << " s; its output so far: " << process.readAllStandardError().constData();
    const QString result = info.path() + u'/' + info.completeBaseName() + u'.' + format.section(u':', 0, 0);
    EXPECT_TRUE(QFile::exists(result)) << process.readAllStandardError().constData();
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
