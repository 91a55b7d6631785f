#pragma once

#include <QString>

namespace finance {

// A payment that takes a cash-receipt confirmation (KP): a valid payment onto the balance taken in
// cash. The payments tab enables "Wydruk KP" by it, and the confirmation numbers a payment by it
// as the payment stands when its number is taken.
inline bool TakesCashReceipt(int kind, const QString& statement, const QString& valid)
{
    return kind == 9 && statement == QLatin1String("KASA") && valid == QLatin1String("1");
}

} // namespace finance
