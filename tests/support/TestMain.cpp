#include "platform/ErrorReport.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

// Every test program runs with a QApplication on Qt's offscreen platform, so that windows can be
// made and driven without a display. Its current folder is its own temporary folder, so that
// whatever it writes there (logs, layouts) never lands in the source tree.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::ReportingApplication app(argc, argv);
    QDir::setCurrent(testsupport::tempDir());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
