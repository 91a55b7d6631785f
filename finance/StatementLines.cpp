#include "finance/StatementLines.h"

#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <QStringList>

#include <algorithm>

namespace finance {

int KindForAmount(Money amount, const YearFees& fees)
{
    // A missing fee matches no amount: the line keeps kind 0 for the clerk.
    const auto pays = [amount](bool known, qint64 zloty) { return known && amount == Money::fromZloty(zloty); };
    const bool r = fees.relv.has_value(), n = fees.narv.has_value(), e = fees.entry.has_value(),
               i = fees.insurance.has_value();
    const qint64 relv = fees.relv.value_or(0), narv = fees.narv.value_or(0), entry = fees.entry.value_or(0),
                 insurance = fees.insurance.value_or(0), half = relv / 2;
    int kind = 0;
    if (pays(e, entry))
        kind = 1;
    if (pays(r, half) || pays(r, relv))
        kind = 2;
    if (pays(r && e, half + entry) || pays(r && e, relv + entry))
        kind = 5;
    if (pays(n, narv))
        kind = 3;
    if (pays(i, insurance))
        kind = 4;
    if (pays(i && n, insurance + narv))
        kind = 6;
    return kind;
}

QString LineNotStoredText(const StatementLine& line, int kind, const QString& cause)
{
    return WithCause(QStringLiteral("cos nie tak z danymi: %1 %2 %3 %4 %5")
                         .arg(line.date.toString(Qt::ISODate), line.stampDate.toString(Qt::ISODate), line.account,
                              line.amount.toPlainString(2))
                         .arg(kind),
                     cause);
}

QString WithCause(const QString& text, const QString& cause)
{
    if (cause.isEmpty())
        return text;
    return text + u'\n' + cause.left(1).toUpper() + cause.mid(1) + u'.';
}

// The widths of the texts a line carries, in both databases.
constexpr int DescriptionWidth = 2000;
constexpr int AccountWidth = 40;

QString StatementLineRefusal(const StatementLine& line)
{
    if (const QString why = platform::textRefusal(line.description, true, DescriptionWidth); !why.isEmpty())
        return QStringLiteral("opis ") + why;
    if (const QString why = platform::textRefusal(line.account, true, AccountWidth); !why.isEmpty())
        return QStringLiteral("konto ") + why;
    return {};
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
        return platform::dayStart(line.date);
    if (name == u"STEMPEL")
        return platform::dayStart(line.stampDate);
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

qint64 StatementLineWriter::reserveLocalIds(int count)
{
    return m_tx.queryValue(QStringLiteral("SELECT GEN_ID(ID_WPL_BANK, %1) FROM RDB$DATABASE").arg(count)).toLongLong() - count + 1;
}

qint64 StatementLineWriter::nextLocalId()
{
    // A block of ids at a time: the generator is moved once for many lines.
    constexpr int block = 100;
    if (m_nextId > m_lastId) {
        m_nextId = reserveLocalIds(block);
        m_lastId = m_nextId + block - 1;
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
        answer = add.next() ? add.query().value(0).toLongLong() : 0;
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
                                                          const QString& key, qint64 id)
{
    return runAdd(m_prepared->localAdd, m_tx, [&](const QString& name) { return lineValue(name, line, kind, key, id, bufferId); },
                  false);
}

namespace {

// A savepoint in a transaction begun explicitly: what the statements after it did is undone when one
// of them is refused, and the transaction goes on (PostgreSQL aborts a transaction at the first
// refused statement otherwise).
class Savepoint {
public:
    Savepoint(platform::Transaction& tx, const char* name) : m_tx(tx), m_name(QString::fromLatin1(name))
    {
        if (m_tx.inTransaction())
            m_tx.exec(QStringLiteral("SAVEPOINT ") + m_name);
    }
    void release()
    {
        if (m_tx.inTransaction())
            m_tx.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    }
    void undo()
    {
        if (!m_tx.inTransaction())
            return;
        m_tx.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
        release();
    }

private:
    platform::Transaction& m_tx;
    QString m_name;
};

} // namespace

// Each line in a savepoint of its own: a refusal outside the function's own (a value its call cannot
// take) leaves the transaction going.
StatementLineWriter::Result StatementLineWriter::addCentral(const StatementLine& line, int kind, const QString& key)
{
    Savepoint savepoint(m_tx, "WPL_BANK_LINE");
    const Result result = runAdd(m_prepared->centralAdd, m_tx,
                                 [&](const QString& name) { return lineValue(name, line, kind, key, 0, 0); }, true);
    if (result == Result::Failed)
        savepoint.undo();
    else
        savepoint.release();
    return result;
}

StatementLineWriter::Result StatementLineWriter::Add(const StatementLine& line, int bufferId, const QString& key)
{
    m_refusal = StatementLineRefusal(line);
    if (!m_refusal.isEmpty())
        return Result::Failed;
    const int kind = KindForAmount(line.amount, m_fees);
    if (m_office == Office::National)
        return addCentral(line, kind, key);
    return addLocal(line, kind, bufferOf(line, bufferId), key, nextLocalId());
}

int StatementLineWriter::bufferOf(const StatementLine& line, int bufferId) const
{
    if (bufferId >= 0)
        return bufferId;
    const BufferForAmount& ask = m_bufferForAmount ? m_bufferForAmount : defaultBufferForAmount();
    const int found = ask ? ask(line.amount) : 0;
    return found < 1 ? 0 : found;
}

std::vector<StatementLineWriter::Outcome> StatementLineWriter::AddAll(const std::vector<KeyedLine>& lines,
                                                                     const Progress& progress)
{
    if (lines.empty())
        return {};
    if (m_office == Office::National && m_tx.inTransaction()) {
        std::vector<Outcome> results = addAllCentral(lines, progress);
        if (progress)
            progress(int(lines.size()));
        return results;
    }
    // Firebird takes the lines one by one through the prepared procedure: staged and applied as a
    // set they took longer (measured), the staging alone as long as the lines' own inserts.
    std::vector<Outcome> results;
    for (const KeyedLine& l : lines) {
        const Result result = Add(l.line, -1, l.key);
        results.push_back({result, result == Result::Failed ? m_refusal : QString()});
        if (progress && results.size() % 256 == 0)
            progress(int(results.size()));
    }
    if (progress)
        progress(int(lines.size()));
    return results;
}

// Fifty lines a statement (measured: 50 to 64 cost the least; 100 and 250 took half as long again
// as 50, and more). Each line takes an id from the sequence and claims its key through the key's
// own index (ON CONFLICT: a key stored already, or claimed meanwhile by another import that then
// commits, claims nothing and its line is not added); the lines whose keys were claimed, and those
// without a key, are added. The statement answers the lines it added. A refused statement leaves
// nothing (its savepoint), and its lines then go one by one, each in a savepoint of its own. A line
// the database cannot take is refused before the set is sent.
std::vector<StatementLineWriter::Outcome> StatementLineWriter::addAllCentral(const std::vector<KeyedLine>& lines,
                                                                            const Progress& progress)
{
    using platform::SqlStatement;
    constexpr int chunk = 50;
    const int count = int(lines.size());
    std::vector<Outcome> results(size_t(count), Outcome{Result::AlreadyRead, {}});
    for (int first = 0; first < count; first += chunk) {
        const int last = std::min(count, first + chunk);
        SqlStatement add = SqlStatement::text(QStringLiteral("WITH v (line_no, klucz, data, stempel, opis, konto, kwota, rodzaj) AS (VALUES "));
        int sent = 0;
        for (int i = first; i < last; ++i) {
            const KeyedLine& l = lines[size_t(i)];
            if (QString why = StatementLineRefusal(l.line); !why.isEmpty()) {
                results[size_t(i)] = {Result::Failed, std::move(why)};
                continue;
            }
            add.append(sent++ > 0 ? QStringLiteral(", (CAST(") : QStringLiteral("(CAST("))
                .bind(i)
                .append(QStringLiteral(" AS INTEGER), CAST("))
                .bind(l.key.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(l.key))
                .append(QStringLiteral(" AS VARCHAR), CAST("))
                .bind(platform::dayStart(l.line.date))
                .append(QStringLiteral(" AS TIMESTAMP), CAST("))
                .bind(platform::dayStart(l.line.stampDate))
                .append(QStringLiteral(" AS TIMESTAMP), CAST("))
                .bind(l.line.description)
                .append(QStringLiteral(" AS VARCHAR), CAST("))
                .bind(l.line.account)
                .append(QStringLiteral(" AS VARCHAR), "))
                .bind(QVariant::fromValue(l.line.amount))
                .append(QStringLiteral(", CAST("))
                .bind(KindForAmount(l.line.amount, m_fees))
                .append(QStringLiteral(" AS SMALLINT))"));
        }
        add.append(QStringLiteral(
            "), ids AS (SELECT v.*, nextval('drav.wpl_bank_id_seq') AS id FROM v), "
            "claimed AS (INSERT INTO drav.wpl_bank_klucze (klucz, id_wpl_bank) SELECT klucz, id FROM ids "
            "WHERE klucz IS NOT NULL ON CONFLICT (klucz) DO NOTHING RETURNING id_wpl_bank), "
            "fresh AS (SELECT * FROM ids WHERE klucz IS NULL OR id IN (SELECT id_wpl_bank FROM claimed)), "
            "added AS (INSERT INTO drav.wpl_bank (id, data, data_stempel, opis, konto, kwota, rodzaj, ubezp, zatw) "
            "SELECT id, data, stempel, opis, konto, kwota, rodzaj, 0, 0 FROM fresh) "
            "SELECT line_no FROM fresh"));
        if (sent == 0) {
            if (progress)
                progress(last);
            continue;
        }
        Savepoint savepoint(m_tx, "WPL_BANK_BATCH");
        try {
            for (platform::Query rows(m_tx, add); rows.next();)
                results[size_t(rows.value(0).toInt())].result = Result::Stored;
            m_tx.connection().noteWrite();
            savepoint.release();
        } catch (const platform::DbError& e) {
            if (platform::stopsTheLoop(e))
                throw;
            savepoint.undo();
            for (int i = first; i < last; ++i) {
                const KeyedLine& l = lines[size_t(i)];
                if (results[size_t(i)].result == Result::Failed)
                    continue; // refused before the set was sent
                results[size_t(i)].result = addCentral(l.line, KindForAmount(l.line.amount, m_fees), l.key);
            }
        }
        if (progress)
            progress(last);
    }
    return results;
}

bool AddStatementLine(platform::Transaction& transaction, Office office, const YearFees& fees,
                      const StatementLine& line, int bufferId, const BufferForAmount& bufferForAmount)
{
    StatementLineWriter writer(transaction, office, fees, bufferForAmount);
    if (writer.Add(line, bufferId) == StatementLineWriter::Result::Stored)
        return true;
    if (office == Office::National)
        platform::ui().error(LineNotStoredText(line, KindForAmount(line.amount, fees), writer.refusal()));
    return false;
}

} // namespace finance
