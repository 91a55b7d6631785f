#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QTableView;

namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class DataBinding;
}

namespace records {

// "Historia zmian branży": the current member's earlier numbers with the dates of change; in a
// regional office a user who may read and edit member data starts a branch change from here.
class TfmNumerHist : public QDialog {
    Q_OBJECT
public:
    struct Host {
        std::function<void()> changeBranch;     // the main window's branch change
        std::function<bool(const QString&)> hasPrivilege;
    };

    TfmNumerHist(data::TdmFib& fib, data::Tdb* central, Host host, QWidget* parent = nullptr);

    QTableView* DBGrid1;
    QPushButton* bbOk;
    QPushButton* bbNrChange;

public slots:
    void FormShow();
    void bbNrChangeClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::Tdb* m_central;
    Host m_host;
    bool m_national;
    platform::DataBinding* m_binding;
};

} // namespace records
