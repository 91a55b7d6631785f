/*
 * Lets report code run in a test without the main window: the object registers itself as the main
 * report for its lifetime, hands out a real engine and counts the runs begun and finished.
 */
#pragma once

#include "register/MainReportAccess.h"
#include "rtf/RepRTF.h"
#include "rtf/RepUDF.h"

namespace fintest {

// The main window's report engine as the printing subsystem gives it, writing into a folder of
// the test's.
class ReportStandIn : public reg::MainReportAccess {
public:
    explicit ReportStandIn(const QString& output)
    {
        engine_.SetOutFile(output);
        // Starts no program; 33 reads as success, as ShellExecute results above 32 do.
        engine_.SetShellOpener([](const QString&, int) -> quint32 { return 33; });
        engine_.SetUDFList(&functions_);
        reg::setMainReport(this);
    }
    ~ReportStandIn() override { reg::setMainReport(nullptr); }
    void PrepareTemplateReport() override
    {
        ++prepared;
        // Variables from an earlier run are dropped, so a caller must create its own after this
        // call.
        engine_.ClearVars();
        engine_.CreateVar(QStringLiteral("SEX"), QStringLiteral("M"));
    }
    void FinishTemplateReport() override { ++finished; }
    // One prepare without its finish gives 1 > 0, a run still open.
    bool RunInProgress() const override { return prepared > finished; }
    TRepRTF& engine() override { return engine_; }
    TRepUDFList& functions() override { return functions_; }
    int PlainReportMode() const override { return mode; }
    void setPlainReportMode(int m) override { mode = m; }
    void AddCertificateRecord(int, int, const QDate&, const QDate&, const QDate&, const QDate&) override {}
    void SelectMembersForCertificates() override {}

    int prepared = 0, finished = 0, mode = 1;

private:
    TRepRTF engine_;
    TRepUDFList functions_;
};

} // namespace fintest
