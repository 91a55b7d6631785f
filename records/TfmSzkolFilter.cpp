/*
 * Offers a modeless tool window that turns its controls into a training condition for a member
 * list owned by someone else. OK takes a snapshot of the controls, counts the matching trainings,
 * publishes FilterCondition, asks the host to requery and then shows a total. The host is reached
 * only through callbacks, each tested before use, so an owner may leave some unset. Showing the
 * window switches the host's filter on; closing it switches the filter off and requeries.
 */
#include "records/TfmSzkolFilter.h"

#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "records/RecordDialog.h"
#include "records/TrainingCatalogue.h"

#include <QCheckBox>
#include <QHideEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace records {

namespace {

// A three-state box starts grey, which markOf() turns into Mark::Grey, the same value
// controlState() gives for a disabled box. Two-state boxes start unticked.
QCheckBox* checkBox(const char* name, const QString& caption, QWidget* parent, bool tristate = false)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    if (tristate) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    return box;
}

// The order of the two texts matters: controlState() reads index 1 as "all", so the "at least one"
// wording has to come first, and it is also the starting choice.
QComboBox* list(const char* name, const QString& first, const QString& second, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems({first, second});
    box->setCurrentIndex(0);
    return box;
}

Mark markOf(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return Mark::Ticked;
    case Qt::Unchecked:
        return Mark::Unticked;
    // Covers the partially checked state, the only one left.
    default:
        return Mark::Grey;
    }
}

} // namespace

TfmSzkolFilter::TfmSzkolFilter(data::TdmFib& fib, Host host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_fib(fib), m_host(std::move(host))
{
    setObjectName(QStringLiteral("fmSzkolFilter"));
    setWindowTitle(QStringLiteral("Filtrowanie bazy członków wg szkoleń"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    gbData = new QGroupBox(QStringLiteral("Szkolenia za okres"), this);
    gbData->setObjectName(QStringLiteral("gbData"));
    auto* data = new QGridLayout(gbData);
    cbFiData = checkBox("cbFiData", QStringLiteral("Okres od:"), gbData);
    dtpDataOd = newDateEdit(QStringLiteral("dtpDataOd"), gbData);
    laDo = new QLabel(QStringLiteral("do:"), gbData);
    dtpDataDo = newDateEdit(QStringLiteral("dtpDataDo"), gbData);
    cbFiOrg = checkBox("cbFiOrg", QStringLiteral("Organizator:"), gbData);
    edFiOrg = newLineEdit(QStringLiteral("edFiOrg"), 254, gbData);
    data->addWidget(cbFiData, 0, 0);
    data->addWidget(dtpDataOd, 0, 1);
    data->addWidget(laDo, 0, 2);
    data->addWidget(dtpDataDo, 0, 3);
    data->addWidget(cbFiOrg, 1, 0);
    data->addWidget(edFiOrg, 1, 1, 1, 3);
    layout->addWidget(gbData);

    gbParameters = new QGroupBox(QStringLiteral("Parametry"), this);
    gbParameters->setObjectName(QStringLiteral("gbParameters"));
    auto* parameters = new QGridLayout(gbParameters);
    cbFiZapr = checkBox("cbFiZapr", QStringLiteral("Zaproszony"), gbParameters, true);
    cbZapTyp = list("cbZapTyp", QStringLiteral("przynajmniej na jedno"), QStringLiteral("na wszystkie"), gbParameters);
    cbFiObecny = checkBox("cbFiObecny", QStringLiteral("Obecny"), gbParameters, true);
    cbObeTyp = list("cbObeTyp", QStringLiteral("przynajmniej na jednym"), QStringLiteral("na wszystkich"), gbParameters);
    cbFiZasw = checkBox("cbFiZasw", QStringLiteral("Zaświadczenie"), gbParameters, true);
    cbZasTyp = list("cbZasTyp", QStringLiteral("przynajmniej z jednego"), QStringLiteral("ze wszystkich"), gbParameters);
    cbOnlyNew = checkBox("cbOnlyNew", QStringLiteral("Pokaż tylko nieobecnych od początku roku"), gbParameters);
    cbFiNiePrzeszk = checkBox("cbFiNiePrzeszk", QStringLiteral("Pokaż tylko nieprzeszkolonych członków"), gbParameters);
    parameters->addWidget(cbFiZapr, 0, 0);
    parameters->addWidget(cbZapTyp, 0, 1);
    parameters->addWidget(cbFiObecny, 1, 0);
    parameters->addWidget(cbObeTyp, 1, 1);
    parameters->addWidget(cbFiZasw, 2, 0);
    parameters->addWidget(cbZasTyp, 2, 1);
    parameters->addWidget(cbOnlyNew, 3, 0, 1, 2);
    parameters->addWidget(cbFiNiePrzeszk, 4, 0, 1, 2);
    layout->addWidget(gbParameters);

    auto* foot = new QHBoxLayout;
    laSuma = new QLabel(QStringLiteral("Suma:"), this);
    laSuma->setObjectName(QStringLiteral("laSuma"));
    laWynik = new QLabel(this);
    laWynik->setObjectName(QStringLiteral("laWynik"));
    bbOk = new QPushButton(this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    // Not every desktop theme has this icon; the text keeps the button from being blank.
    if (bbOk->icon().isNull())
        bbOk->setText(QStringLiteral("OK"));
    bbOk->setToolTip(QStringLiteral("Filtruj"));
    bbOk->setMinimumWidth(48);
    foot->addWidget(laSuma);
    foot->addWidget(laWynik, 1);
    foot->addWidget(bbOk);
    layout->addLayout(foot);

    connect(cbFiData, &QCheckBox::clicked, this, &TfmSzkolFilter::cbFiDataClick);
    connect(cbFiNiePrzeszk, &QCheckBox::clicked, this, &TfmSzkolFilter::cbFiNiePrzeszkClick);
    connect(bbOk, &QPushButton::clicked, this, &TfmSzkolFilter::bbOkClick);
    // FormCreate: both dates today (newDateEdit), every other control as it starts.
}

// The controls that cbFiNiePrzeszkClick() switches as one group. The period box and its two dates
// are not among them, so a period can still be set when looking for untrained members.
QList<QWidget*> TfmSzkolFilter::tagZero() const
{
    return {cbFiOrg, edFiOrg, cbFiZapr, cbZapTyp, cbFiObecny, cbObeTyp, cbFiZasw, cbZasTyp, cbOnlyNew, laDo};
}

// A disabled control counts as not set, whatever it still displays. For example, with cbFiZapr
// ticked and then cbFiNiePrzeszk ticked, marks[0] becomes Grey and all[0] false, though the tick
// stays visible. The dates and the organiser text are copied regardless; the period and organiser
// flags say whether they apply.
TrainingFilterState TfmSzkolFilter::controlState() const
{
    TrainingFilterState s;
    s.period = cbFiData->isEnabled() && cbFiData->isChecked();
    s.from = dtpDataOd->date();
    s.to = dtpDataDo->date();
    s.organiser = cbFiOrg->isEnabled() && cbFiOrg->isChecked();
    s.organiserText = edFiOrg->text();
    // The position in this list is the index into marks and all: 0 for invited, 1 for present, 2
    // for certificate.
    const std::pair<QCheckBox*, QComboBox*> boxes[] = {{cbFiZapr, cbZapTyp}, {cbFiObecny, cbObeTyp}, {cbFiZasw, cbZasTyp}};
    for (int i = 0; i < 3; ++i) {
        s.marks[i] = boxes[i].first->isEnabled() ? markOf(boxes[i].first) : Mark::Grey;
        s.all[i] = boxes[i].second->isEnabled() && boxes[i].second->currentIndex() == 1;
    }
    s.onlyAbsentSinceNewYear = cbOnlyNew->isEnabled() && cbOnlyNew->isChecked();
    s.untrained = cbFiNiePrzeszk->isChecked();
    return s;
}

void TfmSzkolFilter::cbFiDataClick()
{
    if (cbFiData->isChecked()) {
        // This option needs a period and does not go with the search for untrained members.
        // Without a period it is also unticked, so an old choice does not return when the period
        // is ticked again.
        cbOnlyNew->setEnabled(!cbFiNiePrzeszk->isChecked());
    } else {
        cbOnlyNew->setChecked(false);
        cbOnlyNew->setEnabled(false);
    }
}

void TfmSzkolFilter::cbFiNiePrzeszkClick()
{
    const bool on = !cbFiNiePrzeszk->isChecked();
    // Only the enabled state changes. Ticks and texts are kept and count again once the controls
    // are enabled.
    for (QWidget* w : tagZero())
        w->setEnabled(on);
}

void TfmSzkolFilter::bbOkClick()
{
    // Held disabled while the statements run, so a second click cannot start another round.
    bbOk->setEnabled(false);
    platform::WaitCursor wait;
    // Emptied first, so a failure while counting does not leave the previous condition in force.
    FilterCondition = {};
    const TrainingFilter filter(controlState());
    try {
        // The count comes first because both the member condition and the sum statement are built
        // with it, and they have to agree on the number.
        const int trainings = queryStatementValue(m_fib.ibTrans(), filter.catalogueCount()).toInt();
        // Set before the requery, so that the host can already read the new condition.
        FilterCondition = filter.memberCondition(trainings);
        if (m_host.requery)
            m_host.requery();
        QVariant sum;
        // For untrained members the host supplies the counting statement; otherwise the total is
        // built from its member keys. With the callback unset the value stays null and the label
        // comes out empty.
        if (filter.state().untrained)
            sum = m_host.memberCount ? queryStatementValue(m_fib.ibTrans(), m_host.memberCount()) : QVariant();
        else if (m_host.memberKeys)
            sum = queryStatementValue(m_fib.ibTrans(), filter.sumStatement(m_host.memberKeys(), trainings));
        laWynik->setText(sum.toString());
    } catch (const std::exception&) {
        // Removes the total of the previous search, which would otherwise look like the result of
        // this one.
        laWynik->clear();
        platform::ui().error(TrainingFilterErrorText);
    }
    // Stands after the catch block, so the button comes back after a reported error too.
    bbOk->setEnabled(true);
}

void TfmSzkolFilter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmSzkolFilter::hideEvent(QHideEvent* event)
{
    // Closed by its close box, Escape or its owner; not hidden with a minimised main window.
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

void TfmSzkolFilter::FormShow()
{
    m_shown = true;
    if (m_host.setFilterOn)
        m_host.setFilterOn(true);
}

void TfmSzkolFilter::FormClose()
{
    // Lets the closing steps run once for each showing; a further hide without a show in between
    // does nothing.
    if (!m_shown)
        return;
    m_shown = false;
    // The filter goes off before the requery, so the list is read without it, and closed() is
    // called last, when the list is already restored.
    if (m_host.setFilterOn)
        m_host.setFilterOn(false);
    if (m_host.requery)
        m_host.requery();
    if (m_host.closed)
        m_host.closed();
}

} // namespace records
