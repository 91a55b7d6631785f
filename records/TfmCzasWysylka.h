#pragma once

#include "platform/SqlStatement.h"
#include "records/RecordDialog.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace app {
class TfmGuage;
}
namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Wysyłka czasopism": the address list of one issue of a journal. Searches the journal's
// subscribers, saves the shown list under a name with the issue number, reads saved lists back
// or deletes them, and writes the shown list to a CSV file or a spreadsheet.
class TfmCzasWysylka : public RecordDialog {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> saveAllowed;         // the user's rights let the list be saved
        std::function<bool()> nationalOffice;      // AppType "BK": the list is not sorted
        std::function<app::TfmGuage*()> guage;     // the progress window, if any
        std::function<QDate()> workDate;           // today, as the program takes it
    };
    TfmCzasWysylka(data::TdmFib& fib, Host host, QWidget* parent = nullptr);

    QTableView *dbgAddCzas, *DBGrid2, *dbgWysylka;
    QPushButton *BitBtn7, *BitBtn6, *BitBtn1, *bbClose, *bbSaveList, *BitBtn3, *BitBtn4;
    QCheckBox *cbDaneOsob, *cbOutZawieszeni, *cbOutSkresleni, *cbOutKandydaci, *cbOutPrzeniesieni;
    QLineEdit *ListName, *ListUwagi, *ListDate, *ListNumer;
    QLabel* recNumber;

    // The column of the last title click (SHORT_NR for the member number); empty at first.
    QString sortField() const { return SortField; }
    // The statement of the list shown now; empty before the first search or read.
    const platform::SqlStatement& shownList() const { return m_shown; }

public slots:
    void FormShow();
    void BitBtn7Click();
    void BitBtn6Click();
    void BitBtn1Click();
    void bbSaveListClick();
    void BitBtn4Click();
    void BitBtn3Click();
    void dbgWysylkaTitleClick(int section);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Shows the list the statement selects and its count; false when the database refused (the
    // failure's message shown).
    bool showList(const platform::SqlStatement& statement, const QString& failureText);
    void setListEditable(bool editable);
    void rereadSaved();
    void updateButtons();
    // Asks for the export file; empty when the user cancelled.
    QString askExportFile(const QString& suffix, const QString& filter);
    platform::Dataset& list() const;
    platform::Dataset& saved() const;

    data::TdmFib& m_fib;
    Host m_host;
    platform::DataBinding* m_binding;
    BoldTitleHeader* m_header;
    QStringList m_listFields;
    QString SearchCzId;
    QString SearchDostep;
    QString SortField;
    platform::SqlStatement m_shown;
};

} // namespace records
