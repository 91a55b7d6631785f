#pragma once

#include "platform/ScriptedUiService.h"
#include "program/Composition.h"
#include "tests/program/Settle.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class QObject;
class QTableView;
class QWidget;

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

// Makes the member of the list's row current.
void selectMember(reg::TfmMain& main, int row);
// Shows the main window's tab of that name (a failure of the test when there is none).
void showTab(reg::TfmMain& main, const QString& tab);
void showTab(reg::TfmMain& main, const char* tab);

// The program's database (the local file, or the central database nationally) through a
// connection of the test's own, to compare with what the database holds. A statement that fails
// is a failure of the test.
class ProgramDatabase {
public:
    explicit ProgramDatabase(const ComposedProgram& program, const QString& name = QStringLiteral("composed_check"));
    ~ProgramDatabase();
    ProgramDatabase(const ProgramDatabase&) = delete;
    ProgramDatabase& operator=(const ProgramDatabase&) = delete;

    // The first column of the first row; a failure without a row.
    QVariant value(const QString& sql);
    int count(const QString& sql) { return value(sql).toInt(); }
    void exec(const QString& sql);
    // The first column of every row, as texts.
    QStringList texts(const QString& sql);
    // Every row, its columns joined by "|".
    QStringList rows(const QString& sql);
    // The first column of the first row; null when there is no row.
    QVariant rowValue(const QString& sql);

private:
    QString m_name;
    QSqlDatabase m_db;
};
// The text a grid shows in a row under the column of that title (a failure of the test when the
// grid has no such column).
QString columnText(const QTableView& grid, int row, const QString& title);

// The main window's controls that run a command, by object name, with their command.
QList<std::pair<QObject*, QString>> commandControls(const reg::TfmMain& main);
bool enabled(const QObject* control);
// A control the window shows: a menu item or tool button that is visible, a widget not hidden.
bool shownControl(const reg::TfmMain& main, const QObject* control);

// Commands a walk over the controls does not run: the end of the program and of the session, and the
// program update, which asks the update server.
extern const QStringList CommandsNotRunInWalks;

// Runs every enabled command control of the main window once, on a member with rows in every tab,
// questions answered "no" and dialogs closed unchanged, and closes any window left open (after
// `leftOpen`, when given, has looked at it); gives, per control, what the user saw (the dialogs and
// windows opened, the messages shown).
QMap<QString, QStringList> runEveryControl(ComposedProgram& program, const QStringList& skipped,
                                           const std::function<void(QWidget&)>& leftOpen = {});

} // namespace testsupport
