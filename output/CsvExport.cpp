/*
 * Writes two semicolon-separated text files from the member register, a full CSV of the current
 * member list and a shorter list for the web, and holds the two commands that start them. A
 * command asks for the target file, then works inside runExport, which owns the progress display
 * and turns exceptions into a message. One column table drives both the CSV header and the member
 * lines, which keeps them aligned. Both writers pass their lines through ExportFile, and the
 * target is replaced only by its commit(), which must come after the last line.
 */
#include "output/CsvExport.h"

#include "app/CheckDigits.h"
#include "data/TdmFib.h"
#include "output/ExportSupport.h"
#include "platform/DbConnection.h"
#include "platform/LocalClock.h"
#include "platform/TextCodec.h"
#include "platform/UiService.h"
#include "platform/WholeFile.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace output {

namespace {

// A suspension date on this day stands for "no date" and is shown empty. The other date columns
// print it like any other day.
const QDate NoDate(2002, 12, 31);

// The member CSV's columns: the header and what each column shows.
enum class Show { Plain, Number, Title, Date, Suspension, Account, Sex, District, State };
struct CsvColumn {
    const char* header;
    const char* field;
    Show show;
};
// The order here is the order of columns in the file, and a new entry changes header and member
// lines together. A field that the list statement does not return is treated as null.
const CsvColumn CsvColumns[] = {
    {"NR", "NR_IDENT", Show::Number},
    {"TYTUŁ", "TYTUL", Show::Title},
    {"NAZWISKO", "NAZWISKO", Show::Plain},
    {"IMIONA", "IMIONA", Show::Plain},
    {"NAZWISKO RODOWE", "NRODOWE", Show::Plain},
    {"IMIĘ OJCA", "IMIEOJCA", Show::Plain},
    {"PESEL", "PESEL", Show::Plain},
    {"DATA URODZENIA", "DATAURODZENIA", Show::Date},
    {"DATA DODANIA", "DATADODANIA", Show::Date},
    {"OBYWATELSTWO", "OBYWATELSTWO", Show::Plain},
    {"ZAŚW OD", "DATAWAZNOSCI_OD", Show::Date},
    {"ZAŚW DO", "DATAWAZNOSCI", Show::Date},
    {"UBEZP OD", "DATAWAZNOSCI_UBEZP_OD", Show::Date},
    {"UBEZP DO", "DATAWAZNOSCI_UBEZP", Show::Date},
    {"ZAWIESZ OD", "DATAZAW_OD", Show::Suspension},
    {"ZAWIESZ DO", "DATAZAW_DO", Show::Suspension},
    {"KONTO OK", "KONTO_OK", Show::Account},
    {"KONTO KR", "KONTO_KR", Show::Account},
    {"OKRĘG", "OBWOD", Show::Plain},
    {"GRUPA", "GRUPA", Show::Plain},
    {"PLEC", "TRANSGR", Show::Sex},
    {"POWIAT", "REJON", Show::District},
    {"STAN", "STAN", Show::State},
};

// Blanks and control characters at either end go.
QString trimmedControl(const QString& text)
{
    // In a text of blanks alone the first loop moves first up to last, the second loop does not
    // run, and the result is empty.
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QDateTime asDateTime(const QVariant& value)
{
    // A plain date has no time of its own, so dayStart supplies one. Other types go through
    // QVariant's conversion, which gives an invalid moment when it fails.
    if (value.metaType().id() == QMetaType::QDate)
        return platform::dayStart(value.toDate());
    return value.toDateTime();
}

QHash<QString, QString> dictionary(platform::Transaction& transaction, const QString& sql)
{
    QHash<QString, QString> out;
    // Column 0 is the code and column 1 its text. Codes are trimmed here and again at lookup, so
    // padding on either side cannot break a match; if a code occurs twice, the later row wins.
    for (platform::Query rows(transaction, platform::SqlStatement::text(sql)); rows.next();)
        out.insert(rows.value(0).toString().trimmed(), rows.value(1).toString());
    return out;
}

// A text file that takes the target's place only when complete and whole; the old file stays
// otherwise.
class ExportFile {
public:
    // Throws when the file cannot be opened, so an existing ExportFile has an open file behind it.
    explicit ExportFile(const QString& target) : m_file(target)
    {
        if (!m_file.open())
            throw std::runtime_error(
                (u"Nie można utworzyć pliku "_s + target + u": "_s + m_file.errorString()).toStdString());
    }
    void writeLine(const QString& line)
    {
        // Encoded lines gather in memory and are written once 65536 bytes are reached, which
        // spares a write per line.
        m_buffer += platform::textcodec::toWindows1250(line);
        m_buffer += "\r\n";
        if (m_buffer.size() >= 64 * 1024)
            flush();
    }
    void commit()
    {
        // The tail below the 64 KiB limit is still in the buffer and must be written before the
        // file is committed.
        flush();
        if (!m_file.commit())
            failed();
    }

private:
    void flush()
    {
        // failed() throws, so the buffer is cleared only after a successful write.
        if (!m_buffer.isEmpty() && !m_file.write(m_buffer))
            failed();
        m_buffer.clear();
    }
    [[noreturn]] void failed()
    {
        throw std::runtime_error(platform::fileNotSavedText(m_file.path(), m_file.errorString()).toStdString());
    }

    platform::WholeFileWriter m_file;
    QByteArray m_buffer;
};

// Shared by the count and the export so that both select the same members. States 5 to 8 and 11
// are left out, as is transgr 1; by SQL's rules a NULL in STAN or transgr also leaves the row out.
const QString WebTextWhere = u" from workers where (STAN<5 OR STAN>8) AND STAN<> 11  and transgr<>1 "_s;

} // namespace

QString CsvHeaderLine()
{
    // The line ends with ";" because each field carries its own separator, just as in the member
    // lines.
    QString line;
    for (const CsvColumn& column : CsvColumns)
        line += QString::fromUtf8(column.header) + u';';
    return line;
}

QString CsvField(const QString& value)
{
    const auto special = [](QChar c) { return c == u';' || c == u'"' || c == u'\r' || c == u'\n'; };
    if (std::none_of(value.cbegin(), value.cend(), special))
        return value;
    // Inner quotes are doubled before the outer ones are added, otherwise the outer pair would be
    // doubled too. Example: A;"B" becomes "A;""B""".
    QString quoted = value;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString ExportValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const int type = value.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        const QDateTime moment = asDateTime(value);
        if (!moment.isValid())
            return QString();
        // A moment at exactly midnight counts as a date without a time: 2024-03-05 00:00:00 gives
        // "2024-03-05", while 14:07:09 on that day gives "2024-03-05 14:07:09".
        return moment.time() == QTime(0, 0) ? moment.date().toString(Qt::ISODate)
                                            : moment.toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }
    return value.toString();
}

MemberLookups MemberLookups::read(platform::Transaction& transaction)
{
    // Read once before the export, so the member loop needs no query for each code.
    MemberLookups out;
    out.titles = dictionary(transaction, u"select KOD, TYTUL from DT_TYTUL"_s);
    out.districts = dictionary(transaction, u"select KOD, REJON from DT_REJON"_s);
    out.states = dictionary(transaction, u"select KOD, STAN from DT_STAN"_s);
    return out;
}

int WriteMemberCsv(platform::Transaction& transaction, const platform::SqlStatement& list, const MemberLookups& lookups,
                   const QString& target, const std::function<void()>& step)
{
    // Opening the file comes first, so a target that cannot be created stops the export before the
    // list is run. With no members the file holds just the header and the result is 0.
    ExportFile file(target);
    file.writeLine(CsvHeaderLine());
    platform::Query rows(transaction, list);
    std::vector<int> index;
    int pesel = -1, names = -1;
    int count = 0;
    QString line;
    while (rows.next()) {
        // Column positions are the same for the whole result, so they are looked up once, on the
        // first row. A name not found gives -1.
        if (index.empty()) {
            const QSqlRecord record = rows.record();
            for (const CsvColumn& column : CsvColumns)
                index.push_back(record.indexOf(QString::fromLatin1(column.field)));
            pesel = record.indexOf(u"PESEL"_s);
            names = record.indexOf(u"IMIONA"_s);
        }
        line.clear();
        for (size_t i = 0; i < std::size(CsvColumns); ++i) {
            // A column missing from the statement becomes an invalid value, which the date and
            // plain columns show as empty.
            const QVariant value = index[i] >= 0 ? rows.value(index[i]) : QVariant();
            const auto code = [&value] { return value.toString().trimmed(); };
            QString text;
            switch (CsvColumns[i].show) {
            case Show::Plain:
                text = ExportValueText(value);
                break;
            case Show::Number:
                text = trimmedControl(value.toString());
                break;
            case Show::Date:
                text = ExportValueText(value);
                break;
            case Show::Suspension:
                // Null is tested first, then the placeholder day; any other date is formatted as
                // usual.
                text = !value.isNull() && asDateTime(value).date() == NoDate ? QString() : ExportValueText(value);
                break;
            case Show::Account:
                // The apostrophes are part of the field, so an empty account still appears as two
                // apostrophes.
                text = u'\'' + value.toString() + u'\'';
                break;
            // TRANSGR only decides whether a sex is shown; the letter comes from app::IsMale on
            // the PESEL and first names. A null TRANSGR converts to 0 and therefore gets a letter.
            case Show::Sex:
                // Empty for a cross-border member.
                if (value.toInt() != 1)
                    text = app::IsMale(rows.value(pesel).toString(), rows.value(names).toString()) ? u"m"_s : u"k"_s;
                break;
            case Show::Title:
                // An unknown code gives an empty text, because QHash::value returns a default for
                // a missing key. Districts and states work the same way.
                text = lookups.titles.value(code());
                break;
            case Show::District:
                text = lookups.districts.value(code());
                break;
            case Show::State:
                text = lookups.states.value(code());
                break;
            }
            // Quoting comes after the value has its final text, so separators inside looked-up
            // titles, districts and states are covered as well.
            line += CsvField(text) + u';';
        }
        file.writeLine(line);
        ++count;
        if (step)
            step();
    }
    // An exception from the query, a write or step leaves the function before this point, and the
    // target is not replaced.
    file.commit();
    return count;
}

int WebTextCount(platform::Transaction& transaction)
{
    return transaction.queryValue(platform::SqlStatement::text(u"select count(*)"_s + WebTextWhere)).toInt();
}

int WriteWebText(platform::Transaction& transaction, const QString& target, const std::function<void()>& step)
{
    ExportFile file(target);
    int count = 0;
    for (platform::Query rows(transaction, platform::SqlStatement::text(u"select NR_IDENT,NAZWISKO,IMIONA,PESEL"_s + WebTextWhere));
         rows.next();) {
        // The indexes follow the select list above: 2 is IMIONA, 3 is PESEL.
        const bool male = app::IsMale(rows.value(3).toString(), rows.value(2).toString());
        file.writeLine(rows.value(0).toString() + u';' + rows.value(1).toString() + u';' + rows.value(2).toString()
                       + u';' + (male ? u"m"_s : u"k"_s));
        ++count;
        if (step)
            step();
    }
    file.commit();
    return count;
}

void CsvExport::mmiExportCSVClick()
{
    // The command does nothing in the national office, without a connection or before a member
    // list exists.
    if (m_main.IsNationalOffice() || !m_fib.Connected() || !m_main.memberList)
        return;
    const QString target = chooseSaveFile(m_main, u"dlgSaveCSV"_s);
    if (target.isEmpty())
        return;
    const reg::MemberQuery& query = m_main.memberList->currentQuery();
    int written = 0;
    const bool done = runExport([&](ExportProgress& progress) {
        platform::Transaction& transaction = m_fib.ibTrans();
        // A member list not run yet exports the header alone.
        const bool listed = !query.memberTable.isEmpty();
        // The count sets the length of the progress bar and must be known before the first step().
        progress.start(listed ? transaction.queryValue(query.countStatement()).toInt() : 0);
        const MemberLookups lookups = MemberLookups::read(transaction);
        // The substitute statement returns no rows, so the row loop never looks for the member
        // columns it lacks.
        const platform::SqlStatement list = listed
            ? query.listStatement()
            : platform::SqlStatement::text(u"select WRK_ID from WORKERS where 1 = 0"_s);
        written = WriteMemberCsv(transaction, list, lookups, target, [&progress] { progress.step(); });
    });
    // On failure runExport has already shown the reason, and written would not describe a finished
    // file.
    if (done)
        platform::ui().plain(QString::fromUtf8(ExportCountText) + QString::number(written));
}

void CsvExport::mmiExportWWWClick()
{
    if (m_main.IsNationalOffice() || !m_fib.Connected())
        return;
    const QString target = chooseSaveFile(m_main, u"dlgSaveWWW"_s);
    if (target.isEmpty())
        return;
    int written = 0;
    const bool done = runExport([&](ExportProgress& progress) {
        platform::Transaction& transaction = m_fib.ibTrans();
        const int count = WebTextCount(transaction);
        // The number of members is shown before the progress display starts and before the target
        // is opened.
        platform::ui().plain(QString::number(count));
        progress.start(count);
        written = WriteWebText(transaction, target, [&progress] { progress.step(); });
    });
    if (done)
        platform::ui().plain(QString::fromUtf8(ExportCountText) + QString::number(written));
}

void CsvExport::RegisterCommands()
{
    // The stored lambdas keep this pointer, so the object must live as long as the commands can be
    // called.
    reg::CommandRegistry& commands = m_main.commands();
    commands.add(u"mmiExportCSVClick"_s, [this] { mmiExportCSVClick(); });
    commands.add(u"mmiExportWWWClick"_s, [this] { mmiExportWWWClick(); });
}

} // namespace output
