// The program speaks Polish whatever the machine's language: Qt's own dialogs, calendars and edit
// menus too.
#include "platform/DateEdit.h"
#include "platform/PolishLanguage.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QToolButton>

#include <map>
#include <memory>

#include <gtest/gtest.h>

TEST(PolishLanguage, QtsOwnTextsTheCalendarAndTheEditMenusArePolish)
{
    qputenv("LANG", "en_US.UTF-8");
    ASSERT_TRUE(platform::UsePolishLanguage()) << "Qt's Polish translations are missing (qt6-translations-l10n)";
    EXPECT_TRUE(platform::UsePolishLanguage()) << "a second call changes nothing";
    EXPECT_EQ(QLocale().language(), QLocale::Polish);

    // The file dialogs Qt draws itself.
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Szukaj w:"));

    // The calendar of a date editor names months and days in Polish; its dates stay yyyy-MM-dd.
    platform::DateEdit date(QDate(2026, 12, 9));
    EXPECT_EQ(date.text(), QStringLiteral("2026-12-09"));
    QCalendarWidget* calendar = date.calendarWidget();
    calendar->setCurrentPage(2026, 12);
    QStringList headers;
    for (QToolButton* b : calendar->findChildren<QToolButton*>())
        headers << b->text();
    EXPECT_TRUE(headers.contains(QStringLiteral("grudzień"))) << headers.join(u'|').toStdString();
    EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("pon."));

    // The edit menu of a text box.
    QLineEdit edit(QStringLiteral("Kowalski"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (QAction* a : menu->actions())
        actions << a->text().remove(u'&').section(u'\t', 0, 0);
    EXPECT_TRUE(actions.contains(QStringLiteral("Skopiuj"))) << actions.join(u'|').toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("Wklej"))) << actions.join(u'|').toStdString();
}

// Qt's file dialogs give sizes and dates in the system's locale: Polish whatever the machine's
// settings, while the C library and the environment that programs started from here inherit keep
// the machine's own (its numbers read and written with a point, its messages in its language).
TEST(PolishLanguage, FileDialogsShowPolishSizesAndDatesAndTheMachinesLocaleStaysAsItWas)
{
    struct Machine {
        const char* name;
        std::map<QString, QString> environment;
        std::string cLocale;
    };
    const Machine machines[] = {
        {"an English desktop", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en_US:en"}}, "en_US.UTF-8"},
        {"a server's plain C", {{"LC_ALL", "C.UTF-8"}}, "C.UTF-8"},
    };
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE"})
            env.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : machine.environment)
            env.insert(name, value);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(SYSTEM_LOCALE_PROBE), {});
        ASSERT_TRUE(probe.waitForFinished(30000));
        ASSERT_EQ(probe.exitCode(), 0);
        std::map<QString, std::string> shown;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                shown[QString::fromUtf8(line.left(equals))] = line.mid(equals + 1).toStdString();
        }
        EXPECT_EQ(shown[QStringLiteral("size small.txt")], "207 bajty");
        EXPECT_EQ(shown[QStringLiteral("size large.txt")], "20,21 KiB");
        EXPECT_EQ(shown[QStringLiteral("date small.txt")], "13.12.2026 06:22");

        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_NUMERIC"}) {
            const auto given = machine.environment.find(QString::fromLatin1(name));
            EXPECT_EQ(shown[QString::fromLatin1(name)], given == machine.environment.end() ? "(unset)" : given->second.toStdString())
                << name;
        }
        for (const char* category : {"C LC_NUMERIC", "C LC_MESSAGES", "C LC_TIME"})
            EXPECT_EQ(shown[QString::fromLatin1(category)], machine.cLocale) << category;
        EXPECT_EQ(shown[QStringLiteral("printf")], "2.50");
        EXPECT_EQ(shown[QStringLiteral("strtod")], "2.5");
        EXPECT_EQ(shown[QStringLiteral("strerror")], "No such file or directory");
    }
}
