#include "platform/ErrorLog.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>

namespace platform::errorlog {

namespace {

QString g_folder;

void replaceLog(const QString& text)
{
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(textcodec::toWindows1250(text));
    file.close();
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
