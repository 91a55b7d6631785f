#pragma once

#include "platform/Money.h"
#include "records/RecordDialog.h"

#include <QDate>
#include <QVariant>

#include <optional>

class QCheckBox;
class QLineEdit;

namespace data {
class Tdb;
}
namespace platform {
class Connection;
class DataBinding;
}

namespace records {

// The last day of an insured year that begins on `start`: eleven months on, at the month's end.
QDate insuranceEnd(const QDate& start);

// An amount as plain Polish number text: decimal comma, no thousands separator, no trailing zeros
// (1234.5 gives "1234,5", 300 gives "300").
QString plainAmountText(const platform::Money& amount);

// What a new period proposes: the insurer and the sum insured from the global parameters, the
// premium from this year's insurance fee; a missing value stays empty.
struct InsuranceDefaults {
    QString insurer;
    QString scope;
    QString premium;
};
InsuranceDefaults readInsuranceDefaults(platform::Connection& central, int year);

// The start that continues the member's insurance: the day after its validity, unless the validity
// is still the date the member was added (then nothing is proposed).
std::optional<QDate> proposedInsuranceStart(const QDate& validity, const QDate& added);
// The member's validity and date of adding from the central register, read by the member's keys.
std::optional<QDate> proposedInsuranceStart(platform::Connection& central, const QVariant& wrkId,
                                            const QVariant& relvId);

// A period as the add dialog collects it.
struct InsuranceEntry {
    QVariant kind; // KOD of DT_UBEZP_RODZAJ
    QDate from;
    QDate to;
    QString scopeText;
    QString premiumText;
    QString insurer;
    QString remarks;
    QString statement;
    bool accepted = false;
    bool individual = false;
};

// The first check the entry fails, as the user is told it; empty when it may be stored.
QString checkInsuranceEntry(const InsuranceEntry& entry);

// Adds the period to the current central member and recomputes the member's dates: one unit on the
// central connection, all of it stored or nothing; gives the new period's ID. A period the member
// already holds (valid, of the same kind and dates, also one another desk stores at the same time)
// is not stored again. Errors (also the write guard's) reach the caller.
QVariant addInsurancePeriod(data::Tdb& central, const InsuranceEntry& entry);
// Shows the member as stored after an add: his row of the list re-read (the new validity) and his
// periods read again, newest first, the given one current.
void showStoredInsurance(data::Tdb& central, const QVariant& periodId);

// Saves the period that OraUbezp is editing with the dialog's dates and flags. A changed period that
// already stands on an insurance list is versioned: the old row is closed ("3", withdrawn, its list
// kept as LISTA_OLD) and a new one carries its values on. The member's dates are recomputed in the
// same unit. On failure nothing is stored and the error reaches the caller.
struct InsuranceEdit {
    QDate from;
    QDate to;
    bool accepted = false;
    bool individual = false;
    bool toNewList = false; // the user confirmed adding the period to the list of new ones
};
void saveInsurancePeriod(data::Tdb& central, const InsuranceEdit& edit);

// "Dodawanie ubezpieczenia": a new insured period of the current central member.
class TfmUbezpAdd : public RecordDialog {
    Q_OBJECT
public:
    TfmUbezpAdd(data::Tdb& central, QWidget* parent = nullptr);

    QDateEdit* dtpOd;
    QDateEdit* dtpDo;
    QLineEdit* edZakres;
    QLineEdit* edSkladki;
    QPlainTextEdit* meUbezp;
    DictionaryBox* cbRodzaj;
    QPlainTextEdit* meUwagi;
    QLineEdit* edWyciag;
    QCheckBox* cbInd;
    QCheckBox* NarvAkcpt;

public slots:
    void FormShow();
    void dtpOdChange();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::Tdb& m_central;
};

// "Edycja ubezpieczenia": re-saves the current central period, which the caller put into edit state.
class TfmUbezpEdit : public RecordDialog {
    Q_OBJECT
public:
    TfmUbezpEdit(data::Tdb& central, QWidget* parent = nullptr);

    QPlainTextEdit* dbmeUbezp;
    QComboBox* dbcbRodzaj;
    QLineEdit* dbeZakres;
    QLineEdit* dbeSkladki;
    QPlainTextEdit* dbmeUwagi;
    QLineEdit* dbeWyciag;
    QDateEdit* dtpOd;
    QDateEdit* dtpDo;
    QCheckBox* cbInd;
    QCheckBox* cbListaNowych;
    QCheckBox* NarvAkcpt;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::Tdb& m_central;
    platform::DataBinding* m_binding;
};

inline const QString NoInsurerText = QStringLiteral("Nie podano ubezpieczyciela!");
inline const QString BadInsuranceText = QStringLiteral("Niepoprawna kwota lub daty!");
inline const QString InsuranceFailedText = QStringLiteral("Błąd dodawania ubezpieczenia!");
inline const QString ToNewListQuestion = QStringLiteral("Dodać bieżące ubezpieczenie na listę nowych?");

} // namespace records
