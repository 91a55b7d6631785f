// The running-number index that counts a member without the cross-border flag as ordinary, brought
// to an office's database by db/upgrade_local: rows that already hold a number twice under that rule
// stop the upgrade, are listed and leave the database as it was; once settled, the upgrade replaces
// the older index, and the database refuses such a second number itself.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the statements as SYSDBA on a connection of its own, closed again at once (the upgrade runs
// only with no one else attached); gives the rows of the last one, columns joined by "|". A
// statement that fails gives "error" as its only row.
QStringList sysdba(const QString& database, const QStringList& statements)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QIBASE"_s, u"runningUpgrade"_s);
        db.setDatabaseName(database);
        db.setUserName(u"SYSDBA"_s);
        db.setConnectOptions(u"ISC_DPB_LC_CTYPE=WIN1250"_s);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        db.transaction();
        for (const QString& sql : statements) {
            rows.clear();
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                rows << u"error"_s;
                db.rollback();
                db.transaction();
                continue;
            }
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << q.value(i).toString();
                rows << columns.join(u'|');
            }
            db.commit();
            db.transaction();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"runningUpgrade"_s);
    return rows;
}

const QString runningIndexes =
    u"SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'WORKERS_UQ_RUNNING' ORDER BY 1"_s;

} // namespace

TEST(RunningNumberUpgrade, NumbersHeldTwiceUnderTheNewRuleStopItUntilSettled)
{
    // A new database has the new index alone; an office's database as the previous release left it
    // has the older index and does not record the step.
    const QString database = testsupport::freshLocalDatabase(u"running_upgrade"_s);
    EXPECT_EQ(sysdba(database, {runningIndexes}), QStringList{u"WORKERS_UQ_RUNNING_NR"_s});
    EXPECT_EQ(sysdba(database, {u"DROP INDEX WORKERS_UQ_RUNNING_NR"_s,
                                u"CREATE UNIQUE INDEX WORKERS_UQ_RUNNING ON WORKERS "
                                "COMPUTED BY (TRANSGR || RIGHT(NR_IDENT, 7))"_s,
                                u"DELETE FROM SCHEMA_STEPS WHERE STEP_NAME = '099_member_running_number'"_s,
                                runningIndexes}),
              QStringList{u"WORKERS_UQ_RUNNING"_s});
    // A member migrated without the flag and an ordinary member holding his number, which the older
    // index let through.
    const QString insert = u"INSERT INTO WORKERS (NR_IDENT, SHORT_NR, TRANSGR, NAZWISKO, IMIONA, STAN) VALUES "_s;
    EXPECT_EQ(sysdba(database, {insert + u"('QEV/BO/0153/26', NULL, NULL, 'Dąb', 'Ewa', 1)"_s,
                                insert + u"('QEV/BD/0153/26', '260153', 0, 'Łoś', 'Jan', 1)"_s,
                                insert + u"('QEV/BD/0154/26', '260154', 0, 'Żak', 'Jan', 1)"_s,
                                u"SELECT COUNT(*) FROM WORKERS"_s}),
              QStringList{u"3"_s});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ISC_USER"_s, u"SYSDBA"_s);
    const QString backups = testsupport::tempDir() + u"/running_upgrade_backups"_s;
    QDir().mkpath(backups);
    const QStringList upgrade{database, u"--backup-dir"_s, backups};
    const auto blocked = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
    EXPECT_NE(blocked.exitCode, 0);
    EXPECT_TRUE(blocked.output.contains(u"nie zmieniono niczego w bazie danych"_s)) << blocked.output.toStdString();
    EXPECT_TRUE(blocked.output.contains(u"Krok 099_member_running_number:"_s)) << blocked.output.toStdString();
    for (const char* member : {"członek nr QEV/BO/0153/26 Dąb Ewa", "członek nr QEV/BD/0153/26 Łoś Jan"})
        EXPECT_TRUE(blocked.output.contains(QString::fromUtf8(member))) << member << "\n" << blocked.output.toStdString();
    EXPECT_FALSE(blocked.output.contains(u"0154/26"_s)) << blocked.output.toStdString();
    EXPECT_EQ(sysdba(database, {runningIndexes}), QStringList{u"WORKERS_UQ_RUNNING"_s});

    // Settled by the office: the migrated member gets a number of his own.
    sysdba(database, {u"UPDATE WORKERS SET NR_IDENT = 'QEV/BO/0155/26' WHERE NAZWISKO = 'Dąb'"_s});
    const auto done = testsupport::runScript(u"db/upgrade_local"_s, upgrade, env);
    ASSERT_EQ(done.exitCode, 0) << done.output.toStdString();
    EXPECT_TRUE(done.output.contains(u"Wykonano krok 099_member_running_number."_s)) << done.output.toStdString();
    EXPECT_EQ(sysdba(database, {runningIndexes}), QStringList{u"WORKERS_UQ_RUNNING_NR"_s});
    EXPECT_EQ(sysdba(database, {insert + u"('QEV/IS/0155/26', NULL, 0, 'Nowak', 'Jan', 1)"_s}), QStringList{u"error"_s});
    EXPECT_EQ(sysdba(database, {insert + u"('QEV/IS/0154/26', NULL, NULL, 'Nowak', 'Jan', 1)"_s}), QStringList{u"error"_s});
    EXPECT_EQ(sysdba(database, {u"SELECT COUNT(*) FROM WORKERS"_s}), QStringList{u"3"_s});
}
