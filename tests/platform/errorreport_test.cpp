// The one reporter of exceptions that escape event handlers: the message reaches the user through
// the UI service and the log gets a line, and the program goes on.
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/ScriptedUiService.h"

#include <QCoreApplication>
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
