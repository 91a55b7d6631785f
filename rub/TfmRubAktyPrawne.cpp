/*
 * Runs the search window for legal acts. The chosen act type decides which criteria panel is
 * visible; criteria() gathers the ticked values, LegalActsSearchStatement turns them into a query,
 * and bbFindClick runs it on the data module's DtAktyPrawneQuery, to which the grid is bound. Each
 * show fills the dictionary lists that are still empty and then searches at once, so the grid
 * opens with results. The dataset belongs to the data module, not to the window, so a search
 * replaces its statement for any other user of it.
 */
#include "rub/TfmRubAktyPrawne.h"

#include "app/Application.h"
#include "data/TdmRub.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "register/RowColourDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The value of a ticked line, when a value is chosen.
std::optional<int> chosen(const QCheckBox* tick, const QComboBox* list)
{
    // A ticked line with nothing selected counts as not ticked. Otherwise the result is the ID
    // that fillList stored with the entry, not its row: an entry with ID 7 in the first row gives
    // 7.
    if (!tick->isChecked() || list->currentIndex() < 0)
        return std::nullopt;
    return list->currentData().toInt();
}

} // namespace

TfmRubAktyPrawne::TfmRubAktyPrawne(data::TdmRub& dm, DatasetByName localDictionaries, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_local(std::move(localDictionaries)), m_binding(new platform::DataBinding(this))
{
    setObjectName(u("fmRubAktyPrawne"));
    setWindowTitle(u("Akty prawne"));
    resize(1000, 640);

    auto* search = new QGroupBox(u("Szukaj"), this);
    auto* searchLayout = new QGridLayout(search);
    cbTypAktu = new QComboBox(search);
    cbTypAktu->setObjectName(u("cbTypAktu"));
    cbTypAktu->addItems({u("uprawnienia budowlane"), u("tytuły rzeczoznawców zawodowych"), u("kary"), u("cudzoziemcy")});
    cbTypAktu->setCurrentIndex(0);
    auto tick = [](QWidget* parent, const char* name, const char* caption) {
        auto* b = new QCheckBox(u(caption), parent);
        b->setObjectName(u(name));
        return b;
    };
    auto date = [](QWidget* parent, const char* name) {
        auto* d = new platform::DateEdit(QDate(2007, 10, 31), parent);
        d->setObjectName(u(name));
        return d;
    };
    auto list = [](QWidget* parent, const char* name) {
        auto* c = new QComboBox(parent);
        c->setObjectName(u(name));
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(30);
        return c;
    };
    cbStanPrawny = tick(search, "cbStanPrawny", "Data wszczęcia postępowania:");
    dtpStanPrawny = date(search, "dtpStanPrawny");
    CheckBox5 = tick(search, "CheckBox5", "Data wydania decyzji:");
    dtpStanPrawny1 = date(search, "dtpStanPrawny1");
    searchLayout->addWidget(new QLabel(u("Typ aktu prawnego:"), search), 0, 0);
    searchLayout->addWidget(cbTypAktu, 0, 1);
    searchLayout->addWidget(cbStanPrawny, 1, 0);
    searchLayout->addWidget(dtpStanPrawny, 1, 1);
    searchLayout->addWidget(CheckBox5, 2, 0);
    searchLayout->addWidget(dtpStanPrawny1, 2, 1);

    p1 = new QWidget(search);
    p1->setObjectName(u("p1"));
    auto* l1 = new QGridLayout(p1);
    l1->setContentsMargins(0, 0, 0, 0);
    cbSpec = tick(p1, "cbSpec", "Specjalność:");
    cbZakr = tick(p1, "cbZakr", "Zakres:");
    cbWykszt = tick(p1, "cbWykszt", "Wykształcenie:");
    cbKier = tick(p1, "cbKier", "Kierunek:");
    cbSpja = tick(p1, "cbSpja", "Specjalizacja:");
    clSpec = list(p1, "clSpec");
    clZakr = list(p1, "clZakr");
    clWykszt = list(p1, "clWykszt");
    clKier = list(p1, "clKier");
    clSpja = list(p1, "clSpja");
    int row = 0;
    // Each tick box shares a grid row with its list. The row advances only in the second call, so
    // the box and its list both land in row 0, the next pair in row 1, and so on.
    for (auto [box, values] : {std::pair{cbSpec, clSpec}, std::pair{cbZakr, clZakr}, std::pair{cbWykszt, clWykszt},
                               std::pair{cbKier, clKier}, std::pair{cbSpja, clSpja}}) {
        l1->addWidget(box, row, 0);
        l1->addWidget(values, row++, 1);
    }
    p2 = new QWidget(search);
    p2->setObjectName(u("p2"));
    auto* l2 = new QGridLayout(p2);
    l2->setContentsMargins(0, 0, 0, 0);
    cbSpec1 = tick(p2, "cbSpec1", "Specjalność:");
    clSpec1 = list(p2, "clSpec1");
    l2->addWidget(cbSpec1, 0, 0);
    l2->addWidget(clSpec1, 0, 1);
    p3 = new QWidget(search);
    p3->setObjectName(u("p3"));
    auto* l3 = new QGridLayout(p3);
    l3->setContentsMargins(0, 0, 0, 0);
    cbKaraRodz = tick(p3, "cbKaraRodz", "Rodzaj kary:");
    clKaraRodz = list(p3, "clKaraRodz");
    l3->addWidget(cbKaraRodz, 0, 0);
    l3->addWidget(clKaraRodz, 0, 1);
    // The three panels have neighbouring columns, but cbTypAktuChange shows one at most. The empty
    // column 5 takes the spare width and keeps the visible one beside the search fields.
    searchLayout->addWidget(p1, 0, 2, 5, 1);
    searchLayout->addWidget(p2, 0, 3, 5, 1);
    searchLayout->addWidget(p3, 0, 4, 5, 1);
    bbFind = new QPushButton(u("Szukaj"), search);
    bbFind->setObjectName(u("bbFind"));
    searchLayout->addWidget(bbFind, 3, 1);
    searchLayout->setColumnStretch(5, 1);

    auto* acts = new QGroupBox(u("Akty prawne"), this);
    auto* actsLayout = new QVBoxLayout(acts);
    dbgAktyPrawne = new QTableView(acts);
    dbgAktyPrawne->setObjectName(u("dbgAktyPrawne"));
    dbgAktyPrawne->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgAktyPrawne->setSelectionMode(QAbstractItemView::SingleSelection);
    // Acts are kept outside the program: the grid only shows them.
    dbgAktyPrawne->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The column order matters to bbFindClick, which fits the first three columns to their
    // content, while the title, as the last section, stretches over the rest.
    m_binding->bindGrid(dbgAktyPrawne, *dm.DtAktyPrawneQuery,
                        {{u("ID"), u("Nr")}, {u("DATA_OD"), u("Obowiązuje od")}, {u("DATA_DO"), u("Obowiązuje do")},
                         {u("TEXT_SHORT"), u("Tytuł (tekst krótki)")}});
    dbgAktyPrawne->horizontalHeader()->setStretchLastSection(true);
    reg::colourWithdrawnRows(*dbgAktyPrawne);
    actsLayout->addWidget(dbgAktyPrawne);
    auto* bottom = new QHBoxLayout;
    auto* countCaption = new QLabel(u("Liczba rekordów:"), acts);
    recNumber = new QLabel(u("0"), acts);
    recNumber->setObjectName(u("recNumber"));
    recNumber->setStyleSheet(u("color: green; font-weight: bold;"));
    auto button = [](QWidget* parent, const char* name, const char* caption) {
        auto* b = new QPushButton(u(caption), parent);
        b->setObjectName(u(name));
        return b;
    };
    BitBtn5 = button(acts, "BitBtn5", "Szczegóły");
    BitBtn1 = button(acts, "BitBtn1", "Dodaj");
    BitBtn6 = button(acts, "BitBtn6", "Usuń");
    bbClose = button(acts, "bbClose", "Zamknij");
    BitBtn1->setEnabled(false);
    BitBtn6->setEnabled(false);
    bottom->addWidget(countCaption);
    bottom->addWidget(recNumber);
    bottom->addStretch();
    for (QPushButton* b : {BitBtn5, BitBtn1, BitBtn6, bbClose})
        bottom->addWidget(b);
    actsLayout->addLayout(bottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(acts, 1);

    // The details dialog is looked up at the moment of the click, so it need not exist when this
    // window is built. If the lookup gives nothing, nothing opens.
    showDetails = [] {
        if (auto* details = app::Application::instance().get<QDialog>(u("fmRubAktyPrawneEdit")))
            platform::ui().execDialog(*details);
    };
    connect(cbTypAktu, &QComboBox::currentIndexChanged, this, &TfmRubAktyPrawne::cbTypAktuChange);
    connect(bbFind, &QPushButton::clicked, this, &TfmRubAktyPrawne::bbFindClick);
    connect(BitBtn5, &QPushButton::clicked, this, &TfmRubAktyPrawne::BitBtn5Click);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
    // The index was set before the signal was connected, so the panels are brought into line with
    // the first act type by hand.
    cbTypAktuChange();
}

void TfmRubAktyPrawne::fillList(QComboBox* box, const QString& dataset, const QString& textField)
{
    // A filled list is kept for the life of the window, so later shows neither query again nor
    // lose the user's selection. One left empty, after a database error for example, is tried
    // again at the next show.
    if (box->count() > 0)
        return;
    // The dictionaries passed to the constructor come first, and the data module's dataset of that
    // name is the fallback. If neither has it, the list stays empty without a message.
    platform::Dataset* ds = m_local ? m_local(dataset) : nullptr;
    if (!ds)
        ds = m_dm.find(dataset);
    if (!ds)
        return;
    if (!ds->isActive())
        ds->open();
    // All rows are brought in before the loop, so that rowCount covers the whole dictionary. The
    // text is what the user sees, and the ID stored beside it is what criteria() reads.
    ds->fetchAll();
    for (int r = 0; r < ds->rowCount(); ++r)
        box->addItem(ds->valueAt(r, ds->fieldIndex(textField)).toString(), ds->valueAt(r, ds->fieldIndex(u("ID"))));
    // A combo box selects its first entry by itself when filled. Clearing that keeps a tick
    // without a choice from narrowing the search to the first dictionary value.
    box->setCurrentIndex(-1);
}

void TfmRubAktyPrawne::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmRubAktyPrawne::FormShow()
{
    platform::WaitCursor wait;
    cbTypAktuChange();
    // The first database error skips the lists after it, but the search below still runs with the
    // lists that were filled.
    try {
        fillList(clSpec, u("DtUprSpec"), u("SPECJALNOSC"));
        fillList(clSpec1, u("DtUprSpec"), u("SPECJALNOSC"));
        fillList(clZakr, u("DtUprZakrO"), u("ZAKRES"));
        fillList(clSpja, u("DtUprSpja"), u("SPECJALIZACJA"));
        fillList(clWykszt, u("DT_WYKSZT"), u("WYKSZT"));
        fillList(clKier, u("DT_KIER"), u("KIERUNEK"));
        fillList(clKaraRodz, u("DtKaraRodz"), u("RODZAJ"));
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    bbFindClick();
}

void TfmRubAktyPrawne::cbTypAktuChange()
{
    const int kind = cbTypAktu->currentIndex();
    if (kind < 0)
        return;
    // Type 0 shows the five building qualification criteria, 1 the single speciality, 2 the kind
    // of penalty. Type 3 has no criteria of its own, so all three panels are hidden.
    p1->setVisible(kind == 0);
    p2->setVisible(kind == 1);
    p3->setVisible(kind == 2);
}

// Reads every panel, including the hidden ones, so a tick made under another act type is still
// passed on; kind goes with the values to tell which type was asked for. Criteria left out are
// nullopt, which keeps them apart from a real ID of 0.
ActsSearchCriteria TfmRubAktyPrawne::criteria() const
{
    ActsSearchCriteria c;
    c.kind = cbTypAktu->currentIndex();
    c.date = dtpStanPrawny->date();
    c.actInForce = cbStanPrawny->isChecked();
    c.spec = chosen(cbSpec, clSpec);
    c.zakr = chosen(cbZakr, clZakr);
    c.wykszt = chosen(cbWykszt, clWykszt);
    c.kier = chosen(cbKier, clKier);
    c.spja = chosen(cbSpja, clSpja);
    c.spec1 = chosen(cbSpec1, clSpec1);
    c.karaRodz = chosen(cbKaraRodz, clKaraRodz);
    return c;
}

void TfmRubAktyPrawne::bbFindClick()
{
    platform::Dataset& acts = *m_dm.DtAktyPrawneQuery;
    try {
        // The dataset is closed before its statement is replaced, then opened and read to the end,
        // so that the count shown is that of the whole result and not of a first portion.
        acts.close();
        acts.setSelect(LegalActsSearchStatement(criteria()), true);
        acts.open();
        acts.fetchAll();
        recNumber->setText(QString::number(acts.rowCount()));
        for (int column = 0; column < 3; ++column)
            dbgAktyPrawne->resizeColumnToContents(column);
    } catch (const platform::DbError& e) {
        // A failed search must not leave the previous count standing beside the error message.
        recNumber->setText(u("0"));
        platform::ui().error(e.message());
    }
}

void TfmRubAktyPrawne::BitBtn5Click()
{
    platform::Dataset& acts = *m_dm.DtAktyPrawneQuery;
    // The details need a current act: a closed dataset, an empty result or no current row ends the
    // click here.
    if (!acts.isActive() || acts.isEmpty() || acts.currentRow() < 0)
        return;
    if (showDetails)
        showDetails();
    try {
        // The ID is read while the dataset is still open, since closing drops the current row.
        // Reopening runs the same statement again, so changes made in the details dialog appear,
        // and locate then looks for the act by ID because its row number may have changed.
        const QVariant current = acts.value(u("ID"));
        acts.close();
        acts.open();
        acts.fetchAll();
        acts.locate(u("ID"), {current});
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

} // namespace rub
