#include "platform/ErrorLog.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>

namespace platform::errorlog {

namespace {

QString g_folder;

void replaceLog(const QString& text)
{
    // The log holds the last error alone; one that cannot be written keeps the one before, whole.
    writeWholeFile(filePath(), textcodec::toWindows1250(text));
}

} // namespace

QString fileName()
{
    return QStringLiteral("error_db.log");
}

void setFolder(const QString& folder)
{
    g_folder = folder;
}

QString filePath()
{
    return g_folder.isEmpty() ? fileName() : QDir(g_folder).filePath(fileName());
}

void writeLocalError(const QString& message, const QString& serverText, const QString& sqlCodeText)
{
    replaceLog(message + QStringLiteral("\nIBMessage = ") + serverText + QStringLiteral("\nSQLMessage = ")
               + sqlCodeText + u'\n');
}

void writeCentralError(const QString& text)
{
    replaceLog(text + u'\n');
}

} // namespace platform::errorlog
