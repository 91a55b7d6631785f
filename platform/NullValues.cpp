/*
 * Makes Firebird receive NULLs and exact scaled integers where Qt's driver would send something
 * else. exec() marks the bound values for its thread through SentValues, and the next SentInput
 * made on that thread takes the mark. If some value needs it, SentInput copies the input
 * description and points the copy at its own indicators and numbers; otherwise it passes the
 * driver's description on. A SentInput must therefore outlive the call that reads get(), and
 * refused() has to be asked before that call is made.
 */
#include "platform/NullValues.h"

#include "platform/Money.h"
#include "platform/SqlStatement.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QTime>

#include <ibase.h>

#include <algorithm>
#include <limits>
#include <cstring>
#include <utility>

namespace platform {

bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // In Qt 6 a QVariant holding a null QString is not null itself, so the held value is asked by
    // its type.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    case QMetaType::QDate:
        return !static_cast<const QDate*>(value.constData())->isValid();
    case QMetaType::QDateTime: {
        // A reading the office's clock skipped is invalid as a local time yet a value (LocalClock.h).
        const QDateTime* t = static_cast<const QDateTime*>(value.constData());
        return !t->date().isValid() || !t->time().isValid();
    }
    case QMetaType::QTime:
        return !static_cast<const QTime*>(value.constData())->isValid();
    default:
        return false;
    }
}

ExactNumber exactScaledNumber(const QVariant& value, int decimals, qint64& out)
{
    if (decimals < 0 || decimals > 18)
        return ExactNumber::None;
    // Checks before each multiplication, so the product never overflows: 5 with 2 decimals becomes
    // 500. `out` is written only on success.
    const auto scaled = [&](qint64 whole) {
        for (int i = 0; i < decimals; ++i) {
            if (whole > std::numeric_limits<qint64>::max() / 10 || whole < std::numeric_limits<qint64>::min() / 10)
                return ExactNumber::TooLarge;
            whole *= 10;
        }
        out = whole;
        return ExactNumber::Exact;
    };
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        bool tooLarge = false;
        const std::optional<qint64> n = ScaledDecimal(*static_cast<const QString*>(value.constData()), decimals, &tooLarge);
        // An empty text has no digits and so counts as NotANumber, not as zero.
        if (!n)
            return tooLarge ? ExactNumber::TooLarge : ExactNumber::NotANumber;
        out = *n;
        return ExactNumber::Exact;
    }
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return scaled(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        return n > qulonglong(std::numeric_limits<qint64>::max()) ? ExactNumber::TooLarge : scaled(qint64(n));
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Money>()) {
        // Ten-thousandths rescaled to the parameter's decimals, as the exact text would be.
        bool tooLarge = false;
        const std::optional<qint64> n = ScaledDecimal(value.value<Money>().toExactString(), decimals, &tooLarge);
        // The text of a Money is a plain decimal and the scale was checked above, so only the size
        // can fail here.
        if (!n)
            return ExactNumber::TooLarge;
        out = *n;
        return ExactNumber::Exact;
    }
    return ExactNumber::None;
}

namespace firebirdnulls {

namespace {

// The values of the innermost living SentValues of this thread; null when there is none or when a
// SentInput has taken them.
thread_local const QVariantList* marked = nullptr;
// The text of the last refusal: the status vector that names it is read after the call returns.
thread_local QByteArray refusedBytes;

bool wholeNumberType(const XSQLVAR& v)
{
    // The lowest bit of sqltype only says whether the parameter takes NULL; the type is in the
    // rest.
    const int type = v.sqltype & ~1;
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Whether the scaled integer fits the parameter's type.
bool fits(const XSQLVAR& v, qint64 n)
{
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
        return n >= std::numeric_limits<short>::min() && n <= std::numeric_limits<short>::max();
    case SQL_LONG:
        return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
    default:
        return true;
    }
}

} // namespace

SentValues::SentValues(const QVariantList& values) : m_values(values), m_previous(marked)
{
    // Points at the member copy, not at the caller's list, so the mark holds as long as this
    // object does.
    marked = &m_values;
}

SentValues::~SentValues()
{
    // Brings back the outer mark, so nested objects must end in reverse order, as scopes end them.
    marked = m_previous;
}

bool exec(QSqlQuery& query)
{
    // Ends with this function, so values that no statement call took cannot mark a later
    // statement.
    const SentValues sent(query.boundValues());
    return query.exec();
}

ExactNumber scaledParameter(const XSQLVAR& v, const QVariant& value, qint64& out)
{
    // sqlscale is the negative count of decimals: at -2, "12.34" becomes 1234. In a SMALLINT of
    // that scale "400" becomes 40000, above 32767, and is TooLarge.
    const ExactNumber exact = exactScaledNumber(value, -v.sqlscale, out);
    return exact == ExactNumber::Exact && !fits(v, out) ? ExactNumber::TooLarge : exact;
}

// `n` must have passed fits(), as the casts below would cut a larger number.
void writeScaled(XSQLVAR& v, qint64 n)
{
    switch (v.sqltype & ~1) {
    case SQL_SHORT: {
        const short s = short(n);
        std::memcpy(v.sqldata, &s, sizeof(s));
        break;
    }
    case SQL_LONG: {
        const qint32 l = qint32(n);
        std::memcpy(v.sqldata, &l, sizeof(l));
        break;
    }
    default:
        std::memcpy(v.sqldata, &n, sizeof(n));
        break;
    }
}

void refusal(ISC_STATUS* status, ExactNumber why, const QString& text)
{
    // Either branch writes five entries, the end mark included, so `status` needs room for them.
    // The text goes in as a pointer into refusedBytes and holds until the next refused text on
    // this thread.
    ISC_STATUS* p = status;
    *p++ = isc_arg_gds;
    if (why == ExactNumber::NotANumber) {
        refusedBytes = text.toUtf8();
        *p++ = isc_convert_error;
        *p++ = isc_arg_string;
        *p++ = ISC_STATUS(refusedBytes.constData());
    } else {
        *p++ = isc_arith_except;
        *p++ = isc_arg_gds;
        *p++ = isc_numeric_out_of_range;
    }
    *p = isc_arg_end;
}

SentInput::SentInput(const XSQLDA* in) : m_sent(in)
{
    // Taken before the test of `in`, so a call without input uses the mark up too.
    const QVariantList* values = std::exchange(marked, nullptr);
    if (!in || !values)
        return;
    // The shorter of the two lists, so that neither is read past its end.
    const int count = std::min<int>(in->sqld, int(values->size()));
    const auto sentAsNull = [&](int i) {
        // A parameter that the driver already marks as NULL needs no change.
        return isNullValue((*values)[i]) && !((in->sqlvar[i].sqltype & 1) && in->sqlvar[i].sqlind && *in->sqlvar[i].sqlind < 0);
    };
    // A whole number of a parameter of no scale goes as the driver sends it; a text or a scaled value
    // goes exactly.
    const auto sentExactly = [&](int i) {
        const XSQLVAR& v = in->sqlvar[i];
        const QVariant& value = (*values)[i];
        return wholeNumberType(v) && !isNullValue(value)
            && (value.metaType().id() == QMetaType::QString || v.sqlscale < 0);
    };
    bool needed = false;
    for (int i = 0; i < count && !needed; ++i)
        needed = sentAsNull(i) || sentExactly(i);
    if (!needed)
        return;
    m_copy.resize(XSQLDA_LENGTH(in->sqln));
    // Copies the data pointers as well: parameters not changed below still read the driver's
    // buffers.
    std::memcpy(m_copy.data(), in, m_copy.size());
    // Both lists get their full size here because the copy keeps addresses into them; growing them
    // later would leave those addresses dangling. An indicator of -1 means NULL.
    m_indicators.assign(size_t(count), -1);
    m_numbers.assign(size_t(count), 0);
    auto* copy = reinterpret_cast<XSQLDA*>(m_copy.data());
    for (int i = 0; i < count; ++i) {
        XSQLVAR& v = copy->sqlvar[i];
        if (sentAsNull(i)) {
            // Without this bit the server would not look at the indicator.
            v.sqltype |= 1;
            v.sqlind = &m_indicators[size_t(i)];
        } else if (sentExactly(i)) {
            qint64 n = 0;
            const ExactNumber exact = scaledParameter(v, (*values)[i], n);
            if (exact == ExactNumber::NotANumber || exact == ExactNumber::TooLarge) {
                m_refusal = exact;
                m_refusedText = (*values)[i].toString();
                // m_sent still points at the driver's description here, which is why refused()
                // must be asked before get() is sent.
                return;
            }
            // A double, for instance, has no exact form; its entry keeps what the driver wrote.
            if (exact != ExactNumber::Exact)
                continue;
            m_numbers[size_t(i)] = n;
            v.sqldata = reinterpret_cast<ISC_SCHAR*>(&m_numbers[size_t(i)]);
            writeScaled(v, n);
        }
    }
    m_sent = copy;
}

bool SentInput::refused(ISC_STATUS* status) const
{
    if (m_refusal == ExactNumber::None)
        return false;
    refusal(status, m_refusal, m_refusedText);
    return true;
}

} // namespace firebirdnulls
} // namespace platform
