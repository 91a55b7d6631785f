#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class SessionState;

// "Logowanie do systemu VOSTRIN": the user name and password of a regional office's login. A good
// login opens the session and closes the window; a failed one leaves it open for another try.
class TfmLogowanie : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogowanie(SessionState& session, QWidget* parent = nullptr);

    QLabel* ProgramIcon;
    QLabel* Version;
    QLabel* Label3;
    QLabel* Label1;
    QLineEdit* Login;
    QLabel* Label2;
    QLineEdit* Password;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape does not close the window: only a login or "Zakończ pracę"

private:
    SessionState& m_session;
};

inline const QString LoginCaption = QStringLiteral("Logowanie do systemu VOSTRIN");

} // namespace app
