#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace app {

// The splash window shown while the program starts: the program's name, its version and a bar
// that the start-up steps move on.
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
};

} // namespace app
