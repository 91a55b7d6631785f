/*
 * Stands in for the user at a window: calls that would wait for a click are recorded and answered
 * at once. A question takes the front of the answer queue and a dialog the front of the script
 * queue, each falling back to its default once the queue is empty. Messages, questions and dialogs
 * also end the read snapshots, so the calling code meets the same break in its reads as at a real
 * modal window.
 */
#include "platform/ScriptedUiService.h"

#include "platform/FirebirdReads.h"

#include <QDialog>

namespace platform {

// A modal window waits for the clerk, as the program's would: the event loop goes idle, and the
// links' read snapshots end.
void ScriptedUiService::message(MessageKind kind, const QString& text, const QString& title)
{
    firebirdreads::endReadSnapshots();
    m_messages.push_back({kind, text, title});
}

bool ScriptedUiService::askYesNo(const QString& text, const QString& title)
{
    firebirdreads::endReadSnapshots();
    bool answer = m_defaultAnswer;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_questions.push_back({text, title.isEmpty() ? applicationTitle() : title, answer});
    return answer;
}

int ScriptedUiService::execDialog(QDialog& dialog)
{
    m_dialogs.append(dialog.objectName());
    DialogScript script = m_defaultDialogScript;
    // The script leaves the queue before it runs, so a dialog opened from inside it takes the next
    // queued script.
    if (!m_dialogScripts.empty()) {
        script = std::move(m_dialogScripts.front());
        m_dialogScripts.pop_front();
    }
    // Shown as exec() would show it, so that its show handlers run before the script.
    dialog.show();
    firebirdreads::endReadSnapshots();
    const int result = script ? script(dialog) : m_defaultDialogResult;
    // A script that clicked a button may have closed the dialog already. Then only the result is
    // stored, because done() would emit its signals a second time.
    if (dialog.isVisible())
        dialog.done(result);
    else
        dialog.setResult(result);
    return result;
}

void ScriptedUiService::setDefaultDialogScript(DialogScript script)
{
    m_defaultDialogScript = std::move(script);
}

bool ScriptedUiService::openWithDesktop(const QUrl& url, const OpenFailed& failed)
{
    // Recorded before the route is chosen, so the address is listed even when opening fails.
    m_urls.push_back(AbsoluteUrl(url));
    if (m_throughDesktop)
        return LaunchDesktopOpener(url, failed);
    return m_openUrlResult;
}

void ScriptedUiService::beep()
{
    ++m_beeps;
}

void ScriptedUiService::pushWaitCursor()
{
    ++m_waitDepth;
    ++m_waitCount;
}

void ScriptedUiService::popWaitCursor()
{
    // A pop without a push is ignored, which keeps the depth from going below zero.
    if (m_waitDepth > 0)
        --m_waitDepth;
}

void ScriptedUiService::queueAnswer(bool yes)
{
    m_answers.push_back(yes);
}

void ScriptedUiService::setDefaultAnswer(bool yes)
{
    m_defaultAnswer = yes;
}

void ScriptedUiService::queueDialogResult(int result)
{
    // Plain results and scripts share one queue and so keep their common order: after queueing
    // result 1 and then a script, the first dialog returns 1 and the second runs the script.
    m_dialogScripts.push_back([result](QDialog&) { return result; });
}

void ScriptedUiService::queueDialogScript(DialogScript script)
{
    m_dialogScripts.push_back(std::move(script));
}

void ScriptedUiService::setDefaultDialogResult(int result)
{
    m_defaultDialogResult = result;
}

void ScriptedUiService::setOpensThroughDesktop(bool on)
{
    m_throughDesktop = on;
}

void ScriptedUiService::setOpenUrlResult(bool result)
{
    m_openUrlResult = result;
}

QStringList ScriptedUiService::messageTexts() const
{
    QStringList texts;
    for (const Message& m : m_messages)
        texts.append(m.text);
    return texts;
}

QString ScriptedUiService::lastMessage() const
{
    return m_messages.empty() ? QString() : m_messages.back().text;
}

QStringList ScriptedUiService::questionTexts() const
{
    QStringList texts;
    for (const Question& q : m_questions)
        texts.append(q.text);
    return texts;
}

void ScriptedUiService::clearRecords()
{
    // The wait cursor's depth is not reset with the rest, since guards still open have their pops
    // to come.
    m_messages.clear();
    m_questions.clear();
    m_urls.clear();
    m_dialogs.clear();
    m_beeps = 0;
    m_waitCount = 0;
}

} // namespace platform
