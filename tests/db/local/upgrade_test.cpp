// db/upgrade_local on an office's existing database, modelled by a database made from the base
// files alone with a demo register written into it: after the upgrade the program's statement
// import, the register's CSV import, a list operation and the administration panel's new function
// work for accounts with ordinary roles; a second run changes nothing; rows that a new unique
// index would refuse stop the upgrade before anything changes.
#include "app/AdminBackend.h"
#include "app/TfmAdminPanel.h"
#include "data/AdminData.h"
#include "data/TdmFib.h"
#include "finance/StatementImport.h"
#include "member/ListOperation.h"
#include "platform/ScriptedUiService.h"
#include "platform/TextCodec.h"
#include "rub/CsvImport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QProcessEnvironment sysdbaEnvironment(const QString& password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ISC_USER"_s, u"SYSDBA"_s);
    env.insert(u"ISC_PASSWORD"_s, password);
    return env;
}

// The base files of db/local/ (no steps), in the order the build runs them.
QStringList baseFiles()
{
    const QDir dir(testsupport::sourceDir() + u"/db/local"_s);
    QStringList names = dir.entryList({u"*.sql"_s}, QDir::Files);
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const QString& n : names)
        if (!n.endsWith(u".step.sql"_s))
            files << dir.filePath(n);
    return files;
}

// An office's database as the upgrade finds it: the base schema with a small demo register, once
// per program. The generator of named lists stands behind a list the office keeps, and the
// functions' dictionary has an entry of a high number, as an office's database may have.
const QString& officeDatabase()
{
    static const QString path = [] {
        const QString file = testsupport::tempDir() + u"/office_base.fdb"_s;
        auto made = testsupport::runScript(u"db/make_local_db"_s, QStringList{file} + baseFiles());
        if (made.exitCode != 0)
            throw std::runtime_error(("make_local_db: " + made.output).toStdString());
        auto filled = testsupport::runScript(u"db/local/demo/fill"_s, {file, u"--members"_s, u"40"_s});
        if (filled.exitCode != 0)
            throw std::runtime_error(("fill: " + filled.output).toStdString());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, u"officeSetup"_s);
        db.setDatabaseName(file);
        db.setUserName(u"SYSDBA"_s);
        db.setConnectOptions(u"ISC_DPB_LC_CTYPE=WIN1250"_s);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        for (const QString& sql : {u"INSERT INTO ZDEF_LISTY (ID, NAZWA, USERNAME) VALUES (40, 'Lista biura', 'SYSDBA')"_s,
                                   u"SET GENERATOR ID_ZDEF_LISTY TO 0"_s,
                                   u"INSERT INTO DT_FUNKCJE (ID, NAZWA) VALUES (30, 'Sekretarz')"_s}) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"officeSetup"_s);
        return file;
    }();
    return path;
}

QString copyOffice(const QString& folder, const QString& name)
{
    const QString target = folder + u'/' + name;
    QFile::remove(target);
    if (!QFile::copy(officeDatabase(), target))
        throw std::runtime_error("cannot copy the office database");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// isql's extract of the metadata, less its first lines (which name the file).
QString metadata(const QString& database, const QString& password)
{
    QProcess p;
    p.setProcessEnvironment(sysdbaEnvironment(password));
    p.start(u"isql-fb"_s, {u"-x"_s, u"-ch"_s, u"UTF8"_s, database});
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return out.section(u"CREATE DATABASE"_s, 1);
}

// Runs the statements as SYSDBA on a connection of its own, closed again at once; gives the first
// value the last one reads. A statement that fails fails the test.
QVariant sysdba(const QString& database, const QString& password, const QStringList& statements)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, u"sysdbaCheck"_s);
        db.setDatabaseName(database);
        db.setUserName(u"SYSDBA"_s);
        db.setPassword(password);
        db.setConnectOptions(u"ISC_DPB_LC_CTYPE=WIN1250"_s);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        // in a transaction of its own, committed: a connection left with one open stays attached
        EXPECT_TRUE(db.transaction());
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            const bool ok = q.exec(sql);
            EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            value = q.next() ? q.value(0) : QVariant();
        }
        EXPECT_TRUE(db.commit()) << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"sysdbaCheck"_s);
    return value;
}

QVariant sysdbaValue(const QString& database, const QString& password, const QString& sql)
{
    return sysdba(database, password, {sql});
}

int backups(const QString& folder)
{
    return QDir(folder).entryList({u"*.fbk"_s}, QDir::Files).size();
}

QStringList localParams(const QString& user, const QString& password, const QString& role)
{
    return {u"lc_ctype=WIN1250"_s, u"user_name="_s + user, u"password="_s + password, u"sql_role_name="_s + role};
}

TEST(UpgradeLocal, OfficeDatabaseTakesWhatTheProgramReliesOnForOrdinaryRoles)
{
    const auto server = testsupport::firebirdServer();
    const QString file = copyOffice(server.dataDir, u"office_%1.fdb"_s.arg(QCoreApplication::applicationPid()));
    const QString database = server.address + u':' + file;
    const QString backupDir = testsupport::tempDir() + u"/backups"_s;
    QDir().mkpath(backupDir);
    const auto env = sysdbaEnvironment(server.sysdbaPassword);
    const QStringList upgrade{database, u"--backup-dir"_s, backupDir};

    // While someone else works with the database, the upgrade does not start.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QIBASE"_s, u"otherUser"_s);
        other.setDatabaseName(database);
        other.setUserName(u"SYSDBA"_s);
        other.setPassword(server.sysdbaPassword);
        ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
        const auto refused = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_TRUE(refused.output.contains(u"pracują inni użytkownicy"_s)) << refused.output.toStdString();
        other.close();
    }
    QSqlDatabase::removeDatabase(u"otherUser"_s);
    EXPECT_EQ(backups(backupDir), 0);

    const auto first = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_EQ(backups(backupDir), 1);
    EXPECT_EQ(QDir(backupDir).entryList({u"*.fbk"_s}).value(0).left(10), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword,
                          u"SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                          "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'ZAPOMOGI' "
                          "AND RF.RDB$FIELD_NAME = 'NUMER_UCHWALY'"_s)
                  .toInt(),
              20);

    // Two accounts with ordinary roles.
    const QString suffix = QString::number(QCoreApplication::applicationPid()) + u'_'
                           + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    const QString clerk = u"UPGPRAC"_s + suffix, admin = u"UPGADM"_s + suffix, password = u"Haslo123"_s;
    sysdba(database, server.sysdbaPassword,
           {u"CREATE USER %1 PASSWORD '%2'"_s.arg(clerk, password), u"CREATE USER %1 PASSWORD '%2'"_s.arg(admin, password),
            u"GRANT PRACOWNIK TO "_s + clerk, u"GRANT ADMINISTRATOR TO "_s + admin});

    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped(ui);
    {
        data::TdmFib dm;
        dm.Connect(database, localParams(clerk, password, u"PRACOWNIK"_s));

        // the statement import with its record keys
        finance::ImportSettings settings;
        settings.chamberCode = u"QEV"_s;
        settings.bankAccountPrefix = u"123456780000000000"_s;
        settings.fees = finance::YearFees{300, 120, 150, 70};
        settings.today = QDate::currentDate();
        finance::StatementImport statements(dm.ibTransInsert(), finance::Office::Regional, settings);
        finance::ImportResult result;
        EXPECT_EQ(statements.RunRegional(testsupport::fixturePath(u"statements/qev_a.txt"_s), result),
                  finance::ImportOutcome::Done);
        EXPECT_EQ(result.stored, 2) << result.errors.join(u'\n').toStdString();

        // the register's CSV import through its staging tables and key generator
        const QString csv = testsupport::tempDir() + u"/osoby_upgrade.csv"_s;
        {
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(platform::textcodec::toWindows1250(u"NAZWISKO;RW_ID;PESEL;IMIONA\r\nŁęcki;S1;;Józef\r\nO'Neill;S2;;Ann\r\n"_s));
        }
        rub::CsvImport persons(dm.ibdGalmo);
        rub::IdMapping mapping;
        const rub::ImportCounts counts = persons.importPersons(csv, QDate::currentDate(), mapping);
        EXPECT_EQ(counts.added, 2);
        EXPECT_EQ(mapping.size(), 2);

        // a list operation with a resolution number of the full width
        member::ListOperation operation;
        operation.name = u"Zawieszenie po aktualizacji"_s;
        operation.kind = member::ListOperation::Suspension;
        operation.resolution = u"UCHWAŁA/2026/12/3456"_s;
        operation.resolutionDate = operation.presidiumDate = operation.date = QDate(2026, 3, 16);
        auto& tr = dm.ibTransInsert();
        tr.start();
        const int listId = member::SaveListOperation(tr, operation, true);
        tr.commit();
        EXPECT_EQ(listId, 41); // past the list the office keeps
        dm.Disconnect();
    }
    {
        data::TdmFib dm;
        dm.Connect(database, localParams(admin, password, u"ADMINISTRATOR"_s));
        app::AdminContext context;
        context.Login = admin;
        context.Password = password;
        data::AdminData backend(&dm, nullptr, false);
        const qsizetype shown = ui.messageTexts().size();
        {
            app::TfmAdminPanel panel(backend, context);
            panel.show();
            panel.edFunkcja->setText(u"Skarbnik"_s);
            QTest::mouseClick(panel.bbFunkcjaAdd, Qt::LeftButton);
        }
        EXPECT_EQ(ui.messageTexts().size(), shown) << ui.messageTexts().join(u'\n').toStdString();
        dm.Disconnect();
    }

    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword, u"SELECT COUNT(*) FROM WPL_BANK_KLUCZE"_s).toInt(), 2);
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword,
                          u"SELECT COUNT(*) FROM RUB_RUBERS WHERE NAZWISKO IN ('Łęcki', 'O''Neill')"_s)
                  .toInt(),
              2);
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword, u"SELECT UCHWALA FROM ZDEF_LISTY WHERE ID = 41"_s).toString(),
              u"UCHWAŁA/2026/12/3456"_s);
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword, u"SELECT ID FROM DT_FUNKCJE WHERE NAZWA = 'Skarbnik'"_s).toInt(),
              31);

    // A second run finds every step done and changes nothing, not even a backup.
    const QString before = metadata(database, server.sysdbaPassword);
    const auto second = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(u"ma już wszystkie kroki"_s)) << second.output.toStdString();
    EXPECT_EQ(metadata(database, server.sysdbaPassword), before);
    EXPECT_EQ(backups(backupDir), 1);

    sysdba(database, server.sysdbaPassword, {u"DROP USER "_s + clerk, u"DROP USER "_s + admin});
}

// Two members sharing a running number: the upgrade stops at that step with both of them named,
// and the database is as it was, still at step 0.
TEST(UpgradeLocal, RowsThatWouldBlockAUniqueIndexStopItBeforeAnyChange)
{
    const QString folder = testsupport::tempDir() + u"/blocked"_s;
    QDir().mkpath(folder);
    const QString database = copyOffice(folder, u"office_blocked.fdb"_s);
    const QString sharing = u"SELECT LIST(NR_IDENT || ' ' || NAZWISKO, ';') FROM (SELECT NR_IDENT, NAZWISKO FROM "
                            "WORKERS WHERE WRK_ID IN (1, 2) ORDER BY WRK_ID)"_s;
    sysdbaValue(database, {},
                u"UPDATE WORKERS SET TRANSGR = (SELECT TRANSGR FROM WORKERS WHERE WRK_ID = 1), NR_IDENT = "
                "LEFT(NR_IDENT, CHAR_LENGTH(NR_IDENT) - 7) || (SELECT RIGHT(NR_IDENT, 7) FROM WORKERS WHERE WRK_ID = 1) "
                "WHERE WRK_ID = 2"_s);
    const QString rows = sysdbaValue(database, {}, sharing).toString();
    const QStringList members = rows.split(u';');
    ASSERT_EQ(members.size(), 2);
    const QString before = metadata(database, {});

    const auto run = testsupport::runScript(u"db/upgrade_local"_s, {database}, sysdbaEnvironment({}));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(u"nie zmieniono niczego w bazie danych"_s)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"Krok 077_member_unique:"_s)) << run.output.toStdString();
    for (const QString& m : members)
        EXPECT_TRUE(run.output.contains(u"członek nr "_s + m)) << m.toStdString() << "\n" << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(u"Wykonano krok"_s));

    EXPECT_EQ(metadata(database, {}), before);
    EXPECT_EQ(sysdbaValue(database, {}, sharing).toString(), rows);
    EXPECT_EQ(sysdbaValue(database, {}, u"SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SCHEMA_STEPS'"_s)
                  .toInt(),
              0);
    EXPECT_EQ(backups(folder), 0);
    const auto check = testsupport::runScript(u"db/upgrade_local"_s, {u"--check"_s, database}, sysdbaEnvironment({}));
    EXPECT_EQ(check.exitCode, 3);
}

} // namespace
