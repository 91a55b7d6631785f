#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace data {
class TdmRub;
}
namespace platform {
class Dataset;
}

namespace rub {

// The "Teryt" group of a person card: four cascading lists (voivodeship, district, municipality,
// place) over the register's TERYT datasets and the read-only municipality code the card stores.
// The town of the card's registered address is looked up among the places: one match fills the four
// lists and the code at once; several narrow the voivodeships to those holding a match, and choosing
// one then selects, alphabetically first, a district and a municipality holding a match, whose code
// the card takes. One picker per card window: its state is that window's own.
class TerytPicker : public QObject {
    Q_OBJECT
public:
    // `town` gives the text of the card's registered town as it stands.
    TerytPicker(data::TdmRub& dm, std::function<QString()> town, QObject* parent = nullptr);

    // Makes the group with its lists and the code field (owned by `parent`) and connects the
    // lists' choices to the close-up handlers.
    QGroupBox* createGroup(QWidget* parent);

    QComboBox *cbTerytWoj = nullptr, *cbTerytPow = nullptr, *cbTerytGmi = nullptr, *cbTerytMiej = nullptr;
    QLineEdit* edTeryt = nullptr;

    // Codes last derived or chosen at each level.
    QString TerytWoj, TerytPow, TerytGmi;
    // The town of the last lookup, trimmed and upper-cased.
    QString TerytTown;
    // The number of places the last lookup found; how the close-ups cascade.
    int TerytMatchCount = 0;
    // The code prefixes of the places the last lookup found, per level (2, 4 and 7 characters).
    QSet<QString> TerytWojFilter, TerytPowFilter, TerytGmiFilter;

    // Whether the list shows rows (it was opened and not closed since).
    bool isOpen(const QComboBox* list) const;

public slots:
    // Looks the card's town up among the places and fills the lists as the matches allow.
    void LookupTerytByTown();
    // Rebuilds the lists from a stored code; the code field keeps it. The match count and the
    // filters come from a lookup of the card's town, so that later choices cascade as after one.
    void RestoreTerytFromCode(const QString& code);
    // Closes the four lists and empties the code.
    void ResetTerytPicker();
    void cbTerytWojCloseUp();
    void cbTerytPowCloseUp();
    void cbTerytGmiCloseUp();

private:
    enum Level { Woj, Pow, Gmi, Miej, Levels };
    QComboBox* list(Level level) const;
    platform::Dataset& dataset(Level level) const;
    // Runs the lookup of TerytTown: sets the match count and the filters, returns the codes found.
    QStringList findTown();
    // The four lists from their default selects for the codes TerytWoj, TerytPow, TerytGmi.
    void openFromCodes();
    void openList(Level level, const QString& defaultSelect, const QString& param);
    void openNarrowed(Level level, const QString& table, const QSet<QString>& prefixes, const QString& within);
    void fill(Level level);
    void closeList(Level level);
    void selectKey(Level level, const QString& key);
    QString key(Level level) const;
    // The close-up of a voivodeship or district list: the next level lists its entries within the
    // chosen key and takes its first; then that level's close-up.
    void cascade(Level from);

    data::TdmRub& m_dm;
    std::function<QString()> m_town;
    bool m_open[Levels] = {false, false, false, false};
};

} // namespace rub
