#pragma once

#include "member/AcceptanceChecks.h"
#include "member/AddressPage.h"
#include "member/MemberNumbers.h"
#include "member/NewMemberInsert.h"
#include "platform/HttpClient.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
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

namespace member {

class TfmPeselWrk;

// What the new-member dialog works with besides its controls.
struct MemberAddContext {
    data::TdmFib* fib = nullptr;
    app::SessionState* session = nullptr; // settings, system parameters, working date
    QStringList streetPrefixes;           // adr_pref.items
    TfmPeselWrk* peselWrk = nullptr;      // the check's result window
    platform::HttpOptions http;           // the central check's client, with its time-outs
    std::function<void()> requery;        // the member list's re-query (leFiNrChange)
};

// "Dodawanie członka": a new member (a candidate) with personal data, member number, bank accounts
// and four addresses, checked on OK against the own and the central register and written as one
// unit.
class TfmWorkersAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfmWorkersAdd(MemberAddContext context, QWidget* parent = nullptr);

    // 1 opens the dialog for a cross-border candidate; set before it is shown.
    int TransgrMode = 0;
    // The district found for the registered postcode, 0 when none.
    int FoundDistrictId = 0;
    QString MissingDataText;

    // The values the checks read, and the rows the insert writes, from the controls.
    NewMemberForm form() const;
    NewMemberRecord record() const;
    // The PESEL box's text with unfilled positions as blanks.
    QString peselText() const;

    // --- controls
    QComboBox* cbTytul;
    QLineEdit *leImie, *leNazwisko, *leNrodowe, *leImieOjca;
    QDateEdit* dtpDataUrodzenia;
    QToolButton *bbBirthDay, *bbPesel;
    QLineEdit* mePesel;
    QPushButton* bbFetch;
    QComboBox* cbMiejsceUrodzenia;
    QLineEdit *leObywatelstwo, *leGrupa;
    QComboBox* cbStan;
    QPlainTextEdit* meUwagi;
    QDateEdit *dtpDataDodania, *dtpDataWniosku;
    QLabel* laNrPref;
    QComboBox* cbNrBranza;
    QLineEdit* edNrNr;
    QComboBox* cbNrRok;
    QCheckBox* cbTransgr;
    QGroupBox* gbKonta;
    QLineEdit *leKontoOk, *leKontoKr;
    QToolButton *sbOKbank, *sbKRbank;
    QTabWidget* pcAdr;
    QWidget *tsDAdr, *tsKAdr, *tsCAdr, *tsPAdr, *tsTransgr;
    AddressPage dAdr, kAdr, cAdr, pAdr;
    QComboBox *dbcbRejon, *dbcbObwod, *cbRejon;
    QCheckBox *cbCopyToKAdr, *cbCopyToCAdr, *cbCopyToPAdr, *cbCopyToCAdr1;
    QPushButton *bbDK, *bbDK1;
    QCheckBox *cbDataOd, *cbDataDo;
    QDateEdit *dtpDataOd, *dtpDataDo;
    QLineEdit* leStanowisko;
    QPlainTextEdit *leObiekt, *leZakres;
    QPushButton *bbOk, *bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void cbNrBranzaCloseUp();
    void cbTransgrClick();
    void cbNrRokCloseUp();
    void sbOKbankClick();
    void sbKRbankClick();
    void dtpDataUrodzeniaExit();
    void bbPeselClick();
    void mePeselExit();
    void mePeselChange();
    void bbFetchClick();
    void meDKodChange();
    void meKKodChange();
    void meCKodChange();
    void mePKodChange();
    void bbDKClick();
    void bbDK1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPerson(QWidget* area);
    void buildNumber(QWidget* area);
    void buildAddresses();
    void fillLists();
    QString memberNumber() const;
    void drawRunningNumber();
    // The cross-border state on or off; the branch follows (the first entry when off) unless kept.
    void applyCrossBorder(bool on, bool keepBranch = false);
    void regenerateAccounts();
    void postcodeChanged(AddressPage& page, bool registered);
    bool emailLeft(QLineEdit* edit);
    void handleFailure(const CheckFailure& failure);
    void regenerate(Regenerate what);

    MemberAddContext m_context;
    // The running number is looked up again at each change of year, branch or sequence.
    RunningNumberLookup m_numbers;
    bool m_shown = false;
    bool m_inEmailCheck = false;
};

} // namespace member
