#pragma once

#include "finance/Fees.h"
#include "platform/Money.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace platform {
class Transaction;
}

namespace finance {

using platform::Money;

// The basic buffer: id 0, no row in BUFORY_WPLAT.
inline constexpr int BasicBuffer = 0;
QString BasicBufferName(); // "podstawowy"

// A buffer's list of accepted amounts as typed or stored: amounts separated by ";" (one trailing
// ";" adds nothing), "," or "." as the decimal mark, stored with ".", at most 100 characters.
struct AmountList {
    enum class Status { Ok, Empty, BadNumber, TooLong };
    Status status = Status::Empty;
    QString stored;              // the text with every "," made "."
    std::vector<Money> amounts;  // the pieces that read as amounts, in order
    bool ok() const { return status == Status::Ok; }
};
inline constexpr int AmountListLength = 100;
AmountList ParseAmountList(const QString& text);

// One buffer row.
struct PaymentBuffer {
    int id = 0;
    QString name;
    QString amounts;
};

// The buffers in ID order, and the table from amount to buffer: an amount belongs to the first
// buffer (in ID order) that lists it.
struct PaymentBufferTable {
    std::vector<PaymentBuffer> buffers;
    std::map<Money, int> BufferByAmount;
    // The buffer of the amount, or the basic one.
    int BufferForAmount(Money amount) const;
};
PaymentBufferTable LoadPaymentBufferTable(platform::Transaction& transaction);

// The checks of the add and edit dialogs; an empty text when the buffer may be stored. `failure`
// is the dialog's own failure text (a list too long for the column is refused with it).
QString BufferRefusal(const QString& name, const QString& amounts, const QString& failure);
QString BufferFailureAddText();  // "Błąd dodawania bufora wpłat!"
QString BufferFailureEditText(); // "Błąd edycji bufora wpłat!"

// Stores a new buffer (name and amounts trimmed, amounts in their stored form); returns its id.
int AddPaymentBuffer(platform::Transaction& transaction, const QString& name, const QString& amounts);
// Stores the name and amounts typed for the buffer the dialog read as `read`: only what the clerk
// changed, and only while the buffer still holds what the dialog read in what is written. Throws
// platform::DbConflict when another desk changed it, platform::DbRowGone when another desk deleted
// it; nothing is written then.
void EditPaymentBuffer(platform::Transaction& transaction, const PaymentBuffer& read, const QString& name,
                       const QString& amounts);
// Deletes the buffer; its lines return to the basic buffer in the same transaction.
void DeletePaymentBuffer(platform::Transaction& transaction, int id);

// A statement line as the move dialog reads it.
struct LineForMove {
    bool allocated = false; // PRZYDZ 1
    int buffer = 0;         // ID_BUFOR
    Money amount;           // KWOTA
};
// The line as it is stored now; none when it is gone.
std::optional<LineForMove> ReadLineForMove(platform::Transaction& transaction, qint64 lineId);

// Moving a statement line (or part of its amount) to another buffer.
struct BufferMove {
    qint64 lineId = 0;
    int currentBuffer = 0; // the line's ID_BUFOR
    Money fullAmount;      // the line's KWOTA
    bool toBasic = false;  // "bufor podstawowy (wejściowy)" ticked
    int chosenBuffer = 0;  // the buffer chosen in the list (0: none)
    Money amount;          // the amount to move
};
// The refusal that keeps the dialog open, in the dialog's order, or an empty text.
QString BufferMoveRefusal(const BufferMove& move);
QString AllocatedLineMoveText();
QString ZeroAmountMoveText();
QString WrongMoveAmountText();
QString MoveFailedText();
// Moves the line: the whole amount by changing its buffer; a part as a new line of that amount in
// the target buffer and the rest left on the line, in one transaction, so that the line and its
// parts always sum to what the bank paid. The line is read locked first and must still hold the
// amount and the buffer the dialog read (`fullAmount`, `currentBuffer`): otherwise nothing is
// written and platform::DbConflict is thrown (platform::DbRowGone for a line that is gone).
enum class MoveResult {
    Moved,
    Allocated,     // the line was allocated meanwhile: nothing changed
    PartNotStored, // the new line was refused: nothing changed
};
MoveResult MoveLineToBuffer(platform::Transaction& transaction, const YearFees& fees, const BufferMove& move);

} // namespace finance
