#pragma once

#include "platform/TextCodec.h"

#include <QString>
#include <QStringList>

namespace platform {

// A Windows ini file: "[Section]" lines, then "Key=Value" lines; section and key names are matched
// without regard to case, names and values are trimmed and a value in matching quotes loses them;
// lines starting with ";" are comments. Reads give the default for a missing file, section or key.
//
// The file is read once, when the object is made: as UTF-16 when it starts with a UTF-16 byte-order
// mark (as Windows editors save "Unicode" files), else as UTF-8 when its bytes are valid UTF-8, else
// as Windows-1250. Writes change the text in memory and save() puts it back in the encoding it was
// read in, with its mark (a new file is UTF-8). A write replaces the key's line where it stands and keeps every other
// line (comments, unknown keys, their order); a new key goes after the last key of its section, a
// new section at the end of the file.
class IniFile {
public:
    explicit IniFile(const QString& path);

    enum class Encoding { Utf8, Windows1250, Utf16LE, Utf16BE };

    const QString& fileName() const { return m_path; }
    // The encoding save() writes in.
    Encoding encoding() const { return m_encoding; }

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // A decimal number (or hexadecimal after "$" or "0x"); anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // A number that is not 0 is true, 0 is false; anything else gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Line breaks in a value become spaces (a value is one line).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value); // "1" or "0"

    bool isModified() const { return m_modified; }
    // Writes the file back when it was changed. False when it cannot be written (a read-only file,
    // a folder that cannot be made or written); the file on disk then stays as it was and
    // errorString() says why. The changes stay in memory, so a later save() may succeed.
    bool save();
    const QString& errorString() const { return m_error; }

private:
    struct Position {
        qsizetype sectionLine = -1; // the "[Section]" line
        qsizetype keyLine = -1;
        qsizetype lastLine = -1; // the section's last key line, else its header
    };
    Position locate(const QString& section, const QString& key) const;
    bool rawValue(const QString& section, const QString& key, QString* value) const;

    QString m_path;
    QStringList m_lines;
    QString m_newline = QStringLiteral("\n");
    Encoding m_encoding = Encoding::Utf8;
    bool m_bom = false;
    bool m_modified = false;
    QString m_error;
};

} // namespace platform
