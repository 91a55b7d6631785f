#pragma once

#include <QLabel>

namespace app {

// A flat panel that shows a text or a colour and reports a click of the left mouse button, as the
// colour and character windows use their panels.
class ClickPanel : public QLabel {
    Q_OBJECT
public:
    explicit ClickPanel(QWidget* parent = nullptr);
    // Fills the panel with the colour.
    void setColour(const QColor& colour);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace app
