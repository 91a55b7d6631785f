/*
 * Finds a file's size and passes shell requests to one shared opener, which must be registered
 * first and must outlive its registration.
 */
#include "app/FileHelpers.h"

#include <QFile>

namespace app {

namespace {
ShellOpener* registeredOpener = nullptr;
}

qint64 FileSizeOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // An empty file gives 0 too, the same as one that cannot be opened.
    return file.size();
}

void SetShellOpener(ShellOpener* opener)
{
    registeredOpener = opener;
}

bool ShellOpen(const QString& file, const QString& parameters, const QString& directory, int showCommand)
{
    if (!registeredOpener)
        return false;
    return registeredOpener->openWithDefaultAction(file, parameters, directory, showCommand);
}

} // namespace app
