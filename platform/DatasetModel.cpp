/*
 * Presents a dataset to Qt views: rows are the dataset's own, while columns go through m_columns,
 * a list of field indexes. The dataset's signals are turned into Qt's begin and end calls, so
 * views follow changes whoever makes them. Editing, sorting and fetching are handed to the
 * dataset, and the model leaves it to those signals to announce the result.
 */
#include "platform/DatasetModel.h"

namespace platform {

DatasetModel::DatasetModel(Dataset& dataset, QObject* parent) : QAbstractTableModel(parent), m_dataset(dataset)
{
    resetColumns();
    // Qt wants the begin call before the rows change and the matching end call after, so the
    // dataset must emit these signals in pairs around each change.
    connect(&m_dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(&m_dataset, &Dataset::rowsReset, this, [this] {
        // The fields may differ after a reset, so the indexes are rebuilt before views read the
        // model again.
        resetColumns();
        endResetModel();
    });
    connect(&m_dataset, &Dataset::aboutToAppendRows, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_dataset, &Dataset::rowsAppended, this, [this] { endInsertRows(); });
    connect(&m_dataset, &Dataset::aboutToInsertRow, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(&m_dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(&m_dataset, &Dataset::aboutToRemoveRow, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(&m_dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(&m_dataset, &Dataset::rowChanged, this, [this](int row) {
        // A row out of range, or a model with no columns, would give invalid indexes to
        // dataChanged.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetModel::setColumns(const QStringList& fields)
{
    beginResetModel();
    m_requested = fields;
    resetColumns();
    endResetModel();
}

void DatasetModel::resetColumns()
{
    m_columns.clear();
    if (m_requested.isEmpty()) {
        for (int i = 0; i < static_cast<int>(m_dataset.fields().size()); ++i)
            m_columns.push_back(i);
        return;
    }
    // A negative index would be kept too, so the later columns hold their places; the users of
    // fieldOf() treat it as no field.
    for (const QString& f : m_requested)
        m_columns.push_back(m_dataset.fieldIndex(f));
}

int DatasetModel::fieldOf(int column) const
{
    // With m_columns {4, 0, 2}, column 1 gives field 0 and column 3 gives -1.
    return column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[column] : -1;
}

QString DatasetModel::columnField(int column) const
{
    const int f = fieldOf(column);
    return f < 0 ? QString() : m_dataset.fields()[f].name;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_dataset.rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    const int f = fieldOf(index.column());
    if (!index.isValid() || f < 0)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_dataset.displayText(index.row(), f);
    if (role == Qt::EditRole)
        return m_dataset.valueAt(index.row(), f);
    if (role == Qt::TextAlignmentRole) {
        // Numbers stand right; a number shown as words (a code of a kind, of a state) reads as text.
        const FieldType t = m_dataset.fields()[f].type;
        // An Integer shown as "12" or "-5" goes right; one shown as a word starts with a letter
        // and falls through to the view's default alignment.
        if (t == FieldType::Money || t == FieldType::Integer || t == FieldType::Float) {
            const QString shown = m_dataset.displayText(index.row(), f);
            if (shown.isEmpty() || !shown.front().isLetter())
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    return QVariant();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int f = fieldOf(section);
    if (f < 0)
        return QVariant();
    const FieldDef& def = m_dataset.fields()[f];
    return def.caption.isEmpty() ? def.name : def.caption;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    const int f = fieldOf(index.column());
    if (m_editable && f >= 0 && m_dataset.fields()[f].kind == FieldKind::Data)
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int f = fieldOf(index.column());
    if (!m_editable || role != Qt::EditRole || f < 0)
        return false;
    const FieldDef& def = m_dataset.fields()[f];
    // The entry rule runs before the dataset is touched, so when it throws, the current row and
    // its values are as they were.
    const QVariant stored = m_entryRule ? m_entryRule(def, value.toString()) : value;
    // setValue() takes no row, so the edited row must be made current first; the dataset stays on
    // it afterwards.
    m_dataset.moveTo(index.row());
    m_dataset.edit();
    m_dataset.setValue(def.name, stored);
    m_dataset.post();
    return true;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_dataset.canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex& parent)
{
    // No beginInsertRows here: the aboutToAppendRows handler makes that call with the real row
    // range, and a second one would break the pairing.
    if (!parent.isValid())
        m_dataset.fetchMore();
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    const int f = fieldOf(column);
    // Qt passes column -1 to ask for no sorting; the dataset then keeps the order it has.
    if (f < 0)
        return;
    m_dataset.setSort({{m_dataset.fields()[f].name, order == Qt::AscendingOrder}});
}

} // namespace platform
