#pragma once

// The main window's setup in a folder of its own: the item lists, an ini file with the given text,
// the saved column layout, and the tests' command registry.
#include "app/Settings.h"
#include "register/TfmMain.h"
#include "tests/register/FolderTestSupport.h"

namespace regtest {

inline reg::MainWindowSetup mainWindowSetup(const QString& name, reg::CommandRegistry& commands, const QByteArray& ini)
{
    const QString folder = newFolder(name);
    for (const QString& list : {app::TownListFileName, app::StreetPrefixListFileName, app::PaymentAccountListFileName})
        writeBytes(QDir(folder).filePath(list), "pozycja\n");
    reg::MainWindowSetup setup;
    setup.workingFolder = folder;
    setup.programFolder = folder;
    setup.iniPath = QDir(folder).filePath(app::IniFileName);
    setup.layouts.saved = QDir(folder).filePath(QStringLiteral("gridcolumns.cfg"));
    setup.commands = &commands;
    writeBytes(setup.iniPath, ini);
    return setup;
}

} // namespace regtest
