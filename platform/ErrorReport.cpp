/*
 * Turns exceptions into Polish text for the clerk and a fuller entry for the log. One that escapes
 * an event handler is caught in notify and passed on as an exception_ptr, which each step rethrows
 * when it needs the concrete type: for the text, for the log's extra line, and to see whether a
 * database error was already shown. The log entry is written before the message appears. The one
 * piece of changeable state is the log writer; while it is empty, entries go to Qt's critical
 * output.
 */
#include "platform/ErrorReport.h"

#include "platform/DbError.h"
#include "platform/UiService.h"

#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace platform {

namespace {

const char* const unknownErrorText = "Wystąpił nieoczekiwany błąd programu.";
const char* const outOfMemoryText =
    "Zabrakło pamięci operacyjnej. Zamknij inne okna lub programy i spróbuj ponownie.";
// %1: the system's error number.
const char* const systemFailureText = "Operacja systemu operacyjnego nie powiodła się (kod błędu %1).";

// The Polish text for an exception only the standard library throws; nothing for any other.
std::optional<QString> libraryExceptionText(const std::exception& error)
{
    // The casts match derived classes too: std::bad_array_new_length gets the memory text, and
    // std::filesystem::filesystem_error the one with the error number.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QString::fromUtf8(outOfMemoryText);
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return QString::fromUtf8(systemFailureText).arg(system->code().value());
    // A fault of the program the library found: its words mean nothing to the clerk.
    if (dynamic_cast<const std::bad_cast*>(&error) || dynamic_cast<const std::bad_typeid*>(&error)
        || dynamic_cast<const std::bad_optional_access*>(&error)
        || dynamic_cast<const std::bad_variant_access*>(&error) || dynamic_cast<const std::bad_function_call*>(&error)
        || dynamic_cast<const std::bad_weak_ptr*>(&error) || dynamic_cast<const std::bad_exception*>(&error)
        || dynamic_cast<const std::future_error*>(&error) || dynamic_cast<const std::regex_error*>(&error))
        return QString::fromUtf8(unknownErrorText);
    // An empty result sends exceptionText on to what() and keeps logException from adding a second
    // line.
    return std::nullopt;
}

ErrorLogWriter& logWriter()
{
    // Built on first use, so it is ready however early a caller comes. It starts empty, which
    // selects the qCritical branch in writeLog.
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

QString exceptionText(const std::exception& error)
{
    QString text;
    if (const auto* db = dynamic_cast<const DbError*>(&error))
        text = db->message();
    else if (const std::optional<QString> library = libraryExceptionText(error))
        text = *library;
    else
        text = QString::fromUtf8(error.what());
    // Trimming serves the blank test alone: a text of spaces becomes the general message, any
    // other comes back with its spaces.
    return text.trimmed().isEmpty() ? QString::fromUtf8(unknownErrorText) : text;
}

QString exceptionMessage(const std::exception_ptr& error)
{
    try {
        // The pointer must not be null here; logException and reportException check that before
        // they call.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionText(e);
    } catch (...) {
        // No text of its own.
        return QString::fromUtf8(unknownErrorText);
    }
}

QString programFaultText(const QString& what)
{
    return QStringLiteral("Błąd programu: ") + what;
}

QString noDatasetText(const QString& dataset)
{
    return programFaultText(QStringLiteral("brak zbioru danych %1.").arg(dataset));
}

QString noFieldText(const QString& dataset, const QString& field)
{
    // Both names go in with one arg call, so a "%2" inside the dataset's name is not taken for the
    // field's place.
    return programFaultText(dataset.isEmpty() ? QStringLiteral("brak pola %1.").arg(field)
                                              : QStringLiteral("zbiór danych %1 nie ma pola %2.").arg(dataset, field));
}

void logException(const std::exception_ptr& error, const QString& where)
{
    if (!error)
        return;
    QString logged = exceptionMessage(error);
    try {
        // Rethrown to pick the second line by type: the SQL statement for a database error, the
        // library's own words for an exception whose text was replaced. Handlers are tried in
        // order, so DbError must stay ahead of std::exception.
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        if (!e.info().statement.isEmpty())
            logged += QStringLiteral("\n") + e.info().statement;
    } catch (const std::exception& e) {
        // A library's own words, which the clerk read in Polish, stay in the log.
        if (const QString own = QString::fromUtf8(e.what()); libraryExceptionText(e) && !own.trimmed().isEmpty())
            logged += QStringLiteral("\n") + own;
    } catch (...) {
        // Any other exception is logged by its message alone.
    }
    writeLog(where, logged);
}

void reportException(const std::exception_ptr& error, const QString& where)
{
    if (!error)
        return;
    // Logged before the shownToUser test, so an error the user has already seen still leaves its
    // entry.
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
        // False means that the work threw, even when the error was only logged because the user
        // had seen it.
        reportException(std::current_exception(), where);
        return false;
    }
}

ErrorLogWriter setErrorLogWriter(ErrorLogWriter writer)
{
    // A moved-from std::function has no specified content, so the new writer must be assigned
    // before anything is logged.
    ErrorLogWriter previous = std::move(logWriter());
    logWriter() = std::move(writer);
    return previous;
}

bool stopsTheLoop(const std::exception& error)
{
    // An exception that is not a DbError gives false, so the loop goes past it as it does past a
    // refused row.
    const auto* db = dynamic_cast<const DbError*>(&error);
    return db && db->connectionLost();
}

void showDbError(const DbError& error)
{
    if (error.info().shownToUser)
        return;
    // Nothing is logged here; a caller that wants an entry calls logException itself.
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
        // Receivers that are not widgets, such as a QWindow, do not count as a user's action.
        if (const auto* widget = qobject_cast<const QWidget*>(receiver);
            widget && !qobject_cast<const QMessageBox*>(widget->window()))
            beginUserAction();
        break;
    default:
        break;
    }
    // The action is begun before delivery, so it already holds while the handler runs.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Gives the log a place such as "QPushButton okButton"; with no receiver it stays empty
        // and the default output says "an event handler".
        reportException(std::current_exception(),
                        receiver ? QString::fromLatin1(receiver->metaObject()->className()) + u' ' + receiver->objectName()
                                 : QString());
        return false;
    }
}

} // namespace platform
