// db/upgrade_local on an office's existing database, modelled by a database made from the base
// files alone with a demo register written into it, and with an office's own roles and history:
// after the upgrade the program's statement import, the register's CSV import, a list operation,
// the administration panel's new function and a new payment buffer work for accounts with ordinary
// roles, while a read-only role of the office's own name writes nothing new; nobody else works in
// the database while it is upgraded; a second run changes nothing; rows that a new unique index
// would refuse stop the upgrade before anything changes; every failure is told in Polish with what
// the database records.
#include "app/AdminBackend.h"
#include "app/TfmAdminPanel.h"
#include "data/AdminData.h"
#include "data/TdmFib.h"
#include "data/TdmRub.h"
#include "finance/PaymentBuffers.h"
#include "finance/SaldoDetLogic.h"
#include "finance/StatementImport.h"
#include "member/ListOperation.h"
#include "platform/ScriptedUiService.h"
#include "platform/DbError.h"
#include "platform/TextCodec.h"
#include "register/NamedLists.h"
#include "rub/CsvImport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <map>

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

// The DDL an office's database of the previous release was made from: the base files, with the fee
// routines of that release where they stood, after the base files' routines.
QStringList officeDdlFiles()
{
    QStringList files = baseFiles();
    const qsizetype routines = files.indexOf(testsupport::sourceDir() + u"/db/local/080_procedures.sql"_s);
    if (routines < 0)
        throw std::runtime_error("db/local/080_procedures.sql is missing");
    files.insert(routines + 1, testsupport::fixturePath(u"db/office_fee_routines.sql"_s));
    return files;
}

// The day the office's register below was written on, so that a database filled alike on another
// day holds the same register.
const QString OfficeRegisterDay = u"2026-12-01"_s;

// The files an office's database below is made from.
QByteArray officeDatabaseSources()
{
    const QString source = testsupport::sourceDir();
    QStringList files = officeDdlFiles() + QStringList{source + u"/db/make_local_db"_s, source + u"/db/schema_steps.py"_s};
    const QDir demo(source + u"/db/local/demo"_s);
    for (const QString& n : demo.entryList(QDir::Files, QDir::Name))
        files << demo.filePath(n);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& f : files) {
        QFile file(f);
        hash.addData(f.toUtf8());
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result().toHex().left(16);
}

// An office's database as the upgrade finds it: the base schema with the previous release's fee
// routines and a small demo register written on OfficeRegisterDay. The generator of named lists
// stands behind a list the office keeps, and the functions' dictionary has an entry of a high
// number, as an office's database may have. Made once for the files it comes from and kept beside
// the test program, which each test copies; the tests that run at once wait for the one that makes
// it.
const QString& officeDatabase()
{
    static const QString path = [] {
        const QString kept = QCoreApplication::applicationDirPath() + u"/office_base_"_s + officeDatabaseSources() + u".fdb"_s;
        QLockFile making(QCoreApplication::applicationDirPath() + u"/office_base.lock"_s);
        making.setStaleLockTime(0);
        making.lock();
        if (QFile::exists(kept))
            return kept;
        const QString file = testsupport::tempDir() + u"/office_base.fdb"_s;
        auto made = testsupport::runScript(u"db/make_local_db"_s, QStringList{file} + officeDdlFiles());
        if (made.exitCode != 0)
            throw std::runtime_error(("make_local_db: " + made.output).toStdString());
        auto filled = testsupport::runScript(u"db/local/demo/fill"_s,
                                             {file, u"--members"_s, u"40"_s, u"--today"_s, OfficeRegisterDay});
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
        // kept whole or not at all; one made from other files goes
        const QDir folder(QCoreApplication::applicationDirPath());
        for (const QString& old : folder.entryList({u"office_base_*.fdb"_s}, QDir::Files))
            if (folder.filePath(old) != kept)
                QFile::remove(folder.filePath(old));
        const QString partial = kept + u'.' + QString::number(QCoreApplication::applicationPid());
        if (QFile::copy(file, partial) && !QFile::rename(partial, kept))
            QFile::remove(partial);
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

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An executable shell script standing in for one of the engine's tools.
void writeScript(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The step files of db/local/, in order.
QStringList stepFiles()
{
    const QDir dir(testsupport::sourceDir() + u"/db/local"_s);
    QStringList files;
    for (const QString& n : dir.entryList({u"*.step.sql"_s}, QDir::Files, QDir::Name))
        files << dir.filePath(n);
    return files;
}

// The names the pattern's first group finds in the files, in capitals.
QStringList namesIn(const QStringList& files, const QString& pattern)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString& f : files)
        for (const auto& m : re.globalMatch(readFile(f)))
            if (!names.contains(m.captured(1).toUpper()))
                names << m.captured(1).toUpper();
    return names;
}

const QString CreatesGenerator = u"CREATE\\s+(?:GENERATOR|SEQUENCE)\\s+(\\w+)"_s;
const QString TakesGeneratorValue = u"(?:GEN_ID\\s*\\(\\s*|NEXT\\s+VALUE\\s+FOR\\s+)([A-Za-z_][A-Za-z0-9_$]*)"_s;

// The generators the program takes keys from, each with where: the datasets' declarations,
// nextValue and GEN_ID in the C++ sources, the key generators the register's import is given, and
// GEN_ID in the SQL files of db/local/ (split into the base files' and the steps').
struct KeyGenerators {
    std::map<QString, QString> program; // name: where
    std::map<QString, QString> baseSql;
};

KeyGenerators keyGenerators()
{
    KeyGenerators found;
    for (const auto& decls : {data::TdmFibCatalogue(), data::rubCatalogue()})
        for (const platform::DatasetDecl& d : decls)
            if (!d.generatorName.isEmpty())
                found.program.emplace(d.generatorName.toUpper(), u"dataset "_s + d.name);
    const QString source = testsupport::sourceDir();
    const QRegularExpression nextValue(u"nextValue\\s*\\(([^;]*)"_s);
    const QRegularExpression literal(u"\"([A-Z][A-Z0-9_$]*)\""_s);
    const QRegularExpression sequenceLiteral(u"\"([A-Z][A-Z0-9_]*_SEQ)\""_s);
    const QRegularExpression takes(TakesGeneratorValue, QRegularExpression::CaseInsensitiveOption);
    for (const QString& folder : {u"app"_s, u"data"_s, u"register"_s, u"member"_s, u"records"_s, u"finance"_s,
                                  u"output"_s, u"rub"_s, u"program"_s, u"platform"_s}) {
        const QDir dir(source + u'/' + folder);
        for (const QString& n : dir.entryList({u"*.cpp"_s, u"*.h"_s}, QDir::Files)) {
            const QString text = readFile(dir.filePath(n)), where = folder + u'/' + n;
            for (const auto& call : nextValue.globalMatch(text))
                for (const auto& m : literal.globalMatch(call.captured(1)))
                    found.program.emplace(m.captured(1), where);
            for (const auto& m : sequenceLiteral.globalMatch(text))
                found.program.emplace(m.captured(1), where);
            for (const auto& m : takes.globalMatch(text))
                found.program.emplace(m.captured(1).toUpper(), where);
        }
    }
    const QDir sql(source + u"/db/local"_s);
    for (const QString& n : sql.entryList({u"*.sql"_s}, QDir::Files))
        for (const auto& m : takes.globalMatch(readFile(sql.filePath(n))))
            (n.endsWith(u".step.sql"_s) ? found.program : found.baseSql).emplace(m.captured(1).toUpper(), u"db/local/"_s + n);
    return found;
}

// The keys every office's database has, whatever its history: the register's own generators.
const QStringList OfficeGenerators = {u"ID_WPL"_s, u"ID_UBEZP"_s, u"ID_ZAW"_s, u"ID_UPR"_s, u"ID_SZK"_s,
                                      u"IDX_SZK"_s, u"ID_WPL_BANK"_s, u"ID_KOR"_s, u"RUB_MEDIA_SEQ"_s};

TEST(UpgradeLocal, EveryGeneratorTheProgramTakesKeysFromIsProvided)
{
    const KeyGenerators found = keyGenerators();
    const QStringList fromSteps = namesIn(stepFiles(), CreatesGenerator);
    ASSERT_TRUE(found.program.count(u"ID_WPL"_s) && found.program.count(u"RUB_RUBERS_SEQ"_s)) << "the sources were not read";
    for (const auto& [name, where] : found.program)
        EXPECT_TRUE(OfficeGenerators.contains(name) || fromSteps.contains(name))
            << name.toStdString() << " (" << where.toStdString() << ") is provided by no step";
    // a base file's trigger comes with its generator
    const QStringList fromBase = namesIn(baseFiles(), CreatesGenerator);
    for (const auto& [name, where] : found.baseSql)
        EXPECT_TRUE(fromBase.contains(name) || fromSteps.contains(name))
            << name.toStdString() << " (" << where.toStdString() << ") is created by no file";
}

// An office's own history: a read-only role PODGLAD and an editing role BIURO, granted as the office
// grants them, and payment buffers keyed without the generator the program takes their keys from.
void giveOfficeItsOwnRoles(const QString& database, const QString& password)
{
    sysdba(database, password, {u"CREATE ROLE PODGLAD"_s, u"CREATE ROLE BIURO"_s});
    sysdba(database, password,
           {u"EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN "
            "FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO BEGIN "
            "EXECUTE STATEMENT 'GRANT SELECT ON ' || N || ' TO ROLE PODGLAD'; "
            "EXECUTE STATEMENT 'GRANT ALL ON ' || N || ' TO ROLE BIURO'; END "
            "FOR SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO "
            "EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE ' || N || ' TO ROLE BIURO'; "
            "FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO "
            "EXECUTE STATEMENT 'GRANT USAGE ON GENERATOR ' || N || ' TO ROLE BIURO'; END"_s,
            u"GRANT EXECUTE ON PROCEDURE GET_NUM_HIST TO ROLE PODGLAD"_s,
            u"GRANT EXECUTE ON PROCEDURE F_NIEDOPLATA_OKREGOWA_FW TO ROLE PODGLAD"_s,
            u"GRANT EXECUTE ON PROCEDURE F_NIEDOPLATA_KRAJOWA_FW TO ROLE PODGLAD"_s,
            u"DROP TRIGGER BI_BUFORY_WPLAT"_s});
    sysdba(database, password,
           {u"DROP GENERATOR ID_BUFORY_WPLAT"_s, u"INSERT INTO BUFORY_WPLAT (ID, NAZWA, KWOTY) VALUES (3, 'Składki', '420.0000')"_s,
            u"INSERT INTO BUFORY_WPLAT (ID, NAZWA, KWOTY) VALUES (7, 'Wpisowe', '150')"_s});
}

// A connection of an account with its role; the statement's refusal, or an empty text when it ran
// (its work is undone).
class Session {
public:
    Session(const QString& database, const QString& user, const QString& password, const QString& role)
        : m_name(u"session_"_s + user)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, m_name);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(u"ISC_DPB_LC_CTYPE=WIN1250;ISC_DPB_SQL_ROLE_NAME="_s + role);
        EXPECT_TRUE(db.open()) << user.toStdString() << ": " << db.lastError().text().toStdString();
    }
    ~Session()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QString refusal(const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::database(m_name);
        db.transaction();
        QSqlQuery q(db);
        const QString error = q.exec(sql) ? QString() : q.lastError().text() + u' ';
        q.finish();
        db.rollback();
        return error;
    }

private:
    QString m_name;
};

TEST(UpgradeLocal, OfficeDatabaseTakesWhatTheProgramReliesOnAndEachRoleKeepsItsRights)
{
    const auto server = testsupport::firebirdServer();
    const QString file = copyOffice(server.dataDir, u"office_%1.fdb"_s.arg(QCoreApplication::applicationPid()));
    const QString database = server.address + u':' + file;
    const QString backupDir = testsupport::tempDir() + u"/backups"_s;
    QDir().mkpath(backupDir);
    auto env = sysdbaEnvironment(server.sysdbaPassword);
    const QStringList upgrade{database, u"--backup-dir"_s, backupDir};
    giveOfficeItsOwnRoles(database, server.sysdbaPassword);
    // A named list of the register with two persons, and the rows of a list deleted long ago.
    sysdba(database, server.sysdbaPassword,
           {u"INSERT INTO RUB_ZDEF_LISTY (ID, NAZWA, USERNAME) VALUES (501, 'Lista biura', 'sysdba')"_s,
            u"INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (501, 1)"_s,
            u"INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (501, 2)"_s,
            u"INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (502, 1)"_s});

    // Accounts with the program's ordinary roles and with the office's own.
    const QString suffix = QString::number(QCoreApplication::applicationPid()) + u'_'
                           + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    const QString clerk = u"UPGPRAC"_s + suffix, admin = u"UPGADM"_s + suffix, reader = u"UPGPODGL"_s + suffix,
                  editor = u"UPGBIURO"_s + suffix, password = u"Haslo123"_s;
    sysdba(database, server.sysdbaPassword,
           {u"CREATE USER %1 PASSWORD '%2'"_s.arg(clerk, password), u"CREATE USER %1 PASSWORD '%2'"_s.arg(admin, password),
            u"CREATE USER %1 PASSWORD '%2'"_s.arg(reader, password), u"CREATE USER %1 PASSWORD '%2'"_s.arg(editor, password),
            u"GRANT PRACOWNIK TO "_s + clerk, u"GRANT ADMINISTRATOR TO "_s + admin, u"GRANT PODGLAD TO "_s + reader,
            u"GRANT BIURO TO "_s + editor});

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

    // A clerk who logs in while the backup is being taken is kept out: the row he would write
    // would be missing from the backup and could stop a step half-way.
    const QString probe = testsupport::tempDir() + u"/login_during_backup"_s;
    writeScript(probe + u".sh"_s,
                u"#!/bin/sh\nprintf \"INSERT INTO BUFORY_WPLAT (ID, NAZWA) VALUES (99, 'W czasie kopii');\\nCOMMIT;\\n\" > '%1.sql'\n"
                "isql-fb -q -b -user %2 -password %3 -role PRACOWNIK '%4' -i '%1.sql' > '%1.log' 2>&1\n"
                "echo \"exit $?\" >> '%1.log'\nexec gbak \"$@\"\n"_s.arg(probe, clerk, password, database));
    env.insert(u"GBAK_FB"_s, probe + u".sh"_s);
    const auto first = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
    env.remove(u"GBAK_FB"_s);
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    const QString duringBackup = readFile(probe + u".log"_s);
    EXPECT_TRUE(duringBackup.contains(u"shutdown"_s) && duringBackup.contains(u"exit 1"_s)) << duringBackup.toStdString();
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword, u"SELECT COUNT(*) FROM BUFORY_WPLAT WHERE ID = 99"_s).toInt(), 0);
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword, u"SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"_s).toInt(), 0);
    EXPECT_EQ(backups(backupDir), 1);
    EXPECT_EQ(QDir(backupDir).entryList({u"*.fbk"_s}).value(0).left(10), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword,
                          u"SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                          "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'ZAPOMOGI' "
                          "AND RF.RDB$FIELD_NAME = 'NUMER_UCHWALY'"_s)
                  .toInt(),
              20);
    // every generator the program takes keys from is there
    const auto generators = keyGenerators();
    for (const auto& [name, where] : generators.program)
        EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword,
                              u"SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = '%1'"_s.arg(name))
                      .toInt(),
                  1)
            << name.toStdString() << " (" << where.toStdString() << ")";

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

        // The register's lists keep their persons; the rows of the list deleted long ago are gone,
        // and no person is put on it again.
        const QString onList = u"SELECT COUNT(*) FROM RUB_LISTY_DANE WHERE ID_LISTY = %1"_s;
        EXPECT_EQ(dm.ibdGalmo.queryValue(onList.arg(501)).toInt(), 2);
        EXPECT_EQ(dm.ibdGalmo.queryValue(onList.arg(502)).toInt(), 0);
        const int person = dm.ibdGalmo.queryValue(u"SELECT MIN(RW_ID) FROM RUB_RUBERS"_s).toInt();
        EXPECT_THROW(reg::addMemberToList(dm.ibTrans(), person, 502, reg::RubListTables()), platform::DbRowGone);
        EXPECT_THROW(dm.ibdGalmo.exec(u"INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (502, %1)"_s.arg(person)),
                     platform::DbError);
        EXPECT_EQ(dm.ibdGalmo.queryValue(onList.arg(502)).toInt(), 0);

        // "Dodaj bufor": past the buffers the office keeps
        int buffer = 0;
        EXPECT_NO_THROW(buffer = finance::AddPaymentBuffer(dm.ibTransInsert(), u"Ubezpieczenie"_s, u"70"_s));
        EXPECT_EQ(buffer, 8);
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

    // The office's read-only role writes nothing through what the steps made: no statement key
    // removed (the same statement would then be posted twice), no line added, no key taken.
    const QStringList steps = stepFiles();
    const QStringList newTables = namesIn(steps, u"CREATE\\s+(?:GLOBAL\\s+TEMPORARY\\s+)?TABLE\\s+(\\w+)"_s);
    ASSERT_TRUE(newTables.contains(u"WPL_BANK_KLUCZE"_s));
    QStringList writingProcedures;
    for (const QString& f : steps)
        for (const auto& m : QRegularExpression(u"CREATE\\s+PROCEDURE\\s+(\\w+)(.*?)END\\^"_s,
                                                QRegularExpression::DotMatchesEverythingOption)
                                 .globalMatch(readFile(f)))
            if (m.captured(2).contains(QRegularExpression(u"\\b(INSERT|UPDATE|DELETE)\\b"_s)))
                writingProcedures << m.captured(1);
    ASSERT_TRUE(writingProcedures.contains(u"WPL_BANK_DODAJ"_s));
    {
        Session podglad(database, reader, password, u"PODGLAD"_s);
        for (const QString& table : newTables) {
            EXPECT_TRUE(podglad.refusal(u"INSERT INTO %1 DEFAULT VALUES"_s.arg(table)).contains(u"no permission"_s)) << table.toStdString();
            EXPECT_TRUE(podglad.refusal(u"DELETE FROM "_s + table).contains(u"no permission"_s)) << table.toStdString();
            EXPECT_EQ(podglad.refusal(u"SELECT COUNT(*) FROM "_s + table), QString()) << table.toStdString();
        }
        for (const QString& generator : namesIn(steps, CreatesGenerator))
            EXPECT_TRUE(podglad.refusal(u"SELECT GEN_ID(%1, 1) FROM RDB$DATABASE"_s.arg(generator)).contains(u"no permission"_s))
                << generator.toStdString();
        for (const QString& procedure : writingProcedures)
            EXPECT_TRUE(podglad.refusal(u"EXECUTE PROCEDURE %1 (NULL, 1, CURRENT_TIMESTAMP, 'x', '1', 1, 2, 0)"_s.arg(procedure))
                            .contains(u"no permission"_s))
                << procedure.toStdString();
        for (const QString& read : {u"SELECT OWN_RELV_ID() FROM RDB$DATABASE"_s, u"SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(1)"_s,
                                    u"SELECT RES FROM F_NIEDOPLATA_KRAJOWA_FW(1)"_s, u"SELECT * FROM GET_NUM_HIST('x')"_s,
                                    u"SELECT COUNT(*) FROM WORKERS"_s})
            EXPECT_EQ(podglad.refusal(read), QString()) << read.toStdString();
    }
    // The office's editing role does the program's new work.
    {
        Session biuro(database, editor, password, u"BIURO"_s);
        for (const QString& work : {u"INSERT INTO WPL_BANK_KLUCZE (KLUCZ, ID_WPL_BANK) VALUES ('proba', NULL)"_s,
                                    u"DELETE FROM WPL_BANK_KLUCZE"_s,
                                    u"EXECUTE PROCEDURE WPL_BANK_DODAJ ('proba2', 999999, CURRENT_TIMESTAMP, 'x', '1', 1, 2, 0)"_s,
                                    u"INSERT INTO RUB_IMPORT_RUBERS (LINE_NO, MATCH_NAZWISKO) VALUES (1, 'Nowak')"_s,
                                    u"INSERT INTO RUB_LISTY_DANE (ID_LISTY, RW_ID) VALUES (501, 3)"_s,
                                    u"DELETE FROM RUB_ZDEF_LISTY WHERE ID = 501"_s,
                                    u"SELECT GEN_ID(ID_BUFORY_WPLAT, 0), GEN_ID(ID_ZDEF_LISTY, 0) FROM RDB$DATABASE"_s})
            EXPECT_EQ(biuro.refusal(work), QString()) << work.toStdString();
    }
    // Users, as the user editor makes them (the clerk's login kept in small letters), stamp their
    // own logins and change their own passwords, and nothing else in USERS.
    sysdba(database, server.sysdbaPassword,
           {u"INSERT INTO USERS (USERNAME, DROLE) VALUES ('%1', 'PRACOWNIK')"_s.arg(clerk.toLower()),
            u"INSERT INTO USERS (USERNAME, DROLE) VALUES ('%1', 'PODGLAD')"_s.arg(reader),
            u"GRANT SELECT, UPDATE ON USERS TO "_s + clerk, u"GRANT SELECT, UPDATE ON USERS TO "_s + reader});
    {
        Session prac(database, clerk, password, u"PRACOWNIK"_s);
        Session podglad(database, reader, password, u"PODGLAD"_s);
        const QString stamp = u"UPDATE USERS SET LAST_LOGIN = CURRENT_TIMESTAMP, PASSWORD_CHANGED = CURRENT_TIMESTAMP, "
                              "PASSWD = 'abc' WHERE USERNAME = '%1'"_s;
        EXPECT_EQ(prac.refusal(stamp.arg(clerk.toLower())), QString());
        EXPECT_EQ(podglad.refusal(stamp.arg(reader)), QString());
        EXPECT_TRUE(prac.refusal(u"UPDATE USERS SET DROLE = 'sysdba' WHERE USERNAME = '%1'"_s.arg(clerk.toLower()))
                        .contains(u"DROLE"_s));
        EXPECT_TRUE(podglad.refusal(stamp.arg(clerk.toLower())).contains(clerk.toLower()));
        EXPECT_TRUE(prac.refusal(u"DELETE FROM USERS WHERE USERNAME = '%1'"_s.arg(reader)).contains(reader));
    }

    // A second run finds every step done and changes nothing, not even a backup.
    const QString before = metadata(database, server.sysdbaPassword);
    const auto second = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(u"ma już wszystkie kroki"_s)) << second.output.toStdString();
    EXPECT_EQ(metadata(database, server.sysdbaPassword), before);
    EXPECT_EQ(backups(backupDir), 1);

    sysdba(database, server.sysdbaPassword,
           {u"DROP USER "_s + clerk, u"DROP USER "_s + admin, u"DROP USER "_s + reader, u"DROP USER "_s + editor});
}

// A member's figures as the payment calculator loads them on a day, on one line; "-" for a member
// without his balance rows.
QString calculatorFigures(platform::Connection& connection, qint64 wrkId, const QDate& day)
{
    const auto f = finance::LoadSaldoDetails(connection, false, wrkId, QString(), day);
    if (!f)
        return u"-"_s;
    QStringList parts;
    for (const platform::Money& m : {f->sklKr, f->sklOC, f->sklOk, f->sklOkII, f->nadplKr, f->nadplOk, f->niedopKr, f->niedopOk})
        parts << m.toExactString();
    for (const QDate& d : {f->odOk, f->odKr, f->odOC})
        parts << d.toString(Qt::ISODate);
    return parts.join(u' ');
}

// Every member's calculator figures on a day, read by an account with the clerk's role.
QStringList everyMembersFigures(const QString& database, const QString& user, const QString& password, const QDate& day)
{
    QStringList figures;
    data::TdmFib dm;
    dm.Connect(database, localParams(user, password, u"PRACOWNIK"_s));
    platform::Query members(dm.ibdGalmo.defaultTransaction(), platform::SqlStatement::text(u"SELECT WRK_ID FROM WORKERS ORDER BY WRK_ID"_s));
    QList<qint64> ids;
    while (members.next())
        ids << members.value(0).toLongLong();
    for (qint64 id : ids)
        figures << QString::number(id) + u": "_s + calculatorFigures(dm.ibdGalmo, id, day);
    dm.Disconnect();
    return figures;
}

// An office's database keeps the fee routines of the previous release: the next fees without the
// day they run from and the underpayment without a day. The upgrade brings them to the form the
// payment calculator calls, which then gives every member the figures a new database gives for
// the same register; each role that ran a fee routine before runs it after, and the read-only
// roles still recompute no member.
TEST(UpgradeLocal, TheFeeRoutinesOfAnOlderReleaseAreBroughtToTheCalculatorsForm)
{
    const auto server = testsupport::firebirdServer();
    const QString file = copyOffice(server.dataDir, u"office_fees_%1.fdb"_s.arg(QCoreApplication::applicationPid()));
    const QString database = server.address + u':' + file;
    giveOfficeItsOwnRoles(database, server.sysdbaPassword);
    // the same register in a new database
    const QString fresh = testsupport::freshLocalDatabase(u"new_fees"_s);
    const auto filled = testsupport::runScript(u"db/local/demo/fill"_s,
                                               {fresh, u"--members"_s, u"40"_s, u"--today"_s, OfficeRegisterDay});
    ASSERT_EQ(filled.exitCode, 0) << filled.output.toStdString();
    const QString freshFile = server.dataDir + u"/new_fees_%1.fdb"_s.arg(QCoreApplication::applicationPid());
    QFile::remove(freshFile);
    ASSERT_TRUE(QFile::copy(fresh, freshFile));
    const QString freshDatabase = server.address + u':' + freshFile;

    const QString suffix = QString::number(QCoreApplication::applicationPid()) + u'_'
                           + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    const QString password = u"Haslo123"_s;
    const QStringList roles{u"ADMINISTRATOR"_s, u"PRACOWNIK"_s, u"KSIEGOWOSC"_s, u"ODCZYT"_s, u"PODGLAD"_s, u"BIURO"_s};
    std::map<QString, QString> users; // role: account
    for (const QString& role : roles) {
        const QString user = u"FEE"_s + role.left(4) + suffix;
        users[role] = user;
        sysdba(database, server.sysdbaPassword, {u"CREATE USER %1 PASSWORD '%2'"_s.arg(user, password), u"GRANT %1 TO %2"_s.arg(role, user)});
    }
    sysdba(freshDatabase, server.sysdbaPassword, {u"GRANT PRACOWNIK TO "_s + users[u"PRACOWNIK"_s]});
    const QDate today = QDate::currentDate();

    // Each fee routine as the older program called it, and as the program calls it now.
    struct Routine {
        QString before, after;
    };
    const QString member = sysdbaValue(database, server.sysdbaPassword, u"SELECT MIN(WRK_ID) FROM WORKERS WHERE STAN = 1"_s).toString();
    const QString onDay = u"%1, '%2'"_s.arg(member, today.toString(Qt::ISODate));
    std::vector<Routine> routines;
    for (const QString& fee : {u"F_SKLADKA_OKREGOWA_FW"_s, u"F_SKLADKA_POL_OKREGOWA_FW"_s, u"F_SKLADKA_KRAJOWA_FW"_s, u"F_SKLADKA_UBEZP_FW"_s})
        routines.push_back({u"SELECT SUMA FROM %1(%2)"_s.arg(fee, member), u"SELECT SUMA, OD FROM %1(%2)"_s.arg(fee, onDay)});
    for (const QString& owed : {u"F_NIEDOPLATA_OKREGOWA_FW"_s, u"F_NIEDOPLATA_KRAJOWA_FW"_s})
        routines.push_back({u"SELECT RES FROM %1(%2)"_s.arg(owed, member), u"SELECT RES FROM %1(%2)"_s.arg(owed, onDay)});
    const QString recompute = u"EXECUTE PROCEDURE SET_WORKERS_WPLATY (%1)"_s.arg(member);
    routines.push_back({recompute, recompute});

    std::map<QString, std::vector<bool>> ranBefore;
    for (const QString& role : roles) {
        Session session(database, users[role], password, role);
        for (const Routine& r : routines)
            ranBefore[role].push_back(session.refusal(r.before).isEmpty());
        EXPECT_TRUE(std::count(ranBefore[role].begin(), ranBefore[role].end(), true) >= 2) << role.toStdString();
        // the older routines are not what the calculator calls
        EXPECT_FALSE(session.refusal(routines[0].after).isEmpty());
    }
    EXPECT_FALSE(ranBefore[u"ODCZYT"_s].back());
    EXPECT_FALSE(ranBefore[u"PODGLAD"_s].back());

    const auto upgraded = testsupport::runScript(u"db/upgrade_local"_s, {database, u"--backup-dir"_s, testsupport::tempDir()},
                                                 sysdbaEnvironment(server.sysdbaPassword));
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output.toStdString();
    EXPECT_TRUE(upgraded.output.contains(u"Wykonano krok 081_fee_routines."_s)) << upgraded.output.toStdString();

    platform::ScriptedUiService ui;
    platform::ScopedUiService scoped(ui);
    const QStringList figures = everyMembersFigures(database, users[u"PRACOWNIK"_s], password, today);
    EXPECT_EQ(figures.size(), 40);
    EXPECT_EQ(figures, everyMembersFigures(freshDatabase, users[u"PRACOWNIK"_s], password, today));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'\n').toStdString();

    for (const QString& role : roles) {
        SCOPED_TRACE(role.toStdString());
        Session session(database, users[role], password, role);
        for (std::size_t i = 0; i < routines.size(); ++i) {
            const QString refusal = session.refusal(routines[i].after);
            if (ranBefore[role][i]) {
                EXPECT_EQ(refusal, QString()) << routines[i].after.toStdString();
            } else if (i + 1 == routines.size()) {
                EXPECT_TRUE(refusal.contains(u"no permission"_s)) << refusal.toStdString();
            }
        }
    }
    // "Przelicz wpłaty" recomputes a member by the underpayment the calculator shows
    sysdba(database, server.sysdbaPassword, {recompute});
    EXPECT_EQ(sysdbaValue(database, server.sysdbaPassword,
                          u"SELECT COUNT(*) FROM LOCALLIMITS L WHERE L.WRK_ID = %1 "
                          "AND L.NIEDOP = (SELECT RES FROM F_NIEDOPLATA_OKREGOWA_FW(L.WRK_ID)) "
                          "AND L.NIEDOP_K = (SELECT RES FROM F_NIEDOPLATA_KRAJOWA_FW(L.WRK_ID))"_s
                              .arg(member))
                  .toInt(),
              1);

    for (const auto& [role, user] : users)
        sysdba(database, server.sysdbaPassword, {u"DROP USER "_s + user});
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
    // A statement file recorded twice, as two desks of the older program could.
    sysdbaValue(database, {}, u"INSERT INTO WPL_WYCIAGI (DATA, FILENAME) VALUES ('2024-03-01 09:30:00', 'wyciag_x.txt')"_s);
    sysdbaValue(database, {}, u"INSERT INTO WPL_WYCIAGI (DATA, FILENAME) VALUES ('2024-03-01 09:31:05', 'WYCIAG_X.TXT')"_s);
    const QString before = metadata(database, {});

    const auto run = testsupport::runScript(u"db/upgrade_local"_s, {database}, sysdbaEnvironment({}));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(u"W tym uruchomieniu nie zmieniono niczego w bazie danych."_s)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"Baza nie ma zapisanego żadnego kroku."_s)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"Krok 077_member_unique:"_s)) << run.output.toStdString();
    for (const QString& m : members)
        EXPECT_TRUE(run.output.contains(u"członek nr "_s + m)) << m.toStdString() << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"Krok 111_statement_files_unique:"_s)) << run.output.toStdString();
    for (const QString& file : {u"plik wyciągu WYCIAG_X.TXT wczytany 01.03.2024 09:30:00"_s,
                                u"plik wyciągu WYCIAG_X.TXT wczytany 01.03.2024 09:31:05"_s})
        EXPECT_TRUE(run.output.contains(file)) << file.toStdString() << "\n" << run.output.toStdString();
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

// What a failure tells: a cause in Polish, the engine's words on the next line, and nothing of
// isql's own lines or of its temporary script.
void expectToldInPolish(const QString& output, const QString& cause, const QString& words)
{
    const QStringList lines = output.split(u'\n');
    const qsizetype at = lines.indexOf(QRegularExpression(u"^"_s + QRegularExpression::escape(cause) + u".*"_s));
    ASSERT_GE(at, 0) << cause.toStdString() << "\n" << output.toStdString();
    ASSERT_LT(at + 1, lines.size()) << output.toStdString();
    EXPECT_TRUE(lines[at + 1].startsWith(u"Firebird: "_s) && lines[at + 1].contains(words)) << output.toStdString();
    for (const QString& noise : {u"Statement failed"_s, u"SQLSTATE"_s, u"After line"_s, u".sql"_s, u"Use CONNECT"_s})
        EXPECT_FALSE(output.contains(noise)) << noise.toStdString() << "\n" << output.toStdString();
}

int shutdownMode(const QString& database)
{
    return sysdbaValue(database, {}, u"SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"_s).toInt();
}

// Runs an upgrade that fails: it tells each of the texts, and the database is shut down (a run that
// stopped part-way) or open to its users (one that changed nothing).
QString failingUpgrade(const QString& database, const QProcessEnvironment& env, const QStringList& tells, bool staysShut)
{
    const auto run = testsupport::runScript(u"db/upgrade_local"_s, {database}, env);
    EXPECT_EQ(run.exitCode, 1);
    for (const QString& told : tells)
        EXPECT_TRUE(run.output.contains(told)) << told.toStdString() << "\n" << run.output.toStdString();
    EXPECT_EQ(shutdownMode(database) != 0, staysShut) << run.output.toStdString();
    EXPECT_EQ(run.output.contains(u"pozostaje zamknięta dla użytkowników"_s), staysShut) << run.output.toStdString();
    return run.output;
}

// The steps the database records, without the mark of an upgrade under way.
int recordedSteps(const QString& database)
{
    return sysdbaValue(database, {}, u"SELECT COUNT(*) FROM SCHEMA_STEPS WHERE STEP_NO > 0"_s).toInt();
}

// A step that fails half-way, then a signal: each time the upgrade says which steps it recorded and
// which the database lacks, and the half-upgraded database stays shut down. Once the office has
// removed the cause, the next run finishes the job and opens it.
TEST(UpgradeLocal, AFailureHalfWayKeepsTheDatabaseShutUntilTheNextRunFinishesIt)
{
    const QString folder = testsupport::tempDir() + u"/halfway"_s;
    QDir().mkpath(folder);
    const QString database = copyOffice(folder, u"office_halfway.fdb"_s);
    const auto env = sysdbaEnvironment({});
    // an office's table of a name a step uses, without the column the step indexes
    sysdba(database, {}, {u"CREATE TABLE RUB_IMPORT_DADR (LINE_NO INTEGER)"_s});
    const QString recorded = u"034_statement_keys, 041_aid_resolution_width, 045_records_unique"_s;

    const QString failed = failingUpgrade(
        database, env,
        {u"Krok 062_rub_import_staging nie został wykonany do końca:\n"_s,
         u"W tym uruchomieniu wykonano i zapisano w bazie kroki: "_s + recorded + u'.',
         u"Kroki zapisane w bazie (3): "_s + recorded + u'.',
         u"Kroki, których baza nie ma (%1): 062_rub_import_staging, 075_triggers_helpers"_s.arg(stepFiles().size() - 3)},
        true);
    expectToldInPolish(failed, u"Baza różni się od schematu, którego oczekuje ten krok"_s, u"RUB_IMPORT_DADR_PERSON"_s);
    EXPECT_EQ(backups(folder), 1);
    const auto check = testsupport::runScript(u"db/upgrade_local"_s, {u"--check"_s, database}, env);
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_TRUE(check.output.contains(u"Brak kroku 062_rub_import_staging"_s)) << check.output.toStdString();

    // A signal during the backup of the next run: the database stays as it was, shut down.
    const QString killer = folder + u"/gbak_killed.sh"_s;
    writeScript(killer, u"#!/bin/sh\nkill -TERM $PPID\nsleep 30\nexec gbak \"$@\"\n"_s);
    auto killing = env;
    killing.insert(u"GBAK_FB"_s, killer);
    failingUpgrade(database, killing,
                   {u"Aktualizację przerwano (sygnał SIGTERM)."_s, u"Kroki zapisane w bazie (3): "_s + recorded + u'.'},
                   true);

    // The office removes its table (SYSDBA may attach to the shut database); the next run finishes.
    sysdba(database, {}, {u"DROP TABLE RUB_IMPORT_DADR"_s});
    const auto finished = testsupport::runScript(u"db/upgrade_local"_s, {database}, env);
    EXPECT_EQ(finished.exitCode, 0) << finished.output.toStdString();
    EXPECT_TRUE(finished.output.contains(u"Dokańczam aktualizację przerwaną wcześniej"_s)) << finished.output.toStdString();
    EXPECT_EQ(shutdownMode(database), 0);
    EXPECT_EQ(recordedSteps(database), int(stepFiles().size()));
    EXPECT_EQ(sysdbaValue(database, {}, u"SELECT COUNT(*) FROM SCHEMA_STEPS WHERE STEP_NO < 0"_s).toInt(), 0);
    EXPECT_EQ(testsupport::runScript(u"db/upgrade_local"_s, {u"--check"_s, database}, env).exitCode, 0);
}

// The upgrade killed in the middle of a step (its engine with it, as in a crash): the database stays
// shut down with the step half in, and the next run of the same command finishes it and opens it.
TEST(UpgradeLocal, AnUpgradeKilledMidStepIsFinishedByTheNextRun)
{
    const QString folder = testsupport::tempDir() + u"/killed"_s;
    QDir().mkpath(folder);
    const QString database = copyOffice(folder, u"office_killed.fdb"_s);
    const auto env = sysdbaEnvironment({});
    // isql that runs a step session only up to its first commit, then kills the upgrade outright
    const QString crashing = folder + u"/isql_killed.py"_s;
    writeScript(crashing, u"#!/usr/bin/python3\n"
                          "import os, signal, subprocess, sys\n"
                          "args = sys.argv[1:]\n"
                          "text = open(args[-1], encoding='utf-8').read()\n"
                          "if 'MATCHING (STEP_NAME)' in text and 'VALUES (-1,' not in text:\n"
                          "    lines = text.split('\\n')\n"
                          "    at = lines.index('COMMIT')\n"
                          "    with open(args[-1] + '.cut', 'w', encoding='utf-8') as f:\n"
                          "        f.write('\\n'.join(lines[:at + 2]) + '\\n')\n"
                          "    subprocess.run(['isql-fb'] + args[:-1] + [args[-1] + '.cut'])\n"
                          "    os.remove(args[-1] + '.cut')\n"
                          "    os.kill(os.getppid(), signal.SIGKILL)\n"
                          "    sys.exit(1)\n"
                          "os.execvp('isql-fb', ['isql-fb'] + args)\n"_s);
    auto crashingEnv = env;
    crashingEnv.insert(u"ISQL_FB"_s, crashing);
    const auto killed = testsupport::runScript(u"db/upgrade_local"_s, {database}, crashingEnv);
    EXPECT_NE(killed.exitCode, 0);
    EXPECT_NE(shutdownMode(database), 0) << killed.output.toStdString();
    EXPECT_EQ(recordedSteps(database), 0);

    const auto finished = testsupport::runScript(u"db/upgrade_local"_s, {database}, env);
    EXPECT_EQ(finished.exitCode, 0) << finished.output.toStdString();
    EXPECT_TRUE(finished.output.contains(u"Dokańczam aktualizację przerwaną wcześniej"_s)) << finished.output.toStdString();
    EXPECT_EQ(shutdownMode(database), 0);
    EXPECT_EQ(recordedSteps(database), int(stepFiles().size()));
    EXPECT_EQ(testsupport::runScript(u"db/upgrade_local"_s, {u"--check"_s, database}, env).exitCode, 0);
}

// The upgrade killed outright at each moment around its steps: right after its mark went in (the
// database still open), right after the shutdown, and during the final opening, once the engine
// has opened the database and before the mark is taken away. Each time the database is left
// marked as the upgrade's own, and the next run of the same command alone finishes the job and
// opens it; nobody is asked to run gfix.
TEST(UpgradeLocal, AnUpgradeKilledAtItsMarkShutdownOrOpeningIsFinishedByTheNextRun)
{
    struct Case {
        const char* name;
        const char* toolVariable;  // the tool replaced by a killing wrapper
        const char* tool;
        const char* when;          // a Python condition on args and text (the script, for isql)
        bool shutAfterKill;
        int stepsAfterKill;        // -1: every step
    };
    const Case cases[] = {
        {"mark", "ISQL_FB", "isql-fb", "'VALUES (-1,' in text", false, 0},
        {"shutdown", "GFIX_FB", "gfix", "'-shut' in args", true, 0},
        {"opening", "GFIX_FB", "gfix", "'-online' in args", false, -1},
    };
    const auto env = sysdbaEnvironment({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testsupport::tempDir() + u"/killed_"_s + QString::fromLatin1(c.name);
        QDir().mkpath(folder);
        const QString database = copyOffice(folder, u"office.fdb"_s);
        const QString wrapper = folder + u"/killing.py"_s;
        writeScript(wrapper, u"#!/usr/bin/python3\n"
                             "import os, signal, subprocess, sys\n"
                             "args = sys.argv[1:]\n"
                             "text = open(args[-1], encoding='utf-8').read() if '-i' in args else ''\n"
                             "if %1:\n"
                             "    subprocess.run(['%2'] + args)\n"
                             "    os.kill(os.getppid(), signal.SIGKILL)\n"
                             "    sys.exit(1)\n"
                             "os.execvp('%2', ['%2'] + args)\n"_s.arg(QString::fromLatin1(c.when), QString::fromLatin1(c.tool)));
        auto killing = env;
        killing.insert(QString::fromLatin1(c.toolVariable), wrapper);
        const auto killed = testsupport::runScript(u"db/upgrade_local"_s, {database}, killing);
        EXPECT_NE(killed.exitCode, 0) << killed.output.toStdString();
        EXPECT_EQ(shutdownMode(database) != 0, c.shutAfterKill) << killed.output.toStdString();
        EXPECT_EQ(sysdbaValue(database, {}, u"SELECT COUNT(*) FROM SCHEMA_STEPS WHERE STEP_NO < 0"_s).toInt(), 1)
            << killed.output.toStdString();
        EXPECT_EQ(recordedSteps(database), c.stepsAfterKill < 0 ? int(stepFiles().size()) : c.stepsAfterKill);

        const auto finished = testsupport::runScript(u"db/upgrade_local"_s, {database}, env);
        EXPECT_EQ(finished.exitCode, 0) << finished.output.toStdString();
        EXPECT_TRUE(finished.output.contains(u"Dokańczam aktualizację przerwaną wcześniej"_s)) << finished.output.toStdString();
        EXPECT_FALSE(finished.output.contains(u"gfix"_s)) << finished.output.toStdString();
        EXPECT_EQ(shutdownMode(database), 0);
        EXPECT_EQ(recordedSteps(database), int(stepFiles().size()));
        EXPECT_EQ(sysdbaValue(database, {}, u"SELECT COUNT(*) FROM SCHEMA_STEPS WHERE STEP_NO < 0"_s).toInt(), 0);
        EXPECT_EQ(testsupport::runScript(u"db/upgrade_local"_s, {u"--check"_s, database}, env).exitCode, 0);
    }
}

// The server goes away around the upgrade's shutdown or its final opening (the engine refuses the
// shutdown, the opening is refused, the opening is done but its answer lost, the server is gone
// altogether): the database is left marked as the upgrade's own, so the run tells the clerk to run
// the same command again, never gfix, and tells the database's state only as it reads it. The
// command it names finishes the job.
TEST(UpgradeLocal, AStopAroundTheShutdownOrTheOpeningTellsToRunTheSameCommandAgain)
{
    struct Case {
        const char* name;
        const char* fails;   // a Python condition on gfix's args: that call fails as a lost server
        bool runsFirst;      // its first time the engine does it, then the answer and the server are lost
        bool serverGone;     // from the failing opening on, nothing reaches the database
        bool shutAfter;
        bool allSteps;
    };
    const Case cases[] = {
        {"shutdown", "'-shut' in args or '-online' in args", false, false, false, false},
        {"opening", "'-online' in args", false, false, true, true},
        {"opening done, answer lost", "'-online' in args", true, false, false, true},
        {"server gone", "'-online' in args", false, true, true, true},
    };
    const auto env = sysdbaEnvironment({});
    const QString again = u"uruchom ponownie to samo polecenie:\n  "_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testsupport::tempDir() + u"/lost_"_s + QString::fromLatin1(c.name).replace(u' ', u'_').remove(u',');
        QDir().mkpath(folder);
        const QString database = copyOffice(folder, u"office.fdb"_s);
        const QString gone = folder + u"/gone"_s;
        const QString lost = u"    sys.stderr.write('Unable to complete network request to host \"localhost\".\\n')\n"
                             "    sys.exit(1)\n"_s;
        writeScript(folder + u"/gfix.py"_s,
                    u"#!/usr/bin/python3\n"
                    "import os, subprocess, sys\n"
                    "args = sys.argv[1:]\n"
                    "if %1:\n"
                    "    if %2 and not os.path.exists('%4.ran'):\n"
                    "        subprocess.run(['gfix'] + args, capture_output=True)\n"
                    "        open('%4.ran', 'w').close()\n"
                    "    if %3: open('%4', 'w').close()\n"_s.arg(QString::fromLatin1(c.fails), c.runsFirst ? u"True"_s : u"False"_s,
                                                                c.serverGone ? u"True"_s : u"False"_s, gone)
                        + lost + u"os.execvp('gfix', ['gfix'] + args)\n"_s);
        writeScript(folder + u"/isql.py"_s, u"#!/usr/bin/python3\n"
                                            "import os, sys\n"
                                            "args = sys.argv[1:]\n"
                                            "if os.path.exists('%1'):\n"_s.arg(gone)
                                                + lost + u"os.execvp('isql-fb', ['isql-fb'] + args)\n"_s);
        auto lostEnv = env;
        lostEnv.insert(u"GFIX_FB"_s, folder + u"/gfix.py"_s);
        lostEnv.insert(u"ISQL_FB"_s, folder + u"/isql.py"_s);
        const auto stopped = testsupport::runScript(u"db/upgrade_local"_s, {database}, lostEnv);
        const std::string output = stopped.output.toStdString();
        EXPECT_EQ(stopped.exitCode, 1) << output;
        EXPECT_EQ(shutdownMode(database) != 0, c.shutAfter) << output;
        EXPECT_EQ(sysdbaValue(database, {}, u"SELECT COUNT(*) FROM SCHEMA_STEPS WHERE STEP_NO < 0"_s).toInt(), 1) << output;
        EXPECT_EQ(recordedSteps(database), c.allSteps ? int(stepFiles().size()) : 0) << output;

        EXPECT_FALSE(stopped.output.contains(u"gfix"_s)) << output;
        EXPECT_FALSE(stopped.output.contains(u"pozostała zamknięta"_s)) << output;
        // the state as read, or that it could not be read
        EXPECT_EQ(stopped.output.contains(u"pozostaje zamknięta dla użytkowników"_s), c.shutAfter && !c.serverGone) << output;
        EXPECT_EQ(stopped.output.contains(u"jest dostępna dla użytkowników"_s), !c.shutAfter) << output;
        EXPECT_EQ(stopped.output.contains(u"Nie udało się odczytać, w jakim stanie jest baza"_s), c.serverGone) << output;
        const qsizetype at = stopped.output.indexOf(again);
        ASSERT_GE(at, 0) << output;
        const QString command = stopped.output.mid(at + again.size()).section(u'\n', 0, 0);
        EXPECT_TRUE(command.endsWith(u"upgrade_local "_s + database)) << command.toStdString();

        QProcess rerun;
        rerun.setProcessEnvironment(env);
        rerun.setProcessChannelMode(QProcess::MergedChannels);
        rerun.start(u"/bin/sh"_s, {u"-c"_s, command});
        ASSERT_TRUE(rerun.waitForFinished(240000));
        const QString finished = QString::fromUtf8(rerun.readAll());
        EXPECT_EQ(rerun.exitCode(), 0) << finished.toStdString();
        EXPECT_TRUE(finished.contains(u"Dokańczam aktualizację przerwaną wcześniej"_s)) << finished.toStdString();
        EXPECT_EQ(shutdownMode(database), 0);
        EXPECT_EQ(recordedSteps(database), int(stepFiles().size()));
        EXPECT_EQ(sysdbaValue(database, {}, u"SELECT COUNT(*) FROM SCHEMA_STEPS WHERE STEP_NO < 0"_s).toInt(), 0);
    }
}

// A session of steps whose engine goes away (a server stop): the run cannot read which steps the
// database recorded, so it tells that it does not know what it changed, never that it changed
// nothing; the next run finishes the job.
TEST(UpgradeLocal, AnUpgradeThatCannotReadItsStepsDoesNotSayItChangedNothing)
{
    const QString folder = testsupport::tempDir() + u"/unread"_s;
    QDir().mkpath(folder);
    const QString database = copyOffice(folder, u"office_unread.fdb"_s);
    const auto env = sysdbaEnvironment({});
    // isql that runs the first step session whole, then fails every call as an engine gone away
    const QString failing = folder + u"/isql_gone.py"_s;
    writeScript(failing, u"#!/usr/bin/python3\n"
                         "import os, subprocess, sys\n"
                         "args = sys.argv[1:]\n"
                         "flag = os.path.join('%1', 'gone')\n"
                         "text = open(args[-1], encoding='utf-8').read()\n"
                         "if os.path.exists(flag):\n"
                         "    sys.stderr.write('Unable to complete network request to host \"localhost\".\\n')\n"
                         "    sys.exit(1)\n"
                         "if 'MATCHING (STEP_NAME)' in text and 'VALUES (-1,' not in text:\n"
                         "    subprocess.run(['isql-fb'] + args)\n"
                         "    open(flag, 'w').close()\n"
                         "    sys.stderr.write('Unable to complete network request to host \"localhost\".\\n')\n"
                         "    sys.exit(1)\n"
                         "os.execvp('isql-fb', ['isql-fb'] + args)\n"_s.arg(folder));
    auto failingEnv = env;
    failingEnv.insert(u"ISQL_FB"_s, failing);
    const auto run = testsupport::runScript(u"db/upgrade_local"_s, {database}, failingEnv);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_GT(recordedSteps(database), 0);
    EXPECT_FALSE(run.output.contains(u"nie zmieniono niczego"_s)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(u"nie zapisano w bazie żadnego kroku"_s)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"nie wiadomo, co w tym uruchomieniu zmieniono w bazie danych"_s))
        << run.output.toStdString();
    EXPECT_NE(shutdownMode(database), 0);

    const auto finished = testsupport::runScript(u"db/upgrade_local"_s, {database}, env);
    EXPECT_EQ(finished.exitCode, 0) << finished.output.toStdString();
    EXPECT_EQ(shutdownMode(database), 0);
    EXPECT_EQ(recordedSteps(database), int(stepFiles().size()));
}

// The engine's refusals before anything is done: a file that is no database, a wrong password on a
// server, a file another program holds with the embedded engine.
TEST(UpgradeLocal, TheEnginesRefusalsAreToldInPolish)
{
    const auto server = testsupport::firebirdServer();
    const QString folder = testsupport::tempDir() + u"/refusals"_s;
    QDir().mkpath(folder);
    const QString notDatabase = folder + u"/nie_baza.fdb"_s;
    {
        QFile f(notDatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(65536, 'x'));
    }
    const QString onServer = server.address + u':' + copyOffice(server.dataDir, u"office_password.fdb"_s);
    const QString held = copyOffice(folder, u"office_held.fdb"_s);

    struct Case {
        QString database, password, cause, words;
    };
    const std::vector<Case> cases = {
        {notDatabase, {}, u"Plik %1 nie jest bazą danych Firebird."_s.arg(notDatabase), u"not a valid database"_s},
        {onServer, u"zle-haslo"_s, u"Serwer bazy danych nie przyjął użytkownika SYSDBA"_s, u"password"_s},
        {held, {}, u"Z bazą %1 pracują inni użytkownicy"_s.arg(held), u"engine instance"_s},
    };
    QSqlDatabase holder = QSqlDatabase::addDatabase(u"QIBASE"_s, u"holder"_s);
    holder.setDatabaseName(held);
    holder.setUserName(u"SYSDBA"_s);
    ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
    for (const Case& c : cases)
        for (const QStringList& args : {QStringList{c.database}, QStringList{u"--check"_s, c.database}}) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const auto run = testsupport::runScript(u"db/upgrade_local"_s, args, sysdbaEnvironment(c.password));
            EXPECT_EQ(run.exitCode, 1);
            expectToldInPolish(run.output, c.cause, c.words);
        }
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"holder"_s);
}

} // namespace
