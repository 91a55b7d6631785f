#include "bench/support/BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace benchsupport {

QString freshLocalDatabase()
{
    static QTemporaryDir dir;
    static int n = 0;
    const QString path = dir.path() + QStringLiteral("/bench_%1.fdb").arg(++n);
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(VOSTRIN_BENCH_TEMPLATE_FDB), path))
        throw std::runtime_error("cannot copy the template database (build it first)");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace benchsupport
