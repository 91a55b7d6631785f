#include "finance/StatementLines.h"

#include "platform/DbConnection.h"
#include "platform/DbError.h"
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

StatementLineWriter::StatementLineWriter(platform::Transaction& transaction, Office office, YearFees fees,
                                         BufferForAmount bufferForAmount)
    : m_tx(transaction), m_office(office), m_fees(fees), m_bufferForAmount(std::move(bufferForAmount))
{
}

bool StatementLineWriter::KeyExists(const QString& key)
{
    return m_tx.queryValue(platform::SqlStatement::text(QStringLiteral("SELECT COUNT(*) FROM WPL_BANK_KLUCZE WHERE KLUCZ = "))
                               .bind(key))
               .toInt()
        > 0;
}

namespace {

// "INSERT INTO table (columns) VALUES (?, ...)" with the values bound in order.
platform::SqlStatement insertInto(const QString& table, const QStringList& columns, const QVariantList& values)
{
    auto insert = platform::SqlStatement::text(QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, columns.join(u", ")));
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            insert.append(QStringLiteral(", "));
        insert.bind(values[i]);
    }
    return insert.append(QStringLiteral(")"));
}

} // namespace

void StatementLineWriter::insertLine(qint64 id, const StatementLine& line, int kind, int bufferId)
{
    const QDateTime date(line.date, QTime(0, 0));
    const QVariant amount = QVariant::fromValue(line.amount);
    if (m_office == Office::Regional) {
        m_tx.exec(insertInto(QStringLiteral("WPL_BANK"),
                             {QStringLiteral("ID"), QStringLiteral("DATA"), QStringLiteral("OPIS"), QStringLiteral("KONTO"),
                              QStringLiteral("KWOTA"), QStringLiteral("NR_IDENT"), QStringLiteral("RODZAJ"),
                              QStringLiteral("UBEZP"), QStringLiteral("ZATW"), QStringLiteral("PRZYDZ"),
                              QStringLiteral("ID_BUFOR")},
                             {id, date, line.description, line.account, amount, QVariant(QMetaType(QMetaType::QString)),
                              kind, 0, 0, 0, bufferId}));
        return;
    }
    m_tx.exec(insertInto(QStringLiteral("WPL_BANK"),
                         {QStringLiteral("ID"), QStringLiteral("DATA"), QStringLiteral("DATA_STEMPEL"), QStringLiteral("OPIS"),
                          QStringLiteral("KONTO"), QStringLiteral("KWOTA"), QStringLiteral("RODZAJ"), QStringLiteral("UBEZP"),
                          QStringLiteral("ZATW")},
                         {id, date, QDateTime(line.stampDate, QTime(0, 0)), line.description, line.account, amount, kind, 0, 0}));
}

std::optional<qint64> StatementLineWriter::Add(const StatementLine& line, int bufferId, const QString& key,
                                               QString* error)
{
    const int kind = KindForAmount(line.amount, m_fees);
    if (bufferId < 0) {
        const int found = m_bufferForAmount ? m_bufferForAmount(line.amount) : 0;
        bufferId = found < 1 ? 0 : found;
    }
    // A failed statement spoils a PostgreSQL transaction and may leave half a line on either back
    // end: each line is its own savepoint, released when it stands whole.
    m_tx.exec(QStringLiteral("SAVEPOINT WPL_LINE"));
    try {
        const qint64 id = m_tx.nextValue(m_office == Office::Regional ? QStringLiteral("ID_WPL_BANK")
                                                                      : QStringLiteral("wpl_bank_id_seq"));
        insertLine(id, line, kind, bufferId);
        if (!key.isEmpty())
            m_tx.exec(insertInto(QStringLiteral("WPL_BANK_KLUCZE"), {QStringLiteral("KLUCZ"), QStringLiteral("ID_WPL_BANK")},
                                 {key, id}));
        m_tx.exec(QStringLiteral("RELEASE SAVEPOINT WPL_LINE"));
        return id;
    } catch (const platform::DbError& e) {
        if (error)
            *error = e.message();
        m_tx.exec(QStringLiteral("ROLLBACK TO SAVEPOINT WPL_LINE"));
        return std::nullopt;
    }
}

bool AddStatementLine(platform::Transaction& transaction, Office office, const YearFees& fees,
                      const StatementLine& line, int bufferId, const BufferForAmount& bufferForAmount)
{
    StatementLineWriter writer(transaction, office, fees, bufferForAmount);
    if (writer.Add(line, bufferId))
        return true;
    if (office == Office::National)
        platform::ui().error(LineNotStoredText(line, KindForAmount(line.amount, fees)));
    return false;
}

} // namespace finance
