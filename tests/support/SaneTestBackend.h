#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// SANE reads its configuration from a folder of the test program: only the test backend, with one
// device "test:0", whose reads are cut into small pieces and slowed down a little, so that a scan
// can be cancelled half-way. Call it before the first use of SANE in the program.
inline void useSaneTestBackend()
{
    static const bool done = [] {
        const QString folder = tempDir() + QStringLiteral("/sane");
        QDir().mkpath(folder);
        QFile dll(folder + QStringLiteral("/dll.conf"));
        dll.open(QIODevice::WriteOnly);
        dll.write("test\n");
        QFile test(folder + QStringLiteral("/test.conf"));
        test.open(QIODevice::WriteOnly);
        test.write("number_of_devices 1\nread-limit true\nread-limit-size 4096\nread-delay true\nread-delay-duration 200\n");
        qputenv("SANE_CONFIG_DIR", folder.toLocal8Bit());
        return true;
    }();
    (void)done;
}

} // namespace testsupport
