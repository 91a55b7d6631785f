#pragma once

#include "output/MailRecipients.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace app {
class TfmGuage;
}
namespace platform {
class Connection;
}
namespace reg {
struct MemberQuery;
}

namespace output {

class TfmHTMLEdit;

// What the e-mail window needs of the program.
struct EmailEnvironment {
    std::function<bool()> national;                     // the national office works on the central database
    std::function<platform::Connection*()> connection;  // the office's own database
    std::function<std::optional<reg::MemberQuery>()> memberQuery; // the main window's member list
    std::function<app::TfmGuage*()> guage;               // the progress window, may give nullptr
    std::function<QString()> emailsFolder;               // where e-mail files are unpacked
    QString caFile;                                      // certificate authorities for STARTTLS; empty: the system's
    int smtpTimeoutMs = 120000;
};

// The e-mail to every member of the member list: the subject, the body in the HTML editor, the
// attached files, the address kinds to use and a test sending to one address.
class TfmEMail : public QDialog {
    Q_OBJECT
public:
    explicit TfmEMail(EmailEnvironment environment, QWidget* parent = nullptr);

    static QString IdleCaption() { return QStringLiteral("Wysyłanie wiadomości e-mail"); }

    QCheckBox* cbDEmail;
    QCheckBox* cbKEmail;
    QCheckBox* cbPEmail;
    QLineEdit* edSubject;
    QCheckBox* cbTest;
    QLineEdit* edAddrTest;
    QListWidget* attsViewList;
    QStringList AttachmentPaths;
    QWidget* bodyPanel;
    TfmHTMLEdit* fmHTMLEdit;
    QPushButton* bbOk;
    QPushButton* bbCancel;
    QPushButton* bbAttach;
    QPushButton* bbClearAttach;
    QPushButton* bbSave;
    QPushButton* bbOpen;

public slots:
    void FormShow();
    void bbAttachClick();
    void bbClearAttachClick();
    void cbTestClick();
    void bbCancelClick();
    void bbOkClick();
    void bbSaveClick();
    void bbOpenClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The settings row of the office's database, by column name; nullopt when it cannot be read.
    std::optional<SettingsRow> settingsRow(QString* error);
    void addAttachment(const QString& path);
    void send();

    EmailEnvironment m_env;
    bool m_firstShow = true;
};

} // namespace output
