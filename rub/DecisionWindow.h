#pragma once

#include "rub/LegalBasisFilter.h"
#include "rub/OptionalDateEdit.h"
#include "rub/TfmRubUprawAkty.h"

#include <QDialog>
#include <QVariant>

#include <functional>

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
// Add windows write a new decision and its legal-basis rows in one transaction; edit windows
// correct the current row of the decisions dataset and rewrite its legal basis, also in one.
class DecisionWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Qualification, Penalty };
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;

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
    OptionalDateEdit *dtpDataWyd, *dtpStanPrawny, *dtpDataWpisu;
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
    // The kind's own columns of the decision row.
    virtual void writeKindColumns(platform::Dataset& row) = 0;
    // Fills the kind's controls from the row being corrected.
    virtual void showKindColumns(const platform::Dataset& row) = 0;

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
    void store();
    void writeDecision();
    void setLegalBasis(const std::vector<BasisItem>& acts);
    platform::Dataset& decisions() const;
    platform::Dataset& legalBasis() const;

    bool m_shown = false;
};

} // namespace rub
