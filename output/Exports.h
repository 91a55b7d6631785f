#pragma once

namespace data {
class TdmFib;
class Tdb;
}
namespace reg {
class TfmMain;
}

namespace output {

class MainReport;

// Registers the print buffer, the cash-receipt confirmation and the spreadsheet, CSV and web-text
// exports with the main window's commands; they live as long as the main window.
void RegisterExports(reg::TfmMain& main, data::TdmFib& fib, data::Tdb* central, MainReport& report);

} // namespace output
