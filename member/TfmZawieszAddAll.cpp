/*
 * Stores the same suspension or strike-off entry for each member of a group. The command hands the
 * dialog the key statement of the member list's current query; OK reads the members with it and
 * passes them with one template entry to AddGroupEntry, whose callbacks show debts, progress and
 * failures. SelectionSql must therefore be set before the dialog runs, while the progress window
 * may be missing. Once a run has started, the dialog is enabled again and the main window
 * refreshed however it ends.
 */
#include "member/TfmZawieszAddAll.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmGuage.h"
#include "data/TdmFib.h"
#include "platform/ErrorReport.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberQuery.h"
#include "register/SearchCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace member {

using namespace Qt::StringLiterals;

namespace {

const QString FailureText = u"Błąd dodawania do rejestru zawieszeń i skreśleń!"_s;

// The refusal of a run whose debts would be computed without the year's fees.
struct MissingDebtFees {};

// Hides a control of the shared form together with its caption.
void hideRow(QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* form = qobject_cast<QFormLayout*>(w->layout())) {
            form->setRowVisible(control, false);
            return;
        }
}

} // namespace

TfmZawieszAddAll::TfmZawieszAddAll(TfmZawieszAdd::Context context, const QDate& admitted, QWidget* parent)
    : SuspensionDialog({"fmZawieszAddAll", "Grupowe dodawanie do rejestru skreśleń i zawieszeń", "cbPowod", "edUchwalaOd",
                        "edUchwalaDo", "meUwagi", "Wymagane wpisowe przy odwieszeniu", "Ok", "Anuluj"},
                       parent)
    , m_context(std::move(context))
{
    // A group has no request dates: their rows are hidden, FormShow leaves them alone and OK does
    // not read them.
    hideRow(dtpDataWnioskuOd);
    hideRow(dtpDataWnioskuDo);
    edDlug->setReadOnly(true);

    connect(bbOk, &QPushButton::clicked, this, &TfmZawieszAddAll::bbOkClick);
    connect(edUchwalaOd, &QLineEdit::textChanged, this, &TfmZawieszAddAll::resolutionNumberChanged);
    connect(cbPowod, &QComboBox::currentIndexChanged, this, &TfmZawieszAddAll::reasonChanged);

    // Must come before FormShow, which uses the setting to enable the entry fee box.
    m_systemAllowsEntryFee = fillReasons(m_context.fib->ibTrans(), false);  // no transfer for a group
    FormShow(admitted);
}

// The admission date is that of the member list's current row and bounds the start from below. No
// debt is computed here or on a change of date, as debts differ from member to member and appear
// during the run.
void TfmZawieszAddAll::FormShow(const QDate& admitted)
{
    cbWpisowe->setEnabled(m_systemAllowsEntryFee);
    cbWpisowe->setChecked(false);
    for (QDateEdit* d : {dtpDataUchwalyOd, dtpOd, dtpDo, dtpDataPrezOd, dtpDataPrezDo})
        d->setDate(m_context.today);
    if (admitted.isValid())
        dtpOd->setMinimumDate(admitted);
    resolutionNumberChanged();
    cbPowod->setCurrentIndex(1);
    reasonChanged();
}

void TfmZawieszAddAll::resolutionNumberChanged()
{
    const bool numbered = !edUchwalaOd->text().isEmpty();
    for (QDateEdit* d : {dtpDataUchwalyOd, dtpOd, dtpDo})
        d->setEnabled(numbered);
}

// With no transfer in the list, the end resolution stays cleared and locked for each reason.
void TfmZawieszAddAll::reasonChanged()
{
    const int kind = ReasonKind(cbPowod->currentIndex());
    edUchwalaDo->clear();
    edUchwalaDo->setEnabled(false);
    dtpDataUchwalyDo->setDate(dtpDataUchwalyOd->date());
    dtpDataUchwalyDo->setEnabled(false);
    // Unlike the single entry, strike-offs follow the system's setting too.
    const EntryFeeBox box = EntryFeeRule(std::min(kind, 4), m_systemAllowsEntryFee, {cbWpisowe->isChecked(), true});
    cbWpisowe->setChecked(box.checked);
    cbWpisowe->setEnabled(box.enabled);
}

void TfmZawieszAddAll::bbOkClick()
{
    platform::UiService& ui = platform::ui();
    if (!ResolutionAndFeesGiven(edUchwalaOd->text(), m_context.fee, dtpOd->date().year()))
        return;
    // A template for the group: the member and the debts are left out because they differ for each
    // one.
    NewSuspensionEntry entry;
    entry.kind = ReasonKind(cbPowod->currentIndex());
    entry.start = dtpOd->date();
    entry.resolution = edUchwalaOd->text();
    entry.resolutionDate = dtpDataUchwalyOd->date();
    entry.remarks = meUwagi->toPlainText();
    entry.entryFeeDue = cbWpisowe->isChecked();

    data::TdmFib& fib = *m_context.fib;
    bool close = true;
    // Keeps OK from starting a second run if events are handled during this one. All paths out of
    // the try must reach the setEnabled(true) below; a return in between would leave the window
    // locked.
    setEnabled(false);
    try {
        const QList<GroupMember> members = ReadGroupMembers(fib.ibTrans(), SelectionSql);
        // An active member's debt is computed from the current year's fees: without them the run
        // is refused before anything is written.
        if (!m_context.debtFeesDefined
            && std::any_of(members.begin(), members.end(), [](const GroupMember& g) { return g.member.state == 1; }))
            throw MissingDebtFees();
        // Optional because there may be no progress window. Declared inside the try, it is
        // destroyed before a handler shows its message.
        std::optional<app::TfmGuage::Run> run;
        if (guage)
            run.emplace(*guage, u"Dodawanie do rejestru skreśleń i zawieszeń\nProszę czekać..."_s,
                        static_cast<int>(members.size()));
        // The first callback empties the debt boxes when a member comes without debts and moves
        // the progress on; the second names the member by number, since one failure text serves
        // the whole group.
        Outcome = AddGroupEntry(
            fib, members, entry, m_context.feeRelv, m_context.feeNarv,
            [this](const GroupMember&, const std::optional<std::pair<platform::Money, platform::Money>>& debts) {
                edDlug->setText(debts ? debts->first.format() : QString());
                edDlugK->setText(debts ? debts->second.format() : QString());
                if (guage)
                    guage->Step();
            },
            [&ui](const GroupMember& g, const std::exception& e) {
                ui.plain(platform::withLockWaitText(FailureText + u"\n"_s + g.member.number, e));
            });
    } catch (const app::ExSynchroDB& e) {
        // close stays true here, so the window shuts after the message; the other two handlers
        // keep it open for another try.
        ui.plain(e.Message());
    } catch (const MissingDebtFees&) {
        ui.plain(app::MissingFeesMessage(m_context.feesYear));
        close = false;
    } catch (const std::exception& e) {
        // A lost connection has been told of by the data module.
        if (!platform::stopsTheLoop(e))
            ui.plain(FailureText);
        // Also applies when nothing was shown, so the window stays open after a lost connection.
        close = false;
    }
    setEnabled(true);
    if (m_context.refreshMember)
        m_context.refreshMember();
    if (m_context.updateSuspensionButtons)
        m_context.updateSuspensionButtons();
    if (close)
        accept();
}

void RegisterGroupSuspensionCommand(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                                    std::function<QWidget*()> parent)
{
    commands.add(u"tbZawieszAddAllClick"_s, [context, parent] {
        TfmZawieszAdd::Context c = context();
        const reg::MemberListAccess& access = reg::memberListAccess();
        if (!c.fib || !access.currentQuery)
            return;
        platform::Dataset& workers = (*c.fib)[u"IBTWorkers"_s];
        if (!workers.isActive() || workers.isEmpty())
            return;
        const QDate admitted = workers.value(u"DATAPRZYJECIA"_s).toDate();
        // Copied out before c is moved into the dialog, because the entries are refreshed through
        // it afterwards.
        data::TdmFib* fib = c.fib;
        TfmZawieszAddAll dialog(std::move(c), admitted, parent ? parent() : nullptr);
        // Taken when the command runs, so the group is what the member list's query selects at
        // that moment, not the current row alone.
        dialog.SelectionSql = access.currentQuery().memberKeysStatement();
        dialog.guage = app::instanceOf<app::TfmGuage>("fmGuage");
        platform::ui().execDialog(dialog);
        // Done whether the dialog was confirmed or cancelled, but a closed dataset is not opened
        // for it.
        platform::Dataset& entries = (*fib)[u"IBTZawiesz"_s];
        if (entries.isActive())
            entries.refresh();
    });
}

} // namespace member
