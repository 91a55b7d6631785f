#pragma once

#include "output/ExportSupport.h"
#include "platform/SqlStatement.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace data {
class TdmFib;
}
namespace platform {
class Transaction;
}
namespace reg {
class TfmMain;
}

namespace output {

inline constexpr const char* ExportCountText = "Ilość wyeksportowanych rekordów: ";

// The header line of the member CSV (without its line end).
QString CsvHeaderLine();
// A field as the CSV holds it: unchanged, or between quotes (inner quotes doubled) when it holds
// ";", '"', CR or LF, which would otherwise shift the line's columns.
QString CsvField(const QString& value);
// A value in the exports' short date form, "YYYY-MM-DD", with the time after a blank when it has
// one; other values as their plain text.
QString ExportValueText(const QVariant& value);

// The texts the member list shows for the codes of titles, districts and states.
struct MemberLookups {
    QHash<QString, QString> titles, districts, states;
    static MemberLookups read(platform::Transaction& transaction);
};

// Writes the members of `list` (a statement over the member columns, in the order wanted) to
// `target` as the member CSV: Windows-1250, CR LF, ";" after every field. The file is written
// beside the target and takes its place only when complete; on any failure the target is as it
// was and std::runtime_error carries the reason. `step` runs after each member. Returns the number
// of members written.
int WriteMemberCsv(platform::Transaction& transaction, const platform::SqlStatement& list, const MemberLookups& lookups,
                   const QString& target, const std::function<void()>& step = {});

// The web-page list: members neither struck off nor transferred and not cross-border, four fields
// a line ("m" or "k" last), no header, the same encoding and line ends. Returns the lines written.
int WriteWebText(platform::Transaction& transaction, const QString& target, const std::function<void()>& step = {});
// The number of members the web-page list takes.
int WebTextCount(platform::Transaction& transaction);

// The main window's CSV and web-text commands.
class CsvExport {
public:
    CsvExport(reg::TfmMain& main, data::TdmFib& fib) : m_main(main), m_fib(fib) {}
    void mmiExportCSVClick();
    void mmiExportWWWClick();
    void RegisterCommands();

private:
    reg::TfmMain& m_main;
    data::TdmFib& m_fib;
};

} // namespace output
