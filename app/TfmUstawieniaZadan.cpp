/*
 * Edits the day thresholds of the fee and insurance alarms in six spin boxes. FormShow loads them
 * from the settings, and the edits stay in the boxes until OK passes them to storeTaskThresholds.
 * A failure text from there keeps the window open; otherwise the window closes and the requery
 * callback runs.
 */
#include "app/TfmUstawieniaZadan.h"

#include "app/Settings.h"
#include "app/TaskThresholds.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace app {

namespace {

QSpinBox* daysEdit(const char* name, QWidget* parent)
{
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    // setValue is held to this range as well: a stored 150 would show as 100, and OK would then
    // pass on 100.
    edit->setRange(0, 100);
    return edit;
}

// The spin boxes arrive as children of the dialog; adding them to the form, which is the group
// box's layout, makes the group box their parent.
QGroupBox* alarmBox(const QString& title, QSpinBox* alarm, QSpinBox* yellow, QSpinBox* red, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("Liczba dni zgłoszenia alarmu:"), alarm);
    form->addRow(QStringLiteral("Liczba dni zgłoszenia ŻÓŁTEGO alarmu:"), yellow);
    form->addRow(QStringLiteral("Liczba dni zgłoszenia CZERWONEGO alarmu:"), red);
    return box;
}

} // namespace

// The settings are held by reference and must outlive the dialog. The callback may be empty.
TfmUstawieniaZadan::TfmUstawieniaZadan(ConstIni& settings, std::function<void()> requery, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_requery(std::move(requery))
{
    setObjectName(QStringLiteral("fmUstawieniaZadan"));
    setWindowTitle(QStringLiteral("Ustawienia zadań"));

    SkladkaAlert = daysEdit("SkladkaAlert", this);
    SkladkaAlertYellow = daysEdit("SkladkaAlertYellow", this);
    SkladkaAlertRed = daysEdit("SkladkaAlertRed", this);
    UbezpAlert = daysEdit("UbezpAlert", this);
    UbezpAlertYellow = daysEdit("UbezpAlertYellow", this);
    UbezpAlertRed = daysEdit("UbezpAlertRed", this);

    bbOk = new QPushButton(QStringLiteral("OK"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Anuluj"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(bbOk, &QPushButton::clicked, this, &TfmUstawieniaZadan::bbOkClick);
    // Cancel has nothing to undo, since no edit has reached the settings yet.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(alarmBox(QStringLiteral("Alarmy składek:"), SkladkaAlert, SkladkaAlertYellow, SkladkaAlertRed, this));
    layout->addWidget(alarmBox(QStringLiteral("Alarmy ubezpieczenia:"), UbezpAlert, UbezpAlertYellow, UbezpAlertRed, this));
    layout->addLayout(buttons);
}

void TfmUstawieniaZadan::showEvent(QShowEvent* event)
{
    // Restoring a minimised window also sends a show event, a spontaneous one; reloading then
    // would throw away values typed but not confirmed.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

// Loading on each new show also drops the values left in the boxes by a cancelled one.
void TfmUstawieniaZadan::FormShow()
{
    SkladkaAlert->setValue(m_settings.SkladkaAlert);
    SkladkaAlertYellow->setValue(m_settings.SkladkaAlertYellow);
    SkladkaAlertRed->setValue(m_settings.SkladkaAlertRed);
    UbezpAlert->setValue(m_settings.UbezpAlert);
    UbezpAlertYellow->setValue(m_settings.UbezpAlertYellow);
    UbezpAlertRed->setValue(m_settings.UbezpAlertRed);
}

void TfmUstawieniaZadan::bbOkClick()
{
    // Both groups go in the order alarm, yellow, red. They are plain numbers, so the compiler
    // would not notice two of them swapped.
    const QString failure = storeTaskThresholds(
        m_settings, {SkladkaAlert->value(), SkladkaAlertYellow->value(), SkladkaAlertRed->value()},
        {UbezpAlert->value(), UbezpAlertYellow->value(), UbezpAlertRed->value()});
    if (!failure.isEmpty()) {
        platform::ui().warning(failure);
        return;
    }
    // The window is hidden before the query runs, and the query runs only after the thresholds
    // were accepted.
    accept();
    if (m_requery)
        m_requery();
}

} // namespace app
