#include "platform/ErrorReport.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using ::testing::TestEventListener;
using ::testing::TestInfo;
using ::testing::TestSuite;
using ::testing::UnitTest;

// ctest takes a test whose output says "[  SKIPPED ]" for skipped, whatever the program's status.
// GoogleTest writes just that for the tests of a suite whose set-up failed, so a broken fixture
// would pass unnoticed: such a test is reported failed here instead, in words ctest does not take
// for a skip, and everything else goes to GoogleTest's own printer as it is.
class SetUpFailuresAreFailures : public TestEventListener {
public:
    explicit SetUpFailuresAreFailures(TestEventListener* printer) : m_printer(printer) {}

    void OnTestProgramStart(const UnitTest& u) override { m_printer->OnTestProgramStart(u); }
    void OnTestIterationStart(const UnitTest& u, int i) override { m_printer->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const UnitTest& u) override { m_printer->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const UnitTest& u) override { m_printer->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const TestSuite& s) override { m_printer->OnTestSuiteStart(s); }
    void OnTestStart(const TestInfo& t) override { m_printer->OnTestStart(t); }
    void OnTestPartResult(const ::testing::TestPartResult& r) override { m_printer->OnTestPartResult(r); }
    void OnTestEnd(const TestInfo& t) override
    {
        const TestSuite* suite = UnitTest::GetInstance()->current_test_suite();
        if (t.result()->Skipped() && suite && suite->ad_hoc_test_result().Failed()) {
            std::printf("[  FAILED  ] %s.%s: not run, the set-up of its suite failed\n", t.test_suite_name(), t.name());
            std::fflush(stdout);
            return;
        }
        m_printer->OnTestEnd(t);
    }
    void OnTestSuiteEnd(const TestSuite& s) override { m_printer->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const UnitTest& u) override { m_printer->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const UnitTest& u) override { m_printer->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const UnitTest& u, int i) override
    {
        if (u.Passed() || u.skipped_test_count() == 0) {
            m_printer->OnTestIterationEnd(u, i);
            return;
        }
        // GoogleTest's summary would list the tests left unrun as skipped.
        std::printf("[==========] %d tests from %d test suites ran.\n", u.test_to_run_count(), u.test_suite_to_run_count());
        for (int s = 0; s < u.total_test_suite_count(); ++s) {
            const TestSuite* suite = u.GetTestSuite(s);
            if (suite->ad_hoc_test_result().Failed())
                std::printf("[  FAILED  ] %s: its set-up or tear-down failed\n", suite->name());
            for (int t = 0; t < suite->total_test_count(); ++t) {
                const TestInfo* info = suite->GetTestInfo(t);
                if (info->should_run() && (info->result()->Failed() || info->result()->Skipped()))
                    std::printf("[  FAILED  ] %s.%s\n", suite->name(), info->name());
            }
        }
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const UnitTest& u) override { m_printer->OnTestProgramEnd(u); }

private:
    std::unique_ptr<TestEventListener> m_printer;
};

} // namespace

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
    ::testing::TestEventListeners& listeners = UnitTest::GetInstance()->listeners();
    if (TestEventListener* printer = listeners.default_result_printer()) {
        listeners.Release(printer);
        listeners.Append(new SetUpFailuresAreFailures(printer));
    }
    return RUN_ALL_TESTS();
}
