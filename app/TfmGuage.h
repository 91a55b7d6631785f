#pragma once

#include "platform/UiService.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

// The progress window of long work (closing, exports, printing, group commands, imports): a text,
// a bar and, for work that can stop cleanly, a button that asks it to stop. It is shown without
// waiting; while it is up the other windows take no input, and each step lets the interface
// repaint and the button be pressed.
//
//     TfmGuage::Run run(*fmGuage, "Eksport danych\nProszę czekać...", rows.size(), true);
//     for (const auto& row : rows) {
//         if (fmGuage->Cancelled())
//             break;            // the job ends cleanly where it is
//         write(row);
//         fmGuage->Step();
//     }
class TfmGuage : public QDialog {
    Q_OBJECT
public:
    explicit TfmGuage(QWidget* parent = nullptr);

    // Shows the window with the text and the bar from 0 to `count` at 0; a negative count hides the
    // bar (work of unknown length). Only a cancellable job gets the "Przerwij" button.
    void Start(const QString& info, int count, bool cancellable = false);
    void SetInfo(const QString& info);
    // Moves the bar on and keeps the interface alive.
    void Step(int by = 1);
    void SetPosition(int position);
    // Lets queued events (repaints, the button) run; at most every few dozen milliseconds.
    void ProcessMessages();
    // Whether the user asked the job to stop (kept after Finish until the next Start).
    bool Cancelled() const { return m_cancelled; }
    bool Running() const { return m_running; }
    // Closes the window and leaves it as designed: the bar visible, no button.
    void Finish();

    // Start in the constructor, Finish in the destructor, also when the job throws.
    class Run {
    public:
        Run(TfmGuage& guage, const QString& info, int count, bool cancellable = false);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        platform::JobInProgress m_busy; // a signal's shutdown waits for the job
        TfmGuage& m_guage;
    };

    QLabel* laInfo;
    QProgressBar* ProgressBar;
    QPushButton* bbCancel;

public slots:
    void bbCancelClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QElapsedTimer m_sinceEvents;
    bool m_cancelled = false;
    bool m_running = false;
};

} // namespace app
