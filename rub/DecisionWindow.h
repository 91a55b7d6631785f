#pragma once

#include "rub/LegalBasisFilter.h"
#include "platform/DateEdit.h"
#include "rub/TfmRubUprawAkty.h"

#include <QDialog>
#include <QVariant>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace app {
class SessionState;
}
namespace data {
class TdmRub;
}
namespace platform {
class Dataset;
}

namespace rub {

// What the decision windows of the register share: a qualification or penalty decision of a
// person found by PESEL, with its identification, legal basis, registration and person groups.
// Add windows write a new decision and its legal-basis rows in one transaction. Edit windows
// correct the current row of the decisions dataset, also in one: they write the columns the clerk
// changed since the window showed them, and of the legal basis only the acts the clerk removed or
// added, so that another desk's correction stands. Where another desk changed what this clerk
// writes, nothing is written, the window shows the decision as it now stands with this clerk's
// changes on it where that desk left the field alone (a field both changed shows the other desk's
// value), and the next OK stores them; a decision another desk removed is never stored.
class DecisionWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Qualification, Penalty };
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;
    // The columns of the decision row as the window writes them, and the values of a row by column.
    using ColumnValues = std::vector<std::pair<QString, QVariant>>;
    using ColumnSource = std::function<QVariant(const QString& column)>;

    DecisionWindow(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, Kind kind, bool editing,
                   QWidget* parent = nullptr);

    // The person cards; by default the register's windows of the application object. The add card
    // gets the PESEL and answers whether it stored a person; the edit card works on the current
    // rows of the person datasets.
    std::function<bool(const QString& pesel)> addPersonCard;
    std::function<void()> editPersonCard;

    // The chosen person (empty: none) and the PESEL of the last successful look-up.
    QString RwId, RoId;
    QString RememberedPesel;

    QLineEdit* edNrDec;
    QComboBox *cbOrganWyd, *cbMiejsceWyd;
    platform::OptionalDateEdit *dtpDataWyd, *dtpStanPrawny, *dtpDataWpisu;
    QPushButton* bbPodstPrawna;
    QListWidget* lbPodstPrawna;
    QComboBox* cbStatus;
    QLineEdit* edUwagi;
    QLineEdit *edNrKanc, *edPozycjaRej;
    QLineEdit* edPesel;
    QPushButton* bbOsoba;
    QLabel *laNazwisko, *laAdres;
    QPushButton *bbOk, *bbCancel;

    // The key a read-only look-up box holds (null when none), and setting it.
    static QVariant key(const QComboBox* box);
    static void setKey(QComboBox* box, const QVariant& key);

public slots:
    void SetPesel(const QString& pesel);
    // "Karta osobowa": the person look-up by PESEL.
    void bbOsobaClick();
    // "Podstawa": the legal-basis picker.
    void bbPodstPrawnaClick();
    void bbOkClick();
    void bbCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    virtual void FormShow();
    // The picker's values from the window, and the window's from the picker.
    virtual LegalBasisValues basisValues() const;
    virtual void takeBasis(const LegalBasisValues& values) = 0;
    // The kind's own checks after the shared ones; false when one refused (its message shown).
    virtual bool kindChecks() { return true; }
    // The kind's own columns of the decision row, from its controls.
    virtual void kindColumns(ColumnValues& columns) const = 0;
    // Fills the kind's controls from the row being corrected.
    virtual void showKindColumns(const ColumnSource& row) = 0;

    // Fills a look-up box from a dictionary dataset of the register or the local module.
    void fillBox(QComboBox* box, const QString& dataset, const QString& textField);
    QComboBox* lookupBox(const char* name, bool readOnly);

    data::TdmRub& m_dm;
    DatasetByName m_local;
    app::SessionState& m_session;
    const Kind m_kind;
    const bool m_editing;
    QFormLayout* m_description; // the kind's group: its rows first, then status and remarks

private:
    void lookUpPerson();
    void showPersonCard(const QString& pesel);
    void edPeselKeyUp();
    bool sharedChecks();
    bool numberIsTaken(const QString& number);
    void writeDecision();
    void setLegalBasis(const std::vector<BasisItem>& acts);
    platform::Dataset& decisions() const;
    platform::Dataset& legalBasis() const;

    // --- the correction of a decision
    // Every column the window writes, with the value its controls hold.
    ColumnValues formColumns() const;
    void showRow(const ColumnSource& row);
    void showStoredBasis();
    // Remembers what the window shows as what it read.
    void rememberShown();
    // The columns the clerk changed since the window showed the row.
    std::map<QString, QVariant> changedColumns() const;
    // The legal-basis rows the clerk removed (row key, act) and the acts the clerk added.
    struct BasisChange {
        std::vector<std::pair<QVariant, int>> removed;
        std::vector<BasisItem> added;
    };
    BasisChange basisChange() const;
    void writeBasisChange(platform::Dataset& basis, const QVariant& id);
    // Another desk changed what this clerk writes: the row read again, this clerk's changes on it.
    void showAfterConflict();
    bool decisionIsGone();

    bool m_shown = false;
    QVariant m_shownId;
    std::map<QString, QVariant> m_shownColumns;
    std::vector<std::pair<QVariant, int>> m_shownBasis; // row key, act
};

} // namespace rub
