// What a member owes of his yearly fees, worked out by the local database (F_NIEDOPLATA_*_FW) and
// by the central one (f_niedoplata_*_fw) from the same fees, the same payments and the same day,
// and his next fees (F_SKLADKA_*_FW, f_skladka_*_fw): the day they run from and their amount, which
// never ask again for a month he has paid or owes on that day. One table of cases, each with its
// figures, run against both, so that the two offices agree to the grosz.
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where a payment goes: the regional fee ("O": WPLATY, central wplaty) or the national one
// ("K": WPLATY_NARV, central wplaty_narv).
enum class Side { Regional, National };

constexpr const char* NoDate = "2002-12-31"; // the period "Dodawanie" stores
constexpr const char* Empty = nullptr;        // a period an older register left empty

struct Payment {
    Side side;
    int kind;
    const char* amount;
    const char* paid;
    const char* from;
    const char* to;
    bool valid = true;
};

// What the member owes on a day, and when given his next regional and national yearly fee on that
// day ("2027-01-01 480.00": the day it runs from and its amount).
struct Owed {
    const char* day;
    const char* regional;
    const char* national;
    const char* nextRegional = nullptr;
    const char* nextNational = nullptr;
};

struct Case {
    const char* name;
    int state;
    const char* admitted;
    std::vector<Payment> payments;
    std::vector<Owed> owed;
    const char* validTo = NoDate; // DATAWAZNOSCI
};

// The fee rows both databases hold: 2023 has no regional fee row, 2024 no national one, the entry
// fee is set for 2022 alone and the insurance fee for 2022 and 2026.
struct Fee {
    const char* table;
    int year;
    int value;
};
const Fee Fees[] = {
    {"SKLADKI_RELV", 2022, 360}, {"SKLADKI_RELV", 2024, 390}, {"SKLADKI_RELV", 2025, 400},
    {"SKLADKI_RELV", 2026, 400}, {"SKLADKI_RELV", 2027, 480},
    {"SKLADKI_NARV", 2022, 96},  {"SKLADKI_NARV", 2023, 108}, {"SKLADKI_NARV", 2025, 120},
    {"SKLADKI_NARV", 2026, 120}, {"SKLADKI_NARV", 2027, 132},
    {"SKLADKI_WPISOWE", 2022, 300},
    {"SKLADKI_UBEZP", 2022, 110}, {"SKLADKI_UBEZP", 2026, 130},
};

const Side O = Side::Regional;
const Side K = Side::National;

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        // The fee booked through "Dodawanie": no period, it counts by its amount for the year it
        // was paid in; the national one pays 190 less the insurance fee 130, six months. Money on
        // the balance, the entry fee and a cancelled fee do not count.
        {"fee booked without a period", 1, "2026-01-05",
         {{O, 2, "400", "2026-03-10", NoDate, NoDate},
          {O, 9, "500", "2026-03-10", NoDate, NoDate},
          {O, 1, "300", "2026-03-10", NoDate, NoDate},
          {O, 2, "400", "2026-03-11", NoDate, NoDate, false},
          {K, 6, "190", "2026-03-10", NoDate, NoDate}},
         {{"2026-12-14", "0.00", "60.00", "2027-01-01 480.00", "2027-01-01 132.00"}}},
        // Paid 2025-12-01 ... 2026-11-30: December falls due (400 / 12); two months later
        // December at 2026's fee, January and February at 2027's.
        {"period across the turn of a year", 1, "2020-03-01",
         {{O, 2, "400", "2025-11-20", "2025-12-01", "2026-11-30"},
          {K, 6, "250", "2025-06-20", "2025-07-01", "2026-06-30"}},
         {{"2026-12-14", "33.33", "60.00", "2027-01-01 480.00", "2027-01-01 132.00"},
          {"2027-02-15", "113.33", "82.00", "2027-03-01 480.00", "2027-03-01 132.00"}}},
        // Admitted in December, paid 2027 and the entry fee at once: nothing falls due.
        {"admitted in December paying ahead", 1, "2026-12-10",
         {{O, 5, "780", "2026-12-11", "2027-01-01", "2027-12-31"},
          {K, 6, "262", "2026-12-11", "2027-01-01", "2027-12-31"}},
         // 2028 has no fee rows: 2027's hold.
         {{"2026-12-14", "0.00", "0.00", "2028-01-01 480.00", "2028-01-01 132.00"},
          {"2027-12-31", "0.00", "0.00", "2028-01-01 480.00", "2028-01-01 132.00"}}},
        // The same booked without periods: they count for 2026, of which December alone was due.
        {"admitted in December paying ahead, no period", 1, "2026-12-10",
         {{O, 5, "780", "2026-12-11", NoDate, NoDate},
          {K, 6, "262", "2026-12-11", Empty, Empty}},
         {{"2026-12-14", "0.00", "0.00", "2027-01-01 480.00", "2027-01-01 132.00"}}},
        // Paid to 29 February: nothing on that day, March to May by 20 May; 2024 has no national
        // fee row (2023's holds).
        {"paid to the end of February in a leap year", 1, "2023-03-01",
         {{O, 2, "65", "2024-01-15", "2024-01-01", "2024-02-29"},
          {K, 6, "218", "2023-03-05", "2023-03-01", "2024-02-29"}},
         {{"2024-02-29", "0.00", "0.00", "2024-03-01 390.00", "2024-03-01 108.00"},
          {"2024-05-20", "97.50", "27.00", "2024-06-01 390.00", "2024-06-01 108.00"}}},
        // Nothing paid since admission in June 2022: 2023 has no regional fee row (2022's holds)
        // and 2024 no national one (2023's holds).
        {"year without its fee row", 1, "2022-06-15", {},
         {{"2024-03-01", "667.50", "191.00", "2024-04-01 390.00", "2024-04-01 108.00"}}},
        // December 2025 and January 2026, each year rounded by itself: 33.33 + 33.33.
        {"months of each year rounded by themselves", 1, "2020-01-01",
         {{O, 2, "400", "2025-01-10", "2025-01-01", "2025-11-30"},
          {K, 3, "120", "2024-01-10", "2024-01-01", "2024-12-31"}},
         {{"2026-01-10", "66.66", "130.00", "2026-02-01 400.00", "2026-02-01 120.00"}}},
        // A fee without a period goes on from a paid period by whole months: 200 + 33.33 pays
        // seven months at 400 a year (April to October); the national 33.33 three at 120.
        {"payments without a period continue a paid period", 1, "2026-01-05",
         {{O, 2, "100", "2026-01-05", "2026-01-01", "2026-03-31"},
          {O, 2, "200", "2026-04-02", NoDate, NoDate},
          {O, 2, "33.33", "2026-10-01", Empty, Empty},
          {K, 3, "33.33", "2026-02-01", Empty, Empty}},
         {{"2026-12-14", "66.67", "90.00", "2027-01-01 480.00", "2027-01-01 132.00"}}},
        // A suspended member owes nothing here; without a validity his next fees run from the day
        // after the no-date, at the fees of the day's year.
        {"suspended member", 2, "2020-01-01", {},
         {{"2026-12-14", "0.00", "0.00", "2003-01-01 400.00", "2003-01-01 120.00"}}},
        // Paid with periods to the end of 2026 and the certificate valid to 15 March 2027: the next
        // fees run from the first day of that month, never before, at 2027's fees.
        {"validity beyond his payments", 1, "2020-01-01",
         {{O, 2, "400", "2026-01-10", "2026-01-01", "2026-12-31"},
          {K, 3, "120", "2026-01-10", "2026-01-01", "2026-12-31"}},
         {{"2026-12-14", "0.00", "0.00", "2027-03-01 480.00", "2027-03-01 132.00"}},
         "2027-03-15"},
        // A suspended member with a validity: the day after it, at that year's fees.
        {"suspended member with a validity", 2, "2020-01-01", {},
         {{"2026-12-14", "0.00", "0.00", "2025-03-01 400.00", "2025-03-01 120.00"}},
         "2025-02-28"},
    };
    return all;
}

QString literal(const char* value)
{
    return value ? QStringLiteral("'%1'").arg(QLatin1String(value)) : QStringLiteral("null");
}

// One back end: loads the fees and the cases' members and payments, then reads the figures.
class Office {
public:
    virtual ~Office() = default;
    virtual QSqlDatabase db() const = 0;
    virtual QString feeRow(const Fee& f) const = 0;
    virtual QString memberRow(int index, const Case& c) const = 0;
    virtual QString paymentRow(int index, const Payment& p) const = 0;
    virtual QString figures(int index, const char* day) const = 0;

    void exec(const QString& sql) const
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    }
    void load() const
    {
        for (const char* table : {"SKLADKI_RELV", "SKLADKI_NARV", "SKLADKI_WPISOWE", "SKLADKI_UBEZP"})
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        for (const Fee& f : Fees)
            exec(feeRow(f));
        for (int i = 0; i < int(cases().size()); ++i) {
            exec(memberRow(i, cases()[i]));
            for (const Payment& p : cases()[i].payments)
                exec(paymentRow(i, p));
        }
    }
    void checkEveryCase() const
    {
        for (int i = 0; i < int(cases().size()); ++i)
            for (const Owed& owed : cases()[i].owed) {
                SCOPED_TRACE(std::string(cases()[i].name) + " on " + owed.day);
                QSqlQuery q(db());
                ASSERT_TRUE(q.exec(figures(i, owed.day))) << q.lastError().text().toStdString();
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toString().toStdString(), owed.regional);
                EXPECT_EQ(q.value(1).toString().toStdString(), owed.national);
                if (owed.nextRegional) {
                    EXPECT_EQ(q.value(2).toString().toStdString(), owed.nextRegional);
                }
                if (owed.nextNational) {
                    EXPECT_EQ(q.value(3).toString().toStdString(), owed.nextNational);
                }
            }
    }
};

class LocalOffice : public Office {
public:
    LocalOffice()
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
        d.setDatabaseName(testsupport::freshLocalDatabase());
        d.setUserName(QStringLiteral("SYSDBA"));
        d.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1250"));
        opened_ = d.open();
        error_ = d.lastError().text();
    }
    ~LocalOffice() override
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool opened() const { return opened_; }
    QString error() const { return error_; }
    QSqlDatabase db() const override { return QSqlDatabase::database(name_, false); }
    QString feeRow(const Fee& f) const override
    {
        return QStringLiteral("INSERT INTO %1 (ROK, VAL) VALUES (%2, %3)").arg(QLatin1String(f.table)).arg(f.year).arg(f.value);
    }
    QString memberRow(int index, const Case& c) const override
    {
        return QStringLiteral("INSERT INTO WORKERS (WRK_ID, NR_IDENT, SHORT_NR, NAZWISKO, IMIONA, STAN, TRANSGR, "
                              "DATAPRZYJECIA, DATAWAZNOSCI) VALUES (%1, 'QEV/BD/%2/20', '%2', 'Lis', 'Jan', %3, 0, '%4', "
                              "'%5')")
            .arg(9000 + index).arg(index, 4, 10, QLatin1Char('0')).arg(c.state).arg(QLatin1String(c.admitted))
            .arg(QLatin1String(c.validTo));
    }
    QString paymentRow(int index, const Payment& p) const override
    {
        return QStringLiteral("INSERT INTO %1 (WRK_ID, RODZAJ, KWOTA, DATAWPLATY, OKRES_OD, OKRES_DO, VALID) "
                              "VALUES (%2, %3, %4, '%5', %6, %7, '%8')")
            .arg(p.side == Side::Regional ? QStringLiteral("WPLATY") : QStringLiteral("WPLATY_NARV"))
            .arg(9000 + index).arg(p.kind).arg(QLatin1String(p.amount)).arg(QLatin1String(p.paid))
            .arg(literal(p.from), literal(p.to), p.valid ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QString figures(int index, const char* day) const override
    {
        return QStringLiteral("SELECT CAST(CAST(O.RES AS NUMERIC(18,2)) AS VARCHAR(20)), "
                              "CAST(CAST(K.RES AS NUMERIC(18,2)) AS VARCHAR(20)), "
                              "CAST(XO.OD AS VARCHAR(10)) || ' ' || CAST(CAST(XO.SUMA AS NUMERIC(18,2)) AS VARCHAR(20)), "
                              "CAST(XK.OD AS VARCHAR(10)) || ' ' || CAST(CAST(XK.SUMA AS NUMERIC(18,2)) AS VARCHAR(20)) "
                              "FROM F_NIEDOPLATA_OKREGOWA_FW(%1, '%2') O, F_NIEDOPLATA_KRAJOWA_FW(%1, '%2') K, "
                              "F_SKLADKA_OKREGOWA_FW(%1, '%2') XO, F_SKLADKA_KRAJOWA_FW(%1, '%2') XK")
            .arg(9000 + index).arg(QLatin1String(day));
    }

private:
    QString name_ = QStringLiteral("underpayment_local");
    bool opened_ = false;
    QString error_;
};

class CentralOffice : public Office {
public:
    CentralOffice() { testsupport::openCentral(name_, testsupport::freshCentralDatabase()); }
    ~CentralOffice() override
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const override { return QSqlDatabase::database(name_, false); }
    QString feeRow(const Fee& f) const override
    {
        return QStringLiteral("insert into %1 (rok, val) values (%2, %3)").arg(QString::fromLatin1(f.table).toLower()).arg(f.year).arg(f.value);
    }
    QString memberRow(int index, const Case& c) const override
    {
        return QStringLiteral("insert into workers (wrk_id, relv_id, nr_ident, nazwisko, stan, dataprzyjecia, datawaznosci) "
                              "values (%1, 'a', 'A/%1', 'Lis', %2, to_date('%3', 'YYYY-MM-DD'), to_date('%4', 'YYYY-MM-DD'))")
            .arg(index + 1).arg(c.state).arg(QLatin1String(c.admitted), QLatin1String(c.validTo));
    }
    QString paymentRow(int index, const Payment& p) const override
    {
        const auto date = [](const char* d) {
            return d ? QStringLiteral("to_date('%1', 'YYYY-MM-DD')").arg(QLatin1String(d)) : QStringLiteral("null");
        };
        return QStringLiteral("insert into %1 (wrk_id, relv_id, rodzaj, kwota, datawplaty, okres_od, okres_do, valid) "
                              "values (%2, 'a', %3, %4, %5, %6, %7, '%8')")
            .arg(p.side == Side::Regional ? QStringLiteral("wplaty") : QStringLiteral("wplaty_narv"))
            .arg(index + 1).arg(p.kind).arg(QLatin1String(p.amount))
            .arg(date(p.paid), date(p.from), date(p.to), p.valid ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QString figures(int index, const char* day) const override
    {
        return QStringLiteral("select f_niedoplata_okregowa_fw(%1, 'a', %2)::numeric(18,2)::text, "
                              "f_niedoplata_krajowa_fw(%1, 'a', %2)::numeric(18,2)::text, "
                              "next_fee_start(%1, 'a', 'skladki_relv', %2)::text || ' ' || "
                              "f_skladka_okregowa_fw(%1, 'a', %2)::numeric(18,2)::text, "
                              "next_fee_start(%1, 'a', 'skladki_narv', %2)::text || ' ' || "
                              "f_skladka_krajowa_fw(%1, 'a', %2)::numeric(18,2)::text")
            .arg(index + 1).arg(QStringLiteral("to_date('%1', 'YYYY-MM-DD')").arg(QLatin1String(day)));
    }

private:
    QString name_ = QStringLiteral("underpayment_central");
};

TEST(Underpayment, LocalDatabaseOwesEachCasesFigure)
{
    LocalOffice local;
    ASSERT_TRUE(local.opened()) << local.error().toStdString();
    local.load();
    local.checkEveryCase();
}

TEST(Underpayment, CentralDatabaseOwesTheSameFigures)
{
    CentralOffice central;
    central.load();
    central.checkEveryCase();
}

} // namespace
