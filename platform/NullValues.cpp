#include "platform/NullValues.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QTime>

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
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

namespace firebirdnulls {

namespace {
thread_local const std::vector<bool>* marked = nullptr;
}

SentAsNull::SentAsNull(const QVariantList& values) : m_previous(marked)
{
    m_null.reserve(size_t(values.size()));
    bool any = false;
    for (const QVariant& v : values) {
        m_null.push_back(isNullValue(v));
        any = any || m_null.back();
    }
    marked = any ? &m_null : nullptr;
}

SentAsNull::~SentAsNull()
{
    marked = m_previous;
}

bool exec(QSqlQuery& query)
{
    const SentAsNull nulls(query.boundValues());
    return query.exec();
}

InputWithNulls::InputWithNulls(const XSQLDA* in) : m_sent(in)
{
    const std::vector<bool>* nulls = std::exchange(marked, nullptr);
    if (!in || !nulls)
        return;
    const int count = std::min<int>(in->sqld, int(nulls->size()));
    bool needed = false;
    for (int i = 0; i < count && !needed; ++i)
        needed = (*nulls)[size_t(i)] && !((in->sqlvar[i].sqltype & 1) && in->sqlvar[i].sqlind && *in->sqlvar[i].sqlind < 0);
    if (!needed)
        return;
    m_copy.resize(XSQLDA_LENGTH(in->sqln));
    std::memcpy(m_copy.data(), in, m_copy.size());
    m_indicators.assign(size_t(count), -1);
    auto* copy = reinterpret_cast<XSQLDA*>(m_copy.data());
    for (int i = 0; i < count; ++i) {
        if (!(*nulls)[size_t(i)])
            continue;
        copy->sqlvar[i].sqltype |= 1;
        copy->sqlvar[i].sqlind = &m_indicators[size_t(i)];
    }
    m_sent = copy;
}

} // namespace firebirdnulls
} // namespace platform
