#pragma once

#include <QDialog>
#include <QPointer>
#include <QVector>

class QPushButton;

namespace app {

class ClickPanel;

// "Znaki obcojęzyczne": letters of other alphabets for name and address fields. The field that
// receives them is set before the window is shown; a chosen letter is appended to its text, as
// often as "Wstaw" is pressed.
class TfmCharInput : public QDialog {
    Q_OBJECT
public:
    enum TargetKind { NoTarget = 0, EditTarget = 1, ComboTarget = 2 };

    explicit TfmCharInput(QWidget* parent = nullptr);

    // The control that receives the letters: kind 1 a line edit, kind 2 an editable combo box.
    void SetTargetControl(QWidget* control, int kind);

    // The forty panels, left to right and top to bottom (Panel1 to Panel40); empty ones disabled.
    const QVector<ClickPanel*>& Panels() const { return m_panels; }
    // The chosen panel, or nullptr.
    ClickPanel* ChosenPanel() const { return m_chosen; }

    QPushButton* bbInsert;
    QPushButton* bbCancel;

public slots:
    void PanelClick(app::ClickPanel* panel);
    void bbInsertClick();
    void bbCancelClick();

private:
    QVector<ClickPanel*> m_panels;
    ClickPanel* m_chosen = nullptr;
    QPointer<QWidget> m_target; // forgotten when the control goes away
    int m_kind = NoTarget;
};

} // namespace app
