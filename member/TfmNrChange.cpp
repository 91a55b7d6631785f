/*
 * Two dialogs act on the member in the current row of IBTWorkers. The first changes the branch
 * within the member's number: the old number is split, the clerk picks another branch, and the
 * joined parts go to ChangeBranch(). The second moves the member to another chamber through
 * TransferMember(). Both read the number when shown, and the outcome of the call decides whether
 * the dialog closes. CanCancel must be set before the first dialog is shown, as any value but 1
 * bars the user from cancelling.
 */
#include "member/TfmNrChange.h"

#include "data/TdmFib.h"
#include "member/AddressPage.h"
#include "member/BranchChange.h"
#include "platform/Dataset.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

QLineEdit* readOnlyEdit(QWidget* parent, const char* name, int length)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    e->setReadOnly(true);
    return e;
}

// The (key, text) rows of a dictionary whose key is text.
void fillFromDictionary(QComboBox* box, data::TdmFib& fib, const QString& name, const QString& key, const QString& text)
{
    // Each item shows the text column and carries the key column as its data. Both are trimmed, so
    // a later findData() needs a trimmed key. The dataset is opened if necessary, and fetchAll()
    // comes before rowCount() so that the loop covers the whole dictionary.
    Dataset& d = fib[name];
    if (!d.isActive())
        d.open();
    d.fetchAll();
    const int k = d.fieldIndex(key), t = d.fieldIndex(text);
    for (int row = 0; row < d.rowCount(); ++row)
        box->addItem(d.valueAt(row, t).toString().trimmed(), d.valueAt(row, k).toString().trimmed());
}

} // namespace

TfmNrChange::TfmNrChange(data::TdmFib& fib, QString chamberCode, std::function<void()> requery, QWidget* parent)
    : QDialog(parent), m_fib(fib), m_chamberCode(std::move(chamberCode)), m_requery(std::move(requery))
{
    setObjectName(u"fmNrChange"_s);
    setWindowTitle(u"Zmiana branży członka"_s);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(u"Zmiana branży"_s, this);
    auto* form = new QFormLayout(group);
    leOldNr = readOnlyEdit(group, "leOldNr", 15);
    form->addRow(u"Aktualny nr członka:"_s, leOldNr);
    leNewNrIzba = readOnlyEdit(group, "leNewNrIzba", 15);
    cbBranza = new QComboBox(group);
    cbBranza->setObjectName(u"cbBranza"_s);
    leNewNrRest = readOnlyEdit(group, "leNewNrRest", 15);
    auto* newNr = new QHBoxLayout;
    newNr->addWidget(leNewNrIzba);
    newNr->addWidget(cbBranza);
    newNr->addWidget(leNewNrRest);
    form->addRow(u"Nowy nr członka:     "_s, newNr);
    layout->addWidget(group);
    std::tie(bbOk, bbCancel) = okCancelRow(this, layout, u"OK"_s, u"Anuluj"_s);
    if (fib.Connected())
        fillFromDictionary(cbBranza, fib, u"DT_BRANZA"_s, u"BRANZA"_s, u"BRANZA"_s);
    connect(bbOk, &QPushButton::clicked, this, &TfmNrChange::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmNrChange::bbCancelClick);
    connect(leOldNr, &QLineEdit::textChanged, this, &TfmNrChange::leOldNrChange);
}

void TfmNrChange::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmNrChange::FormShow()
{
    bbCancel->setEnabled(CanCancel == 1);
    if (CanCancel != 1)
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    leOldNr->setText(m_fib[u"IBTWorkers"_s].text(u"NR_IDENT"_s));
    // Called directly because setText() with an unchanged text emits no textChanged, and the parts
    // and the branch must still be set.
    leOldNrChange();
}

void TfmNrChange::leOldNrChange()
{
    const BranchSplit split = SplitForBranchChange(leOldNr->text(), m_chamberCode);
    leNewNrIzba->setText(split.prefix);
    leNewNrRest->setText(split.rest);
    // A branch missing from the dictionary is added to the list so that the current number can
    // still be shown whole. An empty branch is not added.
    const int index = cbBranza->findData(split.branch);
    if (index < 0 && !split.branch.isEmpty()) {
        cbBranza->addItem(split.branch, split.branch);
        cbBranza->setCurrentIndex(cbBranza->count() - 1);
    } else {
        cbBranza->setCurrentIndex(index);
    }
}

void TfmNrChange::bbOkClick()
{
    const QString branch = cbBranza->currentText();
    // XX is tested on its own because it is not empty and would pass the completeness check below.
    if (branch == u"XX") {
        platform::ui().warning(u"Proszę wybrać branżę!"_s);
        return;
    }
    if (leOldNr->text().isEmpty() || leNewNrIzba->text().isEmpty() || leNewNrRest->text().isEmpty() || branch.isEmpty()) {
        platform::ui().warning(u"Nie kompletne dane!"_s);
        return;
    }
    const QString oldNumber = leOldNr->text();
    // Prefix, branch key and rest are joined without separators: AB, CD and 12 give ABCD12. A
    // result equal to the old number means that the branch was not changed.
    const QString newNumber = leNewNrIzba->text() + cbBranza->currentData().toString() + leNewNrRest->text();
    if (newNumber == oldNumber) {
        platform::ui().warning(u"Operacja niepoprawna: wybrano tę samą branżę!"_s);
        return;
    }
    // The wait cursor covers the change alone and is removed before any message about its outcome.
    platform::ui().pushWaitCursor();
    const ChangeResult result = ChangeBranch(m_fib, oldNumber, newNumber);
    platform::ui().popWaitCursor();
    // Done and Failed close the dialog; a refused write leaves it open so that the clerk can try
    // again.
    switch (result.outcome) {
    case ChangeResult::Outcome::Done:
        if (m_requery)
            m_requery();
        m_closing = true;
        accept();
        return;
    case ChangeResult::Outcome::WriteRefused:
        platform::ui().warning(result.message);
        return;
    case ChangeResult::Outcome::Failed:
        platform::ui().error(QString::fromUtf8(BranchChangeFailedText));
        // A failure closes the dialog whatever CanCancel says; m_closing lifts the rule kept by
        // reject().
        m_closing = true;
        QDialog::reject();
        return;
    }
}

void TfmNrChange::bbCancelClick()
{
    if (CanCancel != 1)
        return;
    m_closing = true;
    QDialog::reject();
}

void TfmNrChange::reject()
{
    // Escape and the close button: only when the user may cancel.
    if (CanCancel == 1 || m_closing)
        QDialog::reject();
}

// ---- transfer

TfmZmianaIzby::TfmZmianaIzby(data::TdmFib& fib, QDate today, QWidget* parent)
    : QDialog(parent), m_fib(fib), m_today(today)
{
    setObjectName(u"fmZmianaIzby"_s);
    setWindowTitle(u"Zmiana izby okręgowej"_s);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(u"Zmiana izby przez członka"_s, this);
    auto* form = new QFormLayout(group);
    NrIdent = readOnlyEdit(group, "NrIdent", 15);
    form->addRow(u"Nr członka:    "_s, NrIdent);
    DstIzba = new QComboBox(group);
    DstIzba->setObjectName(u"DstIzba"_s);
    DstIzba->setMaxVisibleItems(10);
    form->addRow(u"Przejście do:"_s, DstIzba);
    layout->addWidget(group);
    std::tie(bbOk, bbCancel) = okCancelRow(this, layout, u"OK"_s, u"Anuluj"_s);
    if (fib.Connected())
        fillFromDictionary(DstIzba, fib, u"DT_IZBY"_s, u"RELV_ID"_s, u"SKROT"_s);
    // Adding the first item to an empty combo box selects it. Clearing the selection makes the
    // clerk choose, and bbOkClick() tests for -1.
    DstIzba->setCurrentIndex(-1);
    connect(bbOk, &QPushButton::clicked, this, &TfmZmianaIzby::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmZmianaIzby::bbCancelClick);
}

void TfmZmianaIzby::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The number is loaded at the first show only, since FormShow() sets m_shown.
    if (!m_shown)
        FormShow();
}

void TfmZmianaIzby::FormShow()
{
    m_shown = true;
    NrIdent->setText(m_fib[u"IBTWorkers"_s].text(u"NR_IDENT"_s));
}

void TfmZmianaIzby::bbOkClick()
{
    if (NrIdent->text().isEmpty()) {
        platform::ui().warning(u"Podano pusty numer członka!"_s);
        return;
    }
    if (DstIzba->currentIndex() < 0 || DstIzba->currentText().isEmpty()) {
        platform::ui().warning(u"Nie podano identyfikatora izby docelowej!"_s);
        return;
    }
    // Passes the chosen chamber's RELV_ID and its SKROT text. The member's number is not passed:
    // this window only shows it and checks that it is not empty.
    const TransferResult result = TransferMember(m_fib, DstIzba->currentData().toString(), DstIzba->currentText(), m_today);
    switch (result.outcome) {
    case TransferResult::Outcome::Done:
        accept();
        return;
    // The dialog stays open after this warning, while a failure closes it as rejected.
    case TransferResult::Outcome::AlreadyTransferred:
        platform::ui().warning(QString::fromUtf8(AlreadyTransferredText));
        return;
    case TransferResult::Outcome::Failed:
        platform::ui().error(result.message);
        reject();
        return;
    }
}

void TfmZmianaIzby::bbCancelClick()
{
    reject();
}

} // namespace member
