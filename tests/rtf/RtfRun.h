#pragma once

// Filling templates in tests: a report set up as the program's windows set it, in-memory datasets,
// a run into memory, and a check that the braces of every filled document balance.

#include "rtf/RepRTF.h"

#include "tests/support/LibreOffice.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Empty when the RTF's groups balance (escaped braces and \binN data are no braces), else what is
// wrong.
inline QString braceProblem(const QByteArray& rtf)
{
    if (!rtf.startsWith("{\\rtf"))
        return QStringLiteral("does not begin with {\\rtf");
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\' && i + 1 < rtf.size()) {
            const char next = rtf[i + 1];
            if (next == '{' || next == '}' || next == '\\') {
                ++i;
            } else if (rtf.mid(i + 1, 3) == "bin") {
                qsizetype p = i + 4;
                qint64 n = 0;
                while (p < rtf.size() && rtf[p] >= '0' && rtf[p] <= '9')
                    n = n * 10 + (rtf[p++] - '0');
                if (p < rtf.size() && rtf[p] == ' ')
                    ++p;
                i = p + n - 1;
            }
            continue;
        }
        if (depth == 0 && i > 0 && c != '\r' && c != '\n')
            return QStringLiteral("text after the document's group at byte %1").arg(i);
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
    return depth == 0 ? QString() : QStringLiteral("%1 groups left open").arg(depth);
}

inline QByteArray readFixture(const QString& name)
{
    QFile f(testsupport::fixturePath(QStringLiteral("rtf/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares a filled document with its golden file; a differing result is saved in the temporary
// folder under the golden file's name, for a look or to become the new golden file.
inline void expectGolden(const QByteArray& result, const QString& name)
{
    const QByteArray expected = readFixture(name);
    if (result == expected)
        return;
    const QString saved = QDir::temp().filePath(name);
    QFile f(saved);
    if (f.open(QIODevice::WriteOnly))
        f.write(result);
    ADD_FAILURE() << name.toStdString() << " differs; the result is in " << saved.toStdString();
}

class RtfRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.UseWindowsSettings();
        using T = TRepFieldType;
        workers = std::make_unique<TRepMemoryDataSet>(
            QStringLiteral("IBTWorkers"),
            QList<TRepMemoryDataSet::Column>{{"NAZWISKO", T::String}, {"KWOTA", T::Float}, {"AKTYWNY", T::Boolean},
                                             {"DATA", T::DateTime}});
        workers->AppendRow({"Nowak", 10.5, true, QDateTime(QDate(2024, 1, 31), QTime(10, 30))});
        workers->AppendRow({QString::fromUtf8("Żak"), 2.0, false, QDateTime(QDate(2024, 2, 29), QTime(0, 0))});
        workers->AppendRow({"Lis", 100.0, true, QDateTime(QDate(2024, 3, 1), QTime(8, 0))});
        empty = std::make_unique<TRepMemoryDataSet>(
            QStringLiteral("IBTEmpty"), QList<TRepMemoryDataSet::Column>{{"MIASTO", T::String}});
    }

    QList<TRepDataSet*> dataSets() const { return {workers.get(), empty.get()}; }

    // Fills a whole template into memory; every result must have balanced braces.
    QByteArray fillTemplate(const QByteArray& rtf)
    {
        report.SetTemplateBuffer(rtf, int(rtf.size()));
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        report.ExecuteStream(dataSets(), &out);
        const QByteArray result = out.data();
        EXPECT_EQ(braceProblem(result), QString()) << result.constData();
        return result;
    }

    // Fills a body inside a minimal document and gives back the filled body.
    QByteArray fill(const QByteArray& body)
    {
        const QByteArray head = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}";
        const QByteArray result = fillTemplate(head + body + "}");
        const QByteArray filledHead = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 Arial;}}";
        EXPECT_TRUE(result.startsWith(filledHead)) << result.constData();
        return result.mid(filledHead.size(), result.size() - filledHead.size() - 1);
    }

    // The engine's message for a body, or "no error".
    QString errorOf(const QByteArray& body)
    {
        try {
            fill(body);
        } catch (const ERepException& e) {
            EXPECT_FALSE(report.ExecuteSuccessful());
            EXPECT_EQ(report.LastErrMsg(), e.message());
            return e.message();
        }
        return QStringLiteral("no error");
    }

    TRepRTF report;
    std::unique_ptr<TRepMemoryDataSet> workers;
    std::unique_ptr<TRepMemoryDataSet> empty;
};
