#pragma once

#include "finance/Balances.h"
#include "finance/PaymentDialogs.h"
#include "finance/PaymentsTabLogic.h"
#include "finance/TfmSaldoDet.h"

#include <QDate>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace app {
class SessionState;
}
namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class DataBinding;
class Dataset;
}
namespace reg {
class CommandRegistry;
class TfmMain;
}

namespace finance {

// Adds a certificate record for the member when his dates call for one (the printing subsystem
// supplies it): member id, state, certificate valid to and from, insurance valid to and from.
using CertificateRecordHook = std::function<void(qint64 wrkId, int state, const QDate& validTo, const QDate& validFrom,
                                                 const QDate& insuranceTo, const QDate& insuranceFrom)>;

// The payments tab "Wpłaty" of the main window: its controls bound to the payments and balances of
// the active back end, the command states, the list filter, the payment commands (add, edit,
// cancel, recompute, entry fee, debt) and the balance services other windows call. Every handler
// is a command of the main window's registry under its name; the windows of the statements, refunds,
// transfers, the calculator and the reports open through commands named after their classes and
// their buttons stay disabled until those are registered.
class PaymentsTab : public QObject {
    Q_OBJECT
public:
    PaymentsTab(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central, app::SessionState& session);
    ~PaymentsTab() override;

    void setCertificateRecordHook(CertificateRecordHook hook) { m_addCertificateRecord = std::move(hook); }

    // Controls of "Wpłaty".
    QTableView* dbgWplaty = nullptr;
    QCheckBox* cbWplRelv = nullptr;
    QCheckBox* cbWplNarv = nullptr;
    QCheckBox* cbWplValid = nullptr;
    QCheckBox* cbWplSaldo = nullptr;
    QToolButton* bbWpisowe = nullptr;

    // Services.
    void UpdatePaymentsTabState();
    void UpdateTransferRefundButtons();
    void ApplyPaymentsFilter();
    // Filters the payments dataset of the active office by the given boxes (the detailed list's own).
    void ApplyPaymentsFilter(const PaymentsFilter& filter);
    void StoreMemberBalances();
    void RecalcLocalLimits();
    void RecalcDebts();
    void RecalcLocalLimitsAndDebts();
    // Reads every figure of the tab again: balances, underpayments, payments and the member's row.
    void RefreshBalances();
    // The same, with the balances after underpayment for the day given (the payment calculator's, as
    // it opens); later reads are for the database's own day.
    void ReadBalancesForDay(const QDate& day);
    Money GetRegionalBalance();
    Money GetNationalBalance();

    // Handlers.
    void tsWplatyShow();
    void bbWplAddClick();
    void bbWplEditClick();
    void bbWplDelClick();
    void bbComputeClick();
    void bbWpisoweClick();
    void bbDlugClick();
    void bbZwrotBuforClick();
    void BitBtn1Click();
    void bbSaldaDetClick();

    // For the windows the tab opens: the current member's account (the balance as stored), his
    // number (NR_IDENT), the current payment and whether the tab works on the central database.
    MemberAccount CurrentAccount() const { return account(); }
    QString CurrentMemberNumber() const;
    PaymentEntry CurrentPayment() const { return currentPaymentEntry(); }
    bool IsCentral() const { return national(); }
    // The dataset of the office: the local name, or the central one in the national office.
    platform::Dataset* OfficeDataset(const QString& localName, const QString& centralName) const
    {
        return ds(localName, centralName);
    }

    // The member the calculator opens for: none for the general calculator or without a member.
    CalculatorMember calculatorMember() const;

    static QString CancelQuestionText() { return QStringLiteral("Usunąć bieżącą wpłatę?"); }
    static QString CancelFailureText() { return QStringLiteral("Błąd anulowania wpłaty!"); }
    static QString DebtSettledText() { return QStringLiteral("Dług już jest uregulowany!"); }
    static QString NoDebtText() { return QStringLiteral("Brak długu do pobrania!"); }
    static QString DebtTooBigText() { return QStringLiteral("Zbyt mała kwota na saldzie do pokrycia długu!"); }
    static QString DebtQuestionText() { return QStringLiteral("Czy na pewno pobrać dług od osoby skreślonej?"); }
    static QString DebtFailureText() { return QStringLiteral("Błąd pobrania długu!"); }

private:
    void build();
    void registerCommands();
    // The command states for the current member and payment.
    PaymentsTabState currentState();
    QPushButton* commandButton(const char* name, const char* caption, const char* command);
    void openWhenRegistered(const QString& handler, const QString& window, std::function<void()> run);
    void bindToActiveOffice();
    bool national() const;
    platform::Dataset* ds(const QString& localName, const QString& centralName) const;
    platform::Dataset* members() const;
    platform::Dataset* payments() const;
    platform::Dataset* balance() const;
    platform::Dataset* nationalBalance() const;
    platform::Dataset* balanceLessDue() const;
    platform::Dataset* nationalBalanceLessDue() const;
    MemberKey currentMember() const;
    MemberAccount account() const;
    finance::Office office() const;
    platform::Transaction& ledgerTransaction() const;
    Ledger ledger() const;
    void reread(std::initializer_list<platform::Dataset*> datasets);
    // Runs a read of what the tab shows; a failure leaves the figures to the next read (a lock wait
    // that ran out is told).
    void readShownFigures(const std::function<void()>& read);
    void afterPaymentChange();
    PaymentEntry currentPaymentEntry() const;
    // The datasets the command states read beside the member: his payments and his balances.
    std::vector<platform::Dataset*> stateInputs() const;
    // Notes, for each of them, the member whose rows it reads: a dataset still holding the rows of
    // the member shown before (its re-read pending, or not yet begun while the member list moves)
    // gives no state.
    void followStateInputs();
    bool readForShownMember(const platform::Dataset* d) const;

    reg::TfmMain& m_main;
    data::TdmFib& m_local;
    data::Tdb* m_central;
    app::SessionState& m_session;
    reg::CommandRegistry& m_commands;
    std::unique_ptr<platform::DataBinding> m_binding;
    CertificateRecordHook m_addCertificateRecord;
    QString m_centralPaymentsSelect;
    bool m_boundCentral = false;
    bool m_generalCalculator = false;
    QHash<const platform::Dataset*, MemberKey> m_readFor;
};

// Builds the payments tab into the main window and registers its commands.
std::unique_ptr<PaymentsTab> RegisterFinance(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central,
                                             app::SessionState& session);
// Registers the payment calculator "TfmSaldoDet" for the tab's current member and the cash
// report "TfmRaportKasowy".
void RegisterFinanceWindows(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central, app::SessionState& session,
                            PaymentsTab& payments);

} // namespace finance
