// The other desk of the list-operation desks test: connects to the server database through the
// local data module and saves one member's row as the member card does (the row read under the
// dialect's row lock, then written, then committed), printing how long it took.
//
// member_save_desk DATABASE WRK_ID TEXT
#include "data/TdmFib.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    platform::ReportingApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "member_save_desk DATABASE WRK_ID TEXT\n");
        return 2;
    }
    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    try {
        data::TdmFib fib;
        fib.Connect(args[1], {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                              QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword});
        platform::Transaction& t = fib.ibTransInsert();
        const int wrk = args[2].toInt();
        QElapsedTimer clock;
        clock.start();
        t.start();
        t.queryValue(QStringLiteral("select wrk_id from workers where wrk_id = :W") + fib.ibdGalmo.dialect().rowLock(),
                     {{QStringLiteral("W"), wrk}});
        t.exec(QStringLiteral("update workers set uwagi = :U where wrk_id = :W"), {{QStringLiteral("U"), args[3]}, {QStringLiteral("W"), wrk}});
        t.commit();
        std::printf("saved %lld\n", static_cast<long long>(clock.elapsed()));
        fib.Disconnect();
    } catch (const std::exception& e) {
        std::printf("failed %s\n", e.what());
        return 1;
    }
    return 0;
}
