#pragma once

#include "output/SpreadsheetExport.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace data {
class TdmFib;
class Tdb;
}
namespace reg {
class TfmMain;
}

namespace output {

// The options of the spreadsheet export: five groups of columns, each a box and a list of
// check-marked items ("Dane członków" has a second list, always enabled, that counts while that box is ticked).
class TfmExportXLS : public QDialog {
    Q_OBJECT
public:
    explicit TfmExportXLS(QWidget* parent = nullptr);

    QCheckBox* cbWorkers;
    QCheckBox* cbDAdr;
    QCheckBox* cbKAdr;
    QCheckBox* cbPAdr;
    QCheckBox* cbSalda;
    QListWidget* lWorkers;
    QListWidget* lWorkers1;
    QListWidget* lDadr;
    QListWidget* lKadr;
    QListWidget* lPadr;
    QListWidget* lSalda;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    // Fills the lists (the first four member columns ticked) and remembers what they offer.
    void FillLists(const ExportLists& lists);
    const ExportLists& offered() const { return m_offered; }
    bool filled() const { return m_filled; }
    // What is ticked now.
    ExportChoice choice() const;
    // Ticks the items of a list by their fields (tests, and callers that preset a choice).
    static void tick(QListWidget* list, const QStringList& fields);

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* makeList(const char* name);
    ExportLists m_offered;
    bool m_filled = false;
};

// The main window's spreadsheet export.
class SpreadsheetExport {
public:
    SpreadsheetExport(reg::TfmMain& main, data::TdmFib& fib, data::Tdb* central);
    ~SpreadsheetExport();
    void mmiExportXLSClick();
    void RegisterCommands();
    TfmExportXLS& window();

private:
    ExportLists currentLists() const;

    reg::TfmMain& m_main;
    data::TdmFib& m_fib;
    data::Tdb* m_central;
    TfmExportXLS* m_window = nullptr;
    bool m_windowNational = false;
};

} // namespace output
