/*
 * Shows two lists of possible matches for a candidate and reports through the dialog's result
 * whether the user goes on or gives up. The upper list reads the dataset passed to the constructor
 * through a chain of DatasetModel, TitledColumns and table view. The lower list is a plain table
 * without visible headers: row 0 holds the headings and column 0 is a narrow margin.
 * showCentralPersons fills it from row 1 and column 1, and may be called again with other persons.
 */
#include "member/TfmPeselWrk.h"

#include "platform/Dataset.h"
#include "platform/DatasetModel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace member {

using namespace Qt::StringLiterals;

namespace {

// The upper list's column titles.
class TitledColumns : public QIdentityProxyModel {
public:
    TitledColumns(QStringList titles, QObject* parent) : QIdentityProxyModel(parent), m_titles(std::move(titles)) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A column past the titles, a vertical header or another role falls through to the source
        // model, so only the visible captions are replaced.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
            return m_titles[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    QStringList m_titles;
};

// The order must match the cells array in showCentralPersons: entry c heads table column c + 1.
const char* const CentralHeadings[] = {"Numer", "PESEL", "Imiona", "Nazwisko", "Stan"};

} // namespace

TfmPeselWrk::TfmPeselWrk(platform::Dataset& peselWrk, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"fmPeselWrk"_s);
    setWindowTitle(u"Sprawdzenie kandydata po numerze PESEL"_s);
    auto* layout = new QVBoxLayout(this);

    auto* local = new QGroupBox(u"Znalezieni członkowie w bazie izby:"_s, this);
    auto* localLayout = new QVBoxLayout(local);
    dbgPeselWrk = new QTableView(local);
    dbgPeselWrk->setObjectName(u"dbgPeselWrk"_s);
    dbgPeselWrk->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPeselWrk->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgPeselWrk->verticalHeader()->hide();
    m_model = new platform::DatasetModel(peselWrk, this);
    // These fields pair by position with the titles given to TitledColumns; a field added to one
    // list alone would shift the captions.
    m_model->setColumns({u"NR_IDENT"_s, u"PESEL"_s, u"IMIONA"_s, u"NAZWISKO"_s, u"dtStan"_s});
    dbgPeselWrk->setModel(new TitledColumns({u"Numer"_s, u"PESEL"_s, u"Imiona"_s, u"Nazwisko"_s, u"Stan"_s}, this));
    static_cast<QIdentityProxyModel*>(dbgPeselWrk->model())->setSourceModel(m_model);
    dbgPeselWrk->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    localLayout->addWidget(dbgPeselWrk);
    layout->addWidget(local);

    auto* central = new QGroupBox(u"Znalezieni członkowie w bazie TALV"_s, this);
    auto* centralLayout = new QVBoxLayout(central);
    // Starts with the heading row alone. Column 0 gets no items, so headings and data run in
    // columns 1 to 5.
    WrkGrid = new QTableWidget(1, 6, central);
    WrkGrid->setObjectName(u"WrkGrid"_s);
    WrkGrid->horizontalHeader()->hide();
    WrkGrid->verticalHeader()->hide();
    WrkGrid->horizontalHeader()->setDefaultSectionSize(100);
    WrkGrid->verticalHeader()->setDefaultSectionSize(20);
    WrkGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    WrkGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WrkGrid->setColumnWidth(0, 10);
    WrkGrid->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < 5; ++c) {
        auto* heading = new QTableWidgetItem(QString::fromUtf8(CentralHeadings[c]));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        WrkGrid->setItem(0, c + 1, heading);
    }
    centralLayout->addWidget(WrkGrid);
    layout->addWidget(central);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbOk = new QPushButton(u"Dodaj nowego członka"_s, this);
    bbOk->setObjectName(u"bbOk"_s);
    bbOk->setDefault(true);
    bbCancel = new QPushButton(u"Anuluj dodawanie nowego członka"_s, this);
    bbCancel->setObjectName(u"bbCancel"_s);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);
    // The buttons only set the dialog's result; the code that ran the dialog has to act on it.
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 460);
}

// An empty vector leaves just the heading row. On a repeated call surplus rows are cut off, and
// setItem deletes each item that it replaces.
void TfmPeselWrk::showCentralPersons(const std::vector<CentralPerson>& persons)
{
    WrkGrid->setRowCount(int(persons.size()) + 1);
    for (int k = 0; k < int(persons.size()); ++k) {
        const CentralPerson& p = persons[size_t(k)];
        const QString cells[] = {p.nr_ident, p.pesel, p.imiona, p.nazwisko, p.stan_txt};
        for (int c = 0; c < 5; ++c)
            WrkGrid->setItem(k + 1, c + 1, new QTableWidgetItem(cells[c]));
    }
    WrkGrid->setColumnWidth(0, 10);
    // Member numbers and names show whole.
    for (int c = 1; c < 6; ++c) {
        // The width follows the contents with 8 pixels to spare and a floor of 100: a fitted width
        // of 80 gives 100, one of 150 gives 158.
        WrkGrid->resizeColumnToContents(c);
        WrkGrid->setColumnWidth(c, qMax(100, WrkGrid->columnWidth(c) + 8));
    }
}

} // namespace member
