/*
 * Transfers money from one member's balance to another's. Enter in the number box looks the
 * receiver up and opens the datasets that show him; the button then checks amount, receiver and
 * remaining balance, asks for confirmation and books through a Ledger on the giver's transaction.
 * Two values tie the steps together: the receiver's id, 0 until a search succeeds, and the giver's
 * opening balance, read again after a booking. The datasets are reached by reference through the
 * data module, so the dialog closes them before a new search and when it is destroyed.
 */
#include "finance/TfmPrzeksiegowanie.h"

#include "data/TdmFib.h"
#include "finance/PaymentsGrid.h"
#include "finance/Refunds.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/AmountRange.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "platform/TextLimits.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace finance {

namespace {

// The object name is more than a label: the constructor finds most of these fields again by it
// when binding them. The field has no parent until a layout takes it over. A width of 0 leaves the
// minimum width untouched.
QLineEdit* readOnlyField(const char* name, int width = 0)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    if (width > 0)
        edit->setMinimumWidth(width);
    return edit;
}

// The receiver's list: only the member the search found.
const QString ReceiverSelect = QStringLiteral("SELECT * FROM WORKERS WHERE WRK_ID = :PRZEK_WRK_ID");

} // namespace

// Builds the widgets first, then binds them to the datasets, then connects the signals and resets
// the dialog. The order matters: binding looks fields up as children of the dialog, which they
// become only through the layouts.
TfmPrzeksiegowanie::TfmPrzeksiegowanie(data::TdmFib& local, MemberAccount giver, QString giverNumber,
                                       std::function<void()> afterTransfer, QWidget* parent)
    : QDialog(parent), m_local(local), m_giver(std::move(giver)), m_giverNumber(std::move(giverNumber)),
      m_afterTransfer(std::move(afterTransfer)), m_binding(std::make_unique<platform::DataBinding>())
{
    setObjectName(QStringLiteral("fmPrzeksiegowanie"));
    setWindowTitle(QStringLiteral("Przeksięgowanie"));
    edKwota = new QLineEdit;
    edKwota->setObjectName(QStringLiteral("edKwota"));
    edSaldo = readOnlyField("edSaldo");
    dtpData = new platform::DateEdit;
    dtpData->setObjectName(QStringLiteral("dtpData"));
    // The clerk sees the booking date but cannot change it; FormShow sets it and bbOkClick books
    // with it.
    dtpData->setEnabled(false);
    edUwagi = new QPlainTextEdit;
    platform::LimitPlainTextLength(edUwagi, 254); // UWAGI of the payments in both offices
    edUwagi->setObjectName(QStringLiteral("edUwagi"));
    edUwagi->setFixedHeight(60);
    edNumer = new QLineEdit;
    edNumer->setObjectName(QStringLiteral("edNumer"));
    dbNrIdent = readOnlyField("dbNrIdent", 120);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    SpeedButton1->setToolTip(QStringLiteral("Kopiuj do schowka Windows"));
    dbgWplaty = NewPaymentsGrid();
    bbOk = new QPushButton(QStringLiteral("Przeksięguj"));
    bbOk->setObjectName(QStringLiteral("bbOk"));
    // Enter belongs to the number box (the search), never to the booking.
    bbOk->setAutoDefault(false);

    // The booking.
    auto* booking = new QFormLayout;
    booking->addRow(QStringLiteral("Kwota:"), edKwota);
    booking->addRow(QStringLiteral("Saldo:"), edSaldo);
    booking->addRow(QStringLiteral("Data:"), dtpData);
    booking->addRow(QStringLiteral("Uwagi:"), edUwagi);
    auto* forMember = new QGroupBox(QStringLiteral("Dla członka:"));
    auto* search = new QFormLayout(forMember);
    search->addRow(QStringLiteral("Numer:"), edNumer);
    auto* hint = new QLabel(
        QStringLiteral("Wciśnij klawisz ENTER, by zatwierdzić osobę, na którą dokonywane jest przeksięgowanie."));
    hint->setWordWrap(true);
    search->addRow(hint);
    auto* left = new QVBoxLayout;
    left->addLayout(booking);
    left->addWidget(forMember);
    left->addStretch();
    left->addWidget(bbOk);

    // The receiver.
    auto* member = new QGroupBox(QStringLiteral("Członek:"));
    auto* details = new QGridLayout(member);
    details->addWidget(new QLabel(QStringLiteral("Imiona:")), 0, 0);
    details->addWidget(readOnlyField("dbImiona"), 0, 1);
    details->addWidget(new QLabel(QStringLiteral("Nazwisko:")), 0, 2);
    details->addWidget(readOnlyField("dbNazwisko"), 0, 3);
    details->addWidget(new QLabel(QStringLiteral("Numer:")), 1, 0);
    auto* number = new QHBoxLayout;
    number->addWidget(dbNrIdent);
    number->addWidget(SpeedButton1);
    details->addLayout(number, 1, 1);
    details->addWidget(new QLabel(QStringLiteral("Stan członkostwa")), 1, 2);
    details->addWidget(readOnlyField("dbStan"), 1, 3);
    details->addWidget(new QLabel(QStringLiteral("Zaświadczenie")), 2, 0);
    auto* certificate = new QHBoxLayout;
    certificate->addWidget(new QLabel(QStringLiteral("od:")));
    certificate->addWidget(readOnlyField("dbZaswOd"));
    certificate->addWidget(new QLabel(QStringLiteral("do:")));
    certificate->addWidget(readOnlyField("dbZaswDo"));
    details->addLayout(certificate, 2, 1);
    details->addWidget(new QLabel(QStringLiteral("Ubezpieczenie")), 2, 2);
    auto* insurance = new QHBoxLayout;
    insurance->addWidget(new QLabel(QStringLiteral("od:")));
    insurance->addWidget(readOnlyField("dbUbezpOd"));
    insurance->addWidget(new QLabel(QStringLiteral("do:")));
    insurance->addWidget(readOnlyField("dbUbezpDo"));
    details->addLayout(insurance, 2, 3);

    auto* paymentsBox = new QGroupBox(QStringLiteral("Dokonane wpłaty"));
    auto* payments = new QVBoxLayout(paymentsBox);
    payments->addWidget(dbgWplaty, 1);
    payments->addLayout(NewPaymentFields());
    auto* balances = new QHBoxLayout;
    balances->addWidget(new QLabel(QStringLiteral("Nadpłata RELV:")));
    balances->addWidget(readOnlyField("dbNadplataRelv"));
    balances->addWidget(new QLabel(QStringLiteral("Nadpłata TALV")));
    balances->addWidget(readOnlyField("dbNadplataNarv"));
    balances->addStretch();
    payments->addLayout(balances);
    auto* right = new QVBoxLayout;
    right->addWidget(member);
    right->addWidget(paymentsBox, 1);

    // Installing the layout on the dialog and adding the two columns makes the widgets its
    // descendants. The findChild calls below return null for a field that is not yet placed this
    // way.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(1100, 560);

    // The receiver's datasets show only the member the search found.
    platform::Dataset& receiver = ds("IBTPrzekWrkW");
    // The dataset may still be open from earlier use, so it is closed before its select changes.
    // Parameter 0 matches m_receiver's value for no receiver.
    receiver.close();
    receiver.setSelectSql(ReceiverSelect, true);
    receiver.setParam(QStringLiteral("PRZEK_WRK_ID"), 0);
    // The names must match those given to readOnlyField above letter for letter; a misspelt one
    // gives a null pointer, not a compile error.
    const auto field = [this](const char* name) { return findChild<QLineEdit*>(QString::fromLatin1(name)); };
    m_binding->bindEdit(field("dbImiona"), receiver, QStringLiteral("IMIONA"));
    m_binding->bindEdit(field("dbNazwisko"), receiver, QStringLiteral("NAZWISKO"));
    m_binding->bindEdit(dbNrIdent, receiver, QStringLiteral("NR_IDENT"));
    m_binding->bindEdit(field("dbStan"), receiver, QStringLiteral("dtStan"));
    m_binding->bindEdit(field("dbZaswOd"), receiver, QStringLiteral("DATAWAZNOSCI_OD"));
    m_binding->bindEdit(field("dbZaswDo"), receiver, QStringLiteral("DATAWAZNOSCI"));
    m_binding->bindEdit(field("dbUbezpOd"), receiver, QStringLiteral("DATAWAZNOSCI_UBEZP_OD"));
    m_binding->bindEdit(field("dbUbezpDo"), receiver, QStringLiteral("DATAWAZNOSCI_UBEZP"));
    platform::Dataset& list = ds("IBTPrzekWpl");
    BindPaymentsGrid(*m_binding, dbgWplaty, list);
    BindPaymentFields(*m_binding, *this, list);
    m_binding->bindEdit(field("dbNadplataRelv"), ds("IBTPrzekSaldo"), QStringLiteral("KWOTA"));
    m_binding->bindEdit(field("dbNadplataNarv"), ds("IBTPrzekSaldoNarv"), QStringLiteral("KWOTA"));

    // Connected before FormShow runs, so the reset already goes through the same slots as typing
    // does.
    connect(edKwota, &QLineEdit::textChanged, this, &TfmPrzeksiegowanie::edKwotaChange);
    // Despite the slot's name it runs on Enter alone, not on each key, so a half-typed number
    // starts no search.
    connect(edNumer, &QLineEdit::returnPressed, this, &TfmPrzeksiegowanie::edNumerKeyPress);
    connect(bbOk, &QPushButton::clicked, this, &TfmPrzeksiegowanie::bbOkClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmPrzeksiegowanie::SpeedButton1Click);
    FormShow();
}

// The bindings go first, while both the fields and the datasets still exist, so closing the
// datasets no longer reaches the widgets. The datasets belong to the data module and would
// otherwise stay open on the last receiver.
TfmPrzeksiegowanie::~TfmPrzeksiegowanie()
{
    m_binding.reset();
    closeReceiver();
}

platform::Dataset& TfmPrzeksiegowanie::ds(const char* name) const
{
    return m_local[QString::fromLatin1(name)];
}

// The member's own row is closed last, the reverse of the order in which edNumerKeyPress opens the
// sets.
void TfmPrzeksiegowanie::closeReceiver()
{
    for (const char* name : {"IBTPrzekWpl", "IBTPrzekSaldo", "IBTPrzekSaldoNarv", "IBTPrzekWrkW"})
        ds(name).close();
}

// Reads the giver's balance on the transaction the ledger books on, so the figure includes the
// transfer just made. If the query yields no value, the balance counts as zero.
void TfmPrzeksiegowanie::readOpeningBalance()
{
    m_opening = m_giver.transaction
                    ->queryMoney(QStringLiteral("SELECT KWOTA FROM SALDO WHERE WRK_ID = :WRK_ID"),
                                 {{QStringLiteral("WRK_ID"), m_giver.member.wrkId}})
                    .value_or(Money());
}

void TfmPrzeksiegowanie::FormShow()
{
    // The first balance comes from the account handed to the constructor, without a query;
    // readOpeningBalance replaces it after a booking.
    m_opening = m_giver.balance;
    edNumer->clear();
    closeReceiver();
    m_receiver = 0;
    // The account's date takes precedence; the computer's date serves only when that one is not
    // valid.
    dtpData->setDate(m_giver.today.isValid() ? m_giver.today : QDate::currentDate());
    edKwota->setText(AmountEditText(Money()));
    // setText emits textChanged only when the text differs. If the box already shows zero, the
    // slot would not run and the balance field would keep an old figure, hence the direct call.
    edKwotaChange();
    edNumer->setFocus();
}

void TfmPrzeksiegowanie::edNumerKeyPress()
{
    try {
        platform::WaitCursor wait;
        m_receiver = FindTransferReceiver(m_local.ibTrans(), edNumer->text());
        // Reached only if the search did not throw. The sets must be closed before the new id is
        // set, so that they reopen on the new member.
        closeReceiver();
        platform::Dataset& receiver = ds("IBTPrzekWrkW");
        receiver.setParam(QStringLiteral("PRZEK_WRK_ID"), m_receiver);
        receiver.open();
        for (const char* name : {"IBTPrzekWpl", "IBTPrzekSaldo", "IBTPrzekSaldoNarv"}) {
            ds(name).open();
            ds(name).flushPendingReread();
        }
    } catch (const std::exception& failure) {
        // With the id back at 0, bbOkClick treats the receiver as not found, even if an earlier
        // search had succeeded.
        m_receiver = 0;
        platform::ui().warning(platform::exceptionText(failure));
    }
}

// Shows what the giver would have left: with an opening balance of 100 and 30 typed, 70. Text that
// is no amount counts as zero, so the full balance appears. Nothing is refused here; that is left
// to bbOkClick.
void TfmPrzeksiegowanie::edKwotaChange()
{
    edSaldo->setText((m_opening - ParseAmount(edKwota->text()).value_or(Money())).format());
}

void TfmPrzeksiegowanie::bbOkClick()
{
    if (platform::RefuseAmountOutOfRange(edKwota->text()))
        return;
    const platform::Dataset& receiver = ds("IBTPrzekWrkW");
    // A receiver counts only if the last search succeeded and his row is still loaded. His number
    // is read from the dataset only in that case.
    const bool found = m_receiver != 0 && receiver.isActive() && !receiver.isEmpty();
    const std::optional<Money> amount = ParseAmount(edKwota->text());
    const Money value = amount.value_or(Money());
    const QString receiverNumber = found ? receiver.text(QStringLiteral("NR_IDENT")) : QString();
    // An empty answer means the transfer may go ahead; otherwise the text is the reason shown to
    // the clerk. The check gets the balance left after the transfer, and both members' numbers,
    // and an unreadable amount reaches it as zero.
    const QString refusal =
        TransferRefusal(found, edNumer->text(), amount ? value : Money(), m_opening - value, m_giverNumber, receiverNumber);
    if (!refusal.isEmpty()) {
        platform::ui().warning(refusal);
        return;
    }
    // The question is built from the parsed value, not the typed text, so the clerk confirms
    // exactly the amount that gets booked.
    if (platform::ui().askYesNo(QuestionText(AmountEditText(value)))) {
        try {
            platform::WaitCursor wait;
            Ledger ledger(*m_giver.transaction, Office::Regional, m_giver.ownAccess);
            BookTransfer(ledger, {m_giver.member, m_giverNumber}, {{m_receiver, {}}, receiverNumber}, value, dtpData->date(),
                         edUwagi->toPlainText());
        } catch (const std::exception& failure) {
            // Leaving here keeps amount, remarks and receiver as they were, so the clerk can try
            // again without retyping.
            platform::ui().warning(BookingFailureText(failure, platform::exceptionText(failure)));
            return;
        }
        for (const char* name : {"IBTPrzekWpl", "IBTPrzekSaldo"})
            if (ds(name).isActive())
                ds(name).refresh();
        // The callback is optional, and calling an empty std::function would throw. It runs only
        // after a booking that succeeded.
        if (m_afterTransfer)
            m_afterTransfer();
        // The new balance must be read before the amount is cleared, because edKwotaChange
        // computes from it. The next transfer is then checked against what is really left. The
        // receiver stays chosen, so another transfer to him needs no new search.
        readOpeningBalance();
        edKwota->setText(AmountEditText(Money()));
        edKwotaChange();
    }
}

void TfmPrzeksiegowanie::SpeedButton1Click()
{
    // Copies what the field shows, so it needs no open dataset.
    QApplication::clipboard()->setText(dbNrIdent->text());
}

} // namespace finance
