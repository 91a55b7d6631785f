#pragma once

// The main window's template report engine as the rest of the program reaches it: the bracket of
// a run, the engine and its function list, the run mode, and the certificate services. The
// printing subsystem implements it and registers it at start-up.

#include <QDate>
#include <QString>

#include <stdexcept>

class TRepRTF;
class TRepUDFList;

namespace platform {
class Dataset;
}

namespace reg {

// Raised when a run is started while another run of the same engine is still going.
class NestedReportRun : public std::runtime_error {
public:
    NestedReportRun() : std::runtime_error("Trwa już inny wydruk z szablonu raportu.") {}
};

class MainReportAccess {
public:
    virtual ~MainReportAccess() = default;

    // Before a run: the member's limits re-read, the member list's place kept, the member's details
    // following the member at once, the debts open, the run's variables created. Throws
    // NestedReportRun inside a run. Pair it with FinishTemplateReport, best through
    // TemplateReportRun.
    virtual void PrepareTemplateReport() = 0;
    // After a run: the details waiting again, the debts closed, the member list back in its place,
    // the certificates re-read.
    virtual void FinishTemplateReport() = 0;
    // Before a certificate run of another engine that uses this window's template functions (the
    // statement window's certificates), instead of PrepareTemplateReport: for its length the
    // stamping reads that engine's variable "zaswiadczenie" and none of this window's, works on the
    // member `members` stands on, and the template function nextScan moves `walked`. The main
    // window's list and details are left as they are. Pair it with FinishTemplateReport too.
    virtual void PrepareCertificateRun(TRepRTF& /*engine*/, platform::Dataset& /*members*/,
                                       platform::Dataset& /*walked*/)
    {
        PrepareTemplateReport();
    }
    // After a run that ended by an error: what the run wrote for a document that was never given
    // is undone where the report can, then the run is finished. A document written whole that
    // only could not be opened was given: the run is finished as a successful one.
    virtual void AbandonTemplateReport() { FinishTemplateReport(); }
    // The record event's work for the member of the record (see PlainReportMode). False when the
    // record is not to be printed: the member's certificate is another desk's run's to print.
    virtual bool ScanCertificateRecord() { return true; }
    virtual bool RunInProgress() const = 0;

    virtual TRepRTF& engine() = 0;
    virtual TRepUDFList& functions() = 0;

    // 1: a plain report (the record event only sets "SEX"); 0: a certificate run (the record event
    // also stamps the member's waiting certificate). Every run sets it after PrepareTemplateReport.
    virtual int PlainReportMode() const = 0;
    virtual void setPlainReportMode(int mode) = 0;

    // A waiting certificate for the member's current validity (after a payment).
    virtual void AddCertificateRecord(int wrkId, int state, const QDate& validTo, const QDate& validFrom,
                                      const QDate& insuranceTo, const QDate& insuranceFrom) = 0;
    // Waiting certificates for every member marked for printing, and the marks of waiting
    // certificates recomputed.
    virtual void SelectMembersForCertificates() = 0;
};

void setMainReport(MainReportAccess* report);
// nullptr until the printing subsystem registered itself.
MainReportAccess* mainReport();

// Prepares a run for as long as it lives and always finishes it: finish() after a successful run
// (its errors reach the caller), the destructor when the run threw, abandoning it (the run's error
// is the one the caller reports).
class TemplateReportRun {
public:
    explicit TemplateReportRun(MainReportAccess& report) : m_report(report) { m_report.PrepareTemplateReport(); }
    // A certificate run of another engine (see PrepareCertificateRun).
    TemplateReportRun(MainReportAccess& report, TRepRTF& engine, platform::Dataset& members, platform::Dataset& walked)
        : m_report(report)
    {
        m_report.PrepareCertificateRun(engine, members, walked);
    }
    ~TemplateReportRun()
    {
        if (m_finished)
            return;
        try {
            m_report.AbandonTemplateReport();
        } catch (...) {
        }
    }
    void finish()
    {
        m_finished = true;
        m_report.FinishTemplateReport();
    }
    TemplateReportRun(const TemplateReportRun&) = delete;
    TemplateReportRun& operator=(const TemplateReportRun&) = delete;

private:
    MainReportAccess& m_report;
    bool m_finished = false;
};

} // namespace reg
