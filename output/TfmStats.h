#pragma once

#include "output/StatsDefinition.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace output {

// The statistics window: the tree of the office's definition files, each node's children computed
// when it is opened. `folder` holds the files, `nationalOffice` says which office's files and
// messages apply, `run` runs a statement on the office's database.
class TfmStats : public QDialog {
    Q_OBJECT
public:
    using OfficeTest = std::function<bool()>;
    TfmStats(QString folder, OfficeTest nationalOffice, StatsQueryRunner run, QWidget* parent = nullptr);

    // Reads the definition files again and shows their unfilled texts; a file that cannot be read
    // is reported and leaves the tree empty.
    void FormShow();
    // Computes the figures of the item's direct children.
    void statsTreeExpanding(QTreeWidgetItem* item);

    QTreeWidget* statsTree = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_folder;
    OfficeTest m_national;
    StatsQueryRunner m_run;
    StatsDefinition m_definition;
    QList<QTreeWidgetItem*> m_items; // by node index
};

} // namespace output
