// Dates in the composed program: typed into its date editors as typed, and shown without a time of
// day where the column holds days.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "platform/DateEdit.h"
#include "platform/Dataset.h"
#include "register/TfmMain.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;

TEST(DateEntry, TheNewMembersBirthDateTakesWhatIsTypedAndRefusesWhatItCannotTake)
{
    auto program = ComposedProgram::regional(20);
    program->show();
    const QDate today = QDate::currentDate();
    struct Case {
        QString typed;
        QDate expected;
    };
    const Case cases[] = {
        {QStringLiteral("1985-03-15"), QDate(1985, 3, 15)},
        {QStringLiteral("2024-02-31"), QDate(1977, 1, 1)},
        {today.toString(u"yyyy-MM-dd"), QDate(1977, 1, 1)},
    };
    for (const Case& c : cases) {
        program->ui().clearRecords();
        QDate taken;
        bool editorFound = false;
        program->ui().queueDialogScript([&](QDialog& dialog) {
            auto* birth = dialog.findChild<QDateEdit*>(QStringLiteral("dtpDataUrodzenia"));
            if (!birth)
                return int(QDialog::Rejected);
            editorFound = true;
            QApplication::setActiveWindow(&dialog);
            birth->setFocus();
            QTest::keyClicks(birth, c.typed);
            QTest::keyClick(birth, Qt::Key_Tab);
            taken = birth->date();
            return int(QDialog::Rejected);
        });
        program->main().runCommand(QStringLiteral("bbDodajOsobeClick"));
        ASSERT_TRUE(editorFound) << "the new member dialog with its birth date";
        EXPECT_EQ(taken, c.expected) << c.typed.toStdString();
        const QStringList refused = c.expected == QDate(1977, 1, 1) ? QStringList{QStringLiteral("Niepoprawna data!")}
                                                                    : QStringList();
        EXPECT_EQ(program->ui().messageTexts(), refused) << c.typed.toStdString();
    }
}

TEST(DateEntry, DatesOfTheMembersDetailsShowWithoutATimeOfDay)
{
    auto program = ComposedProgram::regional(40);
    program->show();
    reg::TfmMain& main = program->main();
    data::TdmFib& fib = *data::dmFib();
    // The first member took part in a training (the demo register has none).
    platform::Dataset& members = fib[QStringLiteral("IBTWorkers")];
    ASSERT_TRUE(members.isActive() && !members.isEmpty());
    members.first();
    fib.ibdGalmo.exec(QStringLiteral("INSERT INTO DT_SZKOL (ID, DATA, ORGANIZATOR, OPIS) "
                                     "VALUES (9001, '2026-12-09', 'Izba', 'Prawo budowlane')"));
    fib.ibdGalmo.exec(QStringLiteral("INSERT INTO SZKOL (IDX, ID, WRK_ID) VALUES (9001, 9001, :W)"),
                      {{QStringLiteral("W"), members.value(QStringLiteral("WRK_ID"))}});
    if (fib[QStringLiteral("DT_SZKOL")].isActive())
        fib[QStringLiteral("DT_SZKOL")].refresh();
    // Every detail tab shown once, the trainings last.
    for (int i = 0; i < main.PageControl->count(); ++i)
        main.PageControl->setCurrentIndex(i);
    if (QWidget* tab = main.tabPage(QStringLiteral("tsSzkolenia")))
        main.PageControl->setCurrentWidget(tab);
    platform::Dataset& trainings = fib[QStringLiteral("IBTSzkol")];
    ASSERT_TRUE(trainings.isActive() && !trainings.isEmpty());
    EXPECT_EQ(trainings.displayText(trainings.currentRow(), trainings.fieldIndex(QStringLiteral("dtData"))),
              QStringLiteral("2026-12-09"));

    // A midnight shown as a time, or a date in the machine's ISO form, is no date to a user (the
    // columns whose format gives hours and minutes keep them).
    static const QRegularExpression timeOfDay(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(T| 00:00:00)"));
    QStringList shownWithTime;
    for (const auto& dataset : fib.catalogue().datasets()) {
        if (!dataset->isActive() || dataset->isEmpty())
            continue;
        for (int field = 0; field < int(dataset->fields().size()); ++field) {
            const QString text = dataset->displayText(dataset->currentRow(), field);
            if (timeOfDay.match(text).hasMatch())
                shownWithTime << dataset->name() + u'.' + dataset->fields()[size_t(field)].name + u'=' + text;
        }
    }
    EXPECT_TRUE(shownWithTime.isEmpty()) << shownWithTime.join(u'\n').toStdString();

    // The member edit window's "Data dodania do bazy" while the card is being edited.
    QString added;
    program->ui().queueDialogScript([&](QDialog& dialog) {
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("dbeDataDodania")))
            added = edit->text();
        return int(QDialog::Rejected);
    });
    main.runCommand(QStringLiteral("tbEditClick"));
    EXPECT_FALSE(timeOfDay.match(added).hasMatch()) << added.toStdString();
}
