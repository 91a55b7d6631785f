#pragma once

#include <QDialog>

#include <functional>
#include <map>

class QColorDialog;
class QPushButton;

namespace app {

class ClickPanel;
class ConstIni;

// "Ustawienia kolorów stanu": the row colour of each membership state. A colour chosen goes into
// the settings at once; the active state keeps the window colour.
class TfmUstawieniaKolorow : public QDialog {
    Q_OBJECT
public:
    // `repaintMemberGrid` redraws the member list with the colours (at OK).
    TfmUstawieniaKolorow(ConstIni& settings, std::function<void()> repaintMemberGrid, QWidget* parent = nullptr);

    // The panel of a state (1 to 14 but 10), or nullptr.
    ClickPanel* panel(int state) const;

    QColorDialog* cDialog;
    QPushButton* BitBtn1;

public slots:
    void FormShow();
    void p1Click();
    void PanelClick(int state);
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ConstIni& m_settings;
    std::function<void()> m_repaintMemberGrid;
    std::map<int, ClickPanel*> m_panels;
};

} // namespace app
