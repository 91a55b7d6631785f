/*
 * Builds the state a member card test starts from. SetUp connects to a fresh database, publishes
 * it through data::setDmFib, runs the CardFill inserts, sets the account settings and opens the
 * workers. A test then calls beginEdit for one of the filled ids, works on the datasets, and can
 * check stored values with SQL through value. TearDown withdraws the published pointer.
 */
#pragma once

// A fresh local database with two ordinary members and a cross-border one, their addresses and an
// insurance period, and the member datasets put into edit as the main window's edit command does.
#include "app/Session.h"
#include "data/TdmFib.h"
#include "member/BankAccounts.h"
#include "platform/Dataset.h"
#include "platform/ScriptedUiService.h"
#include "tests/data/FibTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace membertest {

// The rows run in this order, members before the address and insurance rows that carry their
// WRK_ID. Member 2 has no address rows, member 3 has blank KOD and POCZTA in DADR, and nobody has
// a PADR row, so both filled and missing addresses can be tested.
inline const char* const CardFill[] = {
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, OBYWATELSTWO, STAN, TRANSGR, KONTO_OK, KONTO_KR, "
    "DATAWAZNOSCI_UBEZP_OD, DATAWAZNOSCI_UBEZP, UWAGI) VALUES (1, 'QEV/BD/0007/12', '120007', 'Kowalski', 'Jan', "
    "'polskie', 1, 0, 'OK1', 'KR1', '2012-01-01', '2012-12-31', 'abc')",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, OBYWATELSTWO, STAN, TRANSGR, KONTO_OK, KONTO_KR) "
    "VALUES (2, 'QEV/BO/0008/12', '120008', 'Nowak', 'Ewa', 'polskie', 1, 0, 'OK2', 'KR2')",
    "INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, OBYWATELSTWO, STAN, TRANSGR) "
    "VALUES (3, 'QEV/TR/0001/12', '120001', 'Müller', 'Hans', 'niemieckie', 6, 1)",
    "INSERT INTO DADR (WRK_ID, KOD, POCZTA, MIEJSCOWOSC, ULICA, PANSTWO) VALUES (1, '00-950', 'Warszawa', 'Warszawa', 'Prosta', 130)",
    "INSERT INTO KADR (WRK_ID, KOD, POCZTA, MIEJSCOWOSC, ULICA) VALUES (1, '00-950', 'Warszawa', 'Warszawa', 'Prosta')",
    "INSERT INTO CADR (WRK_ID, KOD, POCZTA, MIEJSCOWOSC, ULICA) VALUES (1, '00-950', 'Warszawa', 'Warszawa', 'Prosta')",
    "INSERT INTO DADR (WRK_ID, KOD, POCZTA, PANSTWO) VALUES (3, '', '', 55)",
    "INSERT INTO KADR (WRK_ID, KOD, POCZTA) VALUES (3, '10115', 'Berlin')",
    "INSERT INTO CADR (WRK_ID, KOD, POCZTA) VALUES (3, '10115', 'Berlin')",
    "INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO, VALID, NARV_AKCPT, MODIFIED) VALUES (11, 1, '2011-01-01', "
    "'2011-12-31', '1', '0', 0)",
    "INSERT INTO UBEZP (ID, WRK_ID, OKRES_OD, OKRES_DO, VALID, NARV_AKCPT, MODIFIED) VALUES (12, 1, '2012-01-01', "
    "'2012-12-31 00:00:00', '1', '0', 0)",
};

inline constexpr const char* Details[] = {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr"};

class CardDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest runs SetUp after the constructors, so onServer must be settled by then;
        // setting it in a test body changes nothing.
        if (onServer)
            fib.Connect(testsupport::freshServerDatabase(QStringLiteral("card")),
                        {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                         QStringLiteral("password=") + testsupport::firebirdServer().sysdbaPassword});
        else
            fib.Connect(testsupport::freshLocalDatabase(QStringLiteral("card")), fibtest::localParams());
        data::setDmFib(&fib);
        // The texts hold non-ASCII letters such as the ü in Müller, hence fromUtf8; fromLatin1
        // would turn that letter into two characters.
        for (const char* sql : CardFill)
            fib.ibTransInsert().exec(QString::fromUtf8(sql));
        accounts.chamberCode = QStringLiteral("QEV");
        accounts.bankAcc = QStringLiteral("102010260000420270");
        accounts.relvId = QStringLiteral("a");
        accounts.virtualAcc = 1;
        fibtest::openWithMasters(fib[QStringLiteral("IBTWorkers")]);
    }
    // The published pointer refers to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    void TearDown() override { data::setDmFib(nullptr); }

    platform::Dataset& ds(const char* name) { return fib[QString::fromLatin1(name)]; }

    // Moves to the member and puts the card's datasets into edit (insert for a missing address).
    void beginEdit(int wrkId)
    {
        platform::Dataset& w = ds("IBTWorkers");
        // A failed ASSERT leaves only beginEdit: with an unknown id nothing is put into edit, yet
        // the calling test continues.
        ASSERT_TRUE(w.locate(QStringLiteral("WRK_ID"), {wrkId}));
        w.edit();
        for (const char* name : Details) {
            platform::Dataset& a = ds(name);
            fibtest::openWithMasters(a);
            if (a.isEmpty())
                a.append();
            else
                a.edit();
        }
        platform::Dataset& limits = ds("IBTLocalLimits");
        fibtest::openWithMasters(limits);
        // Unlike the addresses, an empty limits dataset gets no new row and stays out of edit.
        if (!limits.isEmpty())
            limits.edit();
    }

    QVariant value(const QString& sql) { return fib.ibdGalmo.queryValue(sql); }

    // The database is a file of the private Firebird server, which other desks' processes reach too
    // (set by a derived fixture's constructor).
    bool onServer = false;
    data::TdmFib fib;
    member::AccountSettings accounts;
    platform::ScriptedUiService ui;
    // Declared after ui, so it is destroyed first and its reference never outlives the service.
    platform::ScopedUiService uiGuard{ui};
};

} // namespace membertest
