#pragma once

#include "rub/LegalBasisFilter.h"

#include <QDate>
#include <QDialog>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace platform {
class OptionalDateEdit;
class Transaction;
}

namespace rub {

// What a decision window and the legal-basis picker exchange: the dates, the values chosen and
// the acts of the legal basis. The picker takes one in before it is shown and hands one back on OK.
struct LegalBasisValues {
    QDate proceedingsDate; // "Data wszczęcia postępowania:"
    QDate decisionDate;    // "Data wydania decyzji:"; invalid when not handed in
    int spec = 0, zakrO = 0, zakrP = 0, spja = 0;
    int wykszt = 0, kier = 0; // kept by the qualification add window between two pickings
    int spec2 = 0;
    int karaRodzaj = 0;
    std::vector<BasisItem> acts;
};

// "Podstawa prawna": the legal basis of a qualification (act type 1) or a penalty (type 3) chosen
// from the acts in force on the date the proceedings started. Each change of a list narrows the
// others through the legal-basis filter; OK checks that every required value is chosen and that
// there is at least one act.
class TfmRubUprawAkty : public QDialog {
    Q_OBJECT
public:
    explicit TfmRubUprawAkty(platform::Transaction& transaction, QWidget* parent = nullptr);

    void SetActType(int type);
    void SetEditMode(int mode);
    int ActType() const { return m_actType; }
    int EditMode() const { return m_editMode; }

    // The caller's values, read when the window is shown.
    void setValues(const LegalBasisValues& values) { m_in = values; }
    // After OK: what the caller takes over (for type 2 nothing); after "Anuluj" or a close, nothing.
    const std::optional<LegalBasisValues>& chosen() const { return m_out; }

    // How many times the filter ran since the window was made.
    int filterRuns() const { return m_filterRuns; }

    QDateEdit* dtpStanPrawny;
    platform::OptionalDateEdit* dtpStanPrawny1;
    QCheckBox* cbSimple;
    QTabWidget* pages;
    QWidget *tsUpraw, *tsRzecz, *tsKara;
    QComboBox *cbSpec, *cbZakrO, *cbZakrP, *cbWykszt, *cbKier, *cbSpja, *cbSpec2, *cbKaraRodzaj;
    QListWidget* lbAktyDost;
    QToolButton* sbAktDel;
    QPlainTextEdit* aktPreview1;
    QPushButton *bbOk, *bbCancel;

public slots:
    void FormShow();
    // The filter: refills the lists of the type and the acts for the date and the choices.
    void dtpStanPrawnyCloseUp();
    void cbSimpleClick();
    void lbAktyDostClick();
    void sbAktDelClick();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* list(const QString& name) const;
    static int chosenKey(const QComboBox* box);
    void selectKey(QComboBox* box, int key);

    platform::Transaction& m_transaction;
    LegalBasisFilter m_filter;
    int m_actType = 1;
    int m_editMode = 0;
    int m_filterRuns = 0;
    LegalBasisValues m_in;
    std::optional<LegalBasisValues> m_out;
};

} // namespace rub
