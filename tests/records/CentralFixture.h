/*
 * Gives each test its own central database, so rows one test changes do not reach the next. SetUp
 * connects, inserts the seed rows and then opens the member dataset, whose query picks them up. It
 * also switches the application type in the process-wide session, and TearDown puts the earlier
 * value back.
 */
#pragma once

#include "app/Application.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace recordstest {

// A fresh central database with one member (10, chamber 1) current in OraWorkers, the national
// office's settings on, and a scripted UI service.
class CentralRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto s = testsupport::postgresServer();
        central.SetLogin(s.user, s.password,
                         QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase()));
        central.Connect();
        for (const char* sql : {
                 "insert into dt_izby values ('1', 'DOS', 'Dolnośląska')",
                 "insert into workers (wrk_id, relv_id, nr_ident, nazwisko, imiona, stan, dataprzyjecia) "
                 "values (10, '1', 'DOS/BO/0001', 'Kowalski', 'Jan', 1, '2010-05-04')",
                 "insert into locallimits (wrk_id, relv_id) values (10, '1')",
                 "insert into dt_kor_rodzaj values (1, 'pismo'), (2, 'wezwanie do zapłaty'), (3, 'e-mail')",
             })
            central.dbBud().exec(QString::fromUtf8(sql));
        platform::Dataset& workers = central[QStringLiteral("OraWorkers")];
        // The appended text continues the FROM list of MemberSelect. The join needs a matching
        // locallimits row: without the one inserted above for worker 10 the dataset would open
        // empty.
        workers.setSelectSql(data::Tdb::MemberSelect()
                             + QStringLiteral(", LOCALLIMITS l where l.wrk_id = WORKERS_.wrk_id and l.relv_id = WORKERS_.relv_id"));
        workers.open();
        appType = QStringLiteral("BK");
    }
    void TearDown() override { appType = before; }

    QVariant value(const QString& sql) { return central.dbBud().queryValue(sql); }

    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    data::Tdb central;
    data::TdmFib local;
    // A reference into the shared session; before copies its value at construction, ahead of
    // SetUp, so it must stay declared after appType.
    QString& appType = app::Application::instance().session().settings.AppType;
    const QString before = appType;
};

} // namespace recordstest
