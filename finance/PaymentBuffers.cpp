/*
 * Reads and writes the payment buffers in BUFORY_WPLAT and moves bank statement lines of WPL_BANK
 * between them. ParseAmountList is the one reader of an amount list: the dialog check, the storing
 * functions and the loaded table go through it, so they agree on what a list means. BufferRefusal
 * and BufferMoveRefusal only judge the typed input and are meant to run first; the functions that
 * write don't repeat those checks. Each writing function runs its statements in inOneTransaction,
 * so they take effect together or not at all. Edits and moves lock the row and compare it with
 * what the dialog read before they write.
 */
#include "finance/PaymentBuffers.h"

#include "finance/StatementLines.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/SqlStatement.h"

#include <QRegularExpression>

namespace finance {

QString BasicBufferName()
{
    return QStringLiteral("podstawowy");
}

// The text is split at ";" and each piece must pass both the pattern and Money::parse. Blank text
// leaves the status at Empty. "150,50; 200" gives the amounts 150.50 and 200 and is stored as
// "150.50; 200": the spaces inside and a trailing ";" stay in the stored text.
AmountList ParseAmountList(const QString& text)
{
    // One to four decimals, an optional minus and blanks around the number; a sign of thousands or
    // a currency text fails the match.
    static const QRegularExpression number(QStringLiteral("^\\s*-?\\d+([.,]\\d{1,4})?\\s*$"));
    AmountList list;
    const QString trimmed = text.trimmed();
    list.stored = QString(trimmed).replace(u',', u'.');
    if (trimmed.isEmpty())
        return list;
    QStringList pieces = trimmed.split(u';');
    // "150;" is one amount.
    if (pieces.size() > 1 && pieces.constLast().trimmed().isEmpty())
        pieces.removeLast();
    // A bad piece doesn't stop the loop, so the amounts that do read are collected even when the
    // status ends as BadNumber.
    bool allNumbers = true;
    for (const QString& piece : pieces) {
        if (!number.match(piece).hasMatch()) {
            allNumbers = false;
            continue;
        }
        if (const std::optional<Money> amount = Money::parse(piece.trimmed()))
            list.amounts.push_back(*amount);
        else
            allNumbers = false;
    }
    if (!allNumbers)
        list.status = AmountList::Status::BadNumber;
    else if (list.stored.size() > AmountListLength)
        list.status = AmountList::Status::TooLong;
    else
        list.status = AmountList::Status::Ok;
    return list;
}

// An amount that no buffer lists goes to the basic buffer, and so does one whose entry holds an id
// of zero or less.
int PaymentBufferTable::BufferForAmount(Money amount) const
{
    const auto it = BufferByAmount.find(amount);
    return it != BufferByAmount.end() && it->second > 0 ? it->second : BasicBuffer;
}

// The amounts are taken whatever the status of the list, so a row with one unreadable piece still
// serves its other amounts.
PaymentBufferTable LoadPaymentBufferTable(platform::Transaction& transaction)
{
    PaymentBufferTable table;
    for (platform::Query rows(transaction, platform::SqlStatement::text(
                                               QStringLiteral("SELECT ID, NAZWA, KWOTY FROM BUFORY_WPLAT ORDER BY ID")));
         rows.next();) {
        PaymentBuffer buffer{rows.value(0).toInt(), rows.value(1).toString(), rows.value(2).toString()};
        // ORDER BY ID and emplace work together here: emplace leaves an existing key alone. If
        // buffers 3 and 7 both list 50, buffer 3 gets it; assigning with [] would give it to 7.
        for (Money amount : ParseAmountList(buffer.amounts).amounts)
            table.BufferByAmount.emplace(amount, buffer.id); // the first buffer keeps a shared amount
        table.buffers.push_back(std::move(buffer));
    }
    return table;
}

QString BufferFailureAddText()
{
    return QStringLiteral("Błąd dodawania bufora wpłat!");
}

QString BufferFailureEditText()
{
    return QStringLiteral("Błąd edycji bufora wpłat!");
}

// The name is judged before the amounts, so with both wrong the clerk sees the message about the
// name. An empty list is refused because a buffer without amounts would be a second basic one.
QString BufferRefusal(const QString& name, const QString& amounts, const QString& failure)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Nie podano nazwy bufora!");
    switch (ParseAmountList(amounts).status) {
    case AmountList::Status::Empty:
        return QStringLiteral("Bufor bez podanych kwot jest buforem podstawowym. Nie może istnieć drugi bufor podstawowy!");
    case AmountList::Status::BadNumber:
        return QStringLiteral("Niepoprawy format kwoty!");
    case AmountList::Status::TooLong:
        return failure;
    case AmountList::Status::Ok:
        break;
    }
    return {};
}

namespace {

// Commits when the work returns, also when it returns early, so work that must leave nothing
// behind has to throw or return before its first write. The exception goes on to the caller after
// the rollback.
template <typename Work>
void inOneTransaction(platform::Transaction& tx, Work work)
{
    tx.start();
    try {
        work();
        tx.commit();
    } catch (...) {
        // The transaction may already have ended when the exception arrives, so the rollback is
        // made only while one is open.
        if (tx.inTransaction())
            tx.rollback();
        throw;
    }
}

} // namespace

// The list is stored whatever its status, so BufferRefusal has to pass first.
int AddPaymentBuffer(platform::Transaction& transaction, const QString& name, const QString& amounts)
{
    int id = 0;
    inOneTransaction(transaction, [&] {
        id = int(transaction.nextValue(QStringLiteral("ID_BUFORY_WPLAT")));
        transaction.exec(platform::SqlStatement::text(QStringLiteral("INSERT INTO BUFORY_WPLAT (ID, NAZWA, KWOTY) VALUES ("))
                             .bind(id)
                             .append(QStringLiteral(", "))
                             .bind(name.trimmed())
                             .append(QStringLiteral(", "))
                             .bind(ParseAmountList(amounts).stored)
                             .append(QStringLiteral(")")));
    });
    return id;
}

void EditPaymentBuffer(platform::Transaction& transaction, const PaymentBuffer& read, const QString& name,
                       const QString& amounts)
{
    // Both texts are brought to their stored form before they are compared. Retyping "150,5" over
    // a stored "150.5" is therefore no change.
    const QString newName = name.trimmed();
    const QString newAmounts = ParseAmountList(amounts).stored;
    // With nothing changed no UPDATE is sent, but a row deleted by another desk is still reported.
    inOneTransaction(transaction, [&] {
        const platform::SqlStatement key = platform::SqlStatement::text(QStringLiteral(" WHERE ID = ")).bind(read.id);
        platform::SqlStatement update = platform::SqlStatement::text(QStringLiteral("UPDATE BUFORY_WPLAT SET "));
        bool changes = false;
        {
            platform::Query row(transaction,
                                platform::SqlStatement::text(QStringLiteral("SELECT NAZWA, KWOTY FROM BUFORY_WPLAT"))
                                    .append(key)
                                    .append(transaction.connection().dialect().rowLock()));
            if (!row.next())
                throw platform::DbRowGone();
            // Compares three values of a column: as the dialog read it, as stored now, and as
            // typed. Read "A", stored "B", typed "A" leaves the other desk's "B" alone; typed "C"
            // is a conflict. A column that conflicts throws before the UPDATE is sent, so the
            // other column isn't written either.
            const auto column = [&](const char* name, const QString& before, const QString& stored, const QString& after) {
                if (after == before)
                    return;
                if (stored != before)
                    throw platform::DbConflict::changed();
                // The flag is still false for the first changed column, so the comma comes only
                // before the second.
                update.append(QString::fromLatin1(changes ? ", " : "") + QString::fromLatin1(name) + QStringLiteral(" = ")).bind(after);
                changes = true;
            };
            column("NAZWA", read.name, row.value(0).toString(), newName);
            column("KWOTY", read.amounts, row.value(1).toString(), newAmounts);
        }
        // The key closes the statement after the last SET value. A count other than one means the
        // row wasn't written as expected, and the throw rolls the edit back.
        if (changes && transaction.exec(update.append(key)) != 1)
            throw platform::DbConflict::changed();
    });
}

// The lines are released before the buffer row goes. Neither row count is checked, so a buffer
// without lines, or one already deleted, passes without an error.
void DeletePaymentBuffer(platform::Transaction& transaction, int id)
{
    inOneTransaction(transaction, [&] {
        transaction.exec(platform::SqlStatement::text(QStringLiteral("UPDATE WPL_BANK SET ID_BUFOR = 0 WHERE ID_BUFOR = "))
                             .bind(id));
        transaction.exec(platform::SqlStatement::text(QStringLiteral("DELETE FROM BUFORY_WPLAT WHERE ID = ")).bind(id));
    });
}

QString AllocatedLineMoveText()
{
    return QStringLiteral("Wpłata już została przydzielona na saldo członkowskie, nie można przenieść do innego bufora!");
}

QString ZeroAmountMoveText()
{
    return QStringLiteral("Nie przeniesiono wpłaty: kwota wynosi 0 zł.");
}

QString WrongMoveAmountText()
{
    return QStringLiteral("Niepoprawna kwota do przeniesienia!");
}

QString MoveFailedText()
{
    return QStringLiteral("Nie udało się przenieść wpłaty do bufora!");
}

// With toBasic ticked the buffer chosen in the list is ignored. The first check already turns away
// an empty choice, so the second compares a real buffer with the current one.
QString BufferMoveRefusal(const BufferMove& move)
{
    if (!move.toBasic && move.chosenBuffer == BasicBuffer)
        return QStringLiteral("Nie wybrano bufora!");
    if (!move.toBasic && move.currentBuffer == move.chosenBuffer)
        return QStringLiteral("Wpłata już jest w tym buforze!");
    if (move.toBasic && move.currentBuffer == BasicBuffer)
        return QStringLiteral("Wpłata już jest w tym buforze podstawowym!");
    return {};
}

std::optional<LineForMove> ReadLineForMove(platform::Transaction& transaction, qint64 lineId)
{
    // The amount is fetched as text for Money::parse, and one that can't be read counts as zero. A
    // NULL PRZYDZ counts as not allocated.
    platform::Query row(transaction, platform::SqlStatement::text(QStringLiteral("SELECT COALESCE(PRZYDZ, 0), ID_BUFOR, "
                                                                                 "CAST(KWOTA AS VARCHAR(32)) FROM WPL_BANK WHERE ID = "))
                                         .bind(lineId));
    if (!row.next())
        return std::nullopt;
    return LineForMove{row.value(0).toInt() == 1, row.value(1).toInt(),
                       Money::parse(row.value(2).toString()).value_or(Money())};
}

MoveResult MoveLineToBuffer(platform::Transaction& transaction, const YearFees& fees, const BufferMove& move)
{
    // The target comes from the tick first; chosenBuffer matters only without it.
    const int target = move.toBasic ? BasicBuffer : move.chosenBuffer;
    MoveResult result = MoveResult::Moved;
    // The new line of a partial move was refused: the whole move is rolled back.
    struct PartNotStored {};
    try {
        inOneTransaction(transaction, [&] {
            const platform::SqlStatement key = platform::SqlStatement::text(QStringLiteral(" WHERE ID = ")).bind(move.lineId);
            StatementLine part;
            {
                // Locked until the move commits: a second desk moving from the line waits, then finds
                // the amount this move left.
                platform::Query row(transaction, platform::SqlStatement::text(QStringLiteral(
                                                     "SELECT COALESCE(PRZYDZ, 0), ID_BUFOR, CAST(KWOTA AS VARCHAR(32)), "
                                                     "DATA, OPIS, KONTO FROM WPL_BANK"))
                                                     .append(key)
                                                     .append(transaction.connection().dialect().rowLock()));
                if (!row.next())
                    throw platform::DbRowGone();
                if (row.value(0).toInt() == 1) {
                    // Returning here ends the work normally: the transaction commits with nothing
                    // written, and the result leaves through the captured variable.
                    result = MoveResult::Allocated;
                    return;
                }
                // The rest of a partial move is worked out from the dialog's fullAmount, so that
                // must equal the stored amount, or the subtraction would overwrite another desk's
                // change.
                if (row.value(1).toInt() != move.currentBuffer
                    || Money::parse(row.value(2).toString()).value_or(Money()) != move.fullAmount)
                    throw platform::DbConflict::changed();
                part.date = row.value(3).toDate();
                part.description = row.value(4).toString();
                part.account = row.value(5).toString();
            }
            // An amount at or above the full one moves the whole line, so no rest of zero or less
            // is left behind: asking for 200 of 150 moves the 150.
            if (move.amount >= move.fullAmount) {
                if (transaction.exec(platform::SqlStatement::text(QStringLiteral("UPDATE WPL_BANK SET ID_BUFOR = "))
                                         .bind(target)
                                         .append(key))
                    != 1)
                    throw platform::DbConflict::changed();
                return;
            }
            // The rest stays on the line; the part becomes a fresh line of the target buffer.
            part.amount = move.amount;
            part.stampDate = part.date;
            if (transaction.exec(platform::SqlStatement::text(QStringLiteral("UPDATE WPL_BANK SET KWOTA = "))
                                     .bind(QVariant::fromValue(move.fullAmount - move.amount))
                                     .append(key))
                != 1)
                throw platform::DbConflict::changed();
            StatementLineWriter writer(transaction, Office::Regional, fees);
            // The line has already been reduced at this point. Throwing, where a return would
            // commit, makes inOneTransaction undo that reduction; the handler below then turns the
            // exception into a result.
            if (writer.Add(part, target) != StatementLineWriter::Result::Stored)
                throw PartNotStored();
        });
    } catch (const PartNotStored&) {
        return MoveResult::PartNotStored;
    }
    return result;
}

} // namespace finance
