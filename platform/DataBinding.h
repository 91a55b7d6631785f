#pragma once

#include "platform/Dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QWidget;

namespace platform {

class DatasetModel;

// Data-aware controls: an edit, memo, label, check box or combo box shows one field of a dataset's
// current row, a grid shows a dataset's rows. A bound control follows the dataset (scrolling,
// re-reads, state changes, open and close) and, unless it is read-only, writes the user's edit back:
// the dataset goes into edit state and the field takes the new value; the caller posts or cancels.
// A writable edit box takes as many characters as its field's column holds (platform::fitToColumn).
// A control can be bound again to another dataset (the national office shows the central datasets
// in the same controls).
//
//   DataBinding b;
//   b.bindEdit(edNazwisko, workers, "NAZWISKO");
//   b.bindGrid(dbgUprawnienia, uprawnienia, {{"NR", "Numer"}, {"DATAWYDANIA", "Data wydania"}});
class DataBinding : public QObject {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title; // empty: the field's caption
    };

    explicit DataBinding(QObject* parent = nullptr);
    ~DataBinding() override;

    void bindEdit(QLineEdit* edit, Dataset& dataset, const QString& field, bool readOnly = true);
    void bindMemo(QPlainTextEdit* memo, Dataset& dataset, const QString& field, bool readOnly = true);
    void bindLabel(QLabel* label, Dataset& dataset, const QString& field);
    // Ticked when the field equals `checked`; the user's tick writes `checked` or `unchecked`.
    void bindCheck(QCheckBox* box, Dataset& dataset, const QString& field, const QVariant& checked = 1,
                   const QVariant& unchecked = 0, bool readOnly = true);
    // The box lists the items' texts; the current row's field selects the item whose value equals it.
    void bindCombo(QComboBox* box, Dataset& dataset, const QString& field,
                   const std::vector<std::pair<QString, QVariant>>& items, bool readOnly = true);
    // The grid shows the dataset's rows in the given columns (all when empty) and keeps its current
    // row in step with the dataset's, both ways. Returns the grid's model.
    QAbstractItemModel* bindGrid(QTableView* grid, Dataset& dataset, const std::vector<Column>& columns = {});

    // Makes a grid's column show another field (its title stays).
    void setGridColumnField(QWidget* grid, int column, const QString& field);
    // Binds a control again to the same field of another dataset (a grid keeps its columns).
    void rebind(QWidget* control, Dataset& dataset);
    // Detaches a control: it shows nothing and writes nothing.
    void unbind(QWidget* control);
    // The dataset a control is bound to, or nullptr.
    Dataset* datasetOf(const QWidget* control) const;

    // Shows every bound control's value again.
    void refreshAll();

private:
    enum class Kind { Edit, Memo, Label, Check, Combo, Grid };
    struct Link {
        Kind kind;
        QPointer<QWidget> control;
        Dataset* dataset = nullptr;
        QString field;
        bool readOnly = true;
        QVariant checked, unchecked;
        std::vector<std::pair<QString, QVariant>> items;
        std::vector<Column> columns;
        std::vector<QMetaObject::Connection> connections;
        bool updating = false;
    };

    Link& add(Kind kind, QWidget* control, Dataset& dataset, const QString& field, bool readOnly);
    void attach(Link& link);
    void detach(Link& link);
    void show(Link& link);
    void write(Link& link, const QVariant& value);
    void selectCurrent(Link& link);
    Link* find(const QWidget* control);
    const Link* find(const QWidget* control) const;

    std::vector<std::unique_ptr<Link>> m_links;
};

// The text a bound control shows for a field of the dataset's current row: the field's display
// text, empty when the dataset is closed, empty or has no such field.
QString currentDisplayText(const Dataset& dataset, const QString& field);

} // namespace platform
