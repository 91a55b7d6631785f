/*
 * Builds the register's main window and runs it: four search pages, each held as a SearchTab that
 * joins a PagedSearch to its dataset, widgets and condition callback. Typing, ticks, buttons and
 * paging keys all end in runSearch, which reads the widgets anew, re-queries the dataset and then
 * opens what hangs on the result. Card windows are made by name and work on the current row of
 * these same datasets, so a set goes into edit state before its card is shown and what stays
 * pending is cancelled afterwards. The SearchTabs must exist before the pages are built, because
 * the builders look them up and fill in their grid, paging box and counter. FormShow then opens
 * the dictionaries, runs all searches and applies the user's rights by control name.
 */
#include "rub/TfmMainRub.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmAbout.h"
#include "data/TdmRub.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/MemberList.h"
#include "register/NamedLists.h"
#include "register/RowColourDelegate.h"
#include "register/SmallCommands.h"
#include "rub/RubRights.h"
#include "rub/RubTemplateReport.h"
#include "rub/TfmRubListy.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace rub {

namespace {

// Captions hold Polish letters in UTF-8, so names and captions alike pass through this one
// conversion. The text is copied, so a temporary buffer may be passed.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The pause after the last typed character before a filter edit re-queries.
constexpr int TypingPauseMs = 300;

// Windows' colour for KolorRubKandydat and KolorRubCzlonek in the settings' colour table.
constexpr int CandidateColourIndex = 13;
constexpr int MemberColourIndex = 14;

// The object name given here is more than a label: ApplyRubRights finds controls by it, so a name
// that also stands in RubRightsTable must change in both places.
QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(u(name));
    e->setMinimumWidth(120);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QCheckBox(u(caption), parent);
    b->setObjectName(u(name));
    return b;
}

// The width comes from ten characters and not from the longest entry, so filling a list with long
// dictionary texts later does not push the filter grid apart.
QComboBox* comboBox(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(u(name));
    c->setMinimumContentsLength(10);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(u(caption), parent);
    b->setObjectName(u(name));
    // The window may sit inside a QDialog (see mmiExitClick), where Enter would press an
    // auto-default button. Enter in a filter edit is meant to run the search and nothing else.
    b->setAutoDefault(false);
    return b;
}

QLabel* counterLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(u(name));
    // Keeps room for the count while the label is still empty; runSearch sets its text.
    l->setMinimumWidth(110);
    return l;
}

// A grid's column titles, the title of the column the rows are sorted by in bold.
class TitleHeader : public QHeaderView {
public:
    // A QHeaderView made by hand does not report clicks, unlike the header a QTableView brings
    // with it. Without this the sort by title would get no sectionClicked signal.
    explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }

    // Marks the title only. The sorting itself is a separate call, which the constructor's click
    // handler makes right after this one.
    void setBoldSection(int section)
    {
        m_bold = section;
        // A header is a scroll area, so the repaint must be asked of its viewport, where the
        // sections are drawn.
        viewport()->update();
    }
    int boldSection() const { return m_bold; }

protected:
    // The base class draws the section with whatever font the painter holds, so bold is set on the
    // painter for one section and the header's own font stays plain.
    void paintSection(QPainter* painter, const QRect& rect, int section) const override
    {
        if (section != m_bold) {
            QHeaderView::paintSection(painter, rect, section);
            return;
        }
        painter->save();
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        QHeaderView::paintSection(painter, rect, section);
        painter->restore();
    }

private:
    // -1 equals no section number, so no title is bold until the first click on one.
    int m_bold = -1;
};

// Rows are chosen one at a time and cells are not edited in place; changes go through the card
// windows.
QTableView* grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    // The constructor casts the header of the sortable grids to TitleHeader without a check, so a
    // grid used by a SearchTab has to come from here. The header is replaced first, before a
    // caller sets resize modes or connects to it.
    g->setHorizontalHeader(new TitleHeader(g));
    g->setObjectName(u(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->verticalHeader()->hide();
    return g;
}

// Columns as wide as their texts; the long text column takes the rest of the width.
void fitColumns(QTableView* view, int longText)
{
    // The first call sets every column and the second then overrides one, so their order matters.
    // The overridden column must already exist, which is why the callers bind the grid before they
    // call this.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(longText, QHeaderView::Stretch);
}

// Position in the register: digits only.
void digitsOnly(QLineEdit* edit)
{
    // Nine digits at most, up to 999999999, which fits a 32-bit int. Empty text is accepted too: a
    // line edit sends returnPressed only for acceptable input, so Enter in an emptied field still
    // runs the search.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
}

// 0 stands for "nothing chosen": the box is not ticked, the list is on its blank row
// (fillDictionaries gives that row the key 0), or the list has no current entry. Keys of 0 in a
// dictionary could therefore not be told apart from no choice.
int chosenKey(const QCheckBox* box, const QComboBox* list)
{
    return box->isChecked() ? list->currentData().toInt() : 0;
}

// A label and its control in the filter grid.
void addFilter(QGridLayout* grid, int row, int column, QWidget* label, QWidget* control)
{
    // Labels land in the even columns and controls in the odd ones, as long as callers pass an
    // even column. The stretching in searchControls counts on this.
    grid->addWidget(label, row, column);
    grid->addWidget(control, row, column + 1);
}

QLabel* caption(QWidget* parent, const char* text)
{
    return new QLabel(u(text), parent);
}

// Closes the datasets' pending edits that a card window left (it posts what it keeps).
void cancelPending(std::initializer_list<platform::Dataset*> datasets)
{
    for (platform::Dataset* ds : datasets) {
        // Null pointers and closed sets are skipped, and a set back in Browse has nothing pending,
        // so callers may pass sets the card never touched.
        if (ds && ds->isActive() && ds->state() != platform::Dataset::State::Browse)
            ds->cancel();
    }
}

// Shows a window made anew through the application object modally; false when none is registered.
bool showCard(const QString& name, const std::function<void(QObject&)>& prepare = {})
{
    // The cast also gives null for an object that is not a QDialog, so such a name is reported the
    // same way as a missing one: false, with no message.
    auto* dialog = qobject_cast<QDialog*>(app::Application::instance().recreate(name));
    if (!dialog)
        return false;
    // Runs before the modal loop starts, so the card already has its starting values when it
    // appears. The callback is used up before showCard returns, which lets callers capture locals
    // by reference.
    if (prepare)
        prepare(*dialog);
    platform::ui().execDialog(*dialog);
    return true;
}

// A search page: the filter group "Parametry wyszukiwania" over the grid the caller adds.
struct FilterPage {
    QWidget* page;
    QVBoxLayout* layout;
    // Parent for the filter controls; the grid below is its layout.
    QGroupBox* group;
    QGridLayout* grid;
};

// The name becomes the page's object name, and currentTab reads it back to find the SearchTab. It
// must therefore equal that tab's `page` text.
FilterPage filterPage(QWidget* parent, const QString& name)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Parametry wyszukiwania"), page);
    layout->addWidget(group);
    return {page, layout, group, new QGridLayout(group)};
}

// The paging box (ticked) and counter in `row` from `column`, "Odśwież" and "Wyczyść" in the
// column after them; the edit columns stretch.
struct SearchControls {
    QCheckBox* paging;
    QLabel* counter;
    QPushButton* refresh;
    QPushButton* clear;
};

// With row 2 and column 4, the paging box goes to (2,4), the counter to (2,5) and the buttons to
// (0,6) and (1,6). Cells (0,6) and (1,6) must be left free by the page.
SearchControls searchControls(const FilterPage& f, const char* paging, const char* counter, const char* refresh,
                              const char* clear, int row, int column)
{
    SearchControls c{checkBox(f.group, paging, "Stronicowanie wyników"), counterLabel(f.group, counter),
                     button(f.group, refresh, "Odśwież"), button(f.group, clear, "Wyczyść")};
    // Set before the click handler is connected, and setChecked sends no clicked signal anyway, so
    // no search starts while the window is being built.
    c.paging->setChecked(true);
    f.grid->addWidget(c.paging, row, column);
    f.grid->addWidget(c.counter, row, column + 1);
    f.grid->addWidget(c.refresh, 0, column + 2);
    f.grid->addWidget(c.clear, 1, column + 2);
    // Takes the odd columns, where the controls stand: for column 4 these are 1, 3 and 5, for
    // column 2 they are 1 and 3.
    for (int stretched = 1; stretched <= column + 1; stretched += 2)
        f.grid->setColumnStretch(stretched, 1);
    return c;
}

// Keeps the order of the grid's columns, so that a clicked section number can serve as the index
// of its field. The list must come from the same columns that were bound to the grid.
QStringList fieldsOf(const std::vector<platform::DataBinding::Column>& columns)
{
    QStringList fields;
    for (const auto& c : columns)
        fields.append(c.field);
    return fields;
}

} // namespace

// The tests go from strongest to weakest: selection, then a filled BWRK_ID, then RSTAN 9. A row
// with BWRK_ID set and RSTAN 9 thus gets the member colour, not the candidate one.
reg::RowColours personRowColours(const QVariant& bwrkId, const QVariant& rstan, bool selected,
                                 const app::ConstIni& settings)
{
    if (selected)
        return {reg::ColourNavy, reg::ColourWhite};
    if (!bwrkId.isNull())
        return {settings.StateColours[MemberColourIndex], std::nullopt};
    // A null RSTAN converts to 0 and so falls through to the default colours.
    if (rstan.toInt() == 9)
        return {settings.StateColours[CandidateColourIndex], std::nullopt};
    return {};
}

// The order of the steps matters: the SearchTabs first, then menus and pages, which fill the tabs
// in, then the conditions that read the pages' widgets, and last the loop that connects each tab's
// grid and paging box. No query runs here; the first ones come from FormShow.
TfmMainRub::TfmMainRub(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session,
                       app::Const& constants, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_dm(dm)
    , m_local(std::move(localDictionaries))
    , m_session(session)
    , m_constants(constants)
    , m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmMainRub"));
    setWindowTitle(QStringLiteral("Rejestr Uprawnień Budowlanych"));

    auto addTab = [this](const char* page, PagedSearch::Spec spec, platform::Dataset* ds, const char* countCaption) {
        auto t = std::make_unique<SearchTab>(u(page), std::move(spec), ds);
        t->countCaption = u(countCaption);
        t->debounce = new QTimer(this);
        t->debounce->setObjectName(u(page) + QStringLiteral("Typing"));
        // Starting a running timer begins its interval again, so a burst of typing leads to a
        // single search, 300 ms after the last change.
        t->debounce->setSingleShot(true);
        t->debounce->setInterval(TypingPauseMs);
        // m_tabs holds its tabs by unique_ptr, so a SearchTab keeps its address while the vector
        // grows. The pointers and references captured by the handlers rely on that; storing the
        // tabs by value would leave them dangling.
        SearchTab* raw = t.get();
        connect(t->debounce, &QTimer::timeout, this, [this, raw] { runSearch(*raw); });
        m_tabs.push_back(std::move(t));
    };
    // These four names are what the page builders pass to tab(), which throws for an unknown one,
    // so the tabs have to be added before a page is built.
    addTab("tsOsoby", PagedSearch::persons(), dm.RubRubers, "Liczba kart osobowych: ");
    addTab("tsUpraw", PagedSearch::qualifications(), dm.RubUpraw, "Liczba uprawnień budowlanych: ");
    addTab("tsKary", PagedSearch::penalties(), dm.RubKary, "Liczba kar: ");
    addTab("tsMedia", PagedSearch::documents(), dm.RubMedia, "Liczba dokumentów skanowanych: ");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Creates both mmMain and tbMain, which the next two lines put into the layout.
    buildMenus();
    layout->setMenuBar(mmMain);
    layout->addWidget(tbMain);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildPersonsPage(), QStringLiteral("Karty osobowe"));
    PageControl1->addTab(buildDecisionsPage(false), QStringLiteral("Uprawnienia budowlane"));
    auto* rzecz = new QWidget(PageControl1);
    rzecz->setObjectName(QStringLiteral("tsRzecz"));
    PageControl1->addTab(rzecz, QStringLiteral("Tytuły rzeczoznawcy"));
    // Index 2 is the place of the empty page just added, behind two others. Pages are looked up by
    // object name elsewhere, so the hidden one does not disturb them; only this number depends on
    // the order.
    PageControl1->setTabVisible(2, false);
    PageControl1->addTab(buildDecisionsPage(true), QStringLiteral("Kary"));
    PageControl1->addTab(buildDocumentsPage(), QStringLiteral("Dokumenty graficzne"));
    layout->addWidget(PageControl1, 1);
    // Connected after the pages are in, because adding the first page already changes the current
    // tab.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfmMainRub::PageControl1Change);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel0->setFixedWidth(400);
    StatusPanel1->setFixedWidth(400);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1);
    StatusBar1->hide();
    layout->addWidget(StatusBar1);

    // The person search's statement is the lists' "Dodaj wszystkich" selection.
    tab(QStringLiteral("tsOsoby")).condition = [this] {
        // Built anew for every run, so the filter reflects the widgets at that moment and nothing
        // has to be kept in step with them.
        PersonsFilter f;
        f.pesel = edPesel->text();
        f.surname = edNazwisko->text();
        f.firstNames = edImiona->text();
        f.title = chosenKey(cbTytul, clTytul);
        f.education = chosenKey(cbWykszt, clWykszt);
        f.field = chosenKey(cbKier, clKier);
        // Row 1 is "kandydaci", the second text buildPersonsPage adds. Reordering those texts
        // would change what this tests.
        f.candidates = cbTypOsoby->currentIndex() == 1;
        // The list counts only when the box is ticked and a name is showing. With the box ticked
        // but no list chosen the id is 0, the same as with the box off.
        f.listId = cbListSearch->isChecked() && !dbcbListSearch->currentText().isEmpty()
                       ? dbcbListSearch->currentData().toInt()
                       : 0;
        return personsCondition(f);
    };
    tab(QStringLiteral("tsOsoby")).afterRun = [this] { openPersonDetails(); };
    tab(QStringLiteral("tsUpraw")).condition = [this] {
        // Filled by position: number, signature, register position, surname, first names. The
        // order must follow the members of DecisionsFilter, since all five are texts and a swap
        // would compile unnoticed.
        DecisionsFilter f{edNrDec->text(), edNrKanc->text(), edPozycjaRej->text(), edNazwiskoU->text(), edImionaU->text()};
        f.speciality = chosenKey(cbSpec, clSpec);
        f.specialisation = chosenKey(cbSpja, clSpja);
        f.scope = chosenKey(cbZakr, clZakr);
        f.status = chosenKey(cbStatus, clStatus);
        return qualificationsCondition(f);
    };
    tab(QStringLiteral("tsUpraw")).afterRun = [this] {
        // Opened by the first search that succeeds and then left open; later runs find it active.
        if (!m_dm.RubUprawPodstawa->isActive())
            m_dm.RubUprawPodstawa->open();
    };
    tab(QStringLiteral("tsKary")).condition = [this] {
        // Same positional order as for the qualifications, read from the penalties page's own
        // edits.
        DecisionsFilter f{edNrDecK->text(), edNrKancK->text(), edPozycjaRejK->text(), edNazwiskoK->text(), edImionaK->text()};
        f.kind = chosenKey(cbRodzajK, clRodzajK);
        f.status = chosenKey(cbStatusK, clStatusK);
        return penaltiesCondition(f);
    };
    tab(QStringLiteral("tsKary")).afterRun = [this] {
        if (!m_dm.RubKaryPodstawa->isActive())
            m_dm.RubKaryPodstawa->open();
    };
    tab(QStringLiteral("tsMedia")).condition = [this] {
        return documentsCondition({edUwagi->text(), edNazwiskoM->text(), edImionaM->text()});
    };
    // Needs the grid, paging box and field list that the page builders stored in each tab, so it
    // comes after all pages are built.
    for (auto& t : m_tabs) {
        SearchTab* raw = t.get();
        // Uses clicked and not toggled, so that a tick set by the program starts no search.
        connect(t->paging, &QCheckBox::clicked, this, [this, raw](bool on) {
            // Paging that has just been switched on starts again from the beginning instead of at
            // the page left earlier.
            if (on)
                raw->search.resetPage();
            runSearch(*raw);
        });
        // Lets eventFilter see the arrow and page keys before the grid does.
        t->grid->installEventFilter(this);
        // The documents page is left out: it fills no field list and its header does not take
        // clicks.
        if (raw->page != QLatin1String("tsMedia"))
            connect(t->grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [raw](int section) {
                if (section < 0 || section >= raw->fields.size())
                    return;
                // The cast holds because the grids are made by grid(), which installs a
                // TitleHeader.
                static_cast<TitleHeader*>(raw->grid->horizontalHeader())->setBoldSection(section);
                // The field is handed over in upper case, for example RodzajKary as RODZAJKARY.
                raw->search.sortByTitle(*raw->dataset, raw->fields.at(section).toUpper());
            });
    }
    // The first page became current before currentChanged was connected, so the buttons' state for
    // it is set by hand.
    PageControl1Change();
    resize(1366, 700);
}

// Shows the persons of one list. Neither setChecked nor setCurrentIndex sends the signals the
// search handlers listen to, so the query runs once, at the end. The combo must be refilled before
// the id is looked up; an id it does not hold gives index -1, an empty text and so a search
// without the list filter.
void TfmMainRub::ShowList(int listId)
{
    cbListSearch->setChecked(true);
    fillListSearch();
    dbcbListSearch->setCurrentIndex(dbcbListSearch->findData(listId));
    runSearch(tab(u("tsOsoby")));
}

TfmMainRub::~TfmMainRub() = default;

// Looks a tab up by its page name. An unknown name is a mistake in the program and not a user's
// doing, so it throws instead of returning null; the reference returned stays valid as long as the
// window.
TfmMainRub::SearchTab& TfmMainRub::tab(const QString& page)
{
    for (auto& t : m_tabs) {
        if (t->page == page)
            return *t;
    }
    throw std::out_of_range(platform::programFaultText(QStringLiteral("brak zakładki wyszukiwania %1.").arg(page)).toStdString());
}

void TfmMainRub::buildMenus()
{
    mmMain = new QMenuBar(this);
    mmMain->setObjectName(QStringLiteral("mmMain"));
    // Without a slot the entry is made but triggers nothing, as with the export entries below,
    // which are hidden at once.
    auto action = [this](QMenu* menu, const char* name, const char* text, void (TfmMainRub::*slot)() = nullptr) {
        QAction* a = menu->addAction(u(text));
        a->setObjectName(u(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto menu = [this](const char* name, const char* title) {
        QMenu* m = mmMain->addMenu(u(title));
        m->setObjectName(u(name));
        return m;
    };
    QMenu* program = menu("mmiProgram", "Program");
    mmiExit = action(program, "mmiExit", "Koniec", &TfmMainRub::mmiExitClick);
    QMenu* settings = menu("mmiUstawienia", "Ustawienia");
    mmiSlowniki = action(settings, "mmiSlowniki", "Słowniki", &TfmMainRub::mmiSlownikiClick);
    mmiAktyPrawne = action(settings, "mmiAktyPrawne", "Akty prawne", &TfmMainRub::mmiAktyPrawneClick);
    mmiStartRub = action(settings, "mmiStartRub", "Uruchom przy starcie systemu VOSTRIN", &TfmMainRub::mmiStartRubClick);
    // A checkable action changes its state before it sends triggered, so mmiStartRubClick reads
    // the new state.
    mmiStartRub->setCheckable(true);
    QMenu* reports = menu("mmiRaporty", "Raporty");
    for (const auto& [name, text] : {std::pair{"mmiExportWWW", "Eksport do strony WWW"},
                                     std::pair{"mmiExportXLS", "Eksport do MS Excell"},
                                     std::pair{"mmiExportCSV", "Eksport do CSV"}})
        action(reports, name, text)->setVisible(false);
    reports->addSeparator()->setVisible(false);
    mmiRepTempl = action(reports, "mmiRepTempl", "Raport na podstawie szablonu", &TfmMainRub::mmiRepTemplClick);
    QMenu* listy = menu("mmiListy", "Listy");
    mmiListClear = action(listy, "mmiListClear", "Wyczyść listę", &TfmMainRub::mmiListClearClick);
    mmiListDel = action(listy, "mmiListDel", "Usuń z listy", &TfmMainRub::mmiListDelClick);
    mmiListAdd = action(listy, "mmiListAdd", "Dodaj do listy", &TfmMainRub::mmiListAddClick);
    mmiListAddAll = action(listy, "mmiListAddAll", "Dodaj wszystkich", &TfmMainRub::mmiListAddAllClick);
    listy->addSeparator();
    mmiListyZ = action(listy, "mmiListyZ", "Zarządzaj listami", &TfmMainRub::sbListSearchClick);
    // A menu's entry in the bar is its menuAction; hiding that, and not the menu itself, takes the
    // title out of the bar.
    menu("mmiAdminPanel", "Panel administracyjny")->menuAction()->setVisible(false);
    mmiImport = menu("mmiImport", "Import danych");
    action(mmiImport, "mmiImportRubers", "Karty osobowe", &TfmMainRub::mmiImportRubersClick);
    action(mmiImport, "mmiImportDadr", "Dane adresowe", &TfmMainRub::mmiImportDadrClick);
    action(mmiImport, "mmiImportUpraw", "Uprawnienia bud.", &TfmMainRub::mmiImportUprawClick);
    action(mmiImport, "mmiImportKeys", "Mapowania kluczy", &TfmMainRub::mmiImportKeysClick);
    // Hidden from the start; FormShow sets it again from DeveloperMode each time it gets that far.
    mmiImport->menuAction()->setVisible(false);
    QMenu* help = menu("mmiPomoc", "Pomoc");
    mmihelpOnLine = action(help, "mmihelpOnLine", "Pomoc on-line", &TfmMainRub::mmihelpOnLineClick);
    mmiAbout = action(help, "mmiAbout", "O programie", &TfmMainRub::mmiAboutClick);

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Works like the menu helper: a button given no slot appears without a handler. Several tools
    // share a slot with their menu entry, so both ways run the same code.
    auto tool = [this](const char* name, const char* icon, const char* text, const char* hint,
                       void (TfmMainRub::*slot)() = nullptr) {
        QAction* a = tbMain->addAction(QIcon::fromTheme(u(icon)), u(text));
        a->setObjectName(u(name));
        a->setToolTip(u(hint));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    tbAdd = tool("tbAdd", "list-add", "Dodaj", "Dodawanie nowych danych", &TfmMainRub::tbAddClick);
    tbEdit = tool("tbEdit", "document-edit", "Edytuj", "Edycja danych", &TfmMainRub::tbEditClick);
    tbDel = tool("tbDel", "edit-delete", "Usuń", "Usuwanie danych");
    tbDel->setEnabled(false);
    tbReport = tool("tbReport", "document-print", "Raport", "Raport", &TfmMainRub::tbReportClick);
    tbReport->setVisible(false);
    tbRecCount = tool("tbRecCount", "view-list-details", "Liczba rekordów", "Liczba rekordów", &TfmMainRub::tbRecCountClick);
    tbMain->addSeparator();
    tbListAdd = tool("tbListAdd", "list-add-user", "Dodaj do listy", "Dodaj do listy", &TfmMainRub::mmiListAddClick);
    tbListAddAll = tool("tbListAddAll", "contact-new", "Dodaj wszystkich", "Dodaj wszystkich", &TfmMainRub::mmiListAddAllClick);
    tbListDel = tool("tbListDel", "list-remove-user", "Usuń z listy", "Usuń z listy", &TfmMainRub::mmiListDelClick);
    tbListDelAll = tool("tbListDelAll", "edit-clear", "Wyczyść listę", "Wyczyść listę", &TfmMainRub::mmiListClearClick);
    // These exist only as hidden actions, yet a lookup by object name still finds them.
    for (const char* hidden : {"tbExit", "tbExportXLS", "tbExportCSV"})
        tool(hidden, "", "", "")->setVisible(false);
}

// Every text change restarts the tab's pause timer, and Enter searches at once. textChanged also
// fires when the program empties the edit, which is why the clear handlers end in runSearch: it
// stops the timer they have just started.
void TfmMainRub::wireEdit(QLineEdit* edit, SearchTab& t)
{
    connect(edit, &QLineEdit::textChanged, this, [this, &t] {
        // With Remote equal to 1 typing starts no query and the user asks for one by Enter or a
        // button. The setting is read at each change, so a new value counts immediately.
        if (m_session.settings.Remote != 1)
            t.debounce->start();
    });
    connect(edit, &QLineEdit::returnPressed, this, [this, &t] { runSearch(t); });
}

// Ticking or unticking always changes the filter and so always searches. A new choice in the list
// matters only while its box is ticked, since chosenKey gives 0 otherwise.
void TfmMainRub::wireDictionary(QCheckBox* box, QComboBox* list, SearchTab& t)
{
    connect(box, &QCheckBox::clicked, this, [this, &t] { runSearch(t); });
    // activated comes only from the user's choice, so refilling the list in fillDictionaries
    // starts no search.
    connect(list, &QComboBox::activated, this, [this, box, &t] {
        if (box->isChecked())
            runSearch(t);
    });
}

// Besides the widgets, this fills in the tab's grid, paging box, counter and field list, which the
// constructor and runSearch use without null checks. The tab's clearedEdits stays empty, because
// this page has a clear handler of its own.
QWidget* TfmMainRub::buildPersonsPage()
{
    SearchTab& t = tab(QStringLiteral("tsOsoby"));
    const FilterPage f = filterPage(this, t.page);
    QWidget* page = f.page;
    QVBoxLayout* layout = f.layout;
    QGroupBox* group = f.group;
    QGridLayout* g = f.grid;
    edPesel = lineEdit(group, "edPesel");
    edNazwisko = lineEdit(group, "edNazwisko");
    edImiona = lineEdit(group, "edImiona");
    addFilter(g, 0, 0, caption(group, "PESEL:"), edPesel);
    addFilter(g, 1, 0, caption(group, "Nazwisko:"), edNazwisko);
    addFilter(g, 2, 0, caption(group, "Imię:"), edImiona);
    cbTytul = checkBox(group, "cbTytul", "Tytuł:");
    clTytul = comboBox(group, "clTytul");
    cbWykszt = checkBox(group, "cbWykszt", "Wykształcenie");
    clWykszt = comboBox(group, "clWykszt");
    cbKier = checkBox(group, "cbKier", "Kierunek:");
    clKier = comboBox(group, "clKier");
    addFilter(g, 0, 2, cbTytul, clTytul);
    addFilter(g, 1, 2, cbWykszt, clWykszt);
    addFilter(g, 2, 2, cbKier, clKier);
    cbTypOsoby = comboBox(group, "cbTypOsoby");
    // The order is relied on by the search condition, which takes index 1 for candidates.
    cbTypOsoby->addItems({QStringLiteral("wszyscy"), QStringLiteral("kandydaci")});
    addFilter(g, 0, 4, caption(group, "Typ osoby:"), cbTypOsoby);
    cbListSearch = checkBox(group, "cbListSearch", "Listy członków");
    dbcbListSearch = comboBox(group, "dbcbListSearch");
    dbcbListSearch->setMaxVisibleItems(8);
    sbListSearch = button(group, "sbListSearch", "...");
    sbListSearch->setToolTip(QStringLiteral("Zarządzanie listami"));
    sbListSearch->setMaximumWidth(32);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(dbcbListSearch, 1);
    listRow->addWidget(sbListSearch);
    g->addWidget(cbListSearch, 1, 4);
    g->addLayout(listRow, 1, 5);
    // Row 2, column 4: the paging box comes under the list filter of row 1, and the buttons go to
    // column 6.
    const SearchControls c = searchControls(f, "cbRubersPaging", "RubersRecCounter", "bbRubersRefresh", "bbRubersClear", 2, 4);
    cbRubersPaging = c.paging;
    RubersRecCounter = c.counter;
    bbRubersRefresh = c.refresh;
    bbRubersClear = c.clear;

    dbgRubers = grid(page, "dbgRubers");
    const std::vector<platform::DataBinding::Column> columns{{u("PESEL"), u("Pesel")}, {u("NAZWISKO"), u("Nazwisko")},
                                                             {u("IMIONA"), u("Imiona")}, {u("DATAURODZENIA"), u("Data ur.")},
                                                             {u("DATADODANIA"), u("Dodano")}};
    // The same column list goes to the grid and to fieldsOf, so a clicked section maps to the
    // right sort field.
    m_binding->bindGrid(dbgRubers, *m_dm.RubRubers, columns);
    t.fields = fieldsOf(columns);
    dbgRubers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* delegate = new reg::RowColourDelegate(
        [this](const QModelIndex& index, bool selected) {
            platform::Dataset& ds = *m_dm.RubRubers;
            // The view can ask for a row while the set is closed or has already become shorter;
            // such a row gets the default colours instead of a read past the end.
            if (!ds.isActive() || index.row() >= ds.rowCount())
                return reg::RowColours{};
            // Both fields are read by the painted row's number, not from the current record, so
            // painting does not move the dataset.
            return personRowColours(ds.valueAt(index.row(), ds.fieldIndex(u("BWRK_ID"))),
                                    ds.valueAt(index.row(), ds.fieldIndex(u("RSTAN"))), selected, m_session.settings);
        },
        dbgRubers);
    dbgRubers->setItemDelegate(delegate);
    auto* split = new QSplitter(Qt::Vertical, page);
    split->setObjectName(QStringLiteral("spRubers"));
    split->addWidget(dbgRubers);
    split->addWidget(buildPersonDetails());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    dbgRubers->setMinimumHeight(130);
    layout->addWidget(split, 1);

    t.grid = dbgRubers;
    t.paging = cbRubersPaging;
    t.counter = RubersRecCounter;
    for (QLineEdit* e : {edPesel, edNazwisko, edImiona})
        wireEdit(e, t);
    wireDictionary(cbTytul, clTytul, t);
    wireDictionary(cbWykszt, clWykszt, t);
    wireDictionary(cbKier, clKier, t);
    connect(cbTypOsoby, &QComboBox::activated, this, [this, &t] { runSearch(t); });
    // Has its own handler, unlike the dictionary boxes, because ticking it must first refill the
    // list names.
    connect(cbListSearch, &QCheckBox::clicked, this, &TfmMainRub::cbListSearchClick);
    connect(dbcbListSearch, &QComboBox::activated, this, [this, &t] {
        if (cbListSearch->isChecked())
            runSearch(t);
    });
    connect(sbListSearch, &QPushButton::clicked, this, &TfmMainRub::sbListSearchClick);
    connect(dbgRubers, &QTableView::doubleClicked, this, &TfmMainRub::tbEditClick);
    connect(bbRubersRefresh, &QPushButton::clicked, this, &TfmMainRub::bbRubersRefreshClick);
    connect(bbRubersClear, &QPushButton::clicked, this, &TfmMainRub::bbRubersClearClick);
    return page;
}

// Builds the lower half of the persons page: the bound fields of the current person and the lists
// of qualifications, penalties and documents. The datasets are only bound here; openPersonDetails
// opens them after a search of persons.
QWidget* TfmMainRub::buildPersonDetails()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::South);

    // The person's data scroll rather than shrink when the window is low.
    auto* dane = new QScrollArea(PageControl);
    dane->setObjectName(QStringLiteral("tsDaneOsobowe"));
    dane->setWidgetResizable(true);
    dane->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget(dane);
    dane->setWidget(fields);
    auto* row = new QHBoxLayout(fields);
    // Makes one labelled edit bound to a field and names it after the field, so IMIONA becomes
    // dbIMIONA.
    auto bound = [this](QWidget* parent, QFormLayout* form, const char* label, platform::Dataset& ds, const char* field) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("db") + u(field));
        m_binding->bindEdit(e, ds, u(field));
        form->addRow(u(label), e);
    };
    auto* osoba = new QGroupBox(QStringLiteral("Dane osobowe:"), fields);
    auto* f = new QFormLayout(osoba);
    bound(osoba, f, "Imiona:", *m_dm.RubRubers, "IMIONA");
    bound(osoba, f, "Nazwisko:", *m_dm.RubRubers, "NAZWISKO");
    bound(osoba, f, "Data urodzenia:", *m_dm.RubRubers, "DATAURODZENIA");
    bound(osoba, f, "PESEL:", *m_dm.RubRubers, "PESEL");
    bound(osoba, f, "Obywatelstwo:", *m_dm.RubRubers, "OBYWATELSTWO");
    bound(osoba, f, "Data dodania:", *m_dm.RubRubers, "DATADODANIA");
    bound(osoba, f, "Tytuł:", *m_dm.RubRubers, "dtTytul");
    bound(osoba, f, "Miejsce urodzenia:", *m_dm.RubRubers, "MIEJSCEURODZENIA");
    row->addWidget(osoba);
    // Both address groups have the same six fields, told apart by a one-letter prefix of the field
    // name.
    for (const auto& [title, ds, p] : {std::tuple{"Adres zameldowania", m_dm.RubDadr, "D"},
                                       std::tuple{"Adres do korespondencji", m_dm.RubKadr, "K"}}) {
        auto* group = new QGroupBox(u(title), fields);
        auto* form = new QFormLayout(group);
        // Joined with the field it gives the column: "D" and "KOD" make DKOD, "K" and "KOD" make
        // KKOD. The joined text is a temporary that lives until `bound` returns, which is enough
        // because u() copies it.
        const QByteArray prefix(p);
        for (const auto& [label, field] : {std::pair{"Kod:", "KOD"}, std::pair{"Miasto:", "MIASTO"},
                                           std::pair{"Prefiks ulicy:", "ULICAPREFIX"}, std::pair{"Ulica:", "ULICA"},
                                           std::pair{"Telefon:", "TELEFON"}, std::pair{"E-mail:", "EMAIL"}})
            bound(group, form, label, *ds, (prefix + field).constData());
        row->addWidget(group);
    }
    PageControl->addTab(dane, QStringLiteral("Dane osoby"));

    // Makes a list page with its buttons in a column at the right. The grid comes back through the
    // reference `view` and each button through the pointer in its tuple, so the member fields are
    // set by the time the page is returned.
    auto listPage = [this](const char* pageName, QTableView*& view, const char* gridName, platform::Dataset& ds,
                           std::vector<platform::DataBinding::Column> columns,
                           std::initializer_list<std::tuple<QPushButton**, const char*, const char*, void (TfmMainRub::*)()>> buttons) {
        auto* page = new QWidget(PageControl);
        page->setObjectName(u(pageName));
        auto* l = new QHBoxLayout(page);
        view = grid(page, gridName);
        m_binding->bindGrid(view, ds, columns);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        l->addWidget(view, 1);
        auto* b = new QVBoxLayout;
        for (const auto& [slotPtr, name, text, handler] : buttons) {
            *slotPtr = button(page, name, text);
            // The handler is a member function pointer from the tuple, which lets one loop wire
            // pages with different commands.
            connect(*slotPtr, &QPushButton::clicked, this, handler);
            b->addWidget(*slotPtr);
        }
        b->addStretch();
        l->addLayout(b);
        return page;
    };
    PageControl->addTab(listPage("tsOsobaUpraw", dbgOsobaUpraw, "dbgOsobaUpraw", *m_dm.RubOsobaUpraw,
                                 {{u("NRDEC"), u("Nr ewid. uprawnień")}, {u("NRKANC"), u("Sygnatura GINB")},
                                  {u("POZREJ"), u("Poz. rej.")}, {u("DATAWYD"), u("Wydano")}, {u("Spec"), u("Specjalność")}},
                                 {{&bbUprAdd, "bbUprAdd", "Dodaj", &TfmMainRub::bbUprAddClick},
                                  {&bbUprEdit, "bbUprEdit", "Edytuj", &TfmMainRub::bbUprEditClick},
                                  {&bbUprDel, "bbUprDel", "Usuń", &TfmMainRub::bbUprDelClick}}),
                        QStringLiteral("Uprawnienia budowlane"));
    auto* rzecz = new QWidget(PageControl);
    rzecz->setObjectName(QStringLiteral("tsOsobaRzecz"));
    PageControl->addTab(rzecz, QStringLiteral("Tytuły rzeczoznawcy"));
    // Index 2 again: the personal data and the qualifications were added before this empty page.
    PageControl->setTabVisible(2, false);
    PageControl->addTab(listPage("tsOsobaKary", dbgOsobaKary, "dbgOsobaKary", *m_dm.RubOsobaKary,
                                 {{u("NRDEC"), u("Nr ewid.")}, {u("DATAWPIS"), u("Data")}, {u("RodzajKary"), u("Rodzaj")}},
                                 {{&bbKaraAdd, "bbKaraAdd", "Dodaj", &TfmMainRub::bbKaraAddClick},
                                  {&bbKaraEdit, "bbKaraEdit", "Edytuj", &TfmMainRub::bbKaraEditClick},
                                  {&bbKaraDel, "bbKaraDel", "Usuń", &TfmMainRub::bbKaraDelClick}}),
                        QStringLiteral("Kary"));
    QWidget* media = listPage("tsOsobaMedia", dbgOsobaMedia, "dbgOsobaMedia", *m_dm.RubOsobaMedia,
                              {{u("UWAGI"), u("Opis")}, {u("ROZMIAR"), u("Wielkość")}, {u("X"), u("Szer.")}, {u("Y"), u("Wys.")}},
                              {{&bbScan, "bbScan", "Skanuj", &TfmMainRub::bbScanClick},
                               {&bbView, "bbView", "Podgląd", &TfmMainRub::bbViewClick},
                               {&bbMediaDel, "bbMediaDel", "Usuń", &TfmMainRub::bbMediaDelClick}});
    PageControl->addTab(media, QStringLiteral("Dokumenty graficzne"));
    // A double click stands for "Edytuj": it edits only what that button may.
    connect(dbgOsobaUpraw, &QTableView::doubleClicked, this, [this] {
        if (!bbUprEdit->isEnabled()) {
            platform::ui().warning(NoRightsText);
            return;
        }
        bbUprEditClick();
    });
    return PageControl;
}

// One builder serves two pages that differ in object names, dictionaries and columns. The widgets
// are made as locals and handed to the members of the chosen page at the end of each branch; a new
// filter therefore needs its member set in both branches if both pages are to have it.
QWidget* TfmMainRub::buildDecisionsPage(bool penalties)
{
    SearchTab& t = tab(penalties ? QStringLiteral("tsKary") : QStringLiteral("tsUpraw"));
    const FilterPage f = filterPage(this, t.page);
    QWidget* page = f.page;
    QVBoxLayout* layout = f.layout;
    QGroupBox* group = f.group;
    QGridLayout* g = f.grid;
    QLineEdit* number = lineEdit(group, penalties ? "edNrDecK" : "edNrDec");
    QLineEdit* signature = lineEdit(group, penalties ? "edNrKancK" : "edNrKanc");
    QLineEdit* position = lineEdit(group, penalties ? "edPozycjaRejK" : "edPozycjaRej");
    // Restricts only what the user types; text set by the program is not filtered by a validator.
    digitsOnly(position);
    QLineEdit* surname = lineEdit(group, penalties ? "edNazwiskoK" : "edNazwiskoU");
    QLineEdit* names = lineEdit(group, penalties ? "edImionaK" : "edImionaU");
    addFilter(g, 0, 0, caption(group, "Nr ewid:"), number);
    addFilter(g, 1, 0, caption(group, "Sygnatura:"), signature);
    addFilter(g, 2, 0, caption(group, "Pozycja rej.:"), position);
    addFilter(g, 0, 4, caption(group, "Nazwisko:"), surname);
    addFilter(g, 1, 4, caption(group, "Imię:"), names);
    std::vector<std::pair<QCheckBox*, QComboBox*>> dictionaries;
    // Makes a ticked filter in columns 2 and 3 of the given row, wires it to the search and
    // returns the pair, so the caller can store both pointers with one std::tie.
    auto dictionary = [&](const char* box, const char* text, const char* list, int row) {
        QCheckBox* b = checkBox(group, box, text);
        QComboBox* c = comboBox(group, list);
        addFilter(g, row, 2, b, c);
        dictionaries.emplace_back(b, c);
        wireDictionary(b, c, t);
        return std::pair{b, c};
    };
    const auto [paging, counter, refresh, clear] =
        searchControls(f, penalties ? "cbKaryPaging" : "cbUprawPaging", penalties ? "KaryRecCounter" : "UprawRecCounter",
                       penalties ? "bbKaryRefresh" : "bbUprawRefresh", penalties ? "bbKaryClear" : "bbUprawClear", 2, 4);
    if (penalties) {
        std::tie(cbRodzajK, clRodzajK) = dictionary("cbRodzajK", "Rodzaj kary:", "clRodzajK", 0);
        std::tie(cbStatusK, clStatusK) = dictionary("cbStatusK", "Status", "clStatusK", 1);
        edNrDecK = number, edNrKancK = signature, edPozycjaRejK = position, edNazwiskoK = surname, edImionaK = names;
        cbKaryPaging = paging, KaryRecCounter = counter;
        connect(refresh, &QPushButton::clicked, this, &TfmMainRub::bbKaryRefreshClick);
        connect(clear, &QPushButton::clicked, this, &TfmMainRub::bbKaryClearClick);
    } else {
        std::tie(cbSpec, clSpec) = dictionary("cbSpec", "Specjalność", "clSpec", 0);
        std::tie(cbSpja, clSpja) = dictionary("cbSpja", "Specjalizacja", "clSpja", 1);
        std::tie(cbZakr, clZakr) = dictionary("cbZakr", "Zakres", "clZakr", 2);
        // Row 3 lies below the paging row, which takes up columns 4 and 5 of row 2 only, so
        // nothing overlaps.
        std::tie(cbStatus, clStatus) = dictionary("cbStatus", "Status", "clStatus", 3);
        edNrDec = number, edNrKanc = signature, edPozycjaRej = position, edNazwiskoU = surname, edImionaU = names;
        cbUprawPaging = paging, UprawRecCounter = counter;
        connect(refresh, &QPushButton::clicked, this, &TfmMainRub::bbUprawRefreshClick);
        connect(clear, &QPushButton::clicked, this, &TfmMainRub::bbUprawClearClick);
    }
    QTableView* view = grid(page, penalties ? "dbgKary" : "dbgUpraw");
    std::vector<platform::DataBinding::Column> columns;
    if (penalties)
        columns = {{u("NRDEC"), u("Nr ewid.")}, {u("NRKANC"), u("Sygnatura")}, {u("POZREJ"), u("Poz. rej.")},
                   {u("DATAWYD"), u("Wydano")}, {u("RodzajKary"), u("Rodzaj kary")}, {u("NAZWISKO"), u("Nazwisko")},
                   {u("IMIONA"), u("Imiona")}};
    else
        columns = {{u("NRDEC"), u("Nr ewid. uprawnień")}, {u("NRKANC"), u("Sygnatura GUNB")}, {u("POZREJ"), u("Poz. rej.")},
                   {u("DATAWYD"), u("Wydano")}, {u("Spec"), u("Specjalność")}, {u("NAZWISKO"), u("Nazwisko")},
                   {u("IMIONA"), u("Imiona")}};
    m_binding->bindGrid(view, *t.dataset, columns);
    t.fields = fieldsOf(columns);
    // Counted from 0, column 4 is RodzajKary for penalties and Spec for qualifications. Inserting
    // a column before it in either list means changing this number.
    fitColumns(view, 4);
    layout->addWidget(view, 1);
    if (penalties)
        dbgKary = view;
    else
        dbgUpraw = view;
    t.grid = view;
    t.paging = paging;
    t.counter = counter;
    // "Wyczyść" empties these three; surname, first name and the dictionary ticks keep their
    // values and go on filtering.
    t.clearedEdits = {number, signature, position};
    for (QLineEdit* e : {number, signature, position, surname, names})
        wireEdit(e, t);
    connect(view, &QTableView::doubleClicked, this, &TfmMainRub::tbEditClick);
    return page;
}

// Unlike the other builders this one leaves the tab's field list empty, since the documents cannot
// be sorted by title.
QWidget* TfmMainRub::buildDocumentsPage()
{
    SearchTab& t = tab(QStringLiteral("tsMedia"));
    const FilterPage f = filterPage(this, t.page);
    QWidget* page = f.page;
    QVBoxLayout* layout = f.layout;
    edUwagi = lineEdit(f.group, "edUwagi");
    edNazwiskoM = lineEdit(f.group, "edNazwiskoM");
    edImionaM = lineEdit(f.group, "edImionaM");
    addFilter(f.grid, 0, 0, caption(f.group, "Opis:"), edUwagi);
    addFilter(f.grid, 0, 2, caption(f.group, "Nazwisko:"), edNazwiskoM);
    addFilter(f.grid, 1, 2, caption(f.group, "Imię:"), edImionaM);
    const auto [paging, counter, refresh, clear] =
        searchControls(f, "cbMediaPaging", "MediaRecCounter", "bbMediaRefresh", "bbMediaClear", 2, 2);
    cbMediaPaging = paging;
    MediaRecCounter = counter;
    dbgMedia = grid(page, "dbgMedia");
    m_binding->bindGrid(dbgMedia, *t.dataset,
                        {{u("UWAGI"), u("Opis")}, {u("ROZMIAR"), u("Wielkość")}, {u("X"), u("Szer.")}, {u("Y"), u("Wys.")},
                         {u("IMIONA"), u("Imiona")}, {u("NAZWISKO"), u("Nazwisko")}, {u("PESEL"), u("PESEL")}});
    fitColumns(dbgMedia, 0);
    // grid() makes headers clickable; here a click would have nothing to do, because the
    // constructor connects no sorting for this page.
    dbgMedia->horizontalHeader()->setSectionsClickable(false);
    layout->addWidget(dbgMedia, 1);
    t.grid = dbgMedia;
    t.paging = cbMediaPaging;
    t.counter = MediaRecCounter;
    // Only the description is emptied by "Wyczyść"; the two name filters stay.
    t.clearedEdits = {edUwagi};
    for (QLineEdit* e : {edUwagi, edNazwiskoM, edImionaM})
        wireEdit(e, t);
    connect(refresh, &QPushButton::clicked, this, &TfmMainRub::bbMediaRefreshClick);
    connect(clear, &QPushButton::clicked, this, &TfmMainRub::bbMediaClearClick);
    return page;
}

// --- showing the window

void TfmMainRub::setVisible(bool visible)
{
    // FormShow runs when the window is shown, not when a parent that hid it is shown again.
    const bool wasShown = m_shown;
    // Records what was asked for and not whether the window is on screen. Hiding a parent does not
    // come through here, so isVisible() would not tell the two cases apart.
    m_shown = visible;
    QWidget::setVisible(visible);
    // The base class has shown the window by now, so messages from FormShow appear over it.
    // m_showing keeps a hide and show from within FormShow from starting it a second time.
    if (visible && !wasShown && !m_showing)
        FormShow();
}

void TfmMainRub::FormShow()
{
    m_showing = true;
    // Clears the flag on every way out, including the early return below and an exception. A flag
    // left set would stop FormShow from ever running again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_showing};
    StatusPanel0->setText(QStringLiteral(" Użytkownik: ") + m_session.settings.Login);
    StatusPanel1->setText(m_session.system.FULLCOMPANYNAME);
    // Without an open connection only the two status texts are set; dictionaries, searches and
    // rights are not touched.
    if (!m_dm.ibdGalmo().isOpen())
        return;
    try {
        for (const char* name : {"DT_ORGAN", "DT_TYTUL", "DT_WYKSZT", "DT_KIER"}) {
            // The lookup function may be empty and may return null for a name; both mean that this
            // dictionary is passed over and its combo keeps just the blank row.
            platform::Dataset* ds = m_local ? m_local(u(name)) : nullptr;
            if (ds && !ds->isActive())
                ds->open();
        }
        for (platform::Dataset* ds : {m_dm.DtUprSpec, m_dm.DtUprSpja, m_dm.DtUprZakrO, m_dm.DtUprZakrP, m_dm.DtWykszt,
                                      m_dm.DtUprStatus, m_dm.DtRzeczStatus, m_dm.DtKaraStatus, m_dm.DtKaraRodz}) {
            if (!ds->isActive())
                ds->open();
        }
        fillDictionaries();
        // Closed before the parameter is set, so that reopening runs the query for the user now
        // logged in.
        m_dm.RubZdefListy->close();
        m_dm.RubZdefListy->setParam(QStringLiteral("USERNAME"), m_session.settings.Login);
        m_dm.RubZdefListy->open();
    } catch (const platform::DbError& e) {
        // One failure ends the whole block, so later dictionaries may stay closed. The window
        // still goes on: the fill functions cope with closed sets, and the searches report their
        // own errors.
        platform::ui().error(e.message());
    }
    fillListSearch();
    for (auto& t : m_tabs)
        runSearch(*t);
    // Runs at each showing, so rights that changed since the last one take effect then.
    ApplyRubRights();
    mmiImport->menuAction()->setVisible(m_constants.DeveloperMode);
}

// Fills the filter combos from the open dictionaries and keeps the user's choice by key, not by
// row, as the rows may have shifted.
void TfmMainRub::fillDictionaries()
{
    auto fill = [](QComboBox* box, platform::Dataset* ds, const char* key, const char* text) {
        const QVariant chosen = box->currentData();
        box->clear();
        // The blank row with key 0 is what chosenKey reads as no choice. It goes in before the
        // tests below, so a combo has it even when its dictionary is closed.
        box->addItem(QString(), 0);
        if (!ds || !ds->isActive())
            return;
        // rowCount covers only the rows fetched so far; without this a long dictionary would
        // appear cut off.
        ds->fetchAll();
        // A field that is not there gives an index below 0, and the combo then keeps just its
        // blank row.
        const int k = ds->fieldIndex(u(key)), t = ds->fieldIndex(u(text));
        if (k < 0 || t < 0)
            return;
        for (int row = 0; row < ds->rowCount(); ++row)
            box->addItem(ds->valueAt(row, t).toString(), ds->valueAt(row, k));
        // findData gives -1 for a key that has gone, and qMax turns that into 0, the blank row. A
        // choice that was found at row 3 is simply set again.
        box->setCurrentIndex(qMax(0, box->findData(chosen)));
    };
    // The titles are keyed by KOD, the other dictionaries by ID; the key field decides which value
    // the search condition receives.
    fill(clTytul, m_local ? m_local(u("DT_TYTUL")) : nullptr, "KOD", "TYTUL");
    fill(clWykszt, m_local ? m_local(u("DT_WYKSZT")) : nullptr, "ID", "WYKSZT");
    fill(clKier, m_local ? m_local(u("DT_KIER")) : nullptr, "ID", "KIERUNEK");
    fill(clSpec, m_dm.DtUprSpec, "ID", "SPECJALNOSC");
    fill(clSpja, m_dm.DtUprSpja, "ID", "SPECJALIZACJA");
    fill(clZakr, m_dm.DtUprZakrO, "ID", "ZAKRES");
    fill(clStatus, m_dm.DtUprStatus, "ID", "STATUS");
    fill(clRodzajK, m_dm.DtKaraRodz, "ID", "RODZAJ");
    fill(clStatusK, m_dm.DtKaraStatus, "ID", "STATUS");
}

// This combo has no blank row. "No list chosen" is index -1 with an empty text, which is what the
// search condition and listDel test for.
void TfmMainRub::fillListSearch()
{
    const QVariant chosen = dbcbListSearch->currentData();
    dbcbListSearch->clear();
    platform::Dataset& lists = *m_dm.RubZdefListy;
    if (!lists.isActive())
        return;
    lists.fetchAll();
    for (int row = 0; row < lists.rowCount(); ++row)
        dbcbListSearch->addItem(lists.valueAt(row, lists.fieldIndex(u("NAZWA"))).toString(),
                                lists.valueAt(row, lists.fieldIndex(u("ID"))));
    // Adding the first entry to an empty combo selects it by itself, so -1 has to be set
    // explicitly or a list nobody chose would start to filter. A chosen list that has since been
    // deleted also ends at -1.
    dbcbListSearch->setCurrentIndex(chosen.isValid() ? dbcbListSearch->findData(chosen) : -1);
}

// Takes the rules one by one, finds the control by object name and shows, hides, enables or
// disables it. Both outcomes are applied, so a right gained since the last call brings its control
// back. A rule whose control is not found does nothing.
void TfmMainRub::ApplyRubRights()
{
    const auto has = [this](const QString& p) { return m_session.role.HasPrivilege(p); };
    for (const RightRule& rule : RubRightsTable()) {
        const bool pass = rulePasses(rule, has);
        QObject* control = findChild<QObject*>(rule.control);
        if (auto* page = qobject_cast<QWidget*>(control); page && rule.visibility) {
            // A QTabWidget keeps its pages in an inner stack, so the tab widget is the page's
            // grandparent and not its parent.
            auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
            // For a real tab page the tab itself is switched. Hiding just the page would leave its
            // title in the bar.
            if (tabs && tabs->indexOf(page) >= 0)
                tabs->setTabVisible(tabs->indexOf(page), pass);
            else
                page->setVisible(pass);
        } else if (auto* w = qobject_cast<QWidget*>(control)) {
            // Reached by widgets whose rule is about use and not visibility; those stay in view,
            // greyed out.
            w->setEnabled(pass);
        } else if (auto* a = qobject_cast<QAction*>(control)) {
            if (rule.visibility)
                a->setVisible(pass);
            else
                a->setEnabled(pass);
        }
    }
}

// All privileges are required, and an empty list passes. Callers for whom an empty list means "no
// such command" must test that first, as tbEditClick does.
bool TfmMainRub::hasRights(const QStringList& privileges) const
{
    for (const QString& p : privileges) {
        if (!m_session.role.HasPrivilege(p))
            return false;
    }
    return true;
}

// Gives the object name set by filterPage, for example tsKary, or an empty text when there is no
// current page.
QString TfmMainRub::currentTab() const
{
    return PageControl1->currentWidget() ? PageControl1->currentWidget()->objectName() : QString();
}

void TfmMainRub::PageControl1Change()
{
    // Enabled without regard to rights: tbAddClick and tbEditClick test those at the click and
    // warn when one is missing.
    tbAdd->setEnabled(true);
    tbEdit->setEnabled(currentTab() != QLatin1String("tsMedia"));
    tbDel->setEnabled(false);
}

// --- the searches

void TfmMainRub::runSearch(SearchTab& t)
{
    // A search started by Enter or a button makes the one still waiting after typing needless;
    // without this the same query would run again up to 300 ms later.
    t.debounce->stop();
    if (!m_dm.ibdGalmo().isOpen())
        return;
    // The widgets are read here, so whatever changed since the last run is taken in, whichever
    // control started the search.
    t.search.setCondition(t.condition());
    try {
        // The statement runs in the same named transaction as the list commands and the removals
        // of this window.
        t.search.run(*t.dataset, t.paging->isChecked(), m_dm.ibdGalmo().transaction(QStringLiteral("ibTrans")));
        if (t.afterRun)
            t.afterRun();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    // Also runs after a failure, so the label shows whatever the search object then holds.
    t.counter->setText(t.search.counterText(t.paging->isChecked()));
}

// Opens the current person's address and list sets on the first search and leaves them open later.
// Each one is flushed either way, so that a re-read still waiting is done before the search
// returns.
void TfmMainRub::openPersonDetails()
{
    for (platform::Dataset* ds : {m_dm.RubDadr, m_dm.RubKadr, m_dm.RubOsobaUpraw, m_dm.RubOsobaKary, m_dm.RubOsobaMedia}) {
        if (!ds->isActive())
            ds->open();
        ds->flushPendingReread();
    }
}

void TfmMainRub::bbRubersRefreshClick()
{
    runSearch(tab(QStringLiteral("tsOsoby")));
}

void TfmMainRub::bbUprawRefreshClick()
{
    runSearch(tab(QStringLiteral("tsUpraw")));
}

void TfmMainRub::bbKaryRefreshClick()
{
    runSearch(tab(QStringLiteral("tsKary")));
}

void TfmMainRub::bbMediaRefreshClick()
{
    runSearch(tab(QStringLiteral("tsMedia")));
}

// Leaves the person type and the list filter as they are.
void TfmMainRub::bbRubersClearClick()
{
    for (QLineEdit* e : {edPesel, edImiona, edNazwisko})
        e->clear();
    // setChecked sends no clicked signal, so unticking the boxes starts no queries of its own.
    for (QCheckBox* b : {cbTytul, cbKier, cbWykszt})
        b->setChecked(false);
    // Emptying the edits has started the pause timer; this call stops it, and the whole clearing
    // costs one query.
    runSearch(tab(QStringLiteral("tsOsoby")));
}

namespace {

// Empties the edits the page builder named in clearedEdits and searches once; the timer their
// textChanged signals started is stopped inside runSearch.
void clearEdits(TfmMainRub& window, TfmMainRub::SearchTab& t)
{
    for (QLineEdit* e : t.clearedEdits)
        e->clear();
    window.runSearch(t);
}

} // namespace

void TfmMainRub::bbUprawClearClick()
{
    clearEdits(*this, tab(QStringLiteral("tsUpraw")));
}

void TfmMainRub::bbKaryClearClick()
{
    clearEdits(*this, tab(QStringLiteral("tsKary")));
}

void TfmMainRub::bbMediaClearClick()
{
    clearEdits(*this, tab(QStringLiteral("tsMedia")));
}

// Turns pages from the keyboard: moving down from the last row or up from the first loads the
// neighbouring page. It acts only on a key press in a search grid whose paging box is ticked;
// everything else takes the normal path.
bool TfmMainRub::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    for (auto& t : m_tabs) {
        if (watched != t->grid || !t->paging->isChecked())
            continue;
        platform::Dataset& ds = *t->dataset;
        if (!ds.isActive())
            break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = ds.currentRow();
        // With 20 rows the last is row 19, and it counts as the end only when no more can be
        // fetched. pageDown comes last in the condition because it moves the search on; tested
        // earlier, it would change the page while the cursor is still in the middle.
        if ((key == Qt::Key_PageDown || key == Qt::Key_Down) && row == ds.rowCount() - 1 && !ds.canFetchMore()
            && t->search.pageDown()) {
            runSearch(*t);
            // The cursor goes to the top of the new page, so moving down continues where the old
            // page ended. Returning true keeps the grid from handling the same key and stepping
            // one row further.
            ds.first();
            return true;
        }
        // 0 is the first row, and a negative number, meaning no current row, is treated alike.
        // After the page is loaded the cursor goes to its last row, the mirror image of paging
        // down.
        if ((key == Qt::Key_PageUp || key == Qt::Key_Up) && row <= 0 && t->search.pageUp()) {
            runSearch(*t);
            ds.last();
            return true;
        }
        // The grid has been found, so the other tabs need no look; the key goes on to the grid.
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMainRub::tbRecCountClick()
{
    for (auto& t : m_tabs) {
        if (t->page != currentTab())
            continue;
        // Rows arrive in portions, so all must be fetched before rowCount tells the full number. A
        // closed set is reported as 0.
        if (t->dataset->isActive())
            t->dataset->fetchAll();
        platform::ui().information(t->countCaption + QString::number(t->dataset->isActive() ? t->dataset->rowCount() : 0));
    }
}

// --- add, edit, remove

void TfmMainRub::tbAddClick()
{
    // Pairs each page with the window that adds a record to it. The documents page is not in the
    // table, so "Dodaj" does nothing there.
    static const std::pair<const char*, const char*> windows[] = {
        {"tsOsoby", "fmRubWorkersAdd"}, {"tsUpraw", "fmRubUprawAdd"}, {"tsKary", "fmRubKaraAdd"}};
    const QString page = currentTab();
    for (const auto& [tabName, window] : windows) {
        if (page != QLatin1String(tabName))
            continue;
        // Tested at the click, because the button itself stays enabled on every page.
        if (!hasRights(tabCommandRights(page))) {
            platform::ui().warning(NoRightsText);
            return;
        }
        showCard(u(window));
    }
}

// Also serves double clicks in the search grids. The row is put into edit state first, the card
// then works on that same dataset, and what it did not post is cancelled at the end.
void TfmMainRub::tbEditClick()
{
    const QString page = currentTab();
    // The empty list must be caught here, since hasRights would let it pass.
    if (page == QLatin1String("tsMedia") || tabCommandRights(page).isEmpty())
        return;
    if (!hasRights(tabCommandRights(page))) {
        platform::ui().warning(NoRightsText);
        return;
    }
    SearchTab& t = tab(page);
    platform::Dataset& ds = *t.dataset;
    if (!ds.isActive() || ds.isEmpty() || ds.currentRow() < 0)
        return;
    const QString window = page == QLatin1String("tsOsoby") ? u("fmRubWorkersEdit")
                           : page == QLatin1String("tsUpraw") ? u("fmRubUprawEdit")
                                                              : u("fmRubKaraEdit");
    // Nothing is put into edit state for a card window that is not there.
    if (!app::Application::instance().isRegistered(window))
        return;
    try {
        // edit() is called only from Browse, so a set already in edit or insert state keeps its
        // pending values.
        if (ds.state() == platform::Dataset::State::Browse)
            ds.edit();
        if (page == QLatin1String("tsOsoby")) {
            for (platform::Dataset* address : {m_dm.RubDadr, m_dm.RubKadr}) {
                if (!address->isActive())
                    address->open();
                address->flushPendingReread();
                // The person card needs a record to write to in both address sets: an existing
                // address is edited, and a person without one gets a new row. If the card does not
                // post that row, the cancel below removes it.
                if (!address->isEmpty() && address->state() == platform::Dataset::State::Browse)
                    address->edit();
                else if (address->isEmpty() && address->state() != platform::Dataset::State::Insert)
                    address->append();
            }
        }
        showCard(window);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    // Runs after an error too. On the qualifications and penalties pages the address sets are
    // normally in Browse and are skipped.
    cancelPending({&ds, m_dm.RubDadr, m_dm.RubKadr});
}

void TfmMainRub::bbUprAddClick()
{
    const QString pesel = m_dm.RubRubers->isActive() ? m_dm.RubRubers->text(u("PESEL")) : QString();
    // The card is reached by method name, so it must have an invokable SetPesel taking a QString.
    // With no open person set the text is empty.
    showCard(u("fmRubUprawAdd"), [&pesel](QObject& w) { QMetaObject::invokeMethod(&w, "SetPesel", Q_ARG(QString, pesel)); });
    // showCard returns once the card is closed, so the refresh picks up the record just added.
    if (m_dm.RubOsobaUpraw->isActive())
        m_dm.RubOsobaUpraw->refresh();
}

void TfmMainRub::bbKaraAddClick()
{
    const QString pesel = m_dm.RubRubers->isActive() ? m_dm.RubRubers->text(u("PESEL")) : QString();
    // Same hand-over by name as for a new qualification: the penalty card must have an invokable
    // SetPesel.
    showCard(u("fmRubKaraAdd"), [&pesel](QObject& w) { QMetaObject::invokeMethod(&w, "SetPesel", Q_ARG(QString, pesel)); });
    if (m_dm.RubOsobaKary->isActive())
        m_dm.RubOsobaKary->refresh();
}

void TfmMainRub::editFromPersonList(platform::Dataset& personList, SearchTab& t, const QString& table,
                                    platform::Dataset& legalBasis, const QString& window)
{
    // Without a current row there is no ID to open, and the search set must not be disturbed for
    // nothing.
    if (!personList.isActive() || personList.isEmpty() || personList.currentRow() < 0)
        return;
    // The edit card works on the search page's dataset, not on the person's list. That set is
    // therefore lent out: it shows the one record while the card is open and gets its search back
    // afterwards.
    platform::Dataset& search = *t.dataset;
    const bool wasOpen = search.isActive();
    // Taken before the set is reopened, as the row is gone after that. An invalid value means
    // there is no row to return to.
    const QVariant current = wasOpen && search.currentRow() >= 0 ? search.value(u("ID")) : QVariant();
    // The search comes back with its statement and row whatever happens in between.
    struct Restore {
        TfmMainRub::SearchTab& t;
        platform::Dataset& legalBasis;
        bool wasOpen;
        QVariant current;
        // Cancel comes first, so no edit is pending at the close; then the search is reopened and
        // the cursor put back by ID, since row numbers may have changed. If the set was closed
        // before, it stays closed.
        ~Restore()
        {
            platform::Dataset& ds = *t.dataset;
            // A destructor must not let an exception out, as that would end the program, so errors
            // are reported here.
            try {
                if (ds.isActive() && ds.state() != platform::Dataset::State::Browse)
                    ds.cancel();
                ds.close();
                if (wasOpen) {
                    // Picks the statement by the paging box, so the user returns to the page left
                    // and not to the whole result.
                    reg::openMemberStatement(ds, t.paging->isChecked() ? t.search.pageStatement() : t.search.orderedStatement(),
                                             false);
                    if (current.isValid())
                        ds.locate(QStringLiteral("ID"), {current});
                    legalBasis.flushPendingReread();
                }
            } catch (const platform::DbError& e) {
                platform::ui().error(e.message());
            }
        }
    } restore{t, legalBasis, wasOpen, current};
    try {
        // The table name is put into the text, which works because both callers pass fixed names;
        // the ID is bound as a value. The left join keeps a record whose person row is missing,
        // just without names.
        reg::openMemberStatement(search,
                                 {QStringLiteral("select u.*, r.imiona, r.nazwisko, r.pesel from %1 u left join rub_rubers r"
                                                 " on r.rw_id = u.rw_id and r.ro_id = u.ro_id where u.id = ?")
                                      .arg(table),
                                  {personList.value(u("ID"))}},
                                 false);
        if (!legalBasis.isActive())
            legalBasis.open();
        legalBasis.flushPendingReread();
        // The record may have gone since the list was read, and the window may not be registered.
        // In either case nothing is put into edit state, and `restore` brings the search back.
        if (!search.isEmpty() && app::Application::instance().isRegistered(window)) {
            if (search.state() == platform::Dataset::State::Browse)
                search.edit();
            showCard(window);
        }
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmMainRub::bbUprEditClick()
{
    editFromPersonList(*m_dm.RubOsobaUpraw, tab(u("tsUpraw")), u("rub_upraw"), *m_dm.RubUprawPodstawa, u("fmRubUprawEdit"));
}

void TfmMainRub::bbKaraEditClick()
{
    editFromPersonList(*m_dm.RubOsobaKary, tab(u("tsKary")), u("rub_kara"), *m_dm.RubKaryPodstawa, u("fmRubKaraEdit"));
}

// Marks the record as not valid instead of deleting it, after asking. The ID is taken from the
// current row, so the list must stand on the record meant.
void TfmMainRub::removeFromPersonList(platform::Dataset& personList, const QString& table, const QString& question)
{
    if (!personList.isActive() || personList.isEmpty() || personList.currentRow() < 0)
        return;
    try {
        // The table name is fixed by the callers and the ID goes in as a parameter.
        if (platform::ui().askYesNo(question))
            m_dm.ibdGalmo().transaction(u("ibTrans")).exec(QStringLiteral("update %1 set valid = '0' where id = :ID").arg(table),
                                                           {{u("ID"), personList.value(u("ID"))}});
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    // Runs whatever the answer and also after an error, so the list shows the stored state again.
    personList.refresh();
}

void TfmMainRub::bbUprDelClick()
{
    removeFromPersonList(*m_dm.RubOsobaUpraw, u("rub_upraw"), u("Usunąć bieżący rekord uprawnień?"));
}

void TfmMainRub::bbKaraDelClick()
{
    removeFromPersonList(*m_dm.RubOsobaKary, u("rub_kara"), u("Usunąć bieżący rekord kary?"));
}

void TfmMainRub::bbMediaDelClick()
{
    removeFromPersonList(*m_dm.RubOsobaMedia, u("rub_media"), u("Usunąć bieżący dokument skanowany?"));
}

void TfmMainRub::bbScanClick()
{
    showCard(u("fmMediaAdd"));
    if (m_dm.RubOsobaMedia->isActive())
        m_dm.RubOsobaMedia->refresh();
}

void TfmMainRub::bbViewClick()
{
    platform::Dataset& media = *m_dm.RubOsobaMedia;
    if (!media.isActive() || media.isEmpty() || media.currentRow() < 0)
        return;
    auto* view = app::Application::instance().get<QDialog>(u("fmMediaView"));
    if (!view)
        return;
    // Passed on at every call, before the window is shown, so the view opens on the current
    // document. The method is found by name and must take an int.
    QMetaObject::invokeMethod(view, "SetMediaId", Q_ARG(int, media.value(u("ID")).toInt()));
    platform::ui().execDialog(*view);
}

// --- menu

void TfmMainRub::mmiExitClick()
{
    // Inside a dialog, "Koniec" closes that dialog. A free window is only hidden; hide() goes
    // through setVisible, so the next showing runs FormShow again.
    if (auto* dialog = qobject_cast<QDialog*>(parentWidget()))
        dialog->accept();
    else
        hide();
}

void TfmMainRub::mmiSlownikiClick()
{
    if (auto* w = app::Application::instance().get<QDialog>(u("fmRubSlowniki")))
        platform::ui().execDialog(*w);
}

void TfmMainRub::mmiAktyPrawneClick()
{
    if (auto* w = app::Application::instance().get<QDialog>(u("fmRubAktyPrawne")))
        platform::ui().execDialog(*w);
}

void TfmMainRub::mmiStartRubClick()
{
    // Changes the settings object in memory as 1 or 0; nothing is written out here.
    m_session.settings.StartRub = mmiStartRub->isChecked() ? 1 : 0;
}

void TfmMainRub::mmihelpOnLineClick()
{
    const QString path = reg::HelpDocumentPath();
    // Tested first, so that a missing help document gives a message with its path instead of a
    // failed attempt to open it.
    if (!QFileInfo::exists(path)) {
        platform::ui().warning(QStringLiteral("Brak pliku pomocy: %1").arg(path));
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // The fragment is appended to the file's URL and leads to one place within the document.
    url.setFragment(QStringLiteral("kontekst-400"));
    platform::ui().openUrl(url);
}

void TfmMainRub::mmiAboutClick()
{
    // Lives on the stack, which works because execDialog returns only after the dialog is closed.
    app::TfmAbout about(m_constants, m_session.settings, this);
    platform::ui().execDialog(about);
}

// --- lists

TfmRubListy* TfmMainRub::lists()
{
    return app::Application::instance().get<TfmRubListy>(u("fmRubListy"));
}

void TfmMainRub::cbListSearchClick()
{
    // Refilled only on ticking, since the names are not used while the box is off; the search runs
    // either way, because the filter has changed.
    if (cbListSearch->isChecked())
        fillListSearch();
    runSearch(tab(u("tsOsoby")));
}

void TfmMainRub::sbListSearchClick()
{
    TfmRubListy* w = lists();
    if (!w)
        return;
    // Mode "2" is used here for managing the lists, while chooseList passes "1" to pick one. The
    // window is shared, so the mode is set before every showing.
    w->ListDialogMode = u("2");
    w->Login = m_session.settings.Login;
    platform::ui().execDialog(*w);
    // Lists may have been added, renamed or deleted in the window, so the combo is rebuilt; the
    // chosen one stays if its ID is still there.
    fillListSearch();
}

// Returns the ID of the list picked, or 0 when the window is missing or was closed without a
// choice, since the emptied text converts to 0.
int TfmMainRub::chooseList()
{
    TfmRubListy* w = lists();
    if (!w)
        return 0;
    // A choice of an earlier showing is not taken for this one.
    w->ChosenListId.clear();
    w->ListDialogMode = u("1");
    w->Login = m_session.settings.Login;
    platform::ui().execDialog(*w);
    fillListSearch();
    return w->ChosenListId.toInt();
}

void TfmMainRub::listAdd(bool all)
{
    reg::ListCommandHost host;
    // 0 tells the command that no person is current: the set is closed, empty or has no row.
    host.currentMemberId = [this] {
        platform::Dataset& ds = *m_dm.RubRubers;
        return ds.isActive() && !ds.isEmpty() && ds.currentRow() >= 0 ? ds.value(u("RW_ID")).toInt() : 0;
    };
    // Comes from the search object and not from the rows in the grid, so "all" means the persons
    // the search selects. The field is the key the list entries hold.
    host.selection = [this] { return tab(u("tsOsoby")).search.selection(u("rw_id")); };
    host.chooseList = [this] { return chooseList(); };
    try {
        reg::ListAddCommand(m_dm.ibdGalmo().transaction(u("ibTrans")), *m_dm.RubZdefListy, host, all, reg::RubListTables());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmMainRub::listDel(bool all)
{
    reg::ListCommandHost host;
    host.currentMemberId = [this] {
        platform::Dataset& ds = *m_dm.RubRubers;
        return ds.isActive() && !ds.isEmpty() && ds.currentRow() >= 0 ? ds.value(u("RW_ID")).toInt() : 0;
    };
    // Persons are taken off the list showing in the search combo, whether or not its box is
    // ticked; 0 means none is chosen.
    host.searchListId = [this] { return dbcbListSearch->currentText().isEmpty() ? 0 : dbcbListSearch->currentData().toInt(); };
    host.requery = [this] {
        // A list-filtered result loses the persons taken off: count again.
        SearchTab& t = tab(u("tsOsoby"));
        // The condition has not changed, so the stored count would otherwise be kept although the
        // result has shrunk.
        t.search.lastCounted = {};
        runSearch(t);
    };
    try {
        // The command decides when to call the callbacks; `requery` runs the search again, so the
        // persons page follows the change.
        reg::ListDelCommand(m_dm.ibdGalmo().transaction(u("ibTrans")), host, all, reg::RubListTables());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmMainRub::mmiListClearClick()
{
    // true takes everyone off the list, false just the current person.
    listDel(true);
}

void TfmMainRub::mmiListDelClick()
{
    listDel(false);
}

void TfmMainRub::mmiListAddClick()
{
    listAdd(false);
}

void TfmMainRub::mmiListAddAllClick()
{
    listAdd(true);
}

} // namespace rub
