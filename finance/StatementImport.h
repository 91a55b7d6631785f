#pragma once

#include "finance/StatementLayouts.h"
#include "finance/StatementLines.h"

#include "platform/UiService.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class Transaction;
}

namespace finance {

// What one import leaves for its report.
struct ImportResult {
    int records = 0; // records read
    int stored = 0;  // lines stored
    QStringList errors;
    int seconds = 0;
    int notStored() const { return records - stored; }
};

// How an import ended, and so what the statement window does next.
enum class ImportOutcome {
    Cancelled, // no file chosen, or a question declined
    NoFile,    // the file is missing, unreadable or empty: nothing read
    Stopped,   // a record could not be read (or the commit failed): nothing of the file stays
    Done,      // read and committed: the report follows
};

// The settings an import works with.
struct ImportSettings {
    QString chamberCode;        // SHORTNRPREFIX (regional)
    QString bankAccountPrefix;  // BANK_ACC (regional) or BankAcc of the ini file (national)
    YearFees fees;
    BufferForAmount bufferForAmount;
    QDate today = QDate::currentDate();
};

// The imports of bank statement files into statement lines. Every question and message goes through
// the UI service. A file is imported in one transaction: its WPL_WYCIAGI row (for a name not seen
// before), its lines and their record keys are committed together or not at all. A record whose key
// is stored already is listed and not posted again. The file's row is written (or, for a file read
// again, locked) first in that transaction, so that two desks importing one file take turns: the
// second waits for the first to end, then finds the file read and is asked as for any file read
// before; when the first is still at work after the wait's bound, the second is told that another
// desk holds the file and writes nothing. The file's row is dated by the server's clock. No message
// is shown while the transaction is open: the messages of its lines come after its commit or
// rollback.
class StatementImport {
public:
    StatementImport(platform::Transaction& transaction, Office office, ImportSettings settings);

    // The regional import of one file by the chamber's layout.
    ImportOutcome RunRegional(const QString& path, ImportResult& result);
    // The national office's import; `progress` (done, total) is called every hundred lines.
    ImportOutcome RunNational(const QString& path, ImportResult& result,
                              const std::function<void(int done, int total)>& progress = {});

    // The file's name as WPL_WYCIAGI keeps it: without its folder, upper case, at most 64 characters.
    static QString StoredFileName(const QString& path);
    // The record key of a line: layout, date and line hashed, then its occurrence among identical ones.
    static QString RecordKey(const QString& layout, const QDate& date, const QByteArray& line, int occurrence);

    static QString MissingFileText(const QString& path);
    static QString EmptyFileText(const QString& path);
    static QString AlreadyReadText(const QString& line);
    // A file refused for holding two encodings, at its line (from 1) that shows it.
    static QString MixedEncodingText(int line, const QString& problem);

private:
    // Reads the file's lines as it holds them; false (with the message shown) when it is missing,
    // unreadable, empty or in no one encoding. A file in UTF-8 is noted (m_utf8), any other is
    // Windows-1250.
    bool readLines(const QString& path, QList<QByteArray>& lines);
    // A line of the file read as text, in the file's encoding (a byte-order mark dropped).
    QString decodedLine(const QByteArray& line) const;
    // The first row recorded for the file's name (nationally in the server's current year).
    struct FileRow {
        QDateTime readAt;
        QString name;
    };
    std::optional<FileRow> storedFileRow(const QString& path);
    // The two questions about a file read before; false when the clerk declines either.
    bool askRepeat(const FileRow& row);
    // Asks the two questions when the name was imported before (in the current year, nationally);
    // false when the clerk declines. `isNew` tells whether a row is to be written.
    bool confirmRepeat(const QString& path, bool& isNew);
    // Records the file, dated by the server's clock.
    void writeFileRow(const QString& path);
    // Records the file in the file's transaction; false when another desk holds or has recorded
    // the name (or, past the wait's bound, the time) that its row needs.
    bool recordFile(const QString& path);
    // The hash of a record's layout, date and line, and the key of its n-th occurrence.
    static QString recordHash(const QString& layout, const QDate& date, const QByteArray& line);
    static QString keyOf(const QString& hash, int occurrence);
    // The record key of the next record of the file with this layout, date and line.
    QString nextKey(const QString& layout, const QDate& date, const QByteArray& rawLine);
    // Counts a record as stored, or lists it: as read before, or (with the message held, when one
    // is given) as refused, with its cause when that is known.
    void report(const StatementLineWriter::Outcome& outcome, const StatementLine& line, const QByteArray& rawLine,
                ImportResult& result, const QString& failureMessage);
    // A message of the file's lines, shown once its transaction has ended.
    void hold(platform::MessageKind kind, const QString& text);
    void showHeld();
    // Locks the file's rows of WPL_WYCIAGI (those the repeat question looked at) in the file's
    // transaction; false when there is none.
    bool lockFileRows(const QString& path);
    // Runs `work` in the file's transaction after its WPL_WYCIAGI row is written or locked; `work`
    // false or a database error leaves nothing (Stopped), otherwise all is committed. A file that
    // another desk recorded meanwhile is asked about as one read before (Cancelled when declined).
    ImportOutcome inFileTransaction(const QString& path, bool isNew, ImportResult& result,
                                    const std::function<bool()>& work);

    platform::Transaction& m_tx;
    Office m_office;
    ImportSettings m_settings;
    StatementLineWriter m_writer;
    QHash<QString, int> m_occurrences;
    bool m_utf8 = false; // the file being read is in UTF-8
    std::vector<std::pair<platform::MessageKind, QString>> m_held;
};

} // namespace finance
