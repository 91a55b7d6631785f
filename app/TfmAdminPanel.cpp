/*
 * Runs the administration window on datasets that the backend hands out by name, with the regional
 * or the central table chosen by the office type. The constructor builds the tabs and wires the
 * buttons; each show then binds the grids to the office's datasets before opening them and filling
 * the edits. In a regional office each hide cancels pending edits and detaches the user service. A
 * dataset's current row is the shared state: selecting in a grid moves it, and the edit, save and
 * delete handlers work on it. Database work mostly runs through guarded().
 */
#include "app/TfmAdminPanel.h"

#include "app/AdminPanelLogic.h"
#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "app/TfSkladkaEdit.h"
#include "app/TfmUserEdit.h"
#include "app/UserAccounts.h"
#include "platform/Dataset.h"
#include "platform/DatasetModel.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace app {

namespace {

// A grid model with the window's own column titles.
class TitledModel : public platform::DatasetModel {
public:
    TitledModel(Dataset& dataset, QStringList titles, QObject* parent)
        : platform::DatasetModel(dataset, parent), m_titles(std::move(titles))
    {
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Titles are matched to the bound fields by position, so both lists given to bind() must
        // have the same order; a column beyond the titles keeps the base model's header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_titles.size())
            return m_titles[section];
        return platform::DatasetModel::headerData(section, orientation, role);
    }

private:
    QStringList m_titles;
};

// The roles grid: a typed name waits in the row's edit until "Ok" posts it; leaving the tab or
// clicking a row cancels it. (The other grids post each cell as it is typed.)
class PendingEditModel : public TitledModel {
public:
    using TitledModel::TitledModel;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Editing must have been switched on for the model, which ConfigureForOffice does after
        // binding the roles grid.
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        Dataset& rows = dataset();
        // Further typing in the row already being edited goes into the same pending edit. Typing
        // in another row cancels the first edit before moving: with row 2 in edit and a name typed
        // in row 5, row 2 loses its pending name and row 5 goes into edit.
        if (rows.state() != Dataset::State::Edit || rows.currentRow() != index.row()) {
            if (rows.state() == Dataset::State::Edit)
                rows.cancel();
            rows.moveTo(index.row());
            rows.edit();
        }
        // The value is set but not posted; bbOkClick posts it, and tsRolesHide or a move to
        // another row drops it.
        rows.setValue(columnField(index.column()), value);
        return true;
    }
};

// Makes a grid where one whole row is selected at a time, because the handlers work on a single
// current row. Cell editing is off here; the constructor turns it on again for the roles grid.
QTableView* grid(QWidget* parent, const QString& name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* edit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A grid over a row of buttons, filling the page.
void gridOverButtons(QWidget* page, QTableView* g, std::initializer_list<QPushButton*> buttons)
{
    auto* l = new QVBoxLayout(page);
    l->addWidget(g);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons)
        row->addWidget(b);
    row->addStretch();
    l->addLayout(row);
}

void reopen(Dataset& ds)
{
    // Closing first makes open() read the table afresh. Any handler that has changed rows behind a
    // grid can use this to show the stored state.
    if (ds.isActive())
        ds.close();
    ds.open();
    ds.flushPendingReread();
}

void openIfClosed(Dataset& ds)
{
    // Unlike reopen(), this leaves an open dataset as it is, so its current row and an edit in
    // progress are kept.
    if (!ds.isActive())
        ds.open();
    ds.flushPendingReread();
}

bool hasRow(const Dataset& ds)
{
    // An inactive dataset ends the test before its rows are counted. Handlers ask this before they
    // read, change or delete the current row; an open but empty table gives false.
    return ds.isActive() && ds.rowCount() > 0 && ds.currentRow() >= 0;
}

// The chamber's parameters: label, column of DT_SYSTEM, and the characters the column holds in the
// regional and in the central database (0: a number).
struct ParamColumn {
    const char* label;
    const char* column;
    // A regional width of 0 also makes the column a switch for isSwitch(), and in
    // ConfigureForOffice it means that the edit gets no column-based length limit.
    int regionalWidth, centralWidth;
};
// The order of the entries is the order of the edits on the tab, and the first entry gets a
// double-width place there. A new entry gets its edit, loading and saving from this table alone,
// provided that DT_SYSTEM has the column.
const ParamColumn ParamColumns[] = {
    {"Nazwa izby:", "FULLCOMPANYNAME", 128, 128},
    {"Nazwa skrótowa izby:", "SHORTCOMPANYNAME", 16, 16},
    {"Symbol systemowy izby:", "RELV_ID_", 1, 1},
    {"Prefiks numeru członkowskiego:", "SHORTNRPREFIX", 4, 4},
    {"Miasto siedziby izby:", "CITY", 50, 40},
    {"Wymagane składki do przejścia w stan \"czyny\":", "WPLATY_KONIECZNE", 0, 0},
    {"Wymagane wpisowe przy odwieszaniu:", "ODWIESZ_WPISOWE", 0, 0},
    {"Adres WWW aktualizacji oprogramowania:", "WEBUPDATEURL", 255, 250},
    {"Stosowane konta indywidualne:", "VIRTUAL_ACC", 0, 0},
    {"Podstawa kont indywidualnych:", "BANK_ACC", 26, 26},
    {"Nr konta wspólnego:", "BANK_OK", 26, 26},
    {"Adres WWW :", "WEBSITEURL", 255, 250},
    {"Stosowana autonumeracja zaświadczeń:", "AUTO_ZASW", 0, 0},
    {"Kod pocztowy :", "KOD", 6, 6},
    {"Ulica:", "ULICA", 100, 100},
    {"Numery telefonów", "TELEFON1", 30, 22},
    {"", "TELEFON2", 30, 22},
    {"Faks :", "FAX", 30, 22},
    {"E-mail :", "EMAIL", 100, 50},
};

// The chamber's switches are its number columns: 1 on, 0 off.
bool isSwitch(const QString& column)
{
    // Testing the regional width is enough, since the table's number columns have 0 in both
    // widths. A column that is not in the table counts as no switch.
    for (const ParamColumn& c : ParamColumns)
        if (column == QLatin1StringView(c.column))
            return c.regionalWidth == 0;
    return false;
}

// A switch takes 0 or 1 only; the refusal names it.
QString switchProblem(const QString& column, const QString& typed)
{
    // Blanks around the digit are accepted, and bbSaveClick trims them before storing. An empty
    // text, "2" and "01" are refused.
    if (!isSwitch(column) || typed.trimmed() == u"0"_s || typed.trimmed() == u"1"_s)
        return {};
    // The search cannot miss: isSwitch() was true, so the column is in the table and the result
    // may be dereferenced.
    const auto param = std::find_if(std::begin(ParamColumns), std::end(ParamColumns),
                                    [&](const ParamColumn& c) { return column == QLatin1StringView(c.column); });
    // The label loses its colon to fit into the sentence: "Stosowane konta indywidualne:" is
    // quoted without the final mark.
    QString name = QString::fromUtf8(param->label).trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return u"Wartość parametru \""_s + name + u"\" może wynosić tylko 0 lub 1!"_s;
}

// Shared by the four fee grids; titles and fields pair up by position, so a change to one list
// needs the same change in the other.
const QStringList FeeTitles{u"Rok"_s, u"Wysokość"_s};
const QStringList FeeFields{u"ROK"_s, u"VAL"_s};

} // namespace

// Builds every tab for both kinds of office and reads no data. What depends on the office
// (datasets, visible tabs, enabled buttons) is set by ConfigureForOffice at each show. The user
// service is created here but attached there.
TfmAdminPanel::TfmAdminPanel(AdminBackend& backend, AdminContext context, QWidget* parent)
    : QDialog(parent), m_backend(backend), m_context(std::move(context)), m_service(std::make_unique<FbSecurityService>())
{
    setObjectName(u"fmAdminPanel"_s);
    setWindowTitle(u"Panel administracyjny"_s);
    auto* layout = new QVBoxLayout(this);
    tbClose = button(this, u"tbClose"_s, u"Zamknij"_s);
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(tbClose);
    toolbar->addStretch();
    layout->addLayout(toolbar);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    layout->addWidget(PageControl1);
    // accept() hides the dialog, so closing by this button also goes through hideEvent and
    // FormClose.
    connect(tbClose, &QPushButton::clicked, this, &QDialog::accept);
    // addTab appends, so the order of the blocks below is the order of the tabs. Later code finds
    // a tab by its widget with indexOf and does not rely on fixed numbers.
    auto page = [this](const QString& name, const QString& caption) {
        auto* w = new QWidget(PageControl1);
        w->setObjectName(name);
        PageControl1->addTab(w, caption);
        return w;
    };

    // --- users
    TabSheet1 = page(u"TabSheet1"_s, u"Użytkownicy"_s);
    {
        dbgUsers = grid(TabSheet1, u"dbgUsers"_s);
        bbAddUser = button(TabSheet1, u"bbAddUser"_s, u"Dodaj"_s);
        bbEditUser = button(TabSheet1, u"bbEditUser"_s, u"Edytuj"_s);
        bbDelUser = button(TabSheet1, u"bbDelUser"_s, u"Usuń"_s);
        gridOverButtons(TabSheet1, dbgUsers, {bbAddUser, bbEditUser, bbDelUser});
        connect(bbAddUser, &QPushButton::clicked, this, &TfmAdminPanel::bbAddUserClick);
        connect(bbEditUser, &QPushButton::clicked, this, &TfmAdminPanel::bbEditUserClick);
        connect(bbDelUser, &QPushButton::clicked, this, &TfmAdminPanel::bbDelUserClick);
        connect(dbgUsers, &QTableView::doubleClicked, this, &TfmAdminPanel::bbEditUserClick);
    }
    // --- the local change log
    TabSheet2 = page(u"TabSheet2"_s, u"Logi modyfikacji"_s);
    {
        dbgLogs = grid(TabSheet2, u"dbgLogs"_s);
        bbRefreshLogs = button(TabSheet2, u"bbRefreshLogs"_s, u"Odśwież"_s);
        gridOverButtons(TabSheet2, dbgLogs, {bbRefreshLogs});
        connect(bbRefreshLogs, &QPushButton::clicked, this, &TfmAdminPanel::bbRefreshLogsClick);
    }
    // --- fees, parameters and the switch
    TabSheet3 = page(u"TabSheet3"_s, u"Parametry globalne"_s);
    {
        auto* l = new QGridLayout(TabSheet3);
        // The grid and button parameters are references to the window's member pointers, which the
        // call fills. The connections further down use those members and must therefore come after
        // the group() calls.
        auto group = [&](const QString& caption, QTableView*& g, const QString& gridName, QPushButton*& add,
                         const QString& addName, QPushButton*& change, const QString& changeName, QPushButton*& del,
                         const QString& delName, int row, int column) {
            auto* box = new QGroupBox(caption, TabSheet3);
            auto* bl = new QVBoxLayout(box);
            bl->addWidget(g = grid(box, gridName));
            auto* bb = new QHBoxLayout;
            bb->addWidget(add = button(box, addName, u"Dodaj"_s));
            bb->addWidget(change = button(box, changeName, u"Edytuj"_s));
            bb->addWidget(del = button(box, delName, u"Usuń"_s));
            bl->addLayout(bb);
            l->addWidget(box, row, column);
        };
        group(u"Skadki NARV"_s, dbgSkladkiNarv, u"dbgSkladkiNarv"_s, BitBtn4, u"BitBtn4"_s, BitBtn5, u"BitBtn5"_s, BitBtn6,
              u"BitBtn6"_s, 0, 0);
        group(u"Składki RELV"_s, dbgSkladkiRelv, u"dbgSkladkiRelv"_s, BitBtn7, u"BitBtn7"_s, BitBtn8, u"BitBtn8"_s, BitBtn9,
              u"BitBtn9"_s, 0, 1);
        // The buttons are passed in the order add, change, delete, which is not the order of their
        // numbers: here 10 adds, 12 changes and 11 deletes. The group "Inne" is similar, with 13,
        // 15 and 14.
        group(u"Skladki na ubezpieczenie"_s, dbgSkladkiUbezp, u"dbgSkladkiUbezp"_s, BitBtn10, u"BitBtn10"_s, BitBtn12,
              u"BitBtn12"_s, BitBtn11, u"BitBtn11"_s, 0, 2);
        group(u"Składki na wpisowe"_s, dbgSkladkiWpisowe, u"dbgSkladkiWpisowe"_s, BitBtn16, u"BitBtn16"_s, BitBtn17,
              u"BitBtn17"_s, BitBtn18, u"BitBtn18"_s, 1, 0);
        group(u"Inne"_s, dbgParams, u"dbgParams"_s, BitBtn13, u"BitBtn13"_s, BitBtn15, u"BitBtn15"_s, BitBtn14,
              u"BitBtn14"_s, 1, 1);
        cbSwitcher = new QCheckBox(u"Synchronizacja baz"_s, TabSheet3);
        cbSwitcher->setObjectName(u"cbSwitcher"_s);
        l->addWidget(cbSwitcher, 1, 2);
        connect(cbSwitcher, &QCheckBox::clicked, this, &TfmAdminPanel::cbSwitcherClick);
        // The two arrays are matched by index: fees[2] holds the add button and table of the
        // insurance fees, and more[2] must hold the change and delete buttons of the same group. A
        // swapped entry would make a button work on another fee table.
        const std::pair<QPushButton*, QString> fees[] = {{BitBtn4, u"OraTableSkladkiNARV"_s},
                                                         {BitBtn7, u"OraTableSkladkiRELV"_s},
                                                         {BitBtn10, u"OraTableSkladkiUbezp"_s},
                                                         {BitBtn16, u"OraTableSkladkiWpisowe"_s}};
        const std::pair<QPushButton*, QPushButton*> more[] = {{BitBtn5, BitBtn6}, {BitBtn8, BitBtn9}, {BitBtn12, BitBtn11},
                                                              {BitBtn17, BitBtn18}};
        for (int i = 0; i < 4; ++i) {
            // Each handler captures its own copy of the table name, because the handlers run long
            // after this loop and its arrays are gone.
            const QString table = fees[i].second;
            connect(fees[i].first, &QPushButton::clicked, this, [this, table] { editFee(table, 0); });
            connect(more[i].first, &QPushButton::clicked, this, [this, table] { editFee(table, 1); });
            connect(more[i].second, &QPushButton::clicked, this, [this, table] { deleteRow(table); });
        }
        connect(BitBtn13, &QPushButton::clicked, this, [this] { editParam(0); });
        connect(BitBtn15, &QPushButton::clicked, this, [this] { editParam(1); });
        connect(BitBtn14, &QPushButton::clicked, this, [this] { deleteRow(u"OraTableGlobalParams"_s); });
    }
    // --- chamber parameters
    TabSheet4 = page(u"TabSheet4"_s, u"Parametry izby okręgowej"_s);
    {
        auto* l = new QVBoxLayout(TabSheet4);
        auto* choice = new QHBoxLayout;
        DBLookupIzba = new QComboBox(TabSheet4);
        DBLookupIzba->setObjectName(u"DBLookupIzba"_s);
        lbIzba = new QLabel(u"Wybierz izbę:"_s, TabSheet4);
        choice->addWidget(lbIzba);
        choice->addWidget(DBLookupIzba, 1);
        l->addLayout(choice);
        // activated is sent for a choice by the user, not for changes made in code, so fillLookups
        // can refill the box without starting a search for a chamber.
        connect(DBLookupIzba, &QComboBox::activated, this, &TfmAdminPanel::DBLookupIzbaCloseUp);
        gbParametry = new QGroupBox(u"Parametry"_s, TabSheet4);
        gbParametry->setObjectName(u"gbParametry"_s);
        // Each edit under its label, three to a row, so that the tab fits a small screen.
        auto* form = new QGridLayout(gbParametry);
        int index = 0;
        for (const ParamColumn& param : ParamColumns) {
            const char* const label = param.label;
            const char* const column = param.column;
            QLineEdit* e = edit(gbParametry, u"dbe"_s + QLatin1StringView(column));
            // Each place takes two grid rows, the label above the edit. Index 0 spans two columns
            // and moves the index to 2, so the short name lands in row 0, column 2; index 3 then
            // starts at row 2, column 0, with its edit in row 3.
            const int row = index / 3 * 2;
            const int at = index % 3;
            // The chamber's full name is long: it takes two places of its row.
            const int span = index == 0 ? 2 : 1;
            form->addWidget(new QLabel(QString::fromUtf8(label), gbParametry), row, at, 1, span);
            form->addWidget(e, row + 1, at, 1, span);
            // This list ties each edit to its column. ConfigureForOffice, loadParamEdits and
            // bbSaveClick all walk through it, so an edit left out here would be neither filled
            // nor saved.
            ParamEdits.emplace_back(e, QString::fromLatin1(column));
            index += span;
        }
        for (int at = 0; at < 3; ++at)
            form->setColumnStretch(at, 1);
        l->addWidget(gbParametry);
        // The regional office's two counters, under the parameters.
        pnCounters = new QWidget(TabSheet4);
        pnCounters->setObjectName(u"pnCounters"_s);
        auto* counters = new QFormLayout(pnCounters);
        counters->setContentsMargins(0, 0, 0, 0);
        dbeNrZasw = edit(pnCounters, u"dbeNrZasw"_s);
        dbeNrCert = edit(pnCounters, u"dbeNrCert"_s);
        counters->addRow(u"Ostatni numer zaświadczenia:"_s, dbeNrZasw);
        counters->addRow(u"Ostatni numer certyfikatu szkolenia:"_s, dbeNrCert);
        counters->addRow(QString(), bbLocalSave = button(pnCounters, u"bbLocalSave"_s, u"Ok"_s));
        l->addWidget(pnCounters);
        auto* b = new QHBoxLayout;
        b->addWidget(bbSave = button(TabSheet4, u"bbSave"_s, u"Zapisz"_s));
        b->addStretch();
        l->addLayout(b);
        connect(bbLocalSave, &QPushButton::clicked, this, &TfmAdminPanel::bbLocalSaveClick);
        connect(bbSave, &QPushButton::clicked, this, &TfmAdminPanel::bbSaveClick);
    }
    // --- the regional office's own parameters, the KP counter and the dictionaries
    tsLocalParams = page(u"tsLocalParams"_s, u"Parametry dodatkowe izby okręgowej"_s);
    {
        auto* l = new QGridLayout(tsLocalParams);
        auto* params = new QGroupBox(u"Parametry dodatkowe"_s, tsLocalParams);
        auto* pl = new QGridLayout(params);
        pl->addWidget(new QLabel(u"Nazwa parametru:"_s, params), 0, 0);
        pl->addWidget(new QLabel(u"Wartość parametru:"_s, params), 0, 1);
        // The object names count from 1, but the two lists count from 0: openAll puts PNAME1 and
        // PARAM1 into the first elements. Both edits of a pair are read-only.
        for (int i = 1; i <= 5; ++i) {
            QLineEdit* n = edit(params, u"dbePName"_s + QString::number(i));
            QLineEdit* v = edit(params, u"dbeParam"_s + QString::number(i));
            n->setReadOnly(true);
            v->setReadOnly(true);
            pl->addWidget(n, i, 0);
            pl->addWidget(v, i, 1);
            PNames.push_back(n);
            PValues.push_back(v);
        }
        pl->addWidget(bbSaveLocalParams = button(params, u"bbSaveLocalParams"_s, u"Zapisz"_s), 6, 1);
        l->addWidget(params, 0, 0);
        auto* counter = new QGroupBox(u"Wartości liczników"_s, tsLocalParams);
        auto* cl = new QFormLayout(counter);
        dbeNrKP = edit(counter, u"dbeNrKP"_s);
        cl->addRow(u"Licznik KP:"_s, dbeNrKP);
        cl->addRow(QString(), bbLicznikKPEdit = button(counter, u"bbLicznikKPEdit"_s, u"Zmień"_s));
        l->addWidget(counter, 0, 1);
        connect(bbLicznikKPEdit, &QPushButton::clicked, this, &TfmAdminPanel::bbLicznikKPEditClick);
        // As with the fee groups, the references are filled by the call, so the connections below
        // must follow it. The last argument is the column in the second row of the tab's grid.
        auto dictionary = [&](const QString& caption, QLineEdit*& e, const QString& editName, QTableView*& g,
                              const QString& gridName, QPushButton*& add, const QString& addName, QPushButton*& del,
                              const QString& delName, int column) {
            auto* box = new QGroupBox(caption, tsLocalParams);
            auto* bl = new QVBoxLayout(box);
            auto* row = new QHBoxLayout;
            row->addWidget(e = edit(box, editName));
            e->setMaxLength(30); // NAZWA of DT_FUNKCJE and DT_OBWOD
            row->addWidget(add = button(box, addName, u"Dodaj"_s));
            row->addWidget(del = button(box, delName, u"Usuń"_s));
            bl->addLayout(row);
            bl->addWidget(g = grid(box, gridName));
            l->addWidget(box, 1, column);
        };
        dictionary(u"Funkcje - definicje"_s, edFunkcja, u"edFunkcja"_s, dbgDtFunkcje, u"dbgDtFunkcje"_s, bbFunkcjaAdd,
                   u"bbFunkcjaAdd"_s, bbFunkcjaDel, u"bbFunkcjaDel"_s, 0);
        dictionary(u"Okręgi wyborcze - definicje"_s, edObwod, u"edObwod"_s, dbgObwod, u"dbgObwod"_s, bbObwodAdd,
                   u"bbObwodAdd"_s, bbObwodDel, u"bbObwodDel"_s, 1);
        connect(bbFunkcjaAdd, &QPushButton::clicked, this, &TfmAdminPanel::bbFunkcjaAddClick);
        connect(bbFunkcjaDel, &QPushButton::clicked, this, &TfmAdminPanel::bbFunkcjaDelClick);
        connect(bbObwodAdd, &QPushButton::clicked, this, &TfmAdminPanel::bbObwodAddClick);
        connect(bbObwodDel, &QPushButton::clicked, this, &TfmAdminPanel::bbObwodDelClick);
    }
    // --- roles
    tsRoles = page(u"tsRoles"_s, u"Role"_s);
    {
        auto* l = new QHBoxLayout(tsRoles);
        auto* left = new QVBoxLayout;
        left->addWidget(new QLabel(u"Lista ról:"_s, tsRoles));
        left->addWidget(dbgRoles = grid(tsRoles, u"dbgRoles"_s));
        // Overrides the setting made by grid(): role names are edited in place, and
        // PendingEditModel holds the typed name until "Ok".
        dbgRoles->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        left->addWidget(bbOk = button(tsRoles, u"bbOk"_s, u"Ok"_s));
        l->addLayout(left);
        auto* privs = new QGroupBox(u"Uprawnienia"_s, tsRoles);
        auto* pl = new QVBoxLayout(privs);
        pl->addWidget(dbgPrivs = grid(privs, u"dbgPrivs"_s));
        auto* row = new QHBoxLayout;
        PrivList = new QComboBox(privs);
        PrivList->setObjectName(u"PrivList"_s);
        row->addWidget(PrivList, 1);
        row->addWidget(bbUprawAdd = button(privs, u"bbUprawAdd"_s, u"Dodaj"_s));
        row->addWidget(bbUprawDel = button(privs, u"bbUprawDel"_s, u"Usuń"_s));
        bbUprawAdd->setToolTip(u"Dodaj"_s);
        bbUprawDel->setToolTip(u"Usuń"_s);
        pl->addLayout(row);
        l->addWidget(privs);
        connect(bbOk, &QPushButton::clicked, this, &TfmAdminPanel::bbOkClick);
        connect(bbUprawAdd, &QPushButton::clicked, this, &TfmAdminPanel::bbUprawAddClick);
        connect(bbUprawDel, &QPushButton::clicked, this, &TfmAdminPanel::bbUprawDelClick);
        // Stored once for the tab-change handler. Hiding a tab does not renumber the others, so
        // the number stays right when ConfigureForOffice changes which tabs are visible.
        m_rolesTab = PageControl1->indexOf(tsRoles);
    }
    // --- e-mail
    TabSheet7 = page(u"TabSheet7"_s, u"Konfiguracja e-mail"_s);
    {
        auto* l = new QVBoxLayout(TabSheet7);
        // Builds one set of outgoing mail edits. The suffix keeps the object names of the test set
        // apart from those of the production set, for example edEMailSmtpTest beside edEMailSmtp.
        auto mailGroup = [&](const QString& caption, QLineEdit*& smtp, QLineEdit*& user, QLineEdit*& pass,
                             QLineEdit*& sender, const QString& suffix) {
            auto* box = new QGroupBox(caption, TabSheet7);
            auto* f = new QFormLayout(box);
            f->addRow(u"Serwer SMTP:"_s, smtp = edit(box, u"edEMailSmtp"_s + suffix));
            f->addRow(u"Nazwa użytkownika:"_s, user = edit(box, u"edEMailUser"_s + suffix));
            f->addRow(u"Hasło:"_s, pass = edit(box, u"edEMailPass"_s + suffix));
            pass->setEchoMode(QLineEdit::Password);
            f->addRow(u"Adres nadawcy:"_s, sender = edit(box, u"edEMailSender"_s + suffix));
            // The columns of SYSTEM_CONFIG_BO and SYSTEM_CONFIG_BK.
            for (QLineEdit* e : {smtp, user, sender})
                e->setMaxLength(50);
            pass->setMaxLength(30);
            l->addWidget(box);
        };
        mailGroup(u"Ustawienia poczty wychodzącej - produkcyjne"_s, edEMailSmtp, edEMailUser, edEMailPass, edEMailSender,
                  QString());
        mailGroup(u"Ustawienia poczty wychodzącej - testowe"_s, edEMailSmtpTest, edEMailUserTest, edEMailPassTest,
                  edEMailSenderTest, u"Test"_s);
        cbEMailTest = new QCheckBox(u"Tryb testowy"_s, TabSheet7);
        cbEMailTest->setObjectName(u"cbEMailTest"_s);
        l->addWidget(cbEMailTest);
        auto* f = new QFormLayout;
        f->addRow(u"Adres odbiorcy testowego:"_s, edEMailTestAddress = edit(TabSheet7, u"edEMailTestAddress"_s));
        edEMailTestAddress->setMaxLength(50);
        l->addLayout(f);
        l->addWidget(bbEMailOK = button(TabSheet7, u"bbEMailOK"_s, u"Ok"_s));
        connect(bbEMailOK, &QPushButton::clicked, this, &TfmAdminPanel::bbEMailOKClick);
    }
    // --- user-defined fields
    tsDeffields = page(u"tsDeffields"_s, u"Pola dodatkowe"_s);
    {
        DBGrid10 = grid(tsDeffields, u"DBGrid10"_s);
        bbPoleAdd = button(tsDeffields, u"bbPoleAdd"_s, u"Dodaj"_s);
        bbPoleDel = button(tsDeffields, u"bbPoleDel"_s, u"Usuń"_s);
        gridOverButtons(tsDeffields, DBGrid10, {bbPoleAdd, bbPoleDel});
        connect(bbPoleAdd, &QPushButton::clicked, this, &TfmAdminPanel::bbPoleAddClick);
        connect(bbPoleDel, &QPushButton::clicked, this, &TfmAdminPanel::bbPoleDelClick);
        connect(DBGrid10, &QTableView::doubleClicked, this, &TfmAdminPanel::DBGrid10DblClick);
    }
    // --- the central change log
    tsModifLogs = page(u"tsModifLogs"_s, u"Logi modyfikacji"_s);
    {
        dbgModifLogs = grid(tsModifLogs, u"dbgModifLogs"_s);
        bbRefreshModifLogs = button(tsModifLogs, u"bbRefreshModifLogs"_s, u"Odśwież"_s);
        gridOverButtons(tsModifLogs, dbgModifLogs, {bbRefreshModifLogs});
        connect(bbRefreshModifLogs, &QPushButton::clicked, this, &TfmAdminPanel::bbRefreshLogsClick);
    }
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tsModifLogs), false);
    // Connected after the last page has been added, because adding the first tab already sends
    // currentChanged. m_onRoles remembers whether the roles tab was in front: going from users to
    // roles runs just tsRolesShow, going from roles to e-mail just tsRolesHide, and a change
    // between two other tabs runs neither.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_onRoles && index != m_rolesTab)
            tsRolesHide();
        m_onRoles = index == m_rolesTab;
        if (m_onRoles)
            tsRolesShow();
    });

    // These two dialogs are made once, belong to the panel and are reused; editFee and editParam
    // set their mode and table before each showing. The user editor, by contrast, is made anew for
    // each call.
    fSkladkaEdit = new TfSkladkaEdit(m_backend, this);
    fParamEdit = new TfParamEdit(m_backend, this);
}

// Defined here and not inline, since destroying m_service needs FbSecurityService to be a complete
// type.
TfmAdminPanel::~TfmAdminPanel() = default;

bool TfmAdminPanel::national() const
{
    return m_backend.IsNationalOffice();
}

Dataset& TfmAdminPanel::ds(const QString& regional, const QString& central)
{
    // Only the name for the current office is looked up. The regional name comes first; swapping
    // the two would send a handler to the other database's table.
    return m_backend.dataset(national() ? central : regional);
}

void TfmAdminPanel::guarded(const std::function<void()>& work)
{
    // Common wrapper for the handlers' database work; the window's object name goes along with the
    // work. Code that follows a guarded() call must not assume that the work ran to its end, which
    // is why saveCounters keeps a success flag.
    platform::runReported(work, objectName());
}

// Gives a grid a new model over the dataset and keeps the dataset's current row in step with the
// selection. It runs at each show, so it also has to dispose of the model from the show before.
void TfmAdminPanel::bind(QTableView* g, Dataset& dataset, const QStringList& fields, const QStringList& titles)
{
    // Fetched before setModel, which puts new objects in their place but does not delete the old
    // ones. At the first show both are null, and deleting null does nothing.
    QAbstractItemModel* old = g->model();
    QItemSelectionModel* oldSelection = g->selectionModel();
    auto* model = g == dbgRoles ? new PendingEditModel(dataset, titles, g) : new TitledModel(dataset, titles, g);
    model->setColumns(fields);
    g->setModel(model);
    delete oldSelection;
    delete old;
    // setModel has just created a new selection model, so the connection has to be made after it
    // and again at each bind. The previous connection went away with the old selection model, so
    // handlers do not pile up. The dataset is captured by reference and must outlive the
    // connection.
    connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&dataset, g, this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                // The pending name belongs to the old row and is cancelled before the move.
                // dbgRolesCellClick toggles the edit state, so after the cancel it finds no edit
                // and starts one on the new row; without the cancel it would end the edit instead.
                if (g == dbgRoles) {
                    if (dataset.state() == Dataset::State::Edit)
                        dataset.cancel();
                    dataset.moveTo(current.row());
                    dbgRolesCellClick();
                    return;
                }
                // In the other grids the selection just moves the current row, which is the row
                // that the edit and delete buttons then use.
                dataset.moveTo(current.row());
            });
}

// --- showing and closing ---------------------------------------------------------------------------

void TfmAdminPanel::showEvent(QShowEvent* event)
{
    // Each showing binds and loads anew, so the window shows current data although the object may
    // be reused.
    QDialog::showEvent(event);
    FormShow();
}

void TfmAdminPanel::hideEvent(QHideEvent* event)
{
    // The release comes before the base class handles the hiding, and it runs however the dialog
    // was closed.
    FormClose();
    QDialog::hideEvent(event);
}

void TfmAdminPanel::FormShow()
{
    try {
        // Whatever is thrown ends in one message about the user service, whose attachment is the
        // last step of ConfigureForOffice. When just that step fails, the grids are already bound,
        // so openAll can still load the other tabs.
        ConfigureForOffice();
    } catch (...) {
        platform::ui().plain(u"Nie można połączyć sie z usługa zarządzania użytkownikami :( !"_s);
    }
    guarded([this] { openAll(); });
}

void TfmAdminPanel::FormClose()
{
    ReleasePanelData();
}

void TfmAdminPanel::ReleasePanelData()
{
    // For the central office nothing is released here; openAll reopens its datasets at the next
    // show.
    if (national())
        return;
    // loadCounters puts the counter rows into edit as soon as the window opens. An edit that was
    // not posted is dropped here, so that no row stays in edit while the panel is hidden.
    for (const char* name : {"IBTNrCert", "IBTNrZasw", "IBTNrKP"}) {
        Dataset& c = m_backend.dataset(QString::fromLatin1(name));
        if (c.state() == Dataset::State::Edit || c.state() == Dataset::State::Insert)
            c.cancel();
    }
    // A role name typed but not confirmed with "Ok" is cancelled before the dataset is closed.
    Dataset& roles = m_backend.dataset(u"IBTRoles"_s);
    if (roles.state() == Dataset::State::Edit)
        roles.cancel();
    m_backend.dataset(u"IBTUsers"_s).close();
    roles.close();
    // Counterpart of the Attach in ConfigureForOffice; the next show attaches again with the login
    // of the context.
    m_service->Detach();
}

// Fits the window to the office: datasets behind the grids, buttons, edit limits and visible tabs.
// The steps for both kinds of office come first, then the central branch returns, and the rest is
// for a regional office.
void TfmAdminPanel::ConfigureForOffice()
{
    const bool n = national();
    // The user's role comes from a differently named field in each dataset, dtRoles in the central
    // one and dsRoles in the regional one; the title is the same.
    bind(dbgUsers, ds(u"IBTUsers"_s, u"OraTableUsers"_s), {u"USERNAME"_s, u"NAME"_s, u"SURNAME"_s, n ? u"dtRoles"_s : u"dsRoles"_s},
         {u"Login"_s, u"Imię"_s, u"Nazwisko"_s, u"Typ"_s});
    bind(dbgSkladkiNarv, ds(u"IBTSkladkiNARV"_s, u"OraTableSkladkiNARV"_s), FeeFields, FeeTitles);
    bind(dbgSkladkiRelv, ds(u"IBTSkladkiRELV"_s, u"OraTableSkladkiRELV"_s), FeeFields, FeeTitles);
    bind(dbgSkladkiUbezp, ds(u"IBTSkladkiUbezp"_s, u"OraTableSkladkiUbezp"_s), FeeFields, FeeTitles);
    bind(dbgSkladkiWpisowe, ds(u"IBTSkladkiWpisowe"_s, u"OraTableSkladkiWpisowe"_s), FeeFields, FeeTitles);
    bind(dbgParams, ds(u"IBTGlobalParams"_s, u"OraTableGlobalParams"_s), {u"PARAM"_s, u"VAL"_s},
         {u"Parametr"_s, u"Wartość"_s});
    // A regional office can look at fees and global parameters but not change them. editFee,
    // editParam and deleteRow test the office again, so they do not depend on the buttons being
    // disabled.
    for (QPushButton* b : {BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn10, BitBtn11, BitBtn12, BitBtn13,
                           BitBtn14, BitBtn15, BitBtn16, BitBtn17, BitBtn18})
        b->setEnabled(n);
    DBLookupIzba->setEnabled(n);
    DBLookupIzba->setVisible(n);
    lbIzba->setVisible(n);
    for (auto& [e, column] : ParamEdits) {
        e->setReadOnly(!n);
        // A text takes no more characters than the office's column holds.
        for (const ParamColumn& c : ParamColumns)
            if (column == QLatin1StringView(c.column)) {
                // The limit follows the database in use: the city takes 50 characters in a
                // regional office and 40 in the central one. For a switch the width is 0, and
                // 32767, the usual maximum of a QLineEdit, is set instead.
                const int width = n ? c.centralWidth : c.regionalWidth;
                e->setMaxLength(width > 0 ? width : 32767);
            }
    }
    bbSave->setVisible(n);
    // The parameters and the counters share one tab: the central office gets the save button for
    // the parameters, a regional office gets the two counters.
    pnCounters->setVisible(!n);
    PageControl1->setTabVisible(PageControl1->indexOf(tsModifLogs), false);
    PageControl1->setTabVisible(PageControl1->indexOf(tsLocalParams), !n);
    PageControl1->setTabVisible(PageControl1->indexOf(tsDeffields), !n);
    // The switch writes the central row; a regional office never sees it.
    cbSwitcher->setVisible(n && m_context.DeveloperMode);
    bind(dbgRoles, ds(u"IBTRoles"_s, u"OraRoles"_s), {u"ROLE_NAME"_s}, {u"Nazwa"_s});
    // Must follow the bind() above, which creates a new model each time. The cast is valid because
    // bind() installs a class derived from DatasetModel.
    static_cast<platform::DatasetModel*>(dbgRoles->model())->setEditable(true);
    bind(dbgPrivs, m_backend.dataset(u"RolesPrivs"_s), {u"DESCR"_s}, {u"Uprawnienie"_s});
    if (n) {
        bind(dbgModifLogs, m_backend.dataset(u"OraTableLogs"_s),
             {u"EVENT_TIME"_s, u"TABLE_NAME"_s, u"WRK_ID"_s, u"dtIzba"_s, u"USER_NAME"_s, u"OPERATION"_s, u"DOSTEP"_s},
             {u"Czas modyfikacji"_s, u"Nazwa tabeli"_s, u"Nr wrk_id członka"_s, u"Izba"_s, u"Użytkownik"_s, u"Operacja"_s,
              u"Miejsce rejestracji"_s});
        // The central office ends here: the local change log, the dictionaries, the additional
        // fields and the user service below belong to a regional office.
        return;
    }
    bind(dbgLogs, m_backend.dataset(u"IBTLogs"_s),
         {u"EVENT_TIME"_s, u"TABLE_NAME"_s, u"WRK_ID"_s, u"USER_NAME"_s, u"OPERATION"_s, u"DOSTEP"_s},
         {u"Czas modyfikacji"_s, u"Nazwa tabeli"_s, u"Nr wrk_id członka"_s, u"Użytkownik"_s, u"Operacja"_s,
          u"Miejsce rejestracji"_s});
    bind(dbgDtFunkcje, m_backend.dataset(u"DT_FUNKCJE"_s), {u"NAZWA"_s}, {u"Nazwa funkcji"_s});
    bind(dbgObwod, m_backend.dataset(u"DT_OBWOD"_s), {u"NAZWA"_s}, {u"Nazwa okręgu"_s});
    bind(DBGrid10, m_backend.dataset(u"DEFFIELDS"_s), {u"NAME"_s, u"typ"_s, u"F_POSITION"_s},
         {u"Nazwa pola"_s, u"Typ"_s, u"Kolejność"_s});
    // Kept as the last step, so that a failure to attach leaves the grids above bound. The
    // exception goes to FormShow, which shows the message.
    m_service->Attach(m_backend.localDatabaseName(), m_context.Login, m_context.Password);
}

// Loads the data of the office's tabs and then fills the controls. The datasets must be open
// before fillLookups, loadParamEdits and loadEMail read them.
void TfmAdminPanel::openAll()
{
    if (national()) {
        platform::WaitCursor wait;
        for (const char* name : {"OraTableGlobalParams", "OraTableSkladkiNARV", "OraTableSkladkiRELV",
                                 "OraTableSkladkiWpisowe", "OraTableSkladkiUbezp", "DT_SYSTEM", "DT_SYSTEM_CONFIG_BK",
                                 "OraTableUsers", "OraRoles", "DT_PRIVS", "RolesPrivs", "OraUseModified", "DT_IZBY"})
            reopen(m_backend.dataset(QString::fromLatin1(name)));
        Dataset& sw = m_backend.dataset(u"OraUseModified"_s);
        // The stored switch is the reverse of the box: SWITCHER 0 means that synchronisation is on
        // and ticks it, 1 leaves it empty. With no row in the table the box is empty as well.
        cbSwitcher->setChecked(sw.rowCount() > 0 && sw.value(u"SWITCHER"_s).toInt() == 0);
    } else {
        // Users and roles were closed at the last hide, so they are read again here; privileges
        // that are still open keep their rows. The datasets of the next loop are reread at each
        // show.
        for (const char* name : {"IBTUsers", "IBTRoles", "DT_PRIVS", "RolesPrivs"})
            openIfClosed(m_backend.dataset(QString::fromLatin1(name)));
        for (const char* name : {"DT_SYSTEM_CONFIG_BO", "IBTSkladkiNARV", "IBTSkladkiRELV", "IBTSkladkiWpisowe",
                                 "IBTSkladkiUbezp", "IBTGlobalParams", "DT_SYSTEM", "DT_FUNKCJE", "DT_OBWOD", "DEFFIELDS"})
            reopen(m_backend.dataset(QString::fromLatin1(name)));
        loadCounters();
        edFunkcja->clear();
        edObwod->clear();
        // ConfigureForOffice has already shown this tab for a regional office; for the prefix QEV
        // it is hidden again, unless developer mode is on.
        const bool hideFields = m_context.ShortNrPrefix == u"QEV"_s && !m_context.DeveloperMode;
        PageControl1->setTabVisible(PageControl1->indexOf(tsDeffields), !hideFields);
        Dataset& sys = m_backend.dataset(u"DT_SYSTEM"_s);
        for (int i = 0; i < 5; ++i) {
            // The columns are numbered from 1, so i = 0 reads PNAME1 and PARAM1 and i = 4 reads
            // PNAME5 and PARAM5. Without a row in DT_SYSTEM the edits are emptied and no text of
            // an earlier show remains.
            PNames[i]->setText(sys.rowCount() ? sys.text(u"PNAME"_s + QString::number(i + 1)) : QString());
            PValues[i]->setText(sys.rowCount() ? sys.text(u"PARAM"_s + QString::number(i + 1)) : QString());
        }
    }
    fillLookups();
    loadParamEdits();
    loadEMail();
}

void TfmAdminPanel::fillLookups()
{
    Dataset& privs = m_backend.dataset(u"DT_PRIVS"_s);
    // All rows are fetched before the loop, so that rowCount() covers the whole table and the list
    // is complete.
    privs.fetchAll();
    PrivList->clear();
    // The text shown is the description, while the PRIV value travels as item data;
    // bbUprawAddClick stores the latter.
    for (int row = 0; row < privs.rowCount(); ++row)
        PrivList->addItem(privs.valueAt(row, privs.fieldIndex(u"DESCR"_s)).toString(),
                          privs.valueAt(row, privs.fieldIndex(u"PRIV"_s)));
    // Adding items to an empty box selects the first one. Index -1 undoes that, so a privilege is
    // added only after a real choice; bbUprawAddClick ignores a negative index.
    PrivList->setCurrentIndex(-1);
    DBLookupIzba->clear();
    if (!national())
        return;
    Dataset& izby = m_backend.dataset(u"DT_IZBY"_s);
    izby.fetchAll();
    // RELV_ID is kept as item data because DBLookupIzbaCloseUp searches DT_SYSTEM with it, not
    // with the abbreviation shown.
    for (int row = 0; row < izby.rowCount(); ++row)
        DBLookupIzba->addItem(izby.valueAt(row, izby.fieldIndex(u"SKROT"_s)).toString(),
                              izby.valueAt(row, izby.fieldIndex(u"RELV_ID"_s)));
    DBLookupIzba->setCurrentIndex(-1);
}

void TfmAdminPanel::loadParamEdits()
{
    Dataset& sys = m_backend.dataset(u"DT_SYSTEM"_s);
    for (auto& [e, column] : ParamEdits) {
        // The two databases need not have the same columns in DT_SYSTEM. An edit whose column is
        // absent is disabled and emptied, and bbSaveClick skips it by the same test.
        const bool known = sys.fieldIndex(column) >= 0;
        e->setEnabled(known);
        e->setText(known && hasRow(sys) ? sys.text(column) : QString());
    }
}

void TfmAdminPanel::loadCounters()
{
    const std::pair<const char*, QLineEdit*> counters[] = {{"IBTNrZasw", dbeNrZasw}, {"IBTNrCert", dbeNrCert}, {"IBTNrKP", dbeNrKP}};
    for (const auto& [name, e] : counters) {
        Dataset& c = m_backend.dataset(QString::fromLatin1(name));
        openIfClosed(c);
        // The row goes into edit already on loading, and an edit in progress is not started twice.
        // ReleasePanelData cancels whatever is left at closing. An empty table gives an empty box,
        // which saveCounters refuses as no number.
        if (c.state() != Dataset::State::Edit && c.rowCount() > 0)
            c.edit();
        e->setText(c.rowCount() > 0 ? c.text(u"NR"_s) : QString());
    }
}

void TfmAdminPanel::loadEMail()
{
    Dataset& mail = ds(u"DT_SYSTEM_CONFIG_BO"_s, u"DT_SYSTEM_CONFIG_BK"_s);
    // Without a configuration row all the edits are emptied; the first save then creates the row.
    const bool row = hasRow(mail);
    auto text = [&](const char* column) { return row ? mail.text(QString::fromLatin1(column)) : QString(); };
    edEMailSmtp->setText(text("E_MAIL_SMTP"));
    edEMailUser->setText(text("E_MAIL_USER"));
    edEMailPass->setText(text("E_MAIL_PASS"));
    edEMailSender->setText(text("E_MAIL_SENDER"));
    edEMailSmtpTest->setText(text("E_MAIL_SMTP_TEST"));
    edEMailUserTest->setText(text("E_MAIL_USER_TEST"));
    edEMailPassTest->setText(text("E_MAIL_PASS_TEST"));
    edEMailSenderTest->setText(text("E_MAIL_SENDER_TEST"));
    // WholeNumberOf reads the flag in whatever form the driver gives it: 1, "1" and "1.00" all
    // tick the box. NULL gives no number, which is not equal to 1, so the box stays empty.
    cbEMailTest->setChecked(row && WholeNumberOf(mail.value(u"E_MAIL_TEST"_s)) == 1);
    edEMailTestAddress->setText(text("E_MAIL_TEST_ADDRESS"));
}

// --- users and logs --------------------------------------------------------------------------------

void TfmAdminPanel::userEditor(int editMode)
{
    // Changing needs a current row, whereas adding (mode 0) also works while the user table is
    // empty.
    if (editMode == 1 && !hasRow(ds(u"IBTUsers"_s, u"OraTableUsers"_s)))
        return;
    // The editor is local to this call and gets the panel's own user service, which is attached
    // for a regional office.
    TfmUserEdit editor(m_backend, m_context, m_service.get(), this);
    editor.EditMode = editMode;
    platform::ui().execDialog(editor);
}

void TfmAdminPanel::bbAddUserClick()
{
    userEditor(0);
}

void TfmAdminPanel::bbEditUserClick()
{
    userEditor(1);
}

void TfmAdminPanel::bbDelUserClick()
{
    Dataset& users = ds(u"IBTUsers"_s, u"OraTableUsers"_s);
    if (!hasRow(users))
        return;
    // The login is copied before the deletion starts, so the work no longer depends on which row
    // is current.
    const QString login = users.text(u"USERNAME"_s);
    guarded([&] {
        UserAccounts accounts(m_backend, m_service.get(), m_context.Policy);
        // Delete returns its results as a list of messages, which are shown one after the other.
        for (const QString& m : accounts.Delete(login))
            platform::ui().plain(m);
    });
}

void TfmAdminPanel::bbRefreshLogsClick()
{
    // The refresh buttons of both log tabs lead here; the office type decides which log is read
    // again.
    guarded([this] { reopen(ds(u"IBTLogs"_s, u"OraTableLogs"_s)); });
}

// --- switch and chamber parameters -----------------------------------------------------------------

void TfmAdminPanel::cbSwitcherClick()
{
    if (!national())
        return;
    guarded([this] {
        platform::WaitCursor wait;
        Dataset& sw = m_backend.dataset(u"OraUseModified"_s);
        openIfClosed(sw);
        sw.edit();
        // The reverse of the reading in openAll: a ticked box writes 0, an empty one writes 1.
        // Changing one side alone would turn the meaning of the box round.
        sw.setValue(u"SWITCHER"_s, cbSwitcher->isChecked() ? 0 : 1);
        sw.post();
    });
}

void TfmAdminPanel::DBLookupIzbaCloseUp()
{
    if (!national() || DBLookupIzba->currentIndex() < 0)
        return;
    guarded([this] {
        Dataset& sys = m_backend.dataset(u"DT_SYSTEM"_s);
        // A hit moves DT_SYSTEM to the row of the chosen chamber, and that is the row bbSaveClick
        // writes to. When nothing is found, the edits keep their texts.
        if (sys.locate(u"RELV_ID"_s, {DBLookupIzba->currentData()}))
            loadParamEdits();
    });
}

// Writes the changed chamber parameters of the central office into the current row of DT_SYSTEM,
// in two passes: first all the checks, then the writing.
void TfmAdminPanel::bbSaveClick()
{
    if (!national())
        return;
    Dataset& sys = m_backend.dataset(u"DT_SYSTEM"_s);
    if (!hasRow(sys))
        return;
    // This pass runs before sys.edit(), so a refused switch leaves the dataset untouched. Only
    // changed texts are checked; an unusual value already stored in a switch does not block the
    // saving of another parameter.
    for (auto& [e, column] : ParamEdits)
        if (sys.fieldIndex(column) >= 0 && e->text() != sys.text(column))
            if (const QString problem = switchProblem(column, e->text()); !problem.isEmpty()) {
                platform::ui().warning(problem);
                e->setFocus();
                return;
            }
    try {
        platform::WaitCursor wait;
        sys.edit();
        for (auto& [e, column] : ParamEdits)
            if (sys.fieldIndex(column) >= 0 && e->text() != sys.text(column))
                sys.setValue(column, isSwitch(column) ? e->text().trimmed() : e->text());
        sys.post();
    } catch (const ExSynchroDB& e) {
        sys.cancel();
        platform::ui().error(e.Message());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    } catch (const std::exception& e) {
        // The exception may have come before edit() took effect, hence the test of the state
        // before the cancel.
        if (sys.state() == Dataset::State::Edit)
            sys.cancel();
        platform::ui().error(platform::exceptionText(e));
    }
}

// Checks all the counters given, posts them together and returns true only when they were stored
// without a conflict.
bool TfmAdminPanel::saveCounters(const std::vector<CounterBox>& counters)
{
    std::vector<CounterValue> values;
    // Every box is checked before any counter is posted, so one bad number keeps the whole group
    // from being written. " 12 " is read as 12 and 0 is accepted; an empty box, "12a" and -1 are
    // refused, and the cursor goes to that box.
    for (const CounterBox& c : counters) {
        bool ok = false;
        const int value = c.edit->text().trimmed().toInt(&ok);
        if (!ok || value < 0) {
            platform::ui().plain(u"Wartość licznika \""_s + c.caption + u"\" musi być liczbą całkowitą!"_s);
            c.edit->setFocus();
            return false;
        }
        values.push_back({&m_backend.dataset(c.dataset), c.caption, value});
    }
    // Set only after the posting has returned without a conflict. If the work ends early, the flag
    // stays false and the caller reports no success.
    bool stored = false;
    guarded([&] {
        const QString conflict = PostCounters(values);
        // values was filled in the order of counters, so the same index fits both. The boxes take
        // the number that the dataset holds after the attempt, so after a conflict the typed
        // number does not stay as if it were stored.
        for (size_t i = 0; i < counters.size(); ++i)
            counters[i].edit->setText(values[i].counter->text(u"NR"_s));
        if (conflict.isEmpty())
            stored = true;
        else
            platform::ui().plain(conflict);
    });
    return stored;
}

void TfmAdminPanel::bbLocalSaveClick()
{
    if (national())
        return;
    // Both counters go in one call, so an invalid number in either box stops both.
    saveCounters({{u"IBTNrCert"_s, dbeNrCert, u"Ostatni numer certyfikatu szkolenia"_s},
                  {u"IBTNrZasw"_s, dbeNrZasw, u"Ostatni numer zaświadczenia"_s}});
}

void TfmAdminPanel::bbLicznikKPEditClick()
{
    // The office test comes first, so a central office posts nothing; the confirmation depends on
    // the result of saveCounters.
    if (!national() && saveCounters({{u"IBTNrKP"_s, dbeNrKP, u"Licznik KP"_s}}))
        platform::ui().plain(u"Wartość licznika KP została pomyślnie zmieniona."_s);
}

// --- roles -----------------------------------------------------------------------------------------

void TfmAdminPanel::tsRolesShow()
{
    Dataset& roles = ds(u"IBTRoles"_s, u"OraRoles"_s);
    guarded([&] {
        // Puts the current role into edit as soon as the tab comes to the front; a row that is
        // already in edit is left alone, and an empty table is skipped.
        if (hasRow(roles) && roles.state() != Dataset::State::Edit)
            roles.edit();
    });
}

void TfmAdminPanel::tsRolesHide()
{
    Dataset& roles = ds(u"IBTRoles"_s, u"OraRoles"_s);
    // Leaving the tab drops an unconfirmed name, so that it cannot be posted later from another
    // tab.
    if (roles.state() == Dataset::State::Edit)
        roles.cancel();
}

void TfmAdminPanel::dbgRolesCellClick()
{
    Dataset& roles = ds(u"IBTRoles"_s, u"OraRoles"_s);
    guarded([&] {
        // A toggle: a row in edit is cancelled, any other existing row goes into edit. Called from
        // the selection handler, which has cancelled beforehand, it therefore starts the edit.
        if (roles.state() == Dataset::State::Edit)
            roles.cancel();
        else if (hasRow(roles))
            roles.edit();
    });
}

void TfmAdminPanel::bbOkClick()
{
    Dataset& roles = ds(u"IBTRoles"_s, u"OraRoles"_s);
    guarded([&] {
        // Posts the name that PendingEditModel left in the row. With no edit open there is nothing
        // to post, but the central office's callback still runs.
        if (roles.state() == Dataset::State::Edit)
            roles.post();
        // The callback is optional and is called after the post, so a post that throws skips it.
        if (national() && ReloadCentralRights)
            ReloadCentralRights();
    });
}

void TfmAdminPanel::bbUprawAddClick()
{
    if (PrivList->currentIndex() < 0)
        return;
    guarded([this] {
        Dataset& roles = ds(u"IBTRoles"_s, u"OraRoles"_s);
        // The role is checked before append(), so that no new row is begun without a role to take
        // ROLE_ID from.
        if (!hasRow(roles))
            return;
        Dataset& privs = m_backend.dataset(u"RolesPrivs"_s);
        privs.append();
        // The new row joins the privilege chosen in the list with the current role; the table is
        // then read again, so the grid shows the stored rows.
        privs.setValue(u"PRIV"_s, PrivList->currentData());
        privs.setValue(u"ROLE_ID"_s, roles.value(u"ROLE_ID"_s));
        privs.post();
        reopen(privs);
    });
}

void TfmAdminPanel::bbUprawDelClick()
{
    Dataset& privs = m_backend.dataset(u"RolesPrivs"_s);
    if (!hasRow(privs))
        return;
    guarded([&] {
        // Removes the current row of RolesPrivs, which takes the privilege from the role and
        // leaves the privilege itself in DT_PRIVS.
        privs.remove();
        reopen(privs);
    });
}

// --- e-mail ----------------------------------------------------------------------------------------

void TfmAdminPanel::bbEMailOKClick()
{
    // Both server names are checked before the dataset is touched, the production one first, so a
    // refusal changes nothing.
    if (QString m = SmtpServerMessage(edEMailSmtp->text(), true); !m.isEmpty()) {
        platform::ui().plain(m);
        return;
    }
    if (QString m = SmtpServerMessage(edEMailSmtpTest->text(), false); !m.isEmpty()) {
        platform::ui().plain(m);
        return;
    }
    Dataset& mail = ds(u"DT_SYSTEM_CONFIG_BO"_s, u"DT_SYSTEM_CONFIG_BK"_s);
    try {
        platform::WaitCursor wait;
        openIfClosed(mail);
        // The first save creates the configuration row, later ones change it.
        if (mail.rowCount() == 0)
            mail.append();
        else
            mail.edit();
        // All the columns are written, changed or not, unlike in bbSaveClick. The flag is stored
        // as "1" or "0", the values that loadEMail tells apart.
        const std::pair<const char*, QString> values[] = {
            {"E_MAIL_SMTP", edEMailSmtp->text()},           {"E_MAIL_USER", edEMailUser->text()},
            {"E_MAIL_PASS", edEMailPass->text()},           {"E_MAIL_SENDER", edEMailSender->text()},
            {"E_MAIL_SMTP_TEST", edEMailSmtpTest->text()},  {"E_MAIL_USER_TEST", edEMailUserTest->text()},
            {"E_MAIL_PASS_TEST", edEMailPassTest->text()},  {"E_MAIL_SENDER_TEST", edEMailSenderTest->text()},
            {"E_MAIL_TEST", cbEMailTest->isChecked() ? u"1"_s : u"0"_s},
            {"E_MAIL_TEST_ADDRESS", edEMailTestAddress->text()}};
        for (const auto& [column, value] : values)
            mail.setValue(QString::fromLatin1(column), value);
        mail.post();
    } catch (const ExSynchroDB& e) {
        // The cancel ends the edit or the new row begun above; the edits on the tab keep what was
        // typed.
        mail.cancel();
        platform::ui().error(e.Message());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// --- dictionaries ----------------------------------------------------------------------------------

void TfmAdminPanel::dictionaryAdd(bool functions)
{
    // One body serves both dictionaries: true means functions, false means electoral districts.
    // The edit and the dictionary must be chosen by the same flag.
    QLineEdit* e = functions ? edFunkcja : edObwod;
    guarded([&] {
        const QString m = AddDictionaryEntry(m_backend, functions ? Dictionary::Functions() : Dictionary::Districts(), e->text());
        if (!m.isEmpty()) {
            platform::ui().plain(m);
            return;
        }
        // Reached only on success, so a refused name stays in the box and can be corrected.
        e->clear();
    });
}

void TfmAdminPanel::dictionaryDel(bool functions)
{
    guarded([&] {
        // No name is passed, just the dictionary; the text in the edit above the grid plays no
        // part in deleting.
        const QString m = DeleteDictionaryEntry(m_backend, functions ? Dictionary::Functions() : Dictionary::Districts());
        if (!m.isEmpty())
            platform::ui().plain(m);
    });
}

void TfmAdminPanel::bbFunkcjaAddClick()
{
    dictionaryAdd(true);
}

void TfmAdminPanel::bbFunkcjaDelClick()
{
    dictionaryDel(true);
}

void TfmAdminPanel::bbObwodAddClick()
{
    dictionaryAdd(false);
}

void TfmAdminPanel::bbObwodDelClick()
{
    dictionaryDel(false);
}

// --- user-defined fields ---------------------------------------------------------------------------

void TfmAdminPanel::bbPoleAddClick()
{
    // The window for a field is supplied from outside as a callback; while none is set, the button
    // does nothing. The argument is 0 for a new field and 1 for the current one.
    if (OpenFieldAdd)
        OpenFieldAdd(0);
}

void TfmAdminPanel::DBGrid10DblClick()
{
    // A double click needs an existing row, as mode 1 refers to the current field.
    if (OpenFieldAdd && hasRow(m_backend.dataset(u"DEFFIELDS"_s)))
        OpenFieldAdd(1);
}

void TfmAdminPanel::bbPoleDelClick()
{
    Dataset& fields = m_backend.dataset(u"DEFFIELDS"_s);
    if (!hasRow(fields))
        return;
    guarded([&] {
        // The ID is read once and used both for counting and for deleting, so the two statements
        // concern the same field.
        const QVariant id = fields.value(u"ID"_s);
        const qint64 count =
            m_backend.connection().queryValue(u"select count(*) from deffields_values where id_field=:ID"_s, {{u"ID"_s, id}}).toLongLong();
        // The question is asked only when people have values in this field; an unused field is
        // removed at once. A "no" leaves the lambda before anything is deleted.
        if (count > 0) {
            if (!platform::ui().askYesNo(u"Jest "_s + QString::number(count) + u" osób z wypełnionym polem '"_s +
                                         fields.text(u"NAME"_s) +
                                         u"'. Czy na pewno chcesz usunąć pole i jego wartości u osób?"_s))
                return;
            // The values go before the field, so that none of them is left pointing to a field
            // that no longer exists.
            m_backend.connection().exec(u"delete from deffields_values where id_field=:ID"_s, {{u"ID"_s, id}});
        }
        fields.remove();
        reopen(fields);
    });
}

// --- fees and parameters ---------------------------------------------------------------------------

void TfmAdminPanel::editFee(const QString& dataset, int editMode)
{
    // Adding is allowed while the fee table is empty; changing needs a current row, because the
    // dialog fills its boxes from it.
    if (!national() || (editMode == 1 && !hasRow(m_backend.dataset(dataset))))
        return;
    // Mode and table must be set before the dialog is shown, since it reads them in its show
    // event. The dialog is reused, so leaving one out would keep the value of the previous call.
    fSkladkaEdit->EditMode = editMode;
    fSkladkaEdit->FeeTable = dataset;
    platform::ui().execDialog(*fSkladkaEdit);
}

void TfmAdminPanel::editParam(int editMode)
{
    // The same rules as in editFee, but the table is fixed.
    if (!national() || (editMode == 1 && !hasRow(m_backend.dataset(u"OraTableGlobalParams"_s))))
        return;
    fParamEdit->EditMode = editMode;
    fParamEdit->ParamTable = u"OraTableGlobalParams"_s;
    platform::ui().execDialog(*fParamEdit);
}

void TfmAdminPanel::deleteRow(const QString& dataset)
{
    if (!national())
        return;
    // Serves the four fee tables and the global parameters; the dataset's name alone decides which
    // table loses a row.
    guarded([&] { DeleteCentralRow(m_backend, dataset); });
}

} // namespace app
