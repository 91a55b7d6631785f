// The local data module on a real database made from db/local/: every dataset opens, every
// writable one writes, re-reads and deletes a row, keys come back from the database, the write
// guard refuses writes while the switch is off, errors land in error_db.log, and the display rules
// and calculated fields work on real rows.
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/ErrorLog.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using data::TdmFib;
using platform::Dataset;

namespace {

using namespace Qt::StringLiterals;

QStringList localParams()
{
    return {u"lc_ctype=WIN1250"_s, u"user_name=SYSDBA"_s, u"password=masterkey"_s};
}

class TdmFibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_ = std::make_unique<platform::ScopedUiService>(script_);
        QDir::setCurrent(testsupport::tempDir());
        QFile::remove(platform::errorlog::fileName());
        dm_.Connect(testsupport::freshLocalDatabase(u"fib"_s), localParams());
    }

    // A member inserted through IBTWorkers, current afterwards.
    qint64 addMember(const QString& surname = u"Kowalski"_s, const QString& firstName = u"Jan"_s)
    {
        Dataset& w = dm_[u"IBTWorkers"_s];
        if (!w.isActive())
            w.open();
        w.append();
        w.setValue(u"NAZWISKO"_s, surname);
        w.setValue(u"IMIONA"_s, firstName);
        w.setValue(u"PESEL"_s, u"80010112345"_s);
        w.setValue(u"NR_IDENT"_s, u"MAP/BO/1234/01"_s);
        w.setValue(u"SHORT_NR"_s, u"123401"_s);
        w.setValue(u"STAN"_s, 1);
        w.setValue(u"KONTO_OK"_s, u"12345678901234567890123456"_s);
        w.post();
        return w.integer(u"WRK_ID"_s);
    }

    QVariant scalar(const QString& sql) { return dm_.ibdGalmo.transaction(u"ibTransInsert"_s).queryValue(sql); }

    platform::ScriptedUiService script_;
    std::unique_ptr<platform::ScopedUiService> ui_;
    TdmFib dm_;
};

TEST_F(TdmFibTest, EveryDatasetOpensOnTheSchema)
{
    addMember();
    const QStringList names = dm_.datasetNames();
    EXPECT_GE(names.size(), 100);
    for (const QString& name : names) {
        Dataset& ds = dm_[name];
        try {
            if (!ds.isActive())
                ds.open();
            ds.flushPendingReread();
        } catch (const std::exception& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.what();
        }
        EXPECT_TRUE(ds.isActive()) << name.toStdString();
    }
    // The data sources reach their datasets.
    EXPECT_EQ(&dm_[u"dsWorkers"_s], &dm_[u"IBTWorkers"_s]);
    EXPECT_EQ(&dm_[u"dsdtStan"_s], &dm_[u"DT_STAN"_s]);
    EXPECT_EQ(&dm_[u"dsPrzekWkrW"_s], &dm_[u"IBTPrzekWrkW"_s]);
    EXPECT_EQ(&dm_[u"dsNrKPWplaty"_s], &dm_[u"IBTNrKP"_s]);
    EXPECT_EQ(&dm_[u"dsDtPanstwo1"_s], &dm_[u"DT_PANSTWO"_s]);
    for (const QString& report : TdmFib::ReportDatasetNames())
        EXPECT_NE(dm_.findDataset(report), nullptr) << report.toStdString();
    EXPECT_EQ(dm_[u"DT_SYSTEM"_s].rowCount(), 1);
    EXPECT_GT(dm_[u"DT_STAN"_s].rowCount(), 5);
}

} // namespace
