/*
 * Checks the date helpers (months between two dates, the current year and month, moving a picker
 * to the first of its month) and the file helpers (file size, handing a file to the shell). The
 * month picker is tried in several time zones and with two picker classes. The shell tests put a
 * recording object behind ShellOpen through SetShellOpener, a setting that outlives the call, so
 * it has to be cleared again before the recorder is destroyed.
 */
#include "app/DateHelpers.h"
#include "app/FileHelpers.h"
#include "platform/DateEdit.h"

#include "tests/support/TestSupport.h"
#include "tests/support/TimeZone.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace app;

TEST(Dates, MonthsBetween)
{
    struct Case {
        QDate from, to;
        int months;
    };
    // The day of the month plays no part and a negative difference becomes 0. For November 2022 to
    // February 2024: 2 * 12 + (2 - 11) = 15.
    const Case cases[] = {
        {QDate(2024, 1, 31), QDate(2024, 2, 1), 1},   // last day to the first of the next month
        {QDate(2023, 12, 15), QDate(2024, 1, 1), 1},  // December to January
        {QDate(2024, 3, 1), QDate(2024, 3, 31), 0},   // within one month
        {QDate(2024, 5, 1), QDate(2024, 2, 1), 0},    // an earlier month
        {QDate(2025, 1, 1), QDate(2024, 12, 1), 0},
        {QDate(2022, 11, 30), QDate(2024, 2, 1), 15},
        {QDate(2022, 5, 1), QDate(2024, 2, 1), 21},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonthsBetween(c.from, c.to), c.months)
            << c.from.toString(Qt::ISODate).toStdString() << " " << c.to.toString(Qt::ISODate).toStdString();
}

TEST(Dates, TodayAndFirstDayOfMonth)
{
    const QDate today = QDate::currentDate();
    const int year = CurrentYear();
    const int month = CurrentMonth();
    // The date is read before and after the two calls; if it changed in between, the values can't
    // be compared with either reading.
    if (QDate::currentDate() == today) { // not across midnight
        EXPECT_EQ(year, today.year());
        EXPECT_EQ(month, today.month());
    }

    QDateEdit picker;
    picker.setDate(QDate(2024, 2, 29));
    SetFirstDayOfMonth(&picker);
    EXPECT_EQ(picker.date(), QDate(2024, 2, 1));
    EXPECT_EQ(picker.time(), QTime(0, 0));
    // A null picker must be accepted without a crash.
    SetFirstDayOfMonth(nullptr);
}

// "The first day of the month" is the first day in winter and in summer, whatever the time zone and
// whatever the picker (Qt's own holds UTC, the program's local time), also when the picker sets it
// on every change of its date, as the balance window's do.
TEST(Dates, FirstDayOfMonthInEveryTimeZone)
{
    // In 2026 European clocks change on 29 March and 25 October, so those days can have another
    // UTC offset than the first of their month.
    const QDate days[] = {QDate(2026, 1, 15), QDate(2026, 3, 29), QDate(2026, 7, 31), QDate(2026, 10, 25),
                          QDate(2026, 12, 31)};
    for (const char* zone : testsupport::TriedTimeZones) {
        // Set before the pickers are made and kept until they are gone, so that they live wholly
        // in the tried zone.
        const testsupport::ScopedTimeZone clock(zone);
        for (const QDate& day : days) {
            SCOPED_TRACE(std::string(zone) + " " + day.toString(Qt::ISODate).toStdString());
            const QDate first(day.year(), day.month(), 1);
            QDateEdit qtPicker;
            platform::DateEdit picker;
            for (QDateEdit* p : {&qtPicker, static_cast<QDateEdit*>(&picker)}) {
                p->setDate(day);
                SetFirstDayOfMonth(p);
                EXPECT_EQ(p->date(), first);
                EXPECT_EQ(p->time(), QTime(0, 0));
            }
            // Compared as a moment in local time, which Qt's own picker, holding UTC, would not
            // match in every zone.
            EXPECT_EQ(picker.dateTime(), QDateTime(first, QTime(0, 0)));

            platform::DateEdit following;
            // The slot changes the date it is being told about, so it is entered again; the second
            // time the date is already the first and the signals end.
            QObject::connect(&following, &QDateEdit::dateChanged, [&following] { SetFirstDayOfMonth(&following); });
            following.setDate(day);
            EXPECT_EQ(following.date(), first);
            EXPECT_EQ(following.text(), first.toString(u"yyyy-MM-dd"));
        }
    }
}

TEST(Files, FileSizeOf)
{
    const QString dir = testsupport::tempDir();
    const QString path = QDir(dir).filePath("size_test.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    // Closing flushes the buffered bytes; before that the size on disk could be short of 1234.
    file.close();
    EXPECT_EQ(FileSizeOf(path), 1234);
    EXPECT_EQ(FileSizeOf(QDir(dir).filePath("missing.bin")), 0);
    EXPECT_EQ(FileSizeOf(""), 0);
    EXPECT_EQ(FileSizeOf(dir), 0); // a folder is no file
}

namespace {

// Stands in for the desktop: it starts nothing, keeps the arguments of each call in order and
// returns the answer the test has set.
class RecordingOpener : public ShellOpener {
public:
    bool openWithDefaultAction(const QString& file, const QString& parameters, const QString& directory,
                               int showCommand) override
    {
        calls.append(QStringList{file, parameters, directory, QString::number(showCommand)});
        return answer;
    }
    QList<QStringList> calls;
    bool answer = true;
};

} // namespace

TEST(Files, ShellOpenHandsTheWholeTextsToTheOpener)
{
    SetShellOpener(nullptr);
    // With no opener set, ShellOpen reports failure.
    EXPECT_FALSE(ShellOpen("mailto:a@b.pl", "", "", 1));

    RecordingOpener opener;
    SetShellOpener(&opener);
    const QString longAddress = "mailto:" + QString("k").repeated(120) + "@example.pl"; // beyond 79 characters
    EXPECT_TRUE(ShellOpen(longAddress, "", "", 1));
    const QString setup = "/opt/" + QString("folder/").repeated(15) + "setup.exe";
    // The opener's refusal must come back as ShellOpen's own result.
    opener.answer = false;
    EXPECT_FALSE(ShellOpen(setup, "/silent", "/opt", 5));
    // The opener is a local object, so the pointer to it is cleared before it goes out of scope.
    SetShellOpener(nullptr);

    // Fatal on a mismatch, because the lines after it index both calls.
    ASSERT_EQ(opener.calls.size(), 2);
    EXPECT_EQ(opener.calls[0], (QStringList{longAddress, "", "", "1"}));
    EXPECT_EQ(opener.calls[1], (QStringList{setup, "/silent", "/opt", "5"}));
}
