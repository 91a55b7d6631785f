/*
 * Builds multipart bodies in memory and stores them as files in a work folder. Both bodies open
 * with the same id part; the upload adds the image as a second part, the download request closes
 * straight after the id. The two writers pass their bytes through one helper and hand its answer
 * on, so an empty text means success all the way up.
 */
#include "rub/MediaRequests.h"

#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace rub {

namespace {

// Already holds the two dashes that multipart puts before a boundary, so the boundary itself is
// this text without its first two characters.
const QByteArray Delimiter = "-----------------------------256692860613396";
const QByteArray LineEnd = "\r\n";
// Has to stay below the two constants it joins, since objects of one file are initialised in the
// order of their definition.
const QByteArray IdPart = Delimiter + LineEnd + "Content-Disposition: form-data; name=\"id\"" + LineEnd + LineEnd;

QString writeWhole(const QString& path, const QByteArray& bytes)
{
    // A body that cannot be written leaves none: an old one would name another document.
    if (const QString reason = platform::writeWholeFile(path, bytes); !reason.isEmpty()) {
        QFile::remove(path);
        return platform::fileNotSavedText(path, reason);
    }
    return {};
}

} // namespace

QString mediaWorkFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    return folder;
}

QByteArray uploadBody(const QString& identifier, const QByteArray& image)
{
    return IdPart + identifier.toLatin1() + LineEnd + Delimiter + LineEnd
        + "Content-Disposition: form-data; name=\"datafile\"; filename=\"plik.jpg\"" + LineEnd
        + "Content-Type: image/jpeg" + LineEnd + LineEnd + image + LineEnd + Delimiter + "--";
}

QByteArray downloadRequest(qint64 mediaId)
{
    return IdPart + QByteArray::number(mediaId) + LineEnd + Delimiter + "--";
}

QString WriteUploadBody(const QString& identifier, const QString& imagePath, const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("wgraj_.txt"));
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        // This return does not reach writeWhole, so the body of an earlier image has to be removed
        // here as well.
        QFile::remove(path);
        return QStringLiteral("Nie można odczytać obrazu „%1”.").arg(imagePath);
    }
    return writeWhole(path, uploadBody(identifier, image.readAll()));
}

QString WriteDownloadRequest(qint64 mediaId, const QString& folder)
{
    return writeWhole(QDir(folder).filePath(QStringLiteral("dawaj_.txt")), downloadRequest(mediaId));
}

} // namespace rub
