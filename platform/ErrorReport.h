#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// One place where every exception that escapes an event handler ends: the user sees its message
// through the UI service and the program's log gets a line, and the program goes on. Database
// errors have already been written to error_db.log by their connection's error hook.
namespace platform {

// The text shown for an exception: a database error's Polish message, an exception's own text, or
// a general message when it has none.
QString exceptionMessage(const std::exception_ptr& error);
// The same for a caught exception. The standard library's own exceptions (no memory, a failed system
// call, a bad cast or access) carry its English words: the clerk reads Polish instead, and the log
// keeps the library's words.
QString exceptionText(const std::exception& error);

// The texts of the program's own faults (a dataset or a field the code names but does not have):
// the clerk reads that the program failed, and what it looked for.
QString programFaultText(const QString& what);
QString noDatasetText(const QString& dataset);
QString noFieldText(const QString& dataset, const QString& field);

// Reports the exception: shows its message as an error and writes it to the log. `where` names the
// handler for the log (an object name, a dataset). A database error the connection's error hook has
// shown already (DbErrorInfo::shownToUser) is only logged.
void reportException(const std::exception_ptr& error, const QString& where = {});

// Writes the exception to the log only: for a second failure while an earlier error is already on
// its way to the user.
void logException(const std::exception_ptr& error, const QString& where = {});

// Runs a handler's work and reports whatever it throws. True when it ran through.
bool runReported(const std::function<void()>& work, const QString& where = {});

class DbError;

// What a loop that writes or reads row by row does with a database error: true when the connection
// is gone, so the loop stops and leaves the error to its caller (the user has been told, once);
// false for a row the database refused, which the loop reports as its own and goes past.
bool stopsTheLoop(const std::exception& error);
// Shows a database error that ended a command, unless the user has been told of it already.
void showDbError(const DbError& error);

// Replaces the function that writes the log line (tests capture it; the default writes to the
// program's diagnostic output). Returns the one it replaces; an empty function restores the default.
using ErrorLogWriter = std::function<void(const QString& where, const QString& text)>;
ErrorLogWriter setErrorLogWriter(ErrorLogWriter writer);

// The application object of the program and the test programs: an exception that escapes the
// handling of any event (a click, a timer, a queued call) is reported as above instead of ending
// the program.
class ReportingApplication : public QApplication {
    Q_OBJECT
public:
    ReportingApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
