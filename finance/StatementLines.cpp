#include "finance/StatementLines.h"

#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <QStringList>

namespace finance {

int KindForAmount(Money amount, const YearFees& fees)
{
    const auto is = [amount](qint64 zloty) { return amount == Money::fromZloty(zloty); };
    const qint64 half = fees.relv / 2;
    int kind = 0;
    if (is(fees.entry))
        kind = 1;
    if (is(half) || is(fees.relv))
        kind = 2;
    if (is(half + fees.entry) || is(qint64(fees.relv) + fees.entry))
        kind = 5;
    if (is(fees.narv))
        kind = 3;
    if (is(fees.insurance))
        kind = 4;
    if (is(qint64(fees.insurance) + fees.narv))
        kind = 6;
    return kind;
}

QString LineNotStoredText(const StatementLine& line, int kind)
{
    return QStringLiteral("cos nie tak z danymi: %1 %2 %3 %4 %5")
        .arg(line.date.toString(Qt::ISODate), line.stampDate.toString(Qt::ISODate), line.account,
             line.amount.toPlainString(2))
        .arg(kind);
}

namespace {

BufferForAmount& defaultBufferForAmount()
{
    static BufferForAmount hook;
    return hook;
}

// The value of a placeholder of the statements that add a line.
QVariant lineValue(const QString& name, const StatementLine& line, int kind, const QString& key, qint64 id, int bufferId)
{
    if (name == u"ID")
        return id;
    if (name == u"KLUCZ")
        return key.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(key);
    if (name == u"DATA")
        return QDateTime(line.date, QTime(0, 0));
    if (name == u"STEMPEL")
        return QDateTime(line.stampDate, QTime(0, 0));
    if (name == u"OPIS")
        return line.description;
    if (name == u"KONTO")
        return line.account;
    if (name == u"KWOTA")
        return QVariant::fromValue(line.amount);
    if (name == u"RODZAJ")
        return kind;
    if (name == u"ID_BUFOR")
        return bufferId;
    return {};
}

} // namespace

struct StatementLineWriter::Prepared {
    platform::Statement localAdd;
    platform::Statement centralAdd;
};

StatementLineWriter::StatementLineWriter(platform::Transaction& transaction, Office office, YearFees fees,
                                         BufferForAmount bufferForAmount)
    : m_tx(transaction), m_office(office), m_fees(fees), m_bufferForAmount(std::move(bufferForAmount)),
      m_prepared(std::make_unique<Prepared>())
{
    const auto isAmount = [](const QString& name) { return name == u"KWOTA"; };
    m_prepared->localAdd.setSql(QStringLiteral("EXECUTE PROCEDURE WPL_BANK_DODAJ(:KLUCZ, :ID, :DATA, :OPIS, :KONTO, :KWOTA, "
                                               ":RODZAJ, :ID_BUFOR)"),
                                isAmount);
    m_prepared->centralAdd.setSql(
        QStringLiteral("SELECT drav.wpl_bank_dodaj(CAST(:KLUCZ AS VARCHAR), CAST(:DATA AS TIMESTAMP), CAST(:STEMPEL AS TIMESTAMP), "
                       "CAST(:OPIS AS VARCHAR), CAST(:KONTO AS VARCHAR), CAST(:KWOTA AS NUMERIC), CAST(:RODZAJ AS SMALLINT))"),
        isAmount);
}

StatementLineWriter::~StatementLineWriter() = default;

void SetDefaultBufferForAmount(BufferForAmount bufferForAmount)
{
    defaultBufferForAmount() = std::move(bufferForAmount);
}

qint64 StatementLineWriter::nextLocalId()
{
    // A block of ids at a time: the generator is moved once for many lines.
    constexpr int block = 100;
    if (m_nextId > m_lastId) {
        m_lastId = m_tx.queryValue(QStringLiteral("SELECT GEN_ID(ID_WPL_BANK, %1) FROM RDB$DATABASE").arg(block)).toLongLong();
        m_nextId = m_lastId - block + 1;
    }
    return m_nextId++;
}

namespace {

// Runs the statement that adds a line and reads what it answered: the line's id, -1 for a key stored
// already, 0 for a line refused. A value the statement cannot take (too long, a character the database
// cannot hold) fails before it runs: nothing was added then either.
StatementLineWriter::Result runAdd(platform::Statement& add, platform::Transaction& tx,
                                   const platform::Statement::Resolver& values, bool select)
{
    qint64 answer = 0;
    try {
        add.exec(tx, values, select);
        answer = add.query().next() ? add.query().value(0).toLongLong() : 0;
        // Firebird's driver counts a procedure call among the selects, whose statement is dropped
        // when finished: within the caller's transaction it stays prepared for the next line.
        add.finish(tx.inTransaction());
    } catch (const platform::DbError& e) {
        // A lost connection ends the whole import; a refused line is the import's to list.
        if (platform::stopsTheLoop(e))
            throw;
        return StatementLineWriter::Result::Failed;
    }
    if (answer < 0)
        return StatementLineWriter::Result::AlreadyRead;
    return answer > 0 ? StatementLineWriter::Result::Stored : StatementLineWriter::Result::Failed;
}

} // namespace

// Both back ends add a line and its key in one call that leaves nothing of a refused line and keeps
// the transaction going (on PostgreSQL the function's own savepoint). A lost connection is raised.
StatementLineWriter::Result StatementLineWriter::addLocal(const StatementLine& line, int kind, int bufferId,
                                                          const QString& key)
{
    const qint64 id = nextLocalId();
    return runAdd(m_prepared->localAdd, m_tx, [&](const QString& name) { return lineValue(name, line, kind, key, id, bufferId); },
                  false);
}

StatementLineWriter::Result StatementLineWriter::addCentral(const StatementLine& line, int kind, const QString& key)
{
    return runAdd(m_prepared->centralAdd, m_tx, [&](const QString& name) { return lineValue(name, line, kind, key, 0, 0); },
                  true);
}

StatementLineWriter::Result StatementLineWriter::Add(const StatementLine& line, int bufferId, const QString& key)
{
    const int kind = KindForAmount(line.amount, m_fees);
    if (m_office == Office::National)
        return addCentral(line, kind, key);
    if (bufferId < 0) {
        const BufferForAmount& ask = m_bufferForAmount ? m_bufferForAmount : defaultBufferForAmount();
        const int found = ask ? ask(line.amount) : 0;
        bufferId = found < 1 ? 0 : found;
    }
    return addLocal(line, kind, bufferId, key);
}

bool AddStatementLine(platform::Transaction& transaction, Office office, const YearFees& fees,
                      const StatementLine& line, int bufferId, const BufferForAmount& bufferForAmount)
{
    StatementLineWriter writer(transaction, office, fees, bufferForAmount);
    if (writer.Add(line, bufferId) == StatementLineWriter::Result::Stored)
        return true;
    if (office == Office::National)
        platform::ui().error(LineNotStoredText(line, KindForAmount(line.amount, fees)));
    return false;
}

} // namespace finance
