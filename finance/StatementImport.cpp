#include "finance/StatementImport.h"

#include "app/TextHelpers.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"
#include "platform/TextCodec.h"
#include "platform/UiService.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <map>
#include <optional>
#include <utility>

namespace finance {

namespace {

const QString Confirmation = QStringLiteral("Potwierdzenie");
const QString StoreFailedText = QStringLiteral("Błąd dodawania rekordu do bazy");
const QString NoLayoutText = QStringLiteral("Brak reguł do identyfikacji wpłat");
const QString NationalLayout = QStringLiteral("KRAJOWY");

// A line of a UTF-8 file in the code page the layouts read (the marks they look for are Windows-1250
// text): a character the code page lacks becomes "?", as the layouts write an undefined byte.
QByteArray inWindows1250(QStringView text)
{
    QString held;
    held.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i; (i = platform::textcodec::firstOutsideWindows1250(text.sliced(from))) >= 0;) {
        const qsizetype at = from + i;
        held += text.sliced(from, i);
        held += u'?';
        // A character beyond the 16-bit range is one "?", not two.
        from = at + (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1);
    }
    held += text.sliced(from);
    return platform::textcodec::toWindows1250(held);
}

// The transaction of one file: rolled back unless committed.
class FileTransaction {
public:
    explicit FileTransaction(platform::Transaction& tx) : m_tx(tx)
    {
        if (m_tx.inTransaction())
            m_tx.commit();
        m_tx.start();
    }
    ~FileTransaction()
    {
        if (m_tx.inTransaction())
            m_tx.rollbackAfterFailure();
    }
    void commit() { m_tx.commit(); }

private:
    platform::Transaction& m_tx;
};

} // namespace

StatementImport::StatementImport(platform::Transaction& transaction, Office office, ImportSettings settings)
    : m_tx(transaction), m_office(office), m_settings(std::move(settings)),
      m_writer(transaction, office, m_settings.fees, m_settings.bufferForAmount)
{
}

QString StatementImport::StoredFileName(const QString& path)
{
    return QFileInfo(path).fileName().toUpper().left(64);
}

QString StatementImport::RecordKey(const QString& layout, const QDate& date, const QByteArray& line, int occurrence)
{
    return keyOf(recordHash(layout, date, line), occurrence);
}

QString StatementImport::recordHash(const QString& layout, const QDate& date, const QByteArray& line)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(layout.toUtf8());
    hash.addData(QByteArrayView("\x1f", 1));
    hash.addData(date.toString(Qt::ISODate).toLatin1());
    hash.addData(QByteArrayView("\x1f", 1));
    hash.addData(line);
    return QString::fromLatin1(hash.result().toHex());
}

QString StatementImport::keyOf(const QString& hash, int occurrence)
{
    return hash + u':' + QString::number(occurrence);
}

QString StatementImport::MissingFileText(const QString& path)
{
    return QStringLiteral("Nie można odnaleźć pliku: ") + path + QStringLiteral("\nSprawdź uprawnienia w systemie.");
}

QString StatementImport::EmptyFileText(const QString& path)
{
    return QStringLiteral("Plik: ") + path + QStringLiteral(" jest pusty.");
}

QString StatementImport::AlreadyReadText(const QString& line)
{
    return QStringLiteral("Wpłata wczytana już wcześniej: ") + line;
}

QString StatementImport::MixedEncodingText(int line, const QString& problem)
{
    return QStringLiteral("Linia %1: %2.\nWyciąg nie został wczytany.").arg(line).arg(problem);
}

QString StatementImport::decodedLine(const QByteArray& line) const
{
    return platform::textcodec::decode(line, m_utf8 ? platform::textcodec::Encoding::Utf8
                                                    : platform::textcodec::Encoding::Windows1250);
}

bool StatementImport::readLines(const QString& path, QList<QByteArray>& lines)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        platform::ui().error(MissingFileText(path));
        return false;
    }
    const QByteArray content = file.readAll();
    // A file saved as UTF-8 (with its byte-order mark or without) is read as written; one that
    // holds both encodings is refused at its first line that shows it, before anything is read.
    const platform::textcodec::HandWrittenEncoding judged = platform::textcodec::judgeHandWrittenEncoding(content);
    if (judged.isMixed()) {
        platform::ui().error(MixedEncodingText(judged.line, judged.problem));
        return false;
    }
    m_utf8 = judged.encoding == platform::textcodec::Encoding::Utf8;
    lines = content.split('\n');
    // The piece after the last line break is no line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.isEmpty()) {
        platform::ui().error(EmptyFileText(path));
        return false;
    }
    return true;
}

namespace {

// The rows of WPL_WYCIAGI that stand for the file: its name, nationally of the current year only.
// The year is the server's, as the unique index on the name and year takes it from the stored time.
platform::SqlStatement fileRows(const QString& columns, const QString& name, Office office)
{
    platform::SqlStatement select =
        platform::SqlStatement::text(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM WPL_WYCIAGI WHERE UPPER(FILENAME) = "))
            .bind(name);
    if (office == Office::National)
        select.append(QStringLiteral(" AND EXTRACT(YEAR FROM DATA) = EXTRACT(YEAR FROM LOCALTIMESTAMP(0))"));
    return select;
}

// The name index of WPL_WYCIAGI, which refuses a second row of one file (nationally of one year).
QString fileNameIndex(Office office)
{
    return office == Office::National ? QStringLiteral("wpl_wyciagi_file_year") : QStringLiteral("WPL_WYCIAGI_FILENAME");
}

} // namespace

std::optional<StatementImport::FileRow> StatementImport::storedFileRow(const QString& path)
{
    platform::SqlStatement select = fileRows(QStringLiteral("DATA, FILENAME"), StoredFileName(path), m_office);
    select.append(QStringLiteral(" ORDER BY DATA"));
    platform::Query rows(m_tx, select);
    if (!rows.next())
        return std::nullopt;
    return FileRow{rows.value(0).toDateTime(), rows.value(1).toString().toUpper()};
}

bool StatementImport::askRepeat(const FileRow& row)
{
    const QString question = QStringLiteral("Plik ") + row.name + QStringLiteral(" był już wczytany dnia ")
        + row.readAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!platform::ui().askYesNo(question + QStringLiteral("\nWczytać ponownie?"), Confirmation))
        return false;
    return platform::ui().askYesNo(question + QStringLiteral("\nWczytać ponownie - jesteś pewien!! ?"), Confirmation);
}

bool StatementImport::confirmRepeat(const QString& path, bool& isNew)
{
    const std::optional<FileRow> row = storedFileRow(path);
    isNew = !row;
    return isNew || askRepeat(*row);
}

bool StatementImport::lockFileRows(const QString& path)
{
    platform::SqlStatement lock = fileRows(QStringLiteral("DATA"), StoredFileName(path), m_office);
    lock.append(m_tx.connection().dialect().rowLock());
    // Firebird locks a row as the cursor reaches it.
    bool locked = false;
    for (platform::Query rows(m_tx, lock); rows.next();)
        locked = true;
    return locked;
}

void StatementImport::writeFileRow(const QString& path)
{
    // The time of the read is the server's: every desk's record of a file, and the year the
    // national index keeps it under, follow one clock.
    const QString now = m_tx.connection().dialect().isPostgres() ? QStringLiteral("LOCALTIMESTAMP(0)")
                                                                 : QStringLiteral("CURRENT_TIMESTAMP");
    m_tx.exec(platform::SqlStatement::text(QStringLiteral("INSERT INTO WPL_WYCIAGI (DATA, FILENAME) VALUES (") + now
                                           + QStringLiteral(", "))
                  .bind(StoredFileName(path))
                  .append(QStringLiteral(")")));
}

bool StatementImport::recordFile(const QString& path)
{
    for (int attempt = 1;; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        try {
            writeFileRow(path);
            return true;
        } catch (const platform::DbError& e) {
            if (e.kind() != platform::DbErrorKind::Constraint)
                throw;
            const bool postgres = m_tx.connection().dialect().isPostgres();
            // The name's index: another desk has recorded the file, or is still importing it.
            if (e.info().ibMessage.contains(fileNameIndex(m_office), Qt::CaseInsensitive))
                return false;
            // The time's key (a regional table's): another desk recorded a file in the same
            // millisecond. Once its transaction has ended the row is written at a later time; one
            // that held the time for the whole wait is told as a held name is.
            if (postgres)
                throw;
            if (attempt > 1 || clock.elapsed() >= (platform::lockTimeoutSeconds() - 1) * 1000)
                return false;
            QThread::msleep(2);
        }
    }
}

QString StatementImport::nextKey(const QString& layout, const QDate& date, const QByteArray& rawLine)
{
    // Identical records are told apart by their occurrence; the hash is taken once per record.
    const QString hash = recordHash(layout, date, rawLine);
    return keyOf(hash, ++m_occurrences[hash]);
}

void StatementImport::report(const StatementLineWriter::Outcome& outcome, const StatementLine& line, const QByteArray& rawLine,
                             ImportResult& result, const QString& failureMessage)
{
    switch (outcome.result) {
    case StatementLineWriter::Result::Stored:
        ++result.stored;
        break;
    case StatementLineWriter::Result::AlreadyRead:
        result.errors << AlreadyReadText(decodedLine(rawLine));
        break;
    case StatementLineWriter::Result::Failed:
        if (!failureMessage.isEmpty())
            hold(platform::MessageKind::Error, WithCause(failureMessage, outcome.cause));
        result.errors << (outcome.cause.isEmpty() ? line.description : line.description + QStringLiteral(" — ") + outcome.cause);
        break;
    }
}

void StatementImport::hold(platform::MessageKind kind, const QString& text)
{
    m_held.emplace_back(kind, text);
}

void StatementImport::showHeld()
{
    const auto held = std::exchange(m_held, {});
    for (const auto& [kind, text] : held) {
        if (kind == platform::MessageKind::Error)
            platform::ui().error(text);
        else if (kind == platform::MessageKind::Warning)
            platform::ui().warning(text);
        else
            platform::ui().message(kind, text);
    }
}

ImportOutcome StatementImport::inFileTransaction(const QString& path, bool isNew, ImportResult& result,
                                                 const std::function<bool()>& work)
{
    enum class Turn { Done, Stopped, NameTaken, Again };
    // A lock lost to another desk's import of the file that has just ended is taken again once,
    // in a transaction that sees what that import stored; a wait that ran out is told, not retried.
    bool lockTakenAgain = false;
    for (;;) {
        m_held.clear();
        std::optional<platform::DbError> failure;
        Turn turn = Turn::Done;
        try {
            platform::WaitCursor wait;
            FileTransaction transaction(m_tx);
            bool writeRow = isNew;
            if (!isNew) {
                try {
                    // No row left to lock (deleted meanwhile, or nationally the year has turned):
                    // the file is recorded anew.
                    writeRow = !lockFileRows(path);
                } catch (const platform::DbError& e) {
                    if (!e.changedMeanwhile() || lockTakenAgain)
                        throw;
                    lockTakenAgain = true;
                    turn = Turn::Again;
                }
            }
            if (writeRow && !recordFile(path))
                turn = Turn::NameTaken;
            if (turn == Turn::Done) {
                if (work())
                    transaction.commit();
                else
                    turn = Turn::Stopped;
            }
        } catch (const platform::DbError& e) {
            failure = e;
        }
        // The file's transaction has ended: what it has to say is shown now.
        showHeld();
        if (failure) {
            // One message: the database's refusal, or the lost connection its module has told of.
            platform::showDbError(*failure);
            result = {};
            return ImportOutcome::Stopped;
        }
        switch (turn) {
        case Turn::Done:
            return ImportOutcome::Done;
        case Turn::Stopped:
            result = {};
            return ImportOutcome::Stopped;
        case Turn::NameTaken: {
            // A row committed meanwhile: asked as for any file read before, and read again, the
            // file's row is locked instead. None: another desk's import of the file holds the name
            // still, and is told as any row another desk holds; nothing is written.
            const std::optional<FileRow> row = storedFileRow(path);
            if (!row) {
                platform::ui().error(QString::fromUtf8(platform::dbtext::lockTimeout));
                result = {};
                return ImportOutcome::Stopped;
            }
            isNew = false;
            if (!askRepeat(*row))
                return ImportOutcome::Cancelled;
            break;
        }
        case Turn::Again:
            break;
        }
        result = ImportResult{};
        m_occurrences.clear();
    }
}

ImportOutcome StatementImport::RunRegional(const QString& path, ImportResult& result)
{
    result = {};
    m_occurrences.clear();
    if (path.isEmpty())
        return ImportOutcome::Cancelled;
    if (!QFileInfo::exists(path)) {
        platform::ui().error(MissingFileText(path));
        return ImportOutcome::NoFile;
    }
    bool isNew = false;
    if (!confirmRepeat(path, isNew))
        return ImportOutcome::Cancelled;
    QElapsedTimer clock;
    clock.start();
    platform::ui().information(path);
    QList<QByteArray> lines;
    if (!readLines(path, lines))
        return ImportOutcome::NoFile;
    platform::ui().information(path);

    // The probe of the first lines: empty ones are announced, up to six of them. The layouts read
    // the lines in Windows-1250; a record is known by its line as the file holds it.
    StatementFile file;
    // A UTF-8 line holding a character Windows-1250 lacks is read by the layouts with "?" in its
    // place, but its record is refused naming the line and the character: nothing is stored other
    // than the clerk's file says.
    std::map<int, QString> unstorable; // line number (from 1) → why
    if (m_utf8) {
        file.lines.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString text = decodedLine(lines[i]);
            if (const QString why = platform::textRefusal(text, true); !why.isEmpty())
                unstorable.emplace(int(i + 1), QStringLiteral("linia %1 ").arg(i + 1) + why);
            file.lines << inWindows1250(text);
        }
    } else {
        file.lines = lines;
    }
    for (int i = 0; i < file.lines.size() && i < 6; ++i) {
        file.probeIndex = i;
        if (!app::TrimStdString(file.lines[i]).isEmpty())
            break;
        platform::ui().information(QStringLiteral("Pusta linia ") + QString::number(i + 1));
    }

    const StatementLayout layout = LayoutForChamber(m_settings.chamberCode);
    if (!layout) {
        platform::ui().information(NoLayoutText);
        result.seconds = int(clock.elapsed() / 1000);
        return ImportOutcome::Done;
    }
    const StatementEvents events = layout(file, {m_settings.bankAccountPrefix, m_settings.today});
    const auto lineOf = [](const StatementEvent& e) { return StatementLine{e.date, e.description, e.account, e.amount, e.date}; };
    const ImportOutcome outcome = inFileTransaction(path, isNew, result, [&] {
        // The records to store, up to a record that cannot be read, are added as one set; then the
        // events are taken in order, each with what became of its record.
        std::vector<StatementLineWriter::KeyedLine> toStore;
        toStore.reserve(events.size());
        for (const StatementEvent& e : events) {
            if (e.kind == StatementEvent::Kind::Unreadable)
                break;
            if (e.kind == StatementEvent::Kind::Store && !unstorable.contains(e.lineNumber))
                toStore.push_back({lineOf(e), nextKey(m_settings.chamberCode, e.date, lines[e.lineNumber - 1])});
        }
        const std::vector<StatementLineWriter::Outcome> outcomes = m_writer.AddAll(toStore);
        size_t stored = 0;
        for (const StatementEvent& e : events) {
            switch (e.kind) {
            case StatementEvent::Kind::Message:
                hold(platform::MessageKind::Warning, e.text);
                break;
            case StatementEvent::Kind::Counted:
                ++result.records;
                break;
            case StatementEvent::Kind::Listed:
                ++result.records;
                result.errors << e.text;
                break;
            case StatementEvent::Kind::Unreadable:
                hold(platform::MessageKind::Error, e.text);
                return false;
            case StatementEvent::Kind::Store:
                ++result.records;
                if (const auto refused = unstorable.find(e.lineNumber); refused != unstorable.end()) {
                    // Listed as the file holds it, the character shown.
                    StatementLine line = lineOf(e);
                    line.description = decodedLine(lines[e.lineNumber - 1]);
                    report({StatementLineWriter::Result::Failed, refused->second}, line, lines[e.lineNumber - 1], result,
                           StoreFailedText);
                    break;
                }
                report(outcomes[stored], toStore[stored].line, lines[e.lineNumber - 1], result,
                       e.announceStoreFailure ? StoreFailedText : QString());
                ++stored;
                break;
            }
        }
        return true;
    });
    if (outcome != ImportOutcome::Done)
        return outcome;
    result.seconds = int(clock.elapsed() / 1000);
    return ImportOutcome::Done;
}

ImportOutcome StatementImport::RunNational(const QString& path, ImportResult& result,
                                           const std::function<void(int, int)>& progress)
{
    namespace st = statementtext;
    using app::GetDelimitedFieldUnquoted;
    result = {};
    m_occurrences.clear();
    if (path.isEmpty())
        return ImportOutcome::Cancelled;
    bool isNew = false;
    if (!confirmRepeat(path, isNew))
        return ImportOutcome::Cancelled;
    QElapsedTimer clock;
    clock.start();
    QList<QByteArray> lines;
    if (!readLines(path, lines))
        return ImportOutcome::NoFile;
    const int total = int(lines.size());
    if (progress)
        progress(0, total);
    const QString prefix = m_settings.bankAccountPrefix;
    const ImportOutcome outcome = inFileTransaction(path, isNew, result, [&] {
        // The records are read first, those that can be stored are added as one set, and then
        // each record is reported in the order of the file.
        struct Record {
            const QByteArray* raw;
            QString description;
            std::optional<size_t> stored; // its place among the lines to store
        };
        std::vector<Record> records;
        std::vector<StatementLineWriter::KeyedLine> toStore;
        records.reserve(size_t(total));
        toStore.reserve(size_t(total));
        for (int i = 0; i < total; ++i) {
            const QByteArray& raw = lines[i];
            if (app::TrimStdString(raw).isEmpty() || GetDelimitedFieldUnquoted(raw, 2, ',') == "I")
                continue;
            Record record{&raw, decodedLine(raw), std::nullopt};
            const QByteArray number = st::memberNumber(GetDelimitedFieldUnquoted(raw, 8, ','));
            const auto unquoted = [&raw](int n) {
                QByteArray f = GetDelimitedFieldUnquoted(raw, n, ',');
                return f.replace('"', QByteArray());
            };
            const std::optional<Money> amount = st::zlotyAndGrosze(unquoted(6), unquoted(7));
            const std::optional<QDate> date = st::isoDate(GetDelimitedFieldUnquoted(raw, 5, ','));
            const std::optional<QDate> stamp = st::isoDate(GetDelimitedFieldUnquoted(raw, 3, ','));
            if (!number.isEmpty() && amount && date && stamp) {
                // A longer number takes the place of the end of the prefix.
                const qsizetype extra = number.size() - 6;
                const QString account = VirtualAccountOf(prefix.left(prefix.size() - extra), decodedLine(number));
                record.stored = toStore.size();
                toStore.push_back({StatementLine{*date, record.description, account, *amount, *stamp},
                                   nextKey(NationalLayout, *date, raw)});
            }
            records.push_back(std::move(record));
        }
        const std::vector<StatementLineWriter::Outcome> outcomes = m_writer.AddAll(toStore, [&](int done) {
            if (progress)
                progress(done, total);
        });
        for (const Record& record : records) {
            ++result.records;
            if (!record.stored) {
                result.errors << record.description;
                continue;
            }
            const StatementLine& line = toStore[*record.stored].line;
            report(outcomes[*record.stored], line, *record.raw, result,
                   LineNotStoredText(line, KindForAmount(line.amount, m_settings.fees)));
        }
        return true;
    });
    if (outcome != ImportOutcome::Done)
        return outcome;
    if (progress)
        progress(total, total);
    result.seconds = int(clock.elapsed() / 1000);
    return ImportOutcome::Done;
}

} // namespace finance
