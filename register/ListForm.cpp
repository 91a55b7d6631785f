#include "register/ListForm.h"

#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/StoredRow.h"
#include "platform/UiService.h"
#include "platform/TextLimits.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

namespace reg {

std::pair<QPushButton*, QPushButton*> addOkCancel(QDialog& dialog, QBoxLayout& layout, const QString& cancelCaption)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("bbOk"));
    auto* cancel = new QPushButton(cancelCaption, &dialog);
    cancel->setObjectName(QStringLiteral("bbCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout.addLayout(row);
    return {ok, cancel};
}

ListFormDialog::ListFormDialog(platform::Dataset& lists, const QString& privateCaption, QWidget* parent)
    : QDialog(parent), m_lists(lists)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edNazwa = new QLineEdit(this);
    edNazwa->setObjectName(QStringLiteral("edNazwa"));
    edNazwa->setMaxLength(100);
    meOpis = new QPlainTextEdit(this);
    platform::LimitPlainTextLength(meOpis, 255); // OPIS of ZDEF_LISTY
    meOpis->setObjectName(QStringLiteral("meOpis"));
    form->addRow(QStringLiteral("Nazwa:"), edNazwa);
    form->addRow(QStringLiteral("Opis:"), meOpis);
    rbGlobalna = new QRadioButton(QStringLiteral("Lista globalna"), this);
    rbGlobalna->setObjectName(QStringLiteral("rbGlobalna"));
    rbPrywatna = new QRadioButton(privateCaption, this);
    rbPrywatna->setObjectName(QStringLiteral("rbPrywatna"));
    rbGlobalna->setChecked(true);
    form->addRow(rbGlobalna);
    form->addRow(rbPrywatna);
    layout->addLayout(form);
    std::tie(bbOk, bbCancel) = addOkCancel(*this, *layout, QStringLiteral("Anuluj"));
    connect(bbOk, &QPushButton::clicked, this, &ListFormDialog::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &ListFormDialog::bbCancelClick);
}

void WidenToShowName(QLineEdit& name)
{
    constexpr int frameAndMargins = 14;
    const int needed = name.fontMetrics().horizontalAdvance(name.text()) + frameAndMargins;
    const int current = std::max(name.minimumWidth(), name.minimumSizeHint().width());
    if (needed <= std::max(current, name.width()))
        return;
    // What the rest of the window asks for beside the edit, from its layout, so that the room is
    // the same before the window is shown as after.
    QWidget* window = name.window();
    const int others = window->layout() ? window->layout()->totalMinimumSize().width() - current
                                        : window->width() - name.width();
    QScreen* screen = window->screen();
    const int screenRoom = screen ? screen->availableGeometry().width() - others - 16 : needed;
    name.setMinimumWidth(std::max(current, std::min(needed, screenRoom)));
}

void ListFormDialog::setVisible(bool visible)
{
    // The row is shown before the window appears, so that it opens as wide as the name needs
    // instead of growing once it is on the screen.
    if (visible && !isVisible()) {
        FormShow();
        m_shown = shownNow();
    }
    QDialog::setVisible(visible);
}

ListFormDialog::Shown ListFormDialog::shownNow() const
{
    return {edNazwa->text(), meOpis->toPlainText(), rbGlobalna->isChecked()};
}

void ListFormDialog::FormShow()
{
    edNazwa->setText(m_lists.value(QStringLiteral("NAZWA")).toString());
    meOpis->setPlainText(m_lists.value(QStringLiteral("OPIS")).toString());
    WidenToShowName(*edNazwa);
}

void ListFormDialog::bbCancelClick()
{
    m_lists.cancel();
    reject();
}

void ListFormDialog::bbOkClick()
{
    const QString name = edNazwa->text().trimmed();
    if (name.isEmpty()) {
        platform::ui().warning(QStringLiteral("Nie podano nazwy listy!"));
        return;
    }
    // A correction writes only what the clerk changed since the window showed the list.
    const bool adding = m_lists.state() == platform::Dataset::State::Insert;
    const Shown now = shownNow();
    const bool nameChanged = adding || now.name != m_shown.name;
    const bool descriptionChanged = adding || now.description != m_shown.description;
    const bool ownerChanged = adding || now.global != m_shown.global;
    try {
        if (nameChanged)
            m_lists.setValue(QStringLiteral("NAZWA"), name);
        if (descriptionChanged)
            m_lists.setValue(QStringLiteral("OPIS"), meOpis->toPlainText().left(255));
        if (ownerChanged)
            m_lists.setValue(QStringLiteral("USERNAME"), owner());
        m_lists.post();
    } catch (const platform::DbConflict& e) {
        // Another desk changed or deleted the list: shown as it now stands, with this clerk's
        // changes on it, for the next OK.
        try {
            m_lists.cancel();
            if (!platform::IsRowStored(m_lists)) {
                platform::ui().warning(QString::fromUtf8(platform::RowDeletedText));
                reject();
                return;
            }
            m_lists.refreshCurrentRow();
            m_lists.edit();
        } catch (const platform::DbError& again) {
            platform::ui().error(again.message());
            return;
        }
        // The clerk's changes go back where the other desk left the field as the window showed it;
        // a field both desks changed shows the other desk's value, which the next OK keeps unless
        // the clerk types over it again.
        const Shown before = m_shown;
        FormShow();
        m_shown = shownNow();
        if (nameChanged && m_shown.name == before.name)
            edNazwa->setText(now.name);
        if (descriptionChanged && m_shown.description == before.description)
            meOpis->setPlainText(now.description);
        if (ownerChanged && m_shown.global == before.global) {
            rbGlobalna->setChecked(now.global);
            rbPrywatna->setChecked(!now.global);
        }
        platform::ui().warning(e.message());
        return;
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    accept();
}

} // namespace reg
