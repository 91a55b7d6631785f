#pragma once

#include "rub/CardWidgets.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace app {
class Const;
}
namespace data {
class TdmRub;
}
namespace platform {
class Dataset;
}

namespace rub {

class TerytPicker;
struct CardAddress;
struct CardTexts;

// "Dodawanie karty osobowej": enters one new person with the registered and the correspondence
// address. OK stores the three rows in one transaction; PersonAdded tells the caller whether it did.
class TfmRubWorkersAdd : public QDialog {
    Q_OBJECT
public:
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;

    // `localDictionaries` finds the local module's DT_TYTUL, DT_WYKSZT, DT_KIER and DT_PANSTWO;
    // `streetPrefixes` are the program's street prefixes.
    TfmRubWorkersAdd(data::TdmRub& dm, DatasetByName localDictionaries, QStringList streetPrefixes,
                     QWidget* parent = nullptr);

    // Called with the PESEL after OK stored the person, and after OK refused an incomplete card or
    // failed: the register's main window shows the persons of that PESEL.
    std::function<void(const QString&)> showPerson;

    int PersonAdded = 0;
    QString ErrorText;
    // 1 once the data of a member of the chamber with the same PESEL were copied in.
    int MemberDataFetched = 0;

    QComboBox *cbTytul, *cbWykszt, *dbcbKier, *cbMiejsceUrodzenia;
    QLineEdit *leImie, *leNazwisko, *leNrodowe, *leImieOjca, *mePesel, *leObywatelstwo, *edTeryt;
    QDateEdit *dtpDataUrodzenia, *dtpDataDodania;
    QPlainTextEdit* meUwagi;
    QCheckBox *cbKandydat, *cbKorespAddr;
    QPushButton *bbBirthDay, *bbPesel, *bbFetch, *bbOk, *bbCancel;

    card::AddressControls d{}, k{};
    // The TERYT lists of this window; edTeryt is its code field.
    TerytPicker* teryt;

    // The completeness rule for a part (0, 1 or 2); sets ErrorText.
    bool IsCardPartComplete(int part);

public slots:
    void SetPesel(const QString& pesel);
    void bbOkClick();
    void bbFetchClick();
    void mePeselChange();
    void bbCancelClick();
    void bbBirthDayClick();
    void bbPeselClick();
    void mePeselExit();
    void cbKorespAddrClick();
    // Leaving the registered town (and a click on the code, entering the voivodeship list) looks
    // the town up among the TERYT places.
    void cbDMiastoExit();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardTexts cardTexts() const;
    CardAddress address(const card::AddressControls& a) const;
    void fillDictionary(QComboBox* box, const QString& dataset, const QString& keyField, const QString& textField,
                        bool skipNotApplicable);
    void FormShow();
    void clearCard();

    data::TdmRub& m_dm;
    DatasetByName m_dictionaries;
    bool m_peselPreset = false;
    bool m_shown = false;
    QVariant m_memberId; // WRK_ID of the member with the typed PESEL
};

} // namespace rub
