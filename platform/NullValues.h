#pragma once

#include <QString>
#include <QVariantList>

#include <ibase.h>

#include <vector>

class QSqlQuery;

namespace platform {

// Whether a value bound to a statement stands for no value, and is sent as NULL: an invalid or null
// QVariant, a null QString or QByteArray, an invalid QDate or QTime, a QDateTime without a valid
// date and time (Qt's drivers take these for NULL too). An empty text that is not null is a value: ''.
bool isNullValue(const QVariant& value);

// How a value bound to a parameter that the server describes as a whole number scaled by
// 10^-decimals (a SMALLINT, INTEGER or BIGINT, or a NUMERIC or DECIMAL held in one) is sent. Qt's
// driver sends every value through a double there, which cannot hold the larger amounts exactly, and
// a text that is no number as 0. Exact: `out` holds the scaled integer of a decimal text
// (ScaledDecimal, more decimals rounded half away from zero as the server rounds a text), of a whole
// number or of a Money. NotANumber, TooLarge: the value is refused, as the server refuses such a text.
// None: the value has no exact form (a double, a truth value) and is sent as the driver sends it.
enum class ExactNumber { None, Exact, NotANumber, TooLarge };
ExactNumber exactScaledNumber(const QVariant& value, int decimals, qint64& out);

namespace firebirdnulls {

// While it lives, the statement this thread runs next through Qt's Firebird driver sends its values
// as the layer means them. NULL at every position where `values` holds a null value (isNullValue):
// the driver itself sends the type's zero or an empty text for a null value bound to a parameter that
// the server describes as taking none (one compared with or written to a NOT NULL column). And a
// text, whole number or Money bound to a whole-number or scaled parameter exactly (exactScaledNumber),
// a text that is no number refused with the server's conversion error. The client library's statement
// calls, defined in front of the library's own (FirebirdWaits.h), send the values so: a trigger fills
// what it fills, a NOT NULL column refuses, a comparison with NULL matches nothing, and an amount is
// stored to its last grosz.
class SentValues {
public:
    explicit SentValues(const QVariantList& values);
    ~SentValues();
    SentValues(const SentValues&) = delete;
    SentValues& operator=(const SentValues&) = delete;

private:
    QVariantList m_values;
    const QVariantList* m_previous;
};

// The value for a parameter described by `v` as exactScaledNumber gives it, a number beyond the
// parameter's type (a SMALLINT or INTEGER) refused as TooLarge.
ExactNumber scaledParameter(const XSQLVAR& v, const QVariant& value, qint64& out);
// Writes the scaled integer into the parameter's buffer, in its type.
void writeScaled(XSQLVAR& v, qint64 n);
// Fills `status` with the server's error for a refused value (`text`, a text that is no number).
void refusal(ISC_STATUS* status, ExactNumber why, const QString& text);

// Runs a query prepared by Qt's Firebird driver with the values bound to it, sent as SentValues says.
bool exec(QSqlQuery& query);

// The input descriptions a statement call sends: `in` itself, or, when a SentValues of this thread
// marks values that the driver would send otherwise, a copy that sends them as meant. The mark is
// used once.
class SentInput {
public:
    explicit SentInput(const XSQLDA* in);
    const XSQLDA* get() const { return m_sent; }
    // A value the server would refuse (a text that is no number, a number beyond its parameter):
    // `status` is filled with the server's error for it, and the call is not made.
    bool refused(ISC_STATUS* status) const;

private:
    const XSQLDA* m_sent;
    std::vector<char> m_copy;
    std::vector<short> m_indicators;
    std::vector<qint64> m_numbers;
    ExactNumber m_refusal = ExactNumber::None;
    QString m_refusedText;
};

} // namespace firebirdnulls
} // namespace platform
