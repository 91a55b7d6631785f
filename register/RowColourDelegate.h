#pragma once

#include "register/RowColours.h"

#include <QStyledItemDelegate>

class QTableView;

#include <functional>
#include <optional>

namespace reg {

// Draws a grid's cells in the colours a rule gives for their row (see RowColours.h); a cell whose
// rule gives no colour keeps the grid's own. The rule reads only values the model already holds.
class RowColourDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Rule = std::function<RowColours(const QModelIndex& index, bool selected)>;

    explicit RowColourDelegate(Rule rule, QObject* parent = nullptr);

    // The alignment of a column's cells; nullopt keeps the model's.
    using CellAlignment = std::function<std::optional<Qt::Alignment>(int column)>;
    void setCellAlignment(CellAlignment alignment) { m_alignment = std::move(alignment); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Rule m_rule;
    CellAlignment m_alignment;
};

// Greys the withdrawn rows of a grid (insurance, suspensions): those whose VALID, in the dataset the
// grid shows at the time (local or central), is "0", whether the column is shown or not.
void colourWithdrawnRows(QTableView& grid);

} // namespace reg
