#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Every file the program replaces is written through here: the new content goes into a temporary
// file beside the target, every write, the sync to disk and the close are checked, and only a file
// written whole takes the target's place (Qt's QSaveFile is not used: its commit() reports success
// after a failed final flush). On any failure the temporary file is dropped and the
// old file stays as it was; the reason given is the system's own ("Brak miejsca na urządzeniu").
namespace platform {

class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString& path);
    // A writer left without commit() drops what it wrote; the old file stays.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    bool open();
    // False once any write has failed; later writes then do nothing.
    bool write(QByteArrayView bytes);
    // Flushes, syncs and checks, then puts the file in place. False, with the old file whole, when
    // anything failed on the way.
    bool commit();
    // Drops what was written; the old file stays.
    void cancel();

    bool failed() const { return !m_error.isEmpty(); }
    // The system's reason for the first failure, empty while nothing failed.
    const QString& errorString() const { return m_error; }
    const QString& path() const { return m_path; }
    // The bytes written so far.
    qint64 size() const { return m_written; }

private:
    void fail(const QString& reason);
    void failWithErrno();
    bool writeOut(const char* data, qsizetype size);
    bool flushBuffer();
    void dropTemporary();

    QString m_path;      // as given
    QString m_target;    // the file replaced: the one a symbolic link points at
    QString m_temporary; // beside the target while writing
    int m_fd = -1;
    QByteArray m_buffer;
    QString m_error;
    qint64 m_written = 0;
};

// A file that grows by entries, each on disk before the caller goes on: every write and the sync
// after it are checked, and an entry that could not be written whole is cut off again, so that the
// file ends with the last entry written whole. The reason given is the system's own.
class AppendingFile {
public:
    explicit AppendingFile(const QString& path);
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // Makes the file, which must not exist yet (errno EEXIST then). Empty on success, else the reason.
    QString create();
    // Adds the bytes at the end and syncs them to disk. Empty on success, else the system's reason;
    // the file then holds what it held before.
    QString append(QByteArrayView bytes);
    // The file stays as written.
    void close();

    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0; // the bytes written whole
};

// Writes the bytes as the whole new content of the file. Returns an empty text on success, else the
// system's reason; the old file then stays as it was.
QString writeWholeFile(const QString& path, QByteArrayView bytes);

// The clerk's message for a file that could not be written: "Nie można zapisać pliku …: …".
QString fileNotSavedText(const QString& path, const QString& reason);

} // namespace platform

class QImage;

namespace platform {

// Writes the image in the format ("PNG", "BMP", "TIFF", "JPEG") through writeWholeFile(): encoded in
// memory first and read back, so that a format the image cannot be written in, or an encoder that
// leaves a cut file, is refused before the old file is touched. Returns an empty text on success,
// else the reason.
QString writeWholeImage(const QImage& image, const QString& path, const char* format);

} // namespace platform
