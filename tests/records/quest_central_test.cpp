// The member's professions and languages in the national office: the central rows, read-only.
#include "app/Application.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/ScriptedUiService.h"
#include "records/TfmWorkersQuest.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using platform::Dataset;

// Fills a new central database with one member, one profession and one language, opens the member
// dataset, and runs the window on it with the application type set to BK. The window reads through
// the central module, while the local one is passed along without being opened here. The scripted
// UI service must be in place before the window runs, since it supplies the script in place of a
// user. The application type is shared by the process, so it is put back after the window closes.
TEST(CentralWorkersQuest, ShowsTheCentralRowsWithTheButtonsDisabled)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped{ui};
    const auto s = testsupport::postgresServer();
    data::Tdb central;
    central.SetLogin(s.user, s.password, QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase()));
    central.Connect();
    // The member rows hold codes and the dt_ tables their texts: profession 2 is "projektant",
    // language 1 "angielski" and level 3 "zaawansowany". The pair wrk_id and relv_id ties them to
    // the member.
    for (const char* sql : {
             "insert into dt_izby values ('1', 'DOS', 'Dolnośląska')",
             "insert into workers (wrk_id, relv_id, nr_ident, nazwisko, imiona, stan) values (10, '1', 'DOS/BO/0001/01', 'Kowalski', 'Jan', 1)",
             "insert into locallimits (wrk_id, relv_id) values (10, '1')",
             "insert into dt_zawod values (2, 'projektant')",
             "insert into dt_jezyk values (1, 'angielski')",
             "insert into dt_jezyk_poziom values (3, 'zaawansowany')",
             "insert into zawod (wrk_id, relv_id, zawod) values (10, '1', 2)",
             "insert into jezyki (wrk_id, relv_id, jezyk, poziom) values (10, '1', 1, 3)",
         })
        central.dbBud().exec(QString::fromUtf8(sql));
    Dataset& workers = central[QStringLiteral("OraWorkers")];
    // The addition begins with a comma and a further table, so it relies on MemberSelect() ending
    // in its FROM list, with no WHERE of its own.
    workers.setSelectSql(data::Tdb::MemberSelect()
                         + QStringLiteral(", LOCALLIMITS l where l.wrk_id = WORKERS_.wrk_id and l.relv_id = WORKERS_.relv_id"));
    workers.open();

    // A reference into the shared session, so the assignment below takes effect everywhere; the
    // value before it is copied so that it can be restored.
    QString& appType = app::Application::instance().session().settings.AppType;
    const QString before = appType;
    appType = QStringLiteral("BK");
    data::TdmFib local;
    records::TfmWorkersQuest quest(local, &central, {});
    ui.queueDialogScript([&](QDialog& d) {
        for (const char* name : {"bbZawodAdd", "bbZawodDel", "bbJezykAdd", "bbJezykDel", "bbJezykEdit"})
            EXPECT_FALSE(d.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
        // Detail rows may still be waiting to be read again for the current member. Doing it now
        // keeps the checks below from depending on when the event loop gets to it.
        for (const auto& ds : central.catalogue().datasets())
            ds->flushPendingReread();
        auto* professions = d.findChild<QTableView*>(QStringLiteral("dbgZawod"));
        auto* languages = d.findChild<QTableView*>(QStringLiteral("dbgJezyki"));
        // The cells must show the dictionary texts, not the codes stored in the rows.
        EXPECT_EQ(professions->model()->rowCount(), 1);
        EXPECT_EQ(professions->model()->index(0, 0).data().toString(), QStringLiteral("projektant"));
        EXPECT_EQ(languages->model()->index(0, 0).data().toString(), QStringLiteral("angielski"));
        EXPECT_EQ(languages->model()->index(0, 1).data().toString(), QStringLiteral("zaawansowany"));
        return int(QDialog::Rejected);
    });
    platform::ui().execDialog(quest);
    appType = before;
    EXPECT_FALSE(central[QStringLiteral("OraZawod")].isActive()); // the window closed what it opened
}
