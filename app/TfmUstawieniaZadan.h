#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QSpinBox;

namespace app {

class ConstIni;

// "Ustawienia zadań": the day thresholds of the task list's fee and insurance alarms.
class TfmUstawieniaZadan : public QDialog {
    Q_OBJECT
public:
    // `requery` runs the member list's query again after the thresholds changed (it rebuilds the
    // task list).
    TfmUstawieniaZadan(ConstIni& settings, std::function<void()> requery, QWidget* parent = nullptr);

    QSpinBox* SkladkaAlert;
    QSpinBox* SkladkaAlertYellow;
    QSpinBox* SkladkaAlertRed;
    QSpinBox* UbezpAlert;
    QSpinBox* UbezpAlertYellow;
    QSpinBox* UbezpAlertRed;
    QPushButton* bbOk;
    QPushButton* BitBtn2;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ConstIni& m_settings;
    std::function<void()> m_requery;
};

} // namespace app
