#pragma once

// What the export commands share: the file chosen in a save dialog of the main window, the
// progress window and the text of a failure.

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace app {
class TfmGuage;
}
namespace reg {
class TfmMain;
}

namespace output {

inline constexpr const char* ExportErrorText = "Błąd eksportu danych!";

// The file chosen in the main window's save dialog `name`; empty when cancelled.
QString chooseSaveFile(reg::TfmMain& main, const QString& name);
// The program's progress window, or nullptr where there is none (tests without the windows).
app::TfmGuage* progressWindow();
// The reason of a failure as the user reads it.
QString failureReason(const std::exception& e);

// The progress window of one export, closed when the export ends however it ends.
class ExportProgress {
public:
    ExportProgress();
    ~ExportProgress();
    // Shows the window with its bar from 0 to `count`; a negative count hides the bar.
    void start(int count);
    // After each record: the bar moves (or, without a bar, the window repaints now and then).
    void step();

private:
    struct Run;
    std::unique_ptr<Run> m_run;
    bool m_bar = false;
};

// Runs an export's work; a failure is shown as "Błąd eksportu danych!" with its reason and gives
// false.
bool runExport(const std::function<void(ExportProgress&)>& work);

} // namespace output
