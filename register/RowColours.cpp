/*
 * Turns the raw values of a row into a pair of optional colours, without touching any grid or
 * database. Values arrive as QVariant and are first read leniently: an unreadable number counts as
 * 0, an unreadable date as none. Each rule then tests its cases in order, and the first that fits
 * decides.
 */
#include "register/RowColours.h"

#include "app/TextHelpers.h"

namespace reg {

namespace {

constexpr int CandidateState = 9;
constexpr int TransferredCandidateState = 12;

int integerOf(const QVariant& value)
{
    return int(app::WholeNumberOf(value).value_or(0));
}

std::optional<QDate> dateOf(const QVariant& value)
{
    QDate date;
    switch (value.typeId()) {
    case QMetaType::QDate:
        date = value.toDate();
        break;
    case QMetaType::QDateTime:
        date = value.toDateTime().date();
        break;
    default:
        // Text such as "2024-05-31 00:00:00" is cut to its first ten characters, so a time after
        // the date does no harm.
        date = QDate::fromString(value.toString().left(10), QStringLiteral("yyyy-MM-dd"));
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

int colouredMemberState(const QVariant& state, const QVariant& foreign, bool nationalOffice)
{
    const int stan = integerOf(state);
    // With state 9 and foreign 1 a regional office gets 12, the national office 9.
    if (stan == CandidateState && !nationalOffice && integerOf(foreign) == 1)
        return TransferredCandidateState;
    return stan;
}

RowColours memberRowColours(const QVariant& state, const QVariant& foreign, bool selected, const app::ConstIni& settings)
{
    if (selected)
        return {ColourNavy, ColourWhite};
    const int stan = colouredMemberState(state, foreign, settings.IsNationalOffice());
    // This test also keeps a state without a colour key from being used as an index into
    // StateColours.
    if (stan == 1 || app::stateColourKey(stan).isEmpty())
        return {};
    return {settings.StateColours[static_cast<std::size_t>(stan)], ColourBlack};
}

RowColours taskRowColours(const QVariant& expiry, const QVariant& taskKind, const QDate& today, const app::ConstIni& settings)
{
    const std::optional<QDate> date = dateOf(expiry);
    if (!date || !today.isValid())
        return {};
    const qint64 days = today.daysTo(*date);
    // Tested before the task kind, so tasks of other kinds turn red too; expiry today gives 0 days
    // and is not yet expired.
    if (days < 0)
        return {std::nullopt, ColourRed};

    const QString kind = taskKind.toString().trimmed();
    int red = 0;
    int yellow = 0;
    if (kind == FeeTaskKind) {
        red = settings.SkladkaAlertRed;
        yellow = settings.SkladkaAlertYellow;
    } else if (kind == InsuranceTaskKind) {
        red = settings.UbezpAlertRed;
        yellow = settings.UbezpAlertYellow;
    } else {
        return {};
    }
    // With thresholds 7 and 30, 6 days give red, 7 to 29 yellow, and 30 no colour.
    if (days < red)
        return {ColourRed, std::nullopt};
    if (days < yellow)
        return {ColourYellow, std::nullopt};
    return {};
}

RowColours withdrawnRowColours(const QVariant& valid)
{
    if (valid.toString().trimmed() == QLatin1String("0"))
        return {ColourGrayText, std::nullopt};
    return {};
}

} // namespace reg
