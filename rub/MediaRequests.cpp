#include "rub/MediaRequests.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace rub {

namespace {

const QByteArray Delimiter = "-----------------------------256692860613396";
const QByteArray LineEnd = "\r\n";
const QByteArray IdPart = Delimiter + LineEnd + "Content-Disposition: form-data; name=\"id\"" + LineEnd + LineEnd;

QString writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QFile::remove(path);
        return QStringLiteral("Nie można zapisać pliku „%1”.").arg(path);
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
