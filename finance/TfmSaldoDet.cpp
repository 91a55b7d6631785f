/*
 * Builds the payment calculator dialog and keeps its two totals in step with the amounts typed or
 * loaded. PrepareShow resets the amounts, ticks the usual fees and loads figures either for one
 * member or, when the member id is below 1, for the dates in the pickers; SetCalculatorMember
 * therefore has to run before it. Loads go through runLoad, which supplies the connection and
 * turns an exception into a message. The loaders only write boxes: a changed text fires
 * textChanged, which updates the fonts and the sums. m_day is the day a member's figures are
 * computed for, read again at each showing and each recalculation.
 */
#include "finance/TfmSaldoDet.h"

#include "app/Application.h"
#include "app/DateHelpers.h"
#include "finance/Fees.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace finance {

namespace {

// The box is made without a parent; the dialog becomes its owner when the constructor's grid is
// put into the dialog's layout. A null colour leaves the default text colour.
QLineEdit* amountBox(const char* name, const char* colour = nullptr)
{
    auto* box = new QLineEdit;
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight);
    if (colour)
        box->setStyleSheet(QStringLiteral("QLineEdit { color: %1; }").arg(QLatin1String(colour)));
    return box;
}

QCheckBox* tickBox(const char* name)
{
    auto* box = new QCheckBox;
    box->setObjectName(QLatin1String(name));
    return box;
}

QDateEdit* datePicker(const char* name)
{
    auto* picker = new platform::DateEdit;
    picker->setObjectName(QLatin1String(name));
    return picker;
}

void setBold(QWidget* box, bool bold)
{
    QFont font = box->font();
    font.setBold(bold);
    box->setFont(font);
}

} // namespace

// A text that is no amount reads as zero here, so a caller that must tell the two apart has to
// parse the text itself, as RecalcSums does.
Money TfmSaldoDet::amountOf(const QLineEdit* box)
{
    return ParseAmount(box->text()).value_or(Money{});
}

// Writing a text that is already in the box fires no textChanged. That is why the loads are
// followed by an explicit RecalcSums.
void TfmSaldoDet::setAmount(QLineEdit* box, Money value)
{
    box->setText(value.format());
}

TfmSaldoDet::TfmSaldoDet(SaldoDetContext context, QWidget* parent) : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("fmSaldoDet"));
    setWindowTitle(QStringLiteral("Kalkulator wpłat"));

    edNadplOk = amountBox("edNadplOk", "green");
    edNadplKr = amountBox("edNadplKr", "green");
    edNiedopOk = amountBox("edNiedopOk", "red");
    edNiedopKr = amountBox("edNiedopKr", "red");
    edDlugOk = amountBox("edDlugOk", "red");
    edDlugKr = amountBox("edDlugKr", "red");
    edSklOk = amountBox("edSklOk");
    edSklIIOk = amountBox("edSklIIOk");
    edSklKr = amountBox("edSklKr");
    edSklOC = amountBox("edSklOC");
    edSklWpisowe = amountBox("edSklWpisowe");
    edSumaOk = amountBox("edSumaOk");
    edSumaKr = amountBox("edSumaKr");
    // The sums are results only: RecalcSums writes or clears them, and the clerk cannot type into
    // them.
    for (QLineEdit* sum : {edSumaOk, edSumaKr}) {
        sum->setReadOnly(true);
        setBold(sum, true);
    }
    cbSklOk = tickBox("cbSklOk");
    cbSklIIOk = tickBox("cbSklIIOk");
    cbSklKr = tickBox("cbSklKr");
    cbSklOC = tickBox("cbSklOC");
    cbSklWpisowe = tickBox("cbSklWpisowe");
    dtpDataSklOk = datePicker("dtpDataSklOk");
    dtpDataSklIIOk = datePicker("dtpDataSklIIOk");
    dtpDataSklKr = datePicker("dtpDataSklKr");
    dtpDataSklOC = datePicker("dtpDataSklOC");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("RELV")), 0, 3, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("TALV")), 0, 4, Qt::AlignCenter);
    // One line of the form. A null pointer leaves that cell of the grid empty, so a fee owed to
    // only one of the two organisations fills only its own column.
    struct Row {
        const char* label;
        QCheckBox* tick;
        QDateEdit* date;
        QLineEdit* relv;
        QLineEdit* talv;
    };
    const Row rows[] = {
        {"Aktualne nadpłaty:", nullptr, nullptr, edNadplOk, edNadplKr},
        {"Aktualne niedopłaty:", nullptr, nullptr, edNiedopOk, edNiedopKr},
        {"Aktualny dług (zaw./skr.):", nullptr, nullptr, edDlugOk, edDlugKr},
        {"Kolejna składka (rok) od:", cbSklOk, dtpDataSklOk, edSklOk, nullptr},
        {"Kolejna składka (pół roku) od:", cbSklIIOk, dtpDataSklIIOk, edSklIIOk, nullptr},
        {"Kolejna składka TALV (rok) od:", cbSklKr, dtpDataSklKr, nullptr, edSklKr},
        {"Kolejna składka OC od:", cbSklOC, dtpDataSklOC, nullptr, edSklOC},
        {"Wpisowe:", cbSklWpisowe, nullptr, edSklWpisowe, nullptr},
        {"Suma:", nullptr, nullptr, edSumaOk, edSumaKr},
    };
    // Counting starts at 1 because row 0 of the grid holds the two column headings.
    int r = 1;
    for (const Row& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.label));
        // The sums row is recognised by its box, not by its position, so rows may be added or
        // moved without touching this test.
        if (row.relv == edSumaOk)
            setBold(label, true);
        grid->addWidget(label, r, 0);
        if (row.tick)
            grid->addWidget(row.tick, r, 1);
        if (row.date)
            grid->addWidget(row.date, r, 2);
        if (row.relv)
            grid->addWidget(row.relv, r, 3);
        if (row.talv)
            grid->addWidget(row.talv, r, 4);
        ++r;
    }
    bbCalculate = new QPushButton(QStringLiteral("Przelicz"));
    bbCalculate->setObjectName(QStringLiteral("bbCalculate"));
    bbOk = new QPushButton(QStringLiteral("Zamknij"));
    bbOk->setObjectName(QStringLiteral("bbOk"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbCalculate);
    buttons->addWidget(bbOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Every change, by the clerk or from code, keeps the fonts and the sums current.
    for (QLineEdit* box : {edNadplOk, edNiedopOk, edDlugOk, edNadplKr, edNiedopKr, edDlugKr})
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            MarkSignFont(box, true);
            RecalcSums();
        });
    // A fee box goes with its tick, because its font depends on whether the fee is ticked. The
    // balance boxes above have no tick and pass true instead.
    const std::pair<QLineEdit*, QCheckBox*> fees[] = {
        {edSklOk, cbSklOk}, {edSklIIOk, cbSklIIOk}, {edSklWpisowe, cbSklWpisowe}, {edSklKr, cbSklKr}, {edSklOC, cbSklOC}};
    for (const auto& [box, tick] : fees) {
        // The two pointers are captured by value, since the array they come from is gone by the
        // time a signal fires.
        connect(box, &QLineEdit::textChanged, this, [this, box, tick] {
            MarkSignFont(box, tick->isChecked());
            RecalcSums();
        });
    }
    // The two regional fees name each other as the one to untick; the remaining fees have no
    // counterpart and pass null.
    connect(cbSklOk, &QCheckBox::toggled, this, [this] { feeTicked(cbSklOk, edSklOk, cbSklIIOk); });
    connect(cbSklIIOk, &QCheckBox::toggled, this, [this] { feeTicked(cbSklIIOk, edSklIIOk, cbSklOk); });
    connect(cbSklKr, &QCheckBox::toggled, this, [this] { feeTicked(cbSklKr, edSklKr, nullptr); });
    connect(cbSklOC, &QCheckBox::toggled, this, [this] { feeTicked(cbSklOC, edSklOC, nullptr); });
    connect(cbSklWpisowe, &QCheckBox::toggled, this, [this] { feeTicked(cbSklWpisowe, edSklWpisowe, nullptr); });
    for (QDateEdit* picker : {dtpDataSklOk, dtpDataSklIIOk, dtpDataSklKr, dtpDataSklOC})
        connect(picker, &QDateEdit::dateChanged, this, [picker] { app::SetFirstDayOfMonth(picker); });

    // The day is read again, so a dialog left open past midnight computes a member's figures for
    // the new day. The debts and the entry fee are not touched by either load and keep what the
    // boxes hold.
    connect(bbCalculate, &QPushButton::clicked, this, [this] {
        readDay();
        if (memberMode())
            LoadSaldoDetails();
        else
            LoadFeesAtDate();
        RecalcSums();
    });
    connect(bbOk, &QPushButton::clicked, this, &QDialog::hide);
    // No signal has fired yet, so the sum boxes get their first text here.
    RecalcSums();
}

// Only stores the choice. The boxes keep the previous figures until PrepareShow loads the new
// ones, so the two calls belong together.
void TfmSaldoDet::SetCalculatorMember(qint64 wrkId, const QString& relvId, int stan)
{
    m_wrkId = wrkId;
    m_relvId = relvId;
    m_stan = stan;
}

void TfmSaldoDet::readDay()
{
    m_day = m_context.today ? m_context.today() : QDate::currentDate();
}

// Unticking the other fee fires its own toggled signal and so enters this method again. That inner
// call finds its tick off and unticks nothing, which ends the chain: ticking the half-year fee
// clears the yearly one and stays ticked itself.
void TfmSaldoDet::feeTicked(QCheckBox* tick, QLineEdit* box, QCheckBox* exclusive)
{
    // The yearly and the half-year regional fee exclude each other.
    if (tick->isChecked() && exclusive)
        exclusive->setChecked(false);
    MarkSignFont(box, tick->isChecked());
    RecalcSums();
}

void TfmSaldoDet::MarkSignFont(QLineEdit* box, bool flag)
{
    // The finance:: qualifier is needed: inside the class the plain name finds this method, which
    // takes a box and not an amount. The same holds for the call in RecalcSums.
    setBold(box, finance::MarkSignFont(amountOf(box), flag));
}

void TfmSaldoDet::RecalcSums()
{
    // All boxes are read first and checked afterwards. A wrong text has become zero in these
    // values, but the check below returns before they are used.
    CalculatorValues v;
    v.nadplOk = amountOf(edNadplOk);
    v.niedopOk = amountOf(edNiedopOk);
    v.dlugOk = amountOf(edDlugOk);
    v.sklOk = amountOf(edSklOk);
    v.sklIIOk = amountOf(edSklIIOk);
    v.sklWpisowe = amountOf(edSklWpisowe);
    v.cbSklOk = cbSklOk->isChecked();
    v.cbSklIIOk = cbSklIIOk->isChecked();
    v.cbSklWpisowe = cbSklWpisowe->isChecked();
    v.nadplKr = amountOf(edNadplKr);
    v.niedopKr = amountOf(edNiedopKr);
    v.dlugKr = amountOf(edDlugKr);
    v.sklKr = amountOf(edSklKr);
    v.sklOC = amountOf(edSklOC);
    v.cbSklKr = cbSklKr->isChecked();
    v.cbSklOC = cbSklOC->isChecked();
    // A box holding a text that is no amount leaves the sums empty rather than counting it as
    // nothing; an emptied box counts as 0 while the clerk types.
    for (const QLineEdit* box : {edNadplOk, edNiedopOk, edDlugOk, edSklOk, edSklIIOk, edSklWpisowe, edNadplKr, edNiedopKr,
                                 edDlugKr, edSklKr, edSklOC}) {
        // One wrong text empties both sums, even when it stands in a fee that is not ticked. For
        // example "12x" in a box clears them if ParseAmount rejects it, while a box with only
        // spaces counts as 0.
        if (!box->text().trimmed().isEmpty() && !ParseAmount(box->text())) {
            edSumaOk->clear();
            edSumaKr->clear();
            return;
        }
    }
    const CalculatorSums sums = finance::RecalcSums(v);
    setAmount(edSumaOk, sums.ok);
    setAmount(edSumaKr, sums.kr);
}

// The window is reused, so whatever an earlier showing disabled, locked or filled is put back
// first. Only then are the figures loaded, since the loads read the pickers and m_day.
void TfmSaldoDet::PrepareShow()
{
    readDay();
    cbSklWpisowe->setEnabled(true);
    edSklWpisowe->setEnabled(true);
    // The balances may be typed over by the clerk; the fees in the next loop are read-only, as
    // they come from the fee tables.
    for (QLineEdit* box : {edNadplOk, edNiedopOk, edDlugOk, edNadplKr, edNiedopKr, edDlugKr}) {
        setAmount(box, {});
        box->setReadOnly(false);
    }
    for (QLineEdit* box : {edSklWpisowe, edSklOC, edSklOk, edSklIIOk, edSklKr}) {
        setAmount(box, {});
        box->setReadOnly(true);
    }
    // The working date is the start for the general calculator. For a member LoadSaldoDetails
    // replaces it wherever a valid date is known.
    const QDate workDate = m_context.workDate ? m_context.workDate() : QDate::currentDate();
    for (QDateEdit* picker : {dtpDataSklOk, dtpDataSklIIOk, dtpDataSklKr, dtpDataSklOC}) {
        picker->setDate(workDate);
        picker->setEnabled(true);
    }
    // The entry fee of next year; a year without its row holds the latest earlier year's fee, as
    // every other fee of the window does.
    if (platform::Connection* connection = m_context.connection ? m_context.connection() : nullptr)
        setAmount(edSklWpisowe,
                  TextToAmount(GetFeeForYearOrEarlier(*connection, QStringLiteral("skladki_wpisowe"), m_day.year() + 1)));
    // Ticking the yearly fee also unticks the half-year one through feeTicked. If the yearly fee
    // was ticked already, the half-year one is off by the same rule.
    cbSklOk->setChecked(true);
    cbSklKr->setChecked(true);
    cbSklOC->setChecked(true);
    // For a member the day is announced before the load, so that a listener and this window
    // compute for the same m_day.
    if (memberMode()) {
        if (m_context.memberDay)
            m_context.memberDay(m_day);
        LoadSaldoDetails();
        if (m_stan == 1) {
            cbSklWpisowe->setEnabled(false);
            edSklWpisowe->setEnabled(false);
        }
        for (QDateEdit* picker : {dtpDataSklOk, dtpDataSklIIOk, dtpDataSklKr, dtpDataSklOC})
            picker->setEnabled(false);
    } else {
        LoadFeesAtDate();
    }
    // Needed even after a load: figures equal to those already shown fire no signal.
    RecalcSums();
}

// Works in two stages. The pickers first take the day after the member's dates of validity, so
// validity to 31 December gives 1 January. Then the database load replaces those days where it
// returns valid ones. Without a connection the first stage still takes effect.
void TfmSaldoDet::LoadSaldoDetails()
{
    const platform::Dataset* member = m_context.member ? m_context.member() : nullptr;
    if (member && member->isActive() && !member->isEmpty()) {
        const QDate valid = member->date(QStringLiteral("DATAWAZNOSCI"));
        const QDate insurance = member->date(QStringLiteral("DATAWAZNOSCI_UBEZP"));
        if (valid.isValid())
            for (QDateEdit* picker : {dtpDataSklOk, dtpDataSklIIOk, dtpDataSklKr})
                picker->setDate(valid.addDays(1));
        if (insurance.isValid())
            dtpDataSklOC->setDate(insurance.addDays(1));
    }
    runLoad(QStringLiteral("Nie udało się wczytać danych kalkulatora: %1"), [this](platform::Connection& connection, bool national) {
        // The day is still unset when this method is called before any PrepareShow or
        // recalculation.
        if (!m_day.isValid())
            readDay();
        const std::optional<MemberFigures> f = finance::LoadSaldoDetails(connection, national, m_wrkId, m_relvId, m_day);
        if (!f)
            return;
        // The database's days of the next fees, worked out for the same day as the underpayment,
        // so that no month is both owed and asked for again.
        if (f->odOk.isValid()) {
            // The yearly and the half-year fee are alternatives for the same period, so both start
            // on the same day.
            dtpDataSklOk->setDate(f->odOk);
            dtpDataSklIIOk->setDate(f->odOk);
        }
        if (f->odKr.isValid())
            dtpDataSklKr->setDate(f->odKr);
        if (f->odOC.isValid())
            dtpDataSklOC->setDate(f->odOC);
        // All four parameters are of type Money, so the compiler will not notice a swapped order:
        // kr, oc, ok, okII.
        showFees(f->sklKr, f->sklOC, f->sklOk, f->sklOkII);
        setAmount(edNadplKr, f->nadplKr);
        setAmount(edNadplOk, f->nadplOk);
        setAmount(edNiedopKr, f->niedopKr);
        setAmount(edNiedopOk, f->niedopOk);
    });
}

void TfmSaldoDet::LoadFeesAtDate()
{
    runLoad(QStringLiteral("Nie udało się wczytać składek: %1"), [this](platform::Connection& connection, bool national) {
        // The dates go in the order yearly, TALV, half-year, OC, which differs from the order
        // showFees takes. All are QDate, so a swap would compile.
        const std::optional<FeesAtDate> f = finance::LoadFeesAtDate(connection, national, dtpDataSklOk->date(), dtpDataSklKr->date(),
                                                                    dtpDataSklIIOk->date(), dtpDataSklOC->date());
        if (f)
            showFees(f->sklKr, f->sklOC, f->sklOk, f->sklOkII);
    });
}

void TfmSaldoDet::showFees(Money kr, Money oc, Money ok, Money okII)
{
    setAmount(edSklKr, kr);
    setAmount(edSklOC, oc);
    setAmount(edSklOk, ok);
    setAmount(edSklIIOk, okII);
}

// Without a connection it returns silently and the boxes stay as they are. On a failure the wait
// cursor is popped before the message, so that the clerk does not answer it under an hourglass.
// Boxes written before the exception keep their new values.
void TfmSaldoDet::runLoad(const QString& failure, const std::function<void(platform::Connection&, bool national)>& load)
{
    platform::Connection* connection = m_context.connection ? m_context.connection() : nullptr;
    if (!connection)
        return;
    platform::ui().pushWaitCursor();
    try {
        load(*connection, m_context.national && m_context.national());
        platform::ui().popWaitCursor();
    } catch (const std::exception& e) {
        // The connection's error path has logged it; the clerk is told and the figures loaded stay.
        platform::ui().popWaitCursor();
        platform::ui().error(failure.arg(platform::exceptionText(e)));
    }
}

// The command asks `member` afresh at each run; with no such function the default id 0 selects the
// general calculator.
void RegisterSaldoDet(reg::CommandRegistry& commands, SaldoDetContext context, std::function<CalculatorMember()> member)
{
    app::Application& application = app::Application::instance();
    application.registerObject(QStringLiteral("fmSaldoDet"), [context]() -> QObject* { return new TfmSaldoDet(context); });
    commands.add(QStringLiteral("TfmSaldoDet"), [member] {
        auto* window = app::Application::instance().get<TfmSaldoDet>(QStringLiteral("fmSaldoDet"));
        if (!window)
            return;
        const CalculatorMember m = member ? member() : CalculatorMember{};
        // A window already open keeps its member and its figures and is only brought to the front.
        // The warning is for a clerk who wanted a member's figures instead.
        if (window->isVisible()) {
            if (m.wrkId >= 1)
                platform::ui().warning(QStringLiteral("Zamknij najpierw okno kalkulatora ogólnego."));
            window->raise();
            window->activateWindow();
            return;
        }
        // The member must be set before PrepareShow, which chooses between the two loads by his
        // id.
        window->SetCalculatorMember(m.wrkId, m.relvId, m.stan);
        window->PrepareShow();
        if (m.wrkId >= 1) {
            platform::ui().execDialog(*window);
        } else {
            window->show();
            window->raise();
        }
    });
}

} // namespace finance
