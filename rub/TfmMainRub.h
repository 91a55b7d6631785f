#pragma once

#include "register/RowColours.h"
#include "rub/PagedSearch.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;

namespace app {
class Const;
class SessionState;
} // namespace app

namespace data {
class TdmRub;
}

namespace platform {
class DataBinding;
}

namespace rub {

class RubTemplateReport;
class TfmRubListy;

// "Rejestr Uprawnień Budowlanych": the register of building qualifications. A borderless window
// that lives in the member register's tab (or, at start, in a modal window of its own), with four
// paged searches (persons, qualifications, penalties, scanned documents), the current person's
// details, lists and the register's rights. Card windows are opened by their instance names through
// the application object; a window nobody registered does nothing.
class TfmMainRub : public QWidget {
    Q_OBJECT
public:
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;

    // `localDictionaries` finds the local module's DT_TYTUL, DT_KIER, DT_ORGAN, DT_WYKSZT and
    // DT_PANSTWO; the session gives the settings, the login and the rights.
    TfmMainRub(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, app::Const& constants,
               QWidget* parent = nullptr);
    ~TfmMainRub() override;

    // One search tab: its statement and paging, its dataset, grid, paging box and counter.
    struct SearchTab {
        SearchTab(QString name, PagedSearch::Spec spec, platform::Dataset* ds)
            : page(std::move(name)), search(std::move(spec)), dataset(ds)
        {
        }
        QString page;
        PagedSearch search;
        platform::Dataset* dataset = nullptr;
        QTableView* grid = nullptr;
        QCheckBox* paging = nullptr;
        QLabel* counter = nullptr;
        QTimer* debounce = nullptr;
        QString countCaption;
        std::function<reg::SqlCondition()> condition;
        std::function<void()> afterRun;
        QList<QLineEdit*> clearedEdits;
        QStringList fields; // the grid's columns
    };
    SearchTab& tab(const QString& page);

    // --- controls (named as the objects are)
    QMenuBar* mmMain;
    QAction *mmiExit, *mmiSlowniki, *mmiAktyPrawne, *mmiStartRub, *mmiRepTempl, *mmihelpOnLine, *mmiAbout;
    QAction *mmiListClear, *mmiListDel, *mmiListAdd, *mmiListAddAll, *mmiListyZ;
    QMenu* mmiImport;
    QToolBar* tbMain;
    QAction *tbAdd, *tbEdit, *tbDel, *tbReport, *tbRecCount, *tbListAdd, *tbListAddAll, *tbListDel, *tbListDelAll;
    QTabWidget* PageControl1;
    QTabWidget* PageControl;
    QStatusBar* StatusBar1;
    QLabel *StatusPanel0, *StatusPanel1;

    // persons
    QLineEdit *edPesel, *edNazwisko, *edImiona;
    QCheckBox *cbTytul, *cbWykszt, *cbKier, *cbListSearch, *cbRubersPaging;
    QComboBox *clTytul, *clWykszt, *clKier, *cbTypOsoby, *dbcbListSearch;
    QPushButton *sbListSearch, *bbRubersRefresh, *bbRubersClear;
    QLabel* RubersRecCounter;
    QTableView *dbgRubers, *dbgOsobaUpraw, *dbgOsobaKary, *dbgOsobaMedia;
    QPushButton *bbUprAdd, *bbUprEdit, *bbUprDel, *bbKaraAdd, *bbKaraEdit, *bbKaraDel, *bbScan, *bbView, *bbMediaDel;
    // qualifications
    QLineEdit *edNrDec, *edNrKanc, *edPozycjaRej, *edNazwiskoU, *edImionaU;
    QCheckBox *cbSpec, *cbSpja, *cbZakr, *cbStatus, *cbUprawPaging;
    QComboBox *clSpec, *clSpja, *clZakr, *clStatus;
    QLabel* UprawRecCounter;
    QTableView* dbgUpraw;
    // penalties
    QLineEdit *edNrDecK, *edNrKancK, *edPozycjaRejK, *edNazwiskoK, *edImionaK;
    QCheckBox *cbRodzajK, *cbStatusK, *cbKaryPaging;
    QComboBox *clRodzajK, *clStatusK;
    QLabel* KaryRecCounter;
    QTableView* dbgKary;
    // documents
    QLineEdit *edUwagi, *edNazwiskoM, *edImionaM;
    QCheckBox* cbMediaPaging;
    QLabel* MediaRecCounter;
    QTableView* dbgMedia;

public slots:
    void FormShow();
    // "Import danych" (TfmMainRubImport.cpp)
    void mmiImportRubersClick();
    void mmiImportDadrClick();
    void mmiImportUprawClick();
    void mmiImportKeysClick();
    // "Raport na podstawie szablonu" (TfmMainRubReport.cpp); the hidden tool button runs it too.
    void mmiRepTemplClick();
    void tbReportClick();
    void ApplyRubRights();
    void bbRubersRefreshClick();
    void bbRubersClearClick();
    void bbUprawRefreshClick();
    void bbUprawClearClick();
    void bbKaryRefreshClick();
    void bbKaryClearClick();
    void bbMediaRefreshClick();
    void bbMediaClearClick();
    void tbRecCountClick();
    void tbAddClick();
    void tbEditClick();
    void bbUprAddClick();
    void bbKaraAddClick();
    void bbUprEditClick();
    void bbKaraEditClick();
    void bbUprDelClick();
    void bbKaraDelClick();
    void bbMediaDelClick();
    void bbScanClick();
    void bbViewClick();
    void mmiExitClick();
    void mmiSlownikiClick();
    void mmiAktyPrawneClick();
    void mmiStartRubClick();
    void mmihelpOnLineClick();
    void mmiAboutClick();
    void cbListSearchClick();
    void sbListSearchClick();
    void mmiListClearClick();
    void mmiListDelClick();
    void mmiListAddClick();
    void mmiListAddAllClick();
    void PageControl1Change();

    // Runs the tab's search now (any pending typed re-query included).
    void runSearch(SearchTab& tab);
    // The lists of the login in the list drop-down, keeping the chosen one where it remains.
    void fillListSearch();
    // "Wczytaj" of the list manager: the persons of the list, through the list filter.
    void ShowList(int listId);

public:
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPersonsPage();
    QWidget* buildPersonDetails();
    QWidget* buildDecisionsPage(bool penalties);
    QWidget* buildDocumentsPage();
    void buildMenus();
    void wireEdit(QLineEdit* edit, SearchTab& tab);
    void wireDictionary(QCheckBox* box, QComboBox* list, SearchTab& tab);
    void fillDictionaries();
    bool hasRights(const QStringList& privileges) const;
    QString currentTab() const;
    void openPersonDetails();
    void editFromPersonList(platform::Dataset& personList, SearchTab& search, const QString& table,
                            platform::Dataset& legalBasis, const QString& window);
    void removeFromPersonList(platform::Dataset& personList, const QString& table, const QString& question);
    void listAdd(bool all);
    void listDel(bool all);
    int chooseList();
    TfmRubListy* lists();

    data::TdmRub& m_dm;
    DatasetByName m_local;
    app::SessionState& m_session;
    app::Const& m_constants;
    platform::DataBinding* m_binding;
    std::vector<std::unique_ptr<SearchTab>> m_tabs;
    std::unique_ptr<RubTemplateReport> m_report;
    bool m_showing = false;
    bool m_shown = false;
};

// The colours of a row of the persons grid: white on navy when selected; else a member of the
// chamber (BWRK_ID given) in KolorRubCzlonek, a candidate (RSTAN 9) in KolorRubKandydat.
reg::RowColours personRowColours(const QVariant& bwrkId, const QVariant& rstan, bool selected,
                                 const app::ConstIni& settings);

} // namespace rub
