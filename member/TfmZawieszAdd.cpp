/*
 * Builds the entry window of the suspensions register, stores one new entry for one member and
 * hooks the suspension commands to the program. A command takes the selected member from the open
 * datasets and opens TfmZawieszAdd on him; the window reads his state, last paid periods and
 * debts, and a computed debt follows the start date. OK checks the form first, then checks the
 * member again inside the writing transaction before it inserts. The last paid periods have to be
 * read before the dates are set, because setting the start date can already compute a debt. The
 * layout and the base dialog also serve the group window.
 */
#include "member/TfmZawieszAdd.h"

#include "app/Application.h"
#include "app/Settings.h"
#include "member/AddressPage.h"
#include "member/FormControls.h"
#include "member/TfmZawieszCancel.h"
#include "member/TfmZawieszEdit.h"
#include "data/TdmFib.h"
#include "member/FeeChecks.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/ListForm.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <tuple>

namespace member {

using namespace Qt::StringLiterals;
using platform::Money;

namespace {

// A QDateEdit ignores an invalid date and so cannot be emptied; a picker without a date of its own
// gets this day instead. FormShow puts it into the disabled end-request picker.
const QDate NoDate(2002, 12, 31);
constexpr int ResolutionMaxLength = 20;
constexpr int RemarksMaxLength = 1500; // ZAWIESZ.UWAGI in both offices

void addRows(QFormLayout* form, std::initializer_list<std::pair<const char*, QWidget*>> rows)
{
    for (const auto& [caption, widget] : rows)
        form->addRow(QString::fromUtf8(caption), widget);
}

} // namespace

// The controls become children of the dialog, which owns them; the returned struct holds plain
// pointers, valid as long as the dialog lives. Apart from the click in the end date's calendar
// nothing is connected here, so each window adds its own reactions to the shared controls.
SuspensionForm buildSuspensionForm(QDialog& dialog, const SuspensionFormNames& names)
{
    SuspensionForm f;
    auto* layout = new QVBoxLayout(&dialog);
    auto* reasonRow = new QFormLayout;
    f.reason = new QComboBox(&dialog);
    f.reason->setObjectName(QString::fromLatin1(names.reason));
    reasonRow->addRow(u"Powód:"_s, f.reason);
    layout->addLayout(reasonRow);

    auto* groups = new QHBoxLayout;
    // The two resolution groups: number, resolution date, date, request date, presidium date.
    const auto group = [&dialog, groups](const char* title, std::array<const char*, 5> objectNames,
                                         std::array<const char*, 5> captions) {
        auto* box = new QGroupBox(QString::fromUtf8(title), &dialog);
        auto* form = new QFormLayout(box);
        QLineEdit* number = NamedLineEdit(objectNames[0], ResolutionMaxLength, box);
        std::array<QDateEdit*, 4> dates{};
        form->addRow(QString::fromUtf8(captions[0]), number);
        // Slot 0 of both arrays belongs to the number box, so picker i takes name and caption i +
        // 1: picker 1 of the first group is dtpOd with "Obowiązuje od:". The SuspensionDialog
        // constructor unpacks the pickers by this position, so another order here would swap dates
        // without a compile error.
        for (int i = 0; i < 4; ++i) {
            dates[i] = NamedDateEdit(objectNames[i + 1], box);
            form->addRow(QString::fromUtf8(captions[i + 1]), dates[i]);
        }
        groups->addWidget(box);
        return std::pair{number, dates};
    };
    std::tie(f.numberFrom, f.datesFrom) =
        group("Data od:", {names.numberFrom, "dtpDataUchwalyOd", "dtpOd", "dtpDataWnioskuOd", "dtpDataPrezOd"},
              {"Nr uchwały:", "Data uchwały:", "Obowiązuje od:", "Data wniosku:", "Data prezydium:"});
    std::tie(f.numberTo, f.datesTo) =
        group("Data do:", {names.numberTo, "dtpDataUchwalyDo", "dtpDo", "dtpDataWnioskuDo", "dtpDataPrezDo"},
              {"Nr uchwały (wzn.):", "Data uchwały (wzn.):", "Data końca zawieszenia:", "Data wniosku o odwiesz.:",
               "Data prezydium:"});

    auto* debt = new QGroupBox(u"Dług:"_s, &dialog);
    auto* debtForm = new QFormLayout(debt);
    f.debt = NamedLineEdit("edDlug", 0, debt);
    f.debtNational = NamedLineEdit("edDlugK", 0, debt);
    // The national debt is locked here for the shared form, while the regional box stays editable
    // until a window locks it, as the two adding windows do.
    f.debtNational->setReadOnly(true);
    for (QLineEdit* e : {f.debt, f.debtNational})
        e->setAlignment(Qt::AlignRight);
    addRows(debtForm, {{"Izba okręgowa:", f.debt}, {"Izba krajowa:", f.debtNational}});
    groups->addWidget(debt, 0, Qt::AlignTop);
    layout->addLayout(groups);

    auto* remarks = new QFormLayout;
    QPlainTextEdit* memo = f.remarks = new QPlainTextEdit(&dialog);
    memo->setObjectName(QString::fromLatin1(names.remarks));
    memo->setMaximumHeight(70);
    LimitLength(memo, RemarksMaxLength);
    remarks->addRow(u"Uwagi:"_s, memo);
    layout->addLayout(remarks);
    f.entryFee = new QCheckBox(QString::fromUtf8(names.entryFeeCaption), &dialog);
    f.entryFee->setObjectName(u"cbWpisowe"_s);
    layout->addWidget(f.entryFee);

    std::tie(f.ok, f.cancel) = reg::addOkCancel(dialog, *layout, QString::fromUtf8(names.cancelCaption));
    f.ok->setText(QString::fromUtf8(names.okCaption));
    // The end chosen in the calendar is the last day of its month.
    QDateEdit* end = f.datesTo[1];
    // This needs the calendar popup enabled on the picker, as calendarWidget() gives null without
    // it. A click on 10 February 2024 sets 29 February 2024; a date typed into the box raises no
    // click and stays as typed.
    QObject::connect(end->calendarWidget(), &QCalendarWidget::clicked, end, [end](QDate d) {
        end->setDate(QDate(d.year(), d.month(), d.daysInMonth()));
    });
    return f;
}

// The form can be built in the initialiser list because the QDialog base already exists by then.
// The named pointers are copies of those in m_form, and tuple_cat turns each array of four pickers
// into a tuple that tie can unpack, in the order in which the form filled it.
SuspensionDialog::SuspensionDialog(const SuspensionFormNames& names, QWidget* parent)
    : QDialog(parent)
    , m_form(buildSuspensionForm(*this, names))
{
    setObjectName(QString::fromLatin1(names.objectName));
    setWindowTitle(QString::fromUtf8(names.caption));
    std::tie(dtpDataUchwalyOd, dtpOd, dtpDataWnioskuOd, dtpDataPrezOd) = std::tuple_cat(m_form.datesFrom);
    std::tie(dtpDataUchwalyDo, dtpDo, dtpDataWnioskuDo, dtpDataPrezDo) = std::tuple_cat(m_form.datesTo);
    edDlug = m_form.debt;
    edDlugK = m_form.debtNational;
    cbWpisowe = m_form.entryFee;
    bbOk = m_form.ok;
    bbCancel = m_form.cancel;
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Dropping the transfer relies on SuspensionReasons giving it as the last item. The result comes
// from the first dt_system row: a null setting counts as 0, and 1 is the one value that gives
// true.
bool SuspensionDialog::fillReasons(platform::Transaction& t, bool withTransfer)
{
    QStringList reasons = SuspensionReasons(t);
    if (!withTransfer)
        reasons.removeLast();
    {
        // Adding the first item would raise currentIndexChanged. The windows have connected
        // reasonChanged by then but do not yet have this method's result, so the entry fee rule
        // would run on a setting not read yet.
        const QSignalBlocker block(m_form.reason);
        m_form.reason->addItems(reasons);
        m_form.reason->setMaxVisibleItems(static_cast<int>(reasons.size()));
        m_form.reason->setCurrentIndex(0);
    }
    return t.queryValue(u"select first 1 coalesce(odwiesz_wpisowe, 0) from dt_system"_s).toInt() == 1;
}

// Signals are connected before any data is read, so FormShow's changes to the controls run the
// same handlers as the user's. That makes the order at the end binding: m_member and
// m_systemAllowsEntryFee must be set before FormShow, which uses both.
TfmZawieszAdd::TfmZawieszAdd(Context context, int wrkId, QWidget* parent)
    : SuspensionDialog({"fmZawieszAdd", "Zawieszenia i skreślenia", "cbPowod", "edUchwalaOd", "edUchwalaDo", "meUwagi",
                        "Wymagane wpisowe przy odwieszeniu", "Ok", "Anuluj"},
                       parent)
    , m_context(std::move(context))
{
    dtpDataWnioskuDo->setEnabled(false);
    edDlug->setReadOnly(true);

    connect(bbOk, &QPushButton::clicked, this, &TfmZawieszAdd::bbOkClick);
    connect(edUchwalaOd, &QLineEdit::textChanged, this, &TfmZawieszAdd::resolutionNumberChanged);
    connect(edUchwalaDo, &QLineEdit::textChanged, this, &TfmZawieszAdd::resolutionNumberChanged);
    connect(cbPowod, &QComboBox::currentIndexChanged, this, &TfmZawieszAdd::reasonChanged);
    connect(dtpOd, &QDateEdit::dateChanged, this, &TfmZawieszAdd::computeDebt);

    platform::Transaction& t = m_context.fib->ibTrans();
    m_member = ReadSuspensionMember(t, wrkId);
    m_systemAllowsEntryFee = fillReasons(t, true);
    FormShow();
}

void TfmZawieszAdd::FormShow()
{
    platform::Transaction& t = m_context.fib->ibTrans();
    // Read before the pickers are set: a new date in dtpOd raises dateChanged, and computeDebt
    // then works from LastPaid.
    LastPaid = ReadLastPaidPeriods(t, m_member);
    cbWpisowe->setEnabled(m_systemAllowsEntryFee);
    cbWpisowe->setChecked(false);
    for (QDateEdit* d : {dtpDataUchwalyOd, dtpOd, dtpDo, dtpDataPrezOd, dtpDataPrezDo, dtpDataWnioskuOd})
        d->setDate(m_context.today);
    // The minimum follows the date, so a member admitted after today has the start moved up to his
    // admission day, which also recomputes the debt. Without a valid admission date the start has
    // no lower bound from here.
    if (m_member.admitted.isValid())
        dtpOd->setMinimumDate(m_member.admitted);
    dtpDataWnioskuDo->setDate(NoDate);
    resolutionNumberChanged();
    // The list stands at item 0 after filling, so the second reason becomes the preset one.
    // reasonChanged copies the resolution date into the end group, so it has to come after the
    // loop that sets the dates.
    cbPowod->setCurrentIndex(1);
    reasonChanged();
    readDebts(t);
}

// States 2 to 4 count as suspended, and such a member keeps the debts of his latest entry. A
// member in state 3 with an entry shows that entry's two amounts; in state 3 without one, or in
// state 5, he gets computed debts. The flag is cleared first because this also runs again after
// another desk's change, when an earlier carried-over debt may no longer apply.
void TfmZawieszAdd::readDebts(platform::Transaction& t)
{
    MemberSuspended = m_member.state >= 2 && m_member.state <= 4;
    DebtCarriedOver = false;
    if (MemberSuspended) {
        if (const auto debts = LatestEntryDebts(t, m_member.wrkId)) {
            DebtCarriedOver = true;
            Debt = debts->first;
            DebtNational = debts->second;
            edDlug->setText(Debt.format());
            edDlugK->setText(DebtNational.format());
        }
    }
    // Returns at once when the debts were carried over, so the amounts just shown stay.
    computeDebt();
}

// The resolution number of the start group alone decides, although both number boxes call this.
// Emptying it locks the pickers but keeps their dates. The presidium dates are not tied to the
// number.
void TfmZawieszAdd::resolutionNumberChanged()
{
    const bool numbered = !edUchwalaOd->text().isEmpty();
    for (QDateEdit* d : {dtpDataUchwalyOd, dtpOd, dtpDo, dtpDataWnioskuOd})
        d->setEnabled(numbered);
}

int TfmZawieszAdd::chosenKind() const
{
    return ReasonKind(cbPowod->currentIndex());
}

// Reasons other than a transfer take no end resolution, so its number is cleared and its date is
// set to that of the start resolution. The entry fee box is then set by EntryFeeRule, which gets
// the box's present state as well as the kind and the system setting.
void TfmZawieszAdd::reasonChanged()
{
    const int kind = chosenKind();
    if (kind != TransferKind) {
        edUchwalaDo->clear();
        edUchwalaDo->setEnabled(false);
        dtpDataUchwalyDo->setDate(dtpDataUchwalyOd->date());
        dtpDataUchwalyDo->setEnabled(false);
    }
    const EntryFeeBox box = EntryFeeRule(kind, m_systemAllowsEntryFee, {cbWpisowe->isChecked(), cbWpisowe->isEnabled()});
    cbWpisowe->setChecked(box.checked);
    cbWpisowe->setEnabled(box.enabled);
}

// Runs at each change of the start date. Carried-over debts do not depend on that date, so they
// are left alone; otherwise both debts come from the last paid periods, the start and the current
// year's fees.
void TfmZawieszAdd::computeDebt()
{
    if (DebtCarriedOver)
        return;
    if (!m_context.debtFeesDefined) {
        // No fee to compute from: the boxes stay empty and OK refuses.
        Debt = DebtNational = {};
        edDlug->clear();
        edDlugK->clear();
        return;
    }
    Debt = SuspensionDebt(LastPaid.regional, dtpOd->date(), m_context.feeRelv);
    DebtNational = SuspensionDebt(LastPaid.national, dtpOd->date(), m_context.feeNarv);
    edDlug->setText(Debt.format());
    edDlugK->setText(DebtNational.format());
}

// Works in three stages: checks on the form, the transfer's target chamber, and the write, which
// is tried up to three times. A refusal or an error leaves the window open with what the clerk
// entered; a stored entry closes it.
void TfmZawieszAdd::bbOkClick()
{
    platform::UiService& ui = platform::ui();
    data::TdmFib& fib = *m_context.fib;
    const int kind = chosenKind();
    // Whether a suspended member may take the entry is decided on him as he is now; the checks are
    // told in their order.
    QString refusal = ResolutionAndFeesRefusal(edUchwalaOd->text(), m_context.fee, dtpOd->date().year());
    // The check above covers the fees of the start's year, this one the current year's, from which
    // the debt is computed. With a start in 2023 and 2024 as the current year, both years need
    // their fees, unless the debts are carried over.
    if (refusal.isEmpty() && !DebtCarriedOver && !m_context.debtFeesDefined)
        refusal = MissingFeesMessage(m_context.feesYear);
    // The member's own refusal comes before a fault of the form, so he is read afresh here to see
    // whether there is one. When the form passes, the same check waits for the transaction below.
    if (!refusal.isEmpty()) {
        const QString first = SuspendedMemberRefusal(ReadSuspensionMember(fib.ibTrans(), m_member.wrkId), kind);
        ui.plain(first.isEmpty() ? refusal : first);
        return;
    }
    if (kind == TransferKind) {
        const int transfers = fib.ibTrans()
                                  .queryValue(platform::SqlStatement{u"select count(*) from przenosiny where wrk_id = ?"_s,
                                                                     {m_member.wrkId}})
                                  .toInt();
        // One recorded transfer of the member is enough to skip the chamber dialog. Without a
        // transfer callback the entry is refused as if the user had chosen nothing. The question
        // stands before the loop, so a retry does not ask it again and ibTransInsert is not yet in
        // use while the user decides.
        if (transfers == 0 && !(m_context.transfer && m_context.transfer())) {
            ui.plain(u"Nie wybrano izby docelowej!"_s);
            return;
        }
    }
    NewSuspensionEntry entry;
    entry.wrkId = m_member.wrkId;
    entry.kind = kind;
    entry.start = dtpOd->date();
    entry.resolution = edUchwalaOd->text().trimmed();
    entry.resolutionDate = dtpDataUchwalyOd->date();
    entry.remarks = meUwagi->toPlainText().trimmed();
    entry.entryFeeDue = cbWpisowe->isChecked();
    entry.requestDate = dtpDataWnioskuOd->date();
    bool stale = false;
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        // The lock bound and the write unit live inside the try, so both are destroyed before a
        // handler runs, and a retry starts with new ones.
        try {
            // The entry's reference to the member and the status it gives him each wait for his row
            // while another desk holds it: half the bound each. Once this transaction holds the row,
            // they wait no more.
            const platform::HalfLockWaits bounded;
            platform::Transaction& t = fib.ibTransInsert();
            platform::MultiRowWrite unit(t, {});
            // Decided on the member as this transaction holds him: a desk that suspends him
            // meanwhile waits for this one, or committed first and is seen here (or conflicts and
            // is read again). A member deleted meanwhile is refused by his reference.
            const SuspensionMember now = ReadSuspensionMember(t, m_member.wrkId, true);
            if (now.exists) {
                // Another desk changed his status meanwhile: the debts the clerk saw follow from the
                // status, so they are shown again as it now gives them, and nothing is stored.
                stale = now.state != m_member.state || (now.entries > 0) != (m_member.entries > 0);
                if (stale) {
                    // m_member is replaced first because both reads below work from it. It is also
                    // what the next OK compares with, so once the clerk has seen the new debts a
                    // second click can store the entry.
                    m_member = now;
                    LastPaid = ReadLastPaidPeriods(t, m_member);
                    readDebts(t);
                }
                refusal = SuspendedMemberRefusal(now, kind);
                if (!refusal.isEmpty() || stale) {
                    // The reads above use this transaction, so it is ended after them. The refusal
                    // or the conflict is told after the loop, when the rollback has released the
                    // member's row and no other desk waits on an open message.
                    t.rollback();
                    break;
                }
            }
            fib.CheckWriteAllowed(t);
            // Taken from the amounts on show: a change that would alter them has already left the
            // loop as stale.
            entry.debt = Debt;
            entry.debtNational = DebtNational;
            InsertSuspensionEntry(t, entry);
            unit.commit();
            break;
        } catch (const app::ExSynchroDB& e) {
            ui.plain(platform::exceptionText(e));
            return;
        } catch (const std::exception& e) {
            // Another desk committed a change of the member after this transaction began: read again.
            if (const auto* db = dynamic_cast<const platform::DbError*>(&e); db && db->changedMeanwhile() && attempt < Attempts)
                continue;
            if (m_context.refreshMember)
                m_context.refreshMember();
            ui.plain(platform::withLockWaitText(u"Błąd dodawania do rejestru zawieszeń i skreśleń!"_s, e));
            return;
        }
    }
    if (stale && m_context.refreshMember)
        m_context.refreshMember(); // the main window shows the member as another desk left him
    // A refusal says more than the general conflict text, so it wins when both apply. A successful
    // write arrives here with an empty refusal and stale still false.
    if (!refusal.isEmpty() || stale) {
        ui.plain(!refusal.isEmpty() ? refusal : QString::fromUtf8(platform::dbtext::conflict));
        return;
    }
    if (m_context.refreshMember)
        m_context.refreshMember();
    // accept() hides the window and ends its event loop but does not destroy it: the dialog is a
    // local of the command that opened it, so m_context can still be used afterwards.
    accept();
    if (m_context.updateSuspensionButtons)
        m_context.updateSuspensionButtons();
}

// The number is checked before the fees, so with both missing the user hears of the number first.
// A number made of blanks counts as missing. The year is that of the entry's start, which may
// differ from the current one.
QString ResolutionAndFeesRefusal(const QString& resolution, const app::FeeReader& fee, int year)
{
    if (resolution.trimmed().isEmpty())
        return u"Nie podano numeru uchwały!"_s;
    const FeesOfYear fees = FeesOfYear::read(fee, year);
    if (!fees.defined(false))
        return MissingFeesMessage(fees.year);
    return {};
}

bool ResolutionAndFeesGiven(const QString& resolution, const app::FeeReader& fee, int year)
{
    const QString refusal = ResolutionAndFeesRefusal(resolution, fee, year);
    if (!refusal.isEmpty())
        platform::ui().plain(refusal);
    return refusal.isEmpty();
}

namespace {

// The member dataset and the member's entries (opened when closed) when a member is selected.
struct SelectedMember {
    platform::Dataset* workers = nullptr;
    platform::Dataset* entries = nullptr;
};
// Both pointers are set or neither is, so callers test workers alone. They point at the data
// module's own datasets and not into the context, which callers may therefore move away while
// still reading from them.
SelectedMember selectedMember(const TfmZawieszAdd::Context& c)
{
    if (!c.fib)
        return {};
    platform::Dataset& workers = (*c.fib)[u"IBTWorkers"_s];
    platform::Dataset& entries = (*c.fib)[u"IBTZawiesz"_s];
    if (!workers.isActive() || workers.isEmpty())
        return {};
    if (!entries.isActive())
        entries.open();
    return {&workers, &entries};
}

} // namespace

void RegisterSuspensionCommands(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                                std::function<QWidget*()> parent)
{
    // The context is asked for at each run, so the window gets the day and fees as they are then.
    // Kept as a named function because bbFillDataClick opens the same window.
    auto open = [context, parent] {
        TfmZawieszAdd::Context c = context();
        const SelectedMember m = selectedMember(c);
        if (!m.workers)
            return;
        TfmZawieszAdd dialog(std::move(c), m.workers->value(u"WRK_ID"_s).toInt(), parent ? parent() : nullptr);
        platform::ui().execDialog(dialog);
    };
    commands.add(u"TfmZawieszAdd"_s, open);
    commands.add(u"TfmZawieszEdit"_s, [context, parent] {
        TfmZawieszAdd::Context c = context();
        const SelectedMember m = selectedMember(c);
        // Editing needs a current entry as well as a member, since the window is opened by that
        // entry's ID.
        if (!m.workers || m.entries->isEmpty())
            return;
        TfmZawieszEdit dialog(std::move(c), m.entries->value(u"ID"_s).toInt(), parent ? parent() : nullptr);
        platform::ui().execDialog(dialog);
    });
    app::Application::instance().registerObject(u"fmZawieszCancel"_s, [parent]() -> QObject* {
        return new TfmZawieszCancel(parent ? parent() : nullptr);
    });
    commands.add(u"bbZawieszCancelClick"_s, [context] {
        TfmZawieszAdd::Context c = context();
        const SelectedMember m = selectedMember(c);
        if (!m.workers)
            return;
        platform::Dataset& workers = *m.workers;
        platform::Dataset& entries = *m.entries;
        // Without an entry this keeps its defaults, and CancelRefusal is told of the empty dataset
        // separately. VALID is stripped of surrounding blanks so that the check gets the bare
        // value.
        SelectedEntry entry;
        if (!entries.isEmpty()) {
            entry.id = entries.value(u"ID"_s).toInt();
            entry.kind = entries.value(u"RODZAJ"_s).toInt();
            entry.valid = entries.value(u"VALID"_s).toString().trimmed();
        }
        const QString refusal = CancelRefusal(c.fib->ibTrans(), workers.value(u"WRK_ID"_s).toInt(),
                                              workers.value(u"STAN"_s).toInt(), entries.isEmpty(), entry);
        if (!refusal.isEmpty()) {
            platform::ui().plain(refusal);
            return;
        }
        // Cancelling needs update rights on the entries and on the member; without them the
        // command ends with no message.
        if (!entries.declaration().canUpdate || !workers.declaration().canUpdate)
            return;
        auto* dialog = app::Application::instance().get<TfmZawieszCancel>(u"fmZawieszCancel"_s);
        if (!dialog)
            return;
        // The dialog is looked up by name and not created here, so the callback is set anew at
        // each use. It holds the context by value because it can outlive this command.
        dialog->afterCancel = [c] {
            if (c.refreshMember)
                c.refreshMember();
            if (c.updateSuspensionButtons)
                c.updateSuspensionButtons();
        };
        dialog->cancelEntry(*c.fib, entry.id);
    });
    commands.add(u"bbFillDataClick"_s, [context, open] {
        const SelectedMember m = selectedMember(context());
        if (!m.workers)
            return;
        platform::Dataset& workers = *m.workers;
        platform::Dataset& entries = *m.entries;
        const int state = workers.value(u"STAN"_s).toInt();
        // Acts on a member in states 2 to 7 who has no entry: state 4 without entries gets the
        // message, state 1 or an existing entry ends the command quietly. The message appears even
        // when the rights below do not allow the window to open.
        if (!entries.isEmpty() || state < 2 || state > 7)
            return;
        platform::ui().plain(u"Członek jest zawieszony lub skreślony a nie ma wpisu do rekordu zawieszeń/skreślen. "
                             "Prosze o uzupełnienie!"_s);
        if (entries.declaration().canInsert && workers.declaration().canUpdate)
            open();
    });
}

} // namespace member
