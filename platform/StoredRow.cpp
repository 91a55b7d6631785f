/*
 * Looks up the current row by its key with a count query, each key value bound rather than written
 * into the text.
 */
#include "platform/StoredRow.h"

#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbSql.h"
#include "platform/SqlStatement.h"

namespace platform {

bool IsRowStored(const Dataset& dataset)
{
    const DatasetDecl& d = dataset.declaration();
    // No current row also answers true, before any SQL is built.
    if (d.tableName.isEmpty() || d.keyFieldNames.isEmpty() || dataset.currentRow() < 0)
        return true;
    SqlStatement count = SqlStatement::text(QStringLiteral("select count(*) from ") + checkedIdentifier(d.tableName)
                                            + QStringLiteral(" where "));
    for (int i = 0; i < d.keyFieldNames.size(); ++i) {
        const QString& key = d.keyFieldNames.at(i);
        // Keys A and B add "A = " and " and B = ", each followed by its bound value.
        count.append((i > 0 ? QStringLiteral(" and ") : QString()) + checkedIdentifier(key) + QStringLiteral(" = "))
            .bind(dataset.value(key));
    }
    return dataset.readTransaction().queryValue(count).toInt() > 0;
}

} // namespace platform
