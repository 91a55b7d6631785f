/*
 * Edits one stored suspension or strike-off entry, including its end by a resolution number. The
 * constructor reads the entry, the member's status and the possible reasons; FormShow then fills
 * the controls and takes a snapshot of them. On Ok all checks run first, then only what differs
 * from the snapshot is carried over to a copy of the entry as read. Dates filled in merely for
 * display are therefore stored only when moved or when the resolution number beside them changes.
 * The write gets the entry as read and the wanted one, and done drops the caller's pending edit
 * however the window closes.
 */
#include "member/TfmZawieszEdit.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "member/Resolutions.h"
#include "member/RowConflicts.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/SqlStatement.h"
#include "platform/AmountRange.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <tuple>

namespace member {

using namespace Qt::StringLiterals;
using platform::Money;

namespace {

// Shown where the entry has no date, since a QDateEdit always holds one. A stored end with this
// value is treated by FormShow as no end.
const QDate NoDate(2002, 12, 31);
// bbOkClick refuses this end when a resolution number is given. It already is the last day of its
// month, so rounding would not move it.
const QDate OpenEnd(2222, 12, 31);

// For example 2024-02-10 gives 2024-02-29.
QDate lastDayOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), d.daysInMonth());
}

} // namespace

TfmZawieszEdit::TfmZawieszEdit(TfmZawieszAdd::Context context, int entryId, QWidget* parent)
    : SuspensionDialog({"fmZawieszEdit", "Edycja zawieszeń i skreśleń", "dbcbPowod", "dbeUchwalaOd", "dbeUchwalaDo",
                        "DBMemo1", "Wymagaj wpisowe przy odwieszeniu", "OK", "Cancel"},
                       parent)
    , m_context(std::move(context))
{
    dtpOd->setEnabled(false);

    platform::Transaction& t = m_context.fib->ibTrans();
    if (const auto entry = ReadSuspensionEntry(t, entryId))
        m_entry = *entry;
    platform::Query member(t, platform::SqlStatement{
                                  u"select stan, cast(datawaznosci_ubezp as date) from workers where wrk_id = ?"_s,
                                  {m_entry.wrkId}});
    if (member.next()) {
        m_state = member.value(0).toInt();
        m_insuredUntil = member.value(1).toDate();
    }
    m_systemAllowsEntryFee = t.queryValue(u"select first 1 coalesce(odwiesz_wpisowe, 0) from dt_system"_s).toInt() == 1;
    // Each item carries its code as data, which is how controlsEntry and reasonChosen get the
    // number back from the chosen text.
    for (const auto& [code, text] : ReasonsOfGroup(t, m_entry.kind))
        dbcbPowod->addItem(text, code);
    // When the stored reason is not in the list nothing is selected and the control yields 0. The
    // snapshot then holds 0 too, so the stored reason stays unless the clerk picks another.
    dbcbPowod->setCurrentIndex(dbcbPowod->findData(m_entry.kind));

    connect(bbOk, &QPushButton::clicked, this, &TfmZawieszEdit::bbOkClick);
    // textEdited fires for typing only, not for setText or clear. The handler can therefore clear
    // the field without calling itself, and code that sets the number has to call the handler by
    // hand.
    connect(dbeUchwalaDo, &QLineEdit::textEdited, this, &TfmZawieszEdit::dbeUchwalaDoChange);
    // activated reports only a choice by the user, so selecting an item in code does not overwrite
    // the stored entry fee mark.
    connect(dbcbPowod, &QComboBox::activated, this, &TfmZawieszEdit::reasonChosen);
    // Moves any picked day to the end of its month. setDate emits the signal again, but the second
    // pass finds the last day and stops.
    connect(dtpDo, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d != OpenEnd && d != lastDayOfMonth(d))
            dtpDo->setDate(lastDayOfMonth(d));
    });
    FormShow();
}

void TfmZawieszEdit::FormShow()
{
    const QDate today = m_context.today;
    dtpOd->setDate(m_entry.start);
    edDlug->setText(m_entry.debt.formatNumber());
    edDlugK->setText(m_entry.debtNational.formatNumber());
    dbeUchwalaOd->setText(m_entry.resolutionFrom);
    dbeUchwalaDo->setText(m_entry.resolutionTo);
    DBMemo1->setPlainText(m_entry.remarks);
    cbWpisowe->setChecked(m_entry.entryFeeDue);
    // Without a start number today is shown, and a number typed later takes that date with it. A
    // number stored without a date shows NoDate, as today would look like a stored date.
    dtpDataUchwalyOd->setDate(m_entry.resolutionFrom.isEmpty()                ? today
                              : m_entry.resolutionFromDate.isValid() ? m_entry.resolutionFromDate
                                                                     : NoDate);
    dtpDataUchwalyDo->setDate(!m_entry.resolutionTo.isEmpty() && m_entry.resolutionToDate.isValid() ? m_entry.resolutionToDate
                                                                                                   : today);
    {
        const QSignalBlocker block(dtpDo);
        dtpDo->setDate(m_entry.end.isValid() && m_entry.end != NoDate ? m_entry.end : today);
    }
    // Has to run before the snapshot below: for statuses 5 to 8 it empties the end number, which
    // would otherwise count as a change made by the clerk.
    dbeUchwalaDoChange();
    if (dtpDo->date() != OpenEnd)
        dtpDo->setDate(lastDayOfMonth(dtpDo->date()));
    dtpDataWnioskuOd->setDate(m_entry.requestFrom.isValid() ? m_entry.requestFrom : NoDate);
    dtpDataWnioskuDo->setDate(m_entry.requestTo.isValid() ? m_entry.requestTo : today);
    platform::Transaction& t = m_context.fib->ibTrans();
    m_presidiumFrom = GetResolutionDate(t, ResolutionKind::SuspensionStart, m_entry.wrkId, m_entry.id);
    dtpDataPrezOd->setDate(m_presidiumFrom);
    m_presidiumTo = GetResolutionDate(t, ResolutionKind::SuspensionEnd, m_entry.wrkId, m_entry.id);
    // An absent end date is shown as today, while m_presidiumTo keeps the value as read, which
    // SetResolutionDate is given along with the new date.
    dtpDataPrezDo->setDate(m_presidiumTo == EmptyResolutionDate() ? today : m_presidiumTo);
    // Taken last, once every picker has its final value. A stored end of 2024-03-15 is shown as
    // 2024-03-31, and the snapshot holds the 31st as well, so this rounding alone does not alter
    // the entry.
    m_shown = controlsEntry();
    m_shownPresidiumFrom = dtpDataPrezOd->date();
    m_shownPresidiumTo = dtpDataPrezDo->date();
}

SuspensionEntry TfmZawieszEdit::controlsEntry() const
{
    // Starting from the stored entry keeps the fields not read back from controls, such as the id,
    // the member, the start and debtNational.
    SuspensionEntry e = m_entry;
    e.kind = dbcbPowod->currentData().toInt();
    e.resolutionFrom = dbeUchwalaOd->text().trimmed();
    e.resolutionFromDate = dtpDataUchwalyOd->date();
    e.resolutionTo = dbeUchwalaDo->text().trimmed();
    e.end = dtpDo->date();
    e.resolutionToDate = dtpDataUchwalyDo->date();
    e.remarks = DBMemo1->toPlainText().trimmed();
    e.entryFeeDue = cbWpisowe->isChecked();
    // Unreadable text falls back to the stored debt so that an entry can always be returned;
    // bbOkClick parses the text itself and refuses it before using this result.
    e.debt = platform::ParseTypedAmount(edDlug->text()).value_or(m_entry.debt);
    e.requestFrom = dtpDataWnioskuOd->date();
    e.requestTo = dtpDataWnioskuDo->date();
    return e;
}

void TfmZawieszEdit::dbeUchwalaDoChange()
{
    if (m_state >= 5 && m_state <= 8) {
        platform::ui().plain(u"Nie można wznowić członka skreślonego!"_s);
        dbeUchwalaDo->clear();
    }
    const bool numbered = !dbeUchwalaDo->text().isEmpty();
    for (QDateEdit* d : {dtpDataUchwalyDo, dtpDo, dtpDataWnioskuDo})
        d->setEnabled(numbered);
}

void TfmZawieszEdit::reasonChosen()
{
    const int kind = dbcbPowod->currentData().toInt();
    // Kinds from 5 up start unticked and kind 3 starts ticked, both open to change. For the others
    // the system setting decides: when it allows the fee the present tick stays, otherwise it is
    // removed and locked.
    if (kind >= 5) {
        cbWpisowe->setChecked(false);
        cbWpisowe->setEnabled(true);
    } else if (kind == 3) {
        cbWpisowe->setChecked(true);
        cbWpisowe->setEnabled(true);
    } else {
        cbWpisowe->setEnabled(m_systemAllowsEntryFee);
        if (!m_systemAllowsEntryFee)
            cbWpisowe->setChecked(false);
    }
}

void TfmZawieszEdit::bbOkClick()
{
    platform::UiService& ui = platform::ui();
    data::TdmFib& fib = *m_context.fib;
    const QString endNumber = dbeUchwalaDo->text().trimmed();
    const bool numbered = !endNumber.isEmpty();
    if (platform::RefuseAmountOutOfRange(edDlug->text()))
        return;
    // A debt is owed, never negative; one stored so by an older system is kept while it is not retyped.
    const std::optional<Money> debt = platform::ParseTypedAmount(edDlug->text());
    // A debt shown as -10.00 passes untouched, but retyping it as -8.00 is refused.
    if (!debt || (debt->isNegative() && *debt != m_shown.debt)) {
        ui.plain(u"Niepoprawna kwota długu!"_s);
        return;
    }
    FeeCheckContext fees{fib, fib.ibTrans(), m_context.fee, m_context.today, m_context.feeEntry};
    // The balances matter only when a number ends the suspension of a member whose status is not 1
    // yet. Any answer other than Covered refuses, and the number is cleared so that the window
    // returns to an entry without an end.
    if (m_state != 1 && numbered
        && CheckEndingFees(fees, m_entry.wrkId, m_entry.id, dtpDo->date(), m_insuredUntil) != CoverAnswer::Covered) {
        ui.plain(u"Nie można wpisać numeru uchwały (odwieszenie). Członek nie ma wystarczającej ilości pieniędzy na saldach "
                 "by przejść w stan 'czynny'!"_s);
        dbeUchwalaDo->clear();
        dbeUchwalaDoChange();
        return;
    }
    // Equal dates are refused too, so the end is at least one day after the start. Without a
    // number the picker's date is only a display value and is not checked.
    if (numbered && dtpDo->date() <= dtpOd->date()) {
        ui.plain(u"Data odwieszenia nie może być wcześniejsza niż data zawieszenia!"_s);
        return;
    }
    if (numbered && !ui.askYesNo(u"Czy dług jest poprawny?"_s, u"Potwierdzenie"_s))
        return;
    if (numbered) {
        // The fees must be defined for the year in which the suspension ends: an end of 2025-03-31
        // asks for those of 2025.
        const FeesOfYear year = FeesOfYear::read(m_context.fee, dtpDo->date().year());
        if (!year.defined(false)) {
            ui.plain(MissingFeesMessage(year.year));
            return;
        }
        if (dtpDo->date() == OpenEnd) {
            ui.plain(u"Nie poprawna data zakończenie zawieszenia: 2222-12-31!"_s);
            return;
        }
    }

    // What the clerk changed since the window showed the entry goes over the entry as read; a
    // picker counts once moved. Typing a resolution's number takes the dates shown beside it.
    const SuspensionEntry now = controlsEntry();
    SuspensionEntry entry = m_entry;
    // Removing a number counts as a change just as typing one does.
    const bool startGiven = now.resolutionFrom != m_shown.resolutionFrom;
    const bool endGiven = now.resolutionTo != m_shown.resolutionTo;
    // Copies one field when it differs from the snapshot or when alsoWhen forces it. If the end
    // picker shows 2024-05-31 and the clerk only types the number, the date equals the snapshot,
    // yet endGiven makes it part of the entry.
    const auto take = [&](auto SuspensionEntry::*field, bool alsoWhen = false) {
        if (alsoWhen || now.*field != m_shown.*field)
            entry.*field = now.*field;
    };
    take(&SuspensionEntry::kind);
    take(&SuspensionEntry::resolutionFrom);
    take(&SuspensionEntry::resolutionFromDate, startGiven);
    take(&SuspensionEntry::resolutionTo);
    if (numbered)
        take(&SuspensionEntry::end, endGiven);
    take(&SuspensionEntry::resolutionToDate, endGiven);
    take(&SuspensionEntry::remarks);
    take(&SuspensionEntry::entryFeeDue);
    // Compared with the amount as shown, so if formatting altered the figure, an untouched field
    // still keeps the exact stored debt.
    entry.debt = now.debt != m_shown.debt ? *debt : m_entry.debt;
    take(&SuspensionEntry::requestFrom);
    take(&SuspensionEntry::requestTo, endGiven);
    const bool presidiumFromMoved = startGiven || dtpDataPrezOd->date() != m_shownPresidiumFrom;
    const bool presidiumToMoved = endGiven || dtpDataPrezDo->date() != m_shownPresidiumTo;

    platform::Transaction& t = fib.ibTransInsert();
    try {
        // The entry, the member's status and both presidium dates are one unit: when another desk
        // has changed or deleted any of them since the window read it, none is written. An end
        // given or taken back changes the member's status, which waits for his row while another
        // desk holds it.
        const platform::HalfLockWaits bounded;
        platform::MultiRowWrite unit(t, {});
        fib.CheckWriteAllowed(t);
        // The first entry must be m_entry and not m_shown, because the latter holds display values
        // that were never in the row.
        UpdateSuspensionEntry(t, m_entry, entry);
        // A new reason of the member's latest entry is his new status (an active member keeps his).
        if (entry.kind != m_state && m_state != 1 && !HasLaterEntry(t, entry.wrkId, entry.start))
            SetMemberState(t, entry.wrkId, m_state, entry.kind);
        if (presidiumFromMoved)
            SetResolutionDate(t, ResolutionKind::SuspensionStart, entry.wrkId, entry.id, dtpDataPrezOd->date(), m_presidiumFrom);
        if (presidiumToMoved)
            SetResolutionDate(t, ResolutionKind::SuspensionEnd, entry.wrkId, entry.id, dtpDataPrezDo->date(), m_presidiumTo);
        unit.commit();
    } catch (const app::ExSynchroDB& e) {
        ui.plain(platform::exceptionText(e));
        return;
    } catch (const platform::DbError& e) {
        if (e.kind() != platform::DbErrorKind::Conflict) {
            ui.plain(u"Proszę poczekać, trwa synchronizacja baz!"_s);
            return;
        }
        // Another desk held the entry past the bound: nothing was stored, and the window stays
        // open with what the clerk entered.
        if (e.lockTimedOut()) {
            ui.plain(e.message());
            return;
        }
        // Another desk was quicker and nothing of this window was stored: the clerk sees the entry
        // as it now stands and edits it again.
        ui.plain(e.message());
        reject();
        if (m_context.refreshMember)
            m_context.refreshMember();
        return;
    } catch (const std::exception&) {
        ui.plain(u"Proszę poczekać, trwa synchronizacja baz!"_s);
        return;
    }
    // Closing goes through done, which cancels the dataset's edit, so the refresh after it no
    // longer meets a row being edited.
    accept();
    if (m_context.refreshMember)
        m_context.refreshMember();
}

// accept, reject and closing the window all end here, so no way out leaves the dataset in edit.
void TfmZawieszEdit::done(int result)
{
    // The caller put the entry into edit; the window wrote it itself, so the edit goes in any case.
    if (m_context.fib) {
        platform::Dataset& entries = (*m_context.fib)[u"IBTZawiesz"_s];
        if (entries.state() == platform::Dataset::State::Edit || entries.state() == platform::Dataset::State::Insert)
            entries.cancel();
    }
    QDialog::done(result);
}

} // namespace member
