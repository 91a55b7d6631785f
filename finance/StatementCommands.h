#pragma once

#include "finance/PaymentBuffers.h"

#include <QString>

namespace app {
class SessionState;
}
namespace data {
class Tdb;
class TdmFib;
}

namespace finance {

class TfmWplBank;

// "Przydziel automatycznie i zatwierdź": allocates the window's listed approved lines, then
// recomputes the members' cached balance columns; nationally with the progress window, the three
// beeps and the usage-statistics row.
void AllocateListedLines(TfmWplBank& window);
// What the clerk is told when a national run booked its lines and its usage statistics could not
// be stored, for `reason`.
QString StatisticsFailedText(int allocated, const QString& reason);

// LoadPaymentBuffers: fills the window's cbBufor ("podstawowy" and the buffers, in ID order) and
// its amount-to-buffer table.
void LoadPaymentBuffers(TfmWplBank& window);
// The amount-to-buffer table of the open statement window (read when none was loaded yet); empty
// in the national office.
const PaymentBufferTable& StatementWindowBuffers();

// The statement window's allocation and payment-buffer commands, the buffer windows (fmBuforyWpl,
// fmBuforWplAdd, fmBuforWplEdit, fmBuforPrzenies, fmWplBuforEdit) and the command
// "TfmWplBuforEdit" of the main window's buffered lines.
void RegisterStatementCommands(data::TdmFib& local);

} // namespace finance
