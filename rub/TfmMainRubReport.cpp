// The register's template report: the template chosen in `dlgRepOpen`, run over the register's
// datasets by the window's own engine.
#include "app/Session.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "rub/FileChoice.h"
#include "rub/RubTemplateReport.h"
#include "rub/TfmMainRub.h"

namespace rub {

void TfmMainRub::mmiRepTemplClick()
{
    const QString path = chooseFileToOpen(this, QStringLiteral("dlgRepOpen"), QStringLiteral("Wskaż szablon raportu"),
                                          QStringLiteral("Pliki raportów (*.RTF)|*.rtf|Wszystkie pliki (*.*)|*.*"),
                                          QStringLiteral("rtf"));
    if (path.isEmpty())
        return;
    if (!m_report)
        m_report = std::make_unique<RubTemplateReport>(m_dm, m_session.system);
    platform::runReported([this, &path] {
        platform::WaitCursor wait;
        m_report->run(path);
    }, objectName());
}

void TfmMainRub::tbReportClick()
{
    mmiRepTemplClick();
}

} // namespace rub
