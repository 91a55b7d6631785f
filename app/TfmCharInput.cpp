/*
 * Builds a small window of clickable letter panels and adds the chosen letter to a text field
 * elsewhere in the program. A click on a panel only marks it and stores it as the choice; the text
 * changes when the insert button is pressed. That step needs both a target, set through
 * SetTargetControl, and a chosen panel, and does nothing while either is missing.
 */
#include "app/TfmCharInput.h"

#include "app/ClickPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

// Five rows of eight; a space is an empty panel.
const char16_t* const CharRows[] = {
    u"äÄöÖüÜß ",
    u"áÁčČďĎéÉ",
    u"ěĚíÍňŇóÓ",
    u"řŘšŠťŤúÚ",
    u"ůŮýÝžŽ  ",
};
// The constructor reads this many characters from each row with QString::at, so a row must hold at
// least eight; shorter ones are padded with spaces.
constexpr int Columns = 8;

void setPanelFont(ClickPanel* panel, bool chosen)
{
    QFont font = panel->font();
    font.setBold(chosen);
    font.setPointSize(chosen ? 10 : 8);
    panel->setFont(font);
}

// Appends the letter to the text and puts the caret one place past where the control reports it
// after the change (a control that puts it at the end keeps it there).
void appendTo(QLineEdit* edit, const QString& letter)
{
    // The letter goes to the end wherever the caret stood: "Mller" with the caret after "M"
    // becomes "Mllerü". setText cuts the result to the field's maxLength, so a full field keeps
    // its text.
    edit->setText(edit->text() + letter);
    edit->setCursorPosition(edit->cursorPosition() + 1);
}

} // namespace

TfmCharInput::TfmCharInput(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmCharInput"));
    setWindowTitle(QStringLiteral("Znaki obcojęzyczne"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    int index = 0;
    for (int row = 0; row < 5; ++row) {
        const QString letters = QString::fromUtf16(CharRows[row]);
        for (int column = 0; column < Columns; ++column) {
            auto* panel = new ClickPanel(this);
            // Numbers run on across the rows, so row 1, column 2 (counted from 0) becomes Panel11.
            panel->setObjectName(QStringLiteral("Panel%1").arg(++index));
            panel->setFixedSize(25, 25);
            const QChar letter = letters.at(column);
            if (letter != QLatin1Char(' '))
                panel->setText(letter);
            else
                panel->setEnabled(false);
            setPanelFont(panel, false);
            connect(panel, &ClickPanel::clicked, this, [this, panel] { PanelClick(panel); });
            m_panels.append(panel);
            grid->addWidget(panel, row, column);
        }
    }

    bbInsert = new QPushButton(QStringLiteral("Wstaw"), this);
    bbInsert->setObjectName(QStringLiteral("bbInsert"));
    bbInsert->setAutoDefault(false);
    bbCancel = new QPushButton(QStringLiteral("Zamknij"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    bbCancel->setAutoDefault(false);
    connect(bbInsert, &QPushButton::clicked, this, &TfmCharInput::bbInsertClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmCharInput::bbCancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbInsert);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TfmCharInput::SetTargetControl(QWidget* control, int kind)
{
    m_target = control;
    m_kind = kind;
}

void TfmCharInput::PanelClick(ClickPanel* panel)
{
    // Clearing the whole set first keeps a single panel bold without tracking the previous one.
    for (ClickPanel* p : std::as_const(m_panels))
        setPanelFont(p, false);
    setPanelFont(panel, true);
    m_chosen = panel;
}

void TfmCharInput::bbInsertClick()
{
    if (!m_target || !m_chosen)
        return;
    const QString letter = m_chosen->text();
    // The casts yield null when the control does not match its kind, and a combo box that is not
    // editable has no line edit; nothing is inserted then.
    if (m_kind == EditTarget) {
        if (auto* edit = qobject_cast<QLineEdit*>(m_target.data()))
            appendTo(edit, letter);
    } else if (m_kind == ComboTarget) {
        auto* combo = qobject_cast<QComboBox*>(m_target.data());
        if (combo && combo->lineEdit())
            appendTo(combo->lineEdit(), letter);
    }
}

void TfmCharInput::bbCancelClick()
{
    reject();
}

} // namespace app
