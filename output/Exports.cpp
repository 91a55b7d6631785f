/*
 * Builds the print buffer, receipt, CSV and spreadsheet objects as members of one QObject and has
 * each register its commands with the main window.
 */
#include "output/Exports.h"

#include "output/CashReceipt.h"
#include "output/CsvExport.h"
#include "output/PrintBuffer.h"
#include "output/TfmExportXLS.h"
#include "register/TfmMain.h"

#include <memory>

namespace output {

namespace {

class ExportCommands : public QObject {
public:
    ExportCommands(reg::TfmMain& main, data::TdmFib& fib, data::Tdb* central, MainReport& report)
        : QObject(&main), buffer(main, fib, report), receipt(main, fib, report), csv(main, fib),
          spreadsheet(main, fib, central)
    {
        spreadsheet.RegisterCommands();
        buffer.RegisterCommands();
        receipt.RegisterCommands();
        csv.RegisterCommands();
    }

    PrintBuffer buffer;
    CashReceipt receipt;
    CsvExport csv;
    SpreadsheetExport spreadsheet;
};

} // namespace

void RegisterExports(reg::TfmMain& main, data::TdmFib& fib, data::Tdb* central, MainReport& report)
{
    // No pointer is kept: the object is a child of the main window, whose destruction deletes it
    // and its members with it.
    new ExportCommands(main, fib, central, report);
}

} // namespace output
