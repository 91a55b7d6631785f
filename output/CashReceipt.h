#pragma once

#include <QtGlobal>

namespace data {
class TdmFib;
}
namespace platform {
class Transaction;
}
namespace reg {
class TfmMain;
}

namespace output {

class MainReport;

inline constexpr const char* ReceiptCaption = "Wybór sposobu wydruku";
inline constexpr const char* ReceiptQuestion =
    "Czy chcesz wydrukować potwierdzenie KP według szablonu RTF?\n\nUWAGA: Wybór opcji 'Nie' spowoduje wydruk według "
    "wbudowanego szablonu.";
inline constexpr const char* ReceiptTemplateName = "potwierdzenieKP.rtf";
inline constexpr const char* ReceiptTemplateMissingText = "Nie znaleziono szablonu potwierdzenia KP: ";

// The confirmation number of a payment. A payment keeps its number for good: the lowest of its
// mappings when it has one (old data may hold two). Otherwise one transaction on `transaction`
// raises the counter NR_KP (its row lock makes a second desk wait), looks for a mapping again (the
// other desk may have numbered the same payment meanwhile) and either rolls back and takes that
// number or maps the new one and commits. A raise that collides with another desk's is retried.
qint64 ReceiptNumber(platform::Transaction& transaction, qint64 paymentId);

// The cash-receipt confirmation of the payments tab: the current payment's number, then the
// template potwierdzenieKP.rtf of the program folder over the payment, the member and the
// registered address.
class CashReceipt {
public:
    CashReceipt(reg::TfmMain& main, data::TdmFib& fib, MainReport& report) : m_main(main), m_fib(fib), m_report(report) {}

    void bbWydrukKPClick();
    void RegisterCommands();

private:
    reg::TfmMain& m_main;
    data::TdmFib& m_fib;
    MainReport& m_report;
};

} // namespace output
