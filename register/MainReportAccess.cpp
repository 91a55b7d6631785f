/*
 * Keeps the process-wide report pointer, not owned here; the last one set is returned.
 */
#include "register/MainReportAccess.h"

namespace reg {

namespace {
MainReportAccess* g_mainReport = nullptr;
}

void setMainReport(MainReportAccess* report)
{
    g_mainReport = report;
}

MainReportAccess* mainReport()
{
    return g_mainReport;
}

} // namespace reg
