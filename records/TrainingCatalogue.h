#pragma once

#include "records/RecordLogic.h"
#include "register/SqlStatement.h"

class QGroupBox;
class QPlainTextEdit;
class QTableView;
class QWidget;

namespace platform {
class DataBinding;
class Dataset;
class Transaction;
}

namespace records {

// The catalogue of trainings as the catalogue window and the add dialog show it: the grid of
// dates and organisers and two read-only memos with the current training's description and organiser.
struct CatalogueView {
    QTableView* grid = nullptr;
    QPlainTextEdit* description = nullptr;
    QPlainTextEdit* organiser = nullptr;
};
CatalogueView buildCatalogueView(QWidget* parent, platform::DataBinding& binding, platform::Dataset& catalogue,
                                 const QString& descriptionName, const QString& organiserName);

// Shows only the trainings the filter lets through (all for an empty filter).
void applyCatalogueFilter(platform::Dataset& catalogue, const CatalogueFilter& filter);

// The first column of the statement's first row (invalid without a row); errors pass the
// connection's error path and are thrown as platform::DbError.
QVariant queryStatementValue(platform::Transaction& transaction, const reg::SqlStatement& statement);

} // namespace records
