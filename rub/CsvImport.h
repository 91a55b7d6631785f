#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

namespace platform {
class Connection;
class Transaction;
}

namespace rub {

// Appends the fields of a line split at the delimiter: "a;;b" gives a, "" and b; ";a" gives "" and
// a; a trailing empty field is dropped ("a;b;" gives a and b); an empty line gives nothing.
void SplitDelimitedLine(const QString& line, QChar delimiter, QStringList& fields);

// A date as the import files write it: month/day/year ("3/7/1962") or "YYYY-MM-DD"; no value for
// anything else.
std::optional<QDate> parseImportDate(const QString& value);

// Source person number (as the file writes it) -> this register's RW_ID, for the whole run of the
// program.
using IdMapping = QHash<QString, QString>;
IdMapping& RubIdMapping();

// A line of an import file that cannot be taken; `line` counts from 1 with the header.
// A value of the file as an import message quotes it: its first 40 characters, with "…" when it
// goes on.
QString QuotedImportValue(const QString& value);

class ImportLineError : public std::runtime_error {
public:
    ImportLineError(int line, const QString& what);
    int line() const { return m_line; }
    const QString& what_() const { return m_what; }
    // "Błąd w wierszu N: <what>.\nNie zaimportowano żadnych danych."
    QString message() const;

private:
    int m_line;
    QString m_what;
};

// A column of a target table as the database catalogue describes it.
struct ColumnInfo {
    enum class Kind { Integer, Text, Date, Other };
    QString name;
    Kind kind = Kind::Other;
    int length = 0; // characters, for texts
    qint64 minimum = std::numeric_limits<qint64>::min(), maximum = std::numeric_limits<qint64>::max(); // integers
};
using TableColumns = std::map<QString, ColumnInfo>; // by upper-case name

TableColumns readTableColumns(platform::Transaction& transaction, const QString& table);

// A file value converted for its column: empty -> NULL, integers, texts within their length and
// Windows-1250, dates; throws a plain std::runtime_error with the Polish reason otherwise.
QVariant convertImportValue(const ColumnInfo& column, const QString& value);

// What an import file's header names, resolved once.
struct ImportHeader {
    struct Field {
        enum class Role { Column, SourceId, Ignored } role = Role::Column;
        ColumnInfo column; // for Column
    };
    std::vector<Field> fields;
    int sourceIdIndex = -1;
    int peselIndex = -1, surnameIndex = -1, namesIndex = -1;
};

enum class ImportKind { Persons, Addresses, Qualifications };

// Resolves the header line of a file for a target table; throws ImportLineError at line 1 when a
// column is unknown.
ImportHeader resolveHeader(const QStringList& names, ImportKind kind, const TableColumns& columns);

struct ImportCounts {
    int read = 0;
    int added = 0;
    int existing = 0;
};

// The imports of the register: each file is taken whole or not at all, in one transaction on the
// named transaction of the local connection, after the write guard. Imports of several desks on
// one database take turns: each waits for the one before it to end, and then matches its lines
// against everything that one stored.
class CsvImport {
public:
    // Called with bytes read and file size after each line.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // A row to insert: column names and their values.
    using Row = std::vector<std::pair<QString, QVariant>>;

    // Called with true about once a second while the import waits for another desk's import to
    // end, and with false when its turn has come after such a wait.
    using Waiting = std::function<void(bool waiting)>;

    CsvImport(platform::Connection& connection, QString transactionName = QStringLiteral("ibTransInsert"));
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setWaiting(Waiting waiting) { m_waiting = std::move(waiting); }

    // Persons: the pairs of source number and RW_ID go into `mapping` (and `pairs`, one per data
    // line in file order) after the commit only.
    ImportCounts importPersons(const QString& path, const QDate& workDate, IdMapping& mapping,
                               std::vector<std::pair<QString, QString>>* pairs = nullptr);
    ImportCounts importAddresses(const QString& path, const IdMapping& mapping);
    ImportCounts importQualifications(const QString& path, const IdMapping& mapping);
    // Key mappings "source=own", no header; `mapping` is replaced only when every line is sound.
    static int importKeys(const QString& path, IdMapping& mapping);

    // The closing messages.
    static QString personsMessage(const ImportCounts& counts);
    static QString addressesMessage(const ImportCounts& counts);
    static QString qualificationsMessage(const ImportCounts& counts);
    static QString keysMessage(int count);

    // Writes the pairs as "source=own" lines with CR LF, replacing the file whole; the system's
    // reason when it cannot be written (the old file then stays), else an empty text.
    static QString writeMappingFile(const QString& path, const std::vector<std::pair<QString, QString>>& pairs);

private:
    // How one kind of file is staged and applied: the staging table, the values staged on each
    // line before the file's own columns, and the set statements that apply the staged file.
    struct Staging {
        QString table;
        QStringList lineColumns;
        std::function<QVariantList(const QStringList& values)> lineValues;
        std::function<ImportCounts(platform::Transaction&, const QStringList& fileColumns)> apply;
    };
    ImportCounts run(const QString& path, ImportKind kind, const QString& table,
                     const std::function<Staging(const ImportHeader&)>& staging);

    // A file of rows that belong to persons (addresses, decisions): the staging of the person's
    // number translated through the mapping.
    Staging personRows(const ImportHeader& header, const IdMapping& mapping, const QString& stagingTable);
    // Such an import into the target ("RUB_DADR" stages in "RUB_IMPORT_DADR"): the new rows' ID from
    // the key generator when one is named; `setColumns` are the columns the import sets itself and
    // `setValues` their expressions over the staged row `s`.
    ImportCounts importForPersons(const QString& path, const IdMapping& mapping, ImportKind kind, const QString& target,
                                  const QString& keyGenerator, const QStringList& setColumns, const QString& setValues);

    platform::Connection& m_connection;
    QString m_transactionName;
    Progress m_progress;
    Waiting m_waiting;
};

} // namespace rub
