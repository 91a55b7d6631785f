/*
 * Builds the SQL for journal subscriptions and mailing lists, checks and stores such a list, and
 * writes its rows as CSV. subscriberSearch or savedListMembers gives a select without an order,
 * which rowCountOf and orderedBy wrap as a subquery, so both work on either source. To save, the
 * window's texts pass checkMailingList, shownMembers collects the WRK_IDs of the dataset's rows,
 * and saveMailingList stores the two together. The functions keep no state between calls.
 */
#include "records/JournalLogic.h"

#include "platform/BlockInsert.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/DbConnection.h"
#include "platform/LocalClock.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"


#include <stdexcept>

namespace records {

using platform::SqlStatement;

namespace {

// The columns of a mailing list, the same for a search and a saved list.
const QString ListColumns = QStringLiteral(
    "select workers.wrk_id, short_nr, nr_ident,nazwisko,imiona, cadr.nazwa, cadr.poczta, cadr.miejscowosc, "
    "cadr.ulica, cadr.kod, cadr.ulicaprefix");

// The list grid's fields, the only ones a list may be ordered by.
const QStringList ListFields{QStringLiteral("SHORT_NR"),   QStringLiteral("NR_IDENT"), QStringLiteral("NAZWISKO"),
                             QStringLiteral("IMIONA"),     QStringLiteral("NAZWA"),    QStringLiteral("POCZTA"),
                             QStringLiteral("MIEJSCOWOSC"), QStringLiteral("ULICA"),   QStringLiteral("KOD"),
                             QStringLiteral("ULICAPREFIX")};

const int RowsPerStep = 100;

} // namespace

// cz_id and dostep identify a journal only together, so the same ID under another access value is
// counted apart. The count is 0 when the member has no such subscription.
SqlStatement subscriptionCount(qint64 wrkId, qint64 journalId, const QString& access)
{
    return SqlStatement::text(QStringLiteral("select count(*) from czas where wrk_id="))
        .bind(wrkId)
        .append(QStringLiteral(" and cz_id="))
        .bind(journalId)
        .append(QStringLiteral(" and dostep="))
        .bind(access);
}

QString duplicateSubscriptionText(const QString& memberNumber, const QString& title)
{
    return QStringLiteral("Członek ") + memberNumber + QStringLiteral(" już ma subskrybcję na czasopismo: ") + title;
}

// The conditions are added one after another, each narrowing the set. With the default options the
// states 2 to 4, 5 to 8, 9 and 11 drop out, while 1 and 10 stay. A member whose stan is null meets
// none of the state conditions, because an SQL comparison with null is not true.
SqlStatement subscriberSearch(qint64 journalId, const QString& access, const SubscriberOptions& options)
{
    SqlStatement s = SqlStatement::text(ListColumns + QStringLiteral(
        " from workers, cadr, czas where workers.wrk_id=cadr.wrk_id and workers.wrk_id=czas.wrk_id and czas.cz_id="));
    s.bind(journalId).append(QStringLiteral(" and czas.dostep=")).bind(access);
    // A null ochronadanych counts as consent just like 0, and needs its own test because null=0 is
    // not true in SQL.
    s.append(options.consentOnly ? QStringLiteral(" and (workers.ochronadanych=0 or workers.ochronadanych is null) ")
                                 : QStringLiteral(" "));
    if (options.skipSuspended)
        s.append(QStringLiteral(" and (workers.stan<2 or workers.stan>4) "));
    if (options.skipStruckOff)
        s.append(QStringLiteral(" and (workers.stan<5 or workers.stan>8) "));
    if (options.skipCandidates)
        s.append(QStringLiteral(" and (workers.stan<>9) "));
    if (options.skipTransferred)
        s.append(QStringLiteral(" and (workers.stan<>11) "));
    return s;
}

SqlStatement savedListMembers(qint64 listId)
{
    // The saved list supplies the WRK_IDs; names and addresses come from workers and cadr when the
    // select runs. The inner joins drop a member who no longer has a row in either table.
    return SqlStatement::text(ListColumns + QStringLiteral(
        " from workers, cadr, listy_wysylkowe_dane where workers.wrk_id=cadr.wrk_id and "
        "workers.wrk_id=listy_wysylkowe_dane.wrk_id and listy_wysylkowe_dane.id_listy="))
        .bind(listId)
        .append(QStringLiteral(" "));
}

SqlStatement rowCountOf(const SqlStatement& select)
{
    return SqlStatement::text(QStringLiteral("select count(*) from (")).append(select).append(QStringLiteral(") q"));
}

SqlStatement orderedBy(const SqlStatement& select, const QString& sortField)
{
    // A column name cannot be bound as a value, so it goes into the SQL text, and only a name from
    // ListFields gets there. "nazwisko" becomes NAZWISKO; an empty or unlisted name, WRK_ID
    // included, falls back to SHORT_NR.
    const QString field = ListFields.contains(sortField.toUpper()) ? sortField.toUpper() : QStringLiteral("SHORT_NR");
    return SqlStatement::text(QStringLiteral("select * from ("))
        .append(select)
        .append(QStringLiteral(") q order by q.") + field);
}

// Missing fields are told before malformed ones: with the date "abc" and no number, the message is
// the one about the missing number. Trimming serves the tests and conversions only; name and
// remarks are kept as typed.
std::variant<QString, MailingList> checkMailingList(const MailingListInput& input)
{
    if (input.name.trimmed().isEmpty())
        return ListNameMissingText;
    if (input.date.trimmed().isEmpty())
        return ListDateMissingText;
    if (input.number.trimmed().isEmpty())
        return ListNumberMissingText;
    MailingList list;
    list.name = input.name;
    list.remarks = input.remarks;
    // The form is strict: 2024-2-3 and 2024-02-30 both give an invalid date.
    list.date = QDate::fromString(input.date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!list.date.isValid())
        return ListDateInvalidText;
    bool ok = false;
    // toInt refuses "12a" and "1.5"; -1 and 32768 convert but fail the range test.
    const int number = input.number.trimmed().toInt(&ok);
    if (!ok || number < 0 || number > 32767)
        return ListNumberInvalidText;
    list.number = number;
    return list;
}

qint64 saveMailingList(platform::Transaction& transaction, qint64 journalId, const QString& access,
                       const MailingList& list, const QList<qint64>& members)
{
    // Empty text is stored as NULL, through a null variant that still carries the string type.
    const auto orNull = [](const QString& text) { return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text); };
    SqlStatement row = SqlStatement::text(QStringLiteral("insert into listy_wysylkowe (id_cz, dostep, numer, nazwa, uwagi, datagen) values ("));
    row.bind(journalId).append(QStringLiteral(", ")).bind(access).append(QStringLiteral(", ")).bind(list.number);
    row.append(QStringLiteral(", ")).bind(orNull(list.name)).append(QStringLiteral(", ")).bind(orNull(list.remarks));
    row.append(QStringLiteral(", ")).bind(platform::dayStart(list.date)).append(QStringLiteral(") returning id"));
    // A transaction that is already running is joined: then neither the commit nor the rollback
    // below happens, and the caller has to end it.
    const bool own = !transaction.inTransaction();
    if (own)
        transaction.start();
    try {
        // The inner block destroys the query, once the new ID is read, before the member rows are
        // written.
        qint64 id = 0;
        {
            platform::Query inserted(transaction, row);
            if (!inserted.next())
                throw std::runtime_error("Nie zapisano listy wysyłkowej.");
            id = inserted.value(0).toLongLong();
        }
        using platform::BlockInsert;
        // WRK_ID changes from row to row while ID_LISTY is the new ID throughout. The error
        // handler throws, so a refused member ends the save, and the catch below undoes the list
        // row too if the transaction was started here.
        BlockInsert rows(transaction, QStringLiteral("LISTY_WYSYLKOWE_DANE"),
                         {BlockInsert::Column::of(QStringLiteral("WRK_ID"), QStringLiteral("INTEGER"))},
                         [](int, const platform::DbError& e) { throw e; },
                         {BlockInsert::Column::same(QStringLiteral("ID_LISTY"), QStringLiteral("INTEGER"), id)}, 200);
        for (qsizetype i = 0; i < members.size(); ++i)
            rows.add({members[i]}, static_cast<int>(i));
        rows.flush();
        if (own)
            transaction.commit();
        return id;
    } catch (...) {
        // A failed commit may already have ended the transaction, hence the second test.
        if (own && transaction.inTransaction())
            transaction.rollback();
        throw;
    }
}

QList<qint64> shownMembers(platform::Dataset& rows)
{
    // Rows not yet fetched would otherwise be missing from the saved list.
    rows.fetchAll();
    const int column = rows.fieldIndex(QStringLiteral("WRK_ID"));
    QList<qint64> members;
    members.reserve(rows.rowCount());
    for (int row = 0; row < rows.rowCount(); ++row)
        members.push_back(rows.valueAt(row, column).toLongLong());
    return members;
}

void deleteMailingList(platform::Transaction& transaction, qint64 listId)
{
    // The list's members go with it (the schema's cascade).
    transaction.exec(SqlStatement::text(QStringLiteral("delete from listy_wysylkowe where id=")).bind(listId));
}

QString sortFieldFor(const QString& clickedField)
{
    const QString field = clickedField.toUpper();
    return field == QLatin1String("NR_IDENT") ? QStringLiteral("SHORT_NR") : field;
}

// NAZWISKO and IMIONA give the same pair, surname first, so people who share a surname are ordered
// by first name whichever title was clicked. Other fields give a single key, with NR_IDENT turned
// into SHORT_NR.
QStringList sortKeysFor(const QString& clickedField)
{
    const QString field = clickedField.toUpper();
    if (field == QLatin1String("NAZWISKO") || field == QLatin1String("IMIONA"))
        return {QStringLiteral("NAZWISKO"), QStringLiteral("IMIONA")};
    return {sortFieldFor(field)};
}

QString csvLine(const QStringList& values)
{
    QStringList cleaned;
    cleaned.reserve(values.size());
    for (QString value : values) {
        value.replace(u';', u',');
        // The pair goes first: handled singly, a CR LF would leave two blanks instead of one.
        value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        value.replace(u'\n', u' ');
        value.replace(u'\r', u' ');
        cleaned.push_back(value);
    }
    return cleaned.join(u';');
}

int writeMailingCsv(const QString& path, const platform::Dataset& rows, const ExportProgress& progress)
{
    platform::WholeFileWriter file(path);
    if (!file.open())
        throw std::runtime_error(QStringLiteral("Nie można utworzyć pliku %1: %2").arg(path, file.errorString()).toStdString());
    // The positions are looked up once, in the order of CsvFields. A field the dataset lacks has a
    // negative index and gives an empty value in each line, so the columns after it do not shift.
    std::vector<int> columns;
    for (const QString& field : CsvFields)
        columns.push_back(rows.fieldIndex(field));
    QStringList values;
    const int count = rows.rowCount();
    for (int row = 0; row < count; ++row) {
        values.clear();
        for (int column : columns)
            values.push_back(column < 0 ? QString() : rows.valueAt(row, column).toString());
        const QByteArray line = platform::textcodec::toWindows1250(csvLine(values)) + "\r\n";
        if (!file.write(line))
            throw std::runtime_error(
                QStringLiteral("Błąd zapisu pliku %1: %2").arg(path, file.errorString()).toStdString());
        if (progress && (row + 1) % RowsPerStep == 0)
            progress(row + 1);
    }
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Błąd zapisu pliku %1: %2").arg(path, file.errorString()).toStdString());
    // With 250 rows the calls give 100, 200 and 250; with 200 rows the last value comes twice, and
    // an empty dataset gives a single 0.
    if (progress)
        progress(count);
    return count;
}

} // namespace records
