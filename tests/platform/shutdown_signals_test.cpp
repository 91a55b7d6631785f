// SIGTERM, SIGINT and SIGHUP end the program through its own shutdown work: once, in the event loop,
// after any job in progress, also after the embedded database engine has put handlers of its own in
// place; a second signal ends the process at once; a hang-up ignored from the start stays ignored.
#include "platform/DbConnection.h"
#include "platform/ShutdownSignals.h"
#include "platform/UiService.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Lets the event loop run for a while, or until the condition holds.
bool spin(int ms, const std::function<bool()>& until = [] { return false; })
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (until())
            return true;
    }
    return until();
}

} // namespace

TEST(ShutdownSignals, EachSignalRunsTheShutdownOnceFromTheEventLoop)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        int runs = 0;
        platform::ShutdownSignals shutdown([&runs] { ++runs; });
        std::raise(signal);
        EXPECT_EQ(runs, 0) << "the handler itself does no work";
        EXPECT_TRUE(spin(2000, [&runs] { return runs > 0; })) << signal;
        EXPECT_TRUE(shutdown.requested());
        spin(100);
        EXPECT_EQ(runs, 1);
    }
}

TEST(ShutdownSignals, AHangUpIgnoredFromTheStartStaysIgnored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    sigaction(SIGHUP, &ignore, &before);
    {
        int runs = 0;
        platform::ShutdownSignals shutdown([&runs] { ++runs; });
        std::raise(SIGHUP);
        spin(300);
        EXPECT_EQ(runs, 0);
        std::raise(SIGTERM); // the others are handled all the same
        EXPECT_TRUE(spin(2000, [&runs] { return runs > 0; }));
    }
    struct sigaction after = {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &before, nullptr);
}

TEST(ShutdownSignals, AJobInProgressIsFinishedBeforeTheShutdown)
{
    int runs = 0;
    platform::ShutdownSignals shutdown([&runs] { ++runs; });
    {
        platform::JobInProgress job;
        std::raise(SIGTERM);
        spin(300); // the job lets the progress window paint
        EXPECT_TRUE(shutdown.requested());
        EXPECT_EQ(runs, 0);
        {
            platform::WaitCursor wait; // a wait cursor is a job as well
        }
        spin(100);
        EXPECT_EQ(runs, 0);
    }
    EXPECT_TRUE(spin(2000, [&runs] { return runs > 0; }));
}

TEST(ShutdownSignals, TheEmbeddedEngineDoesNotTakeTheSignalsAway)
{
    int runs = 0;
    platform::ShutdownSignals shutdown([&runs] { ++runs; });
    platform::Connection connection;
    connection.params().databaseName = testsupport::freshLocalDatabase(QStringLiteral("signals"));
    connection.params().setParams({QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"),
                                   QStringLiteral("password=")});
    connection.open();
    EXPECT_EQ(connection.queryValue(QStringLiteral("select 1 from rdb$database")).toInt(), 1);
    std::raise(SIGTERM);
    EXPECT_TRUE(spin(2000, [&runs] { return runs > 0; }));
    EXPECT_EQ(connection.queryValue(QStringLiteral("select 2 from rdb$database")).toInt(), 2)
        << "the engine did not shut the connection down itself";
    connection.close();
}

// A window with its file dialog open: both close as if cancelled, the window's handler ends the
// work that follows its file dialog while the program still runs, and only then the shutdown runs.
TEST(ShutdownSignals, OpenDialogsCloseBeforeTheShutdown)
{
    QStringList order;
    platform::ShutdownSignals shutdown([&order] { order << QStringLiteral("shutdown"); });
    QDialog window;
    QPointer<QFileDialog> files;
    QTimer::singleShot(0, &window, [&] {
        QFileDialog dialog(&window, QStringLiteral("Wskaż plik"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        files = &dialog;
        QTimer::singleShot(100, [] { std::raise(SIGTERM); });
        const int result = dialog.exec();
        order << QStringLiteral("file dialog closed %1").arg(result);
    });
    // Should nothing close them, the test ends all the same.
    QTimer::singleShot(5000, &window, [&] {
        if (files)
            files->reject();
        window.reject();
    });
    window.exec();
    order << QStringLiteral("window closed");
    EXPECT_TRUE(spin(2000, [&order] { return order.contains(QStringLiteral("shutdown")); }));
    EXPECT_EQ(order.join(u'|').toStdString(), "file dialog closed 0|window closed|shutdown");
}

// A box that a job shows inside its wait cursor waits for the user, not for work: the signal closes
// it as it closes any dialog, the job goes on to its end, and the shutdown follows at once. A job at
// work inside an open dialog is still waited for, its dialog left open until it ends.
TEST(ShutdownSignals, ABoxShownInsideAWaitCursorIsClosedLikeAnyDialog)
{
    platform::QtUiService real;
    platform::ScopedUiService guard(real);
    QStringList order;
    QElapsedTimer sinceBox;
    platform::ShutdownSignals shutdown([&order] { order << QStringLiteral("shutdown"); });
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        {
            platform::JobInProgress job;
            std::raise(SIGTERM);
            spin(300);
            EXPECT_TRUE(dialog.isVisible()) << "the dialog was closed under a job at work";
            platform::WaitCursor wait;
            sinceBox.start();
            platform::ui().information(QStringLiteral("Zalogowałeś/zalogowałaś się jako administrator bazy danych."));
            order << QStringLiteral("box closed");
        }
        order << QStringLiteral("job done");
    });
    // Should nothing close them, the test ends all the same.
    const auto closeAll = [] {
        while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->done(QDialog::Rejected);
    };
    QTimer::singleShot(8000, &dialog, closeAll);
    const int result = platform::ui().execDialog(dialog);
    order << QStringLiteral("dialog closed %1").arg(result);
    EXPECT_TRUE(spin(9000, [&order] { return order.contains(QStringLiteral("shutdown")); }));
    EXPECT_EQ(order.join(u'|').toStdString(), "box closed|job done|dialog closed 0|shutdown");
    EXPECT_LT(sinceBox.elapsed(), 2000) << "the shutdown waited for the box";
}

TEST(ShutdownSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::ShutdownSignals shutdown([] {});
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}
