/*
 * Lets the user tick columns in several groups, turns the ticks into one SQL statement and writes
 * the result to a spreadsheet file. The command fills the dialog's lists on first use and again
 * when the kind of office changes, so in between the ticks carry over from one export to the next.
 * Each list row shows a caption but carries a field name, and the field names are what the
 * statement is composed from. The lists must be filled before the choice is read, and the
 * statement is composed before a target file is asked for.
 */
#include "output/TfmExportXLS.h"

#include "app/Services.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "output/ExportSupport.h"
#include "platform/Dataset.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace output {

namespace {

constexpr int FieldRole = Qt::UserRole;

// Fields come back in list order, whatever order they were ticked in. A greyed list still reports
// its ticks; the group's own flag in ExportChoice says whether they count.
QStringList ticked(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->data(FieldRole).toString();
    return out;
}

// Replaces the rows, so earlier ticks are lost and each new row starts unticked.
void fill(QListWidget* list, const std::vector<ExportItem>& items)
{
    list->clear();
    for (const ExportItem& item : items) {
        // Passing the list to the constructor appends the row and makes the list its owner.
        auto* row = new QListWidgetItem(item.text, list);
        row->setData(FieldRole, item.field);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(Qt::Unchecked);
    }
}

// A null dataset yields no fields. A closed one is opened first and stays open afterwards.
std::vector<platform::FieldDef> fieldsOf(platform::Dataset* dataset)
{
    if (!dataset)
        return {};
    if (!dataset->isActive())
        dataset->open();
    return dataset->fields();
}

} // namespace

TfmExportXLS::TfmExportXLS(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"fmExportXLS"_s);
    setWindowTitle(u"Opcje eksportu XLS"_s);
    // Asks for a title bar without the usual close button, so the choice ends through the two
    // buttons or the keyboard.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* group = new QGroupBox(u"Przy eksporcie uwzględnij"_s);
    auto* grid = new QVBoxLayout(group);
    // The boxes are made without a parent; the layouts they are added to hand them to the group.
    const auto box = [](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cbWorkers = box("cbWorkers", u"Dane członków"_s);
    cbWorkers->setChecked(true);
    cbDAdr = box("cbDAdr", u"Adresy zameldowania"_s);
    cbKAdr = box("cbKAdr", u"Adresy korespondencji"_s);
    cbPAdr = box("cbPAdr", u"Adresy pracy"_s);
    cbSalda = box("cbSalda", u"Salda"_s);
    lWorkers = makeList("lWorkers");
    lWorkers1 = makeList("lWorkers1");
    lDadr = makeList("lDadr");
    lKadr = makeList("lKadr");
    lPadr = makeList("lPadr");
    lSalda = makeList("lSalda");
    auto* members = new QHBoxLayout;
    members->addWidget(lWorkers);
    members->addWidget(lWorkers1);
    grid->addWidget(cbWorkers);
    grid->addLayout(members);
    auto* others = new QHBoxLayout;
    // The first element spells out std::pair so that the element type can be deduced for the bare
    // braces after it.
    for (auto [check, list] : {std::pair{cbDAdr, lDadr}, {cbKAdr, lKadr}, {cbPAdr, lPadr}, {cbSalda, lSalda}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(check);
        column->addWidget(list);
        others->addLayout(column, 1);
    }
    grid->addLayout(others);
    bbOk = new QPushButton(u"Ok"_s);
    bbOk->setObjectName(u"bbOk"_s);
    bbOk->setDefault(true);
    bbCancel = new QPushButton(u"Anuluj"_s);
    bbCancel->setObjectName(u"bbCancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(bbOk, &QPushButton::clicked, this, &TfmExportXLS::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmExportXLS::bbCancelClick);
    // The signal comes only when a box changes, so FormShow sets the state the lists start with.
    for (auto [check, list] :
         {std::pair{cbWorkers, lWorkers}, {cbDAdr, lDadr}, {cbKAdr, lKadr}, {cbPAdr, lPadr}, {cbSalda, lSalda}})
        connect(check, &QCheckBox::toggled, list, &QWidget::setEnabled);
}

QListWidget* TfmExportXLS::makeList(const char* name)
{
    auto* list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    // Ten lines shown.
    list->setMinimumHeight(list->fontMetrics().height() * 10 + 8);
    list->setMinimumWidth(list->fontMetrics().horizontalAdvance(u"Zastrzeżenie danych osobowych"_s) + 48);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The state argument maps a row's present check state to its new one. It is captured by value
    // because the action outlives this call.
    const auto action = [list](const QString& text, auto state) {
        auto* a = new QAction(text, list);
        QObject::connect(a, &QAction::triggered, list, [list, state] {
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(state(list->item(i)->checkState()));
        });
        list->addAction(a);
    };
    action(u"&Zaznacz wszystko"_s, [](Qt::CheckState) { return Qt::Checked; });
    action(u"&Odznacz wszystko"_s, [](Qt::CheckState) { return Qt::Unchecked; });
    action(u"&Invert all"_s, [](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
    return list;
}

// Keeps a copy of what is offered, since composing the statement needs it together with the ticks.
void TfmExportXLS::FillLists(const ExportLists& lists)
{
    m_offered = lists;
    fill(lWorkers, lists.workers);
    fill(lWorkers1, lists.workers1);
    fill(lDadr, lists.dadr);
    fill(lKadr, lists.kadr);
    fill(lPadr, lists.padr);
    fill(lSalda, lists.salda);
    for (int i = 0; i < 4 && i < lWorkers->count(); ++i)
        lWorkers->item(i)->setCheckState(Qt::Checked);
    m_filled = true;
}

// Replaces the selection: rows whose field is not named are unticked, and names the list does not
// hold are ignored.
void TfmExportXLS::tick(QListWidget* list, const QStringList& fields)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(fields.contains(list->item(i)->data(FieldRole).toString()) ? Qt::Checked
                                                                                               : Qt::Unchecked);
}

ExportChoice TfmExportXLS::choice() const
{
    ExportChoice c;
    c.workers = cbWorkers->isChecked();
    c.dadr = cbDAdr->isChecked();
    c.kadr = cbKAdr->isChecked();
    c.padr = cbPAdr->isChecked();
    c.salda = cbSalda->isChecked();
    c.workersFields = ticked(lWorkers);
    c.workers1Fields = ticked(lWorkers1);
    c.dadrFields = ticked(lDadr);
    c.kadrFields = ticked(lKadr);
    c.padrFields = ticked(lPadr);
    c.saldaFields = ticked(lSalda);
    return c;
}

void TfmExportXLS::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Brings each list in line with its box before the window appears, also when the same window is
// shown again.
void TfmExportXLS::FormShow()
{
    for (auto [check, list] :
         {std::pair{cbWorkers, lWorkers}, {cbDAdr, lDadr}, {cbKAdr, lKadr}, {cbPAdr, lPadr}, {cbSalda, lSalda}})
        list->setEnabled(check->isChecked());
    lWorkers1->setEnabled(true);
}

void TfmExportXLS::bbOkClick()
{
    accept();
}

void TfmExportXLS::bbCancelClick()
{
    reject();
}

// --- the command ------------------------------------------------------------------------------

SpreadsheetExport::SpreadsheetExport(reg::TfmMain& main, data::TdmFib& fib, data::Tdb* central)
    : m_main(main), m_fib(fib), m_central(central)
{
}

// The dialog is not deleted here, as it belongs to the main window, its Qt parent.
SpreadsheetExport::~SpreadsheetExport() = default;

// Creates the dialog on first use and returns the same one afterwards, which is what keeps the
// ticks between exports.
TfmExportXLS& SpreadsheetExport::window()
{
    if (!m_window)
        m_window = new TfmExportXLS(&m_main);
    return *m_window;
}

// The national office gets a fixed set of member columns, while other offices get the fields of
// their own datasets.
ExportLists SpreadsheetExport::currentLists() const
{
    if (m_main.IsNationalOffice()) {
        ExportLists lists;
        const std::vector<ExportItem>& items = CentralMemberItems();
        // The first 20 items go to the first list and the rest to the second: 26 items would split
        // into 20 and 6.
        for (const ExportItem& item : items)
            (lists.workers.size() < 20 ? lists.workers : lists.workers1).push_back(item);
        // Each call fills one address group and takes only that group from the result. Without a
        // connection the address lists are left unfilled.
        if (m_central && m_central->Connected()) {
            lists.dadr = BuildExportLists({}, {}, fieldsOf(&m_central->dataset(u"OraDAdr"_s)), {}, {}).dadr;
            lists.kadr = BuildExportLists({}, {}, {}, fieldsOf(&m_central->dataset(u"OraKAdr"_s)), {}).kadr;
            lists.padr = BuildExportLists({}, {}, {}, {}, fieldsOf(&m_central->dataset(u"OraPAdr"_s))).padr;
        }
        return lists;
    }
    // The order of the declared captions is passed on as the column order. An address dataset that
    // is not found gives an empty field list through fieldsOf.
    platform::Dataset& members = m_fib.dataset(u"IBTWorkers"_s);
    QStringList order;
    for (const auto& [field, caption] : members.declaration().captions)
        order << field;
    return BuildExportLists(fieldsOf(&members), order, fieldsOf(m_fib.findDataset(u"IBTDAdr"_s)),
                            fieldsOf(m_fib.findDataset(u"IBTKAdr"_s)), fieldsOf(m_fib.findDataset(u"IBTPAdr"_s)));
}

void SpreadsheetExport::mmiExportXLSClick()
{
    const bool national = m_main.IsNationalOffice();
    // Returns without a message when there is no member list or the database this office works on
    // is not connected.
    if (!m_main.memberList || !(national ? (m_central && m_central->Connected()) : m_fib.Connected()))
        return;
    TfmExportXLS& options = window();
    // Refilling drops the user's ticks, so it happens only for a new window or after a change
    // between national and other office.
    if (!options.filled() || m_windowNational != national) {
        options.FillLists(currentLists());
        m_windowNational = national;
    }
    if (platform::ui().execDialog(options) != QDialog::Accepted)
        return;
    // The export follows the member list as it stands now, with its current query and sort field.
    const std::optional<platform::SqlStatement> statement =
        ComposeExportStatement(options.choice(), options.offered(), m_main.memberList->currentQuery(), national,
                               m_main.memberList->MemberSortField);
    // Nothing chosen: said before a file is chosen, so no file is touched.
    if (!statement) {
        platform::ui().information(QString::fromUtf8(NothingChosenText));
        return;
    }
    const QString target = chooseSaveFile(m_main, u"dlgSaveXLS"_s);
    if (target.isEmpty())
        return;
    app::LogSql(platform::statementLogText(*statement));
    const bool done = runExport([&](ExportProgress& progress) {
        progress.start(-1);
        // For the national office m_central is known to be non-null from the check at the top.
        platform::Transaction& transaction =
            national ? m_central->dbBud().defaultTransaction() : m_fib.ibdGalmo.transaction(u"ibTransXLS"_s);
        WriteSpreadsheet(transaction, *statement, target, [&progress] { progress.step(); });
    });
    if (done)
        platform::ui().information(QString::fromUtf8(SpreadsheetDoneText));
}

// The handler captures this object, so it must outlive any use of the command.
void SpreadsheetExport::RegisterCommands()
{
    m_main.commands().add(u"mmiExportXLSClick"_s, [this] { mmiExportXLSClick(); });
}

} // namespace output
