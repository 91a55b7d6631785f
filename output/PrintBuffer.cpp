/*
 * Keeps a list of members per user in the table bufor_wydruku, shows it in a grid and prints it
 * through a report template. The commands that change the list run their SQL through
 * reg::runInOneTransaction and then reopen the dataset IBTWorkersPrint, so the grid shows what the
 * table holds. Grid model, commands and print share that one dataset, looked up by name in TdmFib.
 * For a print the detail datasets are tied to the buffer for a while instead of to their usual
 * masters. The menu reaches the commands through the names RegisterCommands enters in the
 * registry.
 */
#include "output/PrintBuffer.h"

#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "output/MainReport.h"
#include "platform/Dataset.h"
#include "platform/DatasetModel.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/GroupCommands.h"
#include "register/MemberList.h"
#include "register/TfmMain.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace output {

namespace {

using platform::Dataset;
using platform::SqlStatement;

// The grid's five columns and their titles.
const std::pair<const char*, const char*> BufferColumns[] = {
    {"NR_IDENT", "Nr"}, {"PESEL", "Pesel"}, {"IMIONA", "Imiona"}, {"NAZWISKO", "Nazwisko"}, {"IMIEOJCA", "Imię ojca"}};

// The member's details that follow the buffer during its print, instead of the member list.
const char* const BufferDetails[] = {"IBTDAdr",  "IBTKAdr",  "IBTCAdr",    "IBTPAdr",    "IBTUprawnienia", "IBTUbezp",
                                     "IBTSzkol", "IBTZawiesz", "IBTZasw", "IBTDebts", "IBTWplaty", "IBTPortalInfo"};

// The datasets of a buffer print in the order a template addresses them ("A" the buffer).
const char* const BufferReportDatasets[] = {"IBTWorkersPrint", "IBTDAdr",    "IBTKAdr",  "IBTCAdr", "IBTPAdr",
                                            "IBTUprawnienia",  "IBTWplaty",  "IBTUbezp", "IBTDebts", "IBTSzkol",
                                            "IBTZawiesz",      "IBTZasw",    "IBTPortalInfo"};

// For as long as it lives the details follow the buffer and the record event reads the buffer's
// member; then every link is as it was, the details re-read for the member list's member, whatever
// the run did.
class BufferLinks {
public:
    // Names that findDataset does not know are skipped, so m_links holds existing details only.
    // The re-read comes last because it has to see the new masters.
    BufferLinks(data::TdmFib& fib, Dataset& buffer, MainReport& report) : m_report(report)
    {
        for (const char* name : BufferDetails)
            if (Dataset* detail = fib.findDataset(QString::fromLatin1(name))) {
                // The old master is noted before setMaster replaces it; the destructor has no
                // other source for it.
                m_links.emplace_back(detail, detail->master());
                detail->setMaster(&buffer);
            }
        m_report.setScanMembers(&buffer);
        reread();
    }
    ~BufferLinks()
    {
        m_report.setScanMembers(nullptr);
        // The masters go back before the re-read, otherwise the details would be read for the
        // buffer's row once more.
        for (auto& [detail, master] : m_links)
            detail->setMaster(master);
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // By now the masters are back, and only the re-reading can be cut short.
        try {
            reread();
        } catch (...) {
        }
    }
    // A copy would put the links back a second time, possibly in the middle of a print.
    BufferLinks(const BufferLinks&) = delete;
    BufferLinks& operator=(const BufferLinks&) = delete;

private:
    void reread()
    {
        // Closed details stay closed; only those already open are read again for their present
        // master.
        for (auto& [detail, master] : m_links)
            if (detail->isActive())
                detail->refresh();
    }

    MainReport& m_report;
    // Each detail with the master it had before; neither is owned here.
    std::vector<std::pair<Dataset*, Dataset*>> m_links;
};

} // namespace

// The buffer's rows with the grid's titles; the column the buffer is sorted by has a bold title.
class PrintBufferModel : public platform::DatasetModel {
public:
    using DatasetModel::DatasetModel;

    // An index into BufferColumns, or -1 while no title is bold.
    int bold = -1;

    void setBold(int column)
    {
        // The whole header is announced, since the title losing its bold face changes as well as
        // the one gaining it. Without columns the last section would be -1, hence the test.
        bold = column;
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Sections beyond the table, the vertical header and other roles fall through to the base
        // class.
        if (orientation == Qt::Horizontal && section >= 0 && section < int(std::size(BufferColumns))) {
            if (role == Qt::DisplayRole)
                return QString::fromUtf8(BufferColumns[section].second);
            if (role == Qt::FontRole) {
                QFont font;
                font.setBold(section == bold);
                return font;
            }
        }
        return DatasetModel::headerData(section, orientation, role);
    }
};

// Builds one insert ... select, so the rows never travel through the program. The cast gives the
// bound login a type in the select list, where no column supplies one.
SqlStatement AddAllStatement(const reg::MemberQuery& selection, const QString& login)
{
    SqlStatement insert = SqlStatement::text(u"insert into bufor_wydruku (wrk_id, username) select "_s);
    // A distinct list is a set of rows of its own; a plain one is a row per member row and its joins.
    if (selection.distinct)
        return insert.append(u"m.WRK_ID, cast("_s)
            .bind(login)
            .append(u" as varchar(50)) from ("_s)
            .append(selection.unpagedStatement())
            .append(u") m"_s);
    // A member matched by two joined rows gives two buffer rows here. The table name cannot be a
    // bound value and goes into the text itself, which is why the caller turns away an empty
    // memberTable first.
    return insert.append(selection.memberTable + u".WRK_ID, cast("_s)
        .bind(login)
        .append(u" as varchar(50))"_s + selection.fromClause())
        .append(selection.where());
}

// If the grid or the dataset is missing, m_model stays null: boldColumn then gives -1 and title
// clicks do nothing.
PrintBuffer::PrintBuffer(reg::TfmMain& main, data::TdmFib& fib, MainReport& report, QObject* parent)
    : QObject(parent), m_main(main), m_fib(fib), m_report(report)
{
    QTableView* grid = m_main.dbgPrintBuffer;
    Dataset* dataset = m_fib.findDataset(u"IBTWorkersPrint"_s);
    if (!grid || !dataset)
        return;
    m_model = new PrintBufferModel(*dataset, grid);
    QStringList fields;
    for (const auto& column : BufferColumns)
        fields << QString::fromLatin1(column.first);
    m_model->setColumns(fields);
    // Has to come before the connection below: setModel gives the view a new selection model, and
    // a connection made earlier would not follow it.
    grid->setModel(m_model);
    // The grid's row and the dataset's current row follow each other.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [dataset](const QModelIndex& current) {
                // The comparison with the current row, here and in the handler below, stops the
                // two from calling each other endlessly.
                if (current.isValid() && dataset->isActive() && dataset->currentRow() != current.row())
                    dataset->moveTo(current.row());
            });
    connect(dataset, &Dataset::currentRowChanged, grid, [grid](int row) {
        if (grid->model() && row >= 0 && row < grid->model()->rowCount() && grid->currentIndex().row() != row)
            grid->selectRow(row);
    });
    // An exception must not pass from a slot into Qt's event loop, so it ends here as a message.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        try {
            dbgPrintBufferTitleClick(column);
        } catch (const std::exception& e) {
            platform::ui().error(platform::exceptionText(e));
        }
    });
}

// The menu commands ask this before they use buffer(), which returns a reference and so has no
// null to report a missing dataset with.
bool PrintBuffer::available() const
{
    return !m_main.IsNationalOffice() && m_fib.Connected() && m_fib.findDataset(u"IBTWorkersPrint"_s);
}

// Read anew at each call, so the statements and the dataset's USERNAME parameter follow the same
// login.
QString PrintBuffer::login() const
{
    return m_main.ConstIni.Login;
}

Dataset& PrintBuffer::buffer() const
{
    return m_fib.dataset(u"IBTWorkersPrint"_s);
}

int PrintBuffer::boldColumn() const
{
    return m_model ? m_model->bold : -1;
}

// The parameter is set before open so that the query runs for the present user. A negative
// position leaves the row where opening puts it; otherwise it is clamped to the rows left. With
// five rows and the last one (4) deleted, qMin(4, 3) selects row 3, the new last one; deleting row
// 1 stays on 1, the row that followed.
void PrintBuffer::reopen(int position)
{
    Dataset& rows = buffer();
    rows.setParam(u"USERNAME"_s, login());
    rows.close();
    rows.open();
    if (position >= 0) {
        // Everything is fetched first so that rowCount covers the whole buffer when the position
        // is clamped.
        rows.fetchAll();
        if (rows.rowCount() > 0)
            rows.moveTo(qMin(position, rows.rowCount() - 1));
    }
}

// Deletes by login alone, so the rows of other users stay.
void PrintBuffer::mmiPrintBufferClearClick()
{
    if (!available())
        return;
    reg::runInOneTransaction(
        m_fib.ibTransInsert(),
        {SqlStatement::text(u"delete from bufor_wydruku where username = "_s).bind(login())}, false);
    reopen(-1);
}

void PrintBuffer::mmiPrintBufferAddClick()
{
    if (!available())
        return;
    // Queues the member list's current row; without an open, filled list there is no WRK_ID to
    // take.
    Dataset& members = m_fib.dataset(u"IBTWorkers"_s);
    if (!members.isActive() || members.isEmpty())
        return;
    reg::runInOneTransaction(m_fib.ibTransInsert(),
                             {SqlStatement::text(u"insert into bufor_wydruku (wrk_id, username) values ("_s)
                                  .bind(members.value(u"WRK_ID"_s))
                                  .append(u", "_s)
                                  .bind(login())
                                  .append(u")"_s)},
                             false);
    reopen(-1);
}

void PrintBuffer::mmiPrintBufferAddAllClick()
{
    if (!available() || !m_main.memberList)
        return;
    Dataset& members = m_fib.dataset(u"IBTWorkers"_s);
    const reg::MemberQuery& query = m_main.memberList->currentQuery();
    if (!members.isActive() || members.isEmpty() || query.memberTable.isEmpty())
        return;
    platform::WaitCursor wait;
    // The whole selection, not only the page shown.
    const SqlStatement insert = AddAllStatement(query, login());
    // The destructor reopens the buffer even when the insert throws, and the insert's exception
    // still reaches the caller. Being declared after wait, it is destroyed first, so the wait
    // cursor lasts through the reopening.
    struct Reread {
        PrintBuffer& buffer;
        ~Reread()
        {
            try {
                buffer.reopen(-1);
            } catch (...) {
            }
        }
    } reread{*this};
    reg::runInOneTransaction(m_fib.ibTransInsert(), {insert}, false);
}

void PrintBuffer::mmiPrintBufferDelClick()
{
    if (!available())
        return;
    Dataset& rows = buffer();
    if (!rows.isActive() || rows.isEmpty())
        return;
    // Noted before the delete, because reopening loses the current row. The delete goes by member
    // and login, so a member queued twice leaves with both rows.
    const int position = rows.currentRow();
    reg::runInOneTransaction(m_fib.ibTransInsert(),
                             {SqlStatement::text(u"delete from bufor_wydruku where wrk_id = "_s)
                                  .bind(rows.value(u"WRK_ID"_s))
                                  .append(u" and username = "_s)
                                  .bind(login())},
                             false);
    reopen(position);
}

// The sort key can differ from the clicked column. A click on IMIONA (column 2) or NAZWISKO
// (column 3) sorts by NAZWISKO, then IMIONA; NR_IDENT sorts by SHORT_NR; the others sort by their
// own field. The bold title is the clicked one in each case.
void PrintBuffer::dbgPrintBufferTitleClick(int column)
{
    if (m_main.IsNationalOffice() || !m_model || column < 0 || column >= int(std::size(BufferColumns)))
        return;
    const QString field = QString::fromLatin1(BufferColumns[column].first);
    std::vector<Dataset::SortKey> keys;
    if (field == u"IMIONA" || field == u"NAZWISKO")
        keys = {{u"NAZWISKO"_s, true}, {u"IMIONA"_s, true}};
    else if (field == u"NR_IDENT")
        keys = {{u"SHORT_NR"_s, true}};
    else
        keys = {{field, true}};
    Dataset& rows = buffer();
    if (rows.isActive())
        rows.setSort(std::move(keys));
    m_model->setBold(column);
}

void PrintBuffer::mmiPrintBufferTemplateClick()
{
    if (!available())
        return;
    // An empty name ends the command before any link is changed.
    const QString file = m_report.chooseTemplate();
    if (file.isEmpty())
        return;
    Dataset& rows = buffer();
    std::vector<Dataset*> datasets;
    // A dataset that is not found keeps its place as a null: leaving it out would move the later
    // ones to other letters, IBTKAdr from third place to second, for example.
    for (const char* name : BufferReportDatasets)
        datasets.push_back(m_fib.findDataset(QString::fromLatin1(name)));
    // Declared first, so that the run is finished before the links go back.
    BufferLinks links(m_fib, rows, m_report);
    reg::TemplateReportRun run(m_report);
    m_report.RepRTF.SetInFile(file);
    m_report.setPlainReportMode(1);
    const data::ReportDataSetList list(datasets);
    m_report.RepRTF.ExecuteOpen(list.list(), 5);
    // An exception above skips this call, but the destructor of links still restores the masters.
    run.finish();
}

// The stored lambdas hold this object's pointer, so it has to live as long as the commands can be
// run. The title click is not registered, as it needs a column.
void PrintBuffer::RegisterCommands()
{
    reg::CommandRegistry& commands = m_main.commands();
    const std::pair<const char*, void (PrintBuffer::*)()> handlers[] = {
        {"mmiPrintBufferClearClick", &PrintBuffer::mmiPrintBufferClearClick},
        {"mmiPrintBufferAddClick", &PrintBuffer::mmiPrintBufferAddClick},
        {"mmiPrintBufferAddAllClick", &PrintBuffer::mmiPrintBufferAddAllClick},
        {"mmiPrintBufferDelClick", &PrintBuffer::mmiPrintBufferDelClick},
        {"mmiPrintBufferTemplateClick", &PrintBuffer::mmiPrintBufferTemplateClick},
    };
    for (const auto& [name, handler] : handlers)
        commands.add(QString::fromLatin1(name), [this, handler = handler] { (this->*handler)(); });
}

} // namespace output
