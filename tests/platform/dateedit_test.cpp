// The program's date editor takes a typed date as it is typed, and never turns a date it cannot
// take into another one.
#include "platform/DateEdit.h"
#include "platform/ScriptedUiService.h"
#include "tests/support/TimeZone.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with the date editor and a second control to move the focus to, as in a dialog.
struct DateForm {
    QWidget window;
    platform::DateEdit* date = new platform::DateEdit(&window);
    QLineEdit* next = new QLineEdit(&window);

    DateForm()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(date);
        layout->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        date->setFocus();
    }
    // The editor's text box.
    QLineEdit* text() const { return date->findChild<QLineEdit*>(); }
};

} // namespace

TEST(DateEdit, TakesTheTypedDateAndRefusesWhatItCannotTake)
{
    // The birth-date field of the new member dialog: from today - 54750 days to today - 5475 days.
    const QDate today = QDate::currentDate();
    struct Case {
        QString typed;
        QDate expected;
        bool refused;
    };
    const Case cases[] = {
        {QStringLiteral("1985-03-15"), QDate(1985, 3, 15), false},
        {QStringLiteral("19850315"), QDate(1985, 3, 15), false},
        {QStringLiteral("2024-02-31"), QDate(1977, 1, 1), true}, // no such day
        {QStringLiteral("1985-13-01"), QDate(1977, 1, 1), true}, // no such month
        {today.toString(u"yyyy-MM-dd"), QDate(1977, 1, 1), true}, // after the range
        {QStringLiteral("1800-01-01"), QDate(1977, 1, 1), true}, // before the range
        {QStringLiteral("198"), QDate(1977, 1, 1), true}, // no date at all
        // The Polish way: taken, or refused once for the whole date typed.
        {QStringLiteral("15.03.1985"), QDate(1985, 3, 15), false},
        {QStringLiteral("5.3.1985"), QDate(1985, 3, 5), false},
        {QStringLiteral("29.02.2024"), QDate(1977, 1, 1), true}, // after the range
        {QStringLiteral("29.02.1985"), QDate(1977, 1, 1), true}, // no such day
        {QStringLiteral("15/03/1985"), QDate(1977, 1, 1), true},
        {QStringLiteral("15 marca"), QDate(1977, 1, 1), true},
    };
    for (const Case& c : cases) {
        for (const Qt::Key leaveBy : {Qt::Key_Tab, Qt::Key_Return}) {
            platform::ScriptedUiService ui;
            platform::ScopedUiService installed(ui);
            DateForm form;
            form.date->setDateRange(today.addDays(-54750), today.addDays(-5475));
            form.date->setDate(QDate(1977, 1, 1));
            // The cursor may stand anywhere: a click put it after the year.
            form.text()->setCursorPosition(4);
            QTest::keyClicks(form.date, c.typed);
            EXPECT_EQ(form.text()->text(), c.typed) << "the text is shown as typed";
            QTest::keyClick(form.date, leaveBy);
            EXPECT_EQ(form.date->date(), c.expected) << c.typed.toStdString();
            EXPECT_EQ(form.text()->text(), c.expected.toString(u"yyyy-MM-dd")) << c.typed.toStdString();
            EXPECT_EQ(ui.messageTexts(), c.refused ? QStringList{QStringLiteral("Niepoprawna data!")} : QStringList())
                << c.typed.toStdString();
        }
    }
}

TEST(DateEdit, LeavingTakesTheTextEscapeDropsItAndTheArrowsStillStep)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService installed(ui);
    DateForm form;
    form.date->setDate(QDate(2026, 1, 7));

    // Leaving the editor by the focus (a click elsewhere) takes the text.
    QTest::keyClicks(form.date, QStringLiteral("2025-12-09"));
    form.next->setFocus();
    EXPECT_EQ(form.date->date(), QDate(2025, 12, 9));

    // Escape gives back the date it had; Backspace takes back a typed character.
    form.date->setFocus();
    QTest::keyClicks(form.date, QStringLiteral("2020-01-0"));
    QTest::keyClick(form.date, Qt::Key_Escape);
    EXPECT_EQ(form.date->date(), QDate(2025, 12, 9));
    EXPECT_FALSE(form.date->isTyping());
    QTest::keyClicks(form.date, QStringLiteral("2020-01-09"));
    QTest::keyClick(form.date, Qt::Key_Backspace);
    QTest::keyClicks(form.date, QStringLiteral("17")); // a date is ten characters: the 7 is not taken
    QTest::keyClick(form.date, Qt::Key_Tab);
    EXPECT_EQ(form.date->date(), QDate(2020, 1, 1));

    // The arrows step the section under the cursor, as in any date editor.
    form.date->setFocus();
    form.date->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(form.date, Qt::Key_Up);
    EXPECT_EQ(form.date->date(), QDate(2020, 1, 2));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(u'|').toStdString();

    // A date set by the program outside the range is refused the same way, not moved to its end.
    form.date->setDateRange(QDate(2000, 1, 1), QDate(2020, 12, 31));
    EXPECT_FALSE(platform::SetDateChecked(*form.date, QDate(2024, 5, 1)));
    EXPECT_EQ(form.date->date(), QDate(2020, 1, 2));
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("Niepoprawna data!")});
}

// Winter and summer days, the days the clocks change and the ends of a year, in the offices' time zone,
// one west of Greenwich and UTC: a day given to the editor, as a date or as a local date-time (a date
// read from the database), is the day it shows and gives back, at midnight.
TEST(DateEdit, KeepsTheDayInEveryTimeZone)
{
    const QDate days[] = {QDate(2026, 1, 15), QDate(2026, 7, 15), QDate(2026, 3, 29), QDate(2026, 10, 25),
                          QDate(2026, 1, 1),  QDate(2026, 12, 31), QDate(1900, 1, 1)};
    for (const char* zone : testsupport::TriedTimeZones) {
        const testsupport::ScopedTimeZone clock(zone);
        for (const QDate& day : days) {
            SCOPED_TRACE(std::string(zone) + " " + day.toString(Qt::ISODate).toStdString());
            const QDateTime midnight(day, QTime(0, 0));
            const QString shown = day.toString(u"yyyy-MM-dd");

            platform::DateEdit given;
            given.setDateTime(midnight);
            EXPECT_EQ(given.date(), day);
            EXPECT_EQ(given.text(), shown);
            EXPECT_EQ(given.dateTime(), midnight);

            platform::DateEdit set;
            set.setMinimumDate(QDate(1900, 1, 1));
            set.setDate(day);
            EXPECT_EQ(set.dateTime(), midnight);
            EXPECT_EQ(set.time(), QTime(0, 0));

            const platform::DateEdit made(day);
            EXPECT_EQ(made.date(), day);
            EXPECT_EQ(made.dateTime(), midnight);
            EXPECT_EQ(made.text(), shown);

            // The first or last day of a range can be set and is kept, not moved by the range's hour.
            platform::DateEdit ranged;
            ranged.setDateRange(day, day.addDays(30));
            ranged.setDate(day.addDays(30));
            EXPECT_EQ(ranged.date(), day.addDays(30));
            ranged.setDate(day);
            EXPECT_EQ(ranged.date(), day);
            EXPECT_EQ(ranged.text(), shown);
        }
    }
}

// An optional date editor holds "no date" apart from every day: the days around 1900, a day below
// its range and the system's no-date day 2002-12-31 are given back as those days, also after its
// range is narrowed; only an empty box gives no date, and a day typed never becomes one.
TEST(OptionalDateEdit, NoDateIsNoDay)
{
    platform::ScriptedUiService ui;
    platform::ScopedUiService installed(ui);
    const QDate days[] = {QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1900, 1, 1), QDate(1900, 1, 2),
                          QDate(1752, 9, 14),  QDate(1850, 6, 15),  QDate(2002, 12, 31), QDate(9999, 12, 31)};
    for (const QDate& day : days) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        platform::OptionalDateEdit edit(nullptr, QStringLiteral("dtpData"));
        EXPECT_EQ(edit.objectName(), QStringLiteral("dtpData"));
        EXPECT_TRUE(edit.isEmpty());
        EXPECT_FALSE(edit.value().isValid());
        EXPECT_FALSE(edit.storedValue().isValid());
        edit.setValue(day);
        EXPECT_EQ(edit.value(), day);
        EXPECT_EQ(edit.text(), day.toString(u"yyyy-MM-dd"));
        EXPECT_EQ(edit.storedValue(), QVariant(QDateTime(day, QTime(0, 0))));
        // A window setting its usual range afterwards keeps the day.
        edit.setDateRange(QDate(1950, 1, 1), QDate(2000, 12, 31));
        EXPECT_EQ(edit.value(), day);
        edit.setDate(QDate());
        EXPECT_EQ(edit.value(), day);
        edit.setValue(QDate());
        EXPECT_TRUE(edit.isEmpty());
        EXPECT_EQ(edit.text().trimmed(), QString());
        edit.setDate(day);
        EXPECT_EQ(edit.value(), day);
    }

    // Typed: the day below the first one is refused, not taken for "no date".
    DateForm form;
    delete form.date;
    auto* edit = new platform::OptionalDateEdit(&form.window);
    form.window.layout()->addWidget(edit);
    edit->setDateRange(QDate(1900, 1, 1), QDate(2030, 12, 31));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1899-12-31"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(edit->isEmpty());
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("Niepoprawna data!")});
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1900-01-01"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->value(), QDate(1900, 1, 1));
    EXPECT_EQ(ui.messageTexts().size(), 1);

    // The arrows step up from an empty box to today, not to a day after the empty mark.
    edit->setValue(QDate());
    edit->setFocus();
    edit->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->value(), QDate::currentDate());
}
