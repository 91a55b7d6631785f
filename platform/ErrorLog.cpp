#include "platform/ErrorLog.h"
#include "platform/TextCodec.h"

#include <QFile>

namespace platform::errorlog {

namespace {

void replaceLog(const QString& text)
{
    QFile file(fileName());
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
