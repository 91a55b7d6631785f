#pragma once

#include "finance/StatementImport.h"
#include "platform/SqlStatement.h"
#include "register/RowColours.h"

#include <QDialog>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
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
class Transaction;
}
namespace finance {

class TfmWplBankReport;

// The Windows colour of an allocated line.
inline constexpr app::WinColour AllocatedLineColour = 0x008000;
// A statement line's colours in the lines grid: white on navy when selected; otherwise an
// unapproved line (ZATW 0) on the struck-off members' colour, an allocated one (PRZYDZ 1) on green.
reg::RowColours StatementLineColours(const QVariant& zatw, const QVariant& przydz, bool selected,
                                     app::WinColour unapproved);

// Kept from one opening of the statement window to the next, for the whole run of the program.
// The member number of the line current when the window last closed.
extern QString LastStatementMember;
// Records read by the last national import, and its whole seconds (for the usage statistics).
extern int LastImportRecordCount;
extern int LastImportSeconds;

// "Wczytywanie wpłat": the bank statement window, made anew at each opening. It reads statement
// files into lines ("Wczytaj wyciąg"), lists the lines of the active office by buffer, approval and
// allocation, shows the member each line was paid to with his payments and balances, checks,
// approves and deletes lines; the check runs after every import.
class TfmWplBank : public QDialog {
    Q_OBJECT
public:
    TfmWplBank(data::TdmFib& local, data::Tdb* central, app::SessionState& session, QWidget* parent = nullptr);
    ~TfmWplBank() override;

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
    // Whether the user may change the lines and payments here (the payments' rights).
    bool mayWrite() const;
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

    // The listed lines' filter from the three selections (approval, allocation, buffer); enables
    // the commands that act only in the basic buffer's list. Re-reads the lines.
    void ApplyStatementFilter();
    // The buffer chosen in cbBufor (its item data); 0, the basic buffer, when the list is empty.
    int ChosenBufferId() const;
    // The lines' order of the clicked grid column (none clicked: by id); a column outside the
    // grid's fields leaves the order as it is.
    void OrderByColumn(const QString& field);

    // Command panel.
    QComboBox* cbBufor; // the buffers; item data: the buffer's id (0 = "podstawowy")
    QPushButton* bbBufory;
    QCheckBox* cbWplAll;
    QComboBox* cbZatw;
    QComboBox* cbPrzydz;
    QPushButton* bbCount;
    QPushButton* bbExit;
    QPushButton* bbLoad;
    QPushButton* bbEdit;
    QPushButton* bbEditAll;
    QPushButton* bbDel;
    QPushButton* bbCheck;
    QPushButton* bbAdd;
    QPushButton* bbDelPrzydz;
    QPushButton* bbPrint;
    QPushButton* bbPrintZasw;
    QPushButton* bbDelUnknown;
    QPushButton* bbDelAll;
    QTableView* dbgBank;
    QMenu* pmBank;
    QAction* mmiPrzeniesDoBufora;
    // Details of the current line and its member.
    QPlainTextEdit* dbmOpis;
    QLineEdit* dbImiona;
    QLineEdit* dbNazwisko;
    QLineEdit* dbNrIdent;
    QPushButton* SpeedButton1;
    QLineEdit* dbStan;
    QLineEdit* dbtZaswOd;
    QLineEdit* dbtZaswDo;
    QLineEdit* dbtUbezpOd;
    QLineEdit* dbtUbezpDo;
    // "Dokonane wpłaty".
    QTableView* dbgWplaty;
    QLineEdit* dbtWplWyciag;
    QLineEdit* dbtWplKonto;
    QPlainTextEdit* dbmWplUwagi;
    QLineEdit* dbtWplDW;
    QLineEdit* dbtWplOdKogo;
    QLineEdit* dbtSaldoRelv;
    QLineEdit* dbtSaldoNarv;
    QPushButton* bbWplAdd;
    QPushButton* bbWplEdit;
    QPushButton* bbWplDel;

public slots:
    void FormShow();
    void bbLoadClick();
    void bbExitClick();
    void bbCheckClick();
    void cbZatwChange();
    void cbPrzydzChange();
    void cbBuforChange();
    void cbWplAllClick();
    void bbCountClick();
    void dbgBankTitleClick(int column);
    void dbgBankDblClick();
    void bbEditClick();
    void bbEditAllClick();
    void bbDelClick();
    void bbDelPrzydzClick();
    void bbDelUnknownClick();
    void bbDelAllClick();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void FormClose();

private:
    void importFile(const QString& path);
    void showReport(const ImportResult& result);
    ImportSettings settings(bool nationalOffice) const;
    void reopenLines();
    void buildLayout();
    void bindDetails();
    void fillBuffers();
    void updateCommandButtons();
    void updatePaymentButtons();
    platform::Dataset* detail(const char* regional, const char* national) const;
    std::vector<platform::Dataset*> details() const;
    platform::Transaction& writeTransaction() const;
    // Deletes the lines of the condition and the import keys of those not allocated, in one
    // transaction, then re-reads the lines.
    void deleteLines(const platform::SqlStatement& condition);
    void changeLines(const std::function<void()>& change);
    void runCommand(const std::function<void(TfmWplBank&)>& command);

    data::TdmFib& m_local;
    data::Tdb* m_central;
    app::SessionState& m_session;
    platform::DataBinding* m_binding;
    QString m_order;           // the listed lines' order
    bool m_filterOn = false;   // national office: the selections apply once one has changed
    bool m_shown = false;
    bool m_memberWaited = false; // whether the member dataset waited for scrolling before the window
    bool m_closed = false;
    int m_filterBufferId = 0; // the buffer chosen when the filter was last applied
};

// "Wyszukiwanie po numerze członkowskim": finds a line of the regional statement window by the
// beginning of its member number (start-up instance fmWplBankFind, left open between searches).
class TfmWplBankFind : public QDialog {
    Q_OBJECT
public:
    explicit TfmWplBankFind(QWidget* parent = nullptr);
    // The lines searched: the local lines dataset.
    void SetLines(platform::Dataset* lines) { m_lines = lines; }

    QLineEdit* NrIdent;
    QPushButton* bbSearch;
    QPushButton* bbCancel;

public slots:
    void bbSearchClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    platform::Dataset* m_lines = nullptr;
};

// The report window of the imports (made once, on first use).
TfmWplBankReport* fmWplBankReport();

// Registers fmWplBankReport, fmWplBankFind and the command "TfmWplBank", which opens a new
// statement window.
void RegisterStatementWindow(data::TdmFib& local, data::Tdb* central, app::SessionState& session);

} // namespace finance
