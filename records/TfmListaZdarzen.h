#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class DataBinding;
class Dataset;
}

namespace records {

// One row of a member's history: a period of a kind (1 regional fee, 2 national fee, 3 insurance,
// 4 suspension).
struct HistoryRow {
    QDate start;
    QDate end;
    int kind = 0;
};

enum class EventFilter { All, RegionalFees, Insurance, Suspensions };

struct EventRow {
    QString date;
    QString description;
    bool operator==(const EventRow&) const = default;
};

// The events of the history rows (newest start first) that pass the filter, in the order the list
// shows them: the admission first (only with every event shown and a known admission date), then
// the periods from the oldest to the newest.
std::vector<EventRow> FillEventList(const std::vector<HistoryRow>& rows, EventFilter filter, const QDate& admitted);

// The history rows of a history dataset (local IBTHistory or central OraQueryHistory), re-read.
std::vector<HistoryRow> readHistory(platform::Dataset& history, const QString& kindField);

// "Lista zdarzeń": the current member's history as a dated list of events.
class TfmListaZdarzen : public QDialog {
    Q_OBJECT
public:
    TfmListaZdarzen(data::TdmFib& fib, data::Tdb* central, QWidget* parent = nullptr);

    QLabel *laNrIdent, *laImiona, *laNazwisko;
    QRadioButton *rbAll, *rbZasw, *rbUbezp, *rbZawiesz;
    QTableWidget* listGrid;
    QPushButton* bbExit;

public slots:
    void FormShow();
    void FillEventList();
    void rbAllClick() { FillEventList(); }
    void rbZaswClick() { FillEventList(); }
    void rbUbezpClick() { FillEventList(); }
    void rbZawieszClick() { FillEventList(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    EventFilter filter() const;
    platform::Dataset& member() const;

    data::TdmFib& m_fib;
    data::Tdb* m_central;
    bool m_national;
    platform::DataBinding* m_binding;
};

inline const QString NoPersonText = QStringLiteral("Nie wybrano żadnej osoby!");

} // namespace records
