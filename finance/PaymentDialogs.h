#pragma once

#include "finance/Fees.h"
#include "finance/Ledger.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class Transaction;
}

namespace finance {

// The current member's account as the payment dialogs book on it.
struct MemberAccount {
    Office office = Office::Regional;
    platform::Transaction* transaction = nullptr; // the ledger's transaction
    QString ownAccess;                            // DOSTEP of the office's rows
    MemberKey member;
    QString virtualAccount;                       // KONTO_OK
    Money balance;                                // the balance the dialog opens with
    std::vector<std::pair<int, QString>> kinds;   // the office's payment kinds (KOD, RODZAJ)
    QStringList accountList;                      // wpl_kont.items
    YearFees fees;
    bool cashDesk = false;                        // WplKasa
    QDate today;
};

// Longest remarks a new payment takes.
constexpr int RemarksMaxLength = 254;

// Shared by the two payment dialogs: a failed write's message to the clerk.
QString BookingFailureText(const std::exception& e, const QString& otherFailure);

// "Dodawanie wpłaty": books one payment onto the member's balance (kind 9) or one charge from it
// (any other kind, which may not take the balance below 0).
class TfmWplAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfmWplAdd(MemberAccount account, QWidget* parent = nullptr);

    QDateEdit* dtpData;
    QLineEdit* edKwota;
    QLineEdit* edSaldo;
    QComboBox* cbRodzaj;
    QComboBox* cbKonto;
    QLineEdit* edWyciag;
    QPlainTextEdit* meUwagi;
    QCheckBox* cbDW;
    QCheckBox* cbSaldo; // hidden: the chosen kind is a charge
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // The ID of the booked row after a successful OK.
    qint64 bookedId() const { return m_bookedId; }
    const PaymentEntry& bookedEntry() const { return m_entry; }

    static QString WrongAmountText() { return QStringLiteral("Niepoprawna kwota wpłaty!"); }
    static QString NegativeBalanceText() { return QStringLiteral("Saldo nie może być ujemne!"); }
    static QString NoKindText() { return QStringLiteral("Nie wybrano rodzaju wpłaty"); }
    static QString FailureText() { return QStringLiteral("Błąd dodawania wpłaty!"); }

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void edKwotaChange();
    void cbRodzajCloseUp();
    void cbSaldoClick();

protected:
    // A dialog made on this one (the payment of a statement line) adds its own checks after the
    // common ones (false: refused, the dialog said why) and books in its own way.
    virtual bool checkBooking(const PaymentEntry& entry);
    // Whether the balance refuses the payment (checked after the amount, before the kind): a charge
    // may not take the balance below 0.
    virtual bool balanceRefuses(Money amount, bool charge) const;
    virtual qint64 book(Ledger& ledger, const PaymentEntry& entry, Money delta, const QString& refusal);
    const MemberAccount& memberAccount() const { return m_account; }

private:
    int currentKind() const;
    void applyKind();
    MemberAccount m_account;
    PaymentEntry m_entry;
    qint64 m_bookedId = 0;
};

// "Edycja wpłaty": changes one valid charge of the office; the balance moves by the difference.
class TfmWplEdit : public QDialog {
    Q_OBJECT
public:
    // `payment`: the row as the list shows it (ID, KWOTA, RODZAJ, DATAWPLATY, OKRES_OD, OKRES_DO, KONTO,
    // WYCIAG, UWAGI, DW).
    TfmWplEdit(MemberAccount account, qint64 paymentId, const PaymentEntry& payment, QWidget* parent = nullptr);

    QDateEdit* dtpData;
    QLineEdit* edKwota;
    QLineEdit* edSaldo;
    QComboBox* dbcbRodzaj;
    QComboBox* dbcbKonto;
    QLineEdit* bdeWyciag;
    QPlainTextEdit* dbmeUwagi;
    QDateEdit* dtpOd;
    QDateEdit* dtpDo;
    QCheckBox* cbDW;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    static QString NegativeBalanceText() { return QStringLiteral("Saldo nie może zostać ujemne - operacja zabroniona!"); }
    static QString WrongDataText() { return QStringLiteral("Niekompletne lub niepoprawne dane!"); }

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void edKwotaChange();

    // Whether the dialog met another desk's change or deletion of the payment: the caller's list is
    // stale then, whatever the dialog ended with.
    bool otherDeskChanged() const { return m_otherDesk; }

protected:
    // The refusal of an empty, unreadable or non-positive amount.
    virtual QString wrongDataText() const { return WrongDataText(); }

private:
    // Puts the entry into the controls.
    void fill(const PaymentEntry& e);
    // What the controls hold, as an entry.
    PaymentEntry shown() const;
    // After another desk's change: the row read again and shown with the clerk's own changes.
    void showAgain(const PaymentEntry& clerk);

    MemberAccount m_account;
    qint64 m_id;
    PaymentEntry m_old;   // the row as read
    PaymentEntry m_shown; // the controls as they showed it
    bool m_otherDesk = false;
};

} // namespace finance
