#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

namespace platform {

// A scanner reached through SANE: the devices it finds, one of them opened, and pages acquired on a
// worker thread with progress and cancel. The user interface stays on its own thread; the page
// arrives through `finished`.
class Scanner : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString name;  // SANE's device name ("test:0")
        QString label; // vendor and model, as a list shows them
    };
    // What a scan asks of the device; each is set explicitly, an option the device lacks is skipped.
    struct Settings {
        QString mode = QStringLiteral("Color"); // "Color", "Gray" or "Lineart"
        int depth = 8;
        int resolution = 150;                   // dots per inch
        // The area in millimetres from the top left corner; a negative right or bottom edge means
        // as far as the device reaches.
        double left = 0, top = 0, right = -1, bottom = -1;
    };

    explicit Scanner(QObject* parent = nullptr);
    ~Scanner() override;

    // The devices SANE finds now; empty when there are none (or SANE cannot start).
    static std::vector<Device> devices();

    // Opens the device; false with lastError() when it cannot.
    bool open(const QString& deviceName);
    void close();
    bool isOpen() const;
    QString deviceName() const { return m_deviceName; }
    QString lastError() const { return m_lastError; }

    // Starts the scan of one page on a worker thread; false (and lastError()) when no device is open
    // or a scan is running. The end comes through `finished`.
    bool acquire(const Settings& settings);
    bool isScanning() const;
    // Asks the running scan to stop; it ends with `finished` and the text "Skanowanie przerwano".
    void cancel();
    // Scans one page on the calling thread; the empty image and lastError() on failure.
    QImage scan(const Settings& settings);

signals:
    void progress(int percent);
    // The page, or a null image with the reason.
    void finished(const QImage& image, const QString& error);

private:
    struct Handle;
    QImage read(const Settings& settings, QString& error);

    std::unique_ptr<Handle> m_handle;
    QString m_deviceName;
    QString m_lastError;
    QThread* m_worker = nullptr;
    std::atomic<bool> m_cancel{false};
    // Set by acquire, cleared by the worker just before it reports `finished`: a receiver may start
    // the next scan at once, while the worker thread is still ending.
    std::atomic<bool> m_scanning{false};
};

} // namespace platform
