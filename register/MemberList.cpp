/*
 * Turns the filter panel into the member list and the task list. A change in the panel reaches
 * leFiNrChange, at once or after the typing pause, and goes through BuildMemberQuery to run, which
 * builds the query, counts the selection, opens the rows in the grid and ends with runTasks.
 * attach must supply the datasets first. m_state carries the count and the page from run to run,
 * RequerySuppressed silences the panel while code sets it, and m_syncing keeps the grid and the
 * dataset from moving each other in a circle.
 */
#include "register/MemberList.h"

#include "app/Services.h"
#include "app/Settings.h"
#include "app/TfmCharInput.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DatasetModel.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "platform/WholeFile.h"
#include "register/CommandRegistry.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace reg {

namespace {

using platform::Dataset;

// The grids' model: the dataset's rows, with the column the list is sorted by in a bold title.
class ListGridModel : public platform::DatasetModel {
public:
    using DatasetModel::DatasetModel;

    // Redraws the whole header, since the formerly bold title changes too. Without columns no
    // signal goes out, because the last section would be -1.
    void setBoldField(const QString& field)
    {
        m_bold = field;
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    // Emits no signal, so it is called before the grid gets the model, as runTasks does.
    void setTitles(QHash<QString, QString> titles) { m_titles = std::move(titles); }

    // Translates the section to its field and answers from the tables kept by field name, then
    // falls back to DatasetModel. A title therefore stays with its field even when the field moves
    // to another position.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal) {
            const QString field = columnField(section);
            if (role == Qt::FontRole && !m_bold.isEmpty() && field == m_bold) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            if (role == Qt::DisplayRole && m_titles.contains(field))
                return m_titles.value(field);
            if (role == Qt::TextAlignmentRole && m_alignments.contains(field))
                return m_alignments.value(field);
        }
        return DatasetModel::headerData(section, orientation, role);
    }

    // The column layout's titles and alignments, kept by field so that they outlive a re-query.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override
    {
        const QString field = columnField(section);
        if (orientation != Qt::Horizontal || field.isEmpty())
            return false;
        if (role == Qt::DisplayRole)
            m_titles.insert(field, value.toString());
        else if (role == Qt::TextAlignmentRole)
            m_alignments.insert(field, value);
        else
            return false;
        emit headerDataChanged(orientation, section, section);
        return true;
    }

private:
    QString m_bold;
    QHash<QString, QString> m_titles;
    QHash<QString, QVariant> m_alignments;
};

QStringList fieldNames(const Dataset& dataset)
{
    QStringList names;
    for (const platform::FieldDef& f : dataset.fields())
        names.append(f.name);
    return names;
}

// The sort of a title click: surname and first names together, the number by the short number.
std::vector<Dataset::SortKey> sortKeys(const QString& field)
{
    // Either title gives the same order: surname first, then first names.
    if (field == QLatin1String("NAZWISKO") || field == QLatin1String("IMIONA"))
        return {{QStringLiteral("NAZWISKO")}, {QStringLiteral("IMIONA")}};
    if (field == QLatin1String("NR_IDENT") || field == QLatin1String("SHORT_NR"))
        return {{QStringLiteral("SHORT_NR")}};
    return {{field}};
}

// The fields whose order run leaves to the statement: no client sort follows the opening for them.
bool isServerOrder(const QString& field)
{
    return field == QLatin1String("NR_IDENT") || field == QLatin1String("SHORT_NR");
}

// The detail tabs a cross-border member has not, with the privilege that shows each.
const std::pair<const char*, const char*> MemberOnlyTabs[] = {
    {"tsWplaty", "WPLATY_R"}, {"tsUbezpieczenia", "UBEZP_R"}, {"tsZawieszenia", "ZAWIESZ_R"},
    {"tsSzkolenia", "SZKOL_R"}, {"tsCzas", "CZAS_R"},
};

} // namespace

// Counts when the query differs from the last run's or a recount is asked for, and returns whether
// it counted. Paging rests on this count, so run calls it before asking for the list statement.
bool countMemberSelection(Dataset& members, const MemberQuery& query, MemberListState& state, bool recount)
{
    const bool changed = state.startRun(query);
    if (!changed && !recount)
        return false;
    try {
        state.setCount(members.readTransaction().queryValue(query.countStatement()).toInt());
    } catch (...) {
        // Counted again next time.
        state.LastMemberQuery = {};
        throw;
    }
    // A recount of the same query keeps the user's page but fits it to the new count, since a
    // deletion may have emptied the last page.
    if (!changed)
        state.paging.fit(state.MemberCount);
    return true;
}

// Reopens the dataset on another statement, dropping the parameters left from the previous one.
// sameColumns tells setSelect that the columns are unchanged; a wrong true would leave the dataset
// with another query's columns.
void openMemberStatement(Dataset& dataset, const SqlStatement& statement, bool sameColumns)
{
    dataset.close();
    dataset.setSelect(statement, sameColumns);
    dataset.clearParams();
    dataset.open();
}

namespace {

// Collects the datasets behind the lookup fields, each one once however many fields use it. The
// member dataset itself is left out, because run opens it on its own statement; a null from `find`
// is skipped.
template <typename Find>
std::vector<Dataset*> lookupDictionaries(const Dataset& members, Find find)
{
    std::vector<Dataset*> found;
    for (const platform::FieldDef& f : members.declaration().extraFields) {
        if (f.kind != platform::FieldKind::Lookup)
            continue;
        Dataset* dictionary = find(f.lookupDataset);
        if (dictionary && dictionary != &members && std::find(found.begin(), found.end(), dictionary) == found.end())
            found.push_back(dictionary);
    }
    return found;
}

// The grid and the member card show the new rows as soon as the list opens them, so the
// dictionaries their lookup fields read are opened first.
void openDictionaries(const std::vector<Dataset*>& dictionaries)
{
    for (Dataset* dictionary : dictionaries) {
        if (dictionary->isActive())
            continue;
        // A database error in one dictionary does not keep the others, or the list, from opening.
        try {
            dictionary->open();
        } catch (const platform::DbError&) {
            // The module's error handler has recorded it; the lookup field shows nothing.
        }
    }
}

} // namespace

MemberListSource MemberListSource::local(data::TdmFib& module, const QString& chamberCode)
{
    MemberListSource s;
    s.members = &module[QStringLiteral("IBTWorkers")];
    s.tasks = &module[QStringLiteral("IBTTasks")];
    // The order matters: tbDelClick picks the addresses by index, where 0 is registered, 1
    // correspondence, 2 journal mailing and 3 workplace.
    for (const char* name : {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr"})
        s.addresses.push_back(&module[QString::fromLatin1(name)]);
    s.limits = &module[QStringLiteral("IBTLocalLimits")];
    s.printBuffer = &module[QStringLiteral("IBTWorkersPrint")];
    s.chambers = module.findDataset(QStringLiteral("DT_IZBY"));
    s.functions = module.findDataset(QStringLiteral("DT_FUNKCJE"));
    s.dictionaries = lookupDictionaries(*s.members, [&module](const QString& name) { return module.findDataset(name); });
    s.chamberCode = chamberCode;
    // Before the system parameters are read the prefix comes from the system table itself.
    if (s.chamberCode.isEmpty() && module.Connected()) {
        // If this read fails the code stays empty and the source is returned all the same.
        try {
            s.chamberCode = module.ibdGalmo.queryValue(QStringLiteral("select first 1 SHORTNRPREFIX from DT_SYSTEM")).toString();
        } catch (const platform::DbError&) {
        }
    }
    return s;
}

// Addresses, limits and the print buffer stay unset here. `national` makes run build Postgres SQL,
// makes writable refuse and leaves title clicks without effect.
MemberListSource MemberListSource::central(data::Tdb& module)
{
    MemberListSource s;
    s.members = &module[QStringLiteral("OraWorkers")];
    s.tasks = &module[QStringLiteral("OraTasks")];
    s.chambers = module.find(QStringLiteral("DT_IZBY"));
    s.functions = module.find(QStringLiteral("OraTableDtFunkcja"));
    s.dictionaries = lookupDictionaries(*s.members, [&module](const QString& name) { return module.find(name); });
    s.national = true;
    return s;
}

// Sets up the list without a dataset: until attach supplies one, BuildMemberQuery returns at once.
// Commands go to the registry named in the window's setup, or to the one from commandRegistry when
// there is none.
MemberList::MemberList(TfmMain& main, MemberListPanel& panel)
    : QObject(&main)
    , m_main(main)
    , m_panel(panel)
    , m_commands(main.setup().commands ? *main.setup().commands : commandRegistry())
{
    setObjectName(QStringLiteral("MemberList"));
    m_typing = new QTimer(this);
    // Single shot, and restarted by each accepted keystroke, so a burst of typing ends in one
    // query.
    m_typing->setSingleShot(true);
    m_typing->setInterval(TypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, &MemberList::leFiNrChange);
    {
        RequerySuppression quiet(*this);
        m_panel.cbPaging->setChecked(main.ConstIni.Paging == 1);
        m_panel.cbFiRokList->setCurrentIndex(m_panel.cbFiRokList->count() - 1);
    }
    connectPanel();
    QTableView* grid = m_main.dbgMain;
    grid->installEventFilter(this);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &MemberList::dbgMainTitleClick);
    connect(grid, &QAbstractItemView::doubleClicked, this, &MemberList::dbgMainDblClick);
    connect(grid, &QAbstractItemView::clicked, this, &MemberList::dbgMainCellClick);
    // The member card's commands may come and go after this list is built, so each notice about
    // them checks the two buttons again.
    connect(&m_commands, &CommandRegistry::changed, this, [this](const QString& command) {
        if (command == AddDialogCommand() || command == EditDialogCommand())
            updateDialogCommands();
    });
}

MemberList::~MemberList()
{
    // The main window is being taken down with this list: it must not hear of the commands going.
    const QSignalBlocker quiet(&m_commands);
    unregisterCommands();
}

void MemberList::connectPanel()
{
    MemberListPanel& p = m_panel;
    // Queries at once. leFiNrChange also stops the typing timer, so text confirmed with Enter is
    // not queried again when the pause ends.
    auto requery = [this] { leFiNrChange(); };
    for (QLineEdit* edit : p.typedEdits()) {
        connect(edit, &QLineEdit::textChanged, this, &MemberList::typed);
        connect(edit, &QLineEdit::returnPressed, this, requery);
    }
    p.leFiNazwisko->installEventFilter(this);
    p.leFiImiona->installEventFilter(this);
    // A list's choice counts only while its box is ticked.
    auto whenTicked = [this](QCheckBox* box) {
        return [this, box] {
            if (box->isChecked())
                leFiNrChange();
        };
    };
    // Qt does not send clicked for setChecked, so code that sets these boxes starts no query.
    // currentIndexChanged does fire when code changes the index, and there RequerySuppression is
    // needed.
    connect(p.cbFiRok, &QCheckBox::clicked, this, requery);
    connect(p.cbFiRokList, &QComboBox::currentIndexChanged, this, whenTicked(p.cbFiRok));
    connect(p.cbFiTypCzlonka, &QComboBox::currentIndexChanged, this, &MemberList::cbFiTypCzlonkaChange);
    connect(p.cbFiIzba, &QCheckBox::clicked, this, requery);
    // fillDictionaries refills the chambers and the functions; activated answers to the user's
    // choice alone, so a refill does not count as one.
    connect(p.cbFiIzbaList, &QComboBox::activated, this, whenTicked(p.cbFiIzba));
    connect(p.cbFiSkresleni, &QCheckBox::clicked, this, requery);
    connect(p.cbFiWydruk, &QCheckBox::clicked, this, &MemberList::cbFiWydrukClick);
    connect(p.cbFiZaswWaiting, &QCheckBox::clicked, this, requery);
    connect(p.cbFiWplatyList, &QComboBox::currentIndexChanged, this, requery);
    connect(p.cbFiStan, &QCheckBox::clicked, this, requery);
    connect(p.cbFiStanList, &QComboBox::currentIndexChanged, this, whenTicked(p.cbFiStan));
    connect(p.cbFiFunkcja, &QCheckBox::clicked, this, requery);
    connect(p.cbFiFunkcjaList, &QComboBox::activated, this, whenTicked(p.cbFiFunkcja));
    connect(p.cbAdSearch, &QCheckBox::clicked, this, requery);
    connect(p.cbSingle, &QCheckBox::clicked, this, requery);
    connect(p.cbPaging, &QCheckBox::clicked, this, &MemberList::cbPagingClick);
    connect(p.bbClearSearch, &QPushButton::clicked, this, &MemberList::bbClearSearchClick);
    connect(p.bbRefresh, &QPushButton::clicked, this, &MemberList::bbRefreshClick);
    connect(p.bbMore, &QPushButton::clicked, this, &MemberList::bbMoreClick);
    // The named lists, the advanced search and the payment calculator belong to their own windows.
    const std::pair<QAbstractButton*, const char*> supplied[] = {
        {p.cbListSearch, "cbListSearchClick"}, {p.sbListSearch, "sbListSearchClick"},
        {p.bbAdSearch, "bbAdSearchClick"}, {p.bbKalkulatorWplat, "bbKalkulatorWplatClick"},
    };
    for (const auto& [button, command] : supplied) {
        const QString name = QString::fromLatin1(command);
        connect(button, &QAbstractButton::clicked, this, [this, name] { m_main.runCommand(name); });
    }
    connect(p.dbcbListSearch, &QComboBox::activated, this,
            [this] { m_main.runCommand(QStringLiteral("dbcbListSearchCloseUp")); });
}

// ---- Datasets ----

void MemberList::attach(const MemberListSource& source)
{
    // The old source is released first, or its signals, commands and grid models would go on
    // serving the old datasets.
    detach();
    m_source = source;
    // A count or page of the old source must not be reused, even when the filter is the same.
    m_state = MemberListState{};
    m_query = MemberQuery{};
    if (Dataset* members = m_source.members)
        connect(members, &Dataset::currentRowChanged, this, &MemberList::syncGridRow);
    fillDictionaries();
    registerCommands();
}

void MemberList::detach()
{
    unregisterCommands();
    // Text typed just before must not start a query on the next source.
    m_typing->stop();
    if (m_source.members)
        disconnect(m_source.members, nullptr, this, nullptr);
    // The grid lets go of the model before it is deleted. The next run finds no model and builds
    // one on the new dataset.
    if (m_memberModel) {
        m_main.setMemberGridModel(nullptr, {});
        delete m_memberModel;
    }
    if (m_taskModel) {
        m_main.setTasksGridModel(nullptr, {});
        delete m_taskModel;
    }
    m_source = MemberListSource{};
}

namespace {

// The rows of a dictionary as (key, text) from its first two columns, opened when it is not.
template <typename Key>
QList<std::pair<Key, QString>> dictionaryItems(Dataset* dictionary)
{
    // Empty without a dictionary or an open connection. Opening and fetching may throw
    // platform::DbError, which fillDictionaries catches.
    QList<std::pair<Key, QString>> items;
    if (!dictionary || !dictionary->connection().isOpen())
        return items;
    if (!dictionary->isActive())
        dictionary->open();
    dictionary->fetchAll();
    for (int row = 0; row < dictionary->rowCount() && dictionary->fields().size() >= 2; ++row)
        items.append({dictionary->valueAt(row, 0).value<Key>(), dictionary->valueAt(row, 1).toString()});
    return items;
}

} // namespace

void MemberList::fillDictionaries()
{
    // Filling a combo box can change its current index, which must not start a query.
    RequerySuppression quiet(*this);
    try {
        // An empty result, as with a closed connection, does not replace the items the panel
        // already has.
        if (const auto chambers = dictionaryItems<QString>(m_source.chambers); !chambers.isEmpty())
            m_panel.setChambers(chambers);
        if (const auto functions = dictionaryItems<int>(m_source.functions); !functions.isEmpty())
            m_panel.setFunctions(functions);
    } catch (const platform::DbError&) {
        // The lists stay as they were; the module's error handler has told the user.
    }
}

void MemberList::registerCommands()
{
    // The names by which the rest of the program calls these handlers. tbAddClick and tbEditClick
    // are not among them, because updateDialogCommands adds them on a condition.
    const std::pair<const char*, void (MemberList::*)()> commands[] = {
        {"leFiNrChange", &MemberList::leFiNrChange},       {"tbDelClick", &MemberList::tbDelClick},
        {"mmiRecCountClick", &MemberList::mmiRecCountClick}, {"tWorkersShow", &MemberList::tWorkersShow},
        {"tTasksShow", &MemberList::tTasksShow},           {"tsFindShow", &MemberList::tsFindShow},
        {"dbgPopUpPopup", &MemberList::dbgPopUpPopup},       {"bbClearSearchClick", &MemberList::bbClearSearchClick},
        {"bbMoreClick", &MemberList::bbMoreClick}, // also "Więcej..." of the operations tab
    };
    for (const auto& [name, handler] : commands) {
        const QString command = QString::fromLatin1(name);
        m_commands.add(command, [this, handler] { (this->*handler)(); });
        // Remembered so that unregisterCommands takes just this list's commands out of a registry
        // others use too.
        m_registered.append(command);
    }
    updateDialogCommands();
}

void MemberList::unregisterCommands()
{
    for (const QString& command : std::as_const(m_registered))
        m_commands.remove(command);
    m_registered.clear();
}

// Adding and editing open the member card, which its own part of the program supplies: their
// buttons stay disabled until it does.
void MemberList::updateDialogCommands()
{
    if (!m_source.members)
        return;
    const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("tbAddClick"), AddDialogCommand()}, {QStringLiteral("tbEditClick"), EditDialogCommand()}};
    for (const auto& [command, dialog] : pairs) {
        const bool supplied = m_commands.has(dialog);
        // m_registered holds the present state, so a command is added or removed only when its
        // dialog has come or gone; a repeated notice changes nothing.
        if (supplied == m_registered.contains(command))
            continue;
        if (supplied) {
            m_commands.add(command, command == QLatin1String("tbAddClick") ? std::function<void()>([this] { tbAddClick(); })
                                                                            : std::function<void()>([this] { tbEditClick(); }));
            m_registered.append(command);
        } else {
            m_commands.remove(command);
            m_registered.removeAll(command);
        }
    }
}

bool MemberList::shown(const char* tab) const
{
    QWidget* page = m_main.tabPage(QString::fromLatin1(tab));
    // The page must exist, have a parent and be the current one. run and runTasks open their
    // dataset only when this holds for their tab.
    return page && page->parentWidget() && m_main.MainPageControl->currentWidget() == page;
}

bool MemberList::connected() const
{
    return m_source.members && m_source.members->connection().isOpen();
}

// ---- Re-query ----

void MemberList::typed()
{
    // With Remote set to 1 typing starts nothing; the query waits for Enter or another control.
    if (RequerySuppressed || m_main.ConstIni.Remote == 1)
        return;
    // Starting a running timer begins the pause anew: with a pause of 400 ms, for instance, keys
    // at 0, 200 and 300 ms give one query at 700 ms.
    m_typing->start();
}

void MemberList::leFiNrChange()
{
    m_typing->stop();
    if (RequerySuppressed)
        return;
    BuildMemberQuery();
}

void MemberList::BuildMemberQuery()
{
    // run checks neither condition, so its other callers, pageKey and tbDelClick, make sure of the
    // member dataset themselves.
    if (RequerySuppressed || !m_source.members)
        return;
    run(false);
}

// Rebuilds and reopens the list; `recount` forces a count even for an unchanged query. The order
// matters: remember the member, close, count, open, find the member again, then the tasks.
void MemberList::run(bool recount)
{
    platform::WaitCursor wait;
    ++m_runs;
    Dataset& d = *m_source.members;
    const MemberFilter filter = m_panel.filter();
    MemberQueryContext context;
    context.dialect = m_source.national ? Dialect::Postgres : Dialect::Firebird;
    context.chamberCode = m_source.chamberCode;
    context.today = m_main.WorkDate;
    // m_advanced and m_training are optional callbacks; without them empty conditions go into the
    // query.
    MemberQuery query = buildMemberQuery(filter, context, m_advanced ? m_advanced() : SearchParts{},
                                         m_training ? m_training() : SqlCondition{});
    if (!d.declaration().selectColumns.isEmpty())
        query.setColumns(d.declaration().selectColumns);

    // The member is remembered by number, not by row, because the new result may hold it
    // elsewhere. This has to be read before the close.
    const QString current = d.isActive() && d.rowCount() > 0 ? d.text(QStringLiteral("NR_IDENT")) : QString();
    d.close();
    m_query = query;
    const bool paged = filter.cbPaging;
    try {
        // Counted first, because the page limits and the list statement below depend on it. The
        // main window gets the query and the limits even when the list tab is hidden.
        countMemberSelection(d, query, m_state, recount);
        m_main.UnpagedMemberQuery = query.unpagedStatement();
        m_main.PageFirst = m_state.paging.pageFirst;
        m_main.PageLast = m_state.paging.pageLast;
        if (shown("tWorkers")) {
            const SqlStatement list = m_state.listStatement(query, paged);
            m_panel.RecCounter->setText(m_state.counterText(paged));
            // A log only: one that cannot be written stops nothing.
            platform::writeWholeFile(QDir(m_main.setup().workingFolder).filePath(QStringLiteral("log.sql")),
                                     statementLogText(list).toUtf8());
            // False at the first opening of a source, when there is no model yet.
            const bool columnsKnown = m_memberModel && !d.fields().empty();
            // The details read the member the list stands on once it is found again, not the first
            // row on the way there.
            const Dataset::DetailsHold hold(d);
            // The last client sort is dropped so that the rows come in the statement's order; the
            // user's sort is put back below where it applies.
            d.setSort({});
            openDictionaries(m_source.dictionaries);
            openMemberStatement(d, list, columnsKnown);
            // A page is read whole, its end with it, so that its snapshot ends at once.
            if (paged)
                d.fetchAll();
            // Built after the first open, because fieldNames needs the dataset's fields. The
            // selection model is connected after setMemberGridModel, since a Qt view gets a new
            // one with each model.
            if (!m_memberModel) {
                auto* model = new ListGridModel(d, this);
                m_memberModel = model;
                m_main.setMemberGridModel(model, fieldNames(d));
                connect(m_main.dbgMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                        [this](const QModelIndex& index) {
                            // Read from m_source at the time of the move instead of being
                            // captured, so that after detach it is null and the move is ignored.
                            Dataset* members = m_source.members;
                            // A move the member dataset refuses (a detail's edit the database does not
                            // take) is reported, and the grid goes back to the current member.
                            if (!m_syncing && members && index.isValid() && index.row() != members->currentRow()
                                && !platform::runReported([&] { members->moveTo(index.row()); }, members->name()))
                                syncGridRow(members->currentRow());
                        });
            }
            if (!current.isEmpty())
                d.locate(QStringLiteral("NR_IDENT"), {current});
            // A page is only part of the selection, so sorting it here would order that part
            // alone; a freshly opened page keeps the statement's order.
            if (!m_source.national && !paged && !isServerOrder(MemberSortField))
                applyClientSort();
            syncGridRow(d.currentRow());
        }
    } catch (const platform::DbError& e) {
        // The module's error handler has written error_db.log. The list stays closed.
        m_state.LastMemberQuery = {};
        d.close();
        platform::ui().error(ListFailureText(e));
        // The task list is skipped too, as it would be built from the same query. With the last
        // query cleared, the next run counts again even if the filter is unchanged.
        return;
    }
    runTasks(query);
}

QString ListFailureText(const platform::DbError& error)
{
    // A character the database refused is named to the user; other errors get the general text.
    if (const auto character = error.info().refusedCharacter)
        return QString::fromUtf8(FilterCharacterText).arg(platform::describeCharacter(*character));
    return QString::fromUtf8(InvalidQueryText);
}

void MemberList::runTasks(const MemberQuery& query)
{
    const QDate today = m_main.WorkDate;
    // The two limits are the work date plus the configured days: with WorkDate 1 March and
    // SkladkaAlert 30 the first is 31 March. The query is kept here and in the main window even
    // when the task tab is hidden.
    m_tasksQuery = query.tasksStatement(today.addDays(m_main.ConstIni.SkladkaAlert),
                                        today.addDays(m_main.ConstIni.UbezpAlert));
    m_main.TasksQuery = m_tasksQuery;
    Dataset* tasks = m_source.tasks;
    if (!tasks || !shown("tTasks"))
        return;
    try {
        tasks->setSort({});
        openMemberStatement(*tasks, m_tasksQuery, false);
        // By validity date, and by member number within one date; in the national office the
        // statement's order stands.
        if (!m_source.national)
            tasks->setSort({{QStringLiteral("DATAWAZNOSCI")}, {QStringLiteral("NR_IDENT")}});
        if (!m_taskModel) {
            auto* model = new ListGridModel(*tasks, this);
            model->setColumns({QStringLiteral("NR_IDENT"), QStringLiteral("NAZWISKO"), QStringLiteral("IMIONA"),
                               QStringLiteral("F_1"), QStringLiteral("DATAWAZNOSCI")});
            model->setTitles({{QStringLiteral("NR_IDENT"), QStringLiteral("Numer")},
                              {QStringLiteral("NAZWISKO"), QStringLiteral("Nazwisko")},
                              {QStringLiteral("IMIONA"), QStringLiteral("Imiona")},
                              {QStringLiteral("F_1"), QStringLiteral("Zadanie")},
                              {QStringLiteral("DATAWAZNOSCI"), QStringLiteral("Data ważności")}});
            m_taskModel = model;
            m_main.setTasksGridModel(model, {QStringLiteral("NR_IDENT"), QStringLiteral("NAZWISKO"),
                                             QStringLiteral("IMIONA"), QStringLiteral("F_1"),
                                             QStringLiteral("DATAWAZNOSCI")});
        }
        widenTaskColumns();
    } catch (const platform::DbError& e) {
        // Only the task list closes; the member list opened before it stays as it is.
        tasks->close();
        platform::ui().error(ListFailureText(e));
    }
}

// The task grid has no saved layout: its columns grow to what the first rows show (numbers, names,
// the task's text), and never shrink below what the user made them.
void MemberList::widenTaskColumns()
{
    QTableView* grid = m_main.tasksGrid;
    if (!grid || !m_taskModel || grid->model() != m_taskModel)
        return;
    QHeaderView* header = grid->horizontalHeader();
    // sizeHintForColumn takes the number of rows to look at from this setting, which keeps the
    // measuring short on a long list.
    header->setResizeContentsPrecision(TaskRowsMeasured);
    for (int column = 0; column < m_taskModel->columnCount(); ++column) {
        // QTableView makes sizeHintForColumn protected while its base class has it public, hence
        // the cast; the call stays virtual. A column 80 wide that needs 120 becomes 120, and one
        // the user drew to 200 stays.
        const int wanted = qMax(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column),
                                header->sectionSizeHint(column));
        if (wanted > header->sectionSize(column))
            header->resizeSection(column, wanted);
    }
}

void MemberList::syncGridRow(int row)
{
    QTableView* grid = m_main.dbgMain;
    // Does nothing while this method is itself moving the grid, while the grid shows another
    // model, or for a row outside the model, such as -1.
    if (m_syncing || !m_memberModel || grid->model() != m_memberModel || row < 0 || row >= m_memberModel->rowCount())
        return;
    // Set around the move because it fires the grid's currentRowChanged, whose handler in run
    // would move the dataset in turn.
    m_syncing = true;
    // Aims at the leftmost visible column: making a cell current scrolls to it, and column 0 would
    // undo the user's sideways scrolling. logicalIndexAt gives -1 when no section is there, hence
    // the lower bound of 0.
    const QModelIndex index = m_memberModel->index(row, qMax(0, grid->horizontalHeader()->logicalIndexAt(0)));
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

// ---- Panel commands ----

void MemberList::bbClearSearchClick()
{
    {
        // Each cleared edit fires textChanged; suppressed, the whole reset ends in the single
        // query below.
        RequerySuppression quiet(*this);
        MemberListPanel& p = m_panel;
        for (QLineEdit* edit : p.typedEdits())
            edit->clear();
        // The chamber, struck-off members, payments and paging are not touched and keep their
        // settings.
        for (QCheckBox* box : {p.cbFiRok, p.cbFiStan, p.cbFiFunkcja, p.cbFiZaswWaiting})
            box->setChecked(false);
        p.cbFiWydruk->setCheckState(Qt::PartiallyChecked);
    }
    leFiNrChange();
}

void MemberList::bbRefreshClick()
{
    platform::WaitCursor wait;
    if (shown("tWorkers")) {
        app::RefreshMemberDetails();
        // The limits and debts are recomputed by the payments' part of the program, together.
        m_commands.run(QStringLiteral("RecalcLocalLimitsAndDebts"));
        leFiNrChange();
    } else if (shown("tTasks")) {
        if (m_source.tasks && m_source.tasks->isActive())
            m_source.tasks->refresh();
    } else if (shown("tPrintBuffer")) {
        if (Dataset* buffer = m_source.printBuffer) {
            // Unlike the task list, which is refreshed only if open, the print buffer is also
            // opened when it was closed.
            buffer->close();
            buffer->open();
        }
    }
}

void MemberList::bbMoreClick()
{
    // Expanded: both rows of the panel; collapsed: the rows above the named-list search.
    QTabWidget* pages = m_main.PageControl1;
    // The pages' height less the panel's is what the tab control adds around it. With pages 130,
    // panel 100 and a preferred panel height of 160, expanded is 130 - 100 + 160 = 190.
    const int expanded = pages->height() - m_panel.height() + m_panel.sizeHint().height();
    const int collapsed = m_panel.cbListSearch->mapTo(pages, QPoint(0, 0)).y() - 2;
    // The height itself is the only state: from 130 the button goes to 190, and at 190 or more it
    // goes back to collapsed.
    pages->setFixedHeight(pages->height() >= expanded ? collapsed : expanded);
}

void MemberList::cbPagingClick()
{
    // Switching paging on starts from a reset page, not from the one shown before it was switched
    // off.
    if (m_panel.cbPaging->isChecked())
        m_state.paging.reset();
    leFiNrChange();
}

void MemberList::cbFiWydrukClick()
{
    // The marks are recomputed before the query that filters by them, or the list would show the
    // old ones.
    if (m_panel.cbFiWydruk->checkState() == Qt::Checked)
        m_commands.run(QStringLiteral("SelectMembersForCertificates"));
    leFiNrChange();
}

void MemberList::cbFiTypCzlonkaChange()
{
    const bool crossBorder = m_panel.cbFiTypCzlonka->currentIndex() == CrossBorderMembersItem;
    // A tab needs both an ordinary member type and the role's privilege, so going back from the
    // cross-border type does not reveal a tab the user has no right to.
    for (const auto& [tab, privilege] : MemberOnlyTabs)
        m_main.setControlVisible(QString::fromLatin1(tab),
                                 !crossBorder && m_main.role.HasPrivilege(QString::fromLatin1(privilege)));
    // Individual bank accounts: a cross-border member has them only in a chamber that numbers them
    // specially; the member card says which (until it does, none).
    m_main.setControlVisible(QStringLiteral("GroupBox5"),
                             !crossBorder || (SpecialNumberingChamber && SpecialNumberingChamber()));
    leFiNrChange();
}

void MemberList::tsFindShow()
{
    fillDictionaries();
    // In the national office the dictionaries are refilled but no query starts here.
    if (connected() && !m_source.national)
        leFiNrChange();
}

// The list and the task list are opened only while their tab is shown, so showing either runs the
// query (in the national office too, whose list would otherwise stay empty after the task list).
void MemberList::tWorkersShow()
{
    if (connected())
        leFiNrChange();
}

void MemberList::tTasksShow()
{
    if (connected())
        leFiNrChange();
}

// ---- Paging keys ----

bool MemberList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The answer goes straight to Qt: true keeps the key from the grid, false lets the grid move
    // as usual.
    if (watched == m_main.dbgMain)
        return pageKey(key);
    if ((key == Qt::Key_Insert || key == Qt::Key_F1)
        && (watched == m_panel.leFiNazwisko || watched == m_panel.leFiImiona)) {
        // The window gets the edit the key was pressed in as its target. The key is swallowed
        // whatever the user did there.
        app::TfmCharInput input(&m_main);
        input.SetTargetControl(static_cast<QWidget*>(watched), app::TfmCharInput::EditTarget);
        platform::ui().execDialog(input);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool MemberList::pageKey(int key)
{
    Dataset* d = m_source.members;
    if (!d || !d->isActive() || !m_panel.cbPaging->isChecked())
        return false;
    if (key == Qt::Key_PageDown || key == Qt::Key_Down) {
        // Rows count from 0: on a page of 50 the key stays with the grid up to row 48 and turns
        // the page on row 49. PageDown from the middle thus goes to the grid first.
        if (d->canFetchMore() || d->currentRow() < d->rowCount() - 1)
            return false;
        if (!m_state.paging.next(m_state.MemberCount))
            return false;
        // run looks for the member that was current, who belongs to the page just left, so the
        // place is set explicitly afterwards.
        run(false);
        d->first();
        return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_Up) {
        // Mirrors the downward case: row 0 turns back a page, and the list then stands on that
        // page's last row, so that moving up continues without a jump.
        if (d->currentRow() > 0)
            return false;
        if (!m_state.paging.previous())
            return false;
        run(false);
        d->fetchAll();
        d->last();
        return true;
    }
    return false;
}

// ---- Member commands ----

bool MemberList::writable(bool insert, bool update, bool remove) const
{
    // Adding, editing and deleting all ask here first. The count of four is relied on by
    // tbDelClick, which indexes the addresses.
    if (m_source.national || !m_source.members || m_source.addresses.size() != 4)
        return false;
    // The address pages open their datasets when first shown; the card needs them all now.
    if (m_source.members->isActive()) {
        for (Dataset* d : m_source.addresses)
            if (!d->isActive())
                d->open();
        // The limits are opened for the card but have no say in the answer.
        if (m_source.limits && !m_source.limits->isActive())
            m_source.limits->open();
    }
    // The members and the four addresses must each be open, have a table and allow what is asked;
    // one refusal gives false. A closed member list fails here, as it is not opened above.
    std::vector<Dataset*> all = m_source.addresses;
    all.push_back(m_source.members);
    for (Dataset* d : all) {
        const platform::DatasetDecl& decl = d->declaration();
        if (!d->isActive() || decl.tableName.isEmpty() || (insert && !decl.canInsert) || (update && !decl.canUpdate)
            || (remove && !decl.canDelete))
            return false;
    }
    return true;
}

void MemberList::tbAddClick()
{
    if (writable(true, false, false))
        m_commands.run(AddDialogCommand());
}

void MemberList::tbEditClick()
{
    Dataset* members = m_source.members;
    if (!writable(false, true, false) || members->isEmpty())
        return;
    // Each dataset is entered before its edit starts, so that the catch below can cancel whatever
    // was begun.
    std::vector<Dataset*> pending{members};
    try {
        // The card starts from the member's rows as they stand now, not as the list read them: what
        // another desk stored since (an address included) is what the clerk edits.
        if (members->state() == Dataset::State::Browse)
            members->refreshCurrentRow();
        if (members->state() != Dataset::State::Edit)
            members->edit();
        for (Dataset* address : m_source.addresses) {
            // Only a browsing dataset is refreshed; one already in edit or insert state just has
            // its waiting reread carried out.
            if (address->state() == Dataset::State::Browse)
                address->refresh();
            else
                address->flushPendingReread();
            pending.push_back(address);
            // A member without this address gets a new row to type into; an existing row is put
            // into edit.
            if (address->state() == Dataset::State::Edit || address->isEmpty()) {
                if (address->isEmpty() && address->state() != Dataset::State::Insert)
                    address->append();
            } else {
                address->edit();
            }
        }
        if (Dataset* limits = m_source.limits; limits && limits->isActive()) {
            if (limits->state() == Dataset::State::Browse)
                limits->refresh();
            else
                limits->flushPendingReread();
            pending.push_back(limits);
            // Unlike an address, missing limits are not created here.
            if (!limits->isEmpty() && limits->state() != Dataset::State::Edit)
                limits->edit();
        }
        m_commands.run(EditDialogCommand());
    } catch (...) {
        // Nothing half-typed stays pending when the card could not be shown.
        for (Dataset* d : pending)
            if (d->state() == Dataset::State::Edit || d->state() == Dataset::State::Insert)
                d->cancel();
        throw;
    }
}

void MemberList::tbDelClick()
{
    Dataset* members = m_source.members;
    if (!writable(false, false, true) || members->isEmpty())
        return;
    const int stan = int(members->integer(QStringLiteral("STAN")));
    // States 5 to 8 allow deletion: 4 or 9 gets the warning, 5 to 7 lose only their addresses, and
    // 8 has the member row itself removed.
    if (stan < 5 || stan > 8) {
        platform::ui().warning(QString::fromUtf8(NotStruckOffText));
        return;
    }
    try {
        if (stan == 8) {
            if (!platform::ui().askYesNo(QString::fromUtf8(DeleteMemberQuestion)))
                return;
            members->remove();
            // The filter is unchanged but the selection is smaller, so the count is forced: from
            // 101 members it goes to 100, and the page is fitted to that.
            run(true);
            return;
        }
        if (!platform::ui().askYesNo(QString::fromUtf8(DeleteAddressesQuestion)))
            return;
        // Registered, workplace, correspondence, journal mailing: all of them or none.
        const std::vector<Dataset*>& a = m_source.addresses;
        const std::vector<Dataset*> order{a[0], a[3], a[1], a[2]};
        // Waiting rereads are carried out before the unit begins, so that the emptiness test below
        // does not judge by outdated rows.
        for (Dataset* address : order)
            address->flushPendingReread();
        platform::MultiRowWrite unit(a[0]->updateTransaction(), order);
        for (Dataset* address : order) {
            // An address the member lacks is passed over, since there is no row to remove.
            if (!address->isEmpty()) {
                address->first();
                address->remove();
            }
        }
        unit.commit();
    } catch (const app::ExSynchroDB& e) {
        // Only the closed synchronisation switch becomes a warning here; other errors go on to the
        // caller.
        platform::ui().warning(e.Message());
    }
}

// Sorts the rows already loaded, without a query; in a paged list that orders just the page on
// screen. The national list ignores title clicks.
void MemberList::dbgMainTitleClick(int column)
{
    if (m_source.national || !m_memberModel)
        return;
    const QString field = m_memberModel->columnField(column);
    if (field.isEmpty())
        return;
    // Sort and title take different names: a click on NR_IDENT sorts by SHORT_NR, while NR_IDENT
    // is the title drawn bold.
    MemberSortField = field == QLatin1String("NR_IDENT") ? QStringLiteral("SHORT_NR") : field;
    static_cast<ListGridModel*>(m_memberModel.data())->setBoldField(field);
    applyClientSort();
}

void MemberList::applyClientSort()
{
    Dataset* d = m_source.members;
    if (d && d->isActive())
        d->setSort(sortKeys(MemberSortField));
}

// Fetches the remaining rows first, because rowCount covers only those read so far. With paging
// on, the number is the page's, not the whole selection's; a closed dataset counts as 0.
void MemberList::mmiRecCountClick()
{
    auto count = [](Dataset* d) {
        if (!d || !d->isActive())
            return 0;
        d->fetchAll();
        return d->rowCount();
    };
    if (shown("tWorkers"))
        platform::ui().plain(QStringLiteral("Liczba rekordów: %1").arg(count(m_source.members)));
    else if (shown("tTasks"))
        platform::ui().plain(QStringLiteral("Liczba zadań: %1").arg(count(m_source.tasks)));
    else if (shown("tPrintBuffer"))
        platform::ui().plain(QStringLiteral("Liczba rekordów w buforze wydruku: %1").arg(count(m_source.printBuffer)));
}

void MemberList::dbgMainDblClick()
{
    m_main.runCommand(QStringLiteral("bbListaZdarzenClick"));
}

void MemberList::dbgMainCellClick()
{
    app::ShowModifiedByHint(*m_main.dbgMain, m_source.members);
}

// The menu item takes the surname of the member the list stands on; with no rows the former
// caption stays.
void MemberList::dbgPopUpPopup()
{
    Dataset* d = m_source.members;
    QAction* item = m_main.commandAction(QStringLiteral("pmiModif"));
    if (item && d && d->isActive() && d->rowCount() > 0)
        item->setText(d->text(QStringLiteral("NAZWISKO")));
}

} // namespace reg
