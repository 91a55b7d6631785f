#pragma once

#include "platform/UiService.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace platform {

// The UI service of tests: records every message, question, opened address, modal dialog and wait
// cursor, and answers questions and dialogs from prepared queues, falling back to defaults (questions
// "no", dialogs rejected). Nothing it does waits for a user.
class ScriptedUiService : public UiService {
public:
    struct Message {
        MessageKind kind;
        QString text;
        QString title; // as given; empty means the application title
    };
    struct Question {
        QString text;
        QString title; // as shown: the application title when none was given
        bool answer;
    };
    // Runs on the shown dialog in place of its modal loop (fill controls, click buttons) and
    // returns the dialog's result; a dialog the script leaves open is then closed with that result.
    using DialogScript = std::function<int(QDialog&)>;

    void message(MessageKind kind, const QString& text, const QString& title = {}) override;
    bool askYesNo(const QString& text, const QString& title = {}) override;
    int execDialog(QDialog& dialog) override;
    // Records the address (a local file's absolute) and answers as setOpenUrlResult says, or hands it
    // to the desktop's opener after setOpensThroughDesktop.
    bool openWithDesktop(const QUrl& url, const OpenFailed& failed) override;
    void beep() override;
    void pushWaitCursor() override;
    void popWaitCursor() override;

    // Prepared answers, taken in order; when the queue is empty the default answers.
    void queueAnswer(bool yes);
    void setDefaultAnswer(bool yes);
    void queueDialogResult(int result);
    void queueDialogScript(DialogScript script);
    void setDefaultDialogResult(int result);
    // Runs on every dialog that no queued script is left for (a test that looks at each dialog the
    // program opens); none: the dialog is closed with the default result.
    void setDefaultDialogScript(DialogScript script);
    void setOpenUrlResult(bool result);
    // Addresses go to the real opener found on PATH (a test's fake xdg-open), which answers.
    void setOpensThroughDesktop(bool on);

    const std::vector<Message>& messages() const { return m_messages; }
    QStringList messageTexts() const;
    QString lastMessage() const; // empty when none was shown
    const std::vector<Question>& questions() const { return m_questions; }
    QStringList questionTexts() const;
    const std::vector<QUrl>& openedUrls() const { return m_urls; }
    // The objectName of every dialog executed, in order.
    const QStringList& dialogs() const { return m_dialogs; }
    int beeps() const { return m_beeps; }
    int waitCursorDepth() const { return m_waitDepth; }
    int waitCursorCount() const { return m_waitCount; } // guards begun so far
    // Forgets what was recorded (prepared answers stay).
    void clearRecords();

private:
    std::vector<Message> m_messages;
    std::vector<Question> m_questions;
    std::vector<QUrl> m_urls;
    QStringList m_dialogs;
    std::deque<bool> m_answers;
    std::deque<DialogScript> m_dialogScripts;
    DialogScript m_defaultDialogScript;
    bool m_defaultAnswer = false;
    int m_defaultDialogResult = 0; // QDialog::Rejected
    bool m_openUrlResult = true;
    bool m_throughDesktop = false;
    int m_beeps = 0;
    int m_waitDepth = 0;
    int m_waitCount = 0;
};

} // namespace platform
