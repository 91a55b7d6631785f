/*
 * Drives a scanner through SANE: lists the devices, opens one and reads a page into a QImage.
 * scan() reads on the calling thread and acquire() on a worker thread that reports through
 * finished(); both go through read(), which sets the options, collects the frames and hands them
 * to toImage(). A device must be open before either is called. The worker uses the handle and the
 * flags m_cancel and m_scanning of this object, so close() and the destructor cancel and wait for
 * it before the handle goes.
 */
#include "platform/Scanner.h"

#include <QPointer>
#include <QThread>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {

// SANE is started once for the process, on first use, and ended with it.
bool saneStarted()
{
    // Initialised once, even with several threads asking. A failure is kept too: SANE is not tried
    // again in this process, and the exit handler is registered only after a success.
    static const bool started = [] {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return false;
        std::atexit([] { sane_exit(); });
        return true;
    }();
    return started;
}

QString statusText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

// Sets the named option when the device has it active and settable; a text, or a number (whole or
// fixed-point as the option is). A negative number means the top of the option's range.
void setOption(SANE_Handle h, const char* name, const QVariant& value)
{
    // Option 0 of a SANE device holds the number of its options, itself included, so the search
    // starts at 1.
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d || !d->name || std::strcmp(d->name, name) != 0)
            continue;
        if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
            return;
        if (d->type == SANE_TYPE_STRING) {
            QByteArray text = value.toString().toLocal8Bit();
            // SANE takes a text option as a buffer of d->size bytes, so a shorter text is filled
            // up with zeros; a longer one still gets its terminator.
            text.resize(std::max<qsizetype>(d->size, text.size() + 1), '\0');
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) {
            const double wanted = value.toDouble();
            // Fixed-point words count 1/65536: 1.5 is sent as 98304.
            SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(wanted) : SANE_Word(wanted);
            if (wanted < 0 && d->constraint_type == SANE_CONSTRAINT_RANGE)
                word = d->constraint.range->max;
            // The result is not looked at: when the device refuses the value, the scan goes on
            // without it.
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, &word, nullptr);
        }
        return;
    }
}

// The page from SANE's frames: grey or colour at 1, 8 or 16 bits.
QImage toImage(const SANE_Parameters& p, const std::vector<QByteArray>& frames, bool threePass)
{
    const int width = p.pixels_per_line;
    const int bpl = p.bytes_per_line;
    if (width <= 0 || bpl <= 0 || frames.empty())
        return {};
    // Taken from the data received, since SANE may not know the number of lines in advance. An
    // incomplete last line is dropped.
    const int height = int(frames[0].size() / bpl);
    if (height <= 0)
        return {};
    const bool colour = threePass || p.format == SANE_FRAME_RGB;
    if (p.depth == 1 && !colour) {
        QImage image(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // SANE: a set bit is black
        // Copied line by line because QImage pads its lines to four bytes and the device may pad
        // its own differently. Only the bytes holding pixels are taken: 10 pixels need 2.
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), frames[0].constData() + qsizetype(y) * bpl, size_t((width + 7) / 8));
        return image;
    }
    // A sample at (x, channel) of a line, reduced to 8 bits.
    auto sample = [&](const QByteArray& frame, int y, int index) -> uchar {
        const uchar* line = reinterpret_cast<const uchar*>(frame.constData()) + qsizetype(y) * bpl;
        if (p.depth == 16) {
            quint16 v;
            std::memcpy(&v, line + 2 * index, 2);
            // SANE gives 16-bit samples in the machine's byte order, so the shift keeps the high
            // byte: 0xABCD becomes 0xAB.
            return uchar(v >> 8);
        }
        return line[index];
    };
    QImage image(width, height, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        // A grey frame has one sample per pixel, a single colour frame three side by side: the
        // green of pixel 2 is at index 3 * 2 + 1 = 7.
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!colour)
                out[x] = sample(frames[0], y, x);
            else if (threePass)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = y < frames[size_t(c)].size() / bpl ? sample(frames[size_t(c)], y, x) : 0;
            else
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = sample(frames[0], y, 3 * x + c);
        }
    }
    return image;
}

} // namespace

// Does not close the device when destroyed; close() calls sane_close before it drops this.
struct Scanner::Handle {
    SANE_Handle h = nullptr;
};

Scanner::Scanner(QObject* parent) : QObject(parent)
{
}

Scanner::~Scanner()
{
    cancel();
    if (m_worker)
        m_worker->wait();
    close();
}

std::vector<Scanner::Device> Scanner::devices()
{
    std::vector<Device> out;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network scanners too, not only those attached to this machine.
    if (!saneStarted() || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return out;
    // The list ends with a null pointer and belongs to SANE, so its texts are copied.
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        const QString label = (QString::fromLocal8Bit(d->vendor) + QLatin1Char(' ') + QString::fromLocal8Bit(d->model)).trimmed();
        out.push_back({QString::fromLocal8Bit(d->name), label.isEmpty() ? QString::fromLocal8Bit(d->name) : label});
    }
    return out;
}

bool Scanner::open(const QString& deviceName)
{
    // The former device is closed first, so after a failed open no device is open.
    close();
    if (!saneStarted()) {
        m_lastError = QStringLiteral("Nie można uruchomić obsługi skanerów (SANE).");
        return false;
    }
    SANE_Handle h = nullptr;
    const SANE_Status status = sane_open(deviceName.toLocal8Bit().constData(), &h);
    if (status != SANE_STATUS_GOOD) {
        m_lastError = QStringLiteral("Nie można otworzyć skanera %1: %2").arg(deviceName, statusText(status));
        return false;
    }
    m_handle = std::make_unique<Handle>();
    m_handle->h = h;
    m_deviceName = deviceName;
    m_lastError.clear();
    return true;
}

void Scanner::close()
{
    if (m_worker) {
        cancel();
        // Blocks until the worker has left read(); closing the handle earlier would take it away
        // from a running sane_read.
        m_worker->wait();
    }
    if (m_handle && m_handle->h)
        sane_close(m_handle->h);
    m_handle.reset();
    m_deviceName.clear();
}

bool Scanner::isOpen() const
{
    return m_handle && m_handle->h;
}

bool Scanner::isScanning() const
{
    return m_scanning;
}

void Scanner::cancel()
{
    // Only sets the flag; read() looks at it before each block. scan() and acquire() clear it when
    // they start, so a cancel made before them has no effect.
    m_cancel = true;
}

QImage Scanner::scan(const Settings& settings)
{
    QString error;
    m_cancel = false;
    QImage image = read(settings, error);
    // An empty error after a good scan also clears the former one.
    m_lastError = error;
    return image;
}

bool Scanner::acquire(const Settings& settings)
{
    if (!isOpen()) {
        m_lastError = QStringLiteral("Nie wybrano skanera.");
        return false;
    }
    if (isScanning()) {
        m_lastError = QStringLiteral("Skanowanie już trwa.");
        return false;
    }
    // m_scanning turns false before the worker's thread has ended, so a finished scan may still
    // have a thread to wait for.
    if (m_worker)
        m_worker->wait();
    m_cancel = false;
    // Set here, not in the worker, so that a second acquire() is refused at once.
    m_scanning = true;
    m_worker = QThread::create([this, settings] {
        QString error;
        // The error stays local and travels with the signal; m_lastError is not written from the
        // worker.
        const QImage image = read(settings, error);
        // Cleared before the signal, so a receiver of finished() may start the next scan.
        m_scanning = false;
        // Delivered on the receivers' own threads.
        emit finished(image, error);
    });
    connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
    // The old thread may be destroyed after a new one took its place; the comparison keeps the new
    // pointer from being cleared.
    connect(m_worker, &QObject::destroyed, this, [this, worker = m_worker] {
        if (m_worker == worker)
            m_worker = nullptr;
    });
    m_worker->start();
    return true;
}

QImage Scanner::read(const Settings& settings, QString& error)
{
    if (!isOpen()) {
        error = QStringLiteral("Nie wybrano skanera.");
        return {};
    }
    SANE_Handle h = m_handle->h;
    // The mode goes first, as a device may change its other options with it; setOption asks for
    // the descriptors anew on each call.
    setOption(h, SANE_NAME_SCAN_MODE, settings.mode);
    setOption(h, SANE_NAME_BIT_DEPTH, settings.depth);
    setOption(h, SANE_NAME_SCAN_RESOLUTION, settings.resolution);
    setOption(h, SANE_NAME_SCAN_TL_X, settings.left);
    setOption(h, SANE_NAME_SCAN_TL_Y, settings.top);
    setOption(h, SANE_NAME_SCAN_BR_X, settings.right);
    setOption(h, SANE_NAME_SCAN_BR_Y, settings.bottom);

    std::vector<QByteArray> frames;
    SANE_Parameters p{};
    bool threePass = false;
    std::vector<SANE_Byte> buffer(64 * 1024);
    // Each frame needs its own sane_start. A device that sends red, green and blue separately
    // takes three rounds; the limit of three also ends the loop if last_frame is never set.
    for (bool last = false; !last;) {
        SANE_Status status = sane_start(h);
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(h);
            error = QStringLiteral("Błąd skanowania: %1").arg(statusText(status));
            return {};
        }
        // Asked after sane_start, as SANE's values are only an estimate before it.
        if ((status = sane_get_parameters(h, &p)) != SANE_STATUS_GOOD) {
            sane_cancel(h);
            error = QStringLiteral("Błąd skanowania: %1").arg(statusText(status));
            return {};
        }
        threePass = threePass || p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
        QByteArray frame;
        // Zero when the number of lines is not known; no progress is then reported.
        const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : 0;
        for (;;) {
            if (m_cancel) {
                sane_cancel(h);
                error = QStringLiteral("Skanowanie przerwano");
                return {};
            }
            SANE_Int got = 0;
            status = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
            // Ends this frame, not necessarily the page.
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD) {
                sane_cancel(h);
                error = QStringLiteral("Błąd skanowania: %1").arg(statusText(status));
                return {};
            }
            frame.append(reinterpret_cast<const char*>(buffer.data()), got);
            // Counts within the current frame, so it starts over with each pass. Capped at 100 in
            // case more data comes than announced.
            if (expected > 0)
                emit progress(int(std::min<qint64>(100, frame.size() * 100 / expected)));
        }
        frames.push_back(frame);
        last = p.last_frame || frames.size() >= 3;
    }
    sane_cancel(h); // ends the scan as SANE asks
    QImage image = toImage(p, frames, threePass);
    // toImage() gives a null image when not even one full line came, and that is reported as an
    // error.
    if (image.isNull())
        error = QStringLiteral("Skaner nie przekazał obrazu.");
    return image;
}

} // namespace platform
