#pragma once

#include <QVariantList>

#include <ibase.h>

#include <vector>

class QSqlQuery;

namespace platform {

// Whether a value bound to a statement stands for no value, and is sent as NULL: an invalid or null
// QVariant, a null QString or QByteArray, an invalid QDate or QTime, a QDateTime without a valid
// date and time (Qt's drivers take these for NULL too). An empty text that is not null is a value: ''.
bool isNullValue(const QVariant& value);

namespace firebirdnulls {

// While it lives, the statement this thread runs next through Qt's Firebird driver sends NULL at
// every position where `values` holds a null value (isNullValue). The driver itself sends the
// type's zero or an empty text for a null value bound to a parameter that the server describes as
// taking none (one compared with or written to a NOT NULL column); the client library's statement
// calls, defined in front of the library's own (FirebirdWaits.h), send NULL there instead, so that a
// trigger fills what it fills, a NOT NULL column refuses, and a comparison with NULL matches nothing.
class SentAsNull {
public:
    explicit SentAsNull(const QVariantList& values);
    ~SentAsNull();
    SentAsNull(const SentAsNull&) = delete;
    SentAsNull& operator=(const SentAsNull&) = delete;

private:
    std::vector<bool> m_null;
    const std::vector<bool>* m_previous;
};

// Runs a query prepared by Qt's Firebird driver with the values bound to it, NULL sent for each
// null one.
bool exec(QSqlQuery& query);

// The input descriptions a statement call sends: `in` itself, or, when a SentAsNull of this thread
// marks some of its positions null, a copy that sends NULL there. The mark is used once.
class InputWithNulls {
public:
    explicit InputWithNulls(const XSQLDA* in);
    const XSQLDA* get() const { return m_sent; }

private:
    const XSQLDA* m_sent;
    std::vector<char> m_copy;
    std::vector<short> m_indicators;
};

} // namespace firebirdnulls
} // namespace platform
