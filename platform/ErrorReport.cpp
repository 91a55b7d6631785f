#include "platform/ErrorReport.h"

#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

namespace platform {

namespace {

const char* const unknownErrorText = "Wystąpił nieoczekiwany błąd programu.";

ErrorLogWriter& logWriter()
{
    static ErrorLogWriter writer;
    return writer;
}

void writeLog(const QString& where, const QString& text)
{
    if (const ErrorLogWriter& writer = logWriter()) {
        writer(where, text);
        return;
    }
    qCritical().noquote() << "Error in" << (where.isEmpty() ? QStringLiteral("an event handler") : where) << ':'
                          << text;
}

} // namespace

QString exceptionMessage(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        // No text of its own: the general message below.
    }
    return text.trimmed().isEmpty() ? QString::fromUtf8(unknownErrorText) : text;
}

void logException(const std::exception_ptr& error, const QString& where)
{
    if (!error)
        return;
    QString logged = exceptionMessage(error);
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        if (!e.info().statement.isEmpty())
            logged += QStringLiteral("\n") + e.info().statement;
    } catch (...) {
        // Any other exception is logged by its message alone.
    }
    writeLog(where, logged);
}

void reportException(const std::exception_ptr& error, const QString& where)
{
    if (!error)
        return;
    logException(error, where);
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        if (e.info().shownToUser)
            return;
    } catch (...) {
        // Every other exception is shown.
    }
    ui().error(exceptionMessage(error));
}

bool runReported(const std::function<void()>& work, const QString& where)
{
    try {
        work();
        return true;
    } catch (...) {
        reportException(std::current_exception(), where);
        return false;
    }
}

ErrorLogWriter setErrorLogWriter(ErrorLogWriter writer)
{
    ErrorLogWriter previous = std::move(logWriter());
    logWriter() = std::move(writer);
    return previous;
}

bool stopsTheLoop(const std::exception& error)
{
    const auto* db = dynamic_cast<const DbError*>(&error);
    return db && db->connectionLost();
}

void showDbError(const DbError& error)
{
    if (error.info().shownToUser)
        return;
    const QString text = error.message().trimmed();
    ui().error(text.isEmpty() ? QString::fromUtf8(unknownErrorText) : text);
}

ReportingApplication::ReportingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ReportingApplication::notify(QObject* receiver, QEvent* event)
{
    // A click or a key press on the program's windows begins what the user does next; one on a
    // message box (the OK of the message itself) does not.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
        if (const auto* widget = qobject_cast<const QWidget*>(receiver);
            widget && !qobject_cast<const QMessageBox*>(widget->window()))
            beginUserAction();
        break;
    default:
        break;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception(),
                        receiver ? QString::fromLatin1(receiver->metaObject()->className()) + u' ' + receiver->objectName()
                                 : QString());
        return false;
    }
}

} // namespace platform
