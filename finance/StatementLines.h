#pragma once

#include "finance/Fees.h"
#include "finance/Ledger.h"
#include "platform/Money.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Transaction;
}

namespace finance {

// The payment kind a statement amount suggests: the fees of the year are compared in a fixed order
// (entry fee; half or whole regional fee; either with the entry fee; national fee; insurance;
// insurance with the national fee), each match setting the kind, so the last match wins; an amount
// matching none is kind 0. Amounts match whole-złoty fees exactly, to the grosz.
int KindForAmount(Money amount, const YearFees& fees);

// One statement line as an import or a buffer move hands it over.
struct StatementLine {
    QDate date;         // DATA
    QString description; // OPIS
    QString account;    // KONTO
    Money amount;       // KWOTA
    QDate stampDate;    // DATA_STEMPEL (central only)
};

// The payment buffer of an amount (0: the basic one); supplied by the payment buffers.
using BufferForAmount = std::function<int(Money)>;
// What a writer given no BufferForAmount of its own asks (the payment buffers set it when they are
// registered); without it every line goes to the basic buffer.
void SetDefaultBufferForAmount(BufferForAmount bufferForAmount);

// Inserts statement lines of one office on the caller's transaction, one bound insert each.
class StatementLineWriter {
public:
    StatementLineWriter(platform::Transaction& transaction, Office office, YearFees fees,
                        BufferForAmount bufferForAmount = {});

    ~StatementLineWriter();

    // What became of a line.
    enum class Result { Stored, AlreadyRead, Failed };
    // Adds the line and, when `key` is given, its record key, as one unit: a key stored already adds
    // nothing (AlreadyRead); a line the database refuses leaves nothing of it and the transaction
    // goes on (Failed). A line the database cannot take (see StatementLineRefusal) is refused before
    // anything is sent; refusal() then says why. A negative bufferId takes the buffer of the amount
    // (regional lines only).
    Result Add(const StatementLine& line, int bufferId = -1, const QString& key = {});
    // Why the last line Add could not store was refused, when that is known.
    const QString& refusal() const { return m_refusal; }

    // What became of a line of AddAll, and why it was refused, when that is known.
    struct Outcome {
        Result result = Result::Failed;
        QString cause;
    };

    // A line of an import with its record key.
    struct KeyedLine {
        StatementLine line;
        QString key;
    };
    // Adds the lines of one import on the caller's transaction, each with its key and the buffer of
    // its amount, and says what became of each, in order: the same as Add line by line. On the
    // central database the lines go as sets of fifty; when the database refuses a set, its
    // lines go one by one, so that each refused line is found and the others stay. `progress` is
    // told how many lines are done as the work goes on.
    using Progress = std::function<void(int done)>;
    std::vector<Outcome> AddAll(const std::vector<KeyedLine>& lines, const Progress& progress = {});

    Office office() const { return m_office; }
    const YearFees& fees() const { return m_fees; }

private:
    Result addLocal(const StatementLine& line, int kind, int bufferId, const QString& key, qint64 id);
    Result addCentral(const StatementLine& line, int kind, const QString& key);
    int bufferOf(const StatementLine& line, int bufferId) const;
    std::vector<Outcome> addAllCentral(const std::vector<KeyedLine>& lines, const Progress& progress);
    // Reserves `count` ids of the generator at once; the first of them.
    qint64 reserveLocalIds(int count);
    qint64 nextLocalId();
    platform::Transaction& m_tx;
    Office m_office;
    YearFees m_fees;
    BufferForAmount m_bufferForAmount;
    // Statements prepared once and run for every line; ids taken from the generator in blocks.
    struct Prepared;
    std::unique_ptr<Prepared> m_prepared;
    qint64 m_nextId = 0;
    qint64 m_lastId = -1;
    QString m_refusal;
};

// Why a statement line cannot be stored, found before anything is sent, or empty: its description or
// account holds a NUL or a character outside Windows-1250, or is longer than its column ("opis ma
// 2100 znaków, a pole mieści najwyżej 2000"). Statement files are Windows-1250 in both offices: a
// character outside it comes from a byte the code page leaves undefined, so the line is not what the
// bank wrote, and it is listed rather than stored garbled.
QString StatementLineRefusal(const StatementLine& line);

// The message of the national office for a line that could not be stored: "cos nie tak z danymi: "
// and the dates, the account, the amount and the kind, blank-separated; the cause, when known, on the
// next line.
QString LineNotStoredText(const StatementLine& line, int kind, const QString& cause = {});
// A refused line's cause as a sentence of its own, on a line of its own after `text` (nothing when
// the cause is not known).
QString WithCause(const QString& text, const QString& cause);

// Adds one statement line on the caller's transaction: true when stored, false with nothing added.
// The national office also shows LineNotStoredText.
bool AddStatementLine(platform::Transaction& transaction, Office office, const YearFees& fees,
                      const StatementLine& line, int bufferId = -1, const BufferForAmount& bufferForAmount = {});

} // namespace finance
