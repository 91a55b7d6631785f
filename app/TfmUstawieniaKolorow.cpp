/*
 * Shows one coloured panel per membership state and lets the user change the colours. The
 * constructor builds the panels from a table and keeps them in m_panels by state number; FormShow
 * paints them from the settings. A click leads through PanelClick to the colour dialog and from
 * there into the settings and the panel. OK only redraws the member list and closes, so leaving
 * with Escape does not take a chosen colour back.
 */
#include "app/TfmUstawieniaKolorow.h"

#include "app/ClickPanel.h"
#include "app/Colours.h"
#include "app/Settings.h"
#include "platform/UiService.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace app {

namespace {

// The state number is the key of m_panels, the index into StateColours and the ending of the
// object names, such as "p9" and "Label9".
struct StatePanel {
    int state;
    const char* label;
};

constexpr StatePanel StatePanels[] = {
    {1, "Czynny:"},
    {2, "Zawieszony na życzenie:"},
    {3, "Zawieszony przymusowo:"},
    {4, "Zawieszony dyscyplinarnie:"},
    {5, "Skreślony na życzenie:"},
    {6, "Skreślony przymusowo:"},
    {7, "Skreślony dyscyplinarnie:"},
    {8, "Skreślony zmarł:"},
    {9, "Kandydat:"},
    {11, "Przeniesony do innej izby:"},
    {12, "Kandydat przeniesiony:"},
    {13, "Kandydat w RUB:"},
    {14, "Członek TALV w RUB:"},
};

// This state's panel is built and coloured like the others, so panel(12) still finds it, but it is
// not shown.
constexpr int HiddenState = 12;

} // namespace

TfmUstawieniaKolorow::TfmUstawieniaKolorow(ConstIni& settings, std::function<void()> repaintMemberGrid,
                                           QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_repaintMemberGrid(std::move(repaintMemberGrid))
{
    setObjectName(QStringLiteral("fmUstawieniaKolorow"));
    setWindowTitle(QStringLiteral("Ustawienia kolorów stanu"));

    auto* grid = new QGridLayout;
    int row = 0;
    for (const StatePanel& sp : StatePanels) {
        auto* label = new QLabel(QString::fromUtf8(sp.label), this);
        label->setObjectName(QStringLiteral("Label%1").arg(sp.state));
        auto* panel = new ClickPanel(this);
        panel->setObjectName(QStringLiteral("p%1").arg(sp.state));
        panel->setFixedSize(80, 21);
        // The map only points to the panels; the dialog owns them as their parent.
        m_panels[sp.state] = panel;
        // State 1 answers with a warning instead of the colour dialog. The lambda for the others
        // keeps its own copy of the state number.
        if (sp.state == 1)
            connect(panel, &ClickPanel::clicked, this, &TfmUstawieniaKolorow::p1Click);
        else
            connect(panel, &ClickPanel::clicked, this, [this, state = sp.state] { PanelClick(state); });
        // Leaving before ++row avoids a gap in the grid: state 11 stands in row 9 and state 13 in
        // row 10.
        if (sp.state == HiddenState) {
            label->hide();
            panel->hide();
            continue;
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(panel, row, 1);
        ++row;
    }

    cDialog = new QColorDialog(this);
    cDialog->setObjectName(QStringLiteral("cDialog"));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmUstawieniaKolorow::BitBtn1Click);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
}

ClickPanel* TfmUstawieniaKolorow::panel(int state) const
{
    const auto it = m_panels.find(state);
    return it == m_panels.end() ? nullptr : it->second;
}

void TfmUstawieniaKolorow::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window, and needs no reload.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TfmUstawieniaKolorow::FormShow()
{
    // State 1 takes the window colour whatever the settings hold for it.
    for (const auto& [state, panel] : m_panels)
        panel->setColour(colourFromWin(state == 1 ? WindowSystemColour : m_settings.StateColours[state]));
}

void TfmUstawieniaKolorow::p1Click()
{
    platform::ui().warning(QStringLiteral("Zmiana koloru stanu 'czynnego' jest niemożliwa!"));
}

void TfmUstawieniaKolorow::PanelClick(int state)
{
    ClickPanel* target = panel(state);
    // The slot is public, so a direct call with state 1, or with 10, which has no panel, must end
    // here too.
    if (!target || state == 1)
        return;
    cDialog->setCurrentColor(colourFromWin(m_settings.StateColours[state]));
    if (platform::ui().execDialog(*cDialog) != QDialog::Accepted)
        return; // the state keeps its colour, also a system colour
    const QColor chosen = cDialog->currentColor();
    m_settings.StateColours[state] = winFromColour(chosen);
    target->setColour(chosen);
}

void TfmUstawieniaKolorow::BitBtn1Click()
{
    // Calling an empty std::function throws, so a dialog built without a callback just closes.
    if (m_repaintMemberGrid)
        m_repaintMemberGrid();
    accept();
}

} // namespace app
