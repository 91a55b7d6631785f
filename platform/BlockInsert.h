#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Connection;
class DbError;
class Transaction;

// Inserts many rows into one table of a Firebird database on a transaction: whole blocks of rows
// through one prepared EXECUTE BLOCK, the rest one by one through a prepared insert. When a block
// is refused, its rows go again one by one (the refused block has left nothing), so that each row
// the database refuses is found: `refused` is told that row's tag and the error, and may throw to
// end the work. Values are bound as they are given (Money as its exact text).
//
// A block declares its texts narrower than their columns, so that it holds more rows; a block of
// rows with a longer text goes through blocks declared as wide as the columns. Columns whose value
// is the same in every row (`same`) are given once per block, not per row.
//
// A row with a text that the database cannot store (a character outside its set, a NUL) is refused
// before it is sent, with an error that names the character and its column.
class BlockInsert {
public:
    struct Column {
        QString name;
        QString type;   // as the block declares its parameter: "INTEGER", "TIMESTAMP"; empty: no blocks
        int room = 8;   // what one value takes of the block's parameters
        QVariant value; // of a column the same in every row
        int length = 0; // of a text column (its type is then VARCHAR of this length)
        // A column of a type that is no text ("INTEGER", "NUMERIC(18,4)", "TIMESTAMP"); no type: no blocks.
        static Column of(const QString& name, const QString& type);
        static Column text(const QString& name, int length);
        // A column the same in every row.
        static Column same(const QString& name, const QString& type, const QVariant& value, int room = 8);
    };
    using Refused = std::function<void(int tag, const DbError& error)>;

    // A block holds at most `maxBlockRows` rows.
    BlockInsert(Transaction& transaction, const QString& table, const std::vector<Column>& columns, Refused refused,
                const std::vector<Column>& same = {}, int maxBlockRows = 64);

    ~BlockInsert();

    void add(const QVariantList& row, int tag);
    // Writes the rows not yet written.
    void flush();
    // Rows in one block (0 when rows go one by one).
    int blockRows() const;

private:
    struct Block;
    using Pending = std::vector<std::pair<QVariantList, int>>;
    // Writes whole blocks of the rows through `block`, the rest one by one.
    void writeBlocks(Block& block, Pending rows);
    bool fitsNarrow(const Pending& rows) const;
    void insertOne(const QVariantList& row, int tag);
    // Refuses the row when one of its texts, or of the columns the same in every row, holds a
    // character the database cannot store: true when it was refused.
    bool refusedForCharacter(const QVariantList& row, int tag);
    // Tells `m_refused` of a row whose work raised: a lost connection is raised on.
    void refuse(int tag, const std::function<void()>& work);

    Connection& m_connection;
    Refused m_refused;
    QSqlQuery m_single;
    QString m_singleSql;
    QVariantList m_same;
    QStringList m_rowNames, m_sameNames;
    std::vector<int> m_narrowLengths; // per row column: the narrow block's text length, 0 for no text
    std::unique_ptr<Block> m_narrow, m_wide;
    Pending m_pending;
};

} // namespace platform
