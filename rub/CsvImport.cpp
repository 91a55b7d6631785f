/*
 * Imports semicolon-separated files of persons, addresses and qualifications into the register,
 * and reads and writes files pairing a file's person numbers with the register's. The three row
 * imports share run(): it waits for its turn, checks the header, converts and stages each line,
 * then calls the kind's `apply` to move staged rows into the target table, all in one transaction.
 * Addresses and qualifications find their persons through an IdMapping, so importPersons or
 * importKeys has to fill it first. A refused line ends the import as an ImportLineError carrying
 * its line number.
 */
#include "rub/CsvImport.h"

#include "app/Settings.h"
#include "data/TdmRub.h"
#include "platform/BlockInsert.h"
#include "platform/ErrorReport.h"
#include "platform/DbConnection.h"
#include "platform/FirebirdReads.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

namespace rub {

namespace {

using Row = CsvImport::Row;

// Header name of the column with the person's number in the file's own numbering. It is never
// written to the register; it only serves as the key into the IdMapping.
const QString SourceIdName = QStringLiteral("RW_ID");

// The columns an import sets itself, whatever the file says.
QStringList forcedColumns(ImportKind kind)
{
    // resolveHeader drops these from the file's columns. Otherwise a column could stand twice in
    // insertCreated's column list, once from the file and once with the import's own value.
    switch (kind) {
    case ImportKind::Persons:
        // RO_ID is dropped from a persons file too, although importPersons does not name it among
        // the columns it sets.
        return {QStringLiteral("RO_ID"), QStringLiteral("OBYWATELSTWO"), QStringLiteral("DATADODANIA"),
                QStringLiteral("VALID"), QStringLiteral("KIER")};
    case ImportKind::Addresses:
        return {QStringLiteral("RO_ID")};
    case ImportKind::Qualifications:
        return {QStringLiteral("ID"),         QStringLiteral("RO_ID"),  QStringLiteral("DZIEDZ_ID"),
                QStringLiteral("VALID"),      QStringLiteral("POZREJ"), QStringLiteral("DATAWPIS"),
                QStringLiteral("PANSTWO_ID"), QStringLiteral("MIEJSWYD_ID")};
    }
    return {};
}

// The file's own columns that carry nothing here.
QStringList ignoredNames(ImportKind kind)
{
    // These names are tested before the table's columns are looked up, so a file may carry them
    // even where the target table has no such column.
    switch (kind) {
    case ImportKind::Persons:
        return {};
    case ImportKind::Addresses:
        return {QStringLiteral("PANSTWO_ID")};
    case ImportKind::Qualifications:
        return {QStringLiteral("PANSTWO_ID"), QStringLiteral("MIEJSWYD_ID")};
    }
    return {};
}

// Reads a file line by line (LF or CR LF), numbering lines from 1: a file saved as UTF-8 (with or
// without its byte-order mark) as UTF-8, any other as Windows-1250. A file in no one encoding is
// refused at once, naming its first such line, before anything is read from it.
class LineReader {
public:
    explicit LineReader(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Nie można otworzyć pliku „%1”.").arg(path).toStdString());
        m_size = m_file.size();
        // The whole content is read once to judge the encoding, which moves the file position to
        // the end; the seek below returns to the first byte after any byte-order mark. Without it
        // next() would find no line at all.
        const platform::textcodec::HandWrittenEncoding judged =
            platform::textcodec::judgeHandWrittenEncoding(m_file.readAll());
        if (judged.isMixed())
            throw ImportLineError(judged.line, judged.problem);
        m_encoding = judged.encoding;
        m_file.seek(judged.bomLength);
    }
    // Returns false at the end of the file and leaves `line` untouched. A last line without a line
    // break is still delivered.
    bool next(QString& line)
    {
        if (m_file.atEnd())
            return false;
        QByteArray bytes = m_file.readLine();
        // The LF has to go first, because only then is the CR of a CR LF pair the last byte:
        // "a;b\r\n" becomes "a;b".
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        // Blank lines count too, so the number in an error message matches what a text editor
        // shows.
        ++m_number;
        line = platform::textcodec::decode(bytes, m_encoding);
        return true;
    }
    int number() const { return m_number; }
    // Byte offset after the last line read; together with size() it gives the progress of the
    // import.
    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_size; }

private:
    QFile m_file;
    qint64 m_size = 0;
    int m_number = 0;
    platform::textcodec::Encoding m_encoding = platform::textcodec::Encoding::Windows1250;
};

// Firebird takes a quoted name literally, including its case, so the names passed in have to be
// spelled as the catalogue holds them.
QString quotedColumn(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// "A, B, C" of the quoted names, each after the prefix ("s." for an alias).
QString columnList(const QStringList& names, const QString& prefix = {})
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << prefix + quotedColumn(name);
    return quoted.join(QStringLiteral(", "));
}

// A column missing from the header (negative index) and a line shorter than the header both read
// as an empty string.
QString fieldAt(const QStringList& values, int index)
{
    return index >= 0 && index < values.size() ? values[index] : QString();
}

// The null carries the string type, so the bound parameter has a type even without a value.
QVariant textOrNull(const QString& value)
{
    return value.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value);
}

// Adds the staged rows marked as creating: the file's columns, then those the import sets itself
// (`setValues` are their expressions over the staged row `s`).
void insertCreated(platform::Transaction& tr, const QString& target, const QString& stagingTable,
                   const QStringList& fileColumns, const QStringList& setColumns, platform::SqlStatement setValues)
{
    // Values pair with columns by position: the file's first, then the import's own. The comma is
    // added only when the file supplies columns, since an empty list would otherwise leave a
    // leading comma in the SELECT. With PESEL as the only file column the list starts `s."PESEL",
    // ` and `setValues` follows.
    QString values = columnList(fileColumns, QStringLiteral("s."));
    if (!values.isEmpty())
        values += QStringLiteral(", ");
    tr.exec(setValues.prepend(QStringLiteral("INSERT INTO %1 (%2) SELECT %3")
                                  .arg(target, columnList(fileColumns + setColumns), values))
                .append(QStringLiteral(" FROM %1 s WHERE s.CREATES = 1").arg(stagingTable)));
}

// Reserves `count` numbers of the generator at once; the first is the result plus one.
qint64 reserveKeys(platform::Transaction& tr, const QString& generator, int count)
{
    // GEN_ID raises the generator by `count` and returns the new value, so subtracting gives the
    // number just before the block. A generator at 100 with a count of 5 returns 105; the result
    // is 100 and the block is 101 to 105. Generators stand outside transactions: a rollback does
    // not return the numbers, it leaves a gap.
    return tr.queryValue(platform::SqlStatement::text(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(count)))
               .toLongLong()
        - count;
}

// Applies a staged file of rows that belong to persons: staging has found each line's person in
// the register by its own number (lines of nobody there only count as read) and marked the lines
// that add their row.
ImportCounts applyForPersons(platform::Transaction& tr, const QString& target, const QString& stagingTable,
                             const QStringList& fileColumns, const QString& keyGenerator, QStringList setColumns,
                             const QString& setValues)
{
    ImportCounts counts;
    int highest = 0; // the highest number staging gave a line that adds its row
    {
        // COUNT(RO_ID) skips nulls, so it counts only lines whose person was found. With 10 staged
        // lines, 8 having RO_ID and 3 marked CREATES, added is 3 and existing is 5; the other 2
        // show only in `read`, which run() sets. COALESCE covers an empty table, where SUM is
        // null. CREATOR_NO is asked for only when keys are to be generated.
        platform::Query rows(tr, platform::SqlStatement::text(
                                     QStringLiteral("SELECT COUNT(RO_ID), COALESCE(SUM(CREATES), 0)%1 FROM %2")
                                         .arg(keyGenerator.isEmpty() ? QString() : QStringLiteral(", MAX(CREATOR_NO)"), stagingTable)));
        if (rows.next()) {
            counts.added = rows.value(1).toInt();
            counts.existing = rows.value(0).toInt() - counts.added;
            if (!keyGenerator.isEmpty())
                highest = rows.value(2).toInt();
        }
    }
    // Leaving here means a file that adds nothing uses up no generator numbers.
    if (counts.added == 0)
        return counts;
    platform::SqlStatement values = platform::SqlStatement::text(setValues);
    if (!keyGenerator.isEmpty()) {
        // The new rows' keys, reserved at once, in the order of their lines.
        setColumns.prepend(QStringLiteral("ID"));
        // ID went to the front of the columns, so its expression has to lead the values as well.
        // With a base of 100, the staged row with CREATOR_NO 1 gets ID 101.
        values = platform::SqlStatement::text(QStringLiteral("s.CREATOR_NO + "))
                     .bind(reserveKeys(tr, keyGenerator, highest))
                     .append(QStringLiteral(", "))
                     .append(values);
    }
    insertCreated(tr, target, stagingTable, fileColumns, setColumns, values);
    return counts;
}

// The staging table's columns with the types its block of rows declares for them (none for a
// column of another kind: the rows then go one by one).
std::vector<platform::BlockInsert::Column> stagingColumns(platform::Transaction& tr, const QString& table,
                                                          const QStringList& names)
{
    // Types come from the staging table, not the target, because the block of rows is written to
    // staging.
    const TableColumns known = readTableColumns(tr, table);
    std::vector<platform::BlockInsert::Column> columns;
    for (const QString& name : names) {
        platform::BlockInsert::Column column = platform::BlockInsert::Column::of(name, QString());
        if (const auto found = known.find(name); found != known.end()) {
            const ColumnInfo& c = found->second;
            switch (c.kind) {
            case ColumnInfo::Kind::Integer:
                // The smallest type whose limit covers the column's maximum: 32767 gives SMALLINT,
                // 2147483647 gives INTEGER, anything larger BIGINT.
                column.type = c.maximum <= std::numeric_limits<qint16>::max()   ? QStringLiteral("SMALLINT")
                    : c.maximum <= std::numeric_limits<qint32>::max()           ? QStringLiteral("INTEGER")
                                                                                : QStringLiteral("BIGINT");
                break;
            case ColumnInfo::Kind::Text:
                column = platform::BlockInsert::Column::text(name, c.length);
                break;
            case ColumnInfo::Kind::Date:
                // Date columns are sent as TIMESTAMP because convertImportValue delivers the start
                // of the day, not a bare date.
                column.type = QStringLiteral("TIMESTAMP");
                break;
            case ColumnInfo::Kind::Other:
                break;
            }
        }
        columns.push_back(column);
    }
    return columns;
}

// Waits for this desk's turn to import: the lock row is held, in a transaction of its own, from
// before the import's transaction begins until after it has ended, so that the import's snapshot
// holds everything the desk before it committed. The wait is told to `waiting` every second, and
// its end.
std::unique_ptr<platform::firebirdreads::RowLock> waitForTurn(platform::Transaction& tr, const CsvImport::Waiting& waiting)
{
    // Works whether or not row 1 exists yet, so the lock table needs no preparation.
    const QString take = QStringLiteral("UPDATE OR INSERT INTO RUB_IMPORT_LOCK (ID) VALUES (1) MATCHING (ID)");
    QSqlDatabase link = tr.database();
    auto lock = platform::firebirdreads::RowLock::on(link, 1);
    if (!lock)
        tr.connection().raise(QSqlError(QString(), QString::fromUtf8(platform::dbtext::notConnected)), take, &link);
    // `waited` is false only on the first try. A desk that gets the lock at once therefore hears
    // nothing, and waiting(false) comes only after at least one waiting(true). A busy row leads to
    // another try without limit; the caller keeps the returned lock for as long as its turn lasts.
    for (bool waited = false;; waited = true) {
        QSqlError error;
        switch (lock->tryUpdate(take, error)) {
        case platform::firebirdreads::RowLock::Outcome::Held:
            if (waited && waiting)
                waiting(false);
            return lock;
        case platform::firebirdreads::RowLock::Outcome::Busy:
            if (waiting)
                waiting(true);
            break;
        case platform::firebirdreads::RowLock::Outcome::Failed:
            tr.connection().raise(error, take, &link);
        }
    }
}

// New and existing need not add up to the number read: address and qualification lines whose
// person was not found appear only in the first figure.
QString countsMessage(const QString& head, const ImportCounts& counts)
{
    return head + QStringLiteral("\nWczytano %1 rekordów (%2 nowych, %3 już istnieje).")
                      .arg(counts.read)
                      .arg(counts.added)
                      .arg(counts.existing);
}

} // namespace

// Appends to `fields` without clearing it, so callers pass an empty list. Quotation marks have no
// special meaning, and a delimiter inside quotes still splits.
void SplitDelimitedLine(const QString& line, QChar delimiter, QStringList& fields)
{
    qsizetype start = 0;
    for (qsizetype p = line.indexOf(delimiter); p >= 0; p = line.indexOf(delimiter, start)) {
        fields << line.mid(start, p - start);
        start = p + 1;
    }
    // Nothing after the last delimiter means no further field: "a;;b;" gives "a", "" and "b", and
    // an empty line gives none. Empty fields in the middle are kept, so positions still match the
    // header.
    if (start < line.size())
        fields << line.mid(start);
}

// The slashed form puts the month first: 3/14/2024 is 14 March, while 14/3/2024 has no month 14
// and gives nullopt. The dashed form needs two digits for month and day, so 2024-3-14 is refused.
std::optional<QDate> parseImportDate(const QString& value)
{
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    QDate date;
    if (const auto m = slashed.match(value); m.hasMatch())
        date = QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    else if (const auto m = iso.match(value); m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // `date` starts out invalid, so text matching neither pattern and an impossible day such as
    // 2/30/2024 both end here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// One mapping for the whole process, created on the first call. It is handed out by reference, so
// a change made through it is seen by every other caller.
IdMapping& RubIdMapping()
{
    static IdMapping mapping;
    return mapping;
}

// what() holds the cause alone; the line number is added only by message().
ImportLineError::ImportLineError(int line, const QString& what)
    : std::runtime_error(what.toStdString())
    , m_line(line)
    , m_what(what)
{
}

QString ImportLineError::message() const
{
    // The cause may end a sentence of its own (the database's messages do).
    const QString what = m_what.trimmed();
    // Tested on the trimmed text, so a trailing line break cannot hide the closing mark. A cause
    // "x" is shown as "x." and "x." stays as it is.
    const bool ended = what.endsWith(u'.') || what.endsWith(u'!') || what.endsWith(u'?');
    // The cause goes in with the last arg call, so a percent sign in text taken from the file is
    // not mistaken for a placeholder.
    return QStringLiteral("Błąd w wierszu %1: %2%3\nNie zaimportowano żadnych danych.")
        .arg(m_line)
        .arg(what, ended ? QString() : QStringLiteral("."));
}

// A value of 40 characters is shown whole; one of 41 is cut to its first 40 and an ellipsis.
QString QuotedImportValue(const QString& value)
{
    constexpr qsizetype Shown = 40;
    return QStringLiteral("„") + (value.size() > Shown ? value.left(Shown) + QStringLiteral("…") : value)
        + QStringLiteral("”");
}

// Reads column types and limits from Firebird's system tables, keyed by column name. An unknown
// table gives an empty map rather than an error; resolveHeader then refuses the first name it has
// to look up.
TableColumns readTableColumns(platform::Transaction& transaction, const QString& table)
{
    TableColumns columns;
    QSqlQuery query(transaction.database());
    query.prepare(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_SCALE"
        " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
        " WHERE RF.RDB$RELATION_NAME = :T"));
    // Firebird stores unquoted table names in capitals, so the name is raised to match.
    query.bindValue(QStringLiteral(":T"), table.toUpper());
    if (!query.exec())
        transaction.connection().raise(query.lastError(), query.lastQuery());
    while (query.next()) {
        ColumnInfo column;
        column.name = query.value(0).toString();
        const int type = query.value(1).toInt();
        const int scale = query.value(3).toInt();
        // A scaled number is not treated as an integer, since its decimals would be refused. Codes
        // 7 and 8 get 16-bit and 32-bit limits here; 16 keeps the limits ColumnInfo starts with.
        if ((type == 7 || type == 8 || type == 16) && scale == 0) {
            column.kind = ColumnInfo::Kind::Integer;
            if (type == 7) {
                column.minimum = std::numeric_limits<qint16>::min();
                column.maximum = std::numeric_limits<qint16>::max();
            } else if (type == 8) {
                column.minimum = std::numeric_limits<qint32>::min();
                column.maximum = std::numeric_limits<qint32>::max();
            }
        }
        else if (type == 14 || type == 37) {
            column.kind = ColumnInfo::Kind::Text;
            column.length = query.value(2).toInt();
        } else if (type == 12 || type == 35)
            column.kind = ColumnInfo::Kind::Date;
        columns[column.name] = column;
    }
    // next() returns false both at the end and on a failed fetch. Without this check a broken read
    // would pass for a table with fewer columns.
    if (query.lastError().type() != QSqlError::NoError)
        transaction.connection().raise(query.lastError(), query.lastQuery());
    return columns;
}

// Turns one field into the value to stage, or throws a runtime_error naming the column. The line
// is not known here; run() catches the error and adds the number.
QVariant convertImportValue(const ColumnInfo& column, const QString& value)
{
    // An empty field is null for every kind of column, so an empty text is never stored as an
    // empty string.
    if (value.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    switch (column.kind) {
    case ColumnInfo::Kind::Integer: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("w kolumnie %1 wartość %2 nie jest liczbą całkowitą")
                                         .arg(column.name, QuotedImportValue(value))
                                         .toStdString());
        // Checked here so that the message can name the file's column and its limits: 40000 for a
        // 16-bit column is refused with the range -32768 to 32767.
        if (number < column.minimum || number > column.maximum)
            throw std::runtime_error(QStringLiteral("w kolumnie %1 liczba %2 jest spoza zakresu od %3 do %4")
                                         .arg(column.name, value)
                                         .arg(column.minimum)
                                         .arg(column.maximum)
                                         .toStdString());
        return number;
    }
    case ColumnInfo::Kind::Text:
        // Named with the file's column: the staging would name the helper column derived from it.
        if (const auto character = platform::characterOutsideWindows1250(value))
            throw std::runtime_error(platform::unstorableCharacterText(*character, column.name).toStdString());
        // A length of zero means no limit is known, and the check is skipped.
        if (column.length > 0 && value.size() > column.length)
            throw std::runtime_error(QStringLiteral("w kolumnie %1 tekst %2 ma %3 znaków, a kolumna mieści najwyżej %4")
                                         .arg(column.name, QuotedImportValue(value))
                                         .arg(value.size())
                                         .arg(column.length)
                                         .toStdString());
        return value;
    case ColumnInfo::Kind::Date:
        if (const auto date = parseImportDate(value))
            return platform::dayStart(*date);
        throw std::runtime_error(
            QStringLiteral("w kolumnie %1 wartość %2 nie jest datą (M/D/RRRR lub RRRR-MM-DD)")
                .arg(column.name, QuotedImportValue(value))
                .toStdString());
    case ColumnInfo::Kind::Other:
        break;
    }
    // Columns of other kinds get the text unchanged, leaving the conversion to the database.
    return value;
}

ImportHeader resolveHeader(const QStringList& names, ImportKind kind, const TableColumns& columns)
{
    ImportHeader header;
    const QStringList forced = forcedColumns(kind);
    const QStringList ignored = ignoredNames(kind);
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        ImportHeader::Field field;
        if (name == SourceIdName) {
            field.role = ImportHeader::Field::Role::SourceId;
            header.sourceIdIndex = i;
        } else if (ignored.contains(name)) {
            field.role = ImportHeader::Field::Role::Ignored;
        } else {
            const auto found = columns.find(name.toUpper());
            if (found == columns.end())
                throw ImportLineError(1, QStringLiteral("nieznana kolumna „%1”").arg(name));
            field.column = found->second;
            // Names are compared as the table spells them, so "Pesel" and "PESEL" count as the
            // same column twice. Fields ignored by name have no column set and cannot clash with a
            // real one.
            for (const ImportHeader::Field& earlier : header.fields)
                if (earlier.role != ImportHeader::Field::Role::SourceId && earlier.column.name == field.column.name)
                    throw ImportLineError(1, QStringLiteral("kolumna „%1” występuje w nagłówku więcej niż raz").arg(name));
            // The second test catches spellings such as "rw_id", which the exact comparison above
            // lets through; the register's own number must not come from the file.
            if (forced.contains(field.column.name) || field.column.name == SourceIdName)
                field.role = ImportHeader::Field::Role::Ignored;
            if (kind == ImportKind::Persons) {
                if (name == QLatin1String("PESEL"))
                    header.peselIndex = i;
                else if (name == QLatin1String("NAZWISKO"))
                    header.surnameIndex = i;
                else if (name == QLatin1String("IMIONA"))
                    header.namesIndex = i;
            }
        }
        // Ignored fields are kept as well, so an index into `fields` is also the position of the
        // value on a data line.
        header.fields.push_back(field);
    }
    return header;
}

CsvImport::CsvImport(platform::Connection& connection, QString transactionName)
    : m_connection(connection)
    , m_transactionName(std::move(transactionName))
{
}

// The whole file is read, checked and staged line by line through one prepared insert; the staged
// rows are then applied by a few set statements, all in one transaction: an error anywhere leaves
// the database as it was.
ImportCounts CsvImport::run(const QString& path, ImportKind kind, const QString& table,
                            const std::function<Staging(const ImportHeader&)>& staging)
{
    // Opened before the wait for the lock, so a missing or mixed-encoding file is refused without
    // holding up other desks.
    LineReader reader(path);
    platform::Transaction& tr = m_connection.transaction(m_transactionName);
    ImportCounts counts;
    // Declared outside the try block, so the lock is still held while the transaction commits or
    // rolls back.
    const auto turn = waitForTurn(tr, m_waiting); // let go when the import has ended
    tr.start();
    try {
        if (!data::TdmRub::IsWriteAllowed(tr))
            throw app::ExSynchroDB();
        // Setting a context variable to NULL removes it, so staging starts without a
        // RUB_IMPORT_NEW value left in this transaction.
        tr.queryValue(platform::SqlStatement::text(
            "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'RUB_IMPORT_NEW', NULL) FROM RDB$DATABASE"_L1));
        QString line;
        if (!reader.next(line))
            throw ImportLineError(1, QStringLiteral("plik jest pusty, brak wiersza nagłówka"));
        QStringList names;
        SplitDelimitedLine(line, QLatin1Char(';'), names);
        // The header is checked against the target table, whose types and limits then also govern
        // the conversion of each value.
        const ImportHeader header = resolveHeader(names, kind, readTableColumns(tr, table));
        // The callbacks in `stage` may hold references to `header`, so it has to outlive them;
        // both live until run() returns.
        const Staging stage = staging(header);

        std::vector<int> fileFields; // header positions of the file's own columns
        // The order is LINE_NO, the kind's own columns, then the file's. Each staged row below is
        // put together in the same order, and the two have to change together.
        QStringList stagedColumns{QStringLiteral("LINE_NO")};
        stagedColumns += stage.lineColumns;
        QStringList fileColumns;
        for (size_t i = 0; i < header.fields.size(); ++i)
            if (header.fields[i].role == ImportHeader::Field::Role::Column) {
                fileFields.push_back(int(i));
                fileColumns << header.fields[i].column.name;
            }
        stagedColumns += fileColumns;
        // A row the database refuses names its line.
        platform::BlockInsert writer(tr, stage.table, stagingColumns(tr, stage.table, stagedColumns),
                                     [](int lineNumber, const platform::DbError& e) {
                                         // Rows can be sent in blocks, so a refusal may surface
                                         // while a later line is added or at the flush. The number
                                         // given to add() travels with the row and identifies the
                                         // right line.
                                         throw ImportLineError(lineNumber, e.message());
                                     });

        QVariantList staged;
        int stagedLines = 0;
        while (reader.next(line)) {
            if (line.isEmpty())
                continue;
            QStringList values;
            SplitDelimitedLine(line, QLatin1Char(';'), values);
            try {
                // Only surplus fields are an error; a shorter line is accepted and its missing
                // fields become null.
                if (values.size() > qsizetype(header.fields.size()))
                    throw std::runtime_error(QStringLiteral("więcej pól (%1) niż kolumn w nagłówku (%2)")
                                                 .arg(values.size())
                                                 .arg(header.fields.size())
                                                 .toStdString());
                staged.clear();
                staged << ++stagedLines;
                // Has to yield exactly one value for each entry of stage.lineColumns, or the
                // values after it shift into the wrong columns.
                staged += stage.lineValues(values);
                for (int i : fileFields)
                    staged << convertImportValue(header.fields[i].column, fieldAt(values, i));
                writer.add(staged, reader.number());
            } catch (const platform::DbError& e) {
                // A lost connection ends the import as it is, told of once by the data module.
                if (platform::stopsTheLoop(e))
                    throw;
                throw ImportLineError(reader.number(), e.message());
            } catch (const ImportLineError&) {
                // ImportLineError is itself a runtime_error, so it needs this handler ahead of the
                // next one, which would wrap it again under the current line's number.
                throw;
            } catch (const std::runtime_error& e) {
                throw ImportLineError(reader.number(), platform::exceptionText(e));
            }
            // Reports after every 256th staged line, and after one that reaches the end of the
            // file.
            if (m_progress && (stagedLines % 256 == 0 || reader.position() == reader.size()))
                m_progress(reader.position(), reader.size());
        }
        // Sends the rows still held back. It has to come before apply, which reads the staging
        // table and would miss them.
        writer.flush();
        counts = stage.apply(tr, fileColumns);
        // Set after apply, whose result replaces the whole structure; it includes lines that led
        // to no row.
        counts.read = stagedLines;
        tr.commit();
    } catch (...) {
        // Undoes the staged rows along with those already applied, then passes the original error
        // on to the caller.
        tr.rollbackAfterFailure();
        throw;
    }
    return counts;
}

// Matches or creates a person for each line and records which register number belongs to which
// source number. `mapping` is added to only after run() has committed, so a failed import leaves
// it unchanged.
ImportCounts CsvImport::importPersons(const QString& path, const QDate& workDate, IdMapping& mapping,
                                      std::vector<std::pair<QString, QString>>* pairs)
{
    // `sources` and `owns` run in parallel: entry i of both belongs to the line with LINE_NO i +
    // 1.
    std::vector<QString> sources; // the file's person numbers, one per data line
    std::vector<QString> owns;
    const ImportCounts counts = run(path, ImportKind::Persons, QStringLiteral("RUB_RUBERS"), [&](const ImportHeader& header) {
        Staging stage;
        stage.table = QStringLiteral("RUB_IMPORT_RUBERS");
        stage.lineColumns = {QStringLiteral("MATCH_PESEL"), QStringLiteral("MATCH_NAZWISKO"), QStringLiteral("MATCH_IMIONA")};
        stage.lineValues = [&header, &sources](const QStringList& values) {
            const QString pesel = fieldAt(values, header.peselIndex);
            const QString surname = fieldAt(values, header.surnameIndex);
            // Given names alone do not identify a person: a line needs a PESEL or a surname, and
            // without either the whole import is refused.
            if (pesel.isEmpty() && surname.isEmpty())
                throw std::runtime_error("wiersz nie wskazuje osoby (brak numeru PESEL i nazwiska)");
            sources.push_back(fieldAt(values, header.sourceIdIndex));
            return QVariantList{textOrNull(pesel), textOrNull(surname), textOrNull(fieldAt(values, header.namesIndex))};
        };
        stage.apply = [&owns, workDate](platform::Transaction& tr, const QStringList& fileColumns) {
            // Staging has matched each line with the register or an earlier line, and numbered
            // the lines that make new persons 1, 2, ...
            ImportCounts counts;
            int highest = 0;
            {
                platform::Query rows(tr, platform::SqlStatement::text(
                                             "SELECT COUNT(*), MAX(CREATOR_NO) FROM RUB_IMPORT_RUBERS WHERE CREATES = 1"_L1));
                if (rows.next()) {
                    counts.added = rows.value(0).toInt();
                    // MAX over no rows is null, which reads as 0.
                    highest = rows.value(1).toInt();
                }
            }
            qint64 base = 0;
            if (counts.added > 0) {
                // The new persons' numbers, reserved at once, in the order of their lines.
                base = reserveKeys(tr, QStringLiteral("RUB_RUBERS_SEQ"), highest);
                // Columns and expressions pair by position: RW_ID is CREATOR_NO plus the base,
                // OBYWATELSTWO 'polskie', DATADODANIA the start of `workDate`, VALID '1' and KIER
                // 0.
                insertCreated(tr, QStringLiteral("RUB_RUBERS"), QStringLiteral("RUB_IMPORT_RUBERS"), fileColumns,
                              {QStringLiteral("RW_ID"), QStringLiteral("OBYWATELSTWO"), QStringLiteral("DATADODANIA"),
                               QStringLiteral("VALID"), QStringLiteral("KIER")},
                              platform::SqlStatement::text(QStringLiteral("s.CREATOR_NO + "))
                                  .bind(base)
                                  .append(QStringLiteral(", 'polskie', "))
                                  .bind(platform::dayStart(workDate))
                                  .append(QStringLiteral(", '1', 0")));
            }
            // Each line's person: of the register, made by this line, or made by an earlier one.
            for (platform::Query rows(tr, platform::SqlStatement::text(
                                              "SELECT RW_ID, CREATOR_NO, CREATOR_LINE FROM RUB_IMPORT_RUBERS ORDER BY LINE_NO"_L1));
                 rows.next();) {
                if (!rows.value(0).isNull())
                    owns.push_back(rows.value(0).toString());
                else if (!rows.value(1).isNull())
                    owns.push_back(QString::number(base + rows.value(1).toLongLong()));
                else
                    owns.push_back(owns.at(rows.value(2).toInt() - 1));
            }
            return counts;
        };
        return stage;
    });
    std::vector<std::pair<QString, QString>> found;
    found.reserve(sources.size());
    for (size_t i = 0; i < sources.size() && i < owns.size(); ++i) {
        mapping.insert(sources[i], owns[i]);
        found.emplace_back(sources[i], owns[i]);
    }
    ImportCounts result = counts;
    // apply sets only `added` for persons. Every line here has a person, so whatever is not new
    // counts as existing, including repeats of a person created earlier in the same file.
    result.existing = result.read - result.added;
    // The pairs keep file order and repeated source numbers, ready for writeMappingFile.
    if (pairs)
        *pairs = std::move(found);
    return result;
}

// Staging common to addresses and qualifications: each line carries its person's register number.
// `header` and `mapping` are held by reference and must live until the run is over.
CsvImport::Staging CsvImport::personRows(const ImportHeader& header, const IdMapping& mapping, const QString& stagingTable)
{
    Staging stage;
    stage.table = stagingTable;
    stage.lineColumns = {QStringLiteral("RW_ID")};
    stage.lineValues = [&header, &mapping](const QStringList& values) {
        // The person's own number, when the mapping gives one that can be a number at all.
        bool ok = false;
        const qlonglong own = mapping.value(fieldAt(values, header.sourceIdIndex)).toLongLong(&ok);
        // A number that does not parse or exceeds 32 bits is staged as null. The line is not
        // refused; it finds no person and adds no row.
        if (!ok || own < std::numeric_limits<qint32>::min() || own > std::numeric_limits<qint32>::max())
            return QVariantList{QVariant(QMetaType::fromType<int>())};
        return QVariantList{QVariant(int(own))};
    };
    return stage;
}

ImportCounts CsvImport::importForPersons(const QString& path, const IdMapping& mapping, ImportKind kind, const QString& target,
                                        const QString& keyGenerator, const QStringList& setColumns, const QString& setValues)
{
    // Replaces the four characters "RUB_" of the target's name: RUB_DADR is staged in
    // RUB_IMPORT_DADR.
    const QString staging = QStringLiteral("RUB_IMPORT_") + target.mid(4);
    return run(path, kind, target, [&](const ImportHeader& header) {
        Staging stage = personRows(header, mapping, staging);
        // Capturing by reference works because run() calls apply before it returns, while the
        // arguments of this method still exist.
        stage.apply = [&](platform::Transaction& tr, const QStringList& fileColumns) {
            return applyForPersons(tr, target, staging, fileColumns, keyGenerator, setColumns, setValues);
        };
        return stage;
    });
}

// The empty generator name tells applyForPersons to set no ID column and reserve no numbers.
ImportCounts CsvImport::importAddresses(const QString& path, const IdMapping& mapping)
{
    // A person gets an address only when neither the register nor an earlier line gave one (the
    // staging table's trigger decides).
    return importForPersons(path, mapping, ImportKind::Addresses, QStringLiteral("RUB_DADR"), QString(),
                            {QStringLiteral("RW_ID"), QStringLiteral("RO_ID")}, QStringLiteral("s.RW_ID, s.RO_ID"));
}

// The eight set columns pair by position with the expressions in the last argument, so both lists
// have to change together. DATAWPIS is taken from the staged DATAWYD, and a missing ORGAN_ID
// becomes 0 in MIEJSWYD_ID. The ID column is not listed, since applyForPersons puts it in front
// from RUB_UPRAW_SEQ.
ImportCounts CsvImport::importQualifications(const QString& path, const IdMapping& mapping)
{
    // A decision number the register holds already (removed decisions included), or an earlier
    // line added, adds nothing (the staging table's trigger decides).
    return importForPersons(path, mapping, ImportKind::Qualifications, QStringLiteral("RUB_UPRAW"), QStringLiteral("RUB_UPRAW_SEQ"),
                            {QStringLiteral("RW_ID"), QStringLiteral("RO_ID"), QStringLiteral("PANSTWO_ID"),
                             QStringLiteral("DZIEDZ_ID"), QStringLiteral("VALID"), QStringLiteral("MIEJSWYD_ID"),
                             QStringLiteral("POZREJ"), QStringLiteral("DATAWPIS")},
                            QStringLiteral("s.RW_ID, s.RO_ID, 130, 0, '1', COALESCE(s.ORGAN_ID, 0), 0, s.DATAWYD"));
}

// Reads "source=own" lines without touching the database. Unlike importPersons, which adds to the
// mapping, this replaces it.
int CsvImport::importKeys(const QString& path, IdMapping& mapping)
{
    LineReader reader(path);
    IdMapping read;
    int count = 0;
    QString line;
    while (reader.next(line)) {
        if (line.isEmpty())
            continue;
        QStringList fields;
        SplitDelimitedLine(line, QLatin1Char('='), fields);
        // "12=" is refused as well, because the splitter yields no field after a final delimiter.
        // "=5" passes with an empty source number, and anything after a second "=" is ignored.
        if (fields.size() < 2)
            throw ImportLineError(reader.number(), QStringLiteral("brak znaku „=” w wierszu „%1”").arg(line));
        read.insert(fields[0], fields[1]);
        ++count;
    }
    // Replaced only once the whole file has been read, so an error on any line keeps the previous
    // mapping.
    mapping = std::move(read);
    return count;
}

QString CsvImport::personsMessage(const ImportCounts& counts)
{
    return countsMessage(QStringLiteral("Import kart osobowych zakończony sukcesem!"), counts);
}

QString CsvImport::addressesMessage(const ImportCounts& counts)
{
    return countsMessage(QStringLiteral("Import danych adresowych zakończony sukcesem!"), counts);
}

QString CsvImport::qualificationsMessage(const ImportCounts& counts)
{
    return countsMessage(QStringLiteral("Import uprawnień zakończony sukcesem!"), counts);
}

QString CsvImport::keysMessage(int count)
{
    return QStringLiteral("Import mapowan kluczy glownych zakończony sukcesem!\nWczytano %1 rekordów .").arg(count);
}

// Writes one "source=own" line for each pair, the form importKeys reads back. An empty list gives
// an empty file content.
QString CsvImport::writeMappingFile(const QString& path, const std::vector<std::pair<QString, QString>>& pairs)
{
    QString text;
    for (const auto& [source, own] : pairs)
        text += source + QLatin1Char('=') + own + QStringLiteral("\r\n");
    return platform::writeWholeFile(path, platform::textcodec::toWindows1250(text));
}

} // namespace rub
