/*
 * Runs the two payment windows of a member account: TfmWplAdd books a new payment or charge, and
 * TfmWplEdit changes a stored charge. Both show a balance preview that follows the amount box,
 * check the typed values on OK, and leave the writing to a Ledger made for that one call. A failed
 * booking shows a message and, unless the row is gone, leaves the window open with its entries.
 * The edit window also keeps the row as read (m_old) and as its boxes showed it (m_shown);
 * comparing the two with the boxes tells which fields the clerk changed and lets it merge another
 * desk's change.
 */
#include "finance/PaymentDialogs.h"

#include "app/Settings.h"
#include "platform/DateEdit.h"
#include "platform/AmountRange.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"
#include "platform/TextLimits.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace finance {

namespace {

// Hands the widget back with its own type, so that it can be created, named and assigned in one
// expression.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QDateEdit* datePicker(const char* name)
{
    auto* picker = named(new platform::DateEdit, name);
    // A date below the minimum is shown as the minimum, so a picker can show another date than the
    // stored one. The edit window allows for this by comparing with m_shown.
    picker->setMinimumDate(QDate(1900, 1, 1));
    return picker;
}

// A remarks memo of at most `maxLength` characters, kept to it as every memo of the program is.
QPlainTextEdit* remarksMemo(const char* name, int maxLength)
{
    auto* memo = named(new QPlainTextEdit, name);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFixedHeight(70);
    platform::LimitPlainTextLength(memo, maxLength);
    return memo;
}

// The account box: the member's virtual account first, then the office's list.
void fillAccounts(QComboBox& box, const MemberAccount& account)
{
    box.clear();
    if (!account.virtualAccount.isEmpty())
        box.addItem(account.virtualAccount);
    box.addItems(account.accountList);
    // The drop-down is made as tall as its list, so a virtual account and three listed ones show
    // four rows without scrolling; an empty list still asks for one row.
    box.setMaxVisibleItems(std::max(1, box.count()));
}

QComboBox* accountBox(const char* name)
{
    auto* box = named(new QComboBox, name);
    // The box takes typed accounts beside the listed ones. It must be made editable before the
    // next line, because a box that isn't editable has no line edit.
    box->setEditable(true);
    box->lineEdit()->setMaxLength(40);
    box->setMinimumWidth(280);
    return box;
}

// The rows both payment dialogs begin with.
QFormLayout* paymentForm(QDateEdit* date, QLineEdit* amount, QLineEdit* balance, QComboBox* kind, QComboBox* account,
                         QLineEdit* statement, QPlainTextEdit* remarks)
{
    // The widgets have no parent yet; they get one when this form is added to the layout that
    // belongs to the dialog.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Data:"), date);
    form->addRow(QStringLiteral("Kwota:"), amount);
    form->addRow(QStringLiteral("Saldo:"), balance);
    form->addRow(QStringLiteral("Rodzaj:"), kind);
    form->addRow(QStringLiteral("Konto:"), account);
    form->addRow(QStringLiteral("Wyciąg:"), statement);
    form->addRow(QStringLiteral("Uwagi:"), remarks);
    return form;
}

QPushButton* okButton()
{
    auto* ok = named(new QPushButton(QStringLiteral("OK")), "bbOk");
    ok->setDefault(true);
    return ok;
}

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QString previewText(Money m)
{
    return m.format();
}

} // namespace

// Picks the text for a failed booking. The synchronisation guard, a ledger refusal and a database
// conflict speak for themselves; other failures get the caller's general text, so their technical
// message isn't shown to the clerk.
QString BookingFailureText(const std::exception& e, const QString& otherFailure)
{
    if (const auto* guard = dynamic_cast<const app::ExSynchroDB*>(&e))
        return guard->Message();
    if (const auto* refusal = dynamic_cast<const LedgerRefusal*>(&e))
        return refusal->message();
    // Another desk changed or holds the row: said as such.
    if (const auto* db = dynamic_cast<const platform::DbError*>(&e); db && db->kind() == platform::DbErrorKind::Conflict)
        return db->message();
    return otherFailure;
}

// ---- TfmWplAdd

TfmWplAdd::TfmWplAdd(MemberAccount account, QWidget* parent) : QDialog(parent), m_account(std::move(account))
{
    setObjectName(QStringLiteral("fmWplAdd"));
    setWindowTitle(QStringLiteral("Dodawanie wpłaty"));
    dtpData = datePicker("dtpData");
    dtpData->setDate(m_account.today.isValid() ? m_account.today : QDate::currentDate());
    edKwota = named(new QLineEdit, "edKwota");
    edSaldo = named(new QLineEdit, "edSaldo");
    edSaldo->setReadOnly(true);
    cbRodzaj = named(new QComboBox, "cbRodzaj");
    // The code travels as the item's data; currentKind and findData work with it and not with the
    // position in the list.
    for (const auto& [code, text] : m_account.kinds)
        cbRodzaj->addItem(text, code);
    cbKonto = accountBox("cbKonto");
    edWyciag = named(new QLineEdit, "edWyciag");
    edWyciag->setMaxLength(15);
    meUwagi = remarksMemo("meUwagi", RemarksMaxLength);
    cbDW = named(new QCheckBox(QStringLiteral("Dowód wpłaty")), "cbDW");
    cbSaldo = named(new QCheckBox(QStringLiteral("z salda")), "cbSaldo");
    // The box is hidden but still in use: applyKind ticks it for a charge, and the preview and
    // bbOkClick read it to choose the sign.
    cbSaldo->setVisible(false);
    bbOk = okButton();
    bbCancel = named(new QPushButton(QStringLiteral("Anuluj")), "bbCancel");

    auto* form = paymentForm(dtpData, edKwota, edSaldo, cbRodzaj, cbKonto, edWyciag, meUwagi);
    form->addRow(QString(), cbDW);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(cbSaldo);
    layout->addLayout(buttonRow(bbOk, bbCancel));
    // Taken after the layout is complete, since the size hint depends on the rows in it.
    setFixedSize(sizeHint());

    connect(bbOk, &QPushButton::clicked, this, &TfmWplAdd::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmWplAdd::bbCancelClick);
    connect(edKwota, &QLineEdit::textChanged, this, &TfmWplAdd::edKwotaChange);
    connect(cbRodzaj, &QComboBox::activated, this, &TfmWplAdd::cbRodzajCloseUp);
    connect(cbDW, &QCheckBox::clicked, this, &TfmWplAdd::cbSaldoClick);
    // Comes after the connections, so that setting the first amount already runs the preview.
    FormShow();
}

// Gives -1 when no kind is selected, which keeps that case apart from a kind with the code 0.
int TfmWplAdd::currentKind() const
{
    return cbRodzaj->currentIndex() < 0 ? -1 : cbRodzaj->currentData().toInt();
}

void TfmWplAdd::FormShow()
{
    // Kind 9 is the one that applyKind treats as adding to the balance. If the account doesn't
    // offer it, findData gives -1 and the window opens with no kind selected.
    cbRodzaj->setCurrentIndex(cbRodzaj->findData(9));
    fillAccounts(*cbKonto, m_account);
    cbKonto->setCurrentIndex(cbKonto->count() > 0 ? 0 : -1);
    edKwota->setText(AmountEditText(Money()));
    edSaldo->setText(previewText(m_account.balance));
    dtpData->setFocus();
    applyKind();
    // At the cash desk the statement box is hidden, but its text is still booked as the statement
    // of the payment.
    if (m_account.cashDesk) {
        edWyciag->setVisible(false);
        edWyciag->setText(QStringLiteral("KASA"));
    }
}

// Does nothing without a kind or for kind 0, so the tick and the amount then stay as the previous
// kind left them.
void TfmWplAdd::applyKind()
{
    const int kind = currentKind();
    if (cbRodzaj->currentText().isEmpty() || kind == 0)
        return;
    // Set before the defaults are applied: a change of the amount text runs edKwotaChange, which
    // reads this tick.
    cbSaldo->setChecked(kind != 9);
    ApplyPaymentKindDefaults(kind, *edKwota, nullptr, nullptr, m_account.fees);
}

// Only a charge can be refused, and it may use the balance up exactly: from 100.00 a charge of
// 100.00 passes and 100.01 does not.
bool TfmWplAdd::balanceRefuses(Money amount, bool charge) const
{
    return charge && m_account.balance - amount < Money();
}

// Only a charge moves the preview. With a balance of 200 and an amount of 50 it shows 150 for a
// charge and 200 for a payment. Text that doesn't read as an amount counts as zero while the clerk
// is typing.
void TfmWplAdd::edKwotaChange()
{
    const Money amount = ParseAmount(edKwota->text()).value_or(Money());
    edSaldo->setText(previewText(cbSaldo->isChecked() ? m_account.balance - amount : m_account.balance));
}

void TfmWplAdd::cbRodzajCloseUp()
{
    applyKind();
    // Changing the kind can flip the sign while the amount text stays the same, and then no
    // textChanged signal comes, so the preview is refreshed here.
    edKwotaChange();
}

void TfmWplAdd::cbSaldoClick()
{
    edKwotaChange();
}

// Each check that fails returns with the window open. The amount is settled first, because the
// balance checks after it calculate with it.
void TfmWplAdd::bbOkClick()
{
    if (platform::RefuseAmountOutOfRange(edKwota->text()))
        return;
    const std::optional<Money> amount = ParseAmount(edKwota->text());
    if (!amount || *amount <= Money()) {
        platform::ui().warning(WrongAmountText());
        return;
    }
    const bool charge = cbSaldo->isChecked();
    // A payment the balance cannot take is refused as too large before anything is sent.
    if (!BalanceInRange(charge ? m_account.balance - *amount : m_account.balance + *amount)) {
        platform::ui().warning(platform::AmountOutOfRangeText());
        return;
    }
    // Uses the balance the window was opened with. The same refusal text goes along to book for a
    // charge, while a payment passes an empty one.
    if (balanceRefuses(*amount, charge)) {
        platform::ui().warning(NegativeBalanceText());
        return;
    }
    if (cbRodzaj->currentText().isEmpty()) {
        platform::ui().warning(NoKindText());
        return;
    }
    PaymentEntry e;
    e.kind = currentKind();
    // The entry holds the amount without a sign; the direction is in the delta given to book. A
    // charge of 50 is booked as amount 50 and delta -50.
    e.amount = *amount;
    e.paidOn = platform::dayStart(dtpData->date());
    // This window has no period boxes, so both ends get the empty date.
    e.periodFrom = e.periodTo = EmptyPaymentDate();
    e.account = cbKonto->currentText().trimmed();
    e.statement = edWyciag->text();
    e.remarks = meUwagi->toPlainText();
    e.receipt = cbDW->isChecked();
    if (!checkBooking(e))
        return;
    try {
        Ledger ledger(*m_account.transaction, m_account.office, m_account.ownAccess);
        m_bookedId = book(ledger, e, charge ? -*amount : *amount, charge ? NegativeBalanceText() : QString());
    } catch (const std::exception& failure) {
        platform::ui().warning(BookingFailureText(failure, FailureText()));
        return;
    }
    // Set only after the booking succeeded, so a failed attempt leaves m_entry as it was.
    m_entry = e;
    accept();
}

// Accepts whatever it is given. A false result would end bbOkClick before the booking without a
// message, so a check that refuses has to show its own.
bool TfmWplAdd::checkBooking(const PaymentEntry&)
{
    return true;
}

qint64 TfmWplAdd::book(Ledger& ledger, const PaymentEntry& entry, Money delta, const QString& refusal)
{
    return ledger.Book(m_account.member, entry, delta, refusal);
}

void TfmWplAdd::bbCancelClick()
{
    reject();
}

// ---- TfmWplEdit

TfmWplEdit::TfmWplEdit(MemberAccount account, qint64 paymentId, const PaymentEntry& payment, QWidget* parent)
    : QDialog(parent), m_account(std::move(account)), m_id(paymentId), m_old(payment)
{
    setObjectName(QStringLiteral("fmWplEdit"));
    setWindowTitle(QStringLiteral("Edycja wpłaty"));
    dtpData = datePicker("dtpData");
    edKwota = named(new QLineEdit, "edKwota");
    edSaldo = named(new QLineEdit, "edSaldo");
    edSaldo->setReadOnly(true);
    dbcbRodzaj = named(new QComboBox, "dbcbRodzaj");
    // Only charges can be edited, and they stay charges.
    for (const auto& [code, text] : m_account.kinds)
        if (IsChargeKind(code))
            dbcbRodzaj->addItem(text, code);
    dbcbKonto = accountBox("dbcbKonto");
    bdeWyciag = named(new QLineEdit, "bdeWyciag");
    bdeWyciag->setMaxLength(15);
    // The remark is edited within its column, so that opening and saving it never shortens it.
    dbmeUwagi = remarksMemo("dbmeUwagi", RemarksColumnLength(m_account.office));
    dtpOd = datePicker("dtpOd");
    dtpDo = datePicker("dtpDo");
    cbDW = named(new QCheckBox(QStringLiteral("Dowód wpłaty")), "cbDW");
    bbOk = okButton();
    bbCancel = named(new QPushButton(QStringLiteral("Anuluj")), "bbCancel");

    auto* form = paymentForm(dtpData, edKwota, edSaldo, dbcbRodzaj, dbcbKonto, bdeWyciag, dbmeUwagi);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("od dnia:")));
    period->addWidget(dtpOd);
    period->addWidget(new QLabel(QStringLiteral("do dnia:")));
    period->addWidget(dtpDo);
    form->addRow(QStringLiteral("Za okres"), period);
    form->addRow(QString(), cbDW);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow(bbOk, bbCancel));
    setFixedSize(sizeHint());

    connect(bbOk, &QPushButton::clicked, this, &TfmWplEdit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmWplEdit::bbCancelClick);
    connect(edKwota, &QLineEdit::textChanged, this, &TfmWplEdit::edKwotaChange);
    // As in the add window, the boxes are filled once the signals are connected.
    FormShow();
}

void TfmWplEdit::FormShow()
{
    fill(m_old);
    // Read back from the boxes after filling, not copied from m_old: a box may show a value
    // differently from the row, such as a date raised to the minimum or an account cut to 40
    // characters.
    m_shown = shown();
    dtpData->setFocus();
}

// Runs when the window opens and twice in showAgain, so it sets every edited box anew and relies
// on nothing left in them.
void TfmWplEdit::fill(const PaymentEntry& e)
{
    fillAccounts(*dbcbKonto, m_account);
    // The box is editable, so an account that isn't in the list is shown as well.
    dbcbKonto->setCurrentText(e.account);
    // A kind that isn't offered leaves the box without a selection, and bbOkClick then refuses
    // until the clerk picks one.
    dbcbRodzaj->setCurrentIndex(dbcbRodzaj->findData(e.kind));
    bdeWyciag->setText(e.statement);
    dbmeUwagi->setPlainText(e.remarks);
    cbDW->setChecked(e.receipt);
    dtpData->setDate(e.paidOn.date());
    dtpOd->setDate(e.periodFrom.date());
    dtpDo->setDate(e.periodTo.date());
    edKwota->setText(AmountEditText(e.amount));
    // Called directly because setText sends no signal when the text is unchanged, and in showAgain
    // the balance can change while the amount doesn't.
    edKwotaChange();
}

PaymentEntry TfmWplEdit::shown() const
{
    // Starting from m_old lets a field that has no box keep its stored value.
    PaymentEntry e = m_old;
    e.kind = dbcbRodzaj->currentIndex() >= 0 ? dbcbRodzaj->currentData().toInt() : -1;
    e.amount = ParseAmount(edKwota->text()).value_or(Money());
    e.paidOn = platform::dayStart(dtpData->date());
    e.periodFrom = platform::dayStart(dtpOd->date());
    e.periodTo = platform::dayStart(dtpDo->date());
    e.account = dbcbKonto->currentText().trimmed();
    e.statement = bdeWyciag->text();
    e.remarks = dbmeUwagi->toPlainText();
    e.receipt = cbDW->isChecked();
    return e;
}

// The stored charge is already taken off the balance, so it is added back first. With a balance of
// 100, an old charge of 30 and a new one of 50, the preview shows 80.
void TfmWplEdit::edKwotaChange()
{
    const Money amount = ParseAmount(edKwota->text()).value_or(Money());
    edSaldo->setText(previewText(m_account.balance + m_old.amount - amount));
}

void TfmWplEdit::bbOkClick()
{
    if (platform::RefuseAmountOutOfRange(edKwota->text()))
        return;
    const std::optional<Money> amount = ParseAmount(edKwota->text());
    // Both balance checks are skipped for an amount that can't be read; that case falls through to
    // the wrong data message below.
    if (amount && !BalanceInRange(m_account.balance + m_old.amount - *amount)) {
        platform::ui().warning(platform::AmountOutOfRangeText());
        return;
    }
    if (amount && m_account.balance + m_old.amount - *amount < Money()) {
        platform::ui().warning(NegativeBalanceText());
        return;
    }
    if (!amount || *amount <= Money() || dbcbRodzaj->currentIndex() < 0) {
        platform::ui().warning(wrongDataText());
        return;
    }
    // The row as read, with what the clerk changed since the window showed it: a box left as it
    // was shown (a picker not moved, an account as listed) keeps the stored value.
    const PaymentEntry now = shown();
    PaymentEntry e = m_old;
    // The visitor gets a pointer to each edited member, so one comparison serves fields of
    // different types. If the clerk only raised the amount from 30 to 50, the amount is the one
    // field in which e differs from m_old.
    ForEachEditedColumn([&](const char*, auto field) {
        if (!SameValue(now.*field, m_shown.*field))
            e.*field = now.*field;
    });
    try {
        Ledger ledger(*m_account.transaction, m_account.office, m_account.ownAccess);
        ledger.Edit(m_account.member, m_id, m_old, e, NegativeBalanceText());
    } catch (const platform::DbRowGone& gone) {
        // A deleted row leaves nothing to edit, so the window closes as rejected; a conflict,
        // handled below, keeps it open with the row read again.
        m_otherDesk = true;
        platform::ui().warning(gone.message());
        reject();
        return;
    } catch (const platform::DbError& failure) {
        // Other database errors say nothing about the row, so the boxes, m_old and m_shown stay as
        // they are and the clerk can press OK again.
        if (failure.kind() != platform::DbErrorKind::Conflict) {
            platform::ui().warning(BookingFailureText(failure, TfmWplAdd::FailureText()));
            return;
        }
        m_otherDesk = true;
        platform::ui().warning(failure.message());
        showAgain(now);
        return;
    } catch (const std::exception& failure) {
        platform::ui().warning(BookingFailureText(failure, TfmWplAdd::FailureText()));
        return;
    }
    accept();
}

// Called after a conflict with the values that were in the boxes when OK was pressed. It reads the
// row again and makes it the new base for the next OK.
void TfmWplEdit::showAgain(const PaymentEntry& clerk)
{
    std::optional<StoredCharge> stored;
    try {
        stored = Ledger(*m_account.transaction, m_account.office, m_account.ownAccess).ReadCharge(m_account.member, m_id);
    } catch (const platform::DbError& e) {
        // When the row can't be read again, m_old and m_shown are left alone, so the next OK
        // compares with the same base as before.
        platform::ui().warning(e.message());
        return;
    }
    if (!stored) {
        platform::ui().warning(QString::fromUtf8(platform::dbtext::deleted));
        reject();
        return;
    }
    // The row as the other desk left it; a field this clerk changed and that desk did not keeps the
    // clerk's value, a field both changed shows that desk's (written only if the clerk changes it again).
    fill(stored->entry);
    // What the boxes make of the newly stored row, taken before the clerk's values go back in.
    const PaymentEntry shownNow = shown();
    PaymentEntry merged = shownNow;
    ForEachEditedColumn([&](const char*, auto field) {
        // With 30 as the old amount and 50 typed by the clerk, a row still at 30 keeps the 50,
        // while a row now at 40 shows 40.
        if (!SameValue(clerk.*field, m_shown.*field) && SameValue(stored->entry.*field, m_old.*field))
            merged.*field = clerk.*field;
    });
    // Replaced only after the merge, which still needs the old m_old and m_shown to tell who
    // changed what.
    m_old = stored->entry;
    // Must be set before the last fill, whose preview is calculated from this balance and the new
    // m_old.
    m_account.balance = stored->balance;
    // The base is the stored row as shown, not the merged values. The clerk's kept changes
    // therefore still differ from it, and the next OK writes them; with merged here they would
    // count as untouched and be dropped.
    m_shown = shownNow;
    fill(merged);
}

void TfmWplEdit::bbCancelClick()
{
    reject();
}

} // namespace finance
