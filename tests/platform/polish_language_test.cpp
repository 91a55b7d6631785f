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
#include <QToolButton>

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
