// The media server's request bodies byte for byte, and the preview window writing its request.
#include "rub/MediaRequests.h"
#include "rub/TfmMediaView.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a body that was
// never written shows up as a failed comparison and not as a crash.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both tests share this directory; mkpath also succeeds when it already exists, so calling this
// repeatedly is harmless.
QString folder()
{
    const QString dir = testsupport::tempDir() + QStringLiteral("/media");
    QDir().mkpath(dir);
    return dir;
}

TEST(MediaRequests, UploadBodyCarriesTheImageUnchanged)
{
    // The length of 8 is spelled out because the literal holds a zero byte, at which a plain
    // string constructor would stop. The mixed line ends and the 0xff byte would expose any text
    // conversion on the way.
    const QByteArray image("A\r\nB\nC\x00\xff", 8);
    const QString imagePath = folder() + QStringLiteral("/upload_tmp.jpg");
    QFile f(imagePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image);
    // Closed before the call, so that the buffered bytes are on disk when the image is read back.
    f.close();
    EXPECT_EQ(rub::WriteUploadBody(QStringLiteral("42"), imagePath, folder()), QString());
    EXPECT_EQ(readAll(folder() + QStringLiteral("/wgraj_.txt")),
              QByteArray("-----------------------------256692860613396\r\n"
                         "Content-Disposition: form-data; name=\"id\"\r\n"
                         "\r\n"
                         "42\r\n"
                         "-----------------------------256692860613396\r\n"
                         "Content-Disposition: form-data; name=\"datafile\"; filename=\"plik.jpg\"\r\n"
                         "Content-Type: image/jpeg\r\n"
                         "\r\n")
                  + image + "\r\n-----------------------------256692860613396--");

    // A missing image is reported and leaves no body behind.
    const QString failure = rub::WriteUploadBody(QStringLiteral("43"), folder() + QStringLiteral("/brak.jpg"), folder());
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Nie można odczytać obrazu"))) << failure.toStdString();
    // The successful call above left this file in the same folder, so its absence shows that the
    // failed call does not leave the previous upload's body to be sent again.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/wgraj_.txt")));
    // A folder that cannot be written is reported too.
    EXPECT_FALSE(rub::WriteDownloadRequest(1, folder() + QStringLiteral("/nie/ma")).isEmpty());
}

TEST(MediaRequests, PreviewWritesTheDownloadRequestOnShow)
{
    rub::TfmMediaView view;
    view.folder = folder();
    EXPECT_EQ(view.mediaId(), 0);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Dokument skanowany - podgląd"));
    // The folder and the id are both set before show(), because showing the window is what writes
    // the request.
    view.SetMediaId(7);
    view.show();
    EXPECT_EQ(readAll(folder() + QStringLiteral("/dawaj_.txt")),
              QByteArray("-----------------------------256692860613396\r\n"
                         "Content-Disposition: form-data; name=\"id\"\r\n"
                         "\r\n"
                         "7\r\n"
                         "-----------------------------256692860613396--"));
    // Nothing has answered the request, so the label must still be without a picture.
    EXPECT_TRUE(view.JvImage1->pixmap().isNull());
    view.findChild<QPushButton*>(QStringLiteral("bbClose"))->click();
    EXPECT_FALSE(view.isVisible());
}

} // namespace
