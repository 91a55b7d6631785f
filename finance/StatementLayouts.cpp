/*
 * Turns the raw lines of a bank statement file into an ordered list of events: records to store,
 * lines to list or count, messages, and unreadable records. LayoutForChamber picks the reading
 * function by the chamber's code; that function makes a Reader, walks the lines from or around the
 * file's probe line, and hands back what the Reader gathered. The statementtext helpers parse
 * strictly and return an empty optional instead of a guessed value, which Reader::store turns into
 * an Unreadable event. Loops that can meet such an event end on it, so it is the last one in the
 * list. Fields are cut from the file's bytes and decoded only for texts, and nothing here shows a
 * message or writes to the database.
 */
#include "finance/StatementLayouts.h"

#include "app/CheckDigits.h"
#include "app/TextHelpers.h"
#include "platform/TextCodec.h"

namespace finance {

using app::GetDelimitedField;
using app::GetDelimitedFieldUnquoted;
using app::TrimStdString;
using Kind = StatementEvent::Kind;

// The check digits are computed over prefix and digits together and put in front, so a change in
// either part changes the start of the account. The length of the digits is not checked here;
// callers pad or measure them first.
QString VirtualAccountOf(const QString& prefix, const QString& digits)
{
    const QString body = prefix + digits;
    return app::NrbCheckDigits(body) + body;
}

namespace statementtext {

namespace {

// Empty text counts as not numeric, which is how missing fields end up rejected by the parsers
// below. Only ASCII 0 to 9 pass, so a sign or a space inside a number fails as well.
bool allDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The sign and the digits of a whole number; false when there are none or too many to hold.
bool splitSign(QByteArrayView text, bool& negative, QByteArrayView& digits)
{
    // The sign is returned apart from the digits because "-0" would lose it as a number: "-0,50"
    // must still come out negative. Callers build the absolute value first and negate last.
    negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    digits = text;
    // Fourteen digits leave room for the scaling done by the callers: with four decimal places
    // added the value stays below 10^18, and a qint64 holds about 9.2 * 10^18.
    return allDigits(digits) && digits.size() <= 14;
}

} // namespace

std::optional<QDate> isoDate(const QByteArray& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const QByteArrayView v(text);
    // The digits are checked before toInt, which would by itself accept a sign, as in "+3".
    if (!allDigits(v.sliced(0, 4)) || !allDigits(v.sliced(5, 2)) || !allDigits(v.sliced(8, 2)))
        return std::nullopt;
    const QDate date(v.sliced(0, 4).toInt(), v.sliced(5, 2).toInt(), v.sliced(8, 2).toInt());
    // Catches dates of the right shape that do not exist, such as "2023-02-30".
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> compactOrIsoDate(const QByteArray& text)
{
    // Eight characters are read as YYYYMMDD: "20240305" becomes "2024-03-05" and then passes the
    // same checks as any other date.
    if (text.size() == 8)
        return isoDate(text.left(4) + '-' + text.mid(4, 2) + '-' + text.mid(6, 2));
    return isoDate(text);
}

// Whole grosze without a separator: "15000" is 150.00 and "-250" is -2.50. Empty text or any
// separator gives no amount.
std::optional<Money> grosze(const QByteArray& text)
{
    bool negative = false;
    QByteArrayView digits;
    if (!splitSign(text, negative, digits))
        return std::nullopt;
    const qint64 cents = digits.toLongLong();
    return Money::fromCents(negative ? -cents : cents);
}

// One to four decimals after an optional comma. "12," and ",50" are both refused, since each side
// of a comma needs at least one digit.
std::optional<Money> decimalComma(const QByteArray& text)
{
    const qsizetype comma = text.indexOf(',');
    const QByteArray whole = comma < 0 ? text : text.left(comma);
    bool negative = false;
    QByteArrayView digits;
    if (!splitSign(whole, negative, digits))
        return std::nullopt;
    qint64 units = digits.toLongLong() * Money::Scale;
    if (comma >= 0) {
        const QByteArray decimals = text.mid(comma + 1);
        if (!allDigits(decimals) || decimals.size() > 4)
            return std::nullopt;
        // Padding on the right gives the decimals their place value: "5" becomes 5000 and "05"
        // becomes 0500, so "12,5" and "12,50" are equal.
        units += decimals.leftJustified(4, '0').toLongLong();
    }
    return Money::fromUnits(negative ? -units : units);
}

std::optional<Money> zlotyAndGrosze(const QByteArray& zloty, const QByteArray& groszeText)
{
    bool negative = false;
    QByteArrayView digits;
    // The grosze must be exactly two digits without a sign; the sign of the złoty part covers
    // both. "-3" and "07" make 307, then -307 grosze.
    if (!splitSign(zloty, negative, digits) || groszeText.size() != 2 || !allDigits(groszeText))
        return std::nullopt;
    const qint64 cents = digits.toLongLong() * 100 + groszeText.toInt();
    return Money::fromCents(negative ? -cents : cents);
}

// Drops leading zeros, then pads to six: "00000123" gives "000123". A number of more than six
// significant digits keeps its length, and a field that is empty or all zeros gives an empty
// result, which callers must test for.
QByteArray memberNumber(const QByteArray& field)
{
    qsizetype first = 0;
    while (first < field.size() && field[first] == '0')
        ++first;
    const QByteArray number = field.mid(first);
    if (number.isEmpty())
        return {};
    return number.rightJustified(6, '0');
}

QString unreadableDateText(int lineNumber, const QByteArray& text)
{
    // The line number is filled in first, so a "%1" that happens to stand in the file's text is
    // not taken for a placeholder.
    return QStringLiteral("Linia %1: „%2” nie jest poprawną datą.\nWyciąg nie został wczytany.")
        .arg(lineNumber)
        .arg(platform::textcodec::fromWindows1250(text));
}

QString unreadableAmountText(int lineNumber, const QByteArray& text)
{
    return QStringLiteral("Linia %1: „%2” nie jest poprawną kwotą.\nWyciąg nie został wczytany.")
        .arg(lineNumber)
        .arg(platform::textcodec::fromWindows1250(text));
}

} // namespace statementtext

namespace {

namespace st = statementtext;

const QString AccountMessage = QStringLiteral("Niepoprawny nr konta w wyciągu");
const QString StatementDateMessageSpaced = QStringLiteral("Błąd odczytu daty wyciągu\n Wstawniono: ");
const QString StatementDateMessage = QStringLiteral("Błąd odczytu daty wyciągu\nWstawniono: ");
// The CYŁ and YIW readers compare the file's header with these accounts; on any other header they
// return no events at all.
const QString ChamberAccountCyl = QStringLiteral("31847513684726951385274639");
const QString ChamberAccountYiw = QStringLiteral("74315826497315824693157842");

// Text of the file as the database can hold it: characters that Windows-1250 does not define
// become "?", so that the record is not lost for one odd byte.
QString decoded(const QByteArray& bytes)
{
    QString text = platform::textcodec::fromWindows1250(bytes);
    // The control codes U+0080 to U+009F are treated as undefined too. Letters that Windows-1250
    // keeps in those bytes are unaffected, as they decode to code points elsewhere, such as Š at
    // U+0160.
    for (QChar& c : text)
        if (c == QChar::ReplacementCharacter || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            c = u'?';
    return text;
}

bool isBlankLine(const QByteArray& line)
{
    return TrimStdString(line).isEmpty();
}

QByteArray removeAll(QByteArray text, char c)
{
    text.replace(QByteArray(1, c), QByteArray());
    return text;
}

// Collects the events of one layout run.
class Reader {
public:
    explicit Reader(const StatementContext& context) : m_context(context) {}

    // Line numbers in events count from 1, so callers pass their index plus one. A message is
    // pushed before the event of the record it concerns, and does not keep that record from being
    // stored.
    void message(int lineNumber, const QString& text) { push(Kind::Message, lineNumber, {}, text); }
    void listed(int lineNumber, const QByteArray& line, const QString& entry) { push(Kind::Listed, lineNumber, line, entry); }
    void counted(int lineNumber, const QByteArray& line) { push(Kind::Counted, lineNumber, line, {}); }
    void unreadable(int lineNumber, const QByteArray& line, const QString& text)
    {
        push(Kind::Unreadable, lineNumber, line, text);
    }
    // Stores the record; false when the date or the amount could not be read (the event says so).
    bool store(int lineNumber, const QByteArray& line, const QByteArray& dateText, std::optional<QDate> date,
               const QString& description, const QString& account, const QByteArray& amountText,
               std::optional<Money> amount, bool announce = true)
    {
        // The date is tested first, so a record with both values wrong reports the date only. A
        // failed record leaves a single Unreadable event and no Store event.
        if (!date) {
            unreadable(lineNumber, line, st::unreadableDateText(lineNumber, dateText));
            return false;
        }
        if (!amount) {
            unreadable(lineNumber, line, st::unreadableAmountText(lineNumber, amountText));
            return false;
        }
        StatementEvent e;
        e.kind = Kind::Store;
        e.lineNumber = lineNumber;
        e.line = line;
        e.date = *date;
        e.description = description;
        e.account = account;
        e.amount = *amount;
        e.announceStoreFailure = announce;
        m_events.push_back(std::move(e));
        return true;
    }
    QString account(const QByteArray& digits) const
    {
        return VirtualAccountOf(m_context.bankAccountPrefix, QString::fromLatin1(digits));
    }
    // The date of the whole statement from a header's text: today's, with the message, when empty.
    QByteArray statementDate(int lineNumber, const QByteArray& text, const QString& messageForm)
    {
        // Only an empty text is replaced by today's date. A wrong but non-empty one is passed on
        // unchanged and makes the first record that uses it unreadable.
        if (!text.isEmpty())
            return text;
        const QByteArray today = m_context.today.toString(Qt::ISODate).toLatin1();
        message(lineNumber, messageForm + QString::fromLatin1(today));
        return today;
    }
    // Looks at the last event only, so a loop must test it before pushing anything more; the loops
    // do so in their condition, and store is the last call of a pass.
    bool stopped() const { return !m_events.empty() && m_events.back().kind == Kind::Unreadable; }
    // Moves the events out, so it is to be called once, when the reading is over.
    StatementEvents take() { return std::move(m_events); }

private:
    void push(Kind kind, int lineNumber, const QByteArray& line, const QString& text)
    {
        StatementEvent e;
        e.kind = kind;
        e.lineNumber = lineNumber;
        e.line = line;
        e.text = text;
        m_events.push_back(std::move(e));
    }
    // Held by reference: the context must outlive the Reader, which holds because each Reader
    // lives only within one call that was given the context.
    const StatementContext& m_context;
    StatementEvents m_events;
};

// YYYYMMDD turned into YYYY-MM-DD; other lengths unchanged.
QByteArray compactToIso(const QByteArray& text)
{
    // Only the length is checked here; whether the parts are digits is left to isoDate. Empty text
    // stays empty, which statementDate relies on to notice a missing date.
    if (text.size() != 8)
        return text;
    return text.left(4) + '-' + text.mid(4, 2) + '-' + text.mid(6, 2);
}

// Form A of QEV: records marked "1".
void readQevA(const StatementFile& file, Reader& r)
{
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& line = file.lines[i];
        // Lines with another mark are passed over without an event, so they appear in no count or
        // list.
        if (isBlankLine(line) || GetDelimitedField(line, 1, ',') != "1")
            continue;
        const QByteArray dateText = compactToIso(GetDelimitedField(line, 10, ','));
        const QByteArray account = GetDelimitedFieldUnquoted(line, 7, ',');
        const QString description =
            decoded(GetDelimitedField(line, 11, ',')) + u' ' + decoded(GetDelimitedField(line, 12, ','));
        const QByteArray amountText = removeAll(GetDelimitedFieldUnquoted(line, 9, ','), '+');
        // The account is taken as the file gives it, not built from the prefix as in form B.
        r.store(i + 1, line, dateText, st::isoDate(dateText), description, QString::fromLatin1(account), amountText,
                st::grosze(amountText));
    }
}

// Form B of QEV: quoted transactions with their type.
void readQevB(const StatementFile& file, Reader& r)
{
    // Compared with raw bytes of the file, so the Polish text has to be in the file's code page
    // first.
    static const QByteArray credit = platform::textcodec::toWindows1250(u"Wpływ na rachunek");
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& original = file.lines[i];
        if (isBlankLine(original))
            continue;
        const QByteArray type = GetDelimitedFieldUnquoted(original, 3, ',');
        if (type == "Typ transakcji" || type == "Naliczenie odsetek")
            continue;
        // Credits carry one more column before the title: their title and amount are fields 6 and
        // 7, those of other types 5 and 6.
        const int shift = type == credit ? 1 : 0;
        QByteArray line = original;
        // Only commas between two quoted fields become "#", so a comma inside a title no longer
        // splits it: "a","b,c" turns into "a"#"b,c". The events keep the original line.
        line.replace("\",\"", "\"#\"");
        const QByteArray dateText = GetDelimitedFieldUnquoted(line, 2, '#');
        const QByteArray title = GetDelimitedFieldUnquoted(line, 5 + shift, '#');
        const qsizetype id = title.indexOf(": ID=");
        if (id < 0) {
            r.listed(i + 1, original, decoded(line));
            continue;
        }
        // Skips the five characters of ": ID=" and takes up to seven more, pads them to seven and
        // keeps the last six: "0012345" gives "012345", and a title ending in "1234" gives
        // "001234".
        const QByteArray number = title.mid(id + 5, 7).rightJustified(7, '0').right(6);
        const QByteArray field = GetDelimitedFieldUnquoted(line, 6 + shift, '#');
        // The amount is written with a full stop before the grosze ("+150.00").
        std::optional<Money> amount;
        const QByteArray stripped = removeAll(removeAll(removeAll(field, '"'), '.'), '+');
        const QByteArray plain = removeAll(field, '"');
        // Without a full stop third from the end the amount stays empty and the record is
        // unreadable; otherwise "150" would pass as 1.50. "+150.00" is stripped to "15000", which
        // is 150.00.
        if (plain.size() >= 3 && plain[plain.size() - 3] == '.')
            amount = st::grosze(stripped);
        r.store(i + 1, original, dateText, st::isoDate(dateText), decoded(removeAll(title, '\'')), r.account(number),
                field, amount);
    }
}

void readTrx(const StatementFile& file, Reader& r)
{
    QByteArray statementDate;
    for (int i = 0; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& asRead = file.lines[i];
        // The first line sets the date for the whole file, even when that line is blank or no
        // record. It is also read as a record below, so the loop starts at index 0 and not after
        // the probe line.
        if (statementDate.isEmpty())
            statementDate = r.statementDate(i + 1, compactToIso(GetDelimitedField(asRead, 2, ',')), StatementDateMessageSpaced);
        const QByteArray line = TrimStdString(asRead);
        if (line.isEmpty())
            continue;
        const QString description = decoded(asRead);
        if (GetDelimitedField(line, 1, ',') != "111") {
            r.listed(i + 1, asRead, description);
            continue;
        }
        // Searched in the line as read, and the five characters of the mark are skipped before the
        // number is cut as in form B of QEV.
        const qsizetype id = asRead.indexOf(",\"ID=");
        if (id < 0) {
            r.listed(i + 1, asRead, description);
            continue;
        }
        const QByteArray number = asRead.mid(id + 5, 7).rightJustified(7, '0').right(6);
        const QByteArray amountText = GetDelimitedField(line, 3, ',');
        r.store(i + 1, asRead, statementDate, st::isoDate(statementDate), description, r.account(number), amountText,
                st::grosze(amountText));
    }
}

void readFyh(const StatementFile& file, Reader& r)
{
    const QByteArray header = file.probeLine();
    // Without the "01" header the result is empty: no record, no message.
    if (GetDelimitedField(header, 1, ',') != "01")
        return;
    const QByteArray statementDate =
        r.statementDate(file.probeIndex + 1, compactToIso(GetDelimitedField(header, 2, ',')), StatementDateMessage);
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& line = file.lines[i];
        if (isBlankLine(line))
            continue;
        if (GetDelimitedField(line, 1, ',') != "02") {
            r.counted(i + 1, line);
            continue;
        }
        const QByteArray number = GetDelimitedField(line, 5, ',');
        QString account;
        // A number of another length is announced but still stored, with the field's own text as
        // the account.
        if (number.size() == 6) {
            account = r.account(number);
        } else {
            r.message(i + 1, AccountMessage);
            account = decoded(number);
        }
        const QByteArray amountText = GetDelimitedField(line, 6, ',');
        r.store(i + 1, line, statementDate, st::isoDate(statementDate), decoded(line), account, amountText,
                st::grosze(amountText));
    }
}

// Shared by NOJ and BVT, which differ only in the header field that holds the date.
void readNojForm(const StatementFile& file, Reader& r, int dateField)
{
    const QByteArray header = file.probeLine();
    if (GetDelimitedField(header, 1, '|') != "K")
        return;
    QByteArray dateText = GetDelimitedField(header, dateField, '|');
    // Here the day comes first: "05032024" becomes "2024-03-05". Other lengths go on unchanged and
    // fail in isoDate, unless empty.
    if (dateText.size() == 8)
        dateText = dateText.mid(4, 4) + '-' + dateText.mid(2, 2) + '-' + dateText.left(2);
    const QByteArray statementDate = r.statementDate(file.probeIndex + 1, dateText, StatementDateMessage);
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& line = file.lines[i];
        if (isBlankLine(line) || GetDelimitedField(line, 1, '|') == "S")
            continue;
        const QByteArray accountField = GetDelimitedField(line, 5, '|');
        // Only the length is tested, and the record is stored with the field as it stands; this
        // layout carries full accounts, so no prefix is added.
        if (accountField.size() != 26)
            r.message(i + 1, AccountMessage);
        QByteArray amountText = GetDelimitedField(line, 3, '|');
        std::optional<Money> amount;
        if (amountText.size() >= 3) {
            // Whatever character stands third from the end is taken for the decimal separator:
            // "150.00" becomes "150,00". Fields shorter than three characters have no amount and
            // end the reading.
            amountText[amountText.size() - 3] = ',';
            amount = st::decimalComma(amountText);
        }
        r.store(i + 1, line, statementDate, st::isoDate(statementDate), decoded(line), decoded(accountField),
                amountText, amount);
    }
}

void readCyl(const StatementFile& file, Reader& r)
{
    if (decoded(GetDelimitedFieldUnquoted(file.probeLine(), 1, ',')).toUpper() != QStringLiteral("RACHUNEK:") + ChamberAccountCyl)
        return;
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& line = file.lines[i];
        // A line holding nothing but the byte 127 is passed over like a blank one.
        if (line == QByteArray(1, char(127)) || isBlankLine(line) || GetDelimitedFieldUnquoted(line, 2, ',') == "I")
            continue;
        const QByteArray dateText = GetDelimitedFieldUnquoted(line, 5, ',');
        const QByteArray member = GetDelimitedField(line, 8, ',');
        QString account;
        // The field still has its quotes, so the offsets count them. The six digits of the member
        // start at offset 7 in the short form and at 11 in the long one.
        if (member.size() == 14) {
            account = r.account(member.mid(7, 6));
        } else if (member.size() == 20) {
            account = r.account(member.mid(11, 6));
        } else {
            r.message(i + 1, AccountMessage);
            account = decoded(member);
        }
        // The comma of the amount also separates fields, so a quoted "150,00" arrives split in
        // two. Joining the halves restores it, and the outer quotes are cut off next.
        const QByteArray joined = GetDelimitedField(line, 6, ',') + ',' + GetDelimitedField(line, 7, ',');
        const QByteArray amountText = joined.mid(1, joined.size() - 2);
        r.store(i + 1, line, dateText, st::isoDate(dateText), decoded(line), account, joined,
                st::decimalComma(amountText));
    }
}

void readKyt(const StatementFile& file, Reader& r)
{
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& line = file.lines[i];
        if (isBlankLine(line) || GetDelimitedFieldUnquoted(line, 2, ',') == "I")
            continue;
        const QByteArray dateText = GetDelimitedFieldUnquoted(line, 5, ',');
        const QString description = decoded(line);
        const QByteArray field = GetDelimitedFieldUnquoted(line, 8, ',');
        const QByteArray number = st::memberNumber(field);
        // A member number that is missing or all zeros gives no account to post to, so the line is
        // listed and reading goes on.
        if (number.isEmpty()) {
            r.listed(i + 1, line, description);
            continue;
        }
        QString account;
        if (number.size() == 6) {
            account = r.account(number);
        } else {
            // A longer number is kept as the member number it is, without the file's leading zeros.
            r.message(i + 1, AccountMessage);
            account = decoded(number);
        }
        // Złoty and grosze are separate fields here and are joined with a comma only for the text
        // of an error.
        const QByteArray zloty = removeAll(GetDelimitedFieldUnquoted(line, 6, ','), '"');
        const QByteArray groszeText = removeAll(GetDelimitedFieldUnquoted(line, 7, ','), '"');
        r.store(i + 1, line, dateText, st::isoDate(dateText), description, account, zloty + ',' + groszeText,
                st::zlotyAndGrosze(zloty, groszeText));
    }
}

void readYiw(const StatementFile& file, Reader& r)
{
    if (decoded(GetDelimitedField(file.probeLine(), 1, ',')).toUpper() != QStringLiteral("\"RACHUNEK:") + ChamberAccountYiw)
        return;
    // Fields of this layout are wrapped in doubled quotes, two characters on each side. Anything
    // shorter than four characters cannot hold both pairs and counts as empty.
    const auto inner = [](const QByteArray& text) { return text.size() >= 4 ? text.mid(2, text.size() - 4) : QByteArray(); };
    for (int i = file.probeIndex + 1; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& line = file.lines[i];
        if (isBlankLine(line) || GetDelimitedField(line, 2, ',') == "\"\"I\"\"")
            continue;
        const QString description = decoded(line);
        const QByteArray dateText = GetDelimitedField(line, 5, ',').mid(2, 10);
        const QByteArray number = st::memberNumber(inner(GetDelimitedField(line, 8, ',')));
        if (number.isEmpty()) {
            r.listed(i + 1, line, description);
            continue;
        }
        // The pairs of quotes stand at the outer ends of the two halves, so they can be removed
        // only after joining: ""150 and 00"" give 150,00.
        const QByteArray amountText = inner(GetDelimitedField(line, 6, ',') + ',' + GetDelimitedField(line, 7, ','));
        r.store(i + 1, line, dateText, st::isoDate(dateText), description, r.account(number), amountText,
                st::decimalComma(amountText));
    }
}

void readJox(const StatementFile& file, Reader& r)
{
    const QByteArray probe = file.probeLine();
    if (GetDelimitedField(probe, 1, ',') != "111")
        return;
    const QByteArray statementDate =
        r.statementDate(file.probeIndex + 1, compactToIso(GetDelimitedField(probe, 2, ',')), StatementDateMessageSpaced);
    // The probe line is a record itself, besides giving the date, so the loop starts at the top of
    // the file.
    for (int i = 0; i < file.lines.size() && !r.stopped(); ++i) {
        const QByteArray& asRead = file.lines[i];
        const QByteArray line = TrimStdString(asRead);
        if (line.isEmpty())
            continue;
        if (GetDelimitedField(line, 1, ',') != "111") {
            r.counted(i + 1, asRead);
            continue;
        }
        // Counted from the end of the trimmed line, since trailing blanks would shift the cut. The
        // number is taken from the fifth character of that tail, before its first comma.
        const QByteArray number = GetDelimitedField(line.right(13), 1, ',').mid(4, 7);
        QString account;
        if (number.size() == 7) {
            account = r.account(number);
        } else {
            r.message(i + 1, AccountMessage);
            account = decoded(number);
        }
        const QByteArray amountText = GetDelimitedField(line, 3, ',');
        r.store(i + 1, asRead, statementDate, st::isoDate(statementDate), decoded(asRead), account, amountText,
                st::grosze(amountText));
    }
}

void readVag(const StatementFile& file, Reader& r)
{
    // Needs no test of stopped(): store is called only with a date and an amount already parsed,
    // so no Unreadable event can arise.
    for (int i = file.probeIndex + 1; i < file.lines.size(); ++i) {
        const QByteArray& line = file.lines[i];
        if (isBlankLine(line) || GetDelimitedFieldUnquoted(line, 1, ',') != "02")
            continue;
        const QByteArray raw = GetDelimitedFieldUnquoted(line, 3, ',');
        const QByteArray dateText = raw.left(4) + '-' + raw.mid(4, 2) + '-' + raw.mid(6, 2);
        const QString description = decoded(line);
        QByteArray number = GetDelimitedFieldUnquoted(line, 7, ',');
        // Keeps the last six characters of a longer number and pads a shorter one: "00012345"
        // gives "012345", "123" gives "000123".
        number = number.size() > 6 ? number.right(6) : number.rightJustified(6, '0');
        const QByteArray amountText = removeAll(GetDelimitedFieldUnquoted(line, 4, ','), '"');
        // The length is tested on the raw field because dateText uses its first eight characters
        // only, so a longer field would otherwise pass as a valid date.
        const std::optional<QDate> date = raw.size() == 8 ? st::isoDate(dateText) : std::nullopt;
        const std::optional<Money> amount = st::grosze(amountText);
        // Unlike in the other layouts, a bad date or amount only lists the line, and the rest of
        // the file is still read.
        if (!date || !amount) {
            r.listed(i + 1, line, description);
            continue;
        }
        // The last argument turns off announceStoreFailure, which the other layouts leave on.
        r.store(i + 1, line, dateText, date, description, r.account(number), amountText, amount, false);
    }
}

} // namespace

StatementEvents ReadQev(const StatementFile& file, const StatementContext& context)
{
    Reader r(context);
    // The first field of the probe line tells the two forms apart: "0" means form A, anything else
    // form B.
    if (GetDelimitedField(file.probeLine(), 1, ',') == "0")
        readQevA(file, r);
    else
        readQevB(file, r);
    return r.take();
}

// Gives each layout the same signature, so that all fit the table in LayoutForChamber; a new
// layout needs a line here and an entry there.
#define FINANCE_LAYOUT(Name, body)                                                                                    \
    StatementEvents Name(const StatementFile& file, const StatementContext& context)                                 \
    {                                                                                                                 \
        Reader r(context);                                                                                            \
        body;                                                                                                         \
        return r.take();                                                                                              \
    }

FINANCE_LAYOUT(ReadTrx, readTrx(file, r))
FINANCE_LAYOUT(ReadFyh, readFyh(file, r))
FINANCE_LAYOUT(ReadNoj, readNojForm(file, r, 2))
FINANCE_LAYOUT(ReadBvt, readNojForm(file, r, 3))
FINANCE_LAYOUT(ReadCyl, readCyl(file, r))
FINANCE_LAYOUT(ReadKyt, readKyt(file, r))
FINANCE_LAYOUT(ReadYiw, readYiw(file, r))
FINANCE_LAYOUT(ReadJox, readJox(file, r))
FINANCE_LAYOUT(ReadVag, readVag(file, r))
#undef FINANCE_LAYOUT

StatementLayout LayoutForChamber(const QString& code)
{
    static const struct {
        const char16_t* code;
        StatementLayout layout;
    } layouts[] = {
        {u"QEV", ReadQev}, {u"TRX", ReadTrx}, {u"FYH", ReadFyh}, {u"NOJ", ReadNoj}, {u"BVT", ReadBvt},
        {u"CYŁ", ReadCyl}, {u"KYT", ReadKyt}, {u"YIW", ReadYiw}, {u"JOX", ReadJox}, {u"VAG", ReadVag},
    };
    // The code must match exactly, including case and the Polish letter in "CYŁ". An unknown code
    // gives a null layout, which the caller has to test before calling it.
    for (const auto& l : layouts)
        if (code == QStringView(l.code))
            return l.layout;
    return nullptr;
}

} // namespace finance
