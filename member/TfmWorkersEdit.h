#pragma once

#include "member/AddressPage.h"
#include "member/MemberCardSave.h"

#include <QDialog>

#include <vector>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace app {
class SessionState;
}
namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
class OptionalDateEdit;
class Dataset;
}

namespace member {

// What the member card works with besides its controls.
struct MemberCardContext {
    data::TdmFib* fib = nullptr;
    app::SessionState* session = nullptr; // settings, system parameters, working date
    QStringList streetPrefixes;           // adr_pref.items
    std::function<void()> requery;        // the member list's re-query (leFiNrChange)
};

// "Edycja członka": the card of an existing member, its controls bound to the member datasets that
// the member list's edit command put into edit (or insert, for a missing address).
class TfmWorkersEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmWorkersEdit(MemberCardContext context, QWidget* parent = nullptr);
    ~TfmWorkersEdit() override;

    QString LastCheckMessage;
    QString ShownFirstNames;
    QString ShownSurname;

    // The card's unbound state as the save reads it.
    CardInput input() const;

    // --- controls
    QLineEdit *dbeNr, *dbeImie, *dbeNazwisko, *dbeNRodowe, *dbeImieOjca, *dbePesel, *dbeObywatelstwo, *dbeGrupa;
    QComboBox *dbcbTytul, *dbcbStan, *dbcbMiejsceUrodzenia;
    platform::OptionalDateEdit* dtpDataUrodzenia;
    QDateEdit* dtpDataWniosku;
    QToolButton *bbBirthDay, *bbPesel, *sbOKbank, *sKRbank;
    QPlainTextEdit* dbmeUwagi;
    QGroupBox* gbKonta;
    QLineEdit *dbeKontoOk, *dbeKontoKr, *dbeDataDodania;
    QCheckBox *DBCheckBox2, *cbTransgr, *cbTransgrWznow;
    QTabWidget* pcAdr;
    QWidget *tsDAdr, *tsKAdr, *tsCAdr, *tsPAdr, *tsTransgr;
    AddressPage dAdr, kAdr, cAdr, pAdr;
    QComboBox *dbcbRejon, *dbcbObwod;
    QCheckBox *cbCopyToKAdr, *cbCopyToCAdr, *cbCopyToPAdr, *cbCopyToCAdr1;
    QPushButton *bbDK, *bbDK1;
    QCheckBox *cbDataOd, *cbDataDo;
    QDateEdit *dtpDataOd, *dtpDataDo;
    QLineEdit* dbeStanowisko;
    QPlainTextEdit *dbeObiekt, *dbeZakres;
    QPushButton *bbOk, *bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void dbeDKodExit();
    void dbeKKodExit();
    void dbeCKodExit();
    void dbePKodExit();
    void dbePeselExit();
    void bbBirthDayClick();
    void bbPeselClick();
    void sbOKbankClick();
    void sKRbankClick();
    void bbDKClick();
    void bbDK1Click();
    void CheckBox1Click();
    void CheckBox2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void bindAll();
    void bindAddress(AddressPage& page, platform::Dataset& dataset);
    void postcodeLeft(AddressPage& page, platform::Dataset& dataset, bool registered, bool optional);
    void askAndSet(QComboBox* box, const char* field, int found, const QString& question);
    bool emailLeft(QLineEdit* edit);
    // The e-mail boxes with the address (0 registered … 3 workplace) and field each edits.
    struct EmailBox {
        QLineEdit* edit;
        int address;
        QString field;
    };
    std::vector<EmailBox> emailBoxes() const;
    void cancelAll();
    platform::Dataset& ds(const char* name) const;
    // The texts and pickers outside the bindings, from the member's rows.
    void showUnboundTexts();
    CardDates rowDates() const;
    // Puts the row's dates into the pickers; with `before`, only those that differ from it.
    void showDates(const CardDates& row, const CardDates* before);

    MemberCardContext m_context;
    platform::DataBinding* m_binding;
    CardDates m_shownDates; // the pickers as the row last filled them
    bool m_shown = false;
    bool m_saved = false;
    bool m_inCheck = false;
    // The postcode box that said "Niepoprawny kod!" last, for the OK not to say it twice.
    const QLineEdit* m_postcodeWarned = nullptr;
    bool m_peselWarned = false; // likewise the PESEL box
    const QLineEdit* m_emailWarned = nullptr; // and the e-mail box
    // The day the birth-date box holds: once it holds one, it never shows empty (the save stores
    // what it shows, and the card has no clearing of a birth date).
    QDate m_birthDay;
};

} // namespace member
