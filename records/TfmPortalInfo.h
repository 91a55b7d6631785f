#pragma once

#include "platform/HttpClient.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {
class SessionState;
}
namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class Dataset;
}
namespace reg {
class TfmMain;
}

namespace records {

// The portal's answer to a reset: a short status code (shown to nobody), a new start password,
// or something else (a page of the server, a long or several-line text).
enum class PortalReply { Status, Password, Unusable };
PortalReply classifyPortalReply(const QString& reply);
// The reply without its line end.
QString portalReplyText(const QByteArray& body);

// The reset address of a member: the member number with "/" as "_", percent-encoded.
QString portalResetUrl(const QString& host, const QString& accessKey, const QString& nrIdent);

// The "SEX" mark of the letter: the upper-cased last letter of the member's names.
QString portalLetterSex(const QString& names);

// Prints the start-password letter from a template the user picks, through the main window's
// template engine over its report datasets; false when no engine is registered or the user cancels.
bool printPortalLetter(reg::TfmMain& main, const QString& names);

// "Portal internetowy TALV": the current member's portal account, its reset over HTTPS and the
// letter with the start password.
class TfmPortalInfo : public QDialog {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> canPrint;                    // a template engine is registered
        std::function<void(const QString& names)> print;   // prints the letter
    };

    TfmPortalInfo(data::TdmFib& fib, data::Tdb* central, app::SessionState& session, Host host,
                  QWidget* parent = nullptr);

    // The service's settings (tests give the authority of their own certificate).
    platform::HttpOptions http;

    QLabel* edLogin;
    QLabel* edEmail;
    QLabel* edActive;
    QLabel* edLastLogin;
    QLineEdit* edPasswd;
    QCheckBox* cbZgoda1;
    QCheckBox* cbZgoda2;
    QCheckBox* cbZgoda3;
    QPushButton* bbOk;
    QPushButton* bbReset;
    QPushButton* bbPrint;

public slots:
    void FormShow();
    void FormClose();
    void bbOkClick() { accept(); }
    void bbResetClick();
    void bbPrintClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    platform::Dataset* memberDataSet() const;
    platform::Dataset* accountDataSet() const;
    void showInactive(const QString& password);
    void storePassword(const QString& password);

    data::TdmFib& m_fib;
    data::Tdb* m_central;
    app::SessionState& m_session;
    Host m_host;
};

inline const QString PortalAccessKey = QStringLiteral("a7e1f0b4d8c26e5f1a9b3c7d0e4f6a82");
inline const QString PortalResetQuestion = QStringLiteral("Czy chcesz utworzyć/zrestartować konto na portalu dla tej osoby?");
inline const QString PortalResetDoneText = QStringLiteral("Ustawiono nowe hasło, konto jest gotowe do aktywacji.");
inline const QString PortalPasswordNotStoredText =
    QStringLiteral("Nowe hasło ustawione na portalu nie zostało zapisane w bazie - zanotuj je z okna.");
inline const QString PortalNoConnectionText = QStringLiteral(
    "Brak połączenia z serwerem sprawdzania kartotek członków w bazie centralnej TALV!\nPrzyczyną może być problem z "
    "siecią Internet.");

} // namespace records
