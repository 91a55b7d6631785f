#pragma once

// One fresh local database per test program, the local module connected to it and the register's
// data module on its connection, with helpers that seed and read rows.
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace rubtest {

// The program's constants over a folder with empty item lists.
inline app::Const& constants()
{
    static app::Const* c = [] {
        const QString folder = testsupport::tempDir();
        for (const QString& name : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName}) {
            QFile f(folder + QLatin1Char('/') + name);
            f.open(QIODevice::WriteOnly);
        }
        return new app::Const(folder);
    }();
    return *c;
}

struct RubDb {
    data::TdmFib fib;
    std::unique_ptr<data::TdmRub> rub;

    RubDb()
    {
        fib.Connect(testsupport::freshLocalDatabase(QStringLiteral("rub")), fibtest::localParams());
        data::setDmFib(&fib);
        rub = std::make_unique<data::TdmRub>(fib.ibdGalmo, [this](const QString& name) { return fib.findDataset(name); });
        data::setDmRub(rub.get());
    }

    // Which database of the process this is (the first is 1).
    int generation = 0;

    // The database of the running test, made fresh for each test (one made while a suite is set up
    // serves that suite's tests): cases run in one process find none of the rows an earlier one
    // left. The last one lives to the program's end.
    static RubDb& get()
    {
        static RubDb* db = nullptr;
        static int made = 0;
        static const ::testing::TestInfo* madeForTest = nullptr;
        static const ::testing::TestSuite* madeForSuite = nullptr;
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        const ::testing::TestInfo* test = unit.current_test_info();
        const ::testing::TestSuite* suite = unit.current_test_suite();
        const bool current = db && (test ? test == madeForTest || suite == madeForSuite : suite == madeForSuite);
        if (!current) {
            delete db;
            db = new RubDb;
            db->generation = ++made;
            madeForTest = test;
            madeForSuite = test ? nullptr : suite;
        }
        return *db;
    }

    platform::Connection& conn() { return fib.ibdGalmo; }
    int exec(const QString& sql, const platform::SqlParams& params = {}) { return conn().exec(sql, params); }
    QVariant value(const QString& sql, const platform::SqlParams& params = {}) { return conn().queryValue(sql, params); }
    int count(const QString& sql, const platform::SqlParams& params = {}) { return value(sql, params).toInt(); }

    // A person; returns RW_ID.
    int person(const QString& surname, const QString& names, const QString& pesel, const QVariant& bwrkId = {},
               int rstan = 0)
    {
        exec(QStringLiteral("insert into rub_rubers (nazwisko, imiona, pesel, bwrk_id, rstan) values (:N, :I, :P, :B, :S)"),
             {{QStringLiteral("N"), surname}, {QStringLiteral("I"), names}, {QStringLiteral("P"), pesel},
              {QStringLiteral("B"), bwrkId}, {QStringLiteral("S"), rstan}});
        return count(QStringLiteral("select rw_id from rub_rubers where pesel = :P"), {{QStringLiteral("P"), pesel}});
    }

    // A decision (qualification, penalty or document) of the person; returns its ID.
    int decision(const QString& table, int rwId, const QString& number, const QString& valid = QStringLiteral("1"))
    {
        const bool media = table == QLatin1String("rub_media");
        exec(QStringLiteral("insert into %1 (rw_id, ro_id, %2, valid) select rw_id, ro_id, :T, :V from rub_rubers"
                            " where rw_id = :R")
                 .arg(table, media ? QStringLiteral("uwagi") : QStringLiteral("nrdec")),
             {{QStringLiteral("T"), number}, {QStringLiteral("V"), valid}, {QStringLiteral("R"), rwId}});
        return count(QStringLiteral("select max(id) from %1").arg(table));
    }
};

// The current person and both its address rows put into edit state as the register's edit command
// does it (an address the person lacks is inserted empty).
inline void editCurrentCard(data::TdmRub& rub)
{
    rub.RubRubers->edit();
    for (platform::Dataset* address : {rub.RubDadr, rub.RubKadr}) {
        if (!address->isActive())
            address->open();
        address->flushPendingReread();
        if (address->isEmpty())
            address->append();
        else
            address->edit();
    }
}

// One person per hostile text, with a qualification, a penalty (numbers) and a document
// (description) of that text; and a person whose values are near misses of them.
// Texts that would break or widen a search pasted into SQL.
inline const char* const Hostile[] = {"O'Neill", "x' or '1'='1", "100%", "a_b", ";--", "Żółć"};

struct Hostiles {
    std::vector<int> persons;
    Hostiles()
    {
        RubDb& db = RubDb::get();
        int n = 0;
        for (const char* text : Hostile) {
            const int rw = db.person(QString::fromUtf8(text), QString::fromUtf8(text), QStringLiteral("9900000000%1").arg(n++));
            persons.push_back(rw);
            for (const char* table : {"rub_upraw", "rub_kara", "rub_media"})
                db.decision(QString::fromUtf8(table), rw, QString::fromUtf8(text));
        }
        // Near misses each hostile text must not find.
        const int other = db.person(QString::fromUtf8("ONxill"), QString::fromUtf8("abb"), QString::fromUtf8("99000000099"));
        for (const char* table : {"rub_upraw", "rub_kara", "rub_media"}) {
            db.decision(QString::fromUtf8(table), other, QString::fromUtf8("1000"));
            db.decision(QString::fromUtf8(table), other, QString::fromUtf8("aXb"));
        }
    }
    // Those of the current database.
    static const Hostiles& get()
    {
        static std::unique_ptr<Hostiles> h;
        static int generation = 0;
        const RubDb& db = RubDb::get();
        if (!h || generation != db.generation) {
            h = std::make_unique<Hostiles>();
            generation = db.generation;
        }
        return *h;
    }
};

} // namespace rubtest
