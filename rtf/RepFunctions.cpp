// Evaluation of the built-in functions and operators of the template language.

#include "rtf/RepEvaluator.h"
#include "rtf/RepParser.h"

#include <cmath>
#include <cstdio>

namespace rep {

// The field's type is asked from its dataset on each call, while a variable answers for itself.
// Any other kind of argument is unknown, and the checks below turn that into an "unknown type" or
// "type expected" message.
TRepDataType ArgDataType(const TRepArg& arg)
{
    switch (arg.kind) {
    case TRepArg::Field: return FieldDataType(arg.dataSet->FieldType(arg.field));
    case TRepArg::Variable: return arg.variable->DataType();
    default: return ekdtUnknown;
    }
}

namespace {

// The read functions below take whatever is not a field to be a variable and go straight to
// a.variable, so this test has to come before them.
bool isValue(const TRepArg& a)
{
    return a.kind == TRepArg::Variable || a.kind == TRepArg::Field;
}

// The expression is appended at the very end, so a message passed in has to stop where the
// expression text can follow, as in "..., expression ".
[[noreturn]] void fail(const QString& message, const QString& expression)
{
    throw ERepException(message + expression);
}

// Used for an argument that must be an identifier, of a variable or a dataset, and is not. The
// exception type differs from that of fail(), and the message has to contain the expression
// already.
[[noreturn]] void illegal(const QString& message)
{
    throw EIllegalFunctionUse(message);
}

// How a field's number is read: whole numbers as integers, currency as its ten-thousandths, any
// other field as its floating-point value.
enum class NumberRead { Whole, Currency, Float };

// The default also takes in text and date fields. Their number is then whatever the dataset's own
// AsFloat makes of them, which is why FieldDecimal tests for a real Float field once more.
NumberRead numberReadOf(TRepFieldType type)
{
    switch (type) {
    case TRepFieldType::Smallint: case TRepFieldType::Integer: case TRepFieldType::Word:
    case TRepFieldType::AutoInc: case TRepFieldType::Largeint:
        return NumberRead::Whole;
    case TRepFieldType::Currency:
        return NumberRead::Currency;
    default:
        return NumberRead::Float;
    }
}

// A number as its text would read back: a field's typed value, or a variable's number.
long double readNumber(const TRepArg& a)
{
    if (a.kind == TRepArg::Field) {
        TRepDataSet* ds = a.dataSet;
        const TRepFieldType type = ds->FieldType(a.field);
        const NumberRead read = numberReadOf(type);
        // the decimal of a double or of currency, without the text's conversion
        if (TRepDecimal decimal; read != NumberRead::Whole && FieldDecimal(*ds, a.field, type, decimal))
            return DecimalValue(decimal);
        // Reached for whole numbers, and for currency and floating-point fields that FieldDecimal
        // turned down. Currency comes as ten-thousandths, so 123456 is divided to give 12.3456.
        switch (read) {
        case NumberRead::Whole:
            return NormalizeFloat(static_cast<long double>(ds->AsInteger(a.field)));
        case NumberRead::Currency:
            return NormalizeFloat(static_cast<long double>(ds->AsCurrency(a.field)) / 10000.0L);
        case NumberRead::Float:
            return NormalizeFloat(ds->AsFloat(a.field));
        }
    }
    // The variable's ready normalized number is preferred. Only when it has none to give is its
    // value read with AsFloat and normalized here.
    if (long double value = 0; a.variable->NormalizedNumber(value))
        return value;
    return NormalizeFloat(a.variable->AsFloat());
}

QString readText(const TRepArg& a)
{
    return a.kind == TRepArg::Field ? a.dataSet->AsText(a.field) : a.variable->AsString();
}

// The report is passed along because its texts for true and false decide what a stored boolean
// reads back as, so the result can differ from the raw value.
bool readBool(TRepBaseReport& report, const TRepArg& a)
{
    const bool value = a.kind == TRepArg::Field ? a.dataSet->AsBoolean(a.field) : a.variable->AsBoolean();
    // as the value reads back from a variable holding it
    return BooleanReadsBackAs(&report, value);
}

// Fields and variables pass through the same normalization, so comparisons and date arithmetic see
// both in the same form.
double readDateTime(const TRepArg& a)
{
    return NormalizeDateTime(a.kind == TRepArg::Field ? a.dataSet->AsDateTime(a.field) : a.variable->AsDateTime());
}

qint64 readInteger(const TRepArg& a)
{
    const long double v = readNumber(a);
    // A whole number below 1e15 in size fits a qint64 and can be cast directly. A fraction or a
    // larger number goes through its text instead, so TextToInt64 decides the outcome and an
    // out-of-range cast cannot occur.
    if (v == std::trunc(v) && std::fabs(v) < 1e15L)
        return static_cast<qint64>(v);
    return TextToInt64(FloatToText(v));
}

// Copies a field or variable into the target with its own type; false for an unknown type.
bool copyTyped(TRepBaseReport& report, const TRepArg& a, TRepReportVariable& target)
{
    // The type of the source picks the setter, whatever the target held before. The value is read
    // before the setter runs, which matters when source and target are the same variable, as in x
    // := x.
    switch (ArgDataType(a)) {
    case ekdtString: target.SetAsString(readText(a)); return true;
    case ekdtNumber: target.SetAsFloat(readNumber(a)); return true;
    case ekdtBoolean: target.SetAsBoolean(readBool(report, a)); return true;
    case ekdtDateTime: target.SetAsDateTime(readDateTime(a)); return true;
    default: return false;
    }
}

bool argFits(const TRepArg& a, TRepDataType type)
{
    return isValue(a) && ArgDataType(a) == type;
}

// The messages are made only when the argument does not fit.
void checkArg(const TRepArg& a, TRepDataType type, const QString& unknown, const QString& expected, const QString& expr)
{
    if (!isValue(a))
        fail(unknown, expr);
    // A field or variable whose own type is unknown also ends here, with the "expected" message,
    // because isValue looks only at the kind of the argument.
    if (ArgDataType(a) != type)
        fail(expected, expr);
}

// The plain character texts become QStrings only after the argument has failed the test, so an
// argument that fits costs no string building when this runs for every record.
void checkArg(const TRepArg& a, TRepDataType type, const char* unknown, const char* expected, const QString& expr)
{
    if (!argFits(a, type))
        checkArg(a, type, QString::fromUtf8(unknown), QString::fromUtf8(expected), expr);
}

QString quotedName(const char* name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// The one operand of a function: "Operand type unknown. Function "NAME", ..." and
// "Operand of <kind> type expected. Function "NAME", ...".
void checkSingle(const TRepArg& a, TRepDataType type, int id, const char* kind, const QString& expr)
{
    // The early return keeps the function name and both messages from being put together for an
    // operand that fits. The two checks below follow the same pattern.
    if (argFits(a, type))
        return;
    const QString name = quotedName(BuiltinFunction(id)->name);
    checkArg(a, type, QStringLiteral("Operand type unknown. Function ") + name + QStringLiteral(", expression "),
             QStringLiteral("Operand of ") + QLatin1String(kind) + QStringLiteral(" type expected. Function ") + name
                 + QStringLiteral(", expression "),
             expr);
}

// First operand of STR, ROUND, POWER and INTPOWER.
void checkFirstNumber(const TRepArg& a, const char* name, const QString& expr)
{
    if (argFits(a, ekdtNumber))
        return;
    checkArg(a, ekdtNumber,
             QStringLiteral("First operand type unknown. Functions ") + quotedName(name) + QStringLiteral(", expression "),
             QStringLiteral("First operand of numeric type expected in function ") + quotedName(name)
                 + QStringLiteral(", expression "),
             expr);
}

// Second operand of STR, FORMATFLOAT, ROUND, POWER and INTPOWER.
void checkSecondNumber(const TRepArg& a, const char* name, const char* kind, const QString& expr)
{
    if (argFits(a, ekdtNumber))
        return;
    checkArg(a, ekdtNumber,
             QStringLiteral("Second operand type unknown. Function ") + quotedName(name) + QStringLiteral(", expression "),
             QStringLiteral("Second operand of ") + QLatin1String(kind) + QStringLiteral(" type expected in functions ")
                 + quotedName(name) + QStringLiteral(", expression "),
             expr);
}

// The names carry their own quotes and go into the messages as they are. An id that is not listed
// gives a quoted question mark.
const char* operatorName(int id)
{
    switch (id) {
    case repfn::AND: return "\"&&\"";
    case repfn::OR: return "\"||\"";
    case repfn::LTEQ: return "\"<=\"";
    case repfn::GTEQ: return "\">=\"";
    case repfn::NOTEQ: return "\"not equal\"";
    case repfn::UMINUS: return "unary \"-\"";
    case repfn::UPLUS: return "unary \"+\"";
    case repfn::NOT: return "not \"!\"";
    case repfn::MULT: return "\"*\"";
    case repfn::DIV: return "\"/\"";
    case repfn::PERCENT: return "\"%\"";
    case repfn::ADD: return "\"+\"";
    case repfn::SUB: return "\"-\"";
    case repfn::GT: return "\">\"";
    case repfn::LT: return "\"<\"";
    case repfn::EQ: return "\"=\"";
    default: return "\"?\"";
    }
}

[[noreturn]] void operandUnknown(int id, const QString& expr)
{
    fail(QStringLiteral("Operand type unknown. Operation ") + QLatin1String(operatorName(id))
             + QStringLiteral(", expression "),
         expr);
}

// For operands whose types are known but do not go together under this operator. operandUnknown is
// for an operand that is no field or variable, or whose type cannot be told.
[[noreturn]] void operandMismatch(int id, const QString& expr)
{
    fail(QStringLiteral("Operator/operand type mismatch. Operation ") + QLatin1String(operatorName(id))
             + QStringLiteral(", expression "),
         expr);
}

// Anything but the five named ids is treated as ">=", so callers may pass only the six comparison
// ids, as EvaluateBuiltin does.
template <typename T>
bool compareValues(int id, const T& l, const T& r)
{
    switch (id) {
    case repfn::EQ: return l == r;
    case repfn::NOTEQ: return l != r;
    case repfn::LT: return l < r;
    case repfn::GT: return l > r;
    case repfn::LTEQ: return l <= r;
    default: return l >= r;
    }
}

// Operators get their right operand first. For 3 < 5, args[0] is 5 and args[1] is 3, so l = 3, r =
// 5 and the result is true. Swapping the two would turn "<" and ">" around without any error.
void compare(TRepBaseReport& report, int id, const TRepArg* args, const QString& expr, TRepReportVariable* result)
{
    const TRepArg& r = args[0];
    const TRepArg& l = args[1];
    if (!isValue(r) || !isValue(l))
        operandUnknown(id, expr);
    const TRepDataType type = ArgDataType(l);
    // Both sides must have the same type. Nothing is converted, so comparing a number with a
    // string is an error even when the string holds digits.
    if (type != ArgDataType(r))
        operandMismatch(id, expr);
    bool value = false;
    switch (type) {
    case ekdtString: value = compareValues(id, readText(l), readText(r)); break;
    case ekdtNumber: value = compareValues(id, readNumber(l), readNumber(r)); break;
    case ekdtBoolean: value = compareValues(id, readBool(report, l), readBool(report, r)); break;
    case ekdtDateTime: value = compareValues(id, readDateTime(l), readDateTime(r)); break;
    default: operandUnknown(id, expr);
    }
    result->SetAsBoolean(value);
}

// The operator and the pair of operand types together choose the calculation and the setter, and
// so the type of the result. A pair that no branch accepts ends in operandMismatch, before the
// result has been touched.
void arithmetic(TRepBaseReport& report, int id, const TRepArg* args, const QString& expr, TRepReportVariable* result)
{
    const TRepArg& r = args[0];
    const TRepArg& l = args[1];
    if (!isValue(r) || !isValue(l))
        operandUnknown(id, expr);
    const TRepDataType lt = ArgDataType(l), rt = ArgDataType(r);
    if (lt == ekdtUnknown || rt == ekdtUnknown)
        operandUnknown(id, expr);
    switch (id) {
    case repfn::AND:
    case repfn::OR: {
        if (lt != rt || lt != ekdtBoolean)
            operandMismatch(id, expr);
        // Both operands are read whatever the first one gives; there is no short circuit at this
        // point.
        const bool a = readBool(report, l), b = readBool(report, r);
        result->SetAsBoolean(id == repfn::AND ? (a && b) : (a || b));
        return;
    }
    case repfn::MULT:
    case repfn::DIV:
    case repfn::PERCENT: {
        if (lt != ekdtNumber || rt != ekdtNumber)
            operandMismatch(id, expr);
        const long double a = readNumber(l), b = readNumber(r);
        if (id == repfn::MULT) {
            result->SetAsFloat(a * b);
            return;
        }
        // Multiplication has returned by now, so this guards "/" and "%" alike. Without it the
        // floating-point division would quietly give an infinity or a NaN instead of a message.
        if (b == 0)
            fail(QStringLiteral("Division by zero. Operation ") + QLatin1String(operatorName(id))
                     + QStringLiteral(", expression "),
                 expr);
        // The remainder takes the sign of the left operand and also works for fractions: -7 % 3 is
        // -7 - 3 * trunc(-2.33...) = -7 + 6 = -1, and 7.5 % 2 is 1.5.
        result->SetAsFloat(id == repfn::DIV ? a / b : a - b * std::trunc(a / b));
        return;
    }
    case repfn::ADD:
        if (lt == ekdtString && rt == ekdtString) {
            result->SetAsString(readText(l) + readText(r));
            return;
        }
        // Only two strings are joined by "+". All other pairs share the branches of "-" below,
        // where a string next to any other type ends as a mismatch.
        [[fallthrough]];
    case repfn::SUB: {
        const bool add = id == repfn::ADD;
        if (lt == ekdtNumber && rt == ekdtNumber) {
            const long double a = readNumber(l), b = readNumber(r);
            result->SetAsFloat(add ? a + b : a - b);
        } else if (lt == ekdtDateTime && rt == ekdtDateTime) {
            // The difference of two dates is stored as a date/time value too, not as a number, so
            // a later operation sees it with that type.
            const double a = readDateTime(l), b = readDateTime(r);
            result->SetAsDateTime(add ? a + b : a - b);
        } else if (lt == ekdtDateTime && rt == ekdtNumber) {
            // The whole part of a date/time value is the day and the fraction is the time, as DATE
            // and TIME below split it, so adding 1.5 moves the value on by a day and a half.
            const double a = readDateTime(l);
            const double b = double(readNumber(r));
            result->SetAsDateTime(add ? a + b : a - b);
        } else if (lt == ekdtNumber && rt == ekdtDateTime) {
            const double a = double(readNumber(l));
            const double b = readDateTime(r);
            result->SetAsDateTime(add ? b + a : a - b);
        } else {
            operandMismatch(id, expr);
        }
        return;
    }
    default:
        return;
    }
}

void unary(TRepBaseReport& report, int id, const TRepArg& a, const QString& expr, TRepReportVariable* result)
{
    if (!isValue(a))
        operandUnknown(id, expr);
    const TRepDataType type = ArgDataType(a);
    if (type == ekdtUnknown)
        operandUnknown(id, expr);
    // NOT is dealt with first because it alone takes a boolean. The two signs that follow need a
    // number, so unary "+" rejects a string or a date and is not a plain copy.
    if (id == repfn::NOT) {
        if (type != ekdtBoolean)
            operandMismatch(id, expr);
        result->SetAsBoolean(!readBool(report, a));
        return;
    }
    if (type != ekdtNumber)
        operandMismatch(id, expr);
    const long double x = readNumber(a);
    result->SetAsFloat(id == repfn::UMINUS ? -x : x);
}

// Assigns a value to a named variable (":=" and SET).
void assign(TRepBaseReport& report, const TRepArg& target, const TRepArg& value, const QString& expr, bool let)
{
    // The two forms share all their rules and differ only in wording, which the let flag selects.
    // The new value goes into the target variable itself; the call's result holder is not
    // involved.
    const QString where = let ? QStringLiteral(" as a left argument of operation \":=\"")
                              : QStringLiteral(" as a first argument of function \"SET\"");
    if (target.kind != TRepArg::Variable)
        illegal((let ? QStringLiteral("Illegal expression: ") : QStringLiteral("Illegal function use: ")) + expr
                + QStringLiteral(" - variable expected") + where);
    // A local variable or one with a blank name cannot be assigned to, because the left side has
    // to name a variable.
    if (target.variable->Local() || target.variable->Name().trimmed().isEmpty())
        illegal((let ? QStringLiteral("Illegal expression: ") : QStringLiteral("Illegal function use: ")) + expr
                + QStringLiteral(" - variable identifier expected") + where);
    if (!isValue(value)) {
        if (let)
            fail(QStringLiteral("Right argument type unknown. Operation \":=\", expression "), expr);
        fail(QStringLiteral("Second operand type unknown. Function \"SET\", expression "), expr);
    }
    // Copying fails only for a value of unknown type, and the target then still has its old value
    // when the exception is thrown.
    if (!copyTyped(report, value, *target.variable)) {
        if (let)
            fail(QStringLiteral("Right argument type unknown. Operation \":=\", expression "), expr);
        fail(QStringLiteral("Operand type unknown. Function \"SET\", expression "), expr);
    }
}

// The dataset is given by its alias, which arrives as the name of a variable argument. Only that
// name is used; the value of the variable is never looked at.
TRepDataSet* dataSetArgument(TRepBaseReport& report, int id, const TRepArg& a, const QString& expr)
{
    const QString name = QLatin1String(BuiltinFunction(id)->name);
    if (a.kind != TRepArg::Variable)
        illegal(QStringLiteral("Illegal function use: ") + expr
                + QStringLiteral(" - dataset identifier expected as argument of function \"") + name
                + QLatin1Char('"'));
    const QString alias = a.variable->Name().trimmed();
    if (a.variable->Local() || alias.isEmpty())
        illegal(QStringLiteral("Illegal function use: ") + expr
                + QStringLiteral(" - dataset identifier expected as a first argument of function \"") + name
                + QLatin1Char('"'));
    const int index = report.DataSetIndex(alias);
    // The index comes from a lookup by alias and is about to be used on the run datasets, so a
    // negative index and one past the end of that list are both reported as an unknown alias.
    if (index < 0 || index >= report.RunDataSets().size())
        illegal(QStringLiteral("Illegal function use: ") + expr + QStringLiteral(" - dataset alias not found: ") + alias);
    return report.RunDataSets()[index];
}

// Raises by repeated squaring, one round for each binary digit of the exponent. For 3 to the 5th
// (binary 101) the result becomes 3, the square goes 9, then 81, and the last digit gives 3 * 81 =
// 243. Exponent 0 skips the loop and gives 1.
long double intPower(long double base, qint64 exponent)
{
    // The sign is removed in unsigned arithmetic because the lowest qint64 has no positive
    // counterpart, and negating it as a signed number would overflow.
    unsigned long long n = exponent < 0 ? 0ULL - static_cast<unsigned long long>(exponent)
                                        : static_cast<unsigned long long>(exponent);
    long double result = 1, square = base;
    while (n != 0) {
        if (n & 1)
            result *= square;
        n >>= 1;
        // The square is left out after the last digit, where it would not be used and could
        // overflow for nothing.
        if (n != 0)
            square *= square;
    }
    // A negative exponent is worked out as its positive power and then inverted: 2 to the -3
    // becomes 1 / 8.
    return exponent < 0 ? 1 / result : result;
}

long double realPower(long double base, long double exponent)
{
    // Tested first, so any base to the power 0 gives 1, zero included. The next test keeps a base
    // of zero with a positive exponent away from the logarithm.
    if (exponent == 0)
        return 1;
    if (base == 0 && exponent > 0)
        return 0;
    // Fractional and very large exponents go through the logarithm. Whole ones go to intPower,
    // which is also what makes negative bases work: -2 to the 3rd is -8 there, while the logarithm
    // of -2 does not exist.
    if (exponent != std::trunc(exponent) || std::fabs(exponent) > 2147483647.0L)
        return std::exp(exponent * std::log(base));
    return intPower(base, static_cast<qint64>(exponent));
}

// Rounds halves away from zero; the fraction is compared in double precision.
long double roundTo(long double x, qint64 digits)
{
    // The sign is set aside and the size rounded, which makes halves go away from zero: -2.5
    // becomes 2.5, truncates to 2, its fraction 0.5 rounds up to 3, and the result is -3.
    const long double sign = x < 0 ? -1 : 1;
    const long double v = std::fabs(x);
    if (digits == 0) {
        const long double t = std::trunc(v);
        return sign * (double(v - t) >= 0.5 ? t + 1 : t);
    }
    // For 2.345 and 2 digits the scaled value is 234.5, which rounds to 235 and is scaled back to
    // 2.35. Negative digits round left of the point: 1234 with -2 scales to 12.34, gives 12 and
    // returns 1200. Turning the fraction into a double absorbs a tiny extended-precision error
    // that would leave it just below one half.
    const long double scaled = v * intPower(10, digits);
    const long double t = std::trunc(scaled);
    return intPower(10, -digits) * sign * (double(scaled - t) >= 0.5 ? t + 1 : t);
}

QString trimControl(const QString& s)
{
    return Trim(s);
}

QString substring(const QString& s, qint64 start, const qint64* count)
{
    const qint64 length = s.size();
    // Positions count from 1. Without a count the rest of the text is returned, and a start
    // outside the text gives an empty string, unlike the form with a count, which moves a start
    // below 1 up to 1.
    if (!count)
        return start >= 1 && start <= length ? s.mid(start - 1) : QString();
    // The count is not shortened when the start is moved: for "hello", start -2 and count 3 give
    // "hel". A negative count is taken as 0.
    qint64 from = start < 1 ? 1 : start;
    qint64 n = *count < 0 ? 0 : *count;
    if (from > length)
        return QString();
    // The count is cut to what is left: "hello" from 4 with count 10 leaves 5 - 4 + 1 = 2
    // characters, "lo". Comparing with the remainder avoids adding start and count, which could
    // overflow for a huge count.
    if (n > length - from + 1)
        n = length - from + 1;
    return s.mid(from - 1, n);
}

QString strOf(long double x, const TRepArg* width, const TRepArg* decimals)
{
    if (!width)
        return FloatToText(x);
    // The limits are applied before the cast to int, so an enormous width or number of decimals
    // can neither wrap around nor ask for a huge text.
    const int w = int(std::clamp<qint64>(readInteger(*width), -1, 255));
    // With a width alone the number is made whole by nearbyint, which in the default rounding mode
    // takes halves to the even neighbour. A value of 2.5 with width 4 gives "   2", whereas ROUND
    // gives 3.
    if (!decimals)
        return FormatC("%*.0Lf", std::max(w, 0), std::nearbyint(x));
    const int d = int(std::clamp<qint64>(readInteger(*decimals), 0, 64));
    // A width below 1 asks for no padding. The number is formatted at a fixed width and the blanks
    // are trimmed off, so 3.14159 with width 0 and 2 decimals gives "3.14"; width 8 would give "
    // 3.14". A width is a minimum, and a longer number is not cut.
    if (w < 1)
        return FormatC("%18.*Lf", d, x).trimmed();
    return FormatC("%*.*Lf", w, d, x);
}

long double valOf(const QString& text)
{
    QString s = text;
    const QChar separator = RepFormat().decimalSeparator;
    // The text is brought to a point as its decimal separator, which is what the conversion below
    // is told to expect. With a comma as separator "1,5" becomes "1.5". Only the first separator
    // is replaced.
    if (separator != QLatin1Char('.')) {
        const qsizetype at = s.indexOf(separator);
        if (at >= 0)
            s[at] = QLatin1Char('.');
    }
    // leading blanks only; nothing may follow the number
    if (s.endsWith(QLatin1Char(' ')))
        return 0;
    long double value = 0;
    // Text that is not a number gives 0 instead of an exception, so the result of VAL does not
    // tell "0" from unreadable text.
    return TryTextToFloat(s, QLatin1Char('.'), value) ? value : 0;
}

// Fills with zeros on the left, so 7 in width 2 gives "07". A value longer than the width is kept
// whole.
QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

bool CopyArgTyped(TRepBaseReport& report, const TRepArg& arg, TRepReportVariable& target)
{
    return copyTyped(report, arg, target);
}

bool FieldDecimal(const TRepDataSet& dataSet, int field, TRepFieldType type, TRepDecimal& decimal)
{
    // whole numbers and ten-thousandths of up to 15 digits are their own decimals
    constexpr qint64 limit = 1000000000000000;
    const NumberRead read = numberReadOf(type);
    switch (read) {
    case NumberRead::Whole:
    case NumberRead::Currency: {
        const bool whole = read == NumberRead::Whole;
        const qint64 units = whole ? dataSet.AsInteger(field) : dataSet.AsCurrency(field);
        // The bounds are exclusive: 999999999999999 still passes, and one more is turned down and
        // left to the caller's general way.
        if (units <= -limit || units >= limit)
            return false;
        // The second member is the number of decimal places. A currency field of 12.5 arrives as
        // 125000 and becomes 125000 with 4 places, with no floating-point step in between.
        decimal = TRepDecimal{units, whole ? 0 : 4};
        return true;
    }
    case NumberRead::Float: {
        // a text or date field reads its number by a conversion of its own: the general way
        double value = 0;
        return type == TRepFieldType::Float && dataSet.AsDouble(field, value) && DecimalOfDouble(value, decimal);
    }
    }
    return false;
}

// Arguments are indexed directly, and argc is consulted only for optional ones, so the caller must
// supply as many as the function requires. Results go out through the setter of their type.
// Assignments, dataset moves, totals and the default case do not write to the result, which then
// keeps what it held. Operand errors leave as exceptions.
void EvaluateBuiltin(TRepBaseReport& report, int id, TRepArg* args, int argc, const QString& expr,
                     TRepReportVariable* result)
{
    using namespace repfn;
    switch (id) {
    case AND: case OR: case MULT: case DIV: case PERCENT: case ADD: case SUB:
        arithmetic(report, id, args, expr, result);
        return;
    case EQ: case NOTEQ: case LT: case GT: case LTEQ: case GTEQ:
        compare(report, id, args, expr, result);
        return;
    case NOT: case UMINUS: case UPLUS:
        unary(report, id, args[0], expr, result);
        return;
    // ":=" is an operator, so its right side, the value, comes first in args. SET is written as a
    // call and has its target first. Both are put into the same target, value order for assign.
    case LET:
        assign(report, args[1], args[0], expr, true);
        return;
    case SET:
        assign(report, args[0], args[1], expr, false);
        return;
    // No type is checked here. A field at the end of its data counts as false without being read,
    // so a WHILE on a field stops there, and an argument that is neither field nor variable is
    // false as well.
    case IF: case WHILE: case ELSIF: {
        const TRepArg& a = args[0];
        bool value = false;
        if (a.kind == TRepArg::Field)
            value = !a.dataSet->Eof() && a.dataSet->AsBoolean(a.field);
        else if (a.kind == TRepArg::Variable)
            value = a.variable->AsBoolean();
        result->SetAsBoolean(value);
        return;
    }
    // The value comes out as a string, whatever type the variable had.
    case BRACKETS:
        result->SetAsString(args[0].variable->AsString());
        return;
    // The type check and the error message for the condition of IIF are here; the IIF case below
    // takes its condition as it comes.
    case IIF_TEST:
        checkArg(args[0], ekdtBoolean, "First operand type unknown. Function \"IIF\", expression ",
                 "First operand of boolean type expected in function \"IIF\", expression ", expr);
        result->SetAsBoolean(readBool(report, args[0]));
        return;
    case IIF: {
        // Anything but a variable counts as false here and selects the third argument.
        const bool condition = args[0].kind == TRepArg::Variable && args[0].variable->AsBoolean();
        const TRepArg& chosen = condition ? args[1] : args[2];
        // A chosen branch with no operand is not an error: the result is reset so that no earlier
        // value shows through. Other kinds that hold no value are reported below.
        if (chosen.kind == TRepArg::None) {
            result->ResetLocal();
            return;
        }
        if (!isValue(chosen))
            fail(condition ? QStringLiteral("Second operand type unknown. Function \"IIF\", expression ")
                           : QStringLiteral("Third operand type unknown. Function \"IIF\", expression "),
                 expr);
        copyTyped(report, chosen, *result);
        return;
    }
    case EOF_: case BOF_: case NEXT: case PRIOR: case FIRST: case LAST: {
        TRepDataSet* ds = dataSetArgument(report, id, args[0], expr);
        switch (id) {
        case EOF_: result->SetAsBoolean(ds->Eof()); break;
        case BOF_: result->SetAsBoolean(ds->Bof()); break;
        // The moves act on the report's own run dataset, so every field read from it afterwards
        // comes from the new position. They give no result.
        case NEXT: ds->Next(); break;
        case PRIOR: ds->Prior(); break;
        case FIRST: ds->First(); break;
        default: ds->Last(); break;
        }
        return;
    }
    case SUM: case CTN: case CTS: {
        const TRepArg& value = args[0];
        const TRepArg& total = args[1];
        if (total.kind != TRepArg::Variable)
            fail(QStringLiteral("Operand type unknown. Function \"") + QLatin1String(BuiltinFunction(id)->name)
                     + QStringLiteral("\", expression "),
                 expr);
        // A field at the end of its data is not read and adds 0, as does an operand without a
        // value. The total is still written below, so it holds a number even when nothing was
        // counted.
        const bool counts = isValue(value) && !(value.kind == TRepArg::Field && value.dataSet->Eof());
        long double add = 0;
        if (counts) {
            // SUM adds the number itself, CTN counts numbers other than zero, and CTS counts texts
            // that are not blank after trimming. For 5, 0 and 7, SUM adds up to 12 and CTN to 2.
            if (id == SUM)
                add = readNumber(value);
            else if (id == CTN)
                add = readNumber(value) != 0 ? 1 : 0;
            else
                add = Trim(readText(value)).isEmpty() ? 0 : 1;
        }
        // The running total lives in the named variable between calls, so each call adds one
        // record's share to what is already there.
        total.variable->SetAsFloat(total.variable->AsFloat() + add);
        return;
    }
    case TRIM: case UPPER: case LOWER: {
        checkSingle(args[0], ekdtString, id, "string", expr);
        const QString s = readText(args[0]);
        result->SetAsString(id == TRIM ? trimControl(s) : id == UPPER ? s.toUpper() : s.toLower());
        return;
    }
    case MID: case SUBSTR: case COPY: {
        checkArg(args[0], ekdtString, "First operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression ",
                 "First operand of string type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression ", expr);
        checkArg(args[1], ekdtNumber, "Second operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression ",
                 "Second operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression ", expr);
        if (argc > 2)
            checkArg(args[2], ekdtNumber, "Third operand type unknown. Functions \"MID\", \"COPY\", \"SUBSTR\", expression ",
                     "Third operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression ", expr);
        const QString s = readText(args[0]);
        const qint64 start = readInteger(args[1]);
        // A missing count is passed as a null pointer, not as some large number, because substring
        // treats the two forms differently when the start lies below 1.
        if (argc > 2) {
            const qint64 count = readInteger(args[2]);
            result->SetAsString(substring(s, start, &count));
        } else {
            result->SetAsString(substring(s, start, nullptr));
        }
        return;
    }
    case POS:
        checkArg(args[0], ekdtString, "First operand type unknown. Function \"POS\", expression ",
                 "First operand of string type expected in function \"POS\", expression ", expr);
        checkArg(args[1], ekdtString, "Second operand type unknown. Functions \"POS\", expression ",
                 "Second operand of string type expected in functions \"POS\", expression ", expr);
        {
            const QString sub = readText(args[0]);
            // indexOf counts from 0 and gives -1 when nothing is found, so adding 1 yields a
            // position from 1, or 0 for no match: "b" in "abc" is 2. An empty search text is
            // handled apart, since indexOf would find it at once and the result would be 1.
            result->SetAsFloat(sub.isEmpty() ? 0 : readText(args[1]).indexOf(sub) + 1);
        }
        return;
    case STR:
        checkFirstNumber(args[0], "STR", expr);
        if (argc > 1)
            checkSecondNumber(args[1], "STR", "numeric", expr);
        if (argc > 2)
            checkArg(args[2], ekdtNumber, "Third operand type unknown. Function \"STR\", expression ",
                     "Third operand of numeric type expected in function \"STR\", expression ", expr);
        result->SetAsString(strOf(readNumber(args[0]), argc > 1 ? &args[1] : nullptr, argc > 2 ? &args[2] : nullptr));
        return;
    case VAL:
        checkSingle(args[0], ekdtString, id, "string", expr);
        result->SetAsFloat(valOf(readText(args[0])));
        return;
    case FORMATFLOAT:
        checkArg(args[0], ekdtString, "First operand type unknown. Functions \"FLOATFORMAT\", expression ",
                 "First operand of string type expected in function \"FLOATFORMAT\", expression ", expr);
        checkSecondNumber(args[1], "FLOATFORMAT", "numeric", expr);
        // The pattern is the first operand and the number the second. Blanks that the pattern
        // leaves at either end are trimmed off.
        result->SetAsString(FormatFloat(readText(args[0]), readNumber(args[1])).trimmed());
        return;
    case INT: case FRAC: {
        checkSingle(args[0], ekdtNumber, id, "numeric", expr);
        const long double x = readNumber(args[0]);
        // Both cut toward zero, so the two parts add up to the number again: -2.7 gives -2 and
        // -0.7.
        result->SetAsFloat(id == INT ? std::trunc(x) : x - std::trunc(x));
        return;
    }
    case ROUND:
        checkFirstNumber(args[0], "ROUND", expr);
        if (argc > 1)
            checkSecondNumber(args[1], "ROUND", "numeric", expr);
        // Without a second operand the number is rounded to a whole one.
        result->SetAsFloat(roundTo(readNumber(args[0]), argc > 1 ? readInteger(args[1]) : 0));
        return;
    case POWER:
        checkFirstNumber(args[0], "POWER", expr);
        checkSecondNumber(args[1], "POWER", "numeric", expr);
        result->SetAsFloat(realPower(readNumber(args[0]), readNumber(args[1])));
        return;
    case INTPOWER:
        checkFirstNumber(args[0], "INTPOWER", expr);
        checkSecondNumber(args[1], "INTPOWER", "integer numeric", expr);
        // The exponent is read as an integer before the calculation, while POWER keeps a fraction
        // and handles it through the logarithm.
        result->SetAsFloat(intPower(readNumber(args[0]), readInteger(args[1])));
        return;
    case NOW: case DATE: case TIME: {
        // The clock is read once, so for TIME the moment and the day taken off it belong together,
        // even around midnight.
        const double now = Now();
        result->SetAsDateTime(id == NOW ? now : id == DATE ? std::trunc(now) : now - std::trunc(now));
        return;
    }
    case DATETOSTR: case DATETIMETOSTR: case TIMETOSTR: case YEAR: case MONTH: case DAY:
    case SYEAR: case SMONTH: case SDAY: case DTOS: {
        checkSingle(args[0], ekdtDateTime, id, "date/time", expr);
        const double d = readDateTime(args[0]);
        int y, m, day;
        // The date is taken apart once for the whole group. The three conversions to text use the
        // undivided value d instead.
        DecodeDate(d, y, m, day);
        switch (id) {
        case DATETOSTR: result->SetAsString(DateToText(d)); break;
        case DATETIMETOSTR: result->SetAsString(DateTimeToText(d)); break;
        case TIMETOSTR: result->SetAsString(TimeToText(d)); break;
        case YEAR: result->SetAsFloat(y); break;
        case MONTH: result->SetAsFloat(m); break;
        case DAY: result->SetAsFloat(day); break;
        case SYEAR: result->SetAsString(pad(y, 4)); break;
        case SMONTH: result->SetAsString(pad(m, 2)); break;
        case SDAY: result->SetAsString(pad(day, 2)); break;
        // DTOS joins the padded parts: 5 March 2024 gives "20240305". The fixed widths make such
        // texts sort in date order for years of up to four digits.
        default: result->SetAsString(pad(y, 4) + pad(m, 2) + pad(day, 2)); break;
        }
        return;
    }
    case STRTODATE: case STRTODATETIME: case STRTOTIME: case STOD: {
        checkSingle(args[0], ekdtString, id, "string", expr);
        const QString s = readText(args[0]);
        if (id == STRTODATE) {
            // Results that are pure dates, here and for STOD, are stored with SetAsDate, while the
            // other two conversions use SetAsDateTime.
            result->SetAsDate(TextToDate(s));
        } else if (id == STRTODATETIME) {
            result->SetAsDateTime(TextToDateTime(s));
        } else if (id == STRTOTIME) {
            result->SetAsDateTime(TextToTime(s));
        } else {
            // STOD reads the form that DTOS writes. The length must be exactly 8 because the parts
            // are cut at fixed places: "20240305" gives 2024, 03 and 05. Only the length is tested
            // here; the characters are left to the conversions below.
            if (s.size() != 8)
                fail(QStringLiteral("Operand of string type YYYYMMDD expected. Function \"STOD\", expression "), expr);
            result->SetAsDate(EncodeDate(int(TextToInt64(QStringView(s).mid(0, 4))),
                                         int(TextToInt64(QStringView(s).mid(4, 2))),
                                         int(TextToInt64(QStringView(s).mid(6, 2)))));
        }
        return;
    }
    default:
        return;   // VAR and the branch markers: nothing to evaluate
    }
}

} // namespace rep
