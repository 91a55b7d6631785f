#pragma once

#include "register/MemberFilter.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace reg {

// The filter panel of the member list on the search tab: the edits, boxes and lists the member
// query reads, the paging switch with the record counter, and the buttons that clear, refresh and
// widen the panel. The panel only holds the controls; MemberList connects their events.
class MemberListPanel : public QWidget {
    Q_OBJECT
public:
    explicit MemberListPanel(QWidget* parent = nullptr);

    // The state of every control, as the member query reads it.
    MemberFilter filter() const;

    // The chamber list (key RELV_ID, shown SKROT) and the function list (key ID, shown NAZWA).
    void setChambers(const QList<std::pair<QString, QString>>& chambers);
    void setFunctions(const QList<std::pair<int, QString>>& functions);
    // Chooses the chamber with that key; false when the list does not hold it.
    bool selectChamber(const QString& relvId);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The six edits that re-query as the user types.
    QList<QLineEdit*> typedEdits() const;

    // First row.
    QLineEdit* leFiNr;
    QCheckBox* cbFiRok;
    QComboBox* cbFiRokList;
    QLineEdit* leFiNazwisko;
    QLineEdit* leFiImiona;
    QLineEdit* leFiPesel;
    QComboBox* cbFiTypCzlonka;
    QCheckBox* cbFiIzba;
    QComboBox* cbFiIzbaList;
    QCheckBox* cbFiSkresleni;
    QCheckBox* cbFiWydruk;
    QCheckBox* cbFiZaswWaiting;
    QPushButton* bbClearSearch;
    QPushButton* bbRefresh;
    QPushButton* bbMore;
    QPushButton* bbKalkulatorWplat;
    QCheckBox* cbPaging;
    QLabel* laRecCounter;
    QLabel* RecCounter;
    // Second row.
    QComboBox* cbFiWplatyList;
    QLineEdit* leFiGrupa;
    QLineEdit* leFiMiasto;
    QCheckBox* cbFiStan;
    QComboBox* cbFiStanList;
    QCheckBox* cbFiFunkcja;
    QComboBox* cbFiFunkcjaList;
    QCheckBox* cbListSearch;
    QComboBox* dbcbListSearch;
    QToolButton* sbListSearch;
    QCheckBox* cbAdSearch;
    QPushButton* bbAdSearch;
    QCheckBox* cbSingle;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};

// The items of the state list, "N/O" to "przeniesiony".
const QStringList& memberStateItems();
// The items of the year list: "01+02", then the two-digit years up to the given one.
QStringList yearItems(int lastYear);

} // namespace reg
