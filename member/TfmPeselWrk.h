#pragma once

#include "member/CentralCheck.h"

#include <QDialog>

#include <vector>

class QTableView;
class QTableWidget;
class QPushButton;

namespace platform {
class Dataset;
class DatasetModel;
}

namespace member {

// "Sprawdzenie kandydata po numerze PESEL": the members of the own register that the duplicate
// search found (upper list) and the persons of the central register's answer (lower list). OK
// goes on with the addition; cancel and the close box abandon it.
class TfmPeselWrk : public QDialog {
    Q_OBJECT
public:
    explicit TfmPeselWrk(platform::Dataset& peselWrk, QWidget* parent = nullptr);

    // Replaces the rows of the lower list by the persons; its heading row stays.
    void showCentralPersons(const std::vector<CentralPerson>& persons);

    QTableView* dbgPeselWrk = nullptr;
    QTableWidget* WrkGrid = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;

private:
    platform::DatasetModel* m_model = nullptr;
};

} // namespace member
