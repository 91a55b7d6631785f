/*
 * Lets desk processes meet through marker files in a shared folder, and prints their reports as
 * single flushed lines.
 */
#include "tests/support/Desks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace testsupport {

void sayLine(const QString& line)
{
    std::printf("%s\n", QString(line).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    std::fflush(stdout);
}

bool startTogether(const QString& folder, const QString& desk, int desks)
{
    QFile mark(folder + QStringLiteral("/ready-") + desk);
    if (!mark.open(QIODevice::WriteOnly))
        return false;
    mark.close();
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // This desk's own mark counts too. Marks stay behind, so each meeting needs a fresh
        // folder, or old ones count.
        if (QDir(folder).entryList({QStringLiteral("ready-*")}, QDir::Files).size() >= desks)
            return true;
        QThread::usleep(200);
    }
    return false;
}

} // namespace testsupport
