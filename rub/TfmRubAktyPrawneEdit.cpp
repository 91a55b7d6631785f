/*
 * Fills a dialog from the current row of the acts query: the act's dates, texts and marks at the
 * top, tabbed pages of what it allows below. The constructor only builds the controls and binds
 * the four grids to the link datasets; showing the window runs FormShow, which does the reading.
 * In the link tables an id of 0 stands for "all", which sets a page's "wszystkie" tick and
 * disables its lists, grid and buttons. The act's own dates must be shown before dtpDataDoCloseUp
 * runs, because it reads them back to limit the pages' dates.
 */
#include "rub/TfmRubAktyPrawneEdit.h"

#include "data/TdmRub.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbError.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"
#include "platform/TextLimits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace rub {

namespace {

// Captions hold Polish letters, so the literals are decoded as UTF-8.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The date boxes stay disabled: enableAll is never given one, and their values come from FormShow
// and dtpDataDoCloseUp.
QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new platform::DateEdit(parent);
    d->setObjectName(u(name));
    d->setEnabled(false);
    d->setMinimumWidth(120);
    return d;
}

// The picker's lowest date stands for no date: an act without a start or an end shows an empty box.
const QDate NoDate(100, 1, 1);
const QDate LastDate(9999, 12, 31);

// Qt shows the special text instead of the date whenever the value equals the minimum. A real date
// therefore clears that text, as it may itself be the minimum: in a box whose range starts on
// 2010-03-01, the date 2010-03-01 would otherwise look empty. The range must be set before this
// call, since the value is held within it.
void showDateOrNone(QDateEdit* d, const QDate& date)
{
    d->setSpecialValueText(date.isValid() ? QString() : u(" "));
    // the empty box is the lowest date and time (a date clamped to the range's end keeps its time)
    if (date.isValid())
        d->setDate(date);
    else
        d->setDateTime(d->minimumDateTime());
}

// Reverses showDateOrNone. Being at the minimum is not enough to mean no date; the special text
// must be set too, so a real date equal to the minimum comes back unchanged.
QDate shownDate(const QDateEdit* d)
{
    return d->date() == d->minimumDate() && !d->specialValueText().isEmpty() ? QDate() : d->date();
}

// The width follows a minimum of 20 characters, not the longest entry, so long dictionary texts do
// not stretch the window.
QComboBox* list(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(u(name));
    c->setEnabled(false);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    return c;
}

// A null name leaves the object name unset, for buttons that no member points to.
QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(u(caption), parent);
    if (name)
        b->setObjectName(u(name));
    b->setEnabled(false);
    return b;
}

QTableView* grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(u(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// One page of what an act allows: the "wszystkie" tick, the period, the lists and the buttons above
// the grid.
struct Page {
    QWidget* page;
    // Already part of the page's layout, so rows added to it later still appear above the grid.
    QGridLayout* top;
};

// Fills row 0 only; callers add lists and buttons from row 1 on, then put the table underneath.
// The tick and both dates are handed back through the pointer references, which are the window's
// own members. Pages are appended, so the order of the calls fixes the tab indexes 0 to 3 that
// FormShow relies on.
Page page(QTabWidget* tabs, const char* name, const char* caption, QCheckBox*& all, const char* allName, QDateEdit*& from,
          const char* fromName, QDateEdit*& to, const char* toName)
{
    auto* w = new QWidget(tabs);
    w->setObjectName(u(name));
    auto* top = new QGridLayout;
    all = new QCheckBox(u("wszystkie"), w);
    all->setObjectName(u(allName));
    from = dateEdit(w, fromName);
    to = dateEdit(w, toName);
    top->addWidget(all, 0, 0);
    top->addWidget(new QLabel(u("Od:"), w), 0, 1);
    top->addWidget(from, 0, 2);
    top->addWidget(new QLabel(u("Do:"), w), 0, 3);
    top->addWidget(to, 0, 4);
    top->addWidget(button(w, nullptr, "Do chwili obecnej"), 0, 5);
    auto* layout = new QVBoxLayout(w);
    layout->addLayout(top);
    tabs->addTab(w, u(caption));
    return {w, top};
}

// The line spans columns 0 to 5, the six that page() fills in row 0. Its last two buttons are not
// handed back, so enableAll cannot reach them and they stay disabled.
void buttons(Page& p, int row, QPushButton*& add, const char* addName, QPushButton*& del, const char* delName)
{
    auto* line = new QHBoxLayout;
    add = button(p.page, addName, "Dodaj");
    del = button(p.page, delName, "Usuń");
    line->addWidget(add);
    line->addWidget(del);
    line->addWidget(button(p.page, nullptr, "Zapisz w zaznaczonym"));
    line->addWidget(button(p.page, nullptr, "Edytuj zaznaczony"));
    line->addStretch();
    p.top->addLayout(line, row, 0, 1, 6);
}

void addList(Page& p, int row, const char* label, QComboBox* box)
{
    p.top->addWidget(new QLabel(u(label), p.page), row, 0);
    p.top->addWidget(box, row, 1, 1, 5);
}

void enableAll(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* w : controls)
        w->setEnabled(enabled);
}

} // namespace

// The window keeps references to `dm` and to its "ibTrans" transaction, so both must outlive it.
// The queries made here run in that transaction, while the grids use the module's datasets.
TfmRubAktyPrawneEdit::TfmRubAktyPrawneEdit(data::TdmRub& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_reads(dm.ibdGalmo().transaction(u("ibTrans"))), m_binding(new platform::DataBinding(this))
{
    setObjectName(u("fmRubAktyPrawneEdit"));
    setWindowTitle(u("Edycja aktu prawnego"));
    resize(980, 680);

    dtpDataOd = dateEdit(this, "dtpDataOd");
    dtpDataDo = dateEdit(this, "dtpDataDo");
    // Both ranges start at NoDate, the value that showDateOrNone gives an empty box and shownDate
    // recognises.
    for (QDateEdit* d : {dtpDataOd, dtpDataDo})
        d->setDateRange(NoDate, LastDate);
    cbValid = new QCheckBox(u("aktywny"), this);
    cbValid->setObjectName(u("cbValid"));
    cbValid->setEnabled(false);
    cbPrzejsciowy = new QCheckBox(u("przejściowy"), this);
    cbPrzejsciowy->setObjectName(u("cbPrzejsciowy"));
    cbPrzejsciowy->setEnabled(false);
    edTextShort = new QTextEdit(this);
    edTextShort->setObjectName(u("edTextShort"));
    edTextShort->setMaximumHeight(60);
    edText = new QTextEdit(this);
    edText->setObjectName(u("edText"));
    edText->setMaximumHeight(110);
    // TEXT_SHORT and TEXT of DT_RUB_AKTY_PRAWNE.
    platform::LimitPlainTextLength(edTextShort, 255);
    platform::LimitPlainTextLength(edText, 1500);

    // The pages must be created in this order, as FormShow shows and hides them by index.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u("PageControl1"));
    Page p1 = page(PageControl1, "TabSheet1", "Specjalności", cbAll, "cbAll", dtpAspektOd, "dtpAspektOd", dtpAspektDo, "dtpAspektDo");
    cbSpec = list(p1.page, "cbSpec");
    addList(p1, 1, "Specjalność:", cbSpec);
    buttons(p1, 2, bbAdd, "bbAdd", bbDel, "bbDel");
    dbgSpec = grid(p1.page, "dbgSpec");
    p1.page->layout()->addWidget(dbgSpec);

    Page p2 = page(PageControl1, "TabSheet2", "Kierunek wykształcenia i zakres do specjalności", cbAll1, "cbAll1", dtpAspekt1Od,
                   "dtpAspekt1Od", dtpAspekt1Do, "dtpAspekt1Do");
    cbSpec1 = list(p2.page, "cbSpec1");
    cbZakr1 = list(p2.page, "cbZakr1");
    cbWykszt1 = list(p2.page, "cbWykszt1");
    cbKier1 = list(p2.page, "cbKier1");
    addList(p2, 1, "Specjalność:", cbSpec1);
    addList(p2, 2, "Zakres:", cbZakr1);
    addList(p2, 3, "Wykształcenie:", cbWykszt1);
    addList(p2, 4, "Kierunek", cbKier1);
    buttons(p2, 5, bbAdd1, "bbAdd1", bbDel1, "bbDel1");
    dbg1 = grid(p2.page, "dbg1");
    p2.page->layout()->addWidget(dbg1);
    cbAll1->setEnabled(false);

    Page p3 = page(PageControl1, "TabSheet3", "Specjalizacje do specjalności", cbAll2, "cbAll2", dtpAspekt2Od, "dtpAspekt2Od",
                   dtpAspekt2Do, "dtpAspekt2Do");
    cbSpec2 = list(p3.page, "cbSpec2");
    cbSpja2 = list(p3.page, "cbSpja2");
    addList(p3, 1, "Specjalność:", cbSpec2);
    addList(p3, 2, "Specjalizacja:", cbSpja2);
    buttons(p3, 3, bbAdd2, "bbAdd2", bbDel2, "bbDel2");
    dbg2 = grid(p3.page, "dbg2");
    p3.page->layout()->addWidget(dbg2);
    cbAll2->setEnabled(false);

    Page p4 = page(PageControl1, "TabSheet4", "Rodzaje kary", cbAll3, "cbAll3", dtpAspekt3Od, "dtpAspekt3Od", dtpAspekt3Do,
                   "dtpAspekt3Do");
    cbKara3 = list(p4.page, "cbKara3");
    addList(p4, 1, "Rodzaj kary:", cbKara3);
    buttons(p4, 2, bbAdd3, "bbAdd3", bbDel3, "bbDel3");
    dbg3 = grid(p4.page, "dbg3");
    p4.page->layout()->addWidget(dbg3);
    cbAll3->setEnabled(false);
    TabSheet1 = p1.page;
    TabSheet2 = p2.page;
    TabSheet3 = p3.page;
    TabSheet4 = p4.page;

    // Each pair names a dataset column and the header it gets in the grid.
    m_binding->bindGrid(dbgSpec, *dm.DtRubAktySpec, {{u("DATA_OD"), u("Od")}, {u("DATA_DO"), u("Do")}, {u("dtSpec"), u("Specjalność")}});
    m_binding->bindGrid(dbg1, *dm.DtRubAktySKWZ,
                        {{u("DATA_OD"), u("Od")}, {u("DATA_DO"), u("Do")}, {u("dtSpec"), u("Specjalność")}, {u("dtZakr"), u("Zakres")},
                         {u("dtWykszt"), u("Wykształcenie")}, {u("dtKier"), u("Kierunek")}});
    m_binding->bindGrid(dbg2, *dm.DtRubAktySpecSpja,
                        {{u("DATA_OD"), u("Od")}, {u("DATA_DO"), u("Do")}, {u("dtSpec"), u("Specjalność")}, {u("dtSpja"), u("Specjalizacja")}});
    m_binding->bindGrid(dbg3, *dm.DtRubAktyKara, {{u("DATA_OD"), u("Od")}, {u("DATA_DO"), u("Do")}, {u("dtKaraRodzaj"), u("Rodzaj kary")}});

    bbOk = new QPushButton(u("OK"), this);
    bbOk->setObjectName(u("bbOk"));
    bbOk->setEnabled(false);
    bbCancel = new QPushButton(u("Anuluj"), this);
    bbCancel->setObjectName(u("bbCancel"));

    auto* head = new QFormLayout;
    auto* dates = new QHBoxLayout;
    dates->addWidget(dtpDataOd);
    dates->addWidget(new QLabel(u("Obowiązuje do:"), this));
    dates->addWidget(dtpDataDo);
    dates->addWidget(cbValid);
    dates->addWidget(cbPrzejsciowy);
    dates->addStretch();
    head->addRow(u("Obowiązuje od:"), dates);
    head->addRow(u("Tekst krótki:"), edTextShort);
    head->addRow(u("Tekst pełny:"), edText);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bbOk);
    bottom->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    // Qt emits clicked for the user's clicks but not for setChecked, so FormShow calls these
    // handlers itself after setting the ticks.
    connect(cbAll, &QCheckBox::clicked, this, &TfmRubAktyPrawneEdit::cbAllClick);
    connect(cbAll1, &QCheckBox::clicked, this, &TfmRubAktyPrawneEdit::cbAll1Click);
    connect(cbAll2, &QCheckBox::clicked, this, &TfmRubAktyPrawneEdit::cbAll2Click);
    connect(cbAll3, &QCheckBox::clicked, this, &TfmRubAktyPrawneEdit::cbAll3Click);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Every showing loads again, so a window opened for another act does not keep the earlier one's
// data.
void TfmRubAktyPrawneEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Rows with an id of 0 or less are skipped, since "all" is expressed by the page's tick and not by
// a list entry. Each item carries its id as data. `select` is run as plain SQL text, so callers
// pass literals only. The first entry becomes current, or none if the list is empty.
void TfmRubAktyPrawneEdit::fillList(QComboBox* box, const QString& select, const QString& textColumn)
{
    box->clear();
    for (platform::Query rows(m_reads, platform::SqlStatement::text(select)); rows.next();)
        if (rows.value(u("id")).toInt() > 0)
            box->addItem(rows.value(textColumn).toString(), rows.value(u("id")));
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// Offers only specialities linked to this act on the second and third pages. The condition on
// ras.id_akt drops the unmatched rows of the left join, and `distinct` merges a speciality linked
// several times, for example for two periods. An act linked only with id 0 leaves both lists
// empty.
void TfmRubAktyPrawneEdit::FillActSpecialities(const QVariant& actId)
{
    cbSpec1->clear();
    cbSpec2->clear();
    for (platform::Query rows(m_reads, platform::SqlStatement::text(u("select distinct drus.* from dt_rub_upr_spec drus"
                                                                     " left join dt_rub_akty_spec ras on ras.id_spec=drus.id"
                                                                     " where ras.id_akt="))
                                           .bind(actId));
         rows.next();)
        if (rows.value(u("id")).toInt() > 0)
            for (QComboBox* box : {cbSpec1, cbSpec2})
                box->addItem(rows.value(u("specjalnosc")).toString(), rows.value(u("id")));
    for (QComboBox* box : {cbSpec1, cbSpec2})
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// `table` and `zeroColumns` are pasted into the SQL, so they must be literals, and `zeroColumns`
// must begin with " and" to continue the condition. Only the act's id is bound. One matching row
// is enough, whatever its period.
bool TfmRubAktyPrawneEdit::anyRow(const QString& table, const QString& zeroColumns, const QVariant& actId)
{
    platform::Query rows(m_reads, platform::SqlStatement::text(u("select * from ") + table + u(" where id_akt="))
                                      .bind(actId)
                                      .append(zeroColumns));
    return rows.next();
}

void TfmRubAktyPrawneEdit::FormShow()
{
    // Without an open query or a current row nothing is touched, and the window appears with what
    // it already held.
    platform::Dataset& act = *m_dm.DtAktyPrawneQuery;
    if (!act.isActive() || act.currentRow() < 0)
        return;
    // A database error at any step stops the filling there: the message is shown and the window
    // stays open with the parts loaded so far.
    try {
        platform::WaitCursor wait;
        const int type = act.value(u("TYP")).toInt();
        // Kind 1 shows tabs 0, 1 and 2, kind 2 only tab 0, and kind 3 only tab 3. Any other value
        // leaves the tabs as they were.
        if (type >= 1 && type <= 3) {
            PageControl1->setTabVisible(0, type != 3);
            PageControl1->setTabVisible(1, type == 1);
            PageControl1->setTabVisible(2, type == 1);
            PageControl1->setTabVisible(3, type == 3);
        }
        m_dm.DtRubAktySpec->open();
        fillList(cbSpec, u("select distinct dt_rub_upr_spec.* from dt_rub_upr_spec order by specjalnosc "), u("specjalnosc"));
        fillList(cbZakr1, u("select distinct dt_rub_upr_zakr_o.* from dt_rub_upr_zakr_o order by zakres  "), u("zakres"));
        fillList(cbKier1, u("select distinct dt_kierunek.* from dt_kierunek order by kierunek "), u("kierunek"));
        fillList(cbWykszt1, u("select distinct dt_wykszt.* from dt_wykszt order by wykszt"), u("wykszt"));
        fillList(cbSpja2, u("select distinct dt_rub_upr_spja.* from dt_rub_upr_spja order by specjalizacja "), u("specjalizacja"));
        fillList(cbKara3, u("select distinct dt_rub_kara_rodzaj.* from dt_rub_kara_rodzaj order by rodzaj "), u("rodzaj"));
        const QVariant id = act.value(u("ID"));
        FillActSpecialities(id);
        edTextShort->setPlainText(act.text(u("TEXT_SHORT")));
        edText->setPlainText(act.text(u("TEXT")));
        showDateOrNone(dtpDataOd, act.date(u("DATA_OD")));
        showDateOrNone(dtpDataDo, act.date(u("DATA_DO")));
        cbValid->setChecked(act.text(u("VALID")) == u("1"));
        cbPrzejsciowy->setChecked(act.text(u("PRZEJSCIOWY")) == u("1"));
        // The page counts as "all" only if one single row has 0 in all four columns; a row with a
        // speciality but no limit on the other three does not set the tick.
        cbAll1->setChecked(anyRow(u("dt_rub_akty_skwz"), u(" and id_spec=0 and id_zakr=0 and id_kier=0 and id_wykszt=0 "), id));
        cbAll1Click();
        cbAll->setChecked(anyRow(u("dt_rub_akty_spec"), u(" and id_spec=0 "), id));
        cbAllClick();
        cbAll2->setChecked(anyRow(u("dt_rub_akty_spec_spja"), u(" and id_spec=0 and id_spja=0 "), id));
        cbAll2Click();
        cbAll3->setChecked(anyRow(u("dt_rub_akty_kara"), u(" and id_kara_rodzaj=0 "), id));
        cbAll3Click();
        // Must follow the two showDateOrNone calls above, whose boxes it reads.
        dtpDataDoCloseUp();
        // A dataset still open from an earlier act is not opened again, but its pending reread is
        // flushed like that of the others.
        for (platform::Dataset* link : {m_dm.DtRubAktySpec, m_dm.DtRubAktySKWZ, m_dm.DtRubAktySpecSpja, m_dm.DtRubAktyKara}) {
            if (!link->isActive())
                link->open();
            link->flushPendingReread();
        }
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// The four handlers follow one pattern: a set tick disables the page's choices, a cleared one
// enables them, including the add and delete buttons that were created disabled.
void TfmRubAktyPrawneEdit::cbAllClick()
{
    enableAll({cbSpec, dbgSpec, bbAdd, bbDel}, !cbAll->isChecked());
}

void TfmRubAktyPrawneEdit::cbAll1Click()
{
    enableAll({cbSpec1, cbZakr1, cbKier1, cbWykszt1, dbg1, bbAdd1, bbDel1}, !cbAll1->isChecked());
}

void TfmRubAktyPrawneEdit::cbAll2Click()
{
    enableAll({cbSpec2, cbSpja2, dbg2, bbAdd2, bbDel2}, !cbAll2->isChecked());
}

void TfmRubAktyPrawneEdit::cbAll3Click()
{
    enableAll({cbKara3, dbg3, bbAdd3, bbDel3}, !cbAll3->isChecked());
}

// An act valid from 2010-03-01 to 2015-12-31 gives the "Od:" boxes the range 2010-03-01 to
// 9999-12-31 and the "Do:" boxes 0100-01-01 to 2015-12-31, each showing the act's own date.
void TfmRubAktyPrawneEdit::dtpDataDoCloseUp()
{
    // An act without a start (an end) leaves its pages' "Od:" ("Do:") dates empty and unlimited.
    const QDate from = shownDate(dtpDataOd);
    const QDate to = shownDate(dtpDataDo);
    for (QDateEdit* d : {dtpAspektOd, dtpAspekt1Od, dtpAspekt2Od, dtpAspekt3Od}) {
        // The range goes first, because showDateOrNone takes the empty value from the new minimum.
        d->setDateRange(from.isValid() ? from : NoDate, LastDate);
        showDateOrNone(d, from);
    }
    for (QDateEdit* d : {dtpAspektDo, dtpAspekt1Do, dtpAspekt2Do, dtpAspekt3Do}) {
        d->setDateRange(NoDate, to.isValid() ? to : LastDate);
        showDateOrNone(d, to);
    }
}

} // namespace rub
