#pragma once

#include "records/RecordLogic.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class TdmFib;
}

namespace records {

// "Filtrowanie bazy członków wg szkoleń": narrows the member list to members by their training
// register while it is open, and shows the sum of the listed members' training entries.
class TfmSzkolFilter : public QDialog {
    Q_OBJECT
public:
    // What the window needs of the main window and its member list.
    struct Host {
        std::function<void(bool)> setFilterOn;                // TrainingFilterOn
        std::function<void()> requery;                        // leFiNrChange
        std::function<reg::SqlStatement()> memberKeys;        // the list's member keys
        std::function<reg::SqlStatement()> memberCount;       // the list's count
        std::function<void()> closed;                         // enables "Filtr szkoleń" again
    };
    TfmSzkolFilter(data::TdmFib& fib, Host host, QWidget* parent = nullptr);

    // The condition the member list appends while the window is shown; empty until the first OK.
    reg::SqlCondition FilterCondition;

    QGroupBox *gbData, *gbParameters;
    QCheckBox *cbFiData, *cbFiOrg, *cbFiZapr, *cbFiObecny, *cbFiZasw, *cbOnlyNew, *cbFiNiePrzeszk;
    QDateEdit *dtpDataOd, *dtpDataDo;
    QLineEdit* edFiOrg;
    QComboBox *cbZapTyp, *cbObeTyp, *cbZasTyp;
    QLabel *laDo, *laSuma, *laWynik;
    QPushButton* bbOk;

    // The controls' state at this moment, as far as they are enabled.
    TrainingFilterState controlState() const;

public slots:
    void cbFiDataClick();
    void cbFiNiePrzeszkClick();
    void bbOkClick();
    void FormShow();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The controls that "untrained members only" switches off.
    QList<QWidget*> tagZero() const;

    data::TdmFib& m_fib;
    Host m_host;
    bool m_shown = false;
};

inline const QString TrainingFilterErrorText = QStringLiteral("Błąd filtrowania bazy");

} // namespace records
