#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace testsupport {

// SANE reads its configuration from a folder of the test program, once per process: either only
// the test backend, with one device "test:0" whose reads are cut into small pieces and slowed down
// a little (so that a scan can be cancelled half-way), or no backend at all. The backend ends its
// reading thread by asynchronous cancellation, which now and then left a lock of the C library taken
// (and the process hanging) when it struck the thread at work; the longer pause between reads makes
// the thread idle, and that rarer. The first call
// decides; it answers whether the configuration asked for is the one in effect. Call it before
// the first use of SANE in the program.
inline bool useSaneTestBackend(bool withDevice = true)
{
    static std::optional<bool> chosen;
    if (!chosen) {
        const QString folder = tempDir() + (withDevice ? QStringLiteral("/sane") : QStringLiteral("/sane_empty"));
        QDir().mkpath(folder);
        QFile dll(folder + QStringLiteral("/dll.conf"));
        dll.open(QIODevice::WriteOnly);
        if (withDevice) {
            dll.write("test\n");
            QFile test(folder + QStringLiteral("/test.conf"));
            test.open(QIODevice::WriteOnly);
            test.write("number_of_devices 1\nread-limit true\nread-limit-size 4096\nread-delay true\nread-delay-duration 2000\n");
        }
        qputenv("SANE_CONFIG_DIR", folder.toLocal8Bit());
        chosen = withDevice;
    }
    return *chosen == withDevice;
}

} // namespace testsupport
