/*
 * Turns the user's choice of columns into one SQL statement and writes its rows to a spreadsheet.
 * BuildExportLists sorts field definitions into the lists on offer, ComposeExportStatement accepts
 * only fields found in those lists, and WriteSpreadsheet reads the rows one by one through
 * RowStream. The local and the national office differ in table names, join keys and the balances,
 * which are exported for the local one only. The headings come from the result set, so a column's
 * SQL name or alias is what the sheet shows.
 */
#include "output/SpreadsheetExport.h"

#include "platform/DbConnection.h"
#include "platform/LocalClock.h"
#include "platform/Money.h"
#include "platform/XlsxWriter.h"
#include "register/MemberQuery.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace output {

namespace {

// The number of member fields in the first list; later ones go to the second.
constexpr int FirstListSize = 20;

// Column names are joined into the SQL text, where they cannot be bound as values, so only
// letters, digits and underscores pass, with no digit in front.
bool isIdentifier(const QString& name)
{
    static const QRegularExpression plain(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return plain.match(name).hasMatch();
}

// Fields of other kinds than Data are left out. A field without a caption is offered under its
// name.
std::vector<ExportItem> allFields(const std::vector<platform::FieldDef>& fields)
{
    std::vector<ExportItem> out;
    for (const platform::FieldDef& f : fields)
        if (f.kind == platform::FieldKind::Data)
            out.push_back({f.caption.isEmpty() ? f.name : f.caption, f.name});
    return out;
}

// The chosen fields that the list offers, in the list's order, each once.
QStringList offeredChoice(const QStringList& chosen, const std::vector<ExportItem>& offered)
{
    // Names are compared in upper case, but the result carries the list's own spelling, so nothing
    // typed in the choice reaches the SQL text.
    QSet<QString> wanted;
    for (const QString& f : chosen)
        wanted.insert(f.toUpper());
    QStringList out;
    for (const ExportItem& item : offered)
        if (wanted.contains(item.field.toUpper()) && isIdentifier(item.field) && !out.contains(item.field))
            out << item.field;
    return out;
}

// The A1-style letters of a zero-based column.
QString columnLetters(int column)
{
    QString out;
    // There is no digit for zero in these letters, hence the minus one in both steps: column 0 is
    // A, 25 is Z, and 26 gives A twice, "AA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar(u'A' + (c - 1) % 26));
    return out;
}

// The balance columns by their names in the result set; a floating-point value in one of them is
// written as money.
bool isAmountColumn(const QString& name)
{
    const QString n = name.toUpper();
    return n == u"DLUG" || n == u"DLUG_K" || n == u"SALDO" || n == u"SALDO_K";
}

// The rows of a statement read one at a time. Firebird's cursor streams already; on PostgreSQL a
// forward-only query reads in single-row mode, so the client never holds the whole result.
class RowStream {
public:
    // Exactly one of the two queries is set up, and the other methods choose by m_query. The
    // transaction is kept by reference and must outlive the stream.
    RowStream(platform::Transaction& transaction, const platform::SqlStatement& statement) : m_transaction(transaction)
    {
        if (transaction.connection().backend() != platform::Backend::PostgreSql) {
            m_query.emplace(transaction, statement);
            return;
        }
        m_raw.emplace(transaction.database());
        // Must come before the statement is executed, or the driver fetches the whole result.
        m_raw->setForwardOnly(true);
        if (!m_raw->prepare(statement.sql))
            transaction.connection().raise(m_raw->lastError(), statement.sql);
        // The raw query bypasses platform::Query, so the values are converted here before they are
        // bound.
        for (const QVariant& v : statement.binds)
            m_raw->addBindValue(platform::boundOnPostgreSql(platform::Connection::bindable(v)));
        if (!m_raw->exec())
            transaction.connection().raise(m_raw->lastError(), statement.sql);
    }
    // A failure while reading (the server gone in the middle) is not the end of the rows.
    bool next()
    {
        if (m_query)
            return m_query->next();
        if (m_raw->next())
            return true;
        // QSqlQuery::next() returns false for the end and for an error alike. Without this check a
        // broken read would pass for a complete, shorter export.
        if (m_raw->lastError().type() != QSqlError::NoError) {
            const QSqlDatabase db = m_transaction.database();
            m_transaction.connection().raise(m_raw->lastError(), m_raw->lastQuery(), &db);
        }
        return false;
    }
    QVariant value(int column) const
    {
        // Date-times of the raw query are converted here, as they do not pass through
        // platform::Query.
        return m_query ? m_query->value(column) : platform::fromDriverDateTime(m_raw->value(column));
    }
    QSqlRecord record() const { return m_query ? m_query->record() : m_raw->record(); }

private:
    platform::Transaction& m_transaction;
    std::optional<platform::Query> m_query;
    std::optional<QSqlQuery> m_raw;
};

} // namespace

// Splits the member fields into the two member lists and the balances, and takes the address
// fields as they come.
ExportLists BuildExportLists(const std::vector<platform::FieldDef>& memberFields, const QStringList& captionOrder,
                             const std::vector<platform::FieldDef>& dadr, const std::vector<platform::FieldDef>& kadr,
                             const std::vector<platform::FieldDef>& padr)
{
    ExportLists lists;
    std::vector<const platform::FieldDef*> ordered;
    for (const platform::FieldDef& f : memberFields)
        if (f.kind == platform::FieldKind::Data)
            ordered.push_back(&f);
    // A field missing from the wanted order ranks behind all that are in it. The stable sort then
    // keeps such fields in the order of their definitions.
    const auto rank = [&captionOrder](const platform::FieldDef* f) {
        const qsizetype i = captionOrder.indexOf(f->name);
        return i < 0 ? captionOrder.size() : i;
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&rank](const platform::FieldDef* a, const platform::FieldDef* b) { return rank(a) < rank(b); });
    for (const platform::FieldDef* f : ordered) {
        const ExportItem item{f->caption.isEmpty() ? f->name : f->caption, f->name};
        // Tag 2 marks a balance and is tested first. Other fields need tag 1 or a caption of their
        // own, else they are not offered. The two member lists fill in turn: 23 fitting fields
        // give 20 in the first and 3 in the second.
        if (f->tag == 2)
            lists.salda.push_back(item);
        else if (f->tag == 1 || (!f->caption.isEmpty() && f->caption != f->name))
            (lists.workers.size() < FirstListSize ? lists.workers : lists.workers1).push_back(item);
    }
    lists.dadr = allFields(dadr);
    lists.kadr = allFields(kadr);
    lists.padr = allFields(padr);
    return lists;
}

// Built once, on the first call, and shared afterwards, so the returned reference stays valid.
const std::vector<ExportItem>& CentralMemberItems()
{
    static const std::vector<ExportItem> items = [] {
        const std::pair<const char*, const char*> table[] = {
            {"Nr", "NR_IDENT"},
            {"Pesel", "PESEL"},
            {"Imiona", "IMIONA"},
            {"Nazwisko", "NAZWISKO"},
            {"Data urodzenia", "DATAURODZENIA"},
            {"Obywatelstwo", "OBYWATELSTWO"},
            {"Miasto", "MIASTO"},
            {"Data dodania", "DATADODANIA"},
            {"Zaśw. do", "DATAWAZNOSCI"},
            {"Zaśw. od", "DATAWAZNOSCI_OD"},
            {"Ubezp. do", "DATAWAZNOSCI_UBEZP"},
            {"Ubezp. od", "DATAWAZNOSCI_UBEZP_OD"},
            {"Zawiesz. od", "DATAZAW_OD"},
            {"Zawiesz. do", "DATAZAW_DO"},
            {"Stan", "STAN"},
            {"Konto okręgowe", "KONTO_OK"},
            {"Konto krajowe", "KONTO_KR"},
            {"Nr skrócony", "SHORT_NR"},
            {"Data przyjęcia", "DATAPRZYJECIA"},
            {"Data uchwały", "DATAUCHWALY"},
            {"Nr uchwały", "NRUCHWALY"},
            {"Wrk_id", "WRK_ID"},
            {"Miejsce ur.", "MIEJSCEURODZENIA"},
        };
        std::vector<ExportItem> out;
        // The captions hold Polish letters and are read as UTF-8; the column names are plain
        // ASCII.
        for (const auto& [text, field] : table)
            out.push_back({QString::fromUtf8(text), QString::fromLatin1(field)});
        return out;
    }();
    return items;
}

// Puts the statement together in SQL order: columns, joins, the selected members, sorting. The
// flags set while collecting columns decide which joins follow.
std::optional<platform::SqlStatement> ComposeExportStatement(const ExportChoice& choice, const ExportLists& offered,
                                                             const reg::MemberQuery& selection, bool national,
                                                             const QString& sortField)
{
    // The national tables carry a trailing underscore: "workers_" and "dadr_" instead of "workers"
    // and "dadr".
    const QString suffix = national ? u"_"_s : QString();
    const QString members = u"workers"_s + suffix;
    const QString addressTables[] = {u"dadr"_s + suffix, u"kadr"_s + suffix, u"padr"_s + suffix};
    QStringList columns;
    bool district = false;
    if (choice.workers) {
        for (const QString& f : offeredChoice(choice.workersFields, offered.workers)) {
            // The member row holds only the district's id. Its name is read from the joined table
            // r under the alias rejon, and the flag makes sure that join is added below.
            if (f.compare(u"rejon"_s, Qt::CaseInsensitive) == 0) {
                columns << u"r.dt_powiat rejon"_s;
                district = true;
            } else {
                columns << u"w1."_s + f;
            }
        }
    }
    // The second member list continues the first: it counts only while "Dane członków" is ticked.
    if (choice.workers)
        for (const QString& f : offeredChoice(choice.workers1Fields, offered.workers1))
            columns << u"w1."_s + f;
    const bool addressTicked[] = {choice.dadr, choice.kadr, choice.padr};
    const std::vector<ExportItem>* addressItems[] = {&offered.dadr, &offered.kadr, &offered.padr};
    const QStringList* addressChosen[] = {&choice.dadrFields, &choice.kadrFields, &choice.padrFields};
    for (int i = 0; i < 3; ++i)
        if (addressTicked[i])
            for (const QString& f : offeredChoice(*addressChosen[i], *addressItems[i]))
                columns << addressTables[i] + u'.' + f;
    const bool balances = choice.salda && !national;
    if (balances) {
        for (const QString& f : offeredChoice(choice.saldaFields, offered.salda)) {
            // The offered names are not those of the table: DLUGOK is read from dlug and DLUGK
            // from dlug_k. A balance field outside these four adds no column.
            const QString n = f.toUpper();
            if (n == u"DLUGOK")
                columns << u"locallimits.dlug"_s;
            else if (n == u"DLUGK")
                columns << u"locallimits.dlug_k"_s;
            else if (n == u"SALDO")
                columns << u"locallimits.saldo"_s;
            else if (n == u"SALDO_K")
                columns << u"locallimits.saldo_k"_s;
        }
    }
    // A ticked group without a usable field adds nothing, so this also covers a choice whose
    // fields are no longer offered.
    if (columns.isEmpty())
        return std::nullopt;

    platform::SqlStatement s =
        platform::SqlStatement::text(u"select "_s + columns.join(u", "_s) + u" FROM "_s + members + u" w1 "_s);
    // Left joins keep members without an address in the export. In the national tables a member is
    // known by wrk_id and relv_id together, so both must match.
    for (int i = 0; i < 3; ++i)
        if (addressTicked[i]) {
            const QString& x = addressTables[i];
            s.append(u" left join "_s + x + u" on "_s + x + u".wrk_id=w1.wrk_id "_s);
            if (national)
                s.append(u" and "_s + x + u".relv_id=w1.relv_id "_s);
        }
    if (balances)
        s.append(u" left join locallimits on locallimits.wrk_id=w1.wrk_id "_s);
    if (district)
        s.append(u" left join dt_powiat r on r.id=w1.rejon "_s);
    // The selection goes in as a subquery. It must yield one column for the local office and the
    // pair wrk_id, relv_id for the national one, to fit the left side of the comparison.
    const platform::SqlStatement keys = selection.memberKeysStatement();
    s.append(national ? u" where (w1.wrk_id, w1.relv_id) in ("_s : u" where w1.wrk_id in ("_s).append(keys).append(u") "_s);
    // Both number fields, and no sort field, order by short_nr. Another sort field adds no
    // ordering.
    if (sortField.isEmpty() || sortField == u"SHORT_NR" || sortField == u"NR_IDENT")
        s.append(u" order by w1.short_nr "_s);
    return s;
}

// Row and column numbers are zero-based here, while the formula and the defined name use the
// sheet's own numbering from one. An exception while reading leaves before commit() is reached.
int WriteSpreadsheet(platform::Transaction& transaction, const platform::SqlStatement& statement, const QString& target,
                     const std::function<void()>& step)
{
    platform::XlsxWriter book(target);
    book.addSheet(QString::fromLatin1(SpreadsheetSheetName));
    RowStream rows(transaction, statement);
    // Stays at -1 until the first record arrives, which tells an empty result from one with rows.
    int columns = -1;
    std::vector<bool> amount;
    int row = 0;
    while (rows.next()) {
        if (columns < 0) {
            const QSqlRecord record = rows.record();
            columns = record.count();
            for (int c = 0; c < columns; ++c) {
                book.writeText(0, c, record.fieldName(c), true);
                amount.push_back(isAmountColumn(record.fieldName(c)));
            }
            row = 1;
        }
        for (int c = 0; c < columns; ++c) {
            const QVariant v = rows.value(c);
            // A null leaves its cell empty, neither zero nor an empty text.
            if (!v.isValid() || v.isNull())
                continue;
            switch (v.metaType().id()) {
            case QMetaType::QDate:
                book.writeDate(row, c, v.toDate());
                break;
            case QMetaType::QDateTime: {
                const QDateTime moment = v.toDateTime();
                // Midnight exactly is taken as a date without a time and written as such.
                if (moment.time() == QTime(0, 0))
                    book.writeDate(row, c, moment.date());
                else
                    book.writeDateTime(row, c, moment);
                break;
            }
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                book.writeNumber(row, c, v.toDouble());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                // The amount flags were gathered from the title row in the same column order, so c
                // serves as the index for both.
                if (amount[size_t(c)])
                    book.writeMoney(row, c, platform::Money::fromDouble(v.toDouble()));
                else
                    book.writeNumber(row, c, v.toDouble());
                break;
            default:
                // Money is a registered type of the program, not a built-in one, so it has no
                // constant to use as a case label.
                if (v.metaType() == QMetaType::fromType<platform::Money>())
                    book.writeMoney(row, c, v.value<platform::Money>());
                else
                    book.writeText(row, c, v.toString());
            }
        }
        ++row;
        // Called once after each written record; an empty function is allowed.
        if (step)
            step();
    }
    if (columns < 0) {
        // No record: the title row still names the columns.
        const QSqlRecord record = rows.record();
        // At least one column is assumed, even when the result names none.
        columns = qMax(1, int(record.count()));
        for (int c = 0; c < record.count(); ++c)
            book.writeText(0, c, record.fieldName(c), true);
        row = 1;
    }
    // row is the next free row and counts the title. Three records fill rows 0 to 3, so row is 4
    // and the count 3.
    const int records = row - 1;
    // A blank row, then the count of the records.
    const int countRow = row + 1;
    book.writeText(countRow, 0, QString::fromUtf8(SpreadsheetCountText));
    // With row at 4 the formula covers A1:A4, the title and three records, and takes the title off
    // again. The count known here is passed along as its value.
    book.writeFormula(countRow, 1, u"COUNTA(A1:A%1)-1"_s.arg(row), records);
    // The count line needs two columns, so the named range reaches at least B. One column and
    // three records put the count in sheet row 6 and give $A$1:$B$6.
    const int lastColumn = qMax(columns, 2) - 1;
    book.defineName(u"__MAIN__"_s, u"=%1!$A$1:$%2$%3"_s.arg(QString::fromLatin1(SpreadsheetSheetName),
                                                             columnLetters(lastColumn))
                                       .arg(countRow + 1));
    book.commit();
    return records;
}

} // namespace output
