// Pages from SANE's test backend through the scanner class, on the calling thread and on its
// worker with progress and cancel; and the JPEG encoder, whose files read back at the page's size.
#include "platform/Jpeg.h"
#include "platform/Scanner.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// Pixels across a length in millimetres at a resolution.
int pixels(double mm, int dpi)
{
    // The cast cuts off the fraction: 40 mm at 50 dpi is 78.74 and gives 78, 20 mm gives 39, and
    // 40 mm at 100 dpi gives 157. The device may round otherwise, hence the tolerance of one pixel
    // in the tests.
    return int(mm / 25.4 * dpi);
}

// Both scans go through one open scanner, so this also shows that a second scan with another mode
// and resolution needs no reopening.
TEST(Scanner, TheTestDeviceScansTheAskedAreaInGreyAndColour)
{
    testsupport::useSaneTestBackend();
    const auto devices = platform::Scanner::devices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front().name, QStringLiteral("test:0"));
    platform::Scanner scanner;
    ASSERT_TRUE(scanner.open(devices.front().name)) << scanner.lastError().toStdString();

    // Only the right and bottom edges are set, in millimetres; the left and top keep their
    // defaults.
    platform::Scanner::Settings grey;
    grey.mode = QStringLiteral("Gray");
    grey.resolution = 50;
    grey.right = 40;
    grey.bottom = 20;
    const QImage page = scanner.scan(grey);
    ASSERT_FALSE(page.isNull()) << scanner.lastError().toStdString();
    EXPECT_NEAR(page.width(), pixels(40, 50), 1);
    EXPECT_NEAR(page.height(), pixels(20, 50), 1);
    EXPECT_EQ(page.format(), QImage::Format_Grayscale8);

    // The copy keeps the area, so doubling the resolution should double the width in pixels.
    platform::Scanner::Settings colour = grey;
    colour.mode = QStringLiteral("Color");
    colour.resolution = 100;
    const QImage coloured = scanner.scan(colour);
    ASSERT_FALSE(coloured.isNull()) << scanner.lastError().toStdString();
    EXPECT_NEAR(coloured.width(), pixels(40, 100), 1);
    EXPECT_EQ(coloured.format(), QImage::Format_RGB888);
}

TEST(Scanner, AcquisitionRunsOnItsWorkerReportsProgressAndCanBeCancelled)
{
    testsupport::useSaneTestBackend();
    platform::Scanner scanner;
    ASSERT_TRUE(scanner.open(QStringLiteral("test:0"))) << scanner.lastError().toStdString();
    // Both spies are attached before the scan starts, so that no early signal is missed.
    QSignalSpy progress(&scanner, &platform::Scanner::progress);
    QSignalSpy finished(&scanner, &platform::Scanner::finished);
    platform::Scanner::Settings settings;
    settings.mode = QStringLiteral("Gray");
    settings.resolution = 75;
    ASSERT_TRUE(scanner.acquire(settings));
    EXPECT_FALSE(scanner.acquire(settings)); // one scan at a time
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)); // it may have come already
    // The finished signal carries the image first and the error text second.
    const QImage page = finished.at(0).at(0).value<QImage>();
    EXPECT_FALSE(page.isNull()) << finished.at(0).at(1).toString().toStdString();
    EXPECT_GT(progress.size(), 1);
    EXPECT_EQ(progress.last().at(0).toInt(), 100);

    // A large page, cancelled once its first lines have come (see SaneTestBackend.h).
    settings.resolution = 600;
    // Emptied before the next scan starts, so that the first entry below belongs to the cancelled
    // scan and not to the one before.
    finished.clear();
    progress.clear();
    ASSERT_TRUE(scanner.acquire(settings));
    // Waiting for the first progress makes sure that the cancel meets a scan already under way.
    ASSERT_TRUE(!progress.isEmpty() || progress.wait(60000));
    scanner.cancel();
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)); // it may have come already
    // A cancelled scan still ends with the finished signal, but with a null image and the reason
    // as its text.
    EXPECT_TRUE(finished.at(0).at(0).value<QImage>().isNull());
    EXPECT_EQ(finished.at(0).at(1).toString(), QStringLiteral("Skanowanie przerwano"));
}

TEST(Scanner, AMissingDeviceIsRefusedWithItsReason)
{
    testsupport::useSaneTestBackend();
    platform::Scanner scanner;
    EXPECT_FALSE(scanner.open(QStringLiteral("brak:0")));
    // Only the beginning is compared, as the rest of the message is the reason for the failure.
    EXPECT_TRUE(scanner.lastError().startsWith(QStringLiteral("Nie można otworzyć skanera brak:0")));
    // After the failed open no device is chosen: acquire returns false, scan returns a null image,
    // and the last error changes from the failed open to the missing choice.
    EXPECT_FALSE(scanner.acquire({}));
    EXPECT_TRUE(scanner.scan({}).isNull());
    EXPECT_EQ(scanner.lastError(), QStringLiteral("Nie wybrano skanera."));
}

TEST(Jpeg, PagesReadBackAtTheirSizeAndFailuresLeaveNoFile)
{
    // The gradient stays within a byte without wrapping: red reaches 119 * 2 = 238 and green 79 *
    // 3 = 237. Being smooth, it also loses little in compression.
    QImage colour(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 2, y * 3, 128));
    QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    for (const QImage& image : {colour, grey}) {
        const QByteArray jpeg = platform::encodeJpeg(image);
        // FF D8 is the marker every JPEG stream starts with.
        ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
        const QImage back = QImage::fromData(jpeg, "JPG");
        EXPECT_EQ(back.size(), image.size());
        EXPECT_EQ(back.isGrayscale(), image.isGrayscale());
        // Lossy, but close.
        const QColor a = image.pixelColor(60, 40), b = back.pixelColor(60, 40);
        // The middle pixel of the colour page is (120, 120, 128); the differences of its three
        // channels together must stay below 30.
        EXPECT_LT(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 30);
    }
    const QString file = testsupport::tempDir() + QStringLiteral("/strona.jpg");
    platform::writeJpeg(colour, file);
    EXPECT_EQ(QImage(file).size(), colour.size());

    EXPECT_THROW(platform::encodeJpeg(QImage()), std::runtime_error);
    // The folder "brak" is not created, so the file cannot be opened for writing and the call must
    // throw.
    const QString nowhere = testsupport::tempDir() + QStringLiteral("/brak/strona.jpg");
    EXPECT_THROW(platform::writeJpeg(colour, nowhere), std::runtime_error);
    EXPECT_FALSE(QFile::exists(nowhere));
}

} // namespace
