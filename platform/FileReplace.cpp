/*
 * Swaps a finished temporary file into its target's place, first giving it the permissions the
 * target should end up with.
 */
#include "platform/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace platform {

mode_t defaultFileMode()
{
    // Linux reports the umask without changing it; elsewhere set it and put it back at once.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The mask is octal: "0022" leaves 0644 of 0666. A line that does not parse falls
                // through to the umask calls below.
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

QString replaceFile(const QString& temporary, const QString& target)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    struct stat existing {};
    const bool replacing = ::stat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = replacing ? (existing.st_mode & 07777) : defaultFileMode();
    // The mode is set before the rename, so the target never appears with the temporary file's
    // private mode. If chmod fails, the rename is not tried and errno still holds chmod's reason.
    if (::chmod(from.constData(), mode) != 0 || std::rename(from.constData(), to.constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

} // namespace platform
