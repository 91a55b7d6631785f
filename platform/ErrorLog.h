#pragma once

#include <QString>

// error_db.log: the text of the last database error, in the working folder, where it stays after
// the user has closed the error message. Each error replaces the file's content. Writing it never
// fails loudly: when the file cannot be written nothing happens, and the error goes on to its
// caller as it would without the log.
namespace platform::errorlog {

// "error_db.log"
QString fileName();
// The working folder the program was given; the log is written there (into the process's current
// folder until one is set, and again after an empty one).
void setFolder(const QString& folder);
// The log's path: fileName() in that folder.
QString filePath();

// An error of the local (Firebird) connection: the full message, then the line
// "IBMessage = <server text>", then "SQLMessage = <text of the SQL code>".
void writeLocalError(const QString& message, const QString& serverText, const QString& sqlCodeText);

// An error of the central connection: the exception's text (its inner messages on further lines).
void writeCentralError(const QString& text);

} // namespace platform::errorlog
