#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class SessionState;

// "Zmiana hasła": the logged-in user's new password, checked against the chamber's policy.
class TfmZmianaHasla : public QDialog {
    Q_OBJECT
public:
    explicit TfmZmianaHasla(SessionState& session, QWidget* parent = nullptr);

    QLineEdit* OldPasswd;
    QLineEdit* NewPasswd;
    QLineEdit* NewPasswd1;
    QPushButton* bbOk;
    QPushButton* bbAnuluj;

public slots:
    void FormShow();
    void bbOkClick();
    void bbAnulujClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SessionState& m_session;
};

} // namespace app
