// One desk of the two-desk statement import test: connects to the server database of its office
// through the office's data module, and at the start signal imports the statement file on the
// transaction the statement window imports on, answering every question "yes". Prints each message
// and question on a line of its own (line breaks written as "|"), marked "HELD " when it came while
// the import's transaction was open, then the outcome and the counts.
//
// statement_import_desk BO|BK DATABASE FILE FOLDER DESK
// The desk writes FOLDER/ready-DESK and starts once DESKS files "ready-*" are there. A regional
// desk reads the CYŁ layout.
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/StatementImport.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/Desks.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <cstdio>
#include <memory>

namespace {

// Tells of every message and question, and whether the import's transaction held rows meanwhile.
class WatchingUi : public platform::ScriptedUiService {
public:
    platform::Transaction* watched = nullptr;
    void message(platform::MessageKind kind, const QString& text, const QString& title) override
    {
        testsupport::sayLine(held() + QStringLiteral("message: ") + text);
        ScriptedUiService::message(kind, text, title);
    }
    bool askYesNo(const QString& text, const QString& title) override
    {
        testsupport::sayLine(held() + QStringLiteral("question: ") + text);
        return ScriptedUiService::askYesNo(text, title);
    }

private:
    QString held() const { return watched && watched->inTransaction() ? QStringLiteral("HELD ") : QString(); }
};

} // namespace

int main(int argc, char** argv)
{
    platform::ReportingApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "statement_import_desk BO|BK DATABASE FILE FOLDER DESK\n");
        return 2;
    }
    const bool national = args[1] == QStringLiteral("BK");
    const QString &database = args[2], &file = args[3], &folder = args[4], &desk = args[5];
    QDir::setCurrent(folder);
    WatchingUi ui;
    ui.setDefaultAnswer(true);
    platform::ScopedUiService scope{ui};
    try {
        std::unique_ptr<data::TdmFib> fib;
        std::unique_ptr<data::Tdb> central;
        platform::Transaction* tx = nullptr;
        if (national) {
            const auto s = testsupport::postgresServer();
            central = std::make_unique<data::Tdb>();
            central->SetLogin(s.user, s.password, database);
            central->Connect();
            tx = &central->dbBud().transaction(data::Tdb::SessionName());
        } else {
            fib = std::make_unique<data::TdmFib>();
            fib->Connect(database, {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                                    QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword});
            tx = &fib->ibTransInsert();
        }
        ui.watched = tx;
        finance::ImportSettings settings;
        settings.chamberCode = QStringLiteral("CYŁ");
        settings.bankAccountPrefix = QStringLiteral("123456780000000000");
        settings.fees = {300, 120, 150, 70};
        finance::StatementImport import(*tx, national ? finance::Office::National : finance::Office::Regional, settings);
        if (!testsupport::startTogether(folder, desk, qEnvironmentVariableIntValue("DESKS"))) {
            std::fprintf(stderr, "the other desk did not come\n");
            return 3;
        }
        finance::ImportResult result;
        const finance::ImportOutcome outcome = national ? import.RunNational(file, result) : import.RunRegional(file, result);
        testsupport::sayLine(QStringLiteral("outcome %1 records %2 stored %3 listed %4")
                .arg(int(outcome))
                .arg(result.records)
                .arg(result.stored)
                .arg(result.errors.size()));
        for (const QString& e : result.errors)
            testsupport::sayLine(QStringLiteral("listed: ") + e);
        if (fib)
            fib->Disconnect();
        if (central)
            central->Disconnect();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
