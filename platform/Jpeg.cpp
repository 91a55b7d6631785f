/*
 * Compresses an image in memory with libjpeg and can write the result to a file in one go. An
 * error inside libjpeg comes back through errorExit() to the setjmp() point and leaves from there
 * as a C++ exception thrown by fail(). writeJpeg() finishes the encoding before it goes near the
 * file, so an image that cannot be encoded does not touch it.
 */
#include "platform/Jpeg.h"
#include "platform/WholeFile.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace platform {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the
// encoder with the library's message.
struct ErrorManager {
    // Must stay the first member: errorExit() casts the pointer to pub that libjpeg holds back to
    // the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toUtf8().toStdString());
}

} // namespace

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        fail(QStringLiteral("Brak obrazu do zapisania w formacie JPEG."));
    const bool grey = image.isGrayscale();
    const QImage pixels = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);

    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor lives between here and the jump back.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        fail(QStringLiteral("Błąd kodowania obrazu JPEG: ") + QString::fromLocal8Bit(errors.message));
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(pixels.width());
    info.image_height = JDIMENSION(pixels.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space set beforehand and resets the quality, so it stands between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Asking for the address of each row skips the padding QImage puts at row ends: an RGB row
        // 5 pixels wide has 15 bytes but takes 16.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress(); the bytes are copied because
    // the buffer is freed next.
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

void writeJpeg(const QImage& image, const QString& path, int quality)
{
    const QByteArray bytes = encodeJpeg(image, quality);
    if (const QString reason = writeWholeFile(path, bytes); !reason.isEmpty())
        fail(fileNotSavedText(path, reason));
}

} // namespace platform
