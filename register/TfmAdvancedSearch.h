#pragma once

#include "register/AdvancedSearch.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QToolButton;
namespace platform {
class Dataset;
class Transaction;
}

namespace reg {

// The office's data module's dataset of a name (none when it has no such dataset).
using DictionaryDatasets = std::function<platform::Dataset*(const QString& name)>;

// The advanced search window: fifteen criteria rows, the date filters and the ready-made options.
// OK composes them, tries the search with a count on the active back end and, when the database
// accepts it, keeps it as the search the member list adds (Parts) and re-queries the list. A search
// that is refused leaves the window open and the last accepted search in place.
class TfmAdvancedSearch : public QDialog {
    Q_OBJECT
public:
    // What the window asks of the main window and the active back end.
    struct Host {
        // Runs the member list's count with the search's parts; throws (any exception) or returns
        // false when the database refuses it.
        std::function<bool(const SearchParts&)> trialCount;
        // Ticks or unticks the main window's cbAdSearch.
        std::function<void(bool)> setAdSearch;
        // The member re-query (leFiNrChange).
        std::function<void()> requery;
        std::function<QDate()> today;
    };

    explicit TfmAdvancedSearch(QWidget* parent = nullptr);

    void setHost(Host host) { m_host = std::move(host); }

    // Offers the catalogue's fields in every field box (each once, in catalogue order).
    void BuildSearchFieldCatalogue(const SearchCatalogue& catalogue);
    // Reads the dictionaries and user-defined fields from an open database of the office and builds;
    // what the data module's open datasets hold already is taken from them.
    void BuildSearchFieldCatalogue(platform::Transaction& transaction, bool national,
                                   const DictionaryDatasets& datasets = {});
    void FreeSearchFieldCatalogue();
    const SearchCatalogue& catalogue() const { return m_catalogue; }

    // The rows, filters and options as entered.
    AdvancedSearchInput input() const;

    // The last accepted search; empty before one was accepted or after an empty OK.
    SearchParts Parts;

    std::array<QToolButton*, RowCount> SpeedButtons{};
    std::array<QComboBox*, RowCount> LeftBracketBoxes{};
    std::array<QComboBox*, RowCount> FieldBoxes{};
    std::array<QComboBox*, RowCount> OperatorBoxes{};
    std::array<QComboBox*, RowCount> ValueBoxes{};
    std::array<QComboBox*, RowCount> RightBracketBoxes{};
    std::array<QComboBox*, RowCount> ConnectiveBoxes{}; // the last row has none
    QCheckBox* cbPesel;
    QCheckBox* cbZawiesz;
    QCheckBox* cbUbezpBezSkl;
    std::array<QCheckBox*, 6> DateBoxes{};
    std::array<QDateEdit*, 6> DatePickers{};
    QPushButton* bbOk;
    QPushButton* bbCancel;
    QPushButton* bbClear;

public slots:
    void bbOkClick();
    void bbCancelClick();
    void bbClearClick();
    void FillValueList(int row);
    void ClearRow(int row);

private:
    Host m_host;
    SearchCatalogue m_catalogue;
};

// The national office's and the regional office's catalogue from their database: the dictionaries'
// rows (code, caption) and, in a regional office, the user-defined fields in F_POSITION order. A
// dictionary (or DEFFIELDS) that `datasets` gives open is taken from the dataset, not read again.
SearchCatalogue loadSearchCatalogue(platform::Transaction& transaction, bool national,
                                    const DictionaryDatasets& datasets = {});

} // namespace reg
