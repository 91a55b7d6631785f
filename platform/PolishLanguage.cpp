/*
 * Makes Polish the default locale and installs Qt's Polish texts, and makes Qt keep Polish as the
 * system's locale. UsePolishSystemLocaleOfQt() belongs before the application object,
 * UsePolishLanguage() after it, as the translator needs that object.
 */
#include "platform/PolishLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace platform {

bool UsePolishLanguage()
{
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    QLocale::setDefault(polish);
    static QTranslator* qtTexts = nullptr;
    // Set only after a successful load, so a failed call is tried again by the next one.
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

void UsePolishSystemLocaleOfQt()
{
    // What decides the system's locale for Qt; LANGUAGE would outweigh the others for its texts.
    const char* const variables[] = {"LC_ALL", "LANGUAGE"};
    std::vector<std::optional<QByteArray>> saved;
    // An unset variable is kept apart from an empty one, so that it is removed again and not left
    // empty.
    for (const char* name : variables)
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv("LC_ALL", "pl_PL.UTF-8");
    qputenv("LANGUAGE", "pl");
    // Qt reads and keeps it now.
    (void)QLocale::system().name();
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            qputenv(variables[i], *saved[i]);
        else
            qunsetenv(variables[i]);
    }
}

} // namespace platform
