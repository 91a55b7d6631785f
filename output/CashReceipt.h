#pragma once

#include <QtGlobal>

#include <stdexcept>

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

inline constexpr const char* ReceiptPaymentGoneText =
    "Wpłata została usunięta przez innego użytkownika. Potwierdzenie KP nie zostało wydrukowane.";
inline constexpr const char* ReceiptPaymentChangedText =
    "Wpłata została anulowana lub zmieniona przez innego użytkownika i nie jest już ważną wpłatą gotówkową na saldo. "
    "Potwierdzenie KP nie zostało wydrukowane.";

// The payment takes no confirmation: another desk deleted it, or it is no longer a valid cash
// payment onto the balance. Nothing was numbered; what() holds the clerk's text.
class ReceiptRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The confirmation number of a payment, given only while the payment is a valid cash payment onto
// the balance (finance::TakesCashReceipt), else ReceiptRefused. A payment keeps its number for good:
// the lowest of its mappings when it has one (old data may hold two). Otherwise one transaction on
// `transaction` reads the payment again and locks its row (a desk cancelling it, or numbering it
// too, waits or conflicts), raises the counter NR_KP and maps the new number to the payment. A
// conflict with another desk is tried again, from the payment as it then stands.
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
