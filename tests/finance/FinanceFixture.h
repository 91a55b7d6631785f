/*
 * Gives a test a fresh, seeded database for the office it names and hides the differences between
 * the two back ends. Constructing an OfficeDb picks the database, connects and runs that office's
 * seed; from then on one of `local` and `central` is set, and the helpers choose connection,
 * transaction, table and key by `office`. An office's own payments and balances lie in WPLATY and
 * SALDO regionally but in WPLATY_NARV and SALDO_NARV centrally, so tests take the names from
 * paymentTable() and balanceTable().
 */
#pragma once

// One register for both back ends: the local database of a regional office (chamber "1") and the
// central one. Member 1 (active) holds a balance of 100 and a charge of 150; member 2 (struck off)
// has a debt of 80 and a balance of 50; member 3 has no balance rows.

#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/Ledger.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fintest {

// Order matters: balance rows are updated and deleted here, not inserted, so the WORKERS rows come
// first, and an UPDATE matching no row would pass without an error. The debt of 80 is ZAWIESZ row
// 202; the later row 203 with 999 has VALID '0', so code that ignores VALID gives a visibly
// different figure.
inline const char* const LocalSeed[] = {
    "UPDATE DT_SYSTEM SET RELV_ID_ = '1'",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (1, 'MAP/0001', '0001', 'Kowalski', 'Jan', 1)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (2, 'MAP/0002', '0002', 'Nowak', 'Ewa', 6)",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN) VALUES (3, 'MAP/0003', '0003', 'Lis', 'Adam', 9)",
    "DELETE FROM SALDO WHERE WRK_ID = 3",
    "DELETE FROM SALDO_NARV WHERE WRK_ID = 3",
    "UPDATE SALDO SET KWOTA = 100 WHERE WRK_ID = 1",
    "UPDATE SALDO SET KWOTA = 50 WHERE WRK_ID = 2",
    "UPDATE SALDO_NARV SET KWOTA = 100 WHERE WRK_ID = 1",
    "UPDATE SALDO_NARV SET KWOTA = 50 WHERE WRK_ID = 2",
    "UPDATE LOCALLIMITS SET NOWPL = 1",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, DW) VALUES "
    "(101, 1, '2024-03-01', 150, '2024-01-01', '2024-12-31', 2, '1', '1', '0')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, DW) VALUES "
    "(102, 1, '2024-02-01', 200, '2002-12-31', '2002-12-31', 9, '1', '1', '0')",
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, DW) VALUES "
    "(103, 1, '2024-01-01', 40, '2002-12-31', '2002-12-31', 2, '1', '0', '0')",
    "INSERT INTO WPLATY_NARV (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, DW) VALUES "
    "(104, 1, '2024-01-05', 60, '2024-01-01', '2024-12-31', 3, 'x', '1', '0')",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, DLUG, DLUG_K, VALID) VALUES (201, 2, '2020-01-01', 30, 5, '1')",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, DLUG, DLUG_K, VALID) VALUES (202, 2, '2021-01-01', 80, NULL, '1')",
    "INSERT INTO ZAWIESZ (ID, WRK_ID, DATA_OD, DLUG, DLUG_K, VALID) VALUES (203, 2, '2022-01-01', 999, 999, '0')",
};

// Mirrors LocalSeed with the payment tables swapped: 101 to 103 lie in wplaty_narv and 104 in
// wplaty, so either office finds the same three ids in its own table. Tests expect equal amounts
// from both offices, so a figure changed here must change there too.
inline const char* const CentralSeed[] = {
    "insert into dt_izby values ('1', 'MAP', 'Małopolska')",
    "insert into workers (wrk_id, relv_id, nr_ident, short_nr, nazwisko, imiona, stan) values "
    "(1, '1', 'MAP/0001', '0001', 'Kowalski', 'Jan', 1), (2, '1', 'MAP/0002', '0002', 'Nowak', 'Ewa', 6), "
    "(3, '1', 'MAP/0003', '0003', 'Lis', 'Adam', 9)",
    "insert into locallimits (wrk_id, relv_id, nowpl) values (1, '1', 1), (2, '1', 1), (3, '1', 1)",
    "insert into saldo (wrk_id, relv_id, kwota) values (1, '1', 100), (2, '1', 50)",
    "insert into saldo_narv (wrk_id, relv_id, kwota) values (1, '1', 100), (2, '1', 50)",
    "insert into wplaty_narv (id, wrk_id, relv_id, datawplaty, kwota, okres_od, okres_do, rodzaj, dostep, valid, dw) values "
    "(101, 1, '1', '2024-03-01', 150, '2024-01-01', '2024-12-31', 3, 'x', '1', '0'), "
    "(102, 1, '1', '2024-02-01', 200, '2002-12-31', '2002-12-31', 9, 'x', '1', '0'), "
    "(103, 1, '1', '2024-01-01', 40, '2002-12-31', '2002-12-31', 3, 'x', '0', '0')",
    "insert into wplaty (id, wrk_id, relv_id, datawplaty, kwota, okres_od, okres_do, rodzaj, dostep, valid, dw) values "
    "(104, 1, '1', '2024-01-05', 60, '2024-01-01', '2024-12-31', 2, '1', '1', '0')",
    "insert into zawiesz (id, wrk_id, relv_id, data_od, dlug, dlug_k, valid) values "
    "(201, 2, '1', '2020-01-01', 30, 5, '1'), (202, 2, '1', '2021-01-01', 80, null, '1'), "
    "(203, 2, '1', '2022-01-01', 999, 999, '0')",
    "update use_modified set switcher = 1",
};

// The database of one office with its ledger.
class OfficeDb {
public:
    // `onServer`: the regional database is a file of the private Firebird server rather than an
    // embedded one, so that other desks can connect to it as well (the central database always is).
    explicit OfficeDb(finance::Office office, bool onServer = false) : office(office)
    {
        if (office == finance::Office::Regional) {
            if (onServer) {
                database = testsupport::freshServerDatabase(QStringLiteral("finance"));
                params = {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                          QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword};
            } else {
                database = testsupport::freshLocalDatabase(QStringLiteral("finance"));
                params = fibtest::localParams();
            }
        } else {
            database = testsupport::freshCentralDatabase();
        }
        // Needs `database` and `params` filled in above, and sets the pointer that selects the
        // seed below.
        connect();
        if (local)
            for (const char* sql : LocalSeed)
                local->ibTransInsert().exec(QString::fromUtf8(sql));
        else
            for (const char* sql : CentralSeed)
                central->dbBud().exec(QString::fromUtf8(sql));
    }
    // Another desk of the same office: a data module of its own, connected to the same database.
    struct OtherDesk {};
    // The tag sets this apart from a copy: the new desk opens its own connection, runs no seed,
    // and sees only what `first` has committed.
    OfficeDb(const OfficeDb& first, OtherDesk) : office(first.office), database(first.database), params(first.params)
    {
        connect();
    }
    ~OfficeDb()
    {
        if (local)
            local->Disconnect();
        if (central)
            central->Disconnect();
    }

    bool national() const { return office == finance::Office::National; }
    platform::Connection& connection() { return national() ? central->dbBud() : local->ibdGalmo; }
    platform::Transaction& tx()
    {
        // The national transaction is looked up by session name; the regional one is the same
        // ibTransInsert that ran the seed.
        return national() ? central->dbBud().transaction(data::Tdb::SessionName()) : local->ibTransInsert();
    }
    finance::Ledger ledger() { return finance::Ledger(tx(), office, national() ? QStringLiteral("x") : QStringLiteral("1")); }
    // Central rows carry relv_id beside wrk_id, so the key names chamber "1" there; the regional
    // key leaves it null.
    finance::MemberKey member(qint64 id) const { return {id, national() ? QStringLiteral("1") : QString()}; }
    QString paymentTable() const { return national() ? QStringLiteral("WPLATY_NARV") : QStringLiteral("WPLATY"); }
    QString balanceTable() const { return national() ? QStringLiteral("SALDO_NARV") : QStringLiteral("SALDO"); }

    void exec(const QString& sql) { connection().exec(sql); }
    QVariant value(const QString& sql) { return connection().queryValue(sql); }
    // The amount as "123.4500" (empty for null or no row).
    QString amount(const QString& sql)
    {
        // Two decimals are asked for, so a stored 125 compares as "125.00".
        const auto m = connection().defaultTransaction().queryMoney(sql);
        return m ? m->toPlainString(2) : QString();
    }
    // Read as text, exact to the grosz however large (a driver's floating value is not).
    QString balance(int wrkId)
    {
        const QVariant v =
            value(QStringLiteral("SELECT CAST(KWOTA AS VARCHAR(32)) FROM %1 WHERE WRK_ID = %2").arg(balanceTable()).arg(wrkId));
        // Parsing comes before the null test, but its result counts only for a non-null value.
        // Text that does not parse is returned as it stands, so a failed comparison shows what the
        // database held.
        const auto m = platform::Money::parse(v.toString());
        return v.isNull() ? QString() : m ? m->toPlainString(2) : v.toString();
    }
    int payments(int wrkId)
    {
        // Centrally, rows with END_TIME set are left out. VALID is not tested, so regionally
        // member 1 starts with 3 payments, row 103 with VALID '0' among them.
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WRK_ID = %2%3")
                         .arg(paymentTable())
                         .arg(wrkId)
                         .arg(national() ? QStringLiteral(" AND END_TIME IS NULL") : QString()))
            .toInt();
    }
    // Without a WHERE this sets every row. The central seed leaves the switch at 1; at 0 an
    // allocation stops with the ExSynchroDB message.
    void setSwitch(int on) { exec(QStringLiteral("UPDATE USE_MODIFIED SET SWITCHER = %1").arg(on)); }

    finance::Office office;
    // Centrally a bare name, to which connect() adds host and port; regionally it goes to
    // Connect() unchanged.
    QString database;
    QStringList params;
    std::unique_ptr<data::TdmFib> local;
    std::unique_ptr<data::Tdb> central;

private:
    void connect()
    {
        if (office == finance::Office::Regional) {
            local = std::make_unique<data::TdmFib>();
            local->Connect(database, params);
        } else {
            // `params` plays no part here: the login comes from the test server's data and must be
            // set before Connect().
            const auto s = testsupport::postgresServer();
            central = std::make_unique<data::Tdb>();
            central->SetLogin(s.user, s.password, QStringLiteral("%1:%2/%3").arg(s.host).arg(s.port).arg(database));
            central->Connect();
        }
    }
};

inline std::string officeName(const ::testing::TestParamInfo<finance::Office>& info)
{
    // GoogleTest appends this to the test's name, so each office needs a distinct one made of
    // letters, digits or underscores.
    return info.param == finance::Office::Regional ? "Local" : "Central";
}

} // namespace fintest
