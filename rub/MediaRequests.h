#pragma once

#include <QByteArray>
#include <QString>

namespace rub {

// The request bodies of the media server (multipart/form-data with CR LF line ends and no line end
// after the closing delimiter): the upload of a stored page, `wgraj_.txt`, and the download request
// of a stored document, `dawaj_.txt`. Nothing in the program sends them.

// The folder they are written to: the user's configuration folder, the writable stand-in for the
// program's own folder.
QString mediaWorkFolder();

QByteArray uploadBody(const QString& identifier, const QByteArray& image);
QByteArray downloadRequest(qint64 mediaId);

// Writes `wgraj_.txt` in `folder` with the image file copied as it is, replacing the file whole.
// Returns an empty text on success, else the Polish reason; a missing image or a failed write
// leaves no body.
QString WriteUploadBody(const QString& identifier, const QString& imagePath, const QString& folder = mediaWorkFolder());
// Writes `dawaj_.txt` in `folder`; the reason when it cannot, else empty.
QString WriteDownloadRequest(qint64 mediaId, const QString& folder = mediaWorkFolder());

} // namespace rub
