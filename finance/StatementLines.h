#pragma once

#include "finance/Fees.h"
#include "finance/Ledger.h"
#include "platform/Money.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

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

// Inserts statement lines of one office on the caller's transaction, one bound insert each.
class StatementLineWriter {
public:
    StatementLineWriter(platform::Transaction& transaction, Office office, YearFees fees,
                        BufferForAmount bufferForAmount = {});

    // Adds the line (and, when `key` is given, its record key) under a savepoint: on failure nothing of
    // it stays, the transaction goes on and no value is returned; `error` receives the database's text.
    // A negative bufferId takes the buffer of the amount (regional lines only).
    std::optional<qint64> Add(const StatementLine& line, int bufferId = -1, const QString& key = {},
                              QString* error = nullptr);
    // Whether a record key was stored already.
    bool KeyExists(const QString& key);

    Office office() const { return m_office; }
    const YearFees& fees() const { return m_fees; }

private:
    void insertLine(qint64 id, const StatementLine& line, int kind, int bufferId);
    platform::Transaction& m_tx;
    Office m_office;
    YearFees m_fees;
    BufferForAmount m_bufferForAmount;
};

// The message of the national office for a line that could not be stored: "cos nie tak z danymi: "
// and the dates, the account, the amount and the kind, blank-separated.
QString LineNotStoredText(const StatementLine& line, int kind);

// Adds one statement line on the caller's transaction: true when stored, false with nothing added.
// The national office also shows LineNotStoredText.
bool AddStatementLine(platform::Transaction& transaction, Office office, const YearFees& fees,
                      const StatementLine& line, int bufferId = -1, const BufferForAmount& bufferForAmount = {});

} // namespace finance
