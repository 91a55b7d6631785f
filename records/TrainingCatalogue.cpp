/*
 * Builds the training catalogue's widgets, narrows its dataset and fetches single values by SQL.
 * The grid and both memos are bound to the same dataset, which is also the one the filter is set
 * on, so they work from one set of rows and one current row.
 */
#include "records/TrainingCatalogue.h"

#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "records/RecordDialog.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

namespace records {

CatalogueView buildCatalogueView(QWidget* parent, platform::DataBinding& binding, platform::Dataset& catalogue,
                                 const QString& descriptionName, const QString& organiserName)
{
    CatalogueView view;
    view.grid = newGrid(QStringLiteral("dbgSzkolenia"), parent);
    view.grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view.description = new QPlainTextEdit(parent);
    view.description->setObjectName(descriptionName);
    view.description->setReadOnly(true);
    view.organiser = new QPlainTextEdit(parent);
    view.organiser->setObjectName(organiserName);
    view.organiser->setReadOnly(true);
    binding.bindGrid(view.grid, catalogue, {{QStringLiteral("DATA"), QStringLiteral("Data")},
                                            {QStringLiteral("ORGANIZATOR"), QStringLiteral("Organizator")}});
    // Column 0 is DATA, the first in the list given to bindGrid; the width is set after binding
    // because it needs an existing column.
    view.grid->setColumnWidth(0, 90);
    binding.bindMemo(view.description, catalogue, QStringLiteral("OPIS"));
    binding.bindMemo(view.organiser, catalogue, QStringLiteral("ORGANIZATOR"));
    return view;
}

void applyCatalogueFilter(platform::Dataset& catalogue, const CatalogueFilter& filter)
{
    catalogue.setFilter(filter.predicate());
}

QVariant queryStatementValue(platform::Transaction& transaction, const reg::SqlStatement& statement)
{
    QSqlQuery query(transaction.database());
    // exec() is skipped when preparing fails, so lastError() describes the step that failed.
    if (!reg::prepareStatement(query, statement) || !query.exec()) {
        const QSqlError e = query.lastError();
        throw platform::DbError({e.text(), e.databaseText(), e.nativeErrorCode(), statement.sql});
    }
    // A NULL in the first column also gives isNull(), so that test alone does not tell it from a
    // missing row.
    return query.next() ? query.value(0) : QVariant();
}

} // namespace records
