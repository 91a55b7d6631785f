#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace app {

// The splash window shown while the program starts: the program's name, its version and a bar
// that the start-up steps move on. It hides itself when a modal window (a message, the login
// window) is shown while it lives.
class TfmStartLogo : public QWidget {
    Q_OBJECT
public:
    // `folder`: where the item lists are read from (the working folder when empty).
    explicit TfmStartLogo(const QString& folder = QString(), QWidget* parent = nullptr);

    // Moves the bar one step on and repaints the window at once.
    void Advance();

    QLabel* Label1;
    QProgressBar* pBar;
    QLabel* Image1;
    QLabel* laProduct;
    QLabel* laVersion;

public slots:
    void FormCreate(const QString& folder);

protected:
    // The splash window stays on top of every window: it steps aside as soon as a message or a
    // dialog of the start-up is shown, so that nothing waits for the user behind it.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace app
