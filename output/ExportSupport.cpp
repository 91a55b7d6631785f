/*
 * Gives the exports their common frame: a save dialog, a progress display and one place where
 * exceptions become an error message. runExport creates the ExportProgress and hands it to the
 * work, which calls start() with its count before step().
 */
#include "output/ExportSupport.h"

#include "app/Application.h"
#include "app/TfmGuage.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/TfmMain.h"

#include <QFileDialog>

#include <optional>

namespace output {

QString chooseSaveFile(reg::TfmMain& main, const QString& name)
{
    QFileDialog* dialog = main.fileDialog(name);
    // An empty result covers both a missing dialog and a cancelled one.
    if (!dialog || platform::ui().execDialog(*dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

app::TfmGuage* progressWindow()
{
    try {
        return app::instanceOf<app::TfmGuage>("fmGuage");
    } catch (const std::exception&) {
        // Without a progress window the export still runs; start() and step() then show nothing.
        return nullptr;
    }
}

QString failureReason(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const platform::DbError*>(&e))
        return db->message();
    return platform::exceptionText(e);
}

struct ExportProgress::Run {
    app::TfmGuage* window = nullptr;
    std::optional<app::TfmGuage::Run> shown;
};

ExportProgress::ExportProgress() : m_run(std::make_unique<Run>()) {}

ExportProgress::~ExportProgress() = default;

void ExportProgress::start(int count)
{
    // Ends an earlier display before a new one begins on the window.
    m_run->shown.reset();
    m_run->window = progressWindow();
    m_bar = count >= 0;
    if (m_run->window)
        m_run->shown.emplace(*m_run->window, QStringLiteral("Eksport danych\nProszę czekać..."), count);
}

void ExportProgress::step()
{
    if (!m_run->window)
        return;
    // A negative count means no bar, so a step only keeps the window responsive.
    if (m_bar)
        m_run->window->Step();
    else
        m_run->window->ProcessMessages();
}

bool runExport(const std::function<void(ExportProgress&)>& work)
{
    try {
        platform::WaitCursor wait;
        ExportProgress progress;
        work(progress);
        return true;
    } catch (const std::exception& e) {
        // Unwinding has already destroyed progress and the wait cursor when this message appears.
        platform::ui().error(QString::fromUtf8(ExportErrorText) + QLatin1Char('\n') + failureReason(e));
        return false;
    }
}

} // namespace output
