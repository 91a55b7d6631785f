#pragma once

#include "platform/ScriptedUiService.h"
#include "program/Composition.h"

#include <QString>
#include <QStringList>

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
    // The national office on a fresh central database of the private PostgreSQL server filled with
    // the demo register of the sixteen chambers (db/central/demo/fill), its schema owned by drav, as
    // scripts/national_demo makes it; logged in automatically as a national administrator (role
    // "admin"), whose login is nationalLogin().
    static std::unique_ptr<ComposedProgram> national(int members = 3000);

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
    // Regional office: runs statements on the database as SYSDBA, each of which must succeed, and
    // commits them (before show(), or beside the program's own connections).
    void execLocal(const QStringList& statements);

    // Regional office: a user of the register with the given role of the database (ODCZYT,
    // PRACOWNIK, ...), granted that SQL role, and the ini's automatic login as that user. Given
    // privileges replace the role's own.
    void loginAsLocalUser(const QString& login, const QString& role, const QStringList& privileges = {});

    // National office: the central database's name on the private server and the administrator's
    // login.
    const QString& centralDatabase() const { return m_centralDatabase; }
    const QString& nationalLogin() const { return m_nationalLogin; }

private:
    ComposedProgram() = default;
    QString m_folder;
    QString m_ini;
    QString m_database;
    QString m_centralDatabase;
    QString m_nationalLogin;
    platform::ScriptedUiService m_ui;
    std::unique_ptr<platform::ScopedUiService> m_uiGuard;
    std::unique_ptr<program::Composition> m_composition;
};

} // namespace testsupport
