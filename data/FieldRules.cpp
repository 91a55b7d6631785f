/*
 * Turns stored database values into the text shown to the user, and typed text back into values to
 * store. Two constant tables tie a dataset and field to a rule; FindFieldRule picks the entry and
 * DisplayText applies its display rule, reading neighbouring fields of the row where the rule
 * needs them. Values can also go through a Delphi-style pattern, chosen by LocalDisplayFormat and
 * applied by FormatDisplay. Both paths rest on TextAsText for the plain text, and fall back to it
 * when toDateTime or toMoney cannot read the value.
 */
#include "data/FieldRules.h"
#include "app/TextHelpers.h"

#include "platform/Dataset.h"
#include "platform/ErrorReport.h"
#include "platform/LocalClock.h"
#include "platform/Money.h"

#include <QLocale>

#include <stdexcept>

using platform::Money;

namespace data {

namespace {

// These words are both shown by the yes/no rules and compared with the typed text in EntryValue,
// so changing one also changes what an entry accepts.
const QString Tak = QStringLiteral("Tak");
const QString Nie = QStringLiteral("Nie");

// Goes by the stored type alone: a text holding an ISO date does not count, although toDateTime
// could read it.
bool isDateType(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QDate || id == QMetaType::QDateTime;
}

// The value as a date and time; a date alone is at midnight. Text in ISO form is read as well.
std::optional<QDateTime> toDateTime(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return platform::dayStart(value.toDate());
    case QMetaType::QDateTime:
        return platform::fromDriverDateTime(value).toDateTime();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // Parsed texts pass through the same driver conversion as real QDateTime values, so both
        // kinds compare and print alike. An invalid result leads on to the next, looser reading.
        const auto read = [](const QDateTime& t) { return platform::fromDriverDateTime(QVariant(t)).toDateTime(); };
        QDateTime dt = read(QDateTime::fromString(text, Qt::ISODateWithMs));
        if (!dt.isValid())
            dt = read(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid())
                dt = platform::dayStart(d);
        }
        if (dt.isValid())
            return dt;
        return std::nullopt;
    }
    // Numbers, booleans and other types are no dates; the callers then show the plain text
    // instead.
    default:
        return std::nullopt;
    }
}

// The value as an exact amount: an amount, a whole number, a driver's double or a text.
std::optional<Money> toMoney(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    // Money is a custom type whose id is assigned at run time, so it cannot be a case label and is
    // tested before the switch.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Money::fromZloty(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Money::fromDouble(value.toDouble());
    case QMetaType::QString:
        return Money::parse(value.toString());
    default:
        return std::nullopt;
    }
}

// The value as a whole number, when it is one: integers, integral amounts and doubles, and texts
// of a whole number (a fixed-length code may carry blanks; a NUMERIC column writes decimals).
std::optional<qint64> wholeNumber(const QVariant& value)
{
    return app::WholeNumberOf(value);
}

// "1234.5000" → "1234,5"; "-150.0000" → "-150".
QString shortestDecimal(Money amount)
{
    // Stripping zeros relies on the exact text having a decimal point: "150.0000" loses its four
    // zeros, the loop stops at the point, and the zero of 150 survives. The point itself goes
    // next.
    QString s = amount.toExactString();
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    s.replace(u'.', u',');
    return s;
}

QString shortestDecimal(double value)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0,3", not
    // 0,30000000000000004. The C locale gives a point on every machine, which is then made a
    // comma. From 1e15 up the text turns to exponent form.
    QString s = QLocale::c().toString(value, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

// The trimmed text; when it is 26 characters long, its pieces of the given lengths joined by blanks.
QString groupedAccount(const QVariant& value, std::initializer_list<int> groups)
{
    const QString text = TextAsText(value).trimmed();
    // An account already typed with blanks is longer than 26 characters and is returned as it is,
    // as is a shorter or empty one. The length alone is tested, not that the characters are
    // digits.
    if (text.size() != 26)
        return text;
    QStringList pieces;
    int at = 0;
    // The lengths must add up to 26, or the end of the account would be lost. Both callers' lists
    // do: 2 + 6×4 and 2 + 3×4 + 2×6.
    for (int n : groups) {
        pieces << text.mid(at, n);
        at += n;
    }
    return pieces.join(u' ');
}

QString yesNo(bool yes)
{
    return yes ? Tak : Nie;
}

// A payment amount: kinds 6 and below and 11 to 13 are charges, shown as the opposite of what is
// stored (a charge of 150 shows -150 zł); the other kinds show as stored.
QString paymentAmount(const QVariant& value, const CellRow& row)
{
    // A kind that is no whole number counts as 0 and so falls among the charges. The row must have
    // a RODZAJ field, since CellValues throws for an absent one.
    const qint64 kind = wholeNumber(row.value(QStringLiteral("RODZAJ"))).value_or(0);
    const bool charge = kind <= 6 || (kind >= 11 && kind <= 13);
    const std::optional<Money> amount = toMoney(value);
    // A value that cannot be read as an amount still appears, as its plain text with a minus put
    // in front for a charge.
    if (!amount)
        return (charge ? QStringLiteral("-") : QString()) + TextAsText(value) + QStringLiteral(" zł");
    // The sign is turned, not forced to minus: a charge stored as -20 shows "20 zł", while kind 10
    // stored as 150 shows "150 zł".
    return shortestDecimal(charge ? -*amount : *amount) + QStringLiteral(" zł");
}

// The kind of a member's period; a suspension's own kind (read from the row's field `kindField`)
// tells a suspension from a strike-off or a transfer.
QString eventKind(const QString& code, const CellRow& row, const QString& kindField)
{
    if (code == u"1")
        return QStringLiteral("Wpłata na RELV");
    if (code == u"2")
        return QStringLiteral("Wpłata na NARV");
    if (code == u"3")
        return QStringLiteral("Wpłata na ubezpieczenie");
    if (code != u"4")
        return QString();
    // The kind field is read for code 4 alone, so rows with another code do not need it. Kind 3
    // gives a suspension and 7 a strike-off; 0, 1, 9 or an unreadable kind ends as a transfer.
    const qint64 kind = wholeNumber(row.value(kindField)).value_or(0);
    if (kind >= 2 && kind <= 4)
        return QStringLiteral("Zawieszenie");
    if (kind >= 5 && kind <= 8)
        return QStringLiteral("Skreślenie");
    return QStringLiteral("Przeniesienie");
}

} // namespace

// Names are folded to upper case here and again in value(), which makes the lookup ignore case. If
// two names differ in case alone, one replaces the other, and the hash's order decides which
// stays.
CellValues::CellValues(const QHash<QString, QVariant>& values, int position) : m_position(position)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key().toUpper(), it.value());
}

QVariant CellValues::value(const QString& field) const
{
    const auto it = m_values.constFind(field.toUpper());
    if (it != m_values.constEnd())
        return *it;
    // A missing field is an error, unlike a field present with NULL, which is returned as a null
    // value. This brings a misspelt name or an incomplete query to light.
    throw std::out_of_range(platform::noFieldText({}, field).toStdString());
}

void LookupMap::add(const QVariant& key, const QVariant& text)
{
    // Keys are compared as text, so the number 5 and the text "5" are the same key. A null key is
    // stored under the empty text.
    const QString k = TextAsText(key);
    // The first text of a key is kept and later duplicates are ignored, so the order of the rows
    // matters.
    if (!m_texts.contains(k))
        m_texts.insert(k, TextAsText(text));
}

void LookupMap::fill(const std::vector<std::vector<QVariant>>& rows, int keyColumn, int textColumn)
{
    // A negative column index, such as one from a failed field search, leaves the map as it was.
    if (keyColumn < 0 || textColumn < 0)
        return;
    // A row must reach the higher of the two columns: with columns 0 and 3 it needs at least four
    // values, and shorter rows are skipped.
    const auto needed = static_cast<size_t>(std::max(keyColumn, textColumn));
    for (const auto& row : rows)
        if (row.size() > needed)
            add(row[keyColumn], row[textColumn]);
}

QString IzbaSkrot(const LookupMap* chambers, const QString& chamberId)
{
    // Without a map the result is empty, so a caller may show the other fields before the chambers
    // are loaded.
    return chambers ? chambers->text(chamberId) : QString();
}

QString TextAsText(const QVariant& value)
{
    // NULL and an invalid value both become the empty text, which is what DisplayText later tests
    // for emptiness.
    if (!value.isValid() || value.isNull())
        return QString();
    // Amounts keep their exact digits here; going through a double would bring in rounding.
    if (value.metaType() == QMetaType::fromType<Money>())
        return shortestDecimal(value.value<Money>());
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return platform::DateTimeText(value.toDateTime());
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return shortestDecimal(value.toDouble());
    default:
        return value.toString();
    }
}

QString DisplayText(FieldRule rule, const QVariant& value, const CellRow& row, const FieldRuleContext& context)
{
    // The plain text is made once for all rules. Rules that compare codes use this text untrimmed,
    // while those that need a number or a date go back to the value itself.
    const QString text = TextAsText(value);
    const bool empty = text.isEmpty(); // NULL, or an empty text
    switch (rule) {
    case FieldRule::None:
    case FieldRule::AsText:
    case FieldRule::EmptyForNull:
        return text;
    case FieldRule::DateOrDash: {
        if (empty)
            return QString();
        const std::optional<QDateTime> dt = toDateTime(value);
        if (!dt)
            return text;
        // Date and time of day are compared separately, so the time zones of the two values play
        // no part. Both must match: the marker's date with another time shows as an ordinary date.
        if (dt->date() == context.emptyDate.date() && dt->time() == context.emptyDate.time())
            return context.emptyDateText;
        return dt->date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    // The cuts work on the text, not on a parsed date. A text "2024-05-01 13:45:07.123" becomes
    // "2024-05-01" with Cut10, "2024-05-01 13:45" with Cut16, and loses its fraction of a second
    // with Cut19.
    case FieldRule::Cut10:
        return text.left(10);
    case FieldRule::Cut16:
        return text.left(16);
    case FieldRule::Cut19:
        return text.left(19);
    case FieldRule::YesNoWithEmpty:
        // Comparing the optional directly makes an unreadable value differ from 1 and show "Nie",
        // just as 2 does. NULL and empty text alone stay blank.
        return empty ? QString() : yesNo(wholeNumber(value) == 1);
    case FieldRule::YesNoPlain:
        // NULL shows "Nie" here, where YesNoWithEmpty leaves the cell blank.
        return yesNo(wholeNumber(value) == 1);
    case FieldRule::YesNoByCode:
        // Compared as text, so an unknown code stays blank and "1" padded with a blank does not
        // match. The plain variant below shows "Nie" in these cases.
        return text == u"1" ? Tak : text == u"0" ? Nie : QString();
    case FieldRule::YesNoByCodePlain:
        return yesNo(text == u"1");
    case FieldRule::Acceptance:
        // Three codes count as accepted; anything other than these and 0 stays blank.
        return (text == u"1" || text == u"2" || text == u"3") ? Tak : text == u"0" ? Nie : QString();
    case FieldRule::NotACopy:
    case FieldRule::Switch: {
        const std::optional<qint64> n = wholeNumber(value);
        // A value other than 0 or 1 is left blank rather than guessed at.
        if (empty || !n || (*n != 0 && *n != 1))
            return QString();
        // One comparison serves both rules. Switch shows 1 as "Tak" and 0 as "Nie"; NotACopy turns
        // them round, so a copy, stored as 1, shows "Nie" and 0 shows "Tak".
        return yesNo((*n == 1) == (rule == FieldRule::Switch));
    }
    case FieldRule::Owner:
        if (empty)
            return QString();
        // The letter x is no chamber number and must be caught before the lookup in the chambers
        // map.
        if (text == u"x")
            return QStringLiteral("NARV");
        return IzbaSkrot(context.chambers, text);
    case FieldRule::Account:
        return groupedAccount(value, {2, 4, 4, 4, 4, 4, 4});
    case FieldRule::PaymentAccount:
        return groupedAccount(value, {2, 4, 4, 4, 6, 6});
    case FieldRule::Amount:
        return empty ? QString() : paymentAmount(value, row);
    case FieldRule::AmountPlain:
        // No sign is turned here and no other field of the row is read, unlike Amount.
        return empty ? QString() : text + QStringLiteral(" zł");
    case FieldRule::RowNumber:
        // Comes from the row's position, not from the value, so it is shown even for NULL.
        return QString::number(row.position());
    case FieldRule::EventKind:
        // The two modules differ in the name of the column holding the suspension's kind: "F_2" in
        // the local history, "2" in the central one. The texts are the same.
        return eventKind(text, row, QStringLiteral("F_2"));
    case FieldRule::EventKindCentral:
        return eventKind(text, row, QStringLiteral("2"));
    case FieldRule::TaskKind:
        if (text == u"1")
            return QStringLiteral("Kończy sie ważność składek");
        if (text == u"2")
            return QStringLiteral("Kończy sie ważność ubezpieczenia");
        return QString();
    case FieldRule::LineFeeds: {
        QString s = text;
        // The pair must go first: replacing single carriage returns before it would turn each
        // "\r\n" into two line feeds.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        return s;
    }
    }
    // Reached only by a rule value that none of the cases lists.
    return text;
}

EntryResult EntryValue(EntryRule rule, const QString& text)
{
    switch (rule) {
    case EntryRule::YesNo:
        // Only the shown words and the stored codes are taken: a text such as "tak" or "T" would
        // otherwise be stored as "Nie" without a word.
        if (text == Tak || text == u"1")
            return {true, 1, {}};
        // Clearing the cell stores 0, not NULL, so the field then shows "Nie" instead of a blank.
        if (text == Nie || text == u"0" || text.isEmpty())
            return {true, 0, {}};
        // A refused entry carries a message and no value. The match is exact, with no trimming and
        // no change of case.
        return {false, {}, QStringLiteral("Wpisz „Tak” albo „Nie”.")};
    case EntryRule::None:
        break;
    }
    return {true, text, {}};
}

// --- tables

namespace {

using R = FieldRule;
constexpr EntryRule YesNoEntry = EntryRule::YesNo;

// Dataset names here must match in case, while field names need not. Entries with a fourth value
// also convert typed text through EntryValue. FindFieldRule takes the first match, so a second row
// for the same field would have no effect.
const FieldRuleEntry LocalRules[] = {
    {"IBTWorkers", "DATAWAZNOSCI", R::DateOrDash},
    {"IBTWorkers", "DATAWAZNOSCI_OD", R::DateOrDash},
    {"IBTWorkers", "DATAWAZNOSCI_UBEZP", R::DateOrDash},
    {"IBTWorkers", "DATAWAZNOSCI_UBEZP_OD", R::DateOrDash},
    {"IBTWorkers", "KONTO_OK", R::Account},
    {"IBTWorkers", "KONTO_KR", R::Account},
    {"IBTWorkers", "TRANSGR", R::YesNoPlain},
    {"IBTWorkers", "INTERNET", R::YesNoPlain},
    {"IBTWorkers", "LOCALWYDRUK", R::YesNoWithEmpty},
    {"IBTWorkers", "GRUPA", R::EmptyForNull},
    {"IBTLocalLimits", "WYDRUK", R::YesNoPlain},
    {"IBTLocalLimits", "GRUPA", R::EmptyForNull},
    {"IBTZawiesz", "DATA_OD", R::DateOrDash},
    {"IBTZawiesz", "DATA_DO", R::DateOrDash},
    {"IBTWplaty", "OKRES_OD", R::DateOrDash},
    {"IBTWplaty", "OKRES_DO", R::DateOrDash},
    {"IBTWplaty", "KWOTA", R::Amount},
    {"IBTWplaty", "KONTO", R::PaymentAccount},
    {"IBTWplaty", "VALID", R::YesNoByCode},
    {"IBTWplaty", "DW", R::YesNoByCode},
    {"IBTWplaty", "DOSTEP", R::Owner},
    {"IBTWplaty", "lp", R::RowNumber},
    {"IBTBankWpl", "OKRES_OD", R::DateOrDash},
    {"IBTBankWpl", "OKRES_DO", R::DateOrDash},
    {"IBTBankWpl", "KWOTA", R::Amount},
    {"IBTBankWpl", "KONTO", R::PaymentAccount},
    {"IBTBankWpl", "VALID", R::YesNoByCode},
    {"IBTBankWpl", "DW", R::YesNoByCode},
    {"IBTBankWpl", "DOSTEP", R::Owner},
    {"IBTPrzekWpl", "OKRES_OD", R::DateOrDash},
    {"IBTPrzekWpl", "OKRES_DO", R::DateOrDash},
    {"IBTPrzekWpl", "KWOTA", R::Amount},
    {"IBTPrzekWpl", "KONTO", R::PaymentAccount},
    {"IBTPrzekWpl", "VALID", R::YesNoByCode},
    {"IBTPrzekWpl", "DW", R::YesNoByCode},
    {"IBTPrzekWpl", "DOSTEP", R::Owner},
    {"IBTWplBank", "OKRES_OD", R::DateOrDash},
    {"IBTWplBank", "OKRES_DO", R::DateOrDash},
    {"IBTWplBank", "ZATW", R::YesNoWithEmpty, YesNoEntry},
    {"IBTWplBank", "UBEZP", R::YesNoWithEmpty, YesNoEntry},
    {"IBTWplBank", "PRZYDZ", R::YesNoWithEmpty, YesNoEntry},
    {"IBTUbezp", "VALID", R::YesNoByCode},
    {"IBTUbezp", "IND", R::YesNoByCode},
    {"IBTUbezp", "NARV_AKCPT", R::Acceptance},
    {"IBTKoresp", "ODEBRANA", R::YesNoWithEmpty, YesNoEntry},
    {"IBTKoresp", "DOSTEP", R::Owner},
    {"IBTSzkol", "ZAPROSZONY", R::YesNoWithEmpty, YesNoEntry},
    {"IBTSzkol", "OBECNY", R::YesNoWithEmpty, YesNoEntry},
    {"IBTSzkol", "ZASWIADCZENIE", R::YesNoWithEmpty, YesNoEntry},
    {"IBTZasw", "DATAWYDANIA", R::DateOrDash},
    {"IBTZasw", "DATADRUKU", R::DateOrDash},
    {"IBTZasw", "KOPIA", R::NotACopy},
    {"IBTZapomogi", "KWOTA_WYPLATY", R::AmountPlain},
    {"IBTLogs", "DOSTEP", R::Owner},
    {"DT_CZAS", "DOSTEP", R::Owner},
    {"DT_SYSTEM", "ODWIESZ_WPISOWE", R::Switch},
    {"DT_SYSTEM", "WPLATY_KONIECZNE", R::Switch},
    {"DT_SYSTEM", "VIRTUAL_ACC", R::Switch},
    {"DT_SYSTEM", "AUTO_ZASW", R::Switch},
    {"IBTHistory", "OKRES_OD", R::Cut10},
    {"IBTUbezpNowe", "OKRES_OD", R::Cut10},
    {"IBTUbezpNowe", "OKRES_DO", R::Cut10},
    {"IBTHistory", "OKRES_DO", R::Cut10},
    {"IBTHistory", "F_1", R::EventKind},
    {"IBTTasks", "DATAWAZNOSCI", R::AsText},
    {"IBTTasks", "F_1", R::TaskKind},
};

// The central module's fields. Its union queries name their kind column "1".
const FieldRuleEntry CentralRules[] = {
    {"OraWorkers", "INTERNET", R::YesNoPlain},
    {"OraWorkers", "DATAWAZNOSCI", R::DateOrDash},
    {"OraWorkers", "DATAWAZNOSCI_OD", R::DateOrDash},
    {"OraWorkers", "DATAWAZNOSCI_UBEZP", R::DateOrDash},
    {"OraWorkers", "DATAWAZNOSCI_UBEZP_OD", R::DateOrDash},
    {"OraDataZasw", "DATADRUKU", R::DateOrDash},
    {"OraWorkersW", "DATAWAZNOSCI", R::DateOrDash},
    {"OraWorkersW", "DATAWAZNOSCI_OD", R::DateOrDash},
    {"OraWorkersW", "DATAWAZNOSCI_UBEZP", R::DateOrDash},
    {"OraWorkersW", "DATAWAZNOSCI_UBEZP_OD", R::DateOrDash},
    {"OraWorkersW", "KONTO_OK", R::Account},
    {"OraWorkersW", "KONTO_KR", R::Account},
    {"OraUbezp", "OKRES_OD", R::Cut10},
    {"OraUbezp", "OKRES_DO", R::Cut10},
    {"OraUbezp", "NARV_AKCPT", R::Acceptance},
    {"OraUbezp", "IND", R::YesNoByCodePlain},
    {"OraUbezp", "VALID", R::YesNoByCode},
    {"OraTableKoresp", "DATAWYSLANIA", R::Cut16},
    {"OraTableKoresp", "ODEBRANA", R::YesNoWithEmpty},
    {"OraTableKoresp", "DOSTEP", R::Owner},
    {"OraZawiesz", "DATA_OD", R::DateOrDash},
    {"OraZawiesz", "DATA_DO", R::DateOrDash},
    {"OraSzkol", "ZAPROSZONY", R::YesNoWithEmpty},
    {"OraSzkol", "OBECNY", R::YesNoWithEmpty},
    {"OraSzkol", "ZASWIADCZENIE", R::YesNoWithEmpty},
    {"OraSzkol", "dtData", R::Cut10},
    {"OraSzkol", "dtOpis", R::LineFeeds},
    {"OraTableLogs", "EVENT_TIME", R::Cut19},
    {"OraTasks", "DATAWAZNOSCI", R::Cut10},
    {"OraTasks", "1", R::TaskKind},
    {"OraWplaty", "DATAWPLATY", R::Cut10},
    {"OraWplaty", "KWOTA", R::Amount},
    {"OraWplaty", "OKRES_OD", R::DateOrDash},
    {"OraWplaty", "OKRES_DO", R::DateOrDash},
    {"OraWplaty", "KONTO", R::Account},
    {"OraWplaty", "DOSTEP", R::Owner},
    {"OraWplaty", "VALID", R::YesNoWithEmpty},
    {"OraWplaty", "DW", R::YesNoByCode},
    {"OraWplaty", "lp", R::RowNumber},
    {"OraWplaty_", "KONTO", R::Account},
    {"OraWplaty_", "DOSTEP", R::Owner},
    {"OraBankWpl_", "KONTO", R::Account},
    {"OraBankWpl_", "DOSTEP", R::Owner},
    {"OraBankWpl", "KWOTA", R::Amount},
    {"OraBankWpl", "OKRES_OD", R::DateOrDash},
    {"OraBankWpl", "OKRES_DO", R::DateOrDash},
    {"OraBankWpl", "KONTO", R::Account},
    {"OraBankWpl", "DOSTEP", R::Owner},
    {"OraBankWpl", "VALID", R::YesNoByCode},
    {"OraBankWpl", "DW", R::YesNoByCode},
    {"OraWplBank", "UBEZP", R::YesNoPlain},
    {"OraWplBank", "ZATW", R::YesNoPlain},
    {"OraWplBank", "PRZYDZ", R::YesNoPlain},
    {"OraQueryHistory", "OKRES_OD", R::Cut10},
    {"OraQueryHistory", "OKRES_DO", R::Cut10},
    {"OraQueryHistory", "1", R::EventKindCentral},
    {"OraZasw", "DATADRUKU", R::DateOrDash},
    {"OraZasw", "KOPIA", R::NotACopy},
    {"OraTableZapomogi", "KWOTA_WYPLATY", R::AmountPlain},
    {"DT_CZAS", "DOSTEP", R::Owner},
};

// Listed display formats of the local module; the field "*" stands for every date of the dataset.
struct FormatEntry {
    // Dataset and field are read as Latin-1 and must stay plain ASCII, whereas the format is read
    // as UTF-8 because it may hold "zł".
    const char* dataset;
    const char* field;
    const char* format;
};

// The first "mm" is the month; the second follows "hh" and so means minutes. qtDateFormat makes
// this "yyyy-MM-dd HH:mm".
const char* const Minutes = "yyyy-mm-dd hh:mm";
const char* const Clock12 = "dd.mm.yyyy hh:mm AMPM";
const char* const Zloty = "#,##0.00 zł";
const char* const FourPlaces = "#,##0.0000";

// The first matching row wins, whatever the field's kind. A dataset that needs both "*" and a
// format for one date must list that date before the "*".
const FormatEntry LocalFormats[] = {
    {"IBTWorkers", "DATAUCHWALY", Minutes},
    {"IBTBankWrkW", "DATADODANIA", Minutes},
    {"IBTPrzekWrkW", "DATADODANIA", Minutes},
    {"IBTWplWyciagi", "DATA", Minutes},
    {"IBTNumHist", "RDATA", Minutes},
    {"IBTRaportKasowy", "DATAWPLATY", Minutes},
    {"IBTRaportKasowy", "OKRES_OD", Minutes},
    {"IBTRaportKasowy", "OKRES_DO", Minutes},
    {"IBTRaportKasowy", "DATA_STEMPEL", Minutes},
    {"IBTWplatyBufory", "OKRES_OD", Minutes},
    {"IBTWplatyBufory", "OKRES_DO", Minutes},
    {"IBTWplatyBufory", "DATA_STEMPEL", Minutes},
    {"IBTPortalInfo", "CREATED_AT", Minutes},
    {"IBTPortalInfo", "UPDATED_AT", Minutes},
    {"IBTPortalInfo", "LAST_LOGIN", Minutes},
    {"IBTDeffieldsValues", "VAL_DATE", Minutes},
    {"IBTLogs", "EVENT_TIME", Clock12},
    {"IBTPAdr", "DATA_OD", Clock12},
    {"IBTPAdr", "DATA_DO", Clock12},
    {"IBTWorkersPrint", "*", Clock12},
    {"IBTPeselWrk", "*", Clock12},
    {"IBTZdefListy", "DATA_UCHWALY", "dd.mm.yyyy"},
    {"IBTZdefListy", "DATA_PREZYDIUM", "dd.mm.yyyy"},
    {"IBTZdefListy", "DATA_OD", "dd.mm.yyyy"},
    {"IBTZdefListyOp", "DATA_UCHWALY", "yyyy.mm.dd"},
    {"IBTZdefListyOp", "DATA_PREZYDIUM", "yyyy.mm.dd"},
    {"IBTZdefListyOp", "DATA_OD", "yyyy.mm.dd"},
    {"IBTSaldo", "KWOTA", Zloty},
    {"IBTSaldoNarv", "KWOTA", Zloty},
    {"IBTBankSaldo", "KWOTA", Zloty},
    {"IBTBankSaldoNarv", "KWOTA", Zloty},
    {"IBTPrzekSaldo", "KWOTA", Zloty},
    {"IBTPrzekSaldoNarv", "KWOTA", Zloty},
    {"FbSD", "SALDO", Zloty},
    {"FbSD", "NIEDOPLATA", Zloty},
    {"FbSDNarv", "SALDO", Zloty},
    {"FbSDNarv", "NIEDOPLATA", Zloty},
    {"IBTWorkers", "DLUGOK", Zloty},
    {"IBTWorkers", "DLUGK", Zloty},
    {"IBTWorkers", "SALDO", Zloty},
    {"IBTWorkers", "SALDO_K", Zloty},
    {"IBTLocalLimits", "DLUG", Zloty},
    {"IBTLocalLimits", "DLUG_K", Zloty},
    {"OraLocalLimits", "DLUG", Zloty},
    {"OraLocalLimits", "DLUG_K", Zloty},
    {"IBTZawiesz", "DLUG", Zloty},
    {"IBTZawiesz", "DLUG_K", Zloty},
    {"IBTUbezp", "ZAKRES", Zloty},
    {"IBTUbezp", "SKLADKI", Zloty},
    {"IBTUbezpNowe", "ZAKRES", Zloty},
    {"IBTUbezpNowe", "SKLADKI", Zloty},
    {"IBTWplBank", "KWOTA", Zloty},
    {"IBTWplatyBufory", "KWOTA", Zloty},
    {"IBTLocalLimits", "SALDO", FourPlaces},
    {"IBTLocalLimits", "SALDO_K", FourPlaces},
    {"IBTLocalLimits", "NIEDOP", FourPlaces},
    {"IBTLocalLimits", "NIEDOP_K", FourPlaces},
    {"IBTLocalLimits", "NADPL", FourPlaces},
    {"IBTLocalLimits", "NADPL_K", FourPlaces},
    {"IBTDebts", "DLUG", FourPlaces},
    {"IBTDebts", "DLUG_K", FourPlaces},
    {"IBTRaportKasowy", "KWOTA", FourPlaces},
    {"IBTDeffieldsValues", "VAL_DEC", "#,##0.00"},
};

// A Delphi-style date format as Qt writes it: "mm" right after an hour is minutes, otherwise the
// month; "AMPM" turns the hours to a 12-hour clock with the locale's markers.
QString qtDateFormat(const QString& format)
{
    const QString f = format.toLower();
    // The marker usually stands at the end of the format, after the hours it changes, so it is
    // looked for before the loop starts.
    const bool twelveHours = f.contains(QStringLiteral("ampm"));
    QString out;
    // Set by "hh" and cleared by a year or a day, not by separators. In "hh:mm dd.mm" the first
    // "mm" is therefore minutes and the second, after "dd", is the month.
    bool afterHour = false;
    for (int i = 0; i < f.size();) {
        const QStringView rest = QStringView(f).mid(i);
        if (rest.startsWith(u"ampm")) {
            out += QStringLiteral("AP");
            i += 4;
        } else if (rest.startsWith(u"yyyy")) {
            out += QStringLiteral("yyyy");
            i += 4;
            afterHour = false;
        } else if (rest.startsWith(u"hh")) {
            out += twelveHours ? QStringLiteral("hh") : QStringLiteral("HH");
            i += 2;
            afterHour = true;
        } else if (rest.startsWith(u"mm") || rest.startsWith(u"nn")) {
            // "nn" means minutes wherever it stands, so a format can name them without an hour
            // before.
            out += afterHour || rest.front() == u'n' ? QStringLiteral("mm") : QStringLiteral("MM");
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            out += QStringLiteral("dd");
            i += 2;
            afterHour = false;
        } else if (rest.startsWith(u"ss")) {
            out += QStringLiteral("ss");
            i += 2;
        } else {
            // Taken from the original text to keep its case. Letters are quoted because Qt would
            // otherwise read some of them as format codes. Only the full tokens above are known: a
            // lone "d" comes out as the letter d.
            const QChar c = format[i];
            out += c.isLetter() ? QStringLiteral("'") + c + QStringLiteral("'") : QString(c);
            ++i;
        }
    }
    return out;
}

} // namespace

std::span<const FieldRuleEntry> LocalFieldRules()
{
    return LocalRules;
}

std::span<const FieldRuleEntry> CentralFieldRules()
{
    return CentralRules;
}

const FieldRuleEntry* FindFieldRule(std::span<const FieldRuleEntry> table, const QString& dataset, const QString& field)
{
    // A linear search over a short table. The pointer returned refers into the caller's table and
    // stays valid as long as that table; the two tables of this module last for the whole program.
    for (const FieldRuleEntry& e : table)
        if (dataset == QLatin1StringView(e.dataset) && field.compare(QLatin1StringView(e.field), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QString LocalDisplayFormat(const QString& dataset, const QString& field, FormatKind kind)
{
    const bool isDate = kind == FormatKind::Date || kind == FormatKind::DateTime;
    for (const FormatEntry& e : LocalFormats) {
        if (dataset != QLatin1StringView(e.dataset))
            continue;
        const QLatin1StringView listed(e.field);
        // "*" applies to date kinds alone, so a number in such a dataset goes on to the defaults
        // below.
        if ((listed == "*" && isDate) || field.compare(listed, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(e.format);
    }
    // Date-and-time fields get this too, so their time of day stays hidden unless a format is
    // listed for them.
    if (isDate)
        return QStringLiteral("yyyy-mm-dd");
    if (kind == FormatKind::Amount)
        return QString::fromUtf8(Zloty);
    // An empty format makes FormatDisplay show the plain text.
    return QString();
}

QString FormatDisplay(const QString& format, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (format.isEmpty())
        return TextAsText(value);
    // The first character tells a number pattern from a date pattern, so a number pattern must
    // begin with "#" or "0"; one led by other text would be taken for a date.
    if (format.startsWith(u'#') || format.startsWith(u'0')) {
        const std::optional<Money> amount = toMoney(value);
        if (!amount)
            return TextAsText(value);
        // The scan finds where the digits' pattern ends and counts the zeros after the point. For
        // "#,##0.00 zł" it stops at the blank, index 8, with two decimals, and " zł" is added
        // after the number. A "#" after the point adds no decimal.
        int end = 0;
        int decimals = 0;
        bool inFraction = false;
        for (; end < format.size(); ++end) {
            const QChar c = format[end];
            if (c == u'.')
                inFraction = true;
            else if (c == u'0' && inFraction)
                ++decimals;
            else if (c != u'#' && c != u',' && c != u'0')
                break;
        }
        QString number = amount->formatNumber(decimals);
        // A comma in the pattern asks for grouped thousands; without it the grouping blanks are
        // taken out. Only the pattern part is searched, so a comma in the suffix does not count.
        if (!format.left(end).contains(u','))
            number.remove(u' ');
        return number + format.mid(end);
    }
    // A text or number under a date pattern is shown as it is, even when the text holds a date.
    if (!isDateType(value))
        return TextAsText(value);
    const std::optional<QDateTime> dt = toDateTime(value);
    if (!dt)
        return TextAsText(value);
    // The locale is fixed to Polish so that the output does not depend on the computer's settings.
    return QLocale(QLocale::Polish, QLocale::Poland).toString(*dt, qtDateFormat(format));
}

} // namespace data
