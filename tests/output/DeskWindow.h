#pragma once

// One desk of a regional office: the main window over a connected local data module, with the main
// report registered, as the printing tests build it; in a test program or in a desk program of its
// own (a second desk in a process of its own).
#include "output/MainReport.h"

#include "app/ConstDB.h"
#include "app/Settings.h"
#include "data/TdmFib.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <stdexcept>

namespace outputtest {

inline void writeDeskFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

// The pieces of a desk; open() makes the window over `fib`, which must be connected.
struct DeskWindow {
    reg::CommandRegistry& commands;
    reg::MainWindowSetup& setup;
    data::TdmFib& fib;
    std::unique_ptr<reg::TfmMain>& main;
    app::ConstDB& system;

    // The window working in `folder` (made empty first, unless `again`: the desk starts again where
    // it worked before); its report writes there too.
    output::MainReport& open(const QString& folder, bool again = false)
    {
        if (!again)
            QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
            writeDeskFile(QDir(folder).filePath(list), "pozycja\n");
        setup.workingFolder = folder;
        setup.programFolder = folder;
        setup.iniPath = QDir(folder).filePath(app::IniFileName);
        setup.layouts.saved = QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"));
        setup.commands = &commands;
        writeDeskFile(setup.iniPath, "[DataBaseConfiguration]\nAppType=BO\n");

        main = std::make_unique<reg::TfmMain>(setup);
        main->role.AllRights = 1;
        main->WorkDate = QDate(2012, 11, 20);
        system.CITY = QStringLiteral("Warszawa");
        system.SHORTCOMPANYNAME = QStringLiteral("QEV");
        system.FULLCOMPANYNAME = QStringLiteral("Mazowiecka Okręgowa Izba Inżynierów Budownictwa");
        main->memberList->attach(reg::MemberListSource::local(fib, QStringLiteral("QEV")));
        main->memberList->leFiNrChange();
        const QStringList names = data::TdmFib::ReportDatasetNames();
        for (int i = 0; i < names.size(); ++i)
            main->ReportDataSets[size_t(i)] = fib.findDataset(names[i]);
        fib.EnsureReportDatasetsOpen();
        output::MainReport& report = output::RegisterOutput(*main, fib, system);
        report.SetOutputFolder(folder);
        return report;
    }
};

} // namespace outputtest
