// One desk of the register for the two-desk import test: connects to the server database, builds
// the register window as the program does, and at the start signal imports a person file and
// then an address file through the window's menu. Prints each closing message (or error) on a
// line of its own, its line breaks written as "|".
//
// rub_import_desk DATABASE PERSONS.csv ADDRESSES.csv FOLDER DESK
// FOLDER is the desk's working folder (its id_mapping.txt); the desk writes FOLDER/../ready-DESK
// and starts once every file "ready-*" the test expects (DESKS in the environment) is there.
#include "app/Session.h"
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"
#include "rub/TfmMainRub.h"
#include "tests/rub/RubTestSupport.h"
#include "tests/support/Desks.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <cstdio>


int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::ReportingApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "rub_import_desk DATABASE PERSONS.csv ADDRESSES.csv FOLDER DESK\n");
        return 2;
    }
    const QString &database = args[1], &persons = args[2], &addresses = args[3], &folder = args[4], &desk = args[5];
    QDir().mkpath(folder);
    QDir::setCurrent(folder);

    platform::ScriptedUiService ui;
    platform::ScopedUiService scope{ui};
    try {
        data::TdmFib fib;
        fib.Connect(database, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                               QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword});
        data::setDmFib(&fib);
        data::TdmRub rub(fib.ibdGalmo, [&fib](const QString& name) { return fib.findDataset(name); });
        data::setDmRub(&rub);
        app::SessionState session;
        session.role.SetAllRights();
        rub::TfmMainRub window(rub, [&fib](const QString& name) { return fib.findDataset(name); }, session,
                               rubtest::constants());

        if (!testsupport::startTogether(QFileInfo(folder).absolutePath(), desk, qEnvironmentVariableIntValue("DESKS"))) {
            std::fprintf(stderr, "the other desk did not come\n");
            return 3;
        }
        for (const auto& [menu, file] : {std::pair("mmiImportRubers", persons), std::pair("mmiImportDadr", addresses)}) {
            ui.clearRecords();
            ui.queueDialogScript([file](QDialog& d) {
                static_cast<QFileDialog&>(d).selectFile(file);
                return int(QDialog::Accepted);
            });
            window.findChild<QAction*>(QString::fromLatin1(menu))->trigger();
            testsupport::sayLine(ui.lastMessage());
        }
        data::setDmRub(nullptr);
        data::setDmFib(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
