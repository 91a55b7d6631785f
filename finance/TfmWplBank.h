#pragma once

#include "finance/StatementImport.h"
#include "platform/SqlStatement.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace app {
class SessionState;
}
namespace data {
class Tdb;
class TdmFib;
}
namespace platform {
class DataBinding;
class Dataset;
}
namespace finance {

class TfmWplBankReport;

// Kept from one opening of the statement window to the next, for the whole run of the program.
// The member number of the line current when the window last closed.
extern QString LastStatementMember;
// Records read by the last national import, and its whole seconds (for the usage statistics).
extern int LastImportRecordCount;
extern int LastImportSeconds;

// "Wczytywanie wpłat": the bank statement window, made anew at each opening. It reads statement
// files into lines ("Wczytaj wyciąg") and shows the lines of the active office; the check of the
// lines runs after every import through bbCheckClick.
class TfmWplBank : public QDialog {
    Q_OBJECT
public:
    TfmWplBank(data::TdmFib& local, data::Tdb* central, app::SessionState& session, QWidget* parent = nullptr);
    ~TfmWplBank() override;

    // The check of the lines (matching them to members): supplied by the lines' own commands.
    using CheckHandler = std::function<void(TfmWplBank&)>;
    static void SetCheckHandler(CheckHandler handler);

    // The commands of the window that other units of the program own (allocation, payment buffers,
    // prints, the payments of the line's member). A unit sets its entries when it is registered; a
    // button whose entry is empty stays disabled.
    struct Commands {
        std::function<void(TfmWplBank&)> allocate;          // bbAdd
        std::function<void(TfmWplBank&)> manageBuffers;     // bbBufory
        std::function<void(TfmWplBank&)> moveToBuffer;      // "Przenieś do bufora..."
        std::function<void(TfmWplBank&)> fillBuffers;       // fills cbBufor (at show and after buffer changes)
        std::function<void(TfmWplBank&)> printPayments;     // bbPrint
        std::function<void(TfmWplBank&)> printCertificates; // bbPrintZasw
        std::function<void(TfmWplBank&)> addPayment;        // "Dodawanie wpłaty"
        std::function<void(TfmWplBank&)> editPayment;       // "Edycja wpłaty"
        std::function<void(TfmWplBank&)> cancelPayment;     // "Anulowanie"
        // Whether the member's current payment may be edited or cancelled here.
        std::function<bool(TfmWplBank&)> paymentMayChange;
    };
    static Commands& commands();
    // The open statement window, if any (the program's fmWplBank).
    static TfmWplBank* current();

    bool national() const;
    data::TdmFib& local() const { return m_local; }
    data::Tdb* central() const { return m_central; }
    app::SessionState& session() const { return m_session; }
    // The condition (without "where") that selects the listed lines of the lines table, with its
    // values bound, and the order they are listed in (without "order by").
    platform::SqlStatement ListedLinesCondition() const;
    QString ListedLinesOrder() const;
    // Id of the current line; 0 when the list is empty.
    qint64 CurrentLineId() const;
    // Reads the lines and the current line's details again, keeping the current line by its id.
    void RefreshAll();
    // The statement lines dataset of the active office.
    platform::Dataset* linesDataset() const;
    // Imports one file as bbLoadClick does after its file dialog.
    void ImportFile(const QString& path);

    QTableView* dbgBank;
    QPlainTextEdit* dbmOpis;
    QPushButton* bbLoad;
    QPushButton* bbExit;

public slots:
    void bbLoadClick();
    void bbExitClick();
    void bbCheckClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void FormClose();

private:
    void importFile(const QString& path);
    void showReport(const ImportResult& result);
    ImportSettings settings(bool nationalOffice) const;
    void reopenLines();

    data::TdmFib& m_local;
    data::Tdb* m_central;
    app::SessionState& m_session;
    platform::DataBinding* m_binding;
    bool m_closed = false;
};

// The report window of the imports (made once, on first use).
TfmWplBankReport* fmWplBankReport();

// Registers fmWplBankReport and the command "TfmWplBank", which opens a new statement window.
void RegisterStatementWindow(data::TdmFib& local, data::Tdb* central, app::SessionState& session);

} // namespace finance
