/*
 * Holds an ini file as a list of text lines and answers reads and writes by searching that list,
 * so comments, blank lines and their order are kept. The constructor works out the encoding and
 * the line break, then splits the text into m_lines. Reads and writes both go through locate(),
 * whose line indexes hold only until the list next changes, so none is kept between calls. Writes
 * change m_lines and set m_modified; save() joins the lines, encodes them and hands the bytes to
 * writeWholeFile().
 */
#include "platform/IniFile.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <limits>

namespace platform {

namespace {

bool isComment(QStringView trimmed)
{
    return trimmed.startsWith(u';');
}

// The section name of a "[Name]" line, or a null string when the line is none.
QString sectionName(QStringView trimmed)
{
    if (!trimmed.startsWith(u'['))
        return {};
    QStringView name = trimmed.sliced(1);
    const qsizetype close = name.indexOf(u']');
    if (close >= 0)
        name = name.first(close);
    QString result = name.trimmed().toString();
    // An empty name, as in "[]", must come back empty but not null: locate() takes null for "not a
    // header" and would run on into the keys of the next section.
    return result.isNull() ? QStringLiteral("") : result;
}

// Splits a "Key=Value" line; false for a line without "=".
bool splitKey(QStringView line, QStringView* key, QStringView* value)
{
    // Only the first "=" splits, so "A=b=c" gives the key A and the value b=c.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.first(eq).trimmed();
    *value = line.sliced(eq + 1).trimmed();
    return true;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringConverter::Encoding utf16Converter(IniFile::Encoding encoding)
{
    return encoding == IniFile::Encoding::Utf16BE ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
}

// UTF-16 text after its byte-order mark.
QString utf16Decode(QByteArrayView bytes, IniFile::Encoding encoding)
{
    QStringDecoder decoder(utf16Converter(encoding), QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray utf16Encode(QStringView text, IniFile::Encoding encoding)
{
    const QByteArray mark = encoding == IniFile::Encoding::Utf16BE ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    QStringEncoder encoder(utf16Converter(encoding), QStringConverter::Flag::Stateless);
    return mark + QByteArray(encoder.encode(text));
}

} // namespace

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    QFile file(path);
    // With no file the object stays empty, with UTF-8 and "\n" as set in the class, and the first
    // write starts the content.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        m_encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        m_bom = true;
        text = utf16Decode(bytes.sliced(2), m_encoding);
    } else {
        m_bom = bytes.startsWith("\xEF\xBB\xBF");
        textcodec::Encoding used = textcodec::Encoding::Utf8;
        text = textcodec::decodeUtf8OrWindows1250(bytes, &used); // drops the mark
        m_encoding = used == textcodec::Encoding::Utf8 ? Encoding::Utf8 : Encoding::Windows1250;
    }
    // The first line break decides for the whole file, so a file with mixed breaks is saved with
    // that one kind throughout.
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak > 0 && text.at(firstBreak - 1) == u'\r')
        m_newline = QStringLiteral("\r\n");
    // One final break is taken off because split() would make an extra empty line of it; save()
    // puts it back.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    m_lines = text.split(u'\n');
    for (QString& line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
}

// Walks the lines once and stops at the next header after the match, so a later section of the
// same name is not searched. For the lines "[A]", "x=1", "", "[B]" a search for A gives
// sectionLine 0 and lastLine 1; a new key is then inserted at index 2, ahead of the blank line.
IniFile::Position IniFile::locate(const QString& section, const QString& key) const
{
    Position pos;
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QStringView line = QStringView(m_lines[i]).trimmed();
        if (line.isEmpty() || isComment(line))
            continue;
        const QString name = sectionName(line);
        if (!name.isNull()) {
            if (pos.sectionLine >= 0)
                break; // the end of the (first) matching section
            // lastLine starts at the header so that a key for an empty section lands right below
            // it.
            if (sameName(name, wantedSection))
                pos.sectionLine = pos.lastLine = i;
            continue;
        }
        if (pos.sectionLine < 0)
            continue;
        pos.lastLine = i;
        QStringView k, v;
        // The first of several equal keys wins. An empty key matches nothing, which lets
        // sectionExists() ask for the section alone.
        if (pos.keyLine < 0 && !wantedKey.isEmpty() && splitKey(line, &k, &v) && sameName(k, wantedKey))
            pos.keyLine = i;
    }
    return pos;
}

bool IniFile::rawValue(const QString& section, const QString& key, QString* value) const
{
    const Position pos = locate(section, key);
    if (pos.keyLine < 0)
        return false;
    QStringView k, v;
    splitKey(m_lines[pos.keyLine], &k, &v);
    // The size check keeps a lone quote from counting as both ends. Spaces inside the quotes stay,
    // since the trimming came before, and just one pair is removed.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    *value = v.toString();
    return true;
}

bool IniFile::sectionExists(const QString& section) const
{
    return locate(section, {}).sectionLine >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return locate(section, key).keyLine >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString value;
    return rawValue(section, key, &value) ? value : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    QString value;
    if (!rawValue(section, key, &value))
        return defaultValue;
    QStringView digits(value);
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.sliced(1);
    } else if (digits.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.sliced(2);
    }
    // The Qt conversions accept a sign and leading spaces themselves, so without this check "--5"
    // would pass as 5.
    if (digits.isEmpty() || digits.front() == u'+' || digits.front() == u'-' || digits.front().isSpace())
        return defaultValue;
    bool ok = false;
    if (base == 16) {
        // Hexadecimal is a 32-bit pattern: $FF000005 is a negative number.
        const uint bits = digits.toUInt(&ok, 16);
        if (!ok)
            return defaultValue;
        const int result = static_cast<int>(bits);
        return negative ? -result : result;
    }
    // Read in 64 bits because the sign is already off: the digits of "-2147483648" alone exceed an
    // int, though the signed number fits.
    const qlonglong number = digits.toLongLong(&ok, 10);
    const qlonglong signedNumber = negative ? -number : number;
    if (!ok || signedNumber < std::numeric_limits<int>::min() || signedNumber > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(signedNumber);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // The default goes through as 1 or 0, so a missing key or a text such as "yes" comes back as
    // that default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionTrimmed = section.trimmed();
    const QString keyTrimmed = key.trimmed();
    if (sectionTrimmed.isEmpty() || keyTrimmed.isEmpty())
        return;
    QString oneLine = value;
    // The pair goes first, so that a Windows line break becomes one space and not two.
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    oneLine.replace(u'\r', u' ');
    oneLine.replace(u'\n', u' ');

    const Position pos = locate(sectionTrimmed, keyTrimmed);
    if (pos.keyLine >= 0) {
        QStringView k, v;
        splitKey(m_lines[pos.keyLine], &k, &v);
        // The key keeps the spelling the file gave it.
        const QString line = k.toString() + u'=' + oneLine;
        // An identical line leaves m_modified alone, so writing back unchanged settings gives
        // save() nothing to do.
        if (line == m_lines[pos.keyLine])
            return;
        m_lines[pos.keyLine] = line;
    } else if (pos.sectionLine >= 0) {
        m_lines.insert(pos.lastLine + 1, keyTrimmed + u'=' + oneLine);
    } else {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!m_lines.isEmpty() && !m_lines.back().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + sectionTrimmed + u']');
        m_lines.append(keyTrimmed + u'=' + oneLine);
    }
    m_modified = true;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::save()
{
    m_error.clear();
    if (!m_modified)
        return true;
    const QFileInfo info(m_path);
    // A file marked read-only is left alone, also for a user whom the system would let write.
    if (info.exists() && !info.isFile()) {
        m_error = QStringLiteral("W miejscu pliku jest folder.");
        return false;
    }
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)) {
        m_error = QStringLiteral("Plik jest tylko do odczytu.");
        return false;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        m_error = QStringLiteral("Nie można utworzyć folderu pliku.");
        return false;
    }
    const QString text = m_lines.join(m_newline) + m_newline;
    // A file read as Windows-1250 stays so unless a value needs a letter it cannot hold; it then
    // becomes UTF-8 rather than lose the letter.
    if (m_encoding == Encoding::Windows1250 && !textcodec::isRepresentableInWindows1250(text))
        m_encoding = Encoding::Utf8;
    QByteArray bytes;
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        bytes = utf16Encode(text, m_encoding);
    } else {
        bytes = textcodec::encode(text, m_encoding == Encoding::Utf8 ? textcodec::Encoding::Utf8 : textcodec::Encoding::Windows1250);
        if (m_bom && m_encoding == Encoding::Utf8)
            bytes.prepend("\xEF\xBB\xBF");
    }

    if (const QString reason = writeWholeFile(m_path, bytes); !reason.isEmpty()) {
        m_error = reason;
        return false;
    }
    // Cleared only once the bytes are written, so after a failure save() can be called again with
    // the same changes.
    m_modified = false;
    return true;
}

} // namespace platform
