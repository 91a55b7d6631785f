#include "app/TextHelpers.h"

#include "platform/Money.h"

#include <algorithm>

namespace app {

QByteArray GetDelimitedField(const QByteArray& line, int n, char separator)
{
    // The line is taken as ending in a separator; the fields are the texts before each separator.
    QByteArray closed = line;
    if (!closed.endsWith(separator))
        closed += separator;
    const QList<QByteArray> fields = closed.split(separator);
    // split() leaves an empty piece after the closing separator: it is no field.
    if (n < 1 || n >= fields.size())
        return {};
    return fields[n - 1];
}

QByteArray GetDelimitedFieldUnquoted(const QByteArray& line, int n, char separator)
{
    const QByteArray field = GetDelimitedField(line, n, separator);
    if (field.size() >= 2 && field.startsWith('"') && field.endsWith('"'))
        return field.mid(1, field.size() - 2);
    return field;
}

QByteArray TrimStdString(const QByteArray& text)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QByteArray RightStdString(const QByteArray& text, int n)
{
    if (n <= 0)
        return {};
    return text.right(n);
}

QString RemoveSpaces(const QString& text)
{
    QString result = text;
    result.remove(u' ');
    return result;
}

int CharPos(QChar c, const QString& text)
{
    return static_cast<int>(text.indexOf(c)) + 1;
}

QString ReplaceFirst(const QString& text, const QString& searched, const QString& replacement)
{
    if (searched.isEmpty())
        return text;
    const qsizetype at = text.indexOf(searched);
    if (at < 0)
        return text;
    QString result = text;
    result.replace(at, searched.size(), replacement);
    return result;
}

QString ReplaceAll(const QString& text, const QString& searched, const QString& replacement)
{
    if (searched == replacement || searched.isEmpty())
        return text;
    QString result = text;
    if (replacement.contains(searched)) {
        // Rescanning would find the searched text in its own replacement for ever.
        result.replace(searched, replacement);
        return result;
    }
    // Each pass would start again from the beginning; everything before the last replacement,
    // less the searched text's length, held no occurrence, so the search resumes there.
    // Some pairs ("ab" by "bbaa") make every replacement form new occurrences and the text grow
    // without a useful end; past a generous bound the rest is replaced in one pass.
    const qsizetype growthLimit = 16 * text.size() + 4096;
    qsizetype at = result.indexOf(searched);
    while (at >= 0) {
        if (result.size() > growthLimit) {
            result.replace(searched, replacement);
            break;
        }
        result.replace(at, searched.size(), replacement);
        at = result.indexOf(searched, qMax<qsizetype>(0, at - searched.size() + 1));
    }
    return result;
}

QString StripQuotesAndCommas(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    QString result = text.mid(first, last - first);
    while (!result.isEmpty()) {
        const QChar head = result.front();
        const QChar tail = result.back();
        if (head == u',' || head == u'\'')
            result.remove(0, 1);
        else if (tail == u'\'' || tail == u',')
            result.chop(1);
        else
            break;
    }
    result.replace(u'\n', u' ');
    return result;
}

QStringList SplitToVector(const QString& text, QChar delimiter)
{
    QStringList pieces = text.split(delimiter, Qt::KeepEmptyParts);
    if (pieces.size() > 1 && pieces.back().isEmpty())
        pieces.removeLast();
    return pieces;
}

QString SqlDateLiteral(const QString& dateText, bool central)
{
    // Callers put the local form between quotes; a quote in the text must not end either literal.
    QString quoted = dateText;
    quoted.replace(u'\'', QStringLiteral("''"));
    if (!central)
        return quoted;
    return QStringLiteral("to_date('") + quoted + QStringLiteral("','YYYY-MM-DD')");
}

bool IsEmailPartValid(const QString& text)
{
    for (const QChar c : text) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && !isAsciiDigit(c) && c != u'_' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

bool IsEmailValid(const QString& text)
{
    const int at = CharPos(u'@', text);
    if (at == 0)
        return false;
    const QString local = text.left(at - 1);
    const QString domain = text.mid(at);
    if (local.isEmpty() || domain.size() <= 3)
        return false;
    const int dot = CharPos(u'.', domain);
    if (dot <= 1 || dot > domain.size() - 2)
        return false;
    return IsEmailPartValid(local) && IsEmailPartValid(domain);
}

bool IsPostcodeValid(const QString& text)
{
    if (text.size() <= 5)
        return false;
    for (int i : {0, 1, 3, 4, 5}) {
        if (!isAsciiDigit(text[i]))
            return false;
    }
    return text[2] == u'-';
}

bool isAsciiDigits(const QString& text)
{
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

int TypedDigits(const QString& text)
{
    return int(std::count_if(text.begin(), text.end(), isAsciiDigit));
}

bool PartlyTyped(const QString& text, int places)
{
    const int typed = TypedDigits(text);
    return typed > 0 && typed < places;
}

bool NoPostcode(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'-' || c == u'_' || c.isSpace(); });
}

QString StoredPostcode(const QString& shown)
{
    if (NoPostcode(shown))
        return QString();
    QString stored = shown;
    return stored.remove(u'_');
}

std::optional<qint64> WholeNumberOf(const QVariant& value)
{
    using platform::Money;
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    std::optional<Money> amount;
    if (value.metaType() == QMetaType::fromType<Money>()) {
        amount = value.value<Money>();
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return value.toLongLong();
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Within the 64-bit range, and with no fraction.
            if (!(d > -9.2e18 && d < 9.2e18) || static_cast<double>(static_cast<qint64>(d)) != d)
                return std::nullopt;
            return static_cast<qint64>(d);
        }
        default: {
            QString text = value.toString().trimmed();
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (ok)
                return n;
            // One decimal mark at most, with digits after it; zeros after it say nothing of the
            // number, however many the column's scale writes.
            const qsizetype marks = text.count(u'.') + text.count(u',');
            const qsizetype mark = std::max(text.indexOf(u'.'), text.indexOf(u','));
            if (marks > 1 || (marks == 1 && (mark + 1 >= text.size() || !isAsciiDigit(text[mark + 1]))))
                return std::nullopt;
            if (marks == 1) {
                while (text.endsWith(u'0'))
                    text.chop(1);
                if (text.endsWith(u'.') || text.endsWith(u','))
                    text.chop(1);
            }
            amount = Money::parse(text);
            break;
        }
        }
    }
    if (!amount || amount->units() % Money::Scale != 0)
        return std::nullopt;
    return amount->units() / Money::Scale;
}

} // namespace app
