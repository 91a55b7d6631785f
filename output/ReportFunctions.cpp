// The template functions of the main window's engine, in the order templates and the statement
// window's engine know them.

#include "output/MainReport.h"

#include "app/AmountInWords.h"
#include "app/ConstDB.h"
#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "output/ReportText.h"
#include "platform/Dataset.h"
#include "platform/UiService.h"
#include "register/TfmMain.h"
#include "rtf/RepEvaluator.h"
#include "rtf/RepVariables.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace output {

namespace {

// Day number 0 of the engine's date values: 1 is 1899-12-31 and 41274 is 2012-12-31.
const QDate DayZero(1899, 12, 30);

// The fraction of a day number is the time of day; floor drops it, so 41274.75 is still
// 2012-12-31.
QDate dateOfDayNumber(double days)
{
    return DayZero.addDays(qint64(std::floor(days)));
}

// An argument read as a value of its own type: a field or a variable alike.
class ArgValue {
public:
    // Only a field or a variable is copied. A missing report or another kind of argument leaves
    // m_valid false, so callers ask valid() before they use one of the readings below.
    ArgValue(TRepBaseReport* report, const TRepArg& arg) : m_copy(report)
    {
        m_copy.SetLocal(true);
        if (report && (arg.kind == TRepArg::Field || arg.kind == TRepArg::Variable))
            m_valid = rep::CopyArgTyped(*report, arg, m_copy);
    }
    bool valid() const { return m_valid; }
    QDate date() const { return dateOfDayNumber(m_copy.AsDateTime()); }
    QString text() const { return m_copy.AsString(); }
    qint64 integer() const { return m_copy.AsInteger(); }
    // The text is parsed first because it keeps the amount exact; the way through floating point
    // is taken only when the text is no amount.
    platform::Money money() const
    {
        if (const auto exact = platform::Money::parse(m_copy.ValueText()))
            return *exact;
        return platform::Money::fromDouble(double(m_copy.AsFloat()));
    }

private:
    TRepReportVariable m_copy;
    bool m_valid = false;
};

// A call without a result variable is accepted and simply writes nothing.
void setText(TRepUDFResult& result, const QString& text)
{
    if (result.variable)
        result.variable->SetAsString(text);
}

// Takes date and date-time columns alike. A null gives an invalid QDate, which PolishDateWords
// turns into an empty text.
QDate dateField(const platform::Dataset& ds, const QString& field)
{
    const QVariant v = ds.value(field);
    if (v.isNull())
        return {};
    return v.metaType().id() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

// The member list the functions read and move.
platform::Dataset& members(MainReport& report)
{
    // The main window's first report data set wins over the data module's own member table, so a
    // function that moves the list moves the one the report reads.
    if (platform::Dataset* list = report.mainWindow().ReportDataSets[0])
        return *list;
    return report.fib().dataset(u"IBTWorkers"_s);
}

// The display text of a field of the current row ("" without a row).
QString shown(const platform::Dataset* ds, const QString& field)
{
    // A null, closed or empty dataset, or one standing on no row, is an ordinary case here, so
    // callers may pass on what the lookup gave them unchecked.
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->currentRow() < 0)
        return {};
    const int index = ds->fieldIndex(field);
    return index < 0 ? QString() : ds->displayText(ds->currentRow(), index);
}

// Without a current row the result is a zero amount, which BalanceText prints as "0 zł".
platform::Money balance(const platform::Dataset* ds)
{
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->currentRow() < 0)
        return {};
    return ds->money(u"KWOTA"_s);
}

// Opens the table on first use and leaves it open for later calls. A missing or empty table gives
// an empty text.
QString systemText(MainReport& report, const QString& field)
{
    platform::Dataset* system = report.fib().findDataset(u"DT_SYSTEM"_s);
    if (!system)
        return {};
    if (!system->isActive())
        system->open();
    return system->isEmpty() ? QString() : system->text(field);
}

// A missing argument is reported to the user, an unreadable one is not; both give NoDate. That is
// a real calendar date, so the callers go on to format it or add days to it.
QDate dateArgument(TRepBaseReport* sender, const TRepUDFArgs& args)
{
    if (args.empty() || args[0].kind == TRepArg::None) {
        platform::ui().message(platform::MessageKind::Plain, u"null"_s);
        return NoDate;
    }
    const ArgValue value(sender, args[0]);
    return value.valid() ? value.date() : NoDate;
}

} // namespace

// The handlers run later, when a template calls them. They keep a plain pointer to the report,
// which must therefore outlive the list, and copy the local helper fib, which is gone when this
// function returns.
void AddReportFunctions(TRepUDFList& list, MainReport& report)
{
    using Args = const TRepUDFArgs&;
    const auto add = [&list](const char* name, int min, int max, TRepUDFOnCalculate handler) {
        list.Add(QString::fromLatin1(name), min, max, udfrTRepReportVariable, std::move(handler));
    };
    MainReport* r = &report;
    // A dataset of the data module as it follows the member: a detail read on demand is read now.
    const auto fib = [r](const char* name) {
        // The result is null for a name the data module does not know, so each user of this helper
        // must cope with that.
        platform::Dataset* ds = r->fib().findDataset(QString::fromLatin1(name));
        if (ds)
            ds->flushPendingReread();
        return ds;
    };

    // Both the count and the size of the argument list are checked before the second argument is
    // read. A pattern that cannot be read leaves the default one in force.
    add("DatePL", 1, 2, [](TRepBaseReport* sender, Args args, int count, TRepUDFResult& result) {
        const QDate date = dateArgument(sender, args);
        QString format = u"d mmmm yyyy"_s;
        if (count >= 2 && args.size() >= 2) {
            const ArgValue f(sender, args[1]);
            if (f.valid())
                format = f.text();
        }
        setText(result, PolishDateWords(format, date));
    });
    add("DateToPL", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, PolishDateWords(u"d mmmm yyyy"_s, dateField(members(*r), u"DATAWAZNOSCI"_s)));
    });
    add("DateCurrPL", 0, 0, [](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, PolishDateWords(u"d mmmm yyyy"_s, QDate::currentDate()));
    });
    add("NrZasw", 0, 0, [r, fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        // A certificate run prints what the member's own stamp gave him, never the counter, which
        // another desk may have moved since.
        if (const std::optional<QString> stamped = r->StampedNumber())
            return setText(result, *stamped);
        // Reached only when the run has stamped no number. The counter is then read and not
        // advanced.
        platform::Dataset* counter = fib("IBTNrZasw");
        if (!counter)
            return setText(result, QString());
        if (!counter->isActive()) {
            // A closed counter is opened only when the system table has AUTO_ZASW at 1; otherwise
            // the number prints empty. A counter that is already open is read without asking.
            if (systemText(*r, u"AUTO_ZASW"_s).toInt() != 1)
                return setText(result, QString());
            counter->open();
        }
        setText(result, counter->isEmpty() ? QString() : counter->text(u"NR"_s));
    });
    add("NrCert", 0, 0, [r, fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        // The number is taken and committed in the insert transaction before the text is built, so
        // a later failure in this function does not give it back. A failure before the commit is
        // rolled back and passed on.
        platform::Transaction& tx = r->fib().ibTransInsert();
        tx.start();
        qint64 number = 0;
        try {
            number = MainReport::NextCounterValue(tx, u"NR_CERT"_s);
            tx.commit();
        } catch (...) {
            // The failure may have come after the transaction ended, or before it began; rolling
            // back is for an open one only.
            if (tx.inTransaction())
                tx.rollback();
            throw;
        }
        // The dataset was read before the number was taken, so an open one is refreshed to show
        // the new state.
        if (platform::Dataset* counter = fib("IBTNrCert"); counter && counter->isActive())
            counter->refresh();
        QString text = QString::number(number);
        platform::Dataset* trainings = fib("IBTSzkol");
        // The training's date is added only when the current row and its column exist. Number 7
        // with a training on 2012-03-05 becomes "7-03-12", and the replacement below makes it
        // "7/03/12".
        if (trainings && trainings->isActive() && !trainings->isEmpty() && trainings->currentRow() >= 0
            && trainings->fieldIndex(u"dtData"_s) >= 0) {
            const QDate day = dateField(*trainings, u"dtData"_s);
            if (day.isValid())
                text += PolishDateWords(u"-mm-yy"_s, day);
        }
        setText(result, text.replace(u'-', u'/'));
    });
    // Called for its effect alone: it moves the member list one record on and leaves the result
    // untouched.
    add("next2", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult&) { members(*r).next(); });
    add("miasto", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) { setText(result, r->system().CITY); });
    add("dlaIzby", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, ChamberGenitive(r->system().FULLCOMPANYNAME));
    });
    add("dlaIzby2", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        // The Polish locale is named outright, so the capitals do not depend on the system's
        // language.
        setText(result, QLocale(QLocale::Polish, QLocale::Poland).toUpper(ChamberGenitive(r->system().FULLCOMPANYNAME)));
    });
    add("izba", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        // Read from the system table, unlike dlaIzby and miasto, which use the values of
        // r->system().
        setText(result, systemText(*r, u"FULLCOMPANYNAME"_s));
    });
    add("kodpocztowy", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, systemText(*r, u"KOD"_s));
    });
    add("ulica", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, systemText(*r, u"ULICA"_s));
    });
    add("kontoOk", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, AccountGroups(members(*r).text(u"KONTO_OK"_s)));
    });
    add("kontoKr", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, AccountGroups(members(*r).text(u"KONTO_KR"_s)));
    });
    add("wplKwota", 0, 0, [fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, shown(fib("IBTWplaty"), u"KWOTA"_s));
    });
    add("wplDostep", 0, 0, [fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, shown(fib("IBTWplaty"), u"DOSTEP"_s));
    });
    add("saldoRelv", 0, 0, [fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, BalanceText(balance(fib("IBTSaldo"))));
    });
    add("saldoNarv", 0, 0, [fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, BalanceText(balance(fib("IBTSaldoNarv"))));
    });
    add("wplOkresOd", 0, 0, [fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, shown(fib("IBTWplaty"), u"OKRES_OD"_s));
    });
    add("wplOkresDo", 0, 0, [fib](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        setText(result, shown(fib("IBTWplaty"), u"OKRES_DO"_s));
    });
    // The result is written as "yyyy-mm-dd": 2012-12-31 and 14 give "2013-01-14". A day count that
    // cannot be read counts as 0.
    add("addDays", 2, 2, [](TRepBaseReport* sender, Args args, int, TRepUDFResult& result) {
        const QDate date = dateArgument(sender, args);
        qint32 days = 0;
        if (args.size() >= 2) {
            const ArgValue n(sender, args[1]);
            if (n.valid())
                days = qint32(n.integer());
        }
        setText(result, PolishDateWords(u"yyyy-mm-dd"_s, date.addDays(days)));
    });
    // On to the next record whose certificate this run prints (see MainReport::stamp). Where none
    // is left before the list's end, it stays on the record it came from, already printed, and
    // stamps nobody: what the template writes past the end is that record again.
    add("nextScan", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult&) {
        platform::Dataset* walked = r->walkedDataset();
        platform::Dataset& moved = walked ? *walked : members(*r);
        // Kept so that the walk can be undone when it finds no further certificate.
        const int from = moved.currentRow();
        while (moved.next())
            if (r->ScanCertificateRecord())
                return;
        // The starting record is scanned again only when the list really left it and could return
        // to it; a walk that never moved needs neither.
        if (moved.currentRow() != from && moved.moveTo(from))
            r->ScanCertificateRecord();
    });
    add("dataWaznosciOd", 0, 0, [r](TRepBaseReport*, Args, int, TRepUDFResult& result) {
        platform::Dataset& list = members(*r);
        const QDate own = dateField(list, u"DATAWAZNOSCI_OD"_s);
        // The latest dates come from the database, while the member's own start comes from the
        // list's current row, so the list must stand on the member being printed.
        const auto [lastStart, lastSuspension] = MainReport::LastCertificateAndSuspension(
            r->fib().ibTrans(), list.value(u"WRK_ID"_s), MainReport::CertificateDate::Start);
        const QDate start = TemplateValidityStart(lastStart, lastSuspension, own);
        // The engine takes a date as a day number, the reverse of dateOfDayNumber; a missing date
        // is passed as 0.
        if (result.variable)
            result.variable->SetAsDate(start.isValid() ? double(DayZero.daysTo(start)) : 0);
    });
    // An argument that cannot be read gives an empty text, not the words for zero.
    add("slownie", 1, 1, [](TRepBaseReport* sender, Args args, int, TRepUDFResult& result) {
        if (args.empty())
            return;
        const ArgValue amount(sender, args[0]);
        setText(result, amount.valid() ? app::AmountInWords(amount.money()) : QString());
    });
}

} // namespace output
