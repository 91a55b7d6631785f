#pragma once

#include "finance/SaldoDetLogic.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace platform {
class Connection;
class Dataset;
}

namespace reg {
class CommandRegistry;
}

namespace finance {

// What the calculator needs of the program.
struct SaldoDetContext {
    std::function<bool()> national;                     // the national office works on the central database
    std::function<platform::Connection*()> connection;  // the active back end's connection
    std::function<QDate()> workDate;                    // the session's working date (general mode's pickers)
    std::function<QDate()> today;                       // the calendar's day; the system date when not given
    std::function<const platform::Dataset*()> member;   // the current member's row (dates of validity)
    // Told the day a member's figures are loaded for, as the window shows them: the payments tab
    // reads its own for the same day, so that the two never disagree after the day turns.
    std::function<void(const QDate&)> memberDay;
};

// "Kalkulator wpłat": what a member (or, in general mode, anyone) has to pay to the regional
// chamber and to the national organisation. Made once and only hidden when closed.
class TfmSaldoDet : public QDialog {
    Q_OBJECT
public:
    explicit TfmSaldoDet(SaldoDetContext context, QWidget* parent = nullptr);

    // The member the next showing is for; a member id below 1 selects the general calculator.
    void SetCalculatorMember(qint64 wrkId, const QString& relvId, int stan);
    // Resets the values and loads them as a showing does (the caller then shows the window).
    void PrepareShow();

    void LoadSaldoDetails();
    void LoadFeesAtDate();
    void RecalcSums();

    QLineEdit *edNadplOk, *edNadplKr, *edNiedopOk, *edNiedopKr, *edDlugOk, *edDlugKr;
    QLineEdit *edSklOk, *edSklIIOk, *edSklKr, *edSklOC, *edSklWpisowe, *edSumaOk, *edSumaKr;
    QCheckBox *cbSklOk, *cbSklIIOk, *cbSklKr, *cbSklOC, *cbSklWpisowe;
    QDateEdit *dtpDataSklOk, *dtpDataSklIIOk, *dtpDataSklKr, *dtpDataSklOC;
    QPushButton *bbOk, *bbCalculate;

    static Money amountOf(const QLineEdit* box);
    static void setAmount(QLineEdit* box, Money value);

private:
    bool memberMode() const { return m_wrkId >= 1; }
    // Reads the day that every figure of one load is computed for.
    void readDay();
    void MarkSignFont(QLineEdit* box, bool flag);
    void feeTicked(QCheckBox* tick, QLineEdit* box, QCheckBox* exclusive);
    void showFees(Money kr, Money oc, Money ok, Money okII);
    // Runs a load on the active back end under the wait cursor; a failure is shown with `failure`.
    void runLoad(const QString& failure, const std::function<void(platform::Connection&, bool national)>& load);

    SaldoDetContext m_context;
    qint64 m_wrkId = 0;
    QString m_relvId;
    int m_stan = 0;
    QDate m_day;
};

// Registers the calculator (made once, on first use) and the command "TfmSaldoDet", which shows it
// for the member `member` answers: modally for a member, non-modally for the general calculator.
struct CalculatorMember {
    qint64 wrkId = 0;
    QString relvId;
    int stan = 0;
};
void RegisterSaldoDet(reg::CommandRegistry& commands, SaldoDetContext context, std::function<CalculatorMember()> member);

} // namespace finance
