#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QTabWidget;

namespace platform {
class Dataset;
class DataBinding;
} // namespace platform

namespace rub {

// "Słowniki": the register's dictionaries, read only. The window has no title-bar buttons; it
// closes with "Zamknij" or Esc and keeps its page for the next showing.
class TfmRubSlowniki : public QDialog {
    Q_OBJECT
public:
    using DatasetByName = std::function<platform::Dataset*(const QString&)>;
    // `datasets` finds the register's and the local module's dictionaries by name.
    explicit TfmRubSlowniki(DatasetByName datasets, QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QPushButton* bbClose;

public slots:
    void FormShow();
    void bbCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    DatasetByName m_datasets;
    platform::DataBinding* m_binding;
};

} // namespace rub
