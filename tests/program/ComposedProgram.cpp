/*
 * Sets up the whole program for tests against real databases and drives it through its main form.
 * national() and regional() each make a working folder, a filled database and an ini file that
 * points to it; setIni() and loginAsLocalUser() adjust these before show() composes the program
 * from that folder and ini file. From then on a scripted user interface service records dialogs,
 * messages and questions, which runEveryControl() collects for each control it triggers.
 * ProgramDatabase opens a connection of its own to the same database, so that tests can compare
 * what the program stored with what it showed.
 */
#include "tests/program/ComposedProgram.h"

#include "tests/support/TestSupport.h"

#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <stdexcept>

namespace testsupport {

namespace {

// The working folder as scripts/make_demo makes it: the delivered ini file and item lists.
// A folder of its own for each program composed, also for several in one test process.
QString demoWorkingFolder(const QString& name)
{
    // The count runs across all names, so a national program followed by a regional one gets
    // national1 and regional2.
    static int made = 0;
    const QString folder = tempDir() + u'/' + name + QString::number(++made);
    QDir().mkpath(folder);
    const QDir files(sourceDir() + QStringLiteral("/db/local/demo/files"));
    for (const QString& file : files.entryList(QDir::Files))
        QFile::copy(files.filePath(file), QDir(folder).filePath(file));
    return folder;
}

// Blocks until the script ends. A script that does not start, takes longer than five minutes or
// exits with an error throws, so no test goes on with a half-filled register. The script's error
// output goes straight to the test's own.
void fillDemoRegister(const QString& database, int members)
{
    QProcess fill;
    fill.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fill.start(QStringLiteral("/usr/bin/python3"), {sourceDir() + QStringLiteral("/db/local/demo/fill"), database,
                                                    QStringLiteral("--members"), QString::number(members)});
    if (!fill.waitForFinished(300000) || fill.exitCode() != 0)
        throw std::runtime_error("db/local/demo/fill failed");
}

// Runs statements on a connection, each of which must succeed.
void execAll(QSqlDatabase& db, const QStringList& statements)
{
    // Stops at the first statement that fails and throws its text together with the server's
    // reason. The statements after it are not run.
    QSqlQuery q(db);
    for (const QString& sql : statements)
        if (!q.exec(sql))
            throw std::runtime_error((sql + u'\n' + q.lastError().text()).toStdString());
}

// The central schema as an office has it: owned by the login drav (one role of the server, made by
// whichever test comes first), with a national administrator of the program (role "admin").
void prepareCentralAccounts(const QString& database, const QString& adminLogin, const QString& adminPassword)
{
    // The connection has a name of its own, built from the database's, so that it can be removed
    // again below.
    const QString name = QStringLiteral("composed_owner_") + database;
    {
        // The inner block ends the life of this handle before removeDatabase(), which needs every
        // handle on the connection gone.
        QSqlDatabase db = openCentral(name, database);
        // The order matters: the role must exist before anything can be given to it. Its creation
        // tolerates a role that is already there, also one made at the same moment by another
        // test. Sequences that belong to a table's column (dependency type a) are left out of the
        // last loop, because PostgreSQL changes their owner along with the table and refuses to do
        // it separately.
        execAll(db, {
            QStringLiteral("do $$ begin create role drav login password 'drav' in role drav_user, drav_admin; "
                           "exception when duplicate_object or unique_violation then null; end $$"),
            QStringLiteral("do $$ begin alter role drav set search_path = drav, public, oracle; "
                           "exception when others then null; end $$"),
            QStringLiteral("alter schema drav owner to drav"),
            QStringLiteral("do $$ declare r record; begin "
                           "for r in select tablename from pg_tables where schemaname = 'drav' loop "
                           "execute format('alter table drav.%I owner to drav', r.tablename); end loop; "
                           "for r in select viewname from pg_views where schemaname = 'drav' loop "
                           "execute format('alter view drav.%I owner to drav', r.viewname); end loop; "
                           "for r in select sequencename from pg_sequences s where schemaname = 'drav' and not exists "
                           "(select 1 from pg_depend d join pg_class c on c.oid = d.objid "
                           "where c.relname = s.sequencename and d.deptype = 'a') loop "
                           "execute format('alter sequence drav.%I owner to drav', r.sequencename); end loop; end $$"),
            QStringLiteral("select sys.adduser('%1', md5('%2'), '%2', 'Administrator', 'Krajowy', 'admin')")
                .arg(adminLogin, adminPassword),
            QStringLiteral("select sys.grantnecessaryprivs('%1')").arg(adminLogin),
        });
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Works like fillDemoRegister() for the central database, with ten minutes allowed and the
// script's ordinary output discarded.
void fillCentralRegister(const QString& database, int members)
{
    const PostgresServer s = postgresServer();
    QProcess fill;
    // Starts from the current environment because setProcessEnvironment() replaces all of it. The
    // password travels in PGPASSWORD, which keeps it off the script's command line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    fill.setProcessEnvironment(env);
    fill.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fill.setStandardOutputFile(QProcess::nullDevice());
    fill.start(QStringLiteral("/usr/bin/python3"),
               {sourceDir() + QStringLiteral("/db/central/demo/fill"),
                QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(s.host).arg(s.port).arg(s.user, database),
                QStringLiteral("--members"), QString::number(members)});
    if (!fill.waitForFinished(600000) || fill.exitCode() != 0)
        throw std::runtime_error("db/central/demo/fill failed");
}

} // namespace

// The accounts are prepared before the register is filled, and the ini file gets the
// administrator's login and the server's address last. Setting m_centralDatabase also makes
// ProgramDatabase connect to the central server rather than to a local file.
std::unique_ptr<ComposedProgram> ComposedProgram::national(int members)
{
    std::unique_ptr<ComposedProgram> program(new ComposedProgram);
    program->m_folder = demoWorkingFolder(QStringLiteral("national"));
    program->m_ini = QDir(program->m_folder).filePath(QStringLiteral("vostrin_bo.ini"));
    program->m_centralDatabase = freshCentralDatabase();
    // Server roles are shared by every database of the server: each test its own administrator.
    program->m_nationalLogin = QStringLiteral("admin_kraj_%1").arg(program->m_centralDatabase.mid(3));
    const QString password = QStringLiteral("Krajowa2024");
    prepareCentralAccounts(program->m_centralDatabase, program->m_nationalLogin, password);
    fillCentralRegister(program->m_centralDatabase, members);
    const PostgresServer s = postgresServer();
    program->setIni(QStringLiteral("DataBaseConfiguration/AppType"), QStringLiteral("BK"));
    program->setIni(QStringLiteral("DataBaseConfiguration/Login"), program->m_nationalLogin);
    program->setIni(QStringLiteral("DataBaseConfiguration/Password"), password);
    program->setIni(QStringLiteral("DataBaseConfiguration/DataBase"),
                    QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(program->m_centralDatabase));
    program->setIni(QStringLiteral("Incomes/BankAcc"), QStringLiteral("114020040000370200"));
    return program;
}

// With an empty privilege list the role keeps the rights it has in the database. Otherwise the
// list replaces them, for every user who holds that role. The user's row, the grants on the tables
// and the role itself are all needed before the program can log in under this name, so the ini
// file is changed only after they have succeeded.
void ComposedProgram::loginAsLocalUser(const QString& login, const QString& role, const QStringList& privileges)
{
    QStringList statements;
    if (!privileges.isEmpty()) {
        statements << QStringLiteral("delete from roles_privs where role_id = '%1'").arg(role);
        for (const QString& privilege : privileges)
            statements << QStringLiteral("insert into roles_privs (priv, role_id) values ('%1', '%2')").arg(privilege, role);
    }
    statements << QStringLiteral("insert into users (username, name, surname, drole) values ('%1', 'Anna', 'Nowak', '%2')")
                      .arg(login, role)
               // as the user editor grants them
               << QStringLiteral("grant select, update on users to user %1").arg(login)
               << QStringLiteral("grant select on roles to user %1").arg(login)
               << QStringLiteral("grant %1 to user %2").arg(role, login);
    execLocal(statements);
    setIni(QStringLiteral("DataBaseConfiguration/Login"), login);
}

// Leaves the central database's name empty, which is how ProgramDatabase recognises a local
// program.
std::unique_ptr<ComposedProgram> ComposedProgram::regional(int members)
{
    std::unique_ptr<ComposedProgram> program(new ComposedProgram);
    program->m_folder = demoWorkingFolder(QStringLiteral("regional"));
    program->m_ini = QDir(program->m_folder).filePath(QStringLiteral("vostrin_bo.ini"));
    program->m_database = QDir(program->m_folder).filePath(QStringLiteral("galmo.fdb"));
    QFile::copy(freshLocalDatabase(QStringLiteral("composed")), program->m_database);
    // QFile::copy() carries the source's permissions over, so the owner's right to write is set
    // explicitly before the script fills the copy.
    QFile::setPermissions(program->m_database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    fillDemoRegister(program->m_database, members);
    program->setIni(QStringLiteral("DataBaseConfiguration/DataBase"), program->m_database);
    return program;
}

// Works on the local file, so it is meant for a program made by regional(). It connects as SYSDBA,
// whatever login the ini file names.
void ComposedProgram::execLocal(const QStringList& statements)
{
    // The name is the same on each call, which works because the connection is removed at the end.
    // As above, the handle has to go out of scope first.
    const QString name = QStringLiteral("composed_exec");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(m_database);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        execAll(db, statements);
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The composition goes first, while the scripted service is still in place for anything its
// windows ask as they close. This is the reverse of the order in show().
ComposedProgram::~ComposedProgram()
{
    m_composition.reset();
    m_uiGuard.reset();
}

// A line of the ini file replaced (or added to its section) as an office would edit it by hand,
// leaving the rest of the file as it is.
void ComposedProgram::setIni(const QString& key, const QString& value)
{
    // For the key DataBaseConfiguration/Login the section line is [DataBaseConfiguration] and the
    // name is Login. Only the first slash divides the key.
    const QString section = QLatin1Char('[') + key.section(u'/', 0, 0) + QLatin1Char(']');
    const QString name = key.section(u'/', 1);
    QFile file(m_ini);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the ini file cannot be read");
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.close();
    qsizetype at = lines.indexOf(section);
    // A missing section is added as the last line. The scan below then has nothing to look at, and
    // the new entry is inserted right after it.
    if (at < 0) {
        lines << section;
        at = lines.size() - 1;
    }
    qsizetype line = at + 1;
    // Stops at the next section's heading, so an entry of the same name in another section is left
    // alone. Names are compared with their case, ignoring spaces around them.
    for (; line < lines.size() && !lines[line].startsWith(u'['); ++line) {
        if (lines[line].section(u'=', 0, 0).trimmed() == name) {
            lines[line] = name + u'=' + value;
            break;
        }
    }
    // The loop ended without a match if it reached the end or another heading, since a replaced
    // line starts with its name. The new entry then goes directly under its section's heading.
    if (line >= lines.size() || lines[line].startsWith(u'['))
        lines.insert(at + 1, name + u'=' + value);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("the ini file cannot be written");
    file.write(lines.join(u'\n').toUtf8());
}

// Composes the program once; a second call does nothing. The working folder and XDG_CONFIG_HOME
// are settings of the whole process and must be in place before the composition is made.
void ComposedProgram::show()
{
    if (m_composition)
        return;
    // The program works in its working folder, and writes its settings to a configuration folder
    // of its own there.
    QDir::setCurrent(m_folder);
    // The statistics' definitions lie beside the program.
    const QDir files(sourceDir() + QStringLiteral("/db/local/demo/files"));
    // The program's folder is shared by all tests that run from it, so a definition already there
    // is kept.
    for (const QString& file : files.entryList({QStringLiteral("stats*.txt")}, QDir::Files))
        if (!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(file)))
            QFile::copy(files.filePath(file), QDir(QCoreApplication::applicationDirPath()).filePath(file));
    qputenv("XDG_CONFIG_HOME", QDir(m_folder).filePath(QStringLiteral("config")).toLocal8Bit());
    // The scripted service has to be in place before the program is composed, so that a dialog or
    // message during start-up reaches it instead of waiting for a user.
    m_uiGuard = std::make_unique<platform::ScopedUiService>(m_ui);
    m_composition = std::make_unique<program::Composition>(
        program::CompositionSetup::forFolders(m_folder, m_ini, QCoreApplication::applicationDirPath()));
    m_composition->show();
    QApplication::processEvents();
}

// Makes the row current and selects it whole, as a click in the grid would, then lets the program
// react before the caller looks at the result.
void selectMember(reg::TfmMain& main, int row)
{
    QAbstractItemModel* model = main.dbgMain->model();
    main.dbgMain->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
}

// Finds the column by its heading, so tests do not depend on the order of columns. The search goes
// through the model, so a column hidden in the grid is found too. A missing column or a grid
// without a model is a test failure and gives an empty text.
QString columnText(const QTableView& grid, int row, const QString& title)
{
    const QAbstractItemModel* model = grid.model();
    for (int column = 0; model && column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == title)
            return model->index(row, column).data().toString();
    ADD_FAILURE() << grid.objectName().toStdString() << " has no column " << title.toStdString();
    return {};
}

// Pairs each object that carries a vostrinCommand property with that command's text, searching the
// form at every depth. Objects without a name are left out, because the walk files its results by
// name.
QList<std::pair<QObject*, QString>> commandControls(const reg::TfmMain& main)
{
    QList<std::pair<QObject*, QString>> controls;
    for (QObject* object : main.findChildren<QObject*>()) {
        const QVariant command = object->property("vostrinCommand");
        if (command.isValid() && !object->objectName().isEmpty())
            controls.append({object, command.toString()});
    }
    return controls;
}

// The control must be an action or a widget, since whatever is not an action is cast to a widget
// unchecked. A widget also counts as disabled while one of its parents is.
bool enabled(const QObject* control)
{
    if (auto* action = qobject_cast<const QAction*>(control))
        return action->isEnabled();
    return static_cast<const QWidget*>(control)->isEnabled();
}

// A widget is looked up by name through the form, because isVisible() is false for a button on a
// tab page that is not current.
bool shownControl(const reg::TfmMain& main, const QObject* control)
{
    if (auto* action = qobject_cast<const QAction*>(control))
        return action->isVisible();
    return main.isControlShown(control->objectName());
}

// These are command texts, not names of controls. runEveryControl() does not apply the list by
// itself; a caller passes it as skipped.
const QStringList CommandsNotRunInWalks = {"tbExitClick", "mmiExitClick", "mmiLogoutClick", "mmiWebUpdateClick"};

// Returns, by control name, what each triggered control brought up. An empty list means that it
// ran and nothing appeared, while a control that was skipped has no entry. Whether a control is
// enabled and shown is asked when its turn comes, since commands run earlier may have changed it.
QMap<QString, QStringList> runEveryControl(ComposedProgram& program, const QStringList& skipped,
                                           const std::function<void(QWidget&)>& leftOpen)
{
    reg::TfmMain& main = program.main();
    platform::ScriptedUiService& ui = program.ui();
    QMap<QString, QStringList> seen;
    for (const auto& [control, command] : commandControls(main)) {
        const QString name = control->objectName();
        if (skipped.contains(command) || !enabled(control) || !shownControl(main, control))
            continue;
        // A page of its own for the buttons of a detail tab.
        if (auto* widget = qobject_cast<QWidget*>(control))
            for (QWidget* page = widget->parentWidget(); page; page = page->parentWidget())
                if (page->parentWidget() && page->parentWidget()->parentWidget() == main.PageControl) {
                    // A QTabWidget keeps its pages in an inner stack, so a page is the ancestor
                    // whose grandparent is PageControl.
                    main.PageControl->setCurrentWidget(page);
                    settle();
                    break;
                }
        const QWidgetList topLevel = QApplication::topLevelWidgets();
        // The windows that exist before the command, so that those it opens can be told apart.
        const QSet<QWidget*> before(topLevel.begin(), topLevel.end());
        // Cleared for each control, so that the dialogs, messages and questions read below belong
        // to this one alone.
        ui.clearRecords();
        if (auto* action = qobject_cast<QAction*>(control))
            action->trigger();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->click();
        else
            continue;
        settle();
        QStringList what = ui.dialogs();
        // The callback gets the window while it is still open, so a test can inspect it before it
        // is closed.
        const auto close = [&](QWidget* window) {
            what << window->objectName();
            if (leftOpen)
                leftOpen(*window);
            window->close();
        };
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !before.contains(window) && window != &main)
                close(window);
        // The second pass catches dialogs that existed before the command and were only shown
        // again by it, which the first pass leaves out. Windows closed by the first pass are no
        // longer visible and are not listed twice.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window != &main && qobject_cast<QDialog*>(window))
                close(window);
        // Read after the windows are closed, so that a message or question raised by closing is
        // recorded too.
        for (const auto& message : ui.messages())
            what << (message.kind == platform::MessageKind::Error ? QStringLiteral("error: ") : QStringLiteral("message: "))
                    + message.text;
        for (const QString& question : ui.questionTexts())
            what << QStringLiteral("question: ") + question;
        seen.insert(name, what);
        settle();
    }
    return seen;
}

// An unknown tab is recorded as a failure and leaves the current page as it was; the calling test
// goes on.
void showTab(reg::TfmMain& main, const QString& tab)
{
    QWidget* page = main.tabPage(tab);
    ASSERT_NE(page, nullptr) << tab.toStdString();
    main.PageControl->setCurrentWidget(page);
    settle();
}

void showTab(reg::TfmMain& main, const char* tab)
{
    showTab(main, QString::fromLatin1(tab));
}

// The connection is separate from the program's, so it sees only what the program has committed.
// The name must differ from that of any other open connection.
ProgramDatabase::ProgramDatabase(const ComposedProgram& program, const QString& name)
    : m_name(name)
{
    if (program.centralDatabase().isEmpty()) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
        m_db.setDatabaseName(program.database());
        m_db.setUserName(QStringLiteral("SYSDBA"));
        EXPECT_TRUE(m_db.open()) << m_db.lastError().text().toStdString();
    } else {
        m_db = openCentral(m_name, program.centralDatabase());
    }
}

ProgramDatabase::~ProgramDatabase()
{
    m_db.close();
    // Assigning an empty handle gives up the member's hold on the connection, which
    // removeDatabase() needs because the member itself lives until the destructor ends.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// For queries that must find something: no row at all is a test failure, just like an SQL error.
// Use rowValue() where a missing row is a valid answer.
QVariant ProgramDatabase::value(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

void ProgramDatabase::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QStringList ProgramDatabase::texts(const QString& sql)
{
    QSqlQuery q(m_db);
    QStringList out;
    if (!q.exec(sql))
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    // After a failed statement next() returns false, so the result is an empty list. Only the
    // first column is read, and a null in it becomes an empty text.
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList ProgramDatabase::rows(const QString& sql)
{
    return queryRows(m_db, sql);
}

// Differs from value() in that no row gives an invalid QVariant without failing the test. Only an
// SQL error is recorded as a failure.
QVariant ProgramDatabase::rowValue(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

} // namespace testsupport
