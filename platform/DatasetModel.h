#pragma once

#include "platform/Dataset.h"

#include <QAbstractTableModel>

#include <functional>

namespace platform {

// A table model over a dataset for QTableView. It shows the rows the dataset has fetched and asks
// for more only as the view scrolls (canFetchMore/fetchMore), so a grid never loads a whole
// table. Column titles are the fields' captions; values are shown by the dataset's display rules.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset& dataset, QObject* parent = nullptr);

    // The fields shown, in order (names); empty = every field of the dataset.
    void setColumns(const QStringList& fields);
    QString columnField(int column) const;
    // The entry rule: turns the typed text into the value stored, or throws with the message the
    // user sees. Without one the text is stored as it is (converted to the field's type).
    void setEntryRule(std::function<QVariant(const FieldDef&, const QString&)> rule) { m_entryRule = std::move(rule); }
    void setEditable(bool on) { m_editable = on; }
    Dataset& dataset() const { return m_dataset; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

private:
    int fieldOf(int column) const;
    void resetColumns();

    Dataset& m_dataset;
    QStringList m_requested;
    std::vector<int> m_columns;
    std::function<QVariant(const FieldDef&, const QString&)> m_entryRule;
    bool m_editable = false;
};

} // namespace platform
