/*
 * Offers rows three ways into one table: a narrow block statement, a wide one and a single-row
 * insert, the constructor deciding which blocks can be had. Rows gather in add() until they fill a
 * narrow block, then go narrow, wide or singly by the length of their texts; flush() sends the
 * remainder singly. A row the database refuses is found in insertOne(), which hands the error
 * through refuse() to the caller's handler. Values are bound by position, so the order in the SQL
 * text and in the binding loops must change together.
 */
#include "platform/BlockInsert.h"

#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/NullValues.h"

#include <QSqlError>

#include <algorithm>

namespace platform {

namespace {

// Texts up to this length fill the narrow blocks.
constexpr int NarrowText = 256;

QString columnNames(const std::vector<BlockInsert::Column>& columns)
{
    QStringList names;
    for (const BlockInsert::Column& c : columns)
        names << QLatin1Char('"') + c.name + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}

// A text of 1000 characters is declared here with 256, so its room falls from 1002 to 258; a
// shorter text or a column without a length comes back unchanged.
BlockInsert::Column narrowed(const BlockInsert::Column& c)
{
    return c.length > NarrowText ? BlockInsert::Column::text(c.name, NarrowText) : c;
}

} // namespace

struct BlockInsert::Block {
    QSqlQuery query;
    QString sql;
    int rows = 0;
};

BlockInsert::Column BlockInsert::Column::of(const QString& name, const QString& type)
{
    return {name, type, 8, {}, 0};
}

BlockInsert::Column BlockInsert::Column::same(const QString& name, const QString& type, const QVariant& value, int room)
{
    return {name, type, room, value, 0};
}

BlockInsert::Column BlockInsert::Column::text(const QString& name, int length)
{
    // VARCHAR(0) is no valid type, so a length below one becomes one; the room counts two more for
    // the length a VARCHAR carries with its characters.
    length = std::max(length, 1);
    return {name, QStringLiteral("VARCHAR(%1)").arg(length), length + 2, {}, length};
}

BlockInsert::BlockInsert(Transaction& transaction, const QString& table, const std::vector<Column>& columns,
                         Refused refused, const std::vector<Column>& same, int maxBlockRows)
    : m_connection(transaction.connection())
    , m_refused(std::move(refused))
    , m_single(transaction.database())
{
    std::vector<Column> all = columns;
    all.insert(all.end(), same.begin(), same.end());
    for (const Column& c : columns)
        m_rowNames << c.name;
    for (const Column& c : same) {
        m_same << c.value;
        m_sameNames << c.name;
    }
    const QString names = columnNames(all);
    m_singleSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names, QStringList(qsizetype(all.size()), QStringLiteral("?")).join(QStringLiteral(", ")));
    if (!m_single.prepare(m_singleSql))
        m_connection.raise(m_single.lastError(), m_singleSql);
    m_connection.noteWrite();
    // One column without a type leaves both blocks unmade, and add() then sends each row singly.
    for (const Column& c : all)
        if (c.type.isEmpty())
            return;

    const auto makeBlock = [&](const std::vector<Column>& rowColumns) -> std::unique_ptr<Block> {
        // The block's size keeps its values well within what one statement may carry.
        int rowRoom = 0, sameRoom = 0;
        for (const Column& c : rowColumns)
            rowRoom += c.room;
        for (const Column& c : same)
            sameRoom += c.room;
        const int columnCount = std::max<int>(int(rowColumns.size()), 1);
        // The tightest of three limits wins: the caller's cap, the room and the number of
        // parameters. With two INTEGER columns, a text of 1000, nothing in `same` and a cap of 64,
        // a narrow row takes 8 + 8 + 258 = 274, which allows 87 rows, so 64 are used; a wide row
        // takes 1018, which gives 23.
        const int rows = std::min({maxBlockRows, (24000 - sameRoom) / std::max(rowRoom, 1),
                                   (1000 - int(same.size())) / columnCount});
        if (rows < 4)
            return nullptr;
        // Quoted, so that the driver does not take a reference for a placeholder.
        const auto reference = [](const QString& name) { return QStringLiteral(":\"%1\"").arg(name); };
        // The parameters run S0, S1 and so on, then P0_0, P0_1, P1_0 by row and column, and
        // writeBlocks() binds in that order. Inside each INSERT the row's values come before the
        // same-valued ones, to match the column list.
        QStringList parameters, statements, sameValues;
        for (size_t c = 0; c < same.size(); ++c) {
            const QString name = QStringLiteral("S%1").arg(c);
            parameters << name + QLatin1Char(' ') + same[c].type + QStringLiteral(" = ?");
            sameValues << reference(name);
        }
        for (int r = 0; r < rows; ++r) {
            QStringList values;
            for (size_t c = 0; c < rowColumns.size(); ++c) {
                const QString name = QStringLiteral("P%1_%2").arg(r).arg(c);
                parameters << name + QLatin1Char(' ') + rowColumns[c].type + QStringLiteral(" = ?");
                values << reference(name);
            }
            values += sameValues;
            statements << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(table, names, values.join(QStringLiteral(", ")));
        }
        auto block = std::make_unique<Block>();
        block->sql = QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN %2 END")
                         .arg(parameters.join(QStringLiteral(", ")), statements.join(QLatin1Char(' ')));
        block->query = QSqlQuery(transaction.database());
        // A block that cannot be prepared raises nothing: the result is null and the rows are
        // inserted singly instead.
        if (!block->query.prepare(block->sql))
            return nullptr;
        block->rows = rows;
        return block;
    };

    std::vector<Column> narrow;
    bool narrower = false;
    for (const Column& c : columns) {
        narrow.push_back(narrowed(c));
        m_narrowLengths.push_back(c.length > 0 ? narrow.back().length : 0);
        narrower = narrower || c.length > NarrowText;
    }
    m_narrow = makeBlock(narrow);
    if (narrower)
        m_wide = makeBlock(columns);
}

// Defined here because Block is incomplete in the header and unique_ptr needs the whole type to
// delete it. Rows still pending are not written, so flush() must come first.
BlockInsert::~BlockInsert() = default;

int BlockInsert::blockRows() const
{
    return m_narrow ? m_narrow->rows : 0;
}

// A text that cannot be stored is reported at once, while earlier rows may still be waiting, so
// refusals need not arrive in the order of the rows.
void BlockInsert::add(const QVariantList& row, int tag)
{
    if (refusedForCharacter(row, tag))
        return;
    if (!m_narrow) {
        insertOne(row, tag);
        return;
    }
    m_pending.emplace_back(row, tag);
    if (int(m_pending.size()) < m_narrow->rows)
        return;
    // The list is emptied before anything is written: the handler may throw, and rows already sent
    // must not stay pending for a later flush().
    Pending rows = std::move(m_pending);
    m_pending.clear();
    if (fitsNarrow(rows))
        writeBlocks(*m_narrow, std::move(rows));
    else if (m_wide)
        writeBlocks(*m_wide, std::move(rows));
    else
        for (const auto& [values, rowTag] : rows)
            insertOne(values, rowTag);
}

// Lengths are counted in UTF-16 units, never fewer than the characters, so a doubtful text goes
// wide rather than into a parameter too short for it.
bool BlockInsert::fitsNarrow(const Pending& rows) const
{
    for (const auto& [values, tag] : rows)
        for (size_t c = 0; c < m_narrowLengths.size() && c < size_t(values.size()); ++c)
            if (m_narrowLengths[c] > 0 && values[qsizetype(c)].toString().size() > m_narrowLengths[c])
                return false;
    return true;
}

// Each row must hold one value per row column: the position runs on through the block, so a
// missing value would shift all that follow. With 64 rows and a wide block of 23, two blocks take
// 46 rows and 18 go singly.
void BlockInsert::writeBlocks(Block& block, Pending rows)
{
    size_t first = 0;
    for (; first + size_t(block.rows) <= rows.size(); first += size_t(block.rows)) {
        int position = 0;
        for (const QVariant& value : m_same)
            block.query.bindValue(position++, Connection::bindable(value));
        for (size_t r = first; r < first + size_t(block.rows); ++r)
            for (const QVariant& value : rows[r].first)
                block.query.bindValue(position++, Connection::bindable(value));
        if (!firebirdnulls::exec(block.query)) {
            // The refused block left nothing: its rows one by one find the one refused.
            for (size_t r = first; r < first + size_t(block.rows); ++r)
                insertOne(rows[r].first, rows[r].second);
        }
    }
    for (; first < rows.size(); ++first)
        insertOne(rows[first].first, rows[first].second);
}

void BlockInsert::flush()
{
    const Pending rows = std::move(m_pending);
    m_pending.clear();
    for (const auto& [values, tag] : rows)
        insertOne(values, tag);
}

void BlockInsert::insertOne(const QVariantList& row, int tag)
{
    int position = 0;
    for (const QVariant& value : row)
        m_single.bindValue(position++, Connection::bindable(value));
    for (const QVariant& value : m_same)
        m_single.bindValue(position++, Connection::bindable(value));
    if (firebirdnulls::exec(m_single))
        return;
    // The raise happens inside refuse(), which catches it and reports it under this row's tag.
    refuse(tag, [this] { m_connection.raise(m_single.lastError(), m_singleSql); });
}

// Stops at the first bad text, so a row is refused once; a bad value in m_same refuses each row
// added.
bool BlockInsert::refusedForCharacter(const QVariantList& row, int tag)
{
    const auto check = [this, tag](const QVariantList& values, const QStringList& names) {
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QVariant& value = values[c];
            if (value.metaType().id() != QMetaType::QString)
                continue;
            if (const auto character = unstorableCharacter(m_connection.backend(), *static_cast<const QString*>(value.constData()))) {
                refuse(tag, [&] { m_connection.refuseCharacter(*character, m_singleSql, names.value(c)); });
                return true;
            }
        }
        return false;
    };
    return check(row, m_rowNames) || check(m_same, m_sameNames);
}

void BlockInsert::refuse(int tag, const std::function<void()>& work)
{
    try {
        work();
    } catch (const DbError& e) {
        // A lost connection is no refusal of this row: it ends the work as it is.
        if (stopsTheLoop(e))
            throw;
        // What the handler throws passes out through add() or flush() and so ends the work.
        m_refused(tag, e);
    }
}

} // namespace platform
