/*
 * Cancels one suspension entry of a member from a modal dialog, as a mistake or by a numbered
 * resolution. cancelEntry reads the entry and shows the window; bbOkClick checks the input and
 * writes the cancellation against the entry as read, so m_read must hold the state the clerk is
 * acting on. After a conflict with another desk the window stays open with the entry read afresh,
 * unless the row is gone, and the next Ok must pass the refusal check first. The caller's callback
 * runs after a success and after a conflict alike, since its view may be stale in both cases.
 */
#include "member/TfmZawieszCancel.h"

#include "app/Settings.h"
#include "data/TdmFib.h"
#include "member/FormControls.h"
#include "member/RowConflicts.h"
#include "member/Suspensions.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"
#include "register/ListForm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace member {

using namespace Qt::StringLiterals;

TfmZawieszCancel::TfmZawieszCancel(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"fmZawieszCancel"_s);
    setWindowTitle(u"Anulowanie zawieszenia"_s);
    auto* layout = new QVBoxLayout(this);
    auto* cause = new QGroupBox(u"Przyczyna:"_s, this);
    auto* form = new QFormLayout(cause);
    rbBlad = new QRadioButton(u"pomyłka"_s, cause);
    rbBlad->setObjectName(u"rbBlad"_s);
    rbBlad->setChecked(true);
    rbUchwala = new QRadioButton(u"uchwała"_s, cause);
    rbUchwala->setObjectName(u"rbUchwala"_s);
    dbeUchwalaDo = new QLineEdit(cause);
    dbeUchwalaDo->setObjectName(u"dbeUchwalaDo"_s);
    dbeUchwalaDo->setMaxLength(20);
    dtpDataUchwalyDo = NamedDateEdit("dtpDataUchwalyDo", cause);
    dtpDataUchwalyDo->setDate(QDate::currentDate());
    form->addRow(rbBlad);
    form->addRow(rbUchwala);
    form->addRow(u"Nr uchwały uchylającej zawieszenie:"_s, dbeUchwalaDo);
    form->addRow(u"Data uchwały uchylającej zawieszenie:"_s, dtpDataUchwalyDo);
    layout->addWidget(cause);
    std::tie(bbOk, bbCancel) = reg::addOkCancel(*this, *layout, u"Anuluj"_s);
    bbOk->setText(u"Ok"_s);
    connect(bbOk, &QPushButton::clicked, this, &TfmZawieszCancel::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // One connection covers both buttons: they share a parent and exclude each other, so choosing
    // either one toggles rbBlad.
    connect(rbBlad, &QRadioButton::toggled, this, &TfmZawieszCancel::causeChanged);
    causeChanged();
}

void TfmZawieszCancel::causeChanged()
{
    // Disabled controls keep their content, which is why bbOkClick passes the chosen cause along
    // with the number and date.
    dbeUchwalaDo->setEnabled(rbUchwala->isChecked());
    dtpDataUchwalyDo->setEnabled(rbUchwala->isChecked());
}

bool TfmZawieszCancel::cancelEntry(data::TdmFib& fib, int entryId)
{
    m_fib = &fib;
    SuspensionEntry gone;
    gone.id = entryId;
    // An entry that cannot be read is replaced by a blank one with the same id, so the dialog
    // still opens and a later read knows which row to ask for.
    m_read = ReadSuspensionEntry(fib.ibTrans(), entryId).value_or(gone);
    m_readAgain = false;
    // The window serves one entry after another; a number left from the previous one must not be
    // taken for this one.
    dbeUchwalaDo->clear();
    causeChanged();
    return platform::ui().execDialog(*this) == QDialog::Accepted;
}

void TfmZawieszCancel::bbOkClick()
{
    if (!m_fib)
        return;
    const bool byResolution = rbUchwala->isChecked();
    if (byResolution && dbeUchwalaDo->text().trimmed().isEmpty()) {
        platform::ui().plain(u"Nie podano numeru uchwały uchylającej zawieszenie!"_s);
        return;
    }
    // An entry read again after another desk's change must still be one this dialog may cancel.
    if (m_readAgain || m_read.valid == u"0") {
        // The status is fetched at this moment, not remembered, because another desk may have
        // changed it since the dialog opened.
        const int state = m_fib->ibTrans()
                              .queryValue(platform::SqlStatement{u"select stan from workers where wrk_id = ?"_s, {m_read.wrkId}})
                              .toInt();
        const QString refusal = CancelRefusal(m_fib->ibTrans(), m_read.wrkId, state, false, {m_read.id, m_read.kind, m_read.valid});
        if (!refusal.isEmpty()) {
            platform::ui().plain(refusal);
            reject();
            return;
        }
    }
    platform::Transaction& t = m_fib->ibTransInsert();
    try {
        // The status the cancellation gives the member waits for his row while another desk holds it.
        const platform::HalfLockWaits bounded;
        platform::MultiRowWrite unit(t, {});
        m_fib->CheckWriteAllowed(t);
        CancelSuspensionEntry(t, m_read, byResolution, dbeUchwalaDo->text(), dtpDataUchwalyDo->date());
        unit.commit();
    } catch (const app::ExSynchroDB& e) {
        platform::ui().plain(platform::exceptionText(e));
        return;
    } catch (const platform::DbError& e) {
        if (e.kind() != platform::DbErrorKind::Conflict) {
            platform::ui().plain(u"Proszę poczekać, trwa synchronizacja baz!"_s);
            return;
        }
        platform::ui().plain(e.message());
        // With the row gone there is nothing left to cancel, so the dialog closes instead of
        // reading again.
        if (dynamic_cast<const RowGone*>(&e)) {
            reject();
            if (afterCancel)
                afterCancel();
            return;
        }
        // Read again: the next "Ok" cancels the entry as it now stands, when it still may.
        if (const auto now = ReadSuspensionEntry(m_fib->ibTrans(), m_read.id))
            m_read = *now;
        // Set even when the new read found no row, so that the next Ok goes through CancelRefusal
        // before it writes.
        m_readAgain = true;
        if (afterCancel)
            afterCancel();
        return;
    } catch (const std::exception&) {
        platform::ui().plain(u"Proszę poczekać, trwa synchronizacja baz!"_s);
        return;
    }
    if (afterCancel)
        afterCancel();
    accept();
}

} // namespace member
