/*
 * Builds a dictionary window from one table: each entry of Pages becomes a tab with a grid bound
 * to a dataset and three disabled buttons. The constructor only binds; FormShow, run from
 * showEvent, opens the datasets that are not active yet. Both find the datasets by name through
 * m_datasets and pass over a name that finds nothing. The window ends through accept or Esc,
 * because closeEvent refuses close events.
 */
#include "rub/TfmRubSlowniki.h"

#include "platform/DataBinding.h"
#include "platform/Dataset.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace rub {

namespace {

// One tab. The first two letters of page are cut off to name the grid, so they must stay a prefix;
// label asks for the extra LABEL column.
struct Page {
    const char* page;
    const char* caption;
    const char* dataset;
    const char* textField;
    const char* textTitle;
    bool label;
};

const Page Pages[] = {
    {"tsSpec", "Specjalność", "DtUprSpec", "SPECJALNOSC", "Specjalność", true},
    {"tsZakr1", "Zakres 1", "DtUprZakrO", "ZAKRES", "Zakres", true},
    {"tsZakr2", "Zakres 2", "DtUprZakrP", "ZAKRES", "Zakres", true},
    {"tsSpja", "Specjalizacja", "DtUprSpja", "SPECJALIZACJA", "Specjalizacja", true},
    {"tsWykszt", "Wykształcenie", "DT_WYKSZT", "WYKSZT", "Wykształcenie", false},
    {"tsKier", "Kierunek wykształcenia", "DT_KIER", "KIERUNEK", "Kierunek wykształcenia", false},
};

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TfmRubSlowniki::TfmRubSlowniki(DatasetByName datasets, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_datasets(std::move(datasets))
    , m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmRubSlowniki"));
    setWindowTitle(QStringLiteral("Słowniki"));
    resize(900, 480);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    int n = 0;
    for (const Page& p : Pages) {
        ++n;
        auto* page = new QWidget(PageControl1);
        page->setObjectName(u(p.page));
        auto* row = new QHBoxLayout(page);
        auto* grid = new QTableView(page);
        // mid(2) drops the "ts": page tsSpec gets the grid dbgSpec.
        grid->setObjectName(QStringLiteral("dbg%1").arg(u(p.page).mid(2)));
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->hide();
        row->addWidget(grid, 1);
        if (platform::Dataset* ds = m_datasets(u(p.dataset))) {
            std::vector<platform::DataBinding::Column> columns{{QStringLiteral("ID"), QStringLiteral("Nr")},
                                                               {u(p.textField), u(p.textTitle)}};
            if (p.label)
                columns.push_back({QStringLiteral("LABEL"), QStringLiteral("Znak")});
            m_binding->bindGrid(grid, *ds, columns);
            grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
            // The call above sets the mode of every column, so the stretch has to follow it. 1 is
            // the text column, since ID was put in as column 0.
            grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
            grid->setWordWrap(false);
        }
        auto* buttons = new QVBoxLayout;
        for (const auto& [name, caption] : {std::pair{"bbAdd", "Dodaj"}, std::pair{"bbEdit", "Edytuj"},
                                            std::pair{"bbDel", "Usuń"}}) {
            auto* b = new QPushButton(u(caption), page);
            // n starts at 1, so the first tab has bbAdd1, bbEdit1 and bbDel1, and the sixth ends
            // with bbDel6.
            b->setObjectName(u(name) + QString::number(n));
            b->setEnabled(false);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        row->addLayout(buttons);
        PageControl1->addTab(page, u(p.caption));
    }
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bbClose = new QPushButton(QStringLiteral("Zamknij"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    bottom->addWidget(bbClose);
    layout->addLayout(bottom);
    connect(bbClose, &QPushButton::clicked, this, &TfmRubSlowniki::bbCloseClick);
}

// Qt can send several show events to one window; repeating FormShow is harmless because it leaves
// active datasets alone.
void TfmRubSlowniki::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmRubSlowniki::FormShow()
{
    // The register window opens the dictionaries when it is shown; a dictionary not open yet is
    // opened here.
    for (const Page& p : Pages) {
        platform::Dataset* ds = m_datasets(u(p.dataset));
        if (ds && !ds->isActive())
            ds->open();
    }
}

void TfmRubSlowniki::bbCloseClick()
{
    accept();
}

// The base handler is not called, so a plain close() has no effect either; code that wants the
// window gone has to use accept or reject.
void TfmRubSlowniki::closeEvent(QCloseEvent* event)
{
    // Only "Zamknij" and Esc close the window.
    event->ignore();
}

} // namespace rub
