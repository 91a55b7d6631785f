#pragma once

#include <QString>

#include <stdexcept>

// Messages kept in files: an e-mail file (.eml) unpacked into a folder of its own so that the
// editor can show it.
namespace output {

class SavedMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file of the message could not be written; what() is the clerk's message, with the system's reason.
class SavedMessageWriteError : public SavedMessageError {
public:
    using SavedMessageError::SavedMessageError;
};

// The folder "emails" beside the update files (the program's folder when it can be written, else
// the user's data folder); made when missing.
QString EmailsFolder();

// A part's file name made safe as a file in the folder: its base name only, without characters
// that cannot stand in a file name; empty when nothing is left.
QString SafePartFileName(const QString& name);

struct ImportedMessage {
    QString subject;  // decoded
    QString bodyFile; // "email.html" in the folder
};

// Unpacks an e-mail file into the folder (made when missing): every file part under its safe base
// name, the last text/html or text/plain part decoded by its charset with its "cid:" references
// pointing at those files, written as email.html in UTF-8 declaring so. A message without text
// gives an empty body. Throws SavedMessageError when the file is no MIME message, SavedMessageWriteError
// when a file cannot be written (the old file of that name then stays whole).
ImportedMessage ImportEmlFile(const QString& emlPath, const QString& folder);

} // namespace output
