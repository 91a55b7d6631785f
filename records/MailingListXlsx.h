#pragma once

#include "platform/SqlStatement.h"

#include <QString>

#include <functional>

namespace platform {
class Dataset;
}

namespace records {

// Writes the rows of the statement into a workbook laid out as the generic dataset sheet "GALMO":
// a bold header of the statement's columns, one row per record with typed cells (dates
// "yyyy-mm-dd"), then "Liczba rekordów:" and the count. The report dataset takes the statement
// and is closed afterwards; the rows are streamed, not held. The workbook is written beside `path`
// and replaces it only when complete; a failure throws std::runtime_error with a Polish text and
// leaves an existing file as it was. `progress` is called every hundred rows. Returns the count.
int writeMailingXlsx(const QString& path, platform::Dataset& report, const platform::SqlStatement& statement,
                     const std::function<void(int written)>& progress = {});

} // namespace records
