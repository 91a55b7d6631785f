#pragma once

#include "platform/Dataset.h"
#include "platform/SqlStatement.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace platform {
class Transaction;
}
namespace reg {
struct MemberQuery;
}

namespace output {

inline constexpr const char* NothingChosenText = "Nie wybrano danych do eksportu!";
inline constexpr const char* SpreadsheetDoneText = "Eksport danych zakończono!";
inline constexpr const char* SpreadsheetSheetName = "GALMO";
inline constexpr const char* SpreadsheetCountText = "Liczba rekordów:";

// One offered column: the text shown and the field it stands for.
struct ExportItem {
    QString text;
    QString field;
    bool operator==(const ExportItem&) const = default;
};

// What the options window offers, list by list.
struct ExportLists {
    std::vector<ExportItem> workers, workers1, dadr, kadr, padr, salda;
};

// The lists from the field definitions. A member field is offered when its tag is 1 or its caption
// differs from its name, and it is no balance (tag 2, which go to the balances); data fields only,
// in the order of `captionOrder` (the field names whose captions the dataset declares, in their
// order), the first 20 in `workers`, the rest in `workers1`. Every data field of an address is
// offered.
ExportLists BuildExportLists(const std::vector<platform::FieldDef>& memberFields, const QStringList& captionOrder,
                             const std::vector<platform::FieldDef>& dadr, const std::vector<platform::FieldDef>& kadr,
                             const std::vector<platform::FieldDef>& padr);

// The columns the national office offers of its central member table, with their texts.
const std::vector<ExportItem>& CentralMemberItems();

// What the user ticked: a group counts only while its box is ticked.
struct ExportChoice {
    bool workers = true, dadr = false, kadr = false, padr = false, salda = false;
    QStringList workersFields, workers1Fields, dadrFields, kadrFields, padrFields, saldaFields;
};

// The export's statement over the member list's whole selection, or nothing when no column is
// chosen. Only fields the lists offer are taken (anything else is ignored); the selection's own
// values stay bound. Rows come in short-number order when the list is sorted by the number or not
// yet sorted.
std::optional<platform::SqlStatement> ComposeExportStatement(const ExportChoice& choice, const ExportLists& offered,
                                                             const reg::MemberQuery& selection, bool national,
                                                             const QString& sortField);

// Streams the rows of `statement` into the workbook `target`: sheet "GALMO", a title row of
// column names, a row per record (dates as dates, balances as amounts), then the count row; the
// name "__MAIN__" covers the used range. The target is replaced only by a complete workbook; on
// failure it is as it was and std::runtime_error carries the reason. Returns the records written.
int WriteSpreadsheet(platform::Transaction& transaction, const platform::SqlStatement& statement, const QString& target,
                     const std::function<void()>& step = {});

} // namespace output
