// The national office's spreadsheet export against the central PostgreSQL database of the test
// servers: the central lists, the row-value selection over two chambers, the order and the count.
#include "output/Exports.h"
#include "output/MainReport.h"
#include "output/SpreadsheetExport.h"
#include "output/TfmExportXLS.h"

#include "data/Tdb.h"
#include "tests/output/OutputFixture.h"

#include <QCheckBox>
#include <QListWidget>

using namespace Qt::StringLiterals;

namespace {

// The fixture builds a new central PostgreSQL database holding two chambers, then opens a main
// window of type BK whose member list reads from it. The steps of SetUp depend on each other: the
// rows and the files in the working folder come first, then the window, then the list's source,
// then the report, which the exports take as an argument. The test drives the export through the
// window's command and scripted dialogs, so a missing step shows as a refused command or an empty
// list.
class CentralExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto s = testsupport::postgresServer();
        central.SetLogin(s.user, s.password,
                         u"%1:%2/%3"_s.arg(s.host).arg(s.port).arg(testsupport::freshCentralDatabase()));
        central.Connect();
        platform::Connection& c = central.dbBud();
        c.exec(u"insert into dt_izby (relv_id, skrot, nazwa) values ('1', 'MAZ', 'Mazowiecka'), ('2', 'MAP', 'Małopolska')"_s);
        // The same member id in two chambers: only the listed pair may come out.
        c.exec(u"insert into workers (wrk_id, relv_id, nr_ident, short_nr, nazwisko, imiona, stan, transgr, datawaznosci) "
               "values (1, '1', 'MAZ/BO/0002/01', '0002', 'Żółć', 'Łukasz', 1, 0, '2030-12-31'), "
               "(2, '1', 'MAZ/BO/0001/01', '0001', 'O''Neill', 'Anna', 1, 0, null), "
               "(1, '2', 'MAP/BO/0009/01', '0009', 'Obcy', 'Jan', 6, 0, null)"_s);
        // Member 2 gets no address, so the export has to keep a member whose address is missing.
        // Kraków belongs to the other chamber's member 1 and would show up beside Żółć if
        // addresses were matched by wrk_id alone.
        c.exec(u"insert into dadr (wrk_id, relv_id, kod, miejscowosc) values (1, '1', '00-001', 'Łódź'), "
               "(1, '2', '30-001', 'Kraków')"_s);
        c.exec(u"insert into locallimits (wrk_id, relv_id) select wrk_id, relv_id from workers_"_s);

        folder = testsupport::tempDir() + u"/exports_central"_s;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
            outputtest::writeFile(QDir(folder).filePath(list), "pozycja\n");
        setup.workingFolder = folder;
        setup.programFolder = folder;
        setup.iniPath = QDir(folder).filePath(app::IniFileName);
        setup.layouts.saved = QDir(folder).filePath(u"gridcolumns.cfg"_s);
        // The window setup gets a pointer, so the registry must outlive the window; it is declared
        // before main and is therefore destroyed after it.
        setup.commands = &commands;
        outputtest::writeFile(setup.iniPath, "[DataBaseConfiguration]\nAppType=BK\n");
        main = std::make_unique<reg::TfmMain>(setup);
        main->ConstIni.AppType = u"BK"_s;
        main->role.AllRights = 1;
        main->memberList->attach(reg::MemberListSource::central(central));
        // The filter's change handler is called by hand, after the central source is attached, so
        // that the list is read from that source.
        main->memberList->leFiNrChange();
        report = &output::RegisterOutput(*main, fib, system);
        output::RegisterExports(*main, fib, &central, *report);
    }

    void TearDown() override
    {
        // The window goes before the connection closes, because its member list is still attached
        // to the central database.
        main.reset();
        central.Disconnect();
    }

    QString folder;
    platform::ScriptedUiService ui;
    // The guard refers to ui and so must be declared after it; the window, declared later still,
    // is gone before the guard is released.
    platform::ScopedUiService uiGuard{ui};
    reg::CommandRegistry commands;
    reg::MainWindowSetup setup;
    data::TdmFib fib;
    data::Tdb central;
    std::unique_ptr<reg::TfmMain> main;
    app::ConstDB system;
    output::MainReport* report = nullptr;
};

TEST_F(CentralExportTest, NationalOfficeExportsTheListedMembersOfEveryChamber)
{
    // The whole national list, two chambers; the struck-off member of the second stays out.
    const QString target = QDir(folder).filePath(u"krajowa.xlsx"_s);
    // Scripts answer dialogs in the order they are queued: the options window first, then the file
    // dialog. Both must be queued before the command runs.
    ui.queueDialogScript([](QDialog& dialog) {
        auto& options = static_cast<output::TfmExportXLS&>(dialog);
        QStringList offered;
        for (int i = 0; i < options.lWorkers->count(); ++i)
            offered << options.lWorkers->item(i)->text();
        EXPECT_EQ(offered.size(), 20);
        EXPECT_EQ(offered.mid(0, 4), QStringList({u"Nr"_s, u"Pesel"_s, u"Imiona"_s, u"Nazwisko"_s}));
        EXPECT_EQ(options.lWorkers1->count(), 3);
        EXPECT_EQ(options.lSalda->count(), 0);
        // Ticking goes by field name, whereas the items read above show titles such as "Nr".
        output::TfmExportXLS::tick(options.lWorkers, {u"NR_IDENT"_s, u"NAZWISKO"_s, u"DATAWAZNOSCI"_s});
        options.cbDAdr->setChecked(true);
        output::TfmExportXLS::tick(options.lDadr, {u"MIEJSCOWOSC"_s});
        return int(QDialog::Accepted);
    });
    ui.queueDialogScript([target](QDialog& dialog) {
        static_cast<QFileDialog&>(dialog).selectFile(target);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(main->runCommand(u"mmiExportXLSClick"_s));
    ASSERT_EQ(ui.lastMessage(), QString::fromUtf8(output::SpreadsheetDoneText));
    const QStringList rows = outputtest::convertedText(target, folder, u"csv:Text - txt - csv (StarCalc):44,34,76"_s, u"csv"_s)
                                 .split(u'\n', Qt::SkipEmptyParts);
    // Short number 0001 puts O'Neill first, with empty cells for the null date and the missing
    // address. A blank row of four cells and the count of 2 follow the members.
    EXPECT_EQ(rows, QStringList({u"nr_ident,nazwisko,datawaznosci,miejscowosc"_s, u"MAZ/BO/0001/01,O'Neill,,"_s,
                                 u"MAZ/BO/0002/01,Żółć,2030-12-31,Łódź"_s, u",,,"_s, u"Liczba rekordów:,2,,"_s}))
        << rows.join(u'\n').toStdString();
}

} // namespace
