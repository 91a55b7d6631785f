/*
 * Builds the contents of the main window's tab pages from the tables in namespace detail, binds
 * the controls to datasets and supplies the commands behind them. Construction makes the controls
 * first, then registers the handlers, then notes which datasets a tab shows, so that switching to
 * a tab opens those still closed. Buttons and keys ask the main window to run a command by name,
 * and the handler registered here ends in runRecordCommand, a tab's show or hide step, or a slot.
 * Controls carry their source name as a property, by which BindToCentral later moves them to the
 * central database. The button-state methods read the current row, so they must run after the data
 * is open.
 */
#include "register/DetailTabs.h"
#include "platform/ErrorReport.h"
#include "register/GridLayout.h"
#include "register/RowColourDelegate.h"

#include "app/Application.h"
#include "app/Services.h"
#include "app/Settings.h"
#include "data/TdmRub.h"
#include "platform/DataBinding.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace reg {

using platform::Dataset;
using namespace Qt::StringLiterals;

namespace {

// Reads the tables' char strings as UTF-8, which keeps Polish letters whole. A null pointer gives
// an empty string, so callers can test the result with isEmpty().
QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// A dataset whose declaration names no table counts as read-only, and so does a closed or null
// one. Callers can therefore pass the result of a lookup without testing it first.
bool writable(const Dataset* ds)
{
    return ds && ds->isActive() && !ds->declaration().tableName.isEmpty();
}

bool canInsert(const Dataset* ds)
{
    return writable(ds) && ds->declaration().canInsert;
}

bool canEdit(const Dataset* ds)
{
    return writable(ds) && ds->declaration().canUpdate;
}

bool canDelete(const Dataset* ds)
{
    return writable(ds) && ds->declaration().canDelete;
}

// Asks whether the dataset stands on a row, which is what reading a field of the current row
// needs. With 3 rows, positions 0 to 2 pass, while -1 and 3 do not.
bool hasRow(const Dataset* ds)
{
    return ds && ds->isActive() && ds->currentRow() >= 0 && ds->currentRow() < ds->rowCount();
}

// Weaker than hasRow: there is at least one row, wherever the dataset stands.
bool hasRows(const Dataset* ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// The rows whose texts size a detail grid's columns, and the widest a column grows by itself.
constexpr int DetailRowsMeasured = 20;
constexpr int MaxDetailColumnWidth = 400;

// Cells cannot be typed into: rows change through the tab's commands, which check their guards
// first. The grid is made without a model, so until it is bound it has no columns.
QTableView* newGrid(const QString& name)
{
    auto* grid = new QTableView;
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height follows the font: a text height of 15 pixels gives rows of 21.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return grid;
}

// A detail grid's columns grow to their titles ("Miejsce rejestracji", "Zaakceptowane") and to the
// texts of their first rows (the history's events, the journals' titles), also when another member's
// rows replace them and when the grid is bound anew (the national office's data sources): each
// binding gives the grid a model of its own, which the widener follows when told.
class ColumnWidener : public QObject {
public:
    static constexpr const char* Name = "columnWidener";

    explicit ColumnWidener(QTableView* grid) : QObject(grid), m_grid(grid)
    {
        // keepTitlesWhole finds the widener again by this name; without it, a further call would
        // add a second widener to the same grid.
        setObjectName(QLatin1StringView(Name));
        // The header belongs to the view and outlives a change of model, so this connection is
        // made once here, while those to the model are remade in follow().
        connect(grid->horizontalHeader(), &QHeaderView::sectionCountChanged, this, [this] { widen(); });
    }
    // Follows the grid's present model and widens the columns to what it shows now.
    void follow()
    {
        QAbstractItemModel* model = m_grid->model();
        // m_model turns null when its model is destroyed, so a new model that happens to get the
        // old one's address is still seen as a change.
        if (model != m_model) {
            // A former model may live on after the grid has left it; without this, its resets
            // would go on widening columns for rows the grid no longer shows.
            for (const QMetaObject::Connection& c : std::as_const(m_connections))
                disconnect(c);
            m_connections.clear();
            m_model = model;
            if (model) {
                // After the view has laid out the new rows.
                m_connections << connect(model, &QAbstractItemModel::modelReset, this, [this] { widen(); }, Qt::QueuedConnection)
                              << connect(model, &QAbstractItemModel::rowsInserted, this, [this] { widen(); }, Qt::QueuedConnection)
                              << connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { widen(); });
            }
        }
        widen();
    }

private:
    void widen() { widenColumnsToTexts(*m_grid, DetailRowsMeasured, MaxDetailColumnWidth); }

    QTableView* m_grid;
    // A guarded pointer, because the binding may replace and delete the model without telling the
    // widener.
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
};

// A text shown as a link (an e-mail address): a click on it runs its command.
class LinkLabel : public QLabel {
public:
    // The command is handed over as a function, so the label knows nothing of the registry; it
    // must be callable, since a click runs it without a test.
    explicit LinkLabel(std::function<void()> onClick) : m_onClick(std::move(onClick))
    {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette colours = palette();
        // The label paints plain text in the WindowText colour, so putting the link colour there
        // makes whatever text is bound look like a link without any markup.
        colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
        setPalette(colours);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // The click counts when the left button is released over the label: a press that is
        // dragged off and let go elsewhere runs nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Keeps one widener for a grid: the first call creates it, and later calls, needed after a binding
// gave the grid another model, make the same one follow. The cast relies on no other direct child
// of the grid bearing the widener's name.
void keepTitlesWhole(QTableView* grid)
{
    // (A class of this file alone, without meta-object: found by its name.)
    auto* widener = static_cast<ColumnWidener*>(
        grid->findChild<QObject*>(QLatin1StringView(ColumnWidener::Name), Qt::FindDirectChildrenOnly));
    if (!widener)
        widener = new ColumnWidener(grid);
    widener->follow();
}

} // namespace

// The order matters: build() ties buttons to command names, and registering the handlers
// afterwards is what lets the main window enable them. The tab signal is connected last, when
// m_tabDatasets is already filled. `central` may be null; both data modules must outlive this
// object, since its destructor still calls them.
DetailTabs::DetailTabs(TfmMain& main, data::TdmFib& local, data::Tdb* central)
    : QObject(&main)
    , m_main(main)
    , m_local(local)
    , m_central(central)
    , m_commands(main.commands())
    , m_binding(new platform::DataBinding(this))
{
    setObjectName(u"DetailTabs"_s);
    build();
    registerHandlers();
    collectTabDatasets();
    connect(m_main.PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // Nothing may escape an event handler: a database error is shown and the tab stays.
        try {
            // The index is -1 when the last page has gone; widget() then gives null, which
            // openTabDatasets ignores.
            openTabDatasets(m_main.PageControl->widget(index));
        } catch (const std::exception& e) {
            platform::ui().error(platform::exceptionText(e));
        }
    });
    m_local.setMainWindow(this);
    if (m_central)
        m_central->setMainWindow(this);
}

DetailTabs::~DetailTabs()
{
    // Another object may have made itself the main window since, and its pointer must stay.
    if (m_local.mainWindow() == this)
        m_local.setMainWindow(nullptr);
    if (m_central)
        m_central->setMainWindow(nullptr);
    // The handlers capture this object, so they have to leave the registry before it is gone.
    // m_registered holds the names that registerHandlers added.
    for (const QString& command : std::as_const(m_registered))
        m_commands.remove(command);
}

// ---- Construction ----

void DetailTabs::build()
{
    // A page: the grid and its memos (or the group columns) on the left, the group boxes of a tab
    // with a grid and the buttons on the right; the whole in a scroll area, so that nothing is
    // squeezed when the detail panel is low.
    struct Page {
        QVBoxLayout* left = nullptr;
        QVBoxLayout* right = nullptr;
        QVBoxLayout* buttons = nullptr;
        // Made on demand, for a page without a grid: its group boxes stand side by side in these
        // columns.
        QHBoxLayout* columns = nullptr;
        // The forms by the caption of their group; fields without a group share the form under the
        // empty caption.
        QHash<QString, QFormLayout*> forms;
        // Set by the loop over the grids, which must therefore run before the loop over the
        // fields: form() places a group differently on a page with a grid.
        bool hasGrid = false;
    };
    QHash<QString, Page> pages;
    // Gives the page of a tab, laying it out at the first request; null when the main window has
    // no such tab, and the caller then skips the entry. The pointer leads into the hash, where a
    // later insertion may move the entries, so it must not be kept across a call for another tab.
    const auto page = [this, &pages](const QString& tab) -> Page* {
        auto it = pages.find(tab);
        if (it != pages.end())
            return &*it;
        QWidget* widget = m_main.tabPage(tab);
        if (!widget)
            return nullptr;
        auto* scroll = new QScrollArea;
        scroll->setObjectName(tab + u"Scroll"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(2, 2, 2, 2);
        Page p;
        p.left = new QVBoxLayout;
        p.right = new QVBoxLayout;
        p.buttons = new QVBoxLayout;
        p.right->addLayout(p.buttons);
        // The left part takes the spare width; the right part stays as wide as its boxes and
        // buttons need.
        row->addLayout(p.left, 1);
        row->addLayout(p.right);
        scroll->setWidget(content);
        // The tab page must come with a layout of its own, as it is used here without a test.
        widget->layout()->setContentsMargins(0, 0, 0, 0);
        widget->layout()->addWidget(scroll);
        return &*pages.insert(tab, p);
    };
    // The column a group box stands in on a page without a grid; a group missing from the table
    // goes to column 0.
    const auto column = [](const QString& tab, const QString& group) {
        for (const detail::GroupEntry& g : detail::groups())
            if (tab == QLatin1StringView(g.tab) && group == text(g.group))
                return g.column;
        return 0;
    };
    // Gives the form that takes the fields of a group, creating it at the group's first field, so
    // the order of the field table decides the order of the boxes. It goes to the right, above the
    // buttons, on a page with a grid, and into one of the columns otherwise.
    const auto form = [&page, &column](const QString& tab, const QString& group) -> QFormLayout* {
        Page* p = page(tab);
        if (!p)
            return nullptr;
        if (QFormLayout* f = p->forms.value(group))
            return f;
        auto* f = new QFormLayout;
        f->setContentsMargins(4, 2, 4, 2);
        f->setVerticalSpacing(2);
        QVBoxLayout* into = p->right;
        if (!p->hasGrid) {
            if (!p->columns) {
                p->columns = new QHBoxLayout;
                p->left->addLayout(p->columns);
            }
            const int n = column(tab, group);
            // Fills up the columns as far as the one wanted: if the first group asks for column 2,
            // columns 0, 1 and 2 are made. Columns passed over stay empty until a group claims
            // them, and share the width equally.
            while (p->columns->count() <= n) {
                auto* c = new QVBoxLayout;
                c->setSpacing(2);
                c->addStretch(1);
                p->columns->addLayout(c, 1);
            }
            // The cast holds because nothing but QVBoxLayouts is added to the columns.
            into = static_cast<QVBoxLayout*>(p->columns->itemAt(n)->layout());
        }
        // The last item is to stay last. A fresh column holds its stretch alone, so count 1 gives
        // position 0; the next group finds count 2 and goes to position 1, below the first. On the
        // right the last item is the layout of the buttons.
        const int at = into->count() - 1; // before the column's stretch, or before the buttons
        if (group.isEmpty()) {
            into->insertLayout(std::max(at, 0), f);
        } else {
            auto* box = new QGroupBox(group);
            box->setLayout(f);
            into->insertWidget(std::max(at, 0), box);
        }
        p->forms.insert(group, f);
        return f;
    };

    // Makes the grid of each entry, with its memos below it. A source that is empty or not found
    // leaves the controls unbound but still built, so that BindToCentral can bind them later by
    // their property.
    for (const detail::GridEntry& e : detail::grids()) {
        Page* p = page(text(e.tab));
        if (!p)
            continue;
        p->hasGrid = true;
        QTableView* grid = newGrid(text(e.grid));
        // BindToCentral looks up the central dataset by this name.
        grid->setProperty("dataSource", text(e.source));
        // Brings the grid's Insert and Delete keys to eventFilter.
        grid->installEventFilter(this);
        // The grid and its memos, in the tab itself or in their group box.
        QVBoxLayout* into = p->left;
        if (!text(e.group).isEmpty()) {
            auto* box = new QGroupBox(text(e.group));
            into = new QVBoxLayout(box);
            into->setContentsMargins(4, 2, 4, 2);
            p->left->addWidget(box, 1);
        }
        into->addWidget(grid, 1);
        Dataset* ds = text(e.source).isEmpty() ? nullptr : local(text(e.source));
        std::vector<platform::DataBinding::Column> columns;
        QList<int> hidden;
        // Columns are parted by semicolons and written as field|title|hidden, the last two
        // optional. "A|Tytuł;B||hidden" gives two columns, A under its title and B hidden.
        for (const QString& c : text(e.columns).split(u';', Qt::SkipEmptyParts)) {
            const QStringList parts = c.split(u'|');
            // The index is taken before the column is appended, so it is the column's own: for the
            // second entry, size() is still 1.
            if (parts.value(2) == u"hidden")
                hidden.append(int(columns.size()));
            columns.push_back({parts.value(0), parts.value(1)});
        }
        if (ds)
            m_binding->bindGrid(grid, *ds, columns);
        // Hiding must wait for the binding: before it the grid has no model and its header no
        // sections to hide.
        for (int column : std::as_const(hidden))
            grid->setColumnHidden(column, true);
        // Withdrawn insurance periods and suspensions stay listed, greyed.
        if (grid->objectName() == u"dbgUbezp" || grid->objectName() == u"dbgZawiesz")
            colourWithdrawnRows(*grid);
        // Comes after the binding, so that the widener finds the model it is to follow.
        keepTitlesWhole(grid);
        if (grid->objectName() == u"dbgUprawnienia" || grid->objectName() == u"DBGrid3")
            connect(grid, &QTableView::clicked, this, &DetailTabs::dbgUprawnieniaCellClick);
        else if (grid->objectName() == u"dbgUbezp")
            connect(grid, &QTableView::clicked, this, &DetailTabs::dbgUbezpCellClick);
        for (const QString& entry : text(e.memos).split(u';', Qt::SkipEmptyParts)) {
            // An entry is field|caption. The caption is everything after the first bar, so it may
            // contain bars itself; without a caption the memo gets no label.
            const QString field = entry.section(u'|', 0, 0);
            const QString caption = entry.section(u'|', 1);
            auto* memo = new QPlainTextEdit;
            // The grid's name is part of the memo's: field F under dbgUbezp gives "dbmdbgUbezpF",
            // so the same field under two grids does not give two controls of one name.
            memo->setObjectName(u"dbm"_s + grid->objectName() + field);
            memo->setProperty("dataSource", text(e.source));
            memo->setMaximumHeight(40);
            if (ds)
                m_binding->bindMemo(memo, *ds, field);
            if (!caption.isEmpty()) {
                auto* label = new QLabel(caption);
                label->setBuddy(memo);
                into->addWidget(label);
            }
            into->addWidget(memo);
        }
    }
    if (Page* p = page(u"tsZawieszenia"_s)) {
        auto* box = new QCheckBox(u"tylko ważne"_s);
        box->setObjectName(u"cbShowValidZawiesz"_s);
        // clicked comes from the user alone; a setChecked() from code does not run the command.
        connect(box, &QCheckBox::clicked, this, [this] { m_main.runCommand(u"cbShowValidZawieszClick"_s); });
        p->left->insertWidget(0, box);
    }

    QHash<QString, QHBoxLayout*> editRows; // an edit and the buttons beside it
    // Builds the edits, memos, boxes and labels of the tabs. It has to follow the loop over the
    // grids, which settles where a group goes, and precede the loop over the buttons, which looks
    // for edits to stand beside.
    for (const detail::FieldEntry& e : detail::fields()) {
        QFormLayout* f = form(text(e.tab), text(e.group));
        if (!f)
            continue;
        Dataset* ds = local(text(e.source));
        const QString field = text(e.field);
        // Without a name in the table the control is called after its source and field, the source
        // losing its first two letters: "dsRubOsobaUpraw" and field F give "dbRubOsobaUpravF".
        const QString name = e.name ? text(e.name) : u"db"_s + text(e.source).mid(2) + field;
        QWidget* control = nullptr;
        switch (e.kind) {
        case detail::FieldKind::Edit: {
            auto* edit = new QLineEdit;
            if (ds)
                m_binding->bindEdit(edit, *ds, field);
            control = edit;
            break;
        }
        case detail::FieldKind::Memo: {
            auto* memo = new QPlainTextEdit;
            memo->setMaximumHeight(44);
            if (ds)
                m_binding->bindMemo(memo, *ds, field);
            control = memo;
            break;
        }
        case detail::FieldKind::Consent: {
            auto* box = new QCheckBox;
            if (ds)
                m_binding->bindCheck(box, *ds, field, u"0"_s, u"1"_s);
            control = box;
            break;
        }
        case detail::FieldKind::Label: {
            auto* label = new QLabel;
            if (ds)
                m_binding->bindLabel(label, *ds, field);
            control = label;
            break;
        }
        case detail::FieldKind::Link: {
            // The command's name comes from the control's, so renaming a link in the table also
            // changes the handler it asks for: "dbX" runs "dbXClick".
            const QString command = name + u"Click"_s;
            auto* link = new LinkLabel([this, command] { m_main.runCommand(command); });
            if (ds)
                m_binding->bindLabel(link, *ds, field);
            control = link;
            break;
        }
        }
        // A field stays readable when the tab is narrow: the page scrolls instead of squeezing it.
        if (e.kind != detail::FieldKind::Consent)
            control->setMinimumWidth(control->fontMetrics().averageCharWidth() * (e.kind == detail::FieldKind::Memo ? 24 : 14));
        // A bank account number shows whole: its 26 digits in the groups it is written in.
        if (field.startsWith(u"KONTO"_s))
            control->setMinimumWidth(control->fontMetrics().horizontalAdvance(u"00 0000 0000 0000 0000 0000 0000"_s) + 16);
        // Other methods and the button table find the control by this name; copyToClipboard, for
        // one, gets nothing but the name.
        control->setObjectName(name);
        control->setProperty("dataSource", text(e.source));
        // Where it is given, BindToCentral prefers this source; otherwise the control is looked up
        // in the central database under its local source name.
        if (e.nationalSource[0] != '\0')
            control->setProperty("nationalDataSource", text(e.nationalSource));
        // Even a lone control is wrapped in a row layout: a copy button can then join it, and
        // BindCentralDataSources finds the form row by asking which layout holds the control.
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(control, 1);
        editRows.insert(name, row);
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // A tick box carries its own caption across the row, so a long caption does not widen
            // the label column and squeeze every edit of the group.
            box->setText(text(e.label));
            box->setLayoutDirection(Qt::RightToLeft);
            f->addRow(row);
        } else {
            f->addRow(text(e.label), row);
        }
    }

    for (const detail::ButtonEntry& e : detail::buttons()) {
        Page* p = page(text(e.tab));
        if (!p)
            continue;
        auto* button = new QPushButton(text(e.caption));
        button->setObjectName(text(e.name));
        if (e.hint[0] != '\0')
            button->setToolTip(text(e.hint));
        // A button whose entry names an existing edit joins that edit's row, and its caption from
        // the table gives way to the short one. Any other goes to the page's button column.
        if (QHBoxLayout* row = editRows.value(text(e.beside))) {
            button->setText(u"Kopiuj"_s);
            row->addWidget(button);
        } else {
            p->buttons->addWidget(button);
        }
        const QString handler = text(e.handler);
        if (!handler.isEmpty())
            connect(button, &QPushButton::clicked, this, [this, handler] { m_main.runCommand(handler); });
        // A button follows its command's rights, and what it needs to be there.
        if (e.needs[0] != '\0')
            m_main.bindCommandControl(button, text(e.needs), handler);
        else if (!handler.isEmpty())
            m_main.bindCommandControl(button, handler);
        // The starting states are applied after the button is tied to its command, so that build()
        // ends with them.
        if (e.flags & detail::Disabled)
            m_main.setControlEnabled(button->objectName(), false);
        if (e.flags & detail::Hidden)
            button->setVisible(false);
    }
    // The stretch has to wait until the groups are placed: form() inserts before the last item of
    // the right side and counts on that being the buttons.
    for (Page& p : pages)
        p.right->addStretch(1);
}

// Fills the registry from the tables and from a list of slot names. Those slots are called by name
// through the meta-object, so the name in the list, the slot's declaration and the command must
// agree letter for letter; the compiler does not notice a difference.
void DetailTabs::registerHandlers()
{
    // Notes each name as well, so that the destructor can take the handler back.
    const auto add = [this](const QString& name, CommandRegistry::Handler handler) {
        m_commands.add(name, std::move(handler));
        m_registered << name;
    };
    // The handler keeps a reference to the table entry, not a copy, so the table must live as long
    // as the handlers.
    for (const detail::RecordCommand& c : detail::recordCommands())
        add(text(c.handler), [this, &c] { runRecordCommand(c); });
    // Commands with logic of their own are the slots of this object.
    for (const char* slot : {"bbUbezpAddClick", "bbUbezpEditClick", "bbUbezpDelClick", "bbUbezpAkcClick",
                             "bbSzkolFilterClick", "bbDataHistoryClick", "bbFunkcjaClick", "SpeedButton1Click",
                             "sbCopyWrkIdClick", "sbCopyRelvIdClick", "bbUprawDetClick", "cbShowValidZawieszClick"})
        add(text(slot), [this, slot] { QMetaObject::invokeMethod(this, slot, Qt::DirectConnection); });

    // A tab may have a command for being shown and one for being hidden; an empty name means none.
    // The handlers carry copies of the tab's name and of its central datasets, and ask anew at
    // each run whether the central database is in use.
    for (const detail::TabHandlers& t : detail::tabHandlers()) {
        const QString tab = text(t.tab);
        const QString names = text(t.central);
        if (t.show[0] != '\0')
            add(text(t.show), [this, tab, names] {
                if (central()) {
                    openCentral(names, true);
                    // The central history names its event column "1".
                    if (tab == u"tsHistoria")
                        if (auto* grid = m_main.findChild<QTableView*>(u"dbgHistory"_s)) {
                            // Follows openCentral, when the grid's rows are those of the central
                            // history. The changed column may hold longer texts, hence the new
                            // widening.
                            m_binding->setGridColumnField(grid, 0, u"1"_s);
                            keepTitlesWhole(grid);
                        }
                } else if (tab == u"tsHistoria" && m_local.Connected()) {
                    // Locally the history has its own rule: it is opened when its tab is shown and
                    // closed when the tab is left, so each visit reads it anew.
                    platform::WaitCursor wait;
                    if (Dataset* ds = local(u"IBTHistory"_s))
                        ds->open();
                }
                // The button states are derived from the current row, so they are set once the
                // datasets above are open.
                if (tab == u"tsUbezpieczenia")
                    UpdateInsuranceButtons();
                else if (tab == u"tsKorespondencja")
                    UpdateCorrespondenceButtons();
                else if (tab == u"tsZawieszenia")
                    UpdateSuspensionButtons();
            });
        if (t.hide[0] != '\0')
            add(text(t.hide), [this, tab, names] {
                // Gives back what the show handler opened: the central datasets, or the local
                // history.
                if (central())
                    openCentral(names, false);
                else if (tab == u"tsHistoria")
                    if (Dataset* ds = local(u"IBTHistory"_s))
                        ds->close();
            });
    }
}

void DetailTabs::collectTabDatasets()
{
    const auto add = [this](const QString& tab, const QString& source) {
        // The lookup is in the local module alone, so a source it does not know, or an empty one,
        // adds nothing to the tab.
        const Dataset* ds = source.isEmpty() ? nullptr : m_local.findDataset(source);
        // The member list opens the member dataset itself.
        if (!ds || ds->name() == u"IBTWorkers")
            return;
        QStringList& names = m_tabDatasets[tab];
        // Datasets are listed by their own name, not by that of the source, so ten fields on one
        // dataset leave a single entry.
        if (!names.contains(ds->name()))
            names << ds->name();
    };
    for (const detail::FieldEntry& e : detail::fields())
        add(text(e.tab), text(e.source));
    for (const detail::GridEntry& e : detail::grids())
        add(text(e.tab), text(e.source));
    for (const detail::TabDatasets& t : detail::tabDatasets())
        for (const QString& name : text(t.datasets).split(u';', Qt::SkipEmptyParts))
            add(text(t.tab), name);
}

void DetailTabs::openTabDatasets(const QWidget* page)
{
    if (!page || !m_local.Connected())
        return;
    // The page's object name is the key under which collectTabDatasets stored the list; an unknown
    // page yields an empty list, and nothing is opened.
    const QStringList names = m_tabDatasets.value(page->objectName());
    const bool closed = std::any_of(names.begin(), names.end(), [this](const QString& name) {
        const Dataset* ds = m_local.findDataset(name);
        return ds && !ds->isActive();
    });
    // Returning to a tab that is already open ends here, without a wait cursor or a call to the
    // database module.
    if (!closed)
        return;
    platform::WaitCursor wait;
    m_local.EnsureOpen(names);
}

void DetailTabs::SessionDatasetsOpened()
{
    // The tab widget signals a change of page, not the page that is already showing, so the
    // datasets of the current one are opened from here.
    if (m_main.PageControl->isHidden() || !m_local.Connected())
        return;
    // The page shows the member the list stands on: while the list is not open yet, its details
    // open with it and read once, for the member it then stands on.
    const QStringList names = m_tabDatasets.value(m_main.PageControl->currentWidget()->objectName());
    const Dataset* members = m_local.findDataset(u"IBTWorkers"_s);
    if (!members || members->isActive()) {
        openTabDatasets(m_main.PageControl->currentWidget());
        return;
    }
    // The member list exists but is still closed, so the opening of the details is left to the
    // moment their master opens.
    for (const QString& name : names)
        if (Dataset* ds = m_local.findDataset(name))
            ds->openWithMaster();
}

void DetailTabs::BindToCentral()
{
    if (!m_central)
        return;
    // Goes through the whole main window, not just the tabs, and picks the controls that carry a
    // source name. The national name comes first and the local one serves when it is empty.
    for (QWidget* control : m_main.findChildren<QWidget*>()) {
        QString source = control->property("nationalDataSource").toString();
        if (source.isEmpty())
            source = control->property("dataSource").toString();
        if (source.isEmpty())
            continue;
        // A source the central module does not know leaves its control bound as it was.
        if (Dataset* ds = m_central->DataSource(source))
            m_binding->rebind(control, *ds);
    }
    // Rebinding gave the grids other models, so the wideners have to be told.
    for (QTableView* grid : m_main.PageControl->findChildren<QTableView*>())
        keepTitlesWhole(grid);
}

void DetailTabs::BindCentralDataSources()
{
    if (m_main.ConstIni.AppType == u"BO") {
        // A regional office shows its own members: no central identifiers, no rows for them.
        for (const QString& name : {u"dbeRelvId"_s, u"dbeWrkId"_s, u"sbCopyWrkId"_s, u"sbCopyRelvId"_s}) {
            QWidget* control = m_main.findChild<QWidget*>(name);
            if (!control)
                continue;
            // Hiding the control alone would leave its label standing, so the form row that holds
            // it is hidden too. The row is found through the row layout that build() wrapped
            // around the control. The copy buttons sit in the same rows as their edits, hence the
            // test for "dbe".
            control->setVisible(false);
            for (auto* form : m_main.PageControl->findChildren<QFormLayout*>())
                for (int row = 0; row < form->rowCount(); ++row)
                    if (QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
                        field && field->layout() && field->layout()->indexOf(control) >= 0
                        && name.startsWith(u"dbe"_s))
                        form->setRowVisible(row, false);
        }
        if (auto* relv = m_main.findChild<QWidget*>(u"dbeRelvId"_s))
            m_binding->unbind(relv);
        return;
    }
    BindToCentral();
    if (!m_central)
        return;
    // The choosers of other windows that show central rows: the training catalogue and the journals.
    const auto bindWindow = [this](const char* window, const QString& dataset, const QStringList& controls) {
        // A window that does not exist at the moment, or has no binding of its own as a direct
        // child, is passed over.
        auto* w = app::instanceOf<QWidget>(window);
        Dataset* ds = m_central->find(dataset);
        auto* binding = w ? w->findChild<platform::DataBinding*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!ds || !binding)
            return;
        for (const QString& name : controls)
            if (auto* control = w->findChild<QWidget*>(name))
                binding->rebind(control, *ds);
    };
    bindWindow("fmSzkolAdd", u"DT_SZKOL"_s, {u"dbgSzkolenia"_s, u"dbmSzkolOpis"_s, u"dbmSzkolOrganizator"_s});
    bindWindow("fmSubskrAdd", m_central->DataSource(u"dsDtCzas"_s) ? m_central->DataSource(u"dsDtCzas"_s)->name() : QString(),
               {u"dbgAddCzas"_s});
}

// ---- Helpers ----

bool DetailTabs::central() const
{
    // The office must be national and the central database connected. While it is not connected,
    // the callers take their local path; the button-state methods ask for the office alone.
    return m_main.IsNationalOffice() && m_central && m_central->Connected();
}

Dataset* DetailTabs::local(const QString& name) const
{
    // The building-qualifications register's persons, when that module is there.
    if (name == u"dsRubOsobaUpraw")
        return data::dmRub() ? data::dmRub()->RubOsobaUpraw : nullptr;
    // Null when the module does not know the name. The helpers above take a null dataset as closed
    // and empty, so many callers pass the result straight on.
    return m_local.findDataset(name);
}

Dataset* DetailTabs::centralDataset(const QString& name) const
{
    return m_central ? m_central->find(name) : nullptr;
}

void DetailTabs::openCentral(const QString& names, bool open)
{
    platform::WaitCursor wait;
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
        Dataset* ds = centralDataset(name);
        if (!ds)
            continue;
        // Closed first even when it is to be opened, so that an already open dataset is read anew.
        // Names are handled in the order listed, and unknown ones are skipped.
        ds->close();
        if (open)
            ds->open();
    }
}

// Each bit set in `guards` is a condition and all of them must hold. CanEdit with HasRow on an
// open but empty dataset passes the first and fails the second. With a null dataset the guards
// that need a writable dataset or a row fail, while NotEditing passes.
bool DetailTabs::guardsPass(unsigned guards, Dataset* ds) const
{
    using namespace detail;
    Dataset* workers = local(u"IBTWorkers"_s);
    if ((guards & CanInsert) && !canInsert(ds))
        return false;
    if ((guards & CanEdit) && !canEdit(ds))
        return false;
    if ((guards & CanDelete) && !canDelete(ds))
        return false;
    if ((guards & WorkersEdit) && !canEdit(workers))
        return false;
    if ((guards & MemberRow) && !hasRows(workers))
        return false;
    // A member in either database will do, which lets the command run at the national office,
    // where the local list may be empty.
    if ((guards & MemberRowAny) && !hasRows(workers) && !hasRows(centralDataset(u"OraWorkers"_s)))
        return false;
    if ((guards & HasRow) && !hasRow(ds))
        return false;
    if ((guards & NotEditing) && ds && ds->state() == Dataset::State::Edit)
        return false;
    return true;
}

void DetailTabs::runRecordCommand(const detail::RecordCommand& command)
{
    using namespace detail;
    if ((command.guards & CentralInNational) && central()) {
        // The dialog writes to the central member; the local dataset is not there to ask.
        const unsigned rowGuards = command.guards & (MemberRow | MemberRowAny);
        // Only the guards about the member are asked, as the others would test the local dataset.
        // Commands that edit or delete a record do nothing on this path.
        if (guardsPass(rowGuards, nullptr) && command.action == Action::Dialog)
            m_commands.run(text(command.target));
        return;
    }
    Dataset* ds = command.dataset[0] != '\0' ? local(text(command.dataset)) : nullptr;
    if (command.dataset[0] != '\0' && !ds)
        return;
    // The command may come before its tab was ever shown. The guards refuse a closed dataset, so
    // it has to be opened before they are asked.
    if (ds && !ds->isActive())
        m_local.EnsureOpen({ds->name()});
    if (!guardsPass(command.guards, ds))
        return;
    switch (command.action) {
    case detail::Action::Dialog:
        m_commands.run(text(command.target));
        break;
    case detail::Action::EditDialog:
        // A row already being edited is left in that state, and the dialog goes on with the
        // pending changes.
        if (ds->state() != Dataset::State::Edit)
            ds->edit();
        m_commands.run(text(command.target));
        break;
    case detail::Action::Delete:
        // For a deletion the entry's target holds the question to ask, not the name of a command.
        if (!platform::ui().askYesNo(text(command.target)))
            return;
        ds->remove();
        // Makes the deletion permanent but keeps the transaction going, so datasets opened in it
        // stay usable.
        if (m_local.ibTrans().inTransaction())
            m_local.ibTrans().commitRetaining();
        return;
    }
    // Reads the rows again once the dialog's command has returned. A deletion, confirmed or
    // declined, has already left the method.
    if (command.reopen && ds) {
        ds->close();
        ds->open();
    }
}

void DetailTabs::setEnabled(const QString& name, bool on)
{
    m_main.setControlEnabled(name, on);
}

void DetailTabs::setShown(const QString& name, bool on)
{
    m_main.setControlVisible(name, on);
}

bool DetailTabs::lacks(const QString& privilege) const
{
    return app::Lacks(m_main.role, privilege);
}

void DetailTabs::copyToClipboard(const QString& editName)
{
    auto* edit = m_main.findChild<QLineEdit*>(editName);
    if (!edit)
        return;
    // The selection shows the user what was copied; the clipboard gets the text as the edit
    // displays it.
    edit->selectAll();
    QGuiApplication::clipboard()->setText(edit->text());
}

bool DetailTabs::eventFilter(QObject* watched, QEvent* event)
{
    // Keys other than Insert and Delete go on to the grid, so moving and searching with the
    // keyboard keep working.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Delete && key != Qt::Key_Insert)
        return QObject::eventFilter(watched, event);
    const QString grid = watched->objectName();
    for (const detail::GridKeys& k : detail::gridKeys()) {
        if (grid != QLatin1StringView(k.grid))
            continue;
        // An empty command means that this grid does nothing for the key.
        const char* command = key == Qt::Key_Delete ? k.onDelete : k.onInsert;
        if (command[0] != '\0' && keyCommandOffered(grid, text(command)))
            m_main.runCommand(text(command));
        // The key is consumed even when its command was not offered, so the grid never handles it
        // itself.
        return true;
    }
    // The other detail grids take neither key.
    return true;
}

// A key runs its command only where the tab's button for that command is enabled: a row the
// buttons may not change (a national chamber's letter, a row without the user's right) is not
// changed by a key either.
bool DetailTabs::keyCommandOffered(const QString& grid, const QString& command) const
{
    QString tab;
    for (const detail::GridEntry& g : detail::grids())
        if (grid == QLatin1StringView(g.grid))
            tab = text(g.tab);
    // The tab found from the grid leads to the button with the same handler, and that button's
    // state decides. When UpdateCorrespondenceButtons has switched off bbKorespDel, a Delete key
    // with the same command does nothing either.
    for (const detail::ButtonEntry& b : detail::buttons())
        if (tab == QLatin1StringView(b.tab) && command == QLatin1StringView(b.handler))
            return m_main.isControlEnabled(text(b.name));
    // No button on the tab stands for the command, so no button state can forbid it; runCommand
    // still has its say.
    return true;
}

// ---- Button-state methods ----

void DetailTabs::UpdateCorrespondenceButtons()
{
    const QStringList all{u"bbKorespAdd"_s, u"bbKorespEdit"_s, u"bbKorespDel"_s};
    // The missing right outweighs the state of the row, so it is asked before the dataset is
    // looked at.
    if (lacks(u"KORESP_E"_s)) {
        for (const QString& b : all)
            setEnabled(b, false);
        return;
    }
    Dataset* koresp = local(u"IBTKoresp"_s);
    if (hasRows(koresp)) {
        for (const QString& b : all)
            setEnabled(b, true);
        // A letter marked "x" in DOSTEP can be neither changed nor deleted, but adding another
        // stays possible. With no letters at all, adding is the one thing offered.
        if (hasRow(koresp) && koresp->text(u"DOSTEP"_s) == u"x") {
            setEnabled(u"bbKorespEdit"_s, false);
            setEnabled(u"bbKorespDel"_s, false);
        }
    } else {
        setEnabled(u"bbKorespEdit"_s, false);
        setEnabled(u"bbKorespDel"_s, false);
        setEnabled(u"bbKorespAdd"_s, true);
    }
}

void DetailTabs::UpdateInsuranceButtons()
{
    if (m_main.IsNationalOffice()) {
        Dataset* ubezp = centralDataset(u"OraUbezp"_s);
        // Tested first in the conditions below, so no field is read from a dataset that is missing
        // or has no row.
        const bool row = hasRow(ubezp);
        // Acceptance is offered while NARV_AKCPT is "0"; bbUbezpAkcClick sets it to "1", and the
        // next update switches the button off.
        setEnabled(u"bbUbezpAkc"_s, row && ubezp->text(u"NARV_AKCPT"_s) == u"0");
        setEnabled(u"bbUbezpAdd"_s, true);
        setEnabled(u"bbUbezpEdit"_s, true);
        setEnabled(u"bbUbezpDel"_s, hasRows(ubezp));
        const bool valid = row && ubezp->text(u"VALID"_s) == u"1";
        setEnabled(u"bbUbezpEdit"_s, valid);
        setEnabled(u"bbUbezpDel"_s, valid);
        return;
    }
    if (lacks(u"UBEZP_E"_s)) {
        for (const QString& b : {u"bbUbezpAdd"_s, u"bbUbezpEdit"_s, u"bbUbezpDel"_s})
            setEnabled(b, false);
        return;
    }
    Dataset* ubezp = local(u"IBTUbezp"_s);
    // Both marks must be "1". A withdrawal sets VALID to "0", so a withdrawn period stays in the
    // list but can no longer be edited or withdrawn again.
    const bool on = hasRow(ubezp) && ubezp->text(u"IND"_s) == u"1" && ubezp->text(u"VALID"_s) == u"1";
    setEnabled(u"bbUbezpEdit"_s, on);
    setEnabled(u"bbUbezpDel"_s, on);
}

void DetailTabs::UpdateSuspensionButtons()
{
    // The collection of a debt books a payment: offered only to a user who may change both.
    const auto debtButton = [this](int stan) {
        // Offered for a STAN of 5 to 8: 4 and 9 both hide the button. The registry is asked for
        // the right, so the button and the command it runs give the same answer.
        const bool on = stan >= 5 && stan < 9 && m_commands.permitted(u"bbDlugClick"_s);
        setEnabled(u"bbDlug"_s, on);
        setShown(u"bbDlug"_s, on);
    };
    if (m_main.IsNationalOffice()) {
        // Shown for a struck-off member, but the debt is collected from the regional balance, which
        // only the chamber's own office keeps.
        Dataset* workers = centralDataset(u"OraWorkers"_s);
        const int stan = hasRow(workers) ? int(workers->integer(u"STAN"_s)) : 0;
        setShown(u"bbDlug"_s, stan >= 5 && stan < 9);
        setEnabled(u"bbDlug"_s, false);
        return;
    }
    if (lacks(u"ZAWIESZ_E"_s)) {
        for (const QString& b : {u"bbZawieszAdd"_s, u"bbZawieszEdit"_s, u"bbFillData"_s, u"bbZawieszCancel"_s})
            setEnabled(b, false);
        // 0 lies outside the range, so the button is both disabled and hidden.
        debtButton(0);
        return;
    }
    Dataset* workers = local(u"IBTWorkers"_s);
    // No current member counts as 0, which lies outside the ranges below and leaves the buttons
    // off.
    const int stan = hasRow(workers) ? int(workers->integer(u"STAN"_s)) : 0;
    // A STAN of 1 allows adding but not cancelling; 2, 3 and 4 allow both; from 5 on neither is
    // offered.
    setEnabled(u"bbZawieszAdd"_s, stan > 0 && stan < 5);
    setEnabled(u"bbZawieszCancel"_s, stan >= 2 && stan < 5);
    debtButton(stan);
}

void DetailTabs::UpdateSuspensionRecordButtons()
{
    // The national office keeps no suspensions of its own: the buttons stay off there.
    if (m_main.IsNationalOffice())
        return;
    Dataset* zawiesz = local(u"IBTZawiesz"_s);
    const QString valid = hasRow(zawiesz) ? zawiesz->text(u"VALID"_s) : QString();
    // An empty VALID counts as valid, the same reading as in cbShowValidZawieszClick; "0" switches
    // both buttons off.
    const bool on = valid == u"1" || valid.isEmpty();
    setEnabled(u"bbZawieszEdit"_s, on);
    setEnabled(u"bbZawieszCancel"_s, on);
}

// Passed on by name to whichever subsystem registered the command; while none has, run() returns
// false and nothing happens.
void DetailTabs::UpdatePaymentsTabState()
{
    m_commands.run(u"UpdatePaymentsTabState"_s);
}

void DetailTabs::UpdateTransferRefundButtons()
{
    m_commands.run(u"UpdateTransferRefundButtons"_s);
}

// ---- Commands with logic of their own ----

void DetailTabs::bbUbezpAddClick()
{
    if (m_main.IsNationalOffice()) {
        m_commands.run(u"TfmUbezpAdd"_s);
        return;
    }
    platform::ui().information(u"W sprawie wprowadzenia do bazy ubezpieczenia indywidualnego\nproszę o kontakt z "
                               "Sekcją Ubezpieczeń TALV w Biurze Krajowym."_s);
}

void DetailTabs::bbUbezpEditClick()
{
    if (!m_main.IsNationalOffice())
        return;
    Dataset* ubezp = centralDataset(u"OraUbezp"_s);
    if (!hasRow(ubezp))
        return;
    // The dialog expects the row in edit state; one already being edited keeps its pending
    // changes.
    if (ubezp->state() != Dataset::State::Edit)
        ubezp->edit();
    m_commands.run(u"TfmUbezpEdit"_s);
}

void DetailTabs::bbUbezpDelClick()
{
    const QString question = u"Usunąć bieżące ubezpieczenie?"_s;
    if (m_main.IsNationalOffice()) {
        Dataset* ubezp = centralDataset(u"OraUbezp"_s);
        Dataset* workers = centralDataset(u"OraWorkers"_s);
        if (!hasRow(ubezp) || !platform::ui().askYesNo(question))
            return;
        // The withdrawal and the member's recomputed dates are one unit: a failure of either leaves both.
        platform::MultiRowWrite unit(m_central->dbBud().transaction(data::Tdb::SessionName()), {ubezp});
        // The period is not removed: clearing VALID withdraws it, and the row stays.
        ubezp->edit();
        ubezp->setValue(u"VALID"_s, u"0"_s);
        const QString list = ubezp->text(u"LISTA"_s);
        // A period that is on a list is also taken off it. With LISTA "12", LISTA_OLD becomes
        // "12", LISTA becomes null and NARV_AKCPT becomes 3; without a list these three fields
        // keep their values.
        if (!list.isEmpty()) {
            ubezp->setValue(u"NARV_AKCPT"_s, 3);
            ubezp->setValue(u"LISTA_OLD"_s, list);
            ubezp->setValue(u"LISTA"_s, QVariant());
        }
        // Posted before OraSetWorkers runs, since the member's dates are to be recomputed from the
        // period as withdrawn.
        ubezp->post();
        Dataset& proc = m_central->dataset(u"OraSetWorkers"_s);
        // The procedure is told the member by both identifiers; without a current member row both
        // are null.
        proc.setParam(u"WID"_s, hasRow(workers) ? workers->value(u"WRK_ID"_s) : QVariant());
        proc.setParam(u"OID"_s, hasRow(workers) ? workers->value(u"RELV_ID"_s) : QVariant());
        m_central->ExecProc(u"OraSetWorkers"_s);
        unit.commit();
        return;
    }
    Dataset* ubezp = local(u"IBTUbezp"_s);
    // Both the insurance and the member dataset must be open and editable. This is asked before
    // the question, so the user is not asked to confirm something that cannot be done.
    if (!canEdit(ubezp) || !canEdit(local(u"IBTWorkers"_s)) || !hasRow(ubezp))
        return;
    if (!platform::ui().askYesNo(question))
        return;
    ubezp->edit();
    ubezp->setValue(u"VALID"_s, u"0"_s);
    // A failed post would leave the row in edit state with VALID changed; cancel() restores it,
    // and the error goes on to the caller.
    try {
        ubezp->post();
    } catch (...) {
        ubezp->cancel();
        throw;
    }
    if (m_local.ibTrans().inTransaction())
        m_local.ibTrans().commitRetaining();
}

void DetailTabs::bbUbezpAkcClick()
{
    if (!m_main.IsNationalOffice())
        return;
    Dataset* ubezp = centralDataset(u"OraUbezp"_s);
    if (!hasRow(ubezp))
        return;
    ubezp->edit();
    ubezp->setValue(u"NARV_AKCPT"_s, u"1"_s);
    ubezp->post();
}

void DetailTabs::bbSzkolFilterClick()
{
    if (!canEdit(local(u"IBTWorkers"_s)))
        return;
    // Switched off before the command runs: done afterwards, it would undo an enabling that the
    // filter window had already made.
    setEnabled(u"bbSzkolFilter"_s, false);
    // Without the filter window nothing would enable the button again.
    if (!m_commands.run(u"TfmSzkolFilter"_s))
        setEnabled(u"bbSzkolFilter"_s, true);
}

void DetailTabs::bbDataHistoryClick()
{
    if (!hasRows(local(u"IBTWorkers"_s))) {
        platform::ui().information(u"Wybierz osobę!"_s);
        return;
    }
    platform::WaitCursor wait;
    m_commands.run(u"TfmDataHistory"_s);
}

void DetailTabs::bbFunkcjaClick()
{
    // Changing the page sets off currentChanged, which opens the datasets of that tab.
    if (QWidget* page = m_main.tabPage(u"tsFunkcje"_s))
        m_main.PageControl->setCurrentWidget(page);
}

void DetailTabs::SpeedButton1Click()
{
    copyToClipboard(u"dbNrIdent"_s);
}

void DetailTabs::sbCopyWrkIdClick()
{
    copyToClipboard(u"dbeWrkId"_s);
}

void DetailTabs::sbCopyRelvIdClick()
{
    copyToClipboard(u"dbeRelvId"_s);
}

void DetailTabs::bbUprawDetClick()
{
}

void DetailTabs::dbgUprawnieniaCellClick()
{
    if (auto* grid = m_main.findChild<QTableView*>(u"dbgUprawnienia"_s))
        app::ShowModifiedByHint(*grid, local(u"IBTUprawnienia"_s));
}

void DetailTabs::dbgUbezpCellClick()
{
    // The national office shows no such hint.
    if (auto* grid = m_main.findChild<QTableView*>(u"dbgUbezp"_s))
        app::ShowModifiedByHint(*grid, local(u"IBTUbezp"_s));
}

void DetailTabs::cbShowValidZawieszClick()
{
    Dataset* zawiesz = local(u"IBTZawiesz"_s);
    auto* box = m_main.findChild<QCheckBox*>(u"cbShowValidZawiesz"_s);
    if (!zawiesz || !box)
        return;
    const bool onlyValid = box->isChecked();
    // The filter stays in the dataset after this method returns, so it holds a copy of the box's
    // state; a further click sets a new filter.
    zawiesz->setFilter([onlyValid](const platform::RowRef& row) {
        const QVariant v = row.value(u"VALID"_s);
        if (v.isNull())
            return true;
        const QString s = v.toString();
        // "1" always stays, and "0" stays while the box is not ticked. Rows with a null VALID were
        // let through above, and a value such as "2" is hidden in either case.
        return s == u"1" || (!onlyValid && s == u"0");
    });
}

// ---- Addresses of a struck-off member ----

void DeleteMemberAddresses(data::TdmFib& local)
{
    // Collects the address datasets that exist, so the unit below covers just these and a missing
    // one is no error.
    std::vector<Dataset*> addresses;
    for (const char* name : {"IBTDAdr", "IBTPAdr", "IBTKAdr", "IBTCAdr"})
        if (Dataset* ds = local.findDataset(text(name)))
            addresses.push_back(ds);
    platform::MultiRowWrite unit(local.ibTransInsert(), addresses);
    for (Dataset* ds : addresses) {
        // Completes a re-read that is still outstanding, so that hasRow and remove() work on the
        // row that belongs to the present member and not on one left from before.
        ds->flushPendingReread();
        if (hasRow(ds))
            ds->remove();
    }
    // Reached when all the removals went through; an exception on the way leaves the unit
    // uncommitted. The main transaction is committed after it, and stays open for the datasets
    // that use it.
    unit.commit();
    if (local.ibTrans().inTransaction())
        local.ibTrans().commitRetaining();
}

} // namespace reg
