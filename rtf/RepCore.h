#pragma once

// Shared ground of the template engine: the value types of the template language, the engine's
// exceptions, the process's number and date formats, and the conversions between values and text.

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <cstdint>
#include <exception>

class QDate;

enum TRepDataType : std::uint8_t {
    ekdtUnknown = 0,
    ekdtString = 1,
    ekdtNumber = 2,
    ekdtBoolean = 3,
    ekdtDateTime = 4,
};

QString DataTypeText(TRepDataType type);
int DataTypeNumber(TRepDataType type);     // String 0, Number 1, Boolean 2, DateTime 3, Unknown -1
TRepDataType DataTypeFromNumber(int number);

// The engine's base exception; every failure of the engine derives from it and carries only its
// English message.
class ERepException : public std::exception {
public:
    explicit ERepException(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define REP_EXCEPTION_CLASS(Name)                                                                  \
    class Name : public ERepException {                                                            \
    public:                                                                                        \
        using ERepException::ERepException;                                                        \
    };
REP_EXCEPTION_CLASS(EBadRtfFormat)
REP_EXCEPTION_CLASS(EIOError)
REP_EXCEPTION_CLASS(EIllegalScanUse)
REP_EXCEPTION_CLASS(EIllegalFunctionUse)
REP_EXCEPTION_CLASS(EIllegalIFUse)
// Conversions of text to numbers, dates and times that fail.
REP_EXCEPTION_CLASS(EConvertError)
// A number result that is infinite or not a number.
REP_EXCEPTION_CLASS(EOverflow)
REP_EXCEPTION_CLASS(EInvalidOp)
#undef REP_EXCEPTION_CLASS

// The process's number and date formats the engine writes and reads with. The program sets the
// short date format to "yyyy-mm-dd" at start-up; format letters are those of FormatDateTime below.
struct TRepFormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar(0x00A0);
    QChar dateSeparator = QLatin1Char('-');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString currencyString = QStringLiteral("zł");
    int currencyDecimals = 2;
    int currencyFormat = 3;          // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int negCurrencyFormat = 8;       // 8 "-1 $"
};
TRepFormatSettings& RepFormat();

// A text made on the stack for the short values the engine formats (dates, numbers, field texts).
using TRepTextBuffer = QVarLengthArray<QChar, 64>;

namespace rep {

// Powers of ten: whole numbers up to 10^19, and long doubles up to 10^27 (all exact in its 64-bit
// mantissa).
inline constexpr std::uint64_t kPow10u[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL,
    10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL,
    10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};
inline constexpr long double kPow10l[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                            1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                            1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// Number to text as the engine stores it: 15 significant digits, general form (scientific only for
// very large or very small values), "E" exponent. The decimal separator given is used.
QString FloatToText(long double value, QChar decimalSeparator = QLatin1Char('.'));
// The value that FloatToText's text reads back as; raises EOverflow or EInvalidOp for infinite
// and NaN values. Makes no heap allocation.
long double NormalizeFloat(long double value);
// The same, always through the text form (the reference the quick path is checked against).
long double NormalizeFloatByText(long double value);
// A non-negative number in fixed form with the given count of decimals and "." (as
// QString::number(value, 'f', decimals) writes it: the exact value rounded half up). Amounts take a
// quick path without allocation; FixedDigitsByText is the reference it is checked against.
void FixedDigits(double value, int decimals, QVarLengthArray<char, 64>& out);
QString FixedDigitsByText(double value, int decimals);
// The value NormalizeFloat gives for a double, as a whole number of units 10^-k: |value| reads back
// as digits / 10^k. Made in integers; false where that does not decide it (zero, exact ties, values
// below 1e-7 or from 1e15 on), and NormalizeFloat answers there.
bool NormalizedDecimal(double value, std::uint64_t& digits, int& k);
// For such a decimal, what FixedDigits gives for the double nearest the value it reads back as,
// without making that value; false where integers do not decide it (the discarded digits exactly
// a half, too many digits), and nothing is written then.
bool NormalizedFixedDigits(std::uint64_t digits, int k, int decimals, QVarLengthArray<char, 64>& out);
// The same as a whole number of units 10^-decimals.
bool NormalizedFixedUnits(std::uint64_t digits, int k, int decimals, std::uint64_t& units);
// For a double whose 15-significant-digit form has no more than the given decimals (an amount, as
// a rule): that form of its magnitude as a whole number of units 10^-decimals, below limit (at most
// 10^15), found with one multiplication. False where this does not decide (more decimals, too
// large, too small, not finite); zero gives 0 units.
bool ShortDecimalUnits(double value, int decimals, std::uint64_t limit, std::uint64_t& units);
// Strict text to number: optional blanks around, sign, digits, one decimal separator, exponent.
// With dotAlso, "." is read as the decimal separator too.
bool TryTextToFloat(QStringView text, QChar decimalSeparator, long double& value, bool dotAlso = false);
long double TextToFloat(QStringView text, QChar decimalSeparator);   // EConvertError
qint64 TextToInt64(QStringView text);                                  // EConvertError
bool TryTextToInt64(QStringView text, qint64& value);

// Date-time values are days since 1899-12-30, the time of day as the fraction.
double EncodeDate(int year, int month, int day);                       // EConvertError
double EncodeTime(int hour, int minute, int second, int msec);         // EConvertError
double EncodeDate(const QDate& date);                                  // as EncodeDate(y, m, d)
double EncodeDateTime(double date, double time);
void DecodeDate(double value, int& year, int& month, int& day);
void DecodeTime(double value, int& hour, int& minute, int& second, int& msec);
// The value rounded to whole milliseconds (what a date-time literal keeps).
double NormalizeDateTime(double value);

QString DateToLiteral(double value);
QString DateTimeToLiteral(double value);
double LiteralToDate(const QString& text);
double LiteralToDateTime(const QString& text);
QString DateLiteralToText(const QString& text);

// Formatting with format letters: yyyy yy m mm d dd h hh n nn s ss z zzz, "c" for the general
// date-time form, quoted literals; everything else is copied.
QString FormatDateTime(const QString& format, double value);
// The same, appended to a buffer.
void AppendDateTime(const QString& format, double value, TRepTextBuffer& out);
// Whether a date format is a four-digit year, a two-digit month and a two-digit day in that order
// with one character between them (as "yyyy-mm-dd"), with the two characters FormatDateTime writes
// between them.
bool YearMonthDayForm(const QString& format, QChar& first, QChar& second);
QString DateToText(double value);        // short date format
QString TimeToText(double value);        // long time format
QString DateTimeToText(double value);    // short date, a blank, long time; time left out at midnight
double TextToDate(const QString& text);
double TextToDateTime(const QString& text);
double TextToTime(const QString& text);

// Appends a run of ASCII digits with the separator between groups of three, counted from the
// right; a null separator appends the digits ungrouped. Out is a QString or a QVarLengthArray<QChar>.
template <typename Out>
void AppendGroupedDigits(const char* digits, qsizetype count, QChar separator, Out& out)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (!separator.isNull() && i > 0 && (count - i) % 3 == 0)
            out.append(separator);
        out.append(QLatin1Char(digits[i]));
    }
}

// Float formatting with a format text ("0", "#", ".", ",", exponents, quoted literals, sections).
QString FormatFloat(const QString& format, long double value);

// printf-style formatting of any length (numbers with "." as decimal point).
QString FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Current date and time.
double Now();

} // namespace rep
