#pragma once

#include "platform/Money.h"

#include <QDate>
#include <QDialog>
#include <QVariant>

#include <optional>

class QPushButton;
class QTableView;

namespace data {
class TdmFib;
}
namespace platform {
class Dataset;
class DataBinding;
}

namespace records {

// One line of the insurance export: "nr_ident;okres_od;okres_do;zakres;skladki", dates as
// "yyyy-MM-dd", amounts as plain Polish numbers; a missing value is left empty.
QString insuranceExportLine(const QString& nrIdent, const QDate& from, const QDate& to,
                            const std::optional<platform::Money>& scope, const std::optional<platform::Money>& premium);

// Writes every row of the list's select to the file in Windows-1250 with CR LF line ends, row by row
// (the rows are not held), through a temporary file that replaces the target only when complete.
// Returns the number of lines; throws std::runtime_error with the user's message when the file
// cannot be written (the old file then stays as it was).
int exportNewInsurance(platform::Dataset& list, const QString& path);

// "Ubezpieczenia nie zsynchronizowane z CBD": the regional office's insurance periods that the
// central register does not hold yet, and their export to a text file.
class TfmUbezpNowe : public QDialog {
    Q_OBJECT
public:
    explicit TfmUbezpNowe(data::TdmFib& fib, QWidget* parent = nullptr);

    QTableView* dbgUbezp;
    QPushButton* Button1;

public slots:
    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

// The message of a file the export cannot write, with the system's reason when there is one.
QString exportFailedText(const QString& path, const QString& reason = {});

} // namespace records
