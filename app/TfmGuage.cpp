/*
 * Shows the progress of a job that runs on the interface thread, and keeps the window responsive
 * by running queued events between the job's steps. Start resets the state and shows the window,
 * the step calls move the bar and pass through ProcessMessages, and Finish hides it; Run ties the
 * two ends to a scope. Cancelling only sets a flag, which the job has to poll itself.
 */
#include "app/TfmGuage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {
constexpr int EventIntervalMs = 40;
}

TfmGuage::TfmGuage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmGuage"));
    setWindowTitle(QStringLiteral("VOSTRIN"));
    setWindowModality(Qt::ApplicationModal);
    setCursor(Qt::WaitCursor);
    setMinimumWidth(360);

    laInfo = new QLabel(QStringLiteral("Przetwarzanie danych\r\nProszę czekać ..."), this);
    laInfo->setObjectName(QStringLiteral("laInfo"));
    laInfo->setAlignment(Qt::AlignCenter);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    bbCancel = new QPushButton(QStringLiteral("Przerwij"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setCursor(Qt::ArrowCursor);
    bbCancel->setAutoDefault(false);
    bbCancel->hide();
    connect(bbCancel, &QPushButton::clicked, this, &TfmGuage::bbCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(laInfo);
    layout->addWidget(ProgressBar);
    layout->addWidget(bbCancel, 0, Qt::AlignHCenter);
}

void TfmGuage::Start(const QString& info, int count, bool cancellable)
{
    m_cancelled = false;
    m_running = true;
    laInfo->setText(info);
    ProgressBar->setVisible(count >= 0);
    ProgressBar->setRange(0, std::max(count, 1)); // a range of 0 would be Qt's busy bar
    ProgressBar->setValue(0);
    bbCancel->setVisible(cancellable);
    bbCancel->setEnabled(cancellable);
    adjustSize();
    show();
    raise();
    // Without this first round the job could start before the window is painted; the timer then
    // begins, so the next round comes 40 ms later at the earliest.
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void TfmGuage::SetInfo(const QString& info)
{
    laInfo->setText(info);
    ProcessMessages();
}

void TfmGuage::Step(int by)
{
    SetPosition(ProgressBar->value() + by);
}

void TfmGuage::SetPosition(int position)
{
    // QProgressBar ignores a value above its maximum, so the cap lets an overshoot fill the bar:
    // Step(3) at 9 of 10 asks for 12 and sets 10.
    ProgressBar->setValue(std::min(position, ProgressBar->maximum()));
    ProcessMessages();
}

void TfmGuage::ProcessMessages()
{
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < EventIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void TfmGuage::Finish()
{
    m_running = false;
    m_sinceEvents.invalidate();
    hide();
    ProgressBar->show();
    bbCancel->hide();
}

void TfmGuage::bbCancelClick()
{
    // Escape comes here through reject as well, so a job without the button must not be marked as
    // cancelled.
    if (!m_running || !bbCancel->isVisible())
        return;
    m_cancelled = true;
    bbCancel->setEnabled(false);
}

void TfmGuage::reject()
{
    // Escape stops a job that can stop and is otherwise ignored: the window closes with its job.
    bbCancelClick();
}

void TfmGuage::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

TfmGuage::Run::Run(TfmGuage& guage, const QString& info, int count, bool cancellable)
    : m_guage(guage)
{
    // m_busy is a member, so it is built before Start runs and destroyed only after Finish.
    m_guage.Start(info, count, cancellable);
}

TfmGuage::Run::~Run()
{
    m_guage.Finish();
}

} // namespace app
