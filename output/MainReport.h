#pragma once

#include "output/CertificateRunRecord.h"
#include "register/MainReportAccess.h"
#include "rtf/RepRTF.h"
#include "rtf/RepUDF.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace app {
class ConstDB;
}
namespace data {
class TdmFib;
}
namespace platform {
class Dataset;
class Transaction;
class Statement;
namespace firebirdreads {
class RowLock;
}
}
namespace reg {
class TfmMain;
}

namespace output {

// Texts of the certificate commands.
inline constexpr const char* SynchroText = "Trwa synchronizacja baz, spróbuj poźniej!";
inline constexpr const char* MarkErrorText = "Błąd zmiany pola WYDRUK";
inline constexpr const char* MarksErrorText = "Błąd zmiany pola WYDRUK!";
inline constexpr const char* ClearMarksQuestion =
    "Napewno zmienić pole WYDRUK na \"Nie\" dla wszystkich wybranych rekordów?";
inline constexpr const char* NoCertificatesText = "Zbiór zaświadczeń jest pusty!";
inline constexpr const char* NotPrintedText =
    "Zaświadczenie jeszcze nie zostalo wydrukowane, nie można wystawić kopii!";
inline constexpr const char* CopyQuestion = "Czy dodać do rejestru wpis o wydrukowanej kopii?";
inline constexpr const char* DeleteCertificateQuestion = "Usunąć bieżący wpis do rejestru zaświadczeń?";
// A certificate run that failed after stamping, whose stamps could not all be taken back.
inline constexpr const char* StampsKeptText =
    "Nie udało się wycofać oznaczenia zaświadczeń wydrukowanych w przerwanym wydruku: ";
// Said after StampsKeptText and its reason when the run's record keeps the stamps for the next login.
inline constexpr const char* StampsLaterText = "Zostanie ono wycofane przy następnym logowaniu.";
// The end of a certificate run in which another desk's run stamped the certificates of `members` of
// the members it was to print: they are left to that desk's paper.
QString StampedElsewhereText(int members);
// The certificate edit dialog of the side records, run by this command name.
inline constexpr const char* CertificateEditCommand = "TfmZaswEdit";

// The main window's template report engine with its function list, the runs of the main window
// (the template report, the certificate print and its copy), the stamping of printed certificates,
// the certificate records and the print marks.
class MainReport : public QObject, public reg::MainReportAccess {
    Q_OBJECT
public:
    // `system` is the session's copy of DT_SYSTEM (chamber names and city); it must outlive this.
    MainReport(reg::TfmMain& main, data::TdmFib& fib, const app::ConstDB& system, QObject* parent = nullptr);
    ~MainReport() override;

    TRepRTF RepRTF;
    TRepUDFList RepUDFList;

    // --- MainReportAccess
    void PrepareTemplateReport() override;
    void PrepareCertificateRun(TRepRTF& engine, platform::Dataset& members, platform::Dataset& walked) override;
    void FinishTemplateReport() override;
    // A run that failed after stamping printed nothing: its stamps are taken back (see
    // takeBackStamps), then the run is finished. A document written whole that the desktop could
    // not open was printed: the run is finished as a successful one, its stamps stand.
    void AbandonTemplateReport() override;
    bool RunInProgress() const override { return m_running; }
    TRepRTF& engine() override { return RepRTF; }
    TRepUDFList& functions() override { return RepUDFList; }
    int PlainReportMode() const override { return m_plainReportMode; }
    void setPlainReportMode(int mode) override { m_plainReportMode = mode; }
    void AddCertificateRecord(int wrkId, int state, const QDate& validTo, const QDate& validFrom,
                              const QDate& insuranceTo, const QDate& insuranceFrom) override;
    void SelectMembersForCertificates() override;

    // A waiting certificate for the latest fee period that no original certificate covers yet.
    void GenerateCertificates(int wrkId);

    // The report output file of the session, in the report folder (an empty folder: the program's).
    void SetOutputFolder(const QString& folder);

    // After a login of a regional office: the stamps of certificate runs that ended without a
    // document and could not take them back themselves (the line to the server dropped, the program
    // was ended at once) are taken back from the runs' records in the working folder, and the clerk
    // is told once which members' certificates wait for print again.
    void TakeBackInterruptedRuns();

    // The dataset whose current member the record event reads: the member list, or for the length
    // of its run the print buffer's dataset (nullptr: the member list again).
    void setScanMembers(platform::Dataset* members) { m_scanMembers = members; }
    platform::Dataset& scanMembers() const;
    // The record event of the engine and its work for one member.
    void RepRTFScanRecord(TRepScanInfo& info);
    bool ScanCertificateRecord() override;
    // What the template function nextScan moves: in a certificate run of another engine the dataset
    // it named, else none (the member list).
    platform::Dataset* walkedDataset() const { return m_walked; }
    int lastStampedMember() const { return m_lastStamped; }
    // In a run that stamps certificates, the number the template prints for the current member:
    // the one his stamp stored (or took, when nothing of his waited as the run began), the one
    // stored on his certificate when another desk stamped it since the run began, empty when his
    // stamp gave none or failed, or when he was not stamped. Outside such a run: none (the counter
    // is read).
    std::optional<QString> StampedNumber();

    // --- commands of the main window
    void mmiRepTemplClick();
    void bbDrukujZaswClick();
    void bbZaswPrintClick();
    void tbWydrukClick() { setPrintMark(1); }
    void tbWydrukOutClick() { setPrintMark(0); }
    void tbWydrukOutAllClick();
    void cbSingleClick();
    void cbSingle1Click();
    void bbZaswFillClick();
    void bbZaswEditClick();
    void bbZaswDelClick();

    // The template chosen in the dialog "Wskaż szablon raportu"; empty when cancelled.
    QString chooseTemplate();

    // Registers the commands above with the main window's registry, and this as the main report.
    void RegisterCommands();
    void UnregisterCommands();

    // --- what the template functions read
    data::TdmFib& fib() const { return m_fib; }
    const app::ConstDB& system() const { return m_system; }
    reg::TfmMain& mainWindow() const { return m_main; }
    bool national() const;
    // The next value of a one-row counter table, taken in one statement in the transaction; an
    // empty table gets its row with 1.
    static qint64 NextCounterValue(platform::Transaction& transaction, const QString& table);
    // The latest date of the member's certificates (of their validity's end or start) and the end
    // of his latest suspension, asked in one question.
    enum class CertificateDate { End, Start };
    static std::pair<std::optional<QDate>, std::optional<QDate>>
    LastCertificateAndSuspension(platform::Transaction& transaction, const QVariant& wrkId, CertificateDate date);
    // The same through a statement the caller keeps prepared for many numbers in one transaction.
    static qint64 NextCounterValue(platform::Transaction& transaction, const QString& table, platform::Statement& kept);

private:
    void restoreDatasets();
    void readWaitingCertificates();
    struct ListedWaiting;
    void noteWaitingOfListed(platform::Transaction& transaction, int first, int last, bool fresh);
    void noteWaitingOfLines(platform::Transaction& transaction, int first, int last, bool fresh);
    void noteWaitingOf(ListedWaiting& list, platform::Transaction& transaction, int first, int last, bool fresh);
    void addListedWaiting(const ListedWaiting& list);
    void noteTakenBack(const std::vector<RunStamp>& stamps);
    void forgetListedWaiting(int wrkId, int certificateId);
    bool takeBackStamps();
    void recordStamp(const RunStamp& stamp, platform::Transaction& transaction);
    // The run's document is whole on disk: its record says so before the desktop gets it.
    void noteDocumentWritten();
    // A run whose stamps stand: their rows under its identity go. False when they could not.
    bool forgetRunStamps() noexcept;
    std::optional<qint64> takeNumber();
    void keepNumber();
    // The engine of the run in progress: this window's, or another's in its certificate run.
    TRepRTF& runEngine() { return m_runEngine ? *m_runEngine : RepRTF; }
    bool stamp(platform::Dataset& members);
    bool stampMember(platform::Dataset& members, int wrkId);
    static void abandonStamp(platform::Transaction& transaction, bool shared) noexcept;
    void setPrintMark(int mark);
    void runTemplate(const QString& templateFile, int plainMode, int datasetCount, bool copyPrint);
    std::vector<platform::Dataset*> reportDatasets(int count) const;
    std::vector<platform::Dataset*> followingDatasets(bool copyPrint) const;
    platform::Dataset* local(const char* name) const;
    void addWaitingCertificates(platform::Transaction& transaction);
    void insertCertificate(platform::Transaction& transaction, int wrkId, const QDate& validTo, const QDate& validFrom,
                           const QDate& insuranceTo, const QDate& insuranceFrom);

    reg::TfmMain& m_main;
    data::TdmFib& m_fib;
    const app::ConstDB& m_system;
    int m_plainReportMode = 0;
    bool m_running = false;
    bool m_nextRunIsCopy = false; // the next run is the copy print: fewer variables, no limits re-read
    bool m_copyRun = false;
    int m_reportBookmark = -1;
    int m_lastStamped = 0;
    platform::Dataset* m_scanMembers = nullptr;
    // A certificate run of another engine (PrepareCertificateRun): its engine and the dataset its
    // nextScan moves.
    TRepRTF* m_runEngine = nullptr;
    platform::Dataset* m_walked = nullptr;
    // The run ended because another desk held the certificate counter past the bound.
    bool m_counterHeld = false;
    // The member's details that this run reads on demand: for the member it stands on, when first
    // used for him.
    std::vector<platform::Dataset*> m_following;
    bool m_openedDebts = false;
    std::optional<bool> m_autoNumbering; // AUTO_ZASW = 1, read at the start of a run
    // The member stamped last in this run and the number his stamp gave him (empty: none, or the
    // stamp failed).
    struct StampOutcome {
        int wrkId = 0;
        QString number;
    };
    std::optional<StampOutcome> m_stampOutcome;
    // The rows of the run's list its stamping reached, by row, with what it did there: a row met
    // again (nextScan going back from the list's end, the scan passing rows nextScan passed) is
    // neither stamped nor numbered again, and what it showed is shown again.
    struct ScannedRow {
        bool printed = true;
        StampOutcome outcome;
    };
    QHash<int, ScannedRow> m_scannedRows;
    // The certificates waiting for print as the run began and not stamped by it yet, by member,
    // in the order the stamps take them; and the members whose certificate another desk stamped
    // meanwhile.
    QHash<int, QList<int>> m_waitingAtStart;
    QSet<int> m_stampedElsewhere;
    // The certificates that waited for print when a list's rows were read (the member list, the
    // bank statement's lines), by member, less those a run of this desk has stamped or found stamped
    // since; and the read of them, one text for every batch of keys, so that it is prepared once in
    // each of the list's transactions.
    struct ListedWaiting {
        QString dataset;
        QString keyColumn;
        QString select; // %1: the batch's key markers
        QHash<int, QList<int>> waiting;
        std::unique_ptr<platform::Statement> read;
    };
    ListedWaiting m_members{QStringLiteral("IBTWorkers"), QStringLiteral("WRK_ID"),
                            QStringLiteral("SELECT WRK_ID, ID FROM ZASW WHERE DATADRUKU >= '2002-12-31' AND DATADRUKU < "
                                           "'2003-01-01' AND WRK_ID IN (%1) ORDER BY WRK_ID, DATAWAZNOSCI DESC, ID"),
                            {}, {}};
    ListedWaiting m_lines{QStringLiteral("IBTWplBank"), QStringLiteral("ID"),
                          QStringLiteral("SELECT W.WRK_ID, Z.ID FROM WPL_BANK B JOIN WORKERS W ON W.KONTO_OK = B.KONTO "
                                         "JOIN ZASW Z ON Z.WRK_ID = W.WRK_ID WHERE Z.DATADRUKU >= '2002-12-31' AND "
                                         "Z.DATADRUKU < '2003-01-01' AND B.ID IN (%1) ORDER BY W.WRK_ID, "
                                         "Z.DATAWAZNOSCI DESC, Z.ID"),
                          {}, {}};
    // The certificates a run of this desk stamped or found stamped since the member list's rows
    // began to be read: rows of a list read later still see them waiting.
    QSet<int> m_settledSinceList;
    // What the stamps of the current run wrote, so that a run that fails can take them back, and
    // the record of them in the working folder (made at the first stamp), with the database it names.
    std::vector<RunStamp> m_runStamps;
    std::unique_ptr<CertificateRunRecord> m_record;
    QString m_recordDatabase;
    // The certificate counter's own transaction, in which a stamp takes its number (see takeNumber).
    std::unique_ptr<platform::firebirdreads::RowLock> m_counter;
    // The statements of the stamping, kept prepared for the members of a run.
    struct StampStatements;
    std::unique_ptr<StampStatements> m_stampStatements;
    QStringList m_commandNames;
};

// Registers the printing subsystem at start-up: the main report on the main window, its commands
// and the register's access to it. The report is owned by the main window.
MainReport& RegisterOutput(reg::TfmMain& main, data::TdmFib& fib, const app::ConstDB& system);

// Adds the 24 template functions of the main window to the list, working on the report.
void AddReportFunctions(TRepUDFList& list, MainReport& report);

} // namespace output
