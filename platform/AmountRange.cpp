#include "platform/AmountRange.h"

#include "platform/Money.h"
#include "platform/UiService.h"

namespace platform {

QString AmountOutOfRangeText()
{
    // The largest amount with the two decimals a clerk types.
    return QStringLiteral("Kwota jest za duża: największa kwota, jaką można zapisać, to %1.")
        .arg(Money::fromUnits(MaxAmountUnits - 99).format());
}

bool RefuseAmountOutOfRange(const QString& typed)
{
    if (!AmountOutOfRange(typed))
        return false;
    ui().warning(AmountOutOfRangeText());
    return true;
}

} // namespace platform
