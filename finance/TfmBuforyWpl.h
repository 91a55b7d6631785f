#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

namespace data {
class TdmFib;
}
namespace platform {
class DataBinding;
class Dataset;
}

namespace finance {

// "Bufory wpłat - zarządzanie": the payment buffers of a regional office, created, edited and
// deleted.
class TfmBuforyWpl : public QDialog {
    Q_OBJECT
public:
    explicit TfmBuforyWpl(data::TdmFib& local, QWidget* parent = nullptr);

    QTableView* dbgBufory;
    QLineEdit* dbeNazwa;
    QLineEdit* dbeKwoty;
    QPushButton* bbListCreate;
    QPushButton* bbListEdit;
    QPushButton* bbListDel;
    QPushButton* bbClose;

public slots:
    void FormShow();
    void bbListCreateClick();
    void bbListEditClick();
    void bbListDelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    platform::Dataset& buffers() const;
    // Reads the buffers again; the row of `id` (when given) becomes current.
    void reread(int id = 0);

    data::TdmFib& m_local;
    platform::DataBinding* m_binding;
};

} // namespace finance
