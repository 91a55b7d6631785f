#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace platform {

// Baseline JPEG through libjpeg-turbo: the image in 8-bit RGB (a grey image as one channel),
// libjpeg's default quality unless another is given. Every failure throws std::runtime_error with
// a Polish text and leaves no file behind.
QByteArray encodeJpeg(const QImage& image, int quality = 75);
// Writes the JPEG to the file, replacing it whole.
void writeJpeg(const QImage& image, const QString& path, int quality = 75);

} // namespace platform
