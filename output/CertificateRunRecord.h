#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class AppendingFile;
class Transaction;
}

namespace output {

// What one stamp of a certificate run wrote: the certificate stamped (0: none) with the number
// stored on it and the stamp's date, the number taken from the counter and kept (null: none), and
// the member's marks as they were when the stamp cleared them.
struct RunStamp {
    int wrkId = 0;
    int certificateId = 0;
    QVariant number;
    QVariant stampDate;
    QVariant taken;
    std::optional<std::pair<QVariant, QVariant>> marks; // WYDRUK, WYDRUK1 before the stamp
};

// The record a certificate run keeps of its stamps, in a file of the working folder of its own,
// named after its document. The stamps of a run are committed one by one while its document is
// still being written; a run that ends without a document takes them back. When the program cannot
// (the line to the server dropped, or the program was ended at once), the file stays, and the next
// login takes them back from it. Every entry is on disk before its stamp is committed, so the file
// may name a stamp that never reached the database. Each stamp also writes, in its own transaction,
// a row of ZASW_RUN_STAMPS under the run's identity (runId): only a stamp whose row is there is
// taken back, so a stamp another desk made of the same certificate meanwhile stands.
//
// Once the document is whole on disk, the record says so (documentWritten) before the document
// goes to the desktop: a run ended after that keeps its stamps.
//
// The file is held by a lock file beside it while the run lives, so that a program started again
// in the same folder meanwhile leaves a run in progress alone.
class CertificateRunRecord {
public:
    // The record of a new run whose document is `document`: a file no other record has, made with
    // the run's first stamp.
    explicit CertificateRunRecord(const QString& document);
    // A record found in the working folder (see found()).
    static std::unique_ptr<CertificateRunRecord> left(const QString& path);
    ~CertificateRunRecord();
    CertificateRunRecord(const CertificateRunRecord&) = delete;
    CertificateRunRecord& operator=(const CertificateRunRecord&) = delete;

    static constexpr const char* Suffix = ".zasw";
    // The records in the working folder.
    static QStringList found();

    // The file; for a new run, empty until its first stamp.
    const QString& path() const { return m_path; }
    // The run's identity, which its stamps are written under.
    const QString& runId() const { return m_runId; }
    // Adds the stamp's entry at the end of the file, on disk before this returns; the first makes
    // the file, naming `database`, the database the stamps are written to. Empty on success, else
    // the system's reason (the file then holds the entries before it).
    QString append(const QString& database, const RunStamp& stamp);
    // The run's document `document` is whole on disk: noted at the end of the file, on disk before
    // this returns (nothing to note before the first stamp). Empty on success, else the reason.
    QString documentWritten(const QString& document);
    // The run ended and what it stamped stands or was taken back: the file goes.
    void close();

    // A record found in the working folder, held against every other program while it lives.
    // nullopt when another program's run holds it, or the file cannot be read.
    struct Found {
        QString database;
        QString runId;    // empty in a record of an earlier version of the program
        QString document; // the run's document when it was written whole, else empty
        std::vector<RunStamp> stamps;
    };
    std::optional<Found> takeOver();
    // The record found was taken back: the file goes.
    void remove();

private:
    struct LeftTag {};
    CertificateRunRecord(LeftTag, const QString& path);
    bool lock(const QString& path, QString& reason);
    QString create(const QString& database, QByteArrayView firstEntry);
    QString m_document;             // a new run's document, by its file name
    QString m_runId;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<platform::AppendingFile> m_file; // open while the run writes it
};

// What taking back a run's stamps changed: the members whose certificate waits again, in the order
// of the stamps.
struct TakenBack {
    QList<int> members;
};

// Takes the stamps of run `runId` back in the transaction (which the caller begins and commits):
// each certificate goes back to waiting, its number and dates cleared, and each member's marks to
// what they were, but only for a stamp the run committed (its row in ZASW_RUN_STAMPS) and only
// where the row is still as the stamp left it: another desk's stamp or later change stands. The
// run's rows go with it. An empty `runId` (a record of an earlier version) goes by the rows alone.
TakenBack takeBackStamps(platform::Transaction& transaction, const QString& runId,
                         const std::vector<RunStamp>& stamps);

// The run's stamps stand (its document is whole): its rows in ZASW_RUN_STAMPS go, in the
// transaction, which the caller begins and commits.
void forgetRun(platform::Transaction& transaction, const QString& runId);

// After the stamps were taken back, in a transaction of its own: the counter goes back over the
// numbers at its top that the stamps took and no certificate holds, but only while it holds one
// of those numbers (no other desk numbered after them). A failure is only logged.
void lowerCounter(platform::Transaction& transaction, const std::vector<RunStamp>& stamps) noexcept;

// The clerk's message after the stamps of interrupted runs were taken back: the members by name
// (`names`, at most the first few) and how many there are in all.
QString InterruptedRunText(const QStringList& names, int members);

// The clerk's message after a login found runs ended after their documents were written whole:
// their certificates stay printed, and the documents are named.
QString KeptRunText(const QStringList& documents);

// The number of the members it names at most.
inline constexpr int InterruptedRunNamesShown = 30;

} // namespace output
