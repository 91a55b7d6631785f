/*
 * Turns the current member's history into a dated list of events in a grid. The constructor builds
 * the widgets and binds the name labels; showing the dialog runs FormShow, which resets the
 * filter, refreshes the labels and fills the grid. Filling re-reads the history dataset through
 * readHistory, lets the free FillEventList choose and word the events, and writes them below a
 * heading row. A click on a filter button takes the same path again. m_national, settled at
 * construction, picks the central or the local datasets for both the person and the history, so
 * the two come from the same side.
 */
#include "records/TfmListaZdarzen.h"

#include "app/Services.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "records/TfmZaswEdit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace records {

using platform::Dataset;

namespace {

// An invalid date, which is what a null column converts to, gives an empty text.
QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

// Nothing is sorted here: the order rests on the caller passing the rows newest first. The
// admission is appended last and the whole list is then reversed, so periods starting in 2021 and
// 2020 plus an admission in 2019 come out as 2019, 2020, 2021. A row whose kind is not 1, 3 or 4
// matches no branch and is left out even when all events are asked for.
std::vector<EventRow> FillEventList(const std::vector<HistoryRow>& rows, EventFilter filter, const QDate& admitted)
{
    const bool all = filter == EventFilter::All;
    std::vector<EventRow> collected;
    for (const HistoryRow& row : rows) {
        const QString start = dateText(row.start);
        const QString end = dateText(row.end);
        if (row.kind == 1 && (all || filter == EventFilter::RegionalFees))
            collected.push_back({start, QStringLiteral("ważność od ") + start + QStringLiteral(" do ") + end});
        else if (row.kind == 3 && (all || filter == EventFilter::Insurance))
            collected.push_back({start, QStringLiteral("ubezpieczenie od ") + start + QStringLiteral(" do ") + end});
        else if (row.kind == 4 && (all || filter == EventFilter::Suspensions)) {
            // The end is added only when it is a real day: an invalid date and the EmptyDate
            // marker both mean an open suspension, which then reads just "zawieszenie od
            // 2020-03-01".
            QString text = QStringLiteral("zawieszenie od ") + start;
            if (row.end.isValid() && row.end != EmptyDate)
                text += QStringLiteral(" do ") + end;
            collected.push_back({start, text});
        }
    }
    // A candidate has no admission date yet.
    if (all && admitted.isValid())
        collected.push_back({dateText(admitted), QStringLiteral("przyjęty - status: CZYNNY")});
    return {collected.rbegin(), collected.rend()};
}

// The caller names the kind column because the central and the local query call it differently. A
// null date arrives as an invalid QDate and a null kind as 0, which FillEventList turns into no
// event.
std::vector<HistoryRow> readHistory(Dataset& history, const QString& kindField)
{
    // Closing first makes the open run the query again, and fetchAll comes before rowCount is used
    // to size the loop.
    history.close();
    history.open();
    history.fetchAll();
    const int start = history.fieldIndex(QStringLiteral("OKRES_OD"));
    const int end = history.fieldIndex(QStringLiteral("OKRES_DO"));
    const int kind = history.fieldIndex(kindField);
    std::vector<HistoryRow> rows;
    rows.reserve(size_t(history.rowCount()));
    for (int i = 0; i < history.rowCount(); ++i)
        rows.push_back({history.valueAt(i, start).toDate(), history.valueAt(i, end).toDate(), history.valueAt(i, kind).toInt()});
    return rows;
}

// m_national needs both the national office and a central register, so a null central leads to the
// local datasets.
TfmListaZdarzen::TfmListaZdarzen(data::TdmFib& fib, data::Tdb* central, QWidget* parent)
    : QDialog(parent), m_fib(fib), m_central(central), m_national(app::IsNationalOffice() && central),
      m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmListaZdarzen"));
    setWindowTitle(QStringLiteral("Lista zdarzeń"));
    auto* layout = new QVBoxLayout(this);
    auto* person = new QHBoxLayout;
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        return l;
    };
    laNrIdent = label("laNrIdent");
    laImiona = label("laImiona");
    laNazwisko = label("laNazwisko");
    person->addWidget(laNrIdent);
    person->addSpacing(20);
    person->addWidget(laImiona);
    person->addWidget(laNazwisko);
    person->addStretch();
    layout->addLayout(person);

    auto* group = new QGroupBox(QStringLiteral("Pokaż zdarzenia: "), this);
    auto* choices = new QHBoxLayout(group);
    // The button is taken by reference so that the lambda can set the dialog's own field. The
    // shared parent group makes the four buttons exclude one another.
    const auto radio = [&](QRadioButton*& button, const char* name, const QString& caption, void (TfmListaZdarzen::*click)()) {
        button = new QRadioButton(caption, group);
        button->setObjectName(QString::fromLatin1(name));
        choices->addWidget(button);
        connect(button, &QRadioButton::clicked, this, click);
    };
    radio(rbAll, "rbAll", QStringLiteral("Wszystkie"), &TfmListaZdarzen::rbAllClick);
    radio(rbZasw, "rbZasw", QStringLiteral("Składki okręgowe"), &TfmListaZdarzen::rbZaswClick);
    radio(rbUbezp, "rbUbezp", QStringLiteral("Ubezpieczenia"), &TfmListaZdarzen::rbUbezpClick);
    radio(rbZawiesz, "rbZawiesz", QStringLiteral("Zawieszenia"), &TfmListaZdarzen::rbZawieszClick);
    layout->addWidget(group);

    // Both real headers are hidden; row 0 of the table serves as the heading, which is why the
    // table starts with one row. Column 0 stays an empty narrow margin.
    listGrid = new QTableWidget(1, 3, this);
    listGrid->setObjectName(QStringLiteral("listGrid"));
    listGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    listGrid->horizontalHeader()->hide();
    listGrid->verticalHeader()->hide();
    listGrid->setColumnWidth(0, 10);
    listGrid->setColumnWidth(1, 84);
    listGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(listGrid);

    auto* foot = new QHBoxLayout;
    bbExit = new QPushButton(QStringLiteral("Zamknij"), this);
    bbExit->setObjectName(QStringLiteral("bbExit"));
    foot->addStretch();
    foot->addWidget(bbExit);
    layout->addLayout(foot);
    connect(bbExit, &QPushButton::clicked, this, &QDialog::accept);

    Dataset& current = member();
    m_binding->bindLabel(laNrIdent, current, QStringLiteral("NR_IDENT"));
    m_binding->bindLabel(laImiona, current, QStringLiteral("IMIONA"));
    m_binding->bindLabel(laNazwisko, current, QStringLiteral("NAZWISKO"));
    resize(480, 420);
}

// m_central is dereferenced only under m_national, which is true only when the pointer is not
// null.
Dataset& TfmListaZdarzen::member() const
{
    return m_national ? (*m_central)[QStringLiteral("OraWorkers")] : m_fib[QStringLiteral("IBTWorkers")];
}

void TfmListaZdarzen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The button is checked before the fill because filter() reads the buttons. setChecked does not
// emit clicked, so the list has to be filled explicitly here.
void TfmListaZdarzen::FormShow()
{
    rbAll->setChecked(true);
    m_binding->refreshAll();
    FillEventList();
}

EventFilter TfmListaZdarzen::filter() const
{
    if (rbZasw->isChecked())
        return EventFilter::RegionalFees;
    if (rbUbezp->isChecked())
        return EventFilter::Insurance;
    if (rbZawiesz->isChecked())
        return EventFilter::Suspensions;
    return EventFilter::All;
}

// The admission date is read only from an open dataset with a row; otherwise it stays invalid and
// the free function adds no admission event.
void TfmListaZdarzen::FillEventList()
{
    Dataset& history = m_national ? (*m_central)[QStringLiteral("OraQueryHistory")] : m_fib[QStringLiteral("IBTHistory")];
    const Dataset& person = member();
    const QDate admitted = person.isActive() && person.rowCount() > 0
                               ? person.value(QStringLiteral("DATAPRZYJECIA")).toDate()
                               : QDate();
    // The records:: prefix is needed because the member function of the same name hides the free
    // one.
    const auto events = records::FillEventList(
        readHistory(history, m_national ? QStringLiteral("1") : QStringLiteral("F_1")), filter(), admitted);
    listGrid->clearContents();
    // One row more than the events, for the heading: three events give four rows, with event i in
    // row i + 1, and no events leave the heading alone.
    listGrid->setRowCount(int(events.size()) + 1);
    listGrid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Data")));
    listGrid->setItem(0, 2, new QTableWidgetItem(QStringLiteral("Zdarzenie")));
    for (int i = 0; i < int(events.size()); ++i) {
        listGrid->setItem(i + 1, 1, new QTableWidgetItem(events[size_t(i)].date));
        listGrid->setItem(i + 1, 2, new QTableWidgetItem(events[size_t(i)].description));
    }
}

} // namespace records
