/*
 * Overrides a cell's colours and alignment while Qt prepares its style option, and leaves the
 * painting to QStyledItemDelegate. The colours come from a rule called for each valid index, the
 * alignment from an optional function of the column. colourWithdrawnRows installs such a delegate
 * with a rule that reads the dataset behind the grid.
 */
#include "register/RowColourDelegate.h"

#include "platform/DatasetModel.h"

#include "app/Colours.h"

#include <QAbstractProxyModel>
#include <QTableView>

namespace reg {

RowColourDelegate::RowColourDelegate(Rule rule, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_rule(std::move(rule))
{
}

void RowColourDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills the option from the model, so it has to run first or it would overwrite
    // what is set below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_alignment && index.isValid()) {
        if (const std::optional<Qt::Alignment> alignment = m_alignment(index.column()))
            option->displayAlignment = *alignment | Qt::AlignVCenter;
    }
    if (!m_rule || !index.isValid())
        return;
    const bool selected = option->state.testFlag(QStyle::State_Selected);
    const RowColours colours = m_rule(index, selected);
    if (colours.isDefault())
        return;
    // A selected cell is drawn with the highlight colours, any other with its background brush.
    const QPalette::ColorRole backgroundRole = selected ? QPalette::Highlight : QPalette::Base;
    const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
    // Qt picks the group by the window's state; setting all three keeps the colour when the window
    // loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (colours.background)
            option->palette.setColor(group, backgroundRole, app::colourFromWin(*colours.background));
        if (colours.text)
            option->palette.setColor(group, textRole, app::colourFromWin(*colours.text));
    }
    if (colours.background && !selected)
        option->backgroundBrush = app::colourFromWin(*colours.background);
}

void colourWithdrawnRows(QTableView& grid)
{
    // A view does not own its delegate; the grid is passed as parent so that the delegate is
    // deleted with it.
    grid.setItemDelegate(new RowColourDelegate(
        [](const QModelIndex& index, bool selected) {
            // The grid's model titles the dataset's columns over the dataset's own model.
            QModelIndex row = index;
            // A proxy may number rows differently, so the index is mapped down to the dataset's
            // own row.
            while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(row.model()))
                row = proxy->mapToSource(row);
            const auto* model = qobject_cast<const platform::DatasetModel*>(row.model());
            if (selected || !model)
                return RowColours{};
            const platform::Dataset& rows = model->dataset();
            const int valid = rows.fieldIndex(QStringLiteral("VALID"));
            return valid < 0 ? RowColours{} : withdrawnRowColours(rows.valueAt(row.row(), valid));
        },
        &grid));
}

} // namespace reg
