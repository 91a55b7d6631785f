/*
 * Builds new content under a temporary name and hands it to replaceFile() once it is written,
 * synced and closed; a second type appends entries to a file it creates. WholeFileWriter needs
 * open(), write() and commit() in that order, and the first failure, kept in m_error, stops the
 * later steps. In both types an m_fd of -1 means not open. writeWholeImage() checks the encoded
 * image in memory, then goes through writeWholeFile(), which drives one writer.
 */
#include "platform/WholeFile.h"
#include "platform/FileReplace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cstring>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr qsizetype BufferSize = 64 * 1024;

} // namespace

WholeFileWriter::WholeFileWriter(const QString& path)
    : m_path(path)
    , m_target(path)
{
}

WholeFileWriter::~WholeFileWriter()
{
    cancel();
}

void WholeFileWriter::fail(const QString& reason)
{
    // The first reason stays. failed() tests m_error for text, so an empty reason gets a general
    // one; otherwise the failure would pass as success.
    if (m_error.isEmpty())
        m_error = reason.isEmpty() ? QStringLiteral("błąd zapisu") : reason;
}

void WholeFileWriter::failWithErrno()
{
    fail(systemReason(errno));
}

bool WholeFileWriter::open()
{
    if (m_fd >= 0 || failed())
        return !failed();
    const QFileInfo info(m_path);
    // A link is kept: the file it points at is the one replaced.
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        m_target = info.symLinkTarget();
    const QByteArray target = QFile::encodeName(m_target);
    // Replacing a file by name needs rights to its folder, not to the file, so a write-protected
    // target is refused here. A target that does not exist yet passes.
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0) {
        failWithErrno();
        return false;
    }
    if (QFileInfo(m_target).isDir()) {
        fail(systemReason(EISDIR));
        return false;
    }
    // mkostemp() overwrites the six X in place with a unique ending, so name holds the real file
    // name afterwards.
    QByteArray name = target + ".XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        failWithErrno();
        return false;
    }
    m_temporary = QFile::decodeName(name);
    return true;
}

bool WholeFileWriter::writeOut(const char* data, qsizetype size)
{
    // write() may take fewer bytes than asked: if it takes 60 of 100, the next round sends the
    // other 40. An interrupted call is repeated.
    while (size > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno();
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

bool WholeFileWriter::flushBuffer()
{
    const bool ok = writeOut(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

bool WholeFileWriter::write(QByteArrayView bytes)
{
    if (failed())
        return false;
    if (m_fd < 0) {
        fail(QStringLiteral("plik nie jest otwarty"));
        return false;
    }
    m_written += bytes.size();
    // With 60000 bytes buffered, 10000 more would exceed 65536, so the 60000 go out first and the
    // 10000 are buffered. A piece of 65536 or more skips the buffer, but only after the flush,
    // which keeps the bytes in order.
    if (m_buffer.size() + bytes.size() <= BufferSize) {
        m_buffer.append(bytes);
        return true;
    }
    if (!flushBuffer())
        return false;
    if (bytes.size() >= BufferSize)
        return writeOut(bytes.data(), bytes.size());
    m_buffer.append(bytes);
    return true;
}

bool WholeFileWriter::commit()
{
    if (m_fd < 0) {
        fail(QStringLiteral("plik nie jest otwarty"));
        return false;
    }
    // EINVAL and EROFS mean that the file does not support syncing, so they do not count as
    // failures.
    if (!failed() && flushBuffer() && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        failWithErrno();
    // The descriptor is given up before the close, so cancel() cannot close it again even when
    // close() reports an error.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && !failed())
        failWithErrno();
    if (!failed()) {
        if (const QString reason = replaceFile(m_temporary, m_target); !reason.isEmpty())
            fail(reason);
        else
            m_temporary.clear();
    }
    dropTemporary();
    return !failed();
}

void WholeFileWriter::dropTemporary()
{
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

void WholeFileWriter::cancel()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    m_buffer.clear();
    dropTemporary();
}

QString writeWholeFile(const QString& path, QByteArrayView bytes)
{
    WholeFileWriter file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return {};
    return file.errorString();
}

AppendingFile::AppendingFile(const QString& path)
    : m_path(path)
{
}

AppendingFile::~AppendingFile()
{
    close();
}

QString AppendingFile::create()
{
    if (m_fd >= 0)
        return QStringLiteral("plik jest już otwarty");
    // O_APPEND puts each write at the current end, so after the ftruncate() in append() the next
    // entry leaves no gap.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return systemReason(errno);
    m_size = 0;
    return {};
}

QString AppendingFile::append(QByteArrayView bytes)
{
    if (m_fd < 0)
        return QStringLiteral("plik nie jest otwarty");
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    // Keeps the errno of the failure, which ftruncate() below may change.
    int error = 0;
    while (left > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += done;
        left -= done;
    }
    if (error == 0 && ::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (error != 0) {
        // What part of the entry reached the file goes again: the next entry starts on a whole one.
        (void)::ftruncate(m_fd, m_size);
        return systemReason(error);
    }
    // Grows only after the sync. With 300 bytes stored and a 100-byte entry failing after 40, the
    // file is cut from 340 back to 300.
    m_size += bytes.size();
    return {};
}

void AppendingFile::close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

QString writeWholeImage(const QImage& image, const QString& path, const char* format)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (image.isNull() || !writer.write(image))
            return writer.error() == QImageWriter::UnsupportedFormatError || image.isNull()
                ? QStringLiteral("obrazu nie można zapisać w formacie %1").arg(QString::fromLatin1(format))
                : writer.errorString();
    }
    // Some encoders report success over a short file: what is written must read back whole.
    QBuffer written(&bytes);
    written.open(QIODevice::ReadOnly);
    QImageReader reader(&written, format);
    const QImage back = reader.read();
    // Sizes are compared, not pixels, which a lossy format such as JPEG changes.
    if (back.isNull() || back.size() != image.size())
        return QStringLiteral("obrazu nie można zapisać w formacie %1").arg(QString::fromLatin1(format));
    return writeWholeFile(path, bytes);
}

QString fileNotSavedText(const QString& path, const QString& reason)
{
    // One arg() call fills both places, so a path containing %2 is not filled with the reason.
    return QStringLiteral("Nie można zapisać pliku %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace platform
