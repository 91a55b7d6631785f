#include "platform/PolishLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

namespace platform {

bool UsePolishLanguage()
{
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    QLocale::setDefault(polish);
    static QTranslator* qtTexts = nullptr;
    if (qtTexts)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(polish, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTexts = translator;
    return true;
}

void UsePolishDatesOfQtViews()
{
    // LC_ALL would outweigh the time category: its value goes to each other category instead.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES"})
            if (qEnvironmentVariableIsEmpty(category))
                qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "pl_PL.UTF-8");
}

} // namespace platform
