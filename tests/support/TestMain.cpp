#include "platform/ErrorReport.h"

#include <gtest/gtest.h>

// Every test program runs with a QApplication on Qt's offscreen platform, so that windows can be
// made and driven without a display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::ReportingApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
