#pragma once

// A report with a few variables and two in-memory datasets, and helpers that evaluate one
// expression and catch the engine's message.

#include "rtf/RepBaseReport.h"
#include "rtf/RepEvaluator.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The message of the engine's exception that f raises, or "no error".
template <typename F>
QString messageOf(F&& f)
{
    try {
        f();
    } catch (const ERepException& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

class RtfFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFormat = RepFormat();
        report.CreateVar(QStringLiteral("Kwota"), 12.5);
        report.CreateVar(QStringLiteral("Imie"), QStringLiteral("Jan"));
        report.CreateVar(QStringLiteral("Nazwisko"), QStringLiteral("Kowalski"));
        report.CreateVar(QStringLiteral("Flaga"), true);
        report.CreateVar(QStringLiteral("Dzien"), rep::EncodeDate(2012, 3, 5), true);
        report.VarList().Add(QStringLiteral("Bez=5"));   // a line without a type tag

        using T = TRepFieldType;
        workers = std::make_unique<TRepMemoryDataSet>(
            QStringLiteral("Workers"),
            QList<TRepMemoryDataSet::Column>{{"NAZWISKO", T::String}, {"KWOTA", T::Float}, {"ILOSC", T::Integer},
                                             {"STAWKA", T::Currency}, {"AKTYWNY", T::Boolean}, {"DATA", T::Date},
                                             {"KOD", T::BCD}});
        workers->AppendRow({"Nowak", 10.5, 3, 1234.5678, true, QDate(2012, 1, 31), 7});
        workers->AppendRow({"Łukasz", 0.25, 0, 0.0, false, QDate(2013, 12, 31), 8});
        workers->AppendRow({" ", 4.0, 5, 1.0, true, QDate(2014, 2, 28), 9});
        addresses = std::make_unique<TRepMemoryDataSet>(
            QStringLiteral("DAdr"), QList<TRepMemoryDataSet::Column>{{"MIASTO", T::String}});
    }

    void TearDown() override { RepFormat() = m_savedFormat; }

    QList<TRepDataSet*> dataSets() const { return {workers.get(), addresses.get()}; }

    rep::TRepValue eval(const QString& expression) { return rep::EvaluateExpression(report, expression, dataSets()); }

    // The message of the engine's exception, or "no error" with the value.
    QString errorOf(const QString& expression)
    {
        try {
            const rep::TRepValue v = eval(expression);
            return QStringLiteral("no error: ") + v.text;
        } catch (const ERepException& e) {
            return e.message();
        }
    }

    TRepBaseReport report;
    std::unique_ptr<TRepMemoryDataSet> workers;
    std::unique_ptr<TRepMemoryDataSet> addresses;

private:
    TRepFormatSettings m_savedFormat;
};
