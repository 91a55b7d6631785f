#pragma once

#include "platform/Dataset.h"

#include <QStringList>
#include <QVariantList>

namespace finance {

// Remembers a dataset's current row by its key fields ("ID" or "ID;DOSTEP") and makes it current
// again when it ends, whatever happened in between (a report run that threw included).
class KeptRow {
public:
    KeptRow(platform::Dataset* dataset, const QString& keyFields) : m_dataset(dataset), m_fields(keyFields)
    {
        if (!m_dataset || !m_dataset->isActive() || m_dataset->isEmpty())
            return;
        for (const QString& field : keyFields.split(u';'))
            m_values << m_dataset->value(field);
    }
    ~KeptRow()
    {
        try {
            if (m_dataset && m_dataset->isActive() && !m_values.isEmpty())
                m_dataset->locate(m_fields, m_values);
        } catch (...) {
            // The row stays where the failure left it.
        }
    }
    KeptRow(const KeptRow&) = delete;
    KeptRow& operator=(const KeptRow&) = delete;

private:
    platform::Dataset* m_dataset;
    QString m_fields;
    QVariantList m_values;
};

} // namespace finance
