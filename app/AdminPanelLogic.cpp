/*
 * Holds the rules behind the administration windows: it checks typed values, composes the SQL for
 * central fee and parameter rows, and maintains dictionaries and counters. Functions that can
 * refuse return a Polish message, with an empty text meaning nothing to report; database errors
 * other than a counter conflict leave as exceptions. Central rows are written by statements on the
 * backend's connection and the dataset is then refreshed, while dictionaries and counters are
 * written through their datasets. The input checks come first, because the save functions convert
 * the typed text without checking it again.
 */
#include "app/AdminPanelLogic.h"

#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// The pattern allows a sign but no blanks, and its limit of 15 digits means the conversion below
// cannot overflow 64 bits. An empty text fails.
bool isWholeNumber(const QString& text, qint64 min, qint64 max)
{
    static const QRegularExpression re(u"^[+-]?[0-9]{1,15}$"_s);
    if (!re.match(text).hasMatch())
        return false;
    const qint64 v = text.toLongLong();
    return v >= min && v <= max;
}

} // namespace

QString SmtpServerMessage(const QString& server, bool production)
{
    // Only the first colon counts: "host:25" passes, "host:" and "host:0" fail, and "a:b:25" fails
    // because "b:25" is not a number. A text without a colon is accepted.
    const qsizetype colon = server.indexOf(u':');
    if (colon < 0 || isWholeNumber(server.mid(colon + 1), 1, 65535))
        return {};
    return production ? u"Format nazwy serwera produkcyjnego SMTP to 'nazwa_serwera:numer_portu'!"_s
                      : u"Format nazwy serwera testowego SMTP to 'nazwa_serwera:numer_portu'!"_s;
}

QString FeeInputMessage(const QString& year, const QString& amount)
{
    // Both fields are tested for being empty before either is tested for its format, and the
    // amount's format comes before the year's: year "abc" with amount "-5" reports the amount. An
    // amount of 0 is accepted.
    if (year.isEmpty())
        return u"Nie podano roku!"_s;
    if (amount.isEmpty())
        return u"Nie podano wysokości składki!"_s;
    if (!isWholeNumber(amount, 0, 999999999))
        return u"Podana wysokość składki jest niepoprawna!"_s;
    if (!isWholeNumber(year, 1900, 2999))
        return u"Podany rok jest niepoprawny!"_s;
    return {};
}

QString ParamInputMessage(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return u"Nie podano nazwy parametru!"_s;
    if (value.isEmpty())
        return u"Nie podano wartości parametru!"_s;
    return {};
}

// The result is pasted into SQL text, since a table name cannot be a bound value. Only names from
// this list come out; a new fee or parameter dataset needs its line here, or saving and deleting
// throw.
QString CentralTableOf(const QString& datasetName)
{
    static const std::pair<const char*, const char*> tables[] = {
        {"OraTableSkladkiNARV", "DRAV.SKLADKI_NARV"},
        {"OraTableSkladkiRELV", "DRAV.SKLADKI_RELV"},
        {"OraTableSkladkiUbezp", "DRAV.SKLADKI_UBEZP"},
        {"OraTableSkladkiWpisowe", "DRAV.SKLADKI_WPISOWE"},
        {"OraTableGlobalParams", "DRAV.GLOBAL_PARAMS"},
    };
    for (const auto& [ds, table] : tables)
        if (datasetName == QLatin1StringView(ds))
            return QString::fromLatin1(table);
    throw std::invalid_argument(platform::programFaultText(
                                    QStringLiteral("%1 nie jest zbiorem składek ani parametrów bazy centralnej.").arg(datasetName))
                                    .toStdString());
}

namespace {

// Adds or changes one row of a central fee or parameter table, found by its key column, then
// re-reads the dataset. Every value is bound.
QString saveCentralRow(AdminBackend& backend, const QString& datasetName, int editMode, const QString& keyColumn,
                       const QVariant& key, const QVariant& value, const QString& existsText)
{
    // Looked up before anything else, so an unknown dataset throws before a statement has run.
    const QString table = CentralTableOf(datasetName);
    const platform::SqlParams params{{u"KEY"_s, key}, {u"VAL"_s, value}};
    platform::Connection& c = backend.connection();
    // Mode 1 changes the row; any other mode adds one.
    if (editMode == 1) {
        c.exec(u"update "_s + table + u" set val=:VAL where "_s + keyColumn + u"=:KEY"_s, params);
    } else {
        // A key already present becomes a message rather than a second row; nothing is written and
        // the dataset is not refreshed.
        if (c.queryValue(u"select count(*) from "_s + table + u" where "_s + keyColumn + u"=:KEY"_s, params).toLongLong() > 0)
            return existsText;
        c.exec(u"insert into "_s + table + u" ("_s + keyColumn + u",val) values (:KEY, :VAL)"_s, params);
    }
    // The write went through the connection, past the dataset, which must read again to show it.
    backend.dataset(datasetName).refresh();
    return {};
}

} // namespace

QString SaveFee(AdminBackend& backend, const QString& feeDataset, int editMode, const QString& year,
                const QString& amount)
{
    // toInt and toLongLong give 0 for text that is not a number, so unchecked input would be
    // stored as year 0 or amount 0.
    return saveCentralRow(backend, feeDataset, editMode, u"rok"_s, year.toInt(), amount.toLongLong(),
                          u"Składka na rok "_s + year + u" już jest ustalona!"_s);
}

QString SaveParam(AdminBackend& backend, const QString& paramDataset, int editMode, const QString& name,
                  const QString& value)
{
    return saveCentralRow(backend, paramDataset, editMode, u"param"_s, name, value,
                          u"Paramert "_s + name + u" już istnieje!"_s);
}

void DeleteCentralRow(AdminBackend& backend, const QString& datasetName)
{
    platform::Dataset& ds = backend.dataset(datasetName);
    // Without a current row there is no ID to bind, so the call ends quietly.
    if (!ds.isActive() || ds.rowCount() == 0 || ds.currentRow() < 0)
        return;
    backend.connection().exec(u"delete from "_s + CentralTableOf(datasetName) + u" where id=:ID"_s,
                              {{u"ID"_s, ds.value(u"ID"_s)}});
    ds.refresh();
}

// --- dictionaries ---------------------------------------------------------------------------------

Dictionary Dictionary::Functions()
{
    // The :ID in this count is bound by DeleteDictionaryEntry, which refuses the delete when the
    // result is above 0.
    return {u"DT_FUNKCJE"_s, u"select count(*) from pelnionafunkcja where id_funkcja=:ID"_s};
}

Dictionary Dictionary::Districts()
{
    return {u"DT_OBWOD"_s, u"select count(*) from workers where obwod=:ID"_s};
}

QString Dictionary::existsText(const QString& name) const
{
    // Any dataset other than DT_FUNKCJE gets the district wording here and in inUseText, so a
    // third dictionary would need its own texts.
    return dataset == u"DT_FUNKCJE"_s ? u"Funkcja '"_s + name + u"' juz istnieje!"_s
                                      : u"Okręg '"_s + name + u"' już istnieje!"_s;
}

QString Dictionary::inUseText(qint64 count, const QString& name) const
{
    const QString n = QString::number(count);
    return dataset == u"DT_FUNKCJE"_s
               ? u"Jest "_s + n + u" osób pełniacych funckję '"_s + name + u"'. Nie można jej usunąć!"_s
               : u"Jest "_s + n + u" osób o okręgu '"_s + name + u"'. Nie można go usunąć!"_s;
}

QString AddDictionaryEntry(AdminBackend& backend, const Dictionary& dictionary, const QString& typed)
{
    // The trimmed name is used for both the duplicate check and the stored value, so " Abc " is
    // refused when "Abc" exists.
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return {};
    platform::Dataset& ds = backend.dataset(dictionary.dataset);
    const QString table = dictionary.dataset; // the dataset bears its table's name
    if (backend.connection().queryValue(u"select count(*) from "_s + table + u" where nazwa=:NAZWA"_s, {{u"NAZWA"_s, name}})
            .toLongLong() > 0)
        return dictionary.existsText(name);
    if (!ds.isActive())
        ds.open();
    // The new row takes its ID from the dictionary's generator.
    ds.append();
    try {
        ds.setValue(u"NAZWA"_s, name);
        ds.post();
    } catch (...) {
        // Drops the unfinished row, so that the dataset is not left inserting when the error
        // reaches the caller.
        ds.cancel();
        throw;
    }
    ds.close();
    ds.open();
    return {};
}

QString DeleteDictionaryEntry(AdminBackend& backend, const Dictionary& dictionary)
{
    platform::Dataset& ds = backend.dataset(dictionary.dataset);
    if (!ds.isActive() || ds.rowCount() == 0 || ds.currentRow() < 0)
        return {};
    // ID and name are read from the same current row before the transaction work starts; the name
    // is needed for the refusal message.
    const QVariant id = ds.value(u"ID"_s);
    const QString name = ds.text(u"NAZWA"_s);
    {
        // The check and the delete in one transaction: what the check saw is what the delete meets.
        platform::Transaction& tx = ds.updateTransaction();
        platform::MultiRowWrite unit(tx, {&ds});
        const qint64 used = tx.queryValue(dictionary.usedBySql, {{u"ID"_s, id}}).toLongLong();
        // Returning here leaves the unit without its commit, so it rolls back.
        if (used > 0)
            return dictionary.inUseText(used, name);
        ds.remove();
        unit.commit();
    }
    // The inner block has ended by now, and the unit with it, so the reopened dataset reads the
    // committed state.
    ds.close();
    ds.open();
    return {};
}

// --- counters --------------------------------------------------------------------------------------

QString PostCounters(const std::vector<CounterValue>& counters)
{
    // The first counter supplies the transaction below, so the list must not be empty.
    if (counters.empty())
        return {};
    std::vector<platform::Dataset*> datasets;
    for (const CounterValue& c : counters)
        datasets.push_back(c.counter);
    const CounterValue* moved = nullptr;
    {
        // The first counter's update transaction serves the whole list.
        platform::MultiRowWrite unit(counters.front().counter->updateTransaction(), datasets);
        for (const CounterValue& c : counters) {
            if (c.counter->state() != platform::Dataset::State::Edit && c.counter->state() != platform::Dataset::State::Insert)
                c.counter->edit();
            c.counter->setValue(u"NR"_s, c.value);
            // Only a conflict becomes a message. Any other exception leaves the function without
            // the commit and without the return to edit below.
            try {
                c.counter->post();
            } catch (const platform::DbConflict&) {
                // Points into the caller's vector, which outlives this use. The first conflict
                // ends the loop, so later counters are not posted.
                moved = &c;
                break;
            }
        }
        // Without the commit the unit rolls back and every counter reads what is stored.
        if (!moved)
            unit.commit();
    }
    // Runs after success and conflict alike, so the window can go on editing; a dataset without
    // rows has nothing to edit.
    for (platform::Dataset* d : datasets)
        if (d->state() != platform::Dataset::State::Edit && d->rowCount() > 0)
            d->edit();
    if (!moved)
        return {};
    // NR is read after the rollback: if 120 was typed but another workstation stored 118, the
    // message shows 118.
    return u"Wartość licznika \""_s + moved->caption + u"\" została w międzyczasie zmieniona na innym stanowisku (obecnie "_s +
           moved->counter->text(u"NR"_s) + u"). Nic nie zapisano; wpisz wartość ponownie."_s;
}

} // namespace app
