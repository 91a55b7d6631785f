#pragma once

#include "platform/ScriptedUiService.h"
#include "program/Composition.h"

#include <QString>

#include <memory>

namespace testsupport {

// The program put together as main() puts it together, offscreen, in a working folder of its own:
// the delivered ini file and item lists, a database with a demo register, the scripted UI service.
// show() shows the main window, so that its first show logs in as it does for a user.
class ComposedProgram {
public:
    // A regional office on a fresh copy of the template database filled with a demo register of
    // `members` members (db/local/demo/fill), logged in automatically as SYSDBA.
    static std::unique_ptr<ComposedProgram> regional(int members = 300);

    ~ComposedProgram();
    ComposedProgram(const ComposedProgram&) = delete;
    ComposedProgram& operator=(const ComposedProgram&) = delete;

    // Composes the program (once) and shows its main window; events are processed until the first
    // show has run.
    void show();
    reg::TfmMain& main() const { return m_composition->main(); }
    platform::ScriptedUiService& ui() { return m_ui; }

    const QString& workingFolder() const { return m_folder; }
    const QString& iniPath() const { return m_ini; }
    // The local database file (regional office).
    const QString& database() const { return m_database; }

    // Sets a key of the ini file before show() (section/key, as "DataBaseConfiguration/Login").
    void setIni(const QString& key, const QString& value);

private:
    ComposedProgram() = default;
    QString m_folder;
    QString m_ini;
    QString m_database;
    platform::ScriptedUiService m_ui;
    std::unique_ptr<platform::ScopedUiService> m_uiGuard;
    std::unique_ptr<program::Composition> m_composition;
};

} // namespace testsupport
