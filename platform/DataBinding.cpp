/*
 * Keeps widgets and dataset fields in step, with one link for each bound control. Dataset signals
 * lead to show(), or to selectCurrent() for a grid, which bring the control up to date; the user's
 * input goes through write(), which puts the dataset into edit when needed and sets the field. The
 * link's `updating` flag is shared by both directions and stops one from setting off the other.
 * Dataset connections are made in attach() and dropped in detach(), so a control can change
 * datasets while its own signals stay connected.
 */
#include "platform/DataBinding.h"
#include "platform/ColumnWidths.h"
#include "platform/ErrorReport.h"

#include "platform/DatasetModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace platform {

namespace {

// The dataset's model with the grid's own column titles.
class TitledModel : public QIdentityProxyModel {
public:
    // The proxy becomes the parent of its source, so deleting the proxy deletes both. Its own
    // parent is the grid, by which attach() and detach() later know a model they may delete.
    TitledModel(DatasetModel* source, QStringList titles, QObject* parent)
        : QIdentityProxyModel(parent), m_titles(std::move(titles))
    {
        source->setParent(this);
        setSourceModel(source);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A column with an empty title, or beyond the end of the list, falls back to the dataset
        // model's heading.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size()
            && !m_titles[section].isEmpty())
            return m_titles[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    QStringList m_titles;
};

} // namespace

QString currentDisplayText(const Dataset& dataset, const QString& field)
{
    if (!dataset.isActive())
        return QString();
    const int index = dataset.fieldIndex(field);
    if (index < 0)
        return QString();
    // During an edit or insert the text comes from the record being worked on, without a check of
    // the current row; the row's display text is used only outside these states.
    if (dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert) {
        // An amount has no text conversion of its own: show it as it is typed.
        const QVariant value = dataset.value(field);
        if (value.metaType() == QMetaType::fromType<platform::Money>())
            return value.value<platform::Money>().formatNumber();
        // A date or time is shown as the grids show it, not in the machine's ISO form.
        const platform::FieldDef& f = dataset.fields()[index];
        if (f.type == platform::FieldType::Date || f.type == platform::FieldType::Timestamp)
            return dataset.formatValue(f, value);
        return value.toString();
    }
    if (dataset.currentRow() < 0 || dataset.currentRow() >= dataset.rowCount())
        return QString();
    return dataset.displayText(dataset.currentRow(), index);
}

DataBinding::DataBinding(QObject* parent) : QObject(parent) {}

// The dataset connections hold raw pointers to the links, so they are cut before the links are
// freed. QObject's own destructor would cut them only after the members are gone.
DataBinding::~DataBinding()
{
    for (auto& link : m_links)
        detach(*link);
}

// Binding a control again replaces its link, so find() has one answer per control. Links are held
// by pointer, which keeps their addresses valid for the connections when the vector grows.
DataBinding::Link& DataBinding::add(Kind kind, QWidget* control, Dataset& dataset, const QString& field, bool readOnly)
{
    if (Link* old = find(control)) {
        detach(*old);
        std::erase_if(m_links, [old](const std::unique_ptr<Link>& l) { return l.get() == old; });
    }
    auto link = std::make_unique<Link>();
    link->kind = kind;
    link->control = control;
    link->dataset = &dataset;
    link->field = field.toUpper();
    link->readOnly = readOnly;
    m_links.push_back(std::move(link));
    return *m_links.back();
}

void DataBinding::bindEdit(QLineEdit* edit, Dataset& dataset, const QString& field, bool readOnly)
{
    Link& link = add(Kind::Edit, edit, dataset, field, readOnly);
    edit->setReadOnly(readOnly);
    // The textEdited signal comes from the user's typing and not from setText(), so show() causes
    // no write here. The link is looked up at each signal because a later binding may have
    // replaced it.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        if (Link* l = find(edit))
            write(*l, text);
    });
    attach(link);
}

void DataBinding::bindMemo(QPlainTextEdit* memo, Dataset& dataset, const QString& field, bool readOnly)
{
    Link& link = add(Kind::Memo, memo, dataset, field, readOnly);
    memo->setReadOnly(readOnly);
    // Unlike textEdited, textChanged is also emitted when show() sets the text, so `updating` must
    // be checked to keep that from being written back.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        if (Link* l = find(memo); l && !l->updating)
            write(*l, memo->toPlainText());
    });
    attach(link);
}

void DataBinding::bindLabel(QLabel* label, Dataset& dataset, const QString& field)
{
    attach(add(Kind::Label, label, dataset, field, true));
}

void DataBinding::bindCheck(QCheckBox* box, Dataset& dataset, const QString& field, const QVariant& checked,
                            const QVariant& unchecked, bool readOnly)
{
    // The two values must be in the link before attach(), which shows the field at once and
    // compares it with `checked`.
    Link& link = add(Kind::Check, box, dataset, field, readOnly);
    link.checked = checked;
    link.unchecked = unchecked;
    // A check box has no read-only mode: refusing mouse and focus keeps the user out without the
    // greyed look of a disabled box.
    box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    box->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
        if (Link* l = find(box))
            write(*l, on ? l->checked : l->unchecked);
    });
    attach(link);
}

void DataBinding::bindCombo(QComboBox* box, Dataset& dataset, const QString& field,
                            const std::vector<std::pair<QString, QVariant>>& items, bool readOnly)
{
    Link& link = add(Kind::Combo, box, dataset, field, readOnly);
    // The same list fills the link and the box, so position i means the same entry in both. show()
    // relies on this, and the box's entries must not be sorted or changed afterwards.
    link.items = items;
    box->clear();
    for (const auto& [text, value] : items)
        box->addItem(text, value);
    box->setEnabled(!readOnly);
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, box](int index) {
        if (Link* l = find(box); l && index >= 0)
            write(*l, box->itemData(index));
    });
    attach(link);
}

// The model returned is good only until rebind(), setGridColumnField() or unbind() on this grid,
// each of which discards it; a caller that keeps it must fetch it again.
QAbstractItemModel* DataBinding::bindGrid(QTableView* grid, Dataset& dataset, const std::vector<Column>& columns)
{
    Link& link = add(Kind::Grid, grid, dataset, QString(), true);
    link.columns = columns;
    attach(link);
    return grid->model();
}

void DataBinding::rebind(QWidget* control, Dataset& dataset)
{
    Link* link = find(control);
    if (!link || link->dataset == &dataset)
        return;
    detach(*link);
    link->dataset = &dataset;
    attach(*link);
}

// The column's title stays, but the model is built anew. The dataset's current row is selected
// again, while the current column returns to the first, as the new selection model has none to
// keep.
void DataBinding::setGridColumnField(QWidget* grid, int column, const QString& field)
{
    Link* link = find(grid);
    if (!link || link->kind != Kind::Grid || column < 0 || column >= int(link->columns.size())
        || link->columns[size_t(column)].field == field)
        return;
    link->columns[size_t(column)].field = field;
    detach(*link);
    attach(*link);
}

// The link stays, with no dataset, so that rebind() can bring the control back with its field and
// items. The final show() empties a box; a grid has already lost its model in detach().
void DataBinding::unbind(QWidget* control)
{
    Link* link = find(control);
    if (!link)
        return;
    detach(*link);
    link->dataset = nullptr;
    show(*link);
}

Dataset* DataBinding::datasetOf(const QWidget* control) const
{
    const Link* link = find(control);
    return link ? link->dataset : nullptr;
}

void DataBinding::refreshAll()
{
    for (auto& link : m_links)
        show(*link);
}

// Needs a link that is not attached, since connections are added to those it has: callers that
// change a live link run detach() first. Without a dataset or control it does nothing.
void DataBinding::attach(Link& link)
{
    Dataset* ds = link.dataset;
    if (!ds || !link.control)
        return;
    // A box that edits a stored text takes all its column holds, on whichever database it shows.
    if (link.kind == Kind::Edit && !link.readOnly)
        fitToColumn(static_cast<QLineEdit*>(link.control.data()), *ds, link.field);
    if (link.kind == Kind::Grid) {
        auto* grid = static_cast<QTableView*>(link.control.data());
        auto* source = new DatasetModel(*ds);
        QStringList fields, titles;
        for (const Column& c : link.columns) {
            fields << c.field;
            titles << c.title;
        }
        source->setColumns(fields);
        QAbstractItemModel* old = grid->model();
        QItemSelectionModel* oldSelection = grid->selectionModel();
        auto* model = new TitledModel(source, titles, grid);
        grid->setModel(model);
        // Qt's setModel() leaves the old selection model to the caller. The old model itself is
        // deleted only when the grid is its parent; one owned elsewhere is left alone.
        if (oldSelection)
            oldSelection->deleteLater();
        if (old && old->parent() == grid)
            old->deleteLater();
        Link* l = &link;
        link.connections.push_back(
            connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this, l](const QModelIndex& current) {
                        // Ignores changes that selectCurrent() makes itself and moves within the
                        // same row, such as from one column to the next.
                        if (l->updating || !l->dataset || !current.isValid() || current.row() == l->dataset->currentRow())
                            return;
                        // A move the dataset refuses (a detail's edit the database does not take)
                        // is reported, and the grid goes back to the dataset's current row.
                        l->updating = true;
                        const bool moved = runReported([l, &current] { l->dataset->moveTo(current.row()); },
                                                       l->dataset->name());
                        // Cleared before selectCurrent(), which would otherwise return at once and
                        // leave the grid on the refused row.
                        l->updating = false;
                        if (!moved)
                            selectCurrent(*l);
                    }));
        link.connections.push_back(connect(ds, &Dataset::currentRowChanged, this, [this, l] { selectCurrent(*l); }));
        link.connections.push_back(connect(ds, &Dataset::rowsReset, this, [this, l] { selectCurrent(*l); }));
        selectCurrent(link);
        return;
    }
    Link* l = &link;
    // These signals all lead to show(); there are two loops because the pointers in one braced
    // list must share a type.
    for (auto signal : {&Dataset::currentRowChanged, &Dataset::rowChanged})
        link.connections.push_back(connect(ds, signal, this, [this, l] { show(*l); }));
    for (auto signal : {&Dataset::rowsReset, &Dataset::stateChanged, &Dataset::opened, &Dataset::closed})
        link.connections.push_back(connect(ds, signal, this, [this, l] { show(*l); }));
    // QObject emits destroyed when the dataset's own part is already gone, so the pointer is
    // cleared first and show() then empties the control without touching the dataset.
    link.connections.push_back(connect(ds, &QObject::destroyed, this, [this, l] {
        l->dataset = nullptr;
        show(*l);
    }));
    show(link);
}

// Leaves link.dataset as it is, for the caller to change. A grid loses its model here, while other
// controls keep their contents until the next show().
void DataBinding::detach(Link& link)
{
    for (const auto& c : link.connections)
        disconnect(c);
    link.connections.clear();
    if (link.kind == Kind::Grid && link.control) {
        auto* grid = static_cast<QTableView*>(link.control.data());
        QAbstractItemModel* old = grid->model();
        QItemSelectionModel* oldSelection = grid->selectionModel();
        grid->setModel(nullptr);
        if (oldSelection)
            oldSelection->deleteLater();
        if (old && old->parent() == grid)
            old->deleteLater();
    }
}

// Returns at once while this link is writing, so the signals of its own edit do not reset the text
// or send the cursor to the start under the user's typing. Other links on the same field still
// refresh.
void DataBinding::show(Link& link)
{
    if (!link.control || link.updating)
        return;
    if (link.kind == Kind::Grid) {
        selectCurrent(link);
        return;
    }
    link.updating = true;
    const Dataset* ds = link.dataset;
    const QString text = ds ? currentDisplayText(*ds, link.field) : QString();
    // In browse state the current row must lie within the rows, so an empty dataset gives a
    // cleared box and no combo entry. In an edit or insert the record itself counts as the row.
    const bool hasRow = ds && ds->isActive() && ds->fieldIndex(link.field) >= 0
        && (ds->state() != Dataset::State::Browse || (ds->currentRow() >= 0 && ds->currentRow() < ds->rowCount()));
    const QVariant value = hasRow ? ds->value(link.field) : QVariant();
    switch (link.kind) {
    case Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(link.control.data());
        if (edit->text() != text)
            edit->setText(text);
        // Makes a text longer than the box show its beginning, as setText() leaves the cursor at
        // the end.
        edit->setCursorPosition(0);
        break;
    }
    case Kind::Memo: {
        auto* memo = static_cast<QPlainTextEdit*>(link.control.data());
        // Setting the same text again would lose the cursor position and the undo history.
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
        break;
    }
    case Kind::Label:
        static_cast<QLabel*>(link.control.data())->setText(text);
        break;
    case Kind::Check:
        static_cast<QCheckBox*>(link.control.data())->setChecked(hasRow && sameFieldValue(value, link.checked));
        break;
    case Kind::Combo: {
        auto* box = static_cast<QComboBox*>(link.control.data());
        int found = -1;
        // The loop does not stop at a match, so the last of several equal values wins. With values
        // 1, 2, 3 and a field of 2, index 1 is chosen; no match leaves -1, an empty choice.
        for (int i = 0; hasRow && i < int(link.items.size()); ++i)
            if (sameFieldValue(value, link.items[size_t(i)].second))
                found = i;
        box->setCurrentIndex(found);
        break;
    }
    case Kind::Grid:
        break;
    }
    link.updating = false;
}

void DataBinding::write(Link& link, const QVariant& value)
{
    if (link.updating || link.readOnly || !link.dataset || !link.dataset->isActive())
        return;
    Dataset& ds = *link.dataset;
    // Set before edit(), whose signals would otherwise make show() put the old value back over
    // what was just typed.
    link.updating = true;
    try {
        if (ds.state() == Dataset::State::Browse) {
            // There is no row to edit, so the control goes back to what the dataset shows. The
            // flag must be cleared first, or show() would do nothing.
            if (ds.currentRow() < 0) {
                link.updating = false;
                show(link);
                return;
            }
            ds.edit();
        }
        ds.setValue(link.field, value);
    } catch (...) {
        // The user's typing is a handler of its own: the refusal is reported here and the control
        // shows the dataset's value again.
        link.updating = false;
        // The control is restored before the error is reported. An edit already begun is not
        // cancelled here, so the dataset may stay in edit state.
        show(link);
        reportException(std::current_exception(), ds.name());
        return;
    }
    link.updating = false;
}

// Moves the grid to the dataset's row with `updating` set, so the grid's own signal does not move
// the dataset in turn. Dataset rows and grid rows have the same numbers because the proxy keeps
// the order of its source.
void DataBinding::selectCurrent(Link& link)
{
    if (!link.control || !link.dataset || link.updating)
        return;
    auto* grid = static_cast<QTableView*>(link.control.data());
    if (!grid->model() || !grid->selectionModel())
        return;
    const int row = link.dataset->currentRow();
    link.updating = true;
    if (row >= 0 && row < grid->model()->rowCount()) {
        const QModelIndex current = grid->selectionModel()->currentIndex();
        // Keeps the user's column: from row 2, column 3, a dataset move to row 5 leads to row 5,
        // column 3.
        const QModelIndex index = grid->model()->index(row, current.isValid() ? current.column() : 0);
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        grid->selectionModel()->clearCurrentIndex();
    }
    link.updating = false;
}

// An unbound control is still found, with a null dataset; null means the control was never bound
// here.
DataBinding::Link* DataBinding::find(const QWidget* control)
{
    for (auto& link : m_links)
        if (link->control == control)
            return link.get();
    return nullptr;
}

const DataBinding::Link* DataBinding::find(const QWidget* control) const
{
    for (const auto& link : m_links)
        if (link->control == control)
            return link.get();
    return nullptr;
}

} // namespace platform
