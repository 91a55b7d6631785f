#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace data {

// "FIB Monitor": a tool window listing the local module's SQL statements, one a line. The local
// module keeps its SQL monitor off, so the list stays empty.
class TfmDBMonitor : public QDialog {
    Q_OBJECT
public:
    explicit TfmDBMonitor(QWidget* parent = nullptr);

    QPlainTextEdit* Memo;
};

} // namespace data
