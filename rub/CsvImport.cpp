#include "rub/CsvImport.h"

#include "app/Settings.h"
#include "data/TdmRub.h"
#include "platform/DbConnection.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSaveFile>

namespace rub {

namespace {

using Row = CsvImport::Row;

const QString SourceIdName = QStringLiteral("RW_ID");

// The columns an import sets itself, whatever the file says.
QStringList forcedColumns(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Persons:
        return {QStringLiteral("RO_ID"), QStringLiteral("OBYWATELSTWO"), QStringLiteral("DATADODANIA"),
                QStringLiteral("VALID"), QStringLiteral("KIER")};
    case ImportKind::Addresses:
        return {QStringLiteral("RO_ID")};
    case ImportKind::Qualifications:
        return {QStringLiteral("ID"), QStringLiteral("RO_ID"), QStringLiteral("DZIEDZ_ID"), QStringLiteral("VALID"),
                QStringLiteral("POZREJ"), QStringLiteral("DATAWPIS")};
    }
    return {};
}

// The file's own columns that carry nothing here.
QStringList ignoredNames(ImportKind kind)
{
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

// Reads a Windows-1250 file line by line (LF or CR LF), numbering lines from 1.
class LineReader {
public:
    explicit LineReader(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Nie można otworzyć pliku „%1”.").arg(path).toStdString());
        m_size = m_file.size();
    }
    bool next(QString& line)
    {
        if (m_file.atEnd())
            return false;
        QByteArray bytes = m_file.readLine();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        ++m_number;
        line = platform::textcodec::fromWindows1250(bytes);
        return true;
    }
    int number() const { return m_number; }
    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_size; }

private:
    QFile m_file;
    qint64 m_size = 0;
    int m_number = 0;
};

QString quotedColumn(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// An insert of the named columns, each bound as :C0, :C1, ...
void insertRow(platform::Transaction& tr, const QString& table, const Row& row)
{
    QStringList names, marks;
    platform::SqlParams params;
    for (size_t i = 0; i < row.size(); ++i) {
        names << quotedColumn(row[i].first);
        const QString mark = QStringLiteral("C%1").arg(i);
        marks << QLatin1Char(':') + mark;
        params.emplace_back(mark, row[i].second);
    }
    tr.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            params);
}

QString fieldAt(const QStringList& values, int index)
{
    return index >= 0 && index < values.size() ? values[index] : QString();
}

// The converted values of a line's ordinary columns, in header order.
Row lineColumns(const ImportHeader& header, const QStringList& values)
{
    Row row;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const ImportHeader::Field& field = header.fields[i];
        if (field.role != ImportHeader::Field::Role::Column)
            continue;
        row.emplace_back(field.column.name, convertImportValue(field.column, fieldAt(values, int(i))));
    }
    return row;
}

QVariant columnValue(const Row& row, const QString& name)
{
    for (const auto& [column, value] : row)
        if (column == name)
            return value;
    return {};
}

// The person's chamber when the register holds a person of that number.
std::optional<QString> personChamber(platform::Transaction& tr, const QString& ownNumber)
{
    bool ok = false;
    const qlonglong rwId = ownNumber.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QVariant roId = tr.queryValue(QStringLiteral("SELECT FIRST 1 RO_ID FROM RUB_RUBERS WHERE RW_ID = :R ORDER BY RO_ID"),
                                        {{QStringLiteral("R"), rwId}});
    if (!roId.isValid())
        return std::nullopt;
    return roId.toString();
}

QString countsMessage(const QString& head, const ImportCounts& counts)
{
    return head + QStringLiteral("\nWczytano %1 rekordów (%2 nowych, %3 już istnieje).")
                      .arg(counts.read)
                      .arg(counts.added)
                      .arg(counts.existing);
}

} // namespace

void SplitDelimitedLine(const QString& line, QChar delimiter, QStringList& fields)
{
    qsizetype start = 0;
    for (qsizetype p = line.indexOf(delimiter); p >= 0; p = line.indexOf(delimiter, start)) {
        fields << line.mid(start, p - start);
        start = p + 1;
    }
    if (start < line.size())
        fields << line.mid(start);
}

std::optional<QDate> parseImportDate(const QString& value)
{
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    QDate date;
    if (const auto m = slashed.match(value); m.hasMatch())
        date = QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    else if (const auto m = iso.match(value); m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

IdMapping& RubIdMapping()
{
    static IdMapping mapping;
    return mapping;
}

ImportLineError::ImportLineError(int line, const QString& what)
    : std::runtime_error(what.toStdString())
    , m_line(line)
    , m_what(what)
{
}

QString ImportLineError::message() const
{
    return QStringLiteral("Błąd w wierszu %1: %2.\nNie zaimportowano żadnych danych.").arg(m_line).arg(m_what);
}

TableColumns readTableColumns(platform::Transaction& transaction, const QString& table)
{
    TableColumns columns;
    QSqlQuery query(transaction.database());
    query.prepare(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_SCALE"
        " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
        " WHERE RF.RDB$RELATION_NAME = :T"));
    query.bindValue(QStringLiteral(":T"), table.toUpper());
    if (!query.exec())
        transaction.connection().raise(query.lastError(), query.lastQuery());
    while (query.next()) {
        ColumnInfo column;
        column.name = query.value(0).toString();
        const int type = query.value(1).toInt();
        const int scale = query.value(3).toInt();
        if ((type == 7 || type == 8 || type == 16) && scale == 0)
            column.kind = ColumnInfo::Kind::Integer;
        else if (type == 14 || type == 37) {
            column.kind = ColumnInfo::Kind::Text;
            column.length = query.value(2).toInt();
        } else if (type == 12 || type == 35)
            column.kind = ColumnInfo::Kind::Date;
        columns[column.name] = column;
    }
    return columns;
}

QVariant convertImportValue(const ColumnInfo& column, const QString& value)
{
    if (value.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    switch (column.kind) {
    case ColumnInfo::Kind::Integer: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(
                QStringLiteral("w kolumnie %1 wartość „%2” nie jest liczbą całkowitą").arg(column.name, value).toStdString());
        return number;
    }
    case ColumnInfo::Kind::Text:
        if (column.length > 0 && value.size() > column.length)
            throw std::runtime_error(QStringLiteral("w kolumnie %1 tekst „%2” jest dłuższy niż %3 znaków")
                                         .arg(column.name, value)
                                         .arg(column.length)
                                         .toStdString());
        return value;
    case ColumnInfo::Kind::Date:
        if (const auto date = parseImportDate(value))
            return QDateTime(*date, QTime(0, 0));
        throw std::runtime_error(
            QStringLiteral("w kolumnie %1 wartość „%2” nie jest datą (M/D/RRRR lub RRRR-MM-DD)").arg(column.name, value).toStdString());
    case ColumnInfo::Kind::Other:
        break;
    }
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
        header.fields.push_back(field);
    }
    return header;
}

CsvImport::CsvImport(platform::Connection& connection, QString transactionName)
    : m_connection(connection)
    , m_transactionName(std::move(transactionName))
{
}

ImportCounts CsvImport::run(const QString& path, ImportKind kind, const QString& table,
                            const std::function<void(const ImportHeader&)>& begin, const LineHandler& handle)
{
    LineReader reader(path);
    platform::Transaction& tr = m_connection.transaction(m_transactionName);
    m_counts = {};
    tr.start();
    try {
        if (!data::TdmRub::IsWriteAllowed(tr))
            throw app::ExSynchroDB();
        QString line;
        if (!reader.next(line))
            throw ImportLineError(1, QStringLiteral("plik jest pusty, brak wiersza nagłówka"));
        QStringList names;
        SplitDelimitedLine(line, QLatin1Char(';'), names);
        const ImportHeader header = resolveHeader(names, kind, readTableColumns(tr, table));
        begin(header);
        while (reader.next(line)) {
            if (line.isEmpty())
                continue;
            QStringList values;
            SplitDelimitedLine(line, QLatin1Char(';'), values);
            try {
                if (values.size() > qsizetype(header.fields.size()))
                    throw std::runtime_error(QStringLiteral("więcej pól (%1) niż kolumn w nagłówku (%2)")
                                                 .arg(values.size())
                                                 .arg(header.fields.size())
                                                 .toStdString());
                ++m_counts.read;
                handle(values, reader.number());
            } catch (const ImportLineError&) {
                throw;
            } catch (const app::ExSynchroDB&) {
                throw;
            } catch (const platform::DbError& e) {
                throw ImportLineError(reader.number(), e.message());
            } catch (const std::runtime_error& e) {
                throw ImportLineError(reader.number(), QString::fromUtf8(e.what()));
            }
            if (m_progress)
                m_progress(reader.position(), reader.size());
        }
        tr.commit();
    } catch (...) {
        tr.rollback();
        throw;
    }
    return m_counts;
}

ImportCounts CsvImport::importPersons(const QString& path, const QDate& workDate, IdMapping& mapping,
                                      std::vector<std::pair<QString, QString>>* pairs)
{
    platform::Transaction& tr = m_connection.transaction(m_transactionName);
    const ImportHeader* header = nullptr;
    std::vector<std::pair<QString, QString>> found;
    const ImportCounts counts = run(
        path, ImportKind::Persons, QStringLiteral("RUB_RUBERS"), [&](const ImportHeader& h) { header = &h; },
        [&](const QStringList& values, int) {
            const QString pesel = fieldAt(values, header->peselIndex);
            const QString surname = fieldAt(values, header->surnameIndex);
            const QString names = fieldAt(values, header->namesIndex);
            if (pesel.isEmpty() && surname.isEmpty())
                throw std::runtime_error("wiersz nie wskazuje osoby (brak numeru PESEL i nazwiska)");
            auto row = lineColumns(*header, values);
            // Without a PESEL the person is the one of exactly these names; no first names match
            // a person whose first names are empty or missing.
            QVariant existing;
            if (!pesel.isEmpty())
                existing = tr.queryValue(QStringLiteral("SELECT FIRST 1 RW_ID FROM RUB_RUBERS WHERE PESEL = :P ORDER BY RW_ID"),
                                         {{QStringLiteral("P"), pesel}});
            else if (names.isEmpty())
                existing = tr.queryValue(QStringLiteral("SELECT FIRST 1 RW_ID FROM RUB_RUBERS WHERE NAZWISKO = :N"
                                                        " AND COALESCE(IMIONA, '') = '' ORDER BY RW_ID"),
                                         {{QStringLiteral("N"), surname}});
            else
                existing = tr.queryValue(QStringLiteral("SELECT FIRST 1 RW_ID FROM RUB_RUBERS WHERE NAZWISKO = :N"
                                                        " AND IMIONA = :I ORDER BY RW_ID"),
                                         {{QStringLiteral("N"), surname}, {QStringLiteral("I"), names}});
            QString own;
            if (existing.isValid() && !existing.isNull()) {
                ++m_counts.existing;
                own = existing.toString();
            } else {
                const qint64 rwId = tr.nextValue(QStringLiteral("RUB_RUBERS_SEQ"));
                row.emplace_back(QStringLiteral("RW_ID"), rwId);
                row.emplace_back(QStringLiteral("OBYWATELSTWO"), QStringLiteral("polskie"));
                row.emplace_back(QStringLiteral("DATADODANIA"), QDateTime(workDate, QTime(0, 0)));
                row.emplace_back(QStringLiteral("VALID"), QStringLiteral("1"));
                row.emplace_back(QStringLiteral("KIER"), 0);
                insertRow(tr, QStringLiteral("RUB_RUBERS"), row);
                ++m_counts.added;
                own = QString::number(rwId);
            }
            found.emplace_back(fieldAt(values, header->sourceIdIndex), own);
        });
    for (const auto& [source, own] : found)
        mapping.insert(source, own);
    if (pairs)
        *pairs = std::move(found);
    return counts;
}

ImportCounts CsvImport::runForPersons(const QString& path, ImportKind kind, const QString& table, const IdMapping& mapping,
                                      const RowHandler& handle)
{
    platform::Transaction& tr = m_connection.transaction(m_transactionName);
    const ImportHeader* header = nullptr;
    return run(
        path, kind, table, [&](const ImportHeader& h) { header = &h; },
        [&](const QStringList& values, int) {
            auto row = lineColumns(*header, values);
            const QString own = mapping.value(fieldAt(values, header->sourceIdIndex));
            const auto chamber = personChamber(tr, own);
            if (!chamber)
                return;
            row.emplace_back(QStringLiteral("RW_ID"), own.toLongLong());
            row.emplace_back(QStringLiteral("RO_ID"), *chamber);
            handle(tr, row);
        });
}

ImportCounts CsvImport::importAddresses(const QString& path, const IdMapping& mapping)
{
    return runForPersons(path, ImportKind::Addresses, QStringLiteral("RUB_DADR"), mapping, [this](platform::Transaction& tr, Row& row) {
        if (tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM RUB_DADR WHERE RW_ID = :R AND RO_ID = :O"),
                          {{QStringLiteral("R"), columnValue(row, QStringLiteral("RW_ID"))},
                           {QStringLiteral("O"), columnValue(row, QStringLiteral("RO_ID"))}})
                .toInt()
            > 0) {
            ++m_counts.existing;
            return;
        }
        insertRow(tr, QStringLiteral("RUB_DADR"), row);
        ++m_counts.added;
    });
}

ImportCounts CsvImport::importQualifications(const QString& path, const IdMapping& mapping)
{
    return runForPersons(path, ImportKind::Qualifications, QStringLiteral("RUB_UPRAW"), mapping, [this](platform::Transaction& tr, Row& row) {
        // A decision number the register holds already (removed decisions included) adds nothing.
        const QVariant number = columnValue(row, QStringLiteral("NRDEC"));
        if (!number.isNull()
            && tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM RUB_UPRAW WHERE NRDEC = :N"), {{QStringLiteral("N"), number}}).toInt()
                > 0) {
            ++m_counts.existing;
            return;
        }
        const QVariant organ = columnValue(row, QStringLiteral("ORGAN_ID"));
        row.emplace_back(QStringLiteral("ID"), tr.nextValue(QStringLiteral("RUB_UPRAW_SEQ")));
        row.emplace_back(QStringLiteral("PANSTWO_ID"), 130);
        row.emplace_back(QStringLiteral("DZIEDZ_ID"), 0);
        row.emplace_back(QStringLiteral("VALID"), QStringLiteral("1"));
        row.emplace_back(QStringLiteral("MIEJSWYD_ID"), organ.isNull() ? QVariant(0) : organ);
        row.emplace_back(QStringLiteral("POZREJ"), 0);
        row.emplace_back(QStringLiteral("DATAWPIS"), columnValue(row, QStringLiteral("DATAWYD")));
        insertRow(tr, QStringLiteral("RUB_UPRAW"), row);
        ++m_counts.added;
    });
}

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
        if (fields.size() < 2)
            throw ImportLineError(reader.number(), QStringLiteral("brak znaku „=” w wierszu „%1”").arg(line));
        read.insert(fields[0], fields[1]);
        ++count;
    }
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

bool CsvImport::writeMappingFile(const QString& path, const std::vector<std::pair<QString, QString>>& pairs)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const auto& [source, own] : pairs)
        file.write(platform::textcodec::toWindows1250(source + QLatin1Char('=') + own + QStringLiteral("\r\n")));
    return file.commit();
}

} // namespace rub
