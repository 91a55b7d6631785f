/*
 * Adds and edits aid payments in IBTZapomogi with two dialogs built on the shared AidDialog. On OK
 * both pass the controls through checked(), which yields the amount or shows a message, and then
 * writeRow sets the columns. The add dialog appends and posts its own row, while the edit dialog
 * works on the row the caller put into edit state and stores it with storeEdit. A successful OK in
 * either one refreshes the member details before the window closes.
 */
#include "records/TfmZapomogiAdd.h"

#include "app/Application.h"
#include "app/Services.h"
#include "app/Session.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/DateEdit.h"
#include "platform/UiService.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace records {

using platform::Dataset;
using platform::Money;

namespace {

// The session's working date, or today when the session holds no valid one.
QDate workDate()
{
    const QDate d = app::Application::instance().session().WorkDate;
    return d.isValid() ? d : QDate::currentDate();
}

} // namespace

// Builds the common controls. The bound flag picks the object names and decides whether a
// DataBinding exists: the add dialog passes false, so its m_binding stays null and must not be
// used there.
AidDialog::AidDialog(data::TdmFib& fib, const QString& objectName, const QString& caption, bool bound, QWidget* parent)
    : RecordDialog(objectName, caption, parent), m_fib(fib)
{
    auto* form = new QFormLayout;
    body()->addLayout(form);
    numberEdit = newLineEdit(bound ? QStringLiteral("dbeNrUchwaly") : QStringLiteral("edNrUchwaly"), 20, this);
    dtpDataUchwaly = new platform::OptionalDateEdit(this, QStringLiteral("dtpDataUchwaly"));
    edKwotaWyplaty = newLineEdit(QStringLiteral("edKwotaWyplaty"), 20, this);
    edKwotaWyplaty->setAlignment(Qt::AlignRight);
    edKwotaWyplaty->setText(QStringLiteral("0,00"));
    dtpDataWyplaty = new platform::OptionalDateEdit(this, QStringLiteral("dtpDataWyplaty"));
    descriptionMemo = newMemo(bound ? QStringLiteral("dbmeOpis") : QStringLiteral("meOpis"), 1500, this); // ZAPOMOGI.UWAGI
    form->addRow(QStringLiteral("Numer uchwaly:"), numberEdit);
    form->addRow(QStringLiteral("Data uchwały:"), dtpDataUchwaly);
    form->addRow(QStringLiteral("Kwota wypłaty:"), edKwotaWyplaty);
    form->addRow(QStringLiteral("Data wypłaty:"), dtpDataWyplaty);
    form->addRow(QStringLiteral("Opis:"), descriptionMemo);
    resize(440, 320);
    // Only the number and the description are bound. The amount and the two dates are loaded by
    // the edit dialog's FormShow and reach the row through writeRow.
    if (bound) {
        m_binding = new platform::DataBinding(this);
        m_binding->bindEdit(numberEdit, aid(), QStringLiteral("NUMER_UCHWALY"), false);
        m_binding->bindMemo(descriptionMemo, aid(), QStringLiteral("UWAGI"), false);
    }
}

Dataset& AidDialog::aid() const
{
    return m_fib[QStringLiteral("IBTZapomogi")];
}

// checkAid returns either a message or the amount read from the text. The callers pass that amount
// on to writeRow, so the value stored is the one that was checked and the text is not parsed
// twice.
std::optional<Money> AidDialog::checked() const
{
    AidInput input;
    input.number = numberEdit->text();
    input.resolutionDate = dtpDataUchwaly->value();
    input.amountText = edKwotaWyplaty->text();
    input.paymentDate = dtpDataWyplaty->value();
    input.description = descriptionMemo->toPlainText();
    const auto result = checkAid(input);
    if (const QString* message = std::get_if<QString>(&result)) {
        platform::ui().warning(*message);
        return std::nullopt;
    }
    return std::get<Money>(result);
}

// Only sets values: the row must already be in append or edit state, and posting is left to the
// caller.
void AidDialog::writeRow(Dataset& aid, const Money& amount) const
{
    aid.setValue(QStringLiteral("NUMER_UCHWALY"), numberEdit->text());
    aid.setValue(QStringLiteral("DATA_UCHWALY"), dtpDataUchwaly->storedValue());
    aid.setValue(QStringLiteral("KWOTA_WYPLATY"), QVariant::fromValue(amount));
    aid.setValue(QStringLiteral("DATA_WYPLATY"), dtpDataWyplaty->storedValue());
    aid.setValue(QStringLiteral("UWAGI"), descriptionMemo->toPlainText());
}

TfmZapomogiAdd::TfmZapomogiAdd(data::TdmFib& fib, QWidget* parent)
    : AidDialog(fib, QStringLiteral("fmZapomogiAdd"), QStringLiteral("Dodawanie zapomogi"), false, parent)
{
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmZapomogiAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmZapomogiAdd::showEvent(QShowEvent* event)
{
    AidDialog::showEvent(event);
    FormShow();
}

void TfmZapomogiAdd::FormShow()
{
    dtpDataUchwaly->setValue(workDate());
    dtpDataWyplaty->setValue(workDate());
}

void TfmZapomogiAdd::bbOkClick()
{
    const std::optional<Money> amount = checked();
    if (!amount)
        return;
    Dataset& rows = aid();
    // The dataset is reopened before the append, so the new row is added to a freshly read list.
    // All the steps share one report, and a failure in any of them keeps the window open.
    const PostOutcome outcome = runReported(QStringLiteral("Błąd dodawania do rejestru zapomóg!"), [&] {
        rows.close();
        rows.open();
        rows.append();
        writeRow(rows, *amount);
        rows.post();
    });
    if (outcome != PostOutcome::Posted) {
        // The failure may have come before append(), so the row is cancelled only if one is
        // pending. The controls are unbound and keep the clerk's input for another OK.
        if (isPending(rows))
            rows.cancel();
        if (outcome == PostOutcome::Failed)
            app::RefreshMemberDetails();
        return;
    }
    app::RefreshMemberDetails();
    // accept() only hides the dialog and sets its result; the lines after it still run and read
    // the list anew with the posted payment.
    accept();
    rows.close();
    rows.open();
}

TfmZapomogiEdit::TfmZapomogiEdit(data::TdmFib& fib, QWidget* parent)
    : AidDialog(fib, QStringLiteral("fmZapomogiEdit"), QStringLiteral("Edytowanie zapomogi"), true, parent)
{
    // The base part is already constructed here, so aid() can be used. The pending edit is tied to
    // the dialog, which cancels it when the window closes without a successful OK.
    ownPending(&aid());
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmZapomogiEdit::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmZapomogiEdit::showEvent(QShowEvent* event)
{
    AidDialog::showEvent(event);
    FormShow();
}

// Loads the whole window from the current row: the bound controls through the binding, the amount
// and dates by hand. It also serves bbOkClick as the reload step handed to storeEdit.
void TfmZapomogiEdit::FormShow()
{
    Dataset& rows = aid();
    m_binding->refreshAll();
    edKwotaWyplaty->setText(rows.money(QStringLiteral("KWOTA_WYPLATY")).formatNumber());
    dtpDataUchwaly->setValue(rows.date(QStringLiteral("DATA_UCHWALY")));
    dtpDataWyplaty->setValue(rows.date(QStringLiteral("DATA_WYPLATY")));
}

// Works in two reported steps: the first puts the values into the row, the second stores it. Both
// use the same failure text, and the window closes only after both succeed.
void TfmZapomogiEdit::bbOkClick()
{
    const std::optional<Money> amount = checked();
    if (!amount)
        return;
    Dataset& rows = aid();
    const QString failure = QStringLiteral("Proszę poczekać, trwa synchronizacja baz!");
    const PostOutcome written = runReported(failure, [&] {
        // The edit the caller started is continued; a new one is begun only if the row is no
        // longer in edit state, since values cannot be set outside it.
        if (rows.state() != Dataset::State::Edit)
            rows.edit();
        writeRow(rows, *amount);
    });
    // Posted means here only that the step ran through without an error; nothing has been stored
    // yet.
    if (written != PostOutcome::Posted)
        return;
    // A payment another desk changed is shown as it now stands, with the clerk's changes on it, for
    // the next OK; one another desk deleted closes the window with nothing stored.
    if (!storeEdit(rows, failure, [this] { FormShow(); }))
        return;
    app::RefreshMemberDetails();
    accept();
}

} // namespace records
