#include "bench/support/BenchSupport.h"

#include <QFile>
#include <QProcess>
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

QString cachedRegisterDatabase(int members)
{
    const QString path = QStringLiteral(VOSTRIN_BENCH_CACHE_DIR "/register_%1.fdb").arg(members);
    if (QFile::exists(path))
        return path;
    const QString work = path + QStringLiteral(".part");
    QFile::remove(work);
    if (!QFile::copy(QStringLiteral(VOSTRIN_BENCH_TEMPLATE_FDB), work))
        throw std::runtime_error("cannot copy the template database (build it first)");
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess fill;
    fill.setProcessChannelMode(QProcess::ForwardedChannels);
    fill.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(VOSTRIN_BENCH_SOURCE_DIR "/db/local/demo/fill"), work, QStringLiteral("--members"),
                QString::number(members)});
    if (!fill.waitForFinished(15 * 60 * 1000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0) {
        QFile::remove(work);
        throw std::runtime_error("db/local/demo/fill failed");
    }
    if (!QFile::rename(work, path))
        throw std::runtime_error("cannot keep the filled database in the build folder");
    return path;
}

} // namespace benchsupport
