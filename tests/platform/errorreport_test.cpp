// The one reporter of exceptions that escape event handlers: the message reaches the user through
// the UI service and the log gets a line, and the program goes on.
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = setErrorLogWriter([this](const QString& where, const QString& text) { logged << where + u'|' + text; });
    }
    void TearDown() override { setErrorLogWriter(previous); }

    ScriptedUiService ui;
    ScopedUiService scoped{ui};
    QStringList logged;
    ErrorLogWriter previous;
};

TEST_F(ErrorReportTest, ExceptionsEscapingHandlersAreShownAndLogged)
{
    ASSERT_NE(dynamic_cast<ReportingApplication*>(QCoreApplication::instance()), nullptr);
    DbErrorInfo info;
    info.message = QStringLiteral("Taki rekord już istnieje w bazie danych.");
    info.statement = QStringLiteral("INSERT INTO T (ID) VALUES (:ID)");
    const struct {
        const char* name;
        std::function<void()> thrower;
        QString shown;
    } cases[] = {
        {"database error", [info] { throw DbError(info); }, info.message},
        {"runtime error", [] { throw std::runtime_error("Błąd zapisu pliku."); }, QStringLiteral("Błąd zapisu pliku.")},
        {"no text", [] { throw 42; }, QStringLiteral("Wystąpił nieoczekiwany błąd programu.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearRecords();
        logged.clear();
        // A click handler and a timer handler: both reach the reporter through the event loop.
        QPushButton button;
        button.setObjectName(QStringLiteral("bbZapisz"));
        QObject::connect(&button, &QPushButton::clicked, c.thrower);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTimer::singleShot(0, c.thrower);
        QTest::qWait(50);
        EXPECT_EQ(ui.messageTexts(), QStringList({c.shown, c.shown}));
        ASSERT_EQ(logged.size(), 2);
        EXPECT_TRUE(logged[0].contains(QStringLiteral("bbZapisz"))) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(c.shown));
    }
    // The statement of a database error goes to the log, not to the user.
    EXPECT_FALSE(ui.lastMessage().contains(QStringLiteral("INSERT")));
    ui.clearRecords();
    logged.clear();
    EXPECT_FALSE(runReported([info] { throw DbError(info); }, QStringLiteral("IBTPayments")));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("IBTPayments|")));
    EXPECT_TRUE(logged[0].contains(info.statement));
    EXPECT_TRUE(runReported([] {}));
    EXPECT_EQ(ui.messageTexts().size(), 1);
    // An error the connection's hook has shown already (a lost connection) is only logged.
    info.shownToUser = true;
    EXPECT_FALSE(runReported([info] { throw DbError(info); }));
    EXPECT_EQ(ui.messageTexts().size(), 1);
    EXPECT_EQ(logged.size(), 2);
}

} // namespace

namespace {

// A lost connection is told once in what the user does: the errors that follow it in the same
// action are only logged, and a click on the program's windows (not on the message's own box)
// begins the next action, which is told again.
TEST_F(ErrorReportTest, ALostConnectionIsToldOnceInEachUserAction)
{
    const QString lost = QStringLiteral("Utracono połączenie z bazą danych.");
    QPushButton button;
    bool clicked = false;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        clicked = true;
        EXPECT_TRUE(announceConnectionLost(lost));
        EXPECT_FALSE(announceConnectionLost(lost));
        ui.error(QStringLiteral("Błąd dodawania rekordu do bazy"));
        ui.information(QStringLiteral("Zapisano 3 wpłaty."));
    });
    for (int action = 0; action < 2; ++action) {
        ui.clearRecords();
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(clicked);
        EXPECT_EQ(ui.messageTexts(), (QStringList{lost, QStringLiteral("Zapisano 3 wpłaty.")}));
        EXPECT_TRUE(connectionLossTold());
    }
    // The OK of a message box ends no action.
    QMessageBox box;
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(connectionLossTold());
    beginUserAction();
    EXPECT_FALSE(connectionLossTold());

    // A loop stops only at a lost connection; what it shows of another error is that error's text.
    DbErrorInfo info;
    info.message = QStringLiteral("Taki rekord już istnieje w bazie danych.");
    EXPECT_FALSE(stopsTheLoop(DbError(info)));
    EXPECT_FALSE(stopsTheLoop(std::runtime_error("x")));
    ui.clearRecords();
    showDbError(DbError(info));
    info.kind = DbErrorKind::ConnectionLost;
    info.shownToUser = true;
    EXPECT_TRUE(stopsTheLoop(DbError(info)));
    showDbError(DbError(info));
    info = {};
    showDbError(DbError(info)); // no text: the general one
    EXPECT_EQ(ui.messageTexts(), (QStringList{QStringLiteral("Taki rekord już istnieje w bazie danych."),
                                              QStringLiteral("Wystąpił nieoczekiwany błąd programu.")}));
}

} // namespace
