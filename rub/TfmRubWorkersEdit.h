#pragma once

#include "rub/CardWidgets.h"
#include "platform/DateEdit.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace data {
class TdmRub;
}
namespace platform {
class DataBinding;
class Dataset;
} // namespace platform

namespace rub {

class TerytPicker;
struct CardTexts;

// "Edycja karty osobowej": edits the current person and both addresses, bound to the three rows
// the caller put into edit or insert state. OK stores them in one transaction; Cancel or any other
// close cancels them and returns the persons list to the person.
class TfmRubWorkersEdit : public QDialog {
    Q_OBJECT
public:
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;

    TfmRubWorkersEdit(data::TdmRub& dm, DatasetByName localDictionaries, QStringList streetPrefixes,
                      QWidget* parent = nullptr);
    ~TfmRubWorkersEdit() override;

    QString ErrorText;

    QComboBox *dbcbTytul, *dbcbWykszt, *dbcbKier, *dbcbMiejsceUrodzenia;
    QLineEdit *dbeImie, *dbeNazwisko, *dbeNRodowe, *dbeImieOjca, *dbePesel, *dbeObywatelstwo, *dbeDataDodania, *edTeryt;
    QPlainTextEdit* dbmeUwagi;
    // Empty for a person without a birth date, until the clerk sets one.
    platform::OptionalDateEdit* dtpDataUrodzenia;
    QCheckBox *cbKandydat, *cbKorespAddr;
    QPushButton *bbBirthDay, *bbPesel, *bbOk, *bbCancel;

    card::AddressControls d{}, k{};
    // The TERYT lists of this window; edTeryt is its code field.
    TerytPicker* teryt;

    bool IsCardPartComplete(int part);

public slots:
    void bbOkClick();
    void bbCancelClick();
    void bbBirthDayClick();
    void bbPeselClick();
    void cbKorespAddrClick();
    void dbeDKodExit();
    void dbePeselExit();
    void emailExit(QLineEdit* edit);
    // Leaving the registered town (and a click on the code) looks the town up among the TERYT places.
    void dbcbDMiastoExit();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The window's own texts.
    static QString PeselWarningText() { return QStringLiteral("Nie poprawny lub niezgodny z datą urodzenia nr PESEL!"); }
    static QString PostcodeWarningText() { return QStringLiteral("Nipoprawny kod!"); }
    static QString EmailWarningText() { return QStringLiteral("Niepoprawny adres e-mail"); }

private:
    CardTexts cardTexts() const;
    // The box OK refuses: a PESEL the clerk left partly typed, or a home-country postcode he changed
    // to another form than NN-NNN; none.
    QLineEdit* refusedBox() const;
    void cancelRows();

    data::TdmRub& m_dm;
    platform::DataBinding* m_binding;
    bool m_stored = false;
    bool m_shown = false;
    // Counts the OK clicks: a leave check queued before one is dropped.
    int m_leaveRound = 0;
};

} // namespace rub
