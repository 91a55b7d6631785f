/*
 * Runs the payments tab: it builds the controls, registers the commands behind them and shows the
 * regional or the national datasets, whichever office is active. Commands check the member and the
 * rights, then book through a Ledger or open a dialog, and afterwards the figures are reread
 * before the button states are worked out from them. Because detail rows can lag behind the member
 * list, the tab records for which member each dataset was read and holds back the buttons that
 * depend on stale figures. The constructor's order matters, since binding needs the built
 * controls. The commands refer to the tab, so its destructor takes them out of the registry.
 */
#include "finance/PaymentsTab.h"
#include "finance/PaymentsGrid.h"
#include "finance/TfmRaportKasowy.h"
#include "finance/TfmWplBank.h"

#include "app/Services.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace finance {

using platform::Dataset;

namespace {

// The captions hold Polish letters as UTF-8, which a Latin-1 conversion would garble.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Accepts null, so callers can pass the result of a failed dataset lookup straight in.
bool hasRows(const Dataset* d)
{
    return d && d->isActive() && !d->isEmpty();
}

bool canEdit(const Dataset* d)
{
    // A dataset that declares no table to write to counts as not editable, whatever its canUpdate
    // flag says.
    return d && d->isActive() && !d->declaration().tableName.isEmpty() && d->declaration().canUpdate;
}

bool canInsert(const Dataset* d)
{
    return d && d->isActive() && !d->declaration().tableName.isEmpty() && d->declaration().canInsert;
}

Money moneyOf(const Dataset* d, const QString& field)
{
    // No row and a null field both give zero, so a zero here does not prove that a balance was
    // read. Where that matters, callers also ask hasRows or readForShownMember.
    return hasRows(d) && !d->isNull(field) ? d->money(field) : Money();
}

QDate dateOf(const Dataset* d, const QString& field)
{
    return hasRows(d) ? d->value(field).toDate() : QDate();
}

// The payments tab's fixed layout: labels and their bound value label.
QLabel* valueLabel(const char* name, const char* colour, bool bold)
{
    auto* label = new QLabel;
    label->setObjectName(s(name));
    label->setMinimumWidth(110);
    QString style;
    // An empty colour adds no colour rule: "green" without bold gives "color: green;", and "" with
    // bold gives "font-weight: bold;".
    if (colour[0] != '\0')
        style += QStringLiteral("color: %1;").arg(s(colour));
    if (bold)
        style += QStringLiteral("font-weight: bold;");
    label->setStyleSheet(style);
    return label;
}

// The member of a member list's current row: his id, and his chamber where the list names one.
MemberKey memberKeyOf(const Dataset* members)
{
    if (!hasRows(members))
        return {};
    // The field is looked for before it is read because a list may lack it. The chamber is then
    // empty on both sides of the comparison in readForShownMember, and the id alone decides.
    return {members->value(QStringLiteral("WRK_ID")).toLongLong(),
            members->fieldIndex(QStringLiteral("RELV_ID")) >= 0 ? members->text(QStringLiteral("RELV_ID")) : QString()};
}

// A user with a role that grants neither everything nor the editing of payments.
bool lacksPaymentRights(const app::Role& role)
{
    return app::Lacks(role, QStringLiteral("WPLATY_E"));
}

} // namespace

PaymentsTab::PaymentsTab(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central, app::SessionState& session)
    : m_main(main), m_local(local), m_central(central), m_session(session), m_commands(main.commands()),
      m_binding(std::make_unique<platform::DataBinding>())
{
    // The select is kept as it was before any filter. ApplyPaymentsFilter starts from this copy
    // each time, otherwise the conditions of successive filters would pile up in the statement.
    if (m_central)
        m_centralPaymentsSelect = (*m_central)[QStringLiteral("OraWplaty")].selectSql();
    // build() comes first because bindToActiveOffice returns at once without a grid and finds the
    // value labels by name. Datasets opened before followStateInputs connects have no recorded
    // member, which readForShownMember allows for.
    build();
    registerCommands();
    bindToActiveOffice();
    followStateInputs();
}

// The registered functions capture this object, so they must go before it does. A command added in
// registerCommands has to be added to this list too.
PaymentsTab::~PaymentsTab()
{
    static const char* const commands[] = {
        "UpdatePaymentsTabState", "UpdateTransferRefundButtons", "ApplyPaymentsFilter", "cbWplRelvClick",
        "tsWplatyShow", "bbWplAddClick", "bbWplEditClick", "bbWplDelClick", "bbComputeClick", "bbWpisoweClick",
        "bbDlugClick", "RecalcLocalLimits", "RecalcDebts", "RecalcLocalLimitsAndDebts", "StoreMemberBalances",
        "RefreshBalances", "bbZwrotBuforClick", "BitBtn1Click", "bbSaldaDetClick", "bbKalkulatorWplatClick", "bbWplBankClick",
        "bbWczytajWyciagClick", "bbWplPrzekClick", "bbWplZwrotClick", "bbWplDetClick", "bbRaportKasowyClick",
    };
    for (const char* c : commands)
        m_commands.remove(s(c));
}

// True only when a central database was also given, so code under national() can use m_central
// without testing it for null.
bool PaymentsTab::national() const
{
    return m_session.IsNationalOffice() && m_central;
}

finance::Office PaymentsTab::office() const
{
    return national() ? finance::Office::National : finance::Office::Regional;
}

// The choice is made on each call, so a change of office takes effect at the next use. The result
// can be null, and callers have to test it.
Dataset* PaymentsTab::ds(const QString& localName, const QString& centralName) const
{
    return national() ? m_central->find(centralName) : m_local.findDataset(localName);
}

Dataset* PaymentsTab::members() const { return ds(QStringLiteral("IBTWorkers"), QStringLiteral("OraWorkers")); }
Dataset* PaymentsTab::payments() const { return ds(QStringLiteral("IBTWplaty"), QStringLiteral("OraWplaty")); }
// The balance the office books on: regional SALDO, national SALDO_NARV.
Dataset* PaymentsTab::balance() const { return ds(QStringLiteral("IBTSaldo"), QStringLiteral("OraSaldo")); }
Dataset* PaymentsTab::nationalBalance() const { return ds(QStringLiteral("IBTSaldoNarv"), QStringLiteral("OraSaldoNarv")); }
Dataset* PaymentsTab::balanceLessDue() const { return ds(QStringLiteral("FbSD"), QStringLiteral("OraSD")); }
Dataset* PaymentsTab::nationalBalanceLessDue() const { return ds(QStringLiteral("FbSDNarv"), QStringLiteral("OraSDNarv")); }

void PaymentsTab::build()
{
    // Without the page no control is made. Later methods therefore test dbgWplaty, cbWplRelv and
    // bbWpisowe before using them.
    QWidget* page = m_main.tabPage(QStringLiteral("tsWplaty"));
    if (!page)
        return;
    auto* group = new QGroupBox(QStringLiteral("Dokonane wpłaty"));
    group->setObjectName(QStringLiteral("gbWplaty"));
    dbgWplaty = NewPaymentsGrid();
    // Who last changed the payment, and the Insert key that adds one.
    connect(dbgWplaty, &QTableView::clicked, this, [this] { app::ShowModifiedByHint(*dbgWplaty, payments()); });
    // The widget context limits the shortcut to the time the grid itself has the focus, so Insert
    // keeps its usual meaning in other controls.
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), dbgWplaty, nullptr, nullptr, Qt::WidgetShortcut);
    connect(insert, &QShortcut::activated, this, [this] { m_main.runCommand(QStringLiteral("bbWplAddClick")); });

    QGridLayout* fields = NewPaymentFields();

    // Stores the new box in the member passed by reference. It listens to clicked rather than
    // toggled, so setting a box from code does not run the filter; the one command shared by the
    // four boxes reads them together.
    auto box = [this](QCheckBox*& member, const char* name, const char* caption, bool checked) {
        member = new QCheckBox(s(caption));
        member->setObjectName(s(name));
        member->setChecked(checked);
        connect(member, &QCheckBox::clicked, this, [this] { m_main.runCommand(QStringLiteral("cbWplRelvClick")); });
        return member;
    };
    auto* filters = new QGridLayout;
    filters->setSpacing(2);
    filters->addWidget(box(cbWplRelv, "cbWplRelv", "wpłaty RELV", true), 0, 0);
    filters->addWidget(box(cbWplNarv, "cbWplNarv", "wpłaty NARV", false), 1, 0);
    filters->addWidget(box(cbWplValid, "cbWplValid", "tylko ważne", true), 0, 1);
    filters->addWidget(box(cbWplSaldo, "cbWplSaldo", "bez operacji na saldzie", false), 1, 1);

    auto* balances = new QGridLayout;
    balances->setVerticalSpacing(1);
    // Each caption goes in the given column and its value in the next, so column 2 puts the value
    // in column 3. The names are the keys by which bindToActiveOffice finds the labels again.
    const struct {
        const char* caption;
        const char* name;
        const char* colour;
        bool bold;
        int row, column;
    } figures[] = {
        {"Nadpłata RELV:", "dbtNadplata", "green", false, 0, 0},      {"Niedopłata RELV:", "dbtNiedoplata", "red", false, 1, 0},
        {"Saldo RELV:", "dbtSaldo", "", true, 2, 0},                  {"Nadpłata NARV:", "dbtNadplataNarv", "green", false, 0, 2},
        {"Niedopłata NARV:", "dbtNiedoplataNarv", "red", false, 1, 2}, {"Saldo NARV:", "dbtSaldoNarv", "", true, 2, 2},
    };
    for (const auto& f : figures) {
        balances->addWidget(new QLabel(s(f.caption)), f.row, f.column);
        balances->addWidget(valueLabel(f.name, f.colour, f.bold), f.row, f.column + 1);
    }
    auto* groupButtons = new QVBoxLayout;
    groupButtons->setSpacing(2);
    groupButtons->addWidget(commandButton("bbWydrukKP", "Wydruk KP", "bbWydrukKPClick"));
    groupButtons->addWidget(commandButton("bbSaldaDet", "Kalkulator wpłat", "bbSaldaDetClick"));
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(filters);
    bottom->addSpacing(12);
    bottom->addLayout(balances);
    bottom->addStretch();
    bottom->addLayout(groupButtons);

    auto* inGroup = new QVBoxLayout(group);
    inGroup->setContentsMargins(4, 2, 4, 2);
    inGroup->setSpacing(3);
    inGroup->addWidget(dbgWplaty, 1);
    inGroup->addLayout(fields);
    inGroup->addLayout(bottom);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(commandButton("bbWplDet", "Widok szczegółowy", "bbWplDetClick"));
    column->addWidget(commandButton("bbWplAdd", "Dodawanie", "bbWplAddClick"));
    column->addWidget(commandButton("bbWplEdit", "Edycja", "bbWplEditClick"));
    column->addWidget(commandButton("bbWplDel", "Anulowanie", "bbWplDelClick"));
    column->addWidget(commandButton("bbWplPrzek", "Przeksięgowanie", "bbWplPrzekClick"));
    auto* refunds = new QHBoxLayout;
    refunds->addWidget(commandButton("bbWplZwrot", "Zwrot", "bbWplZwrotClick"));
    refunds->addWidget(commandButton("bbZwrotBufor", "Zwrot do bufora", "bbZwrotBuforClick"));
    column->addLayout(refunds);
    column->addWidget(commandButton("bbCompute", "Przelicz wpłaty", "bbComputeClick"));
    column->addWidget(commandButton("bbWplBank", "Wyciąg z banku", "bbWplBankClick"));
    column->addWidget(commandButton("bbRaportKasowy", "Raport kasowy", "bbRaportKasowyClick"));
    bbWpisowe = new QToolButton;
    bbWpisowe->setObjectName(QStringLiteral("bbWpisowe"));
    bbWpisowe->setText(QStringLiteral("W"));
    bbWpisowe->setToolTip(QStringLiteral("Pobierz wpisowe"));
    m_main.bindCommandControl(bbWpisowe, QStringLiteral("bbWpisoweClick"));
    connect(bbWpisowe, &QToolButton::clicked, this, [this] { m_main.runCommand(QStringLiteral("bbWpisoweClick")); });
    // Hidden until UpdatePaymentsTabState finds that the entry fee may be charged to the member
    // shown.
    bbWpisowe->setVisible(false);
    column->addWidget(bbWpisowe);
    column->addStretch();

    // A box layout already on the page is kept and added to. Any other kind is deleted first,
    // because a widget does not accept a second layout while it has one; with no layout at all the
    // delete does nothing.
    auto* layout = qobject_cast<QBoxLayout*>(page->layout());
    if (!layout) {
        delete page->layout();
        layout = new QHBoxLayout(page);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(group, 1);
    row->addLayout(column);
    layout->addLayout(row);
}

// The click hands over the command's name rather than a method, and the name is also tied to the
// button through bindCommandControl. The handler may therefore be added to or removed from the
// registry while the button exists.
QPushButton* PaymentsTab::commandButton(const char* name, const char* caption, const char* command)
{
    auto* button = new QPushButton(s(caption));
    button->setObjectName(s(name));
    const QString handler = s(command);
    m_main.bindCommandControl(button, handler);
    connect(button, &QPushButton::clicked, this, [this, handler] { m_main.runCommand(handler); });
    return button;
}

// Keeps a handler registered exactly as long as the window it opens is. For example,
// bbWplZwrotClick appears once "TfmZwrot" has been added, even if that happens after this tab was
// built, and goes again when the window's command is removed.
void PaymentsTab::openWhenRegistered(const QString& handler, const QString& window, std::function<void()> run)
{
    const auto sync = [this, handler, window, run] {
        if (m_commands.has(window))
            m_commands.add(handler, run);
        else
            m_commands.remove(handler);
    };
    // Reacting to the window's own name alone matters: sync() itself changes the registry, and
    // answering those changes as well would make it call itself again.
    connect(&m_commands, &reg::CommandRegistry::changed, this, [sync, window](const QString& command) {
        if (command == window)
            sync();
    });
    // Covers a window that was registered before this call, for which no further change would be
    // announced.
    sync();
}

void PaymentsTab::registerCommands()
{
    // Wraps a method without arguments as a command. The parameter's type also picks the right
    // ApplyPaymentsFilter, which has a second form taking a filter.
    const auto add = [this](const char* name, void (PaymentsTab::*method)()) {
        m_commands.add(s(name), [this, method] { (this->*method)(); });
    };
    add("UpdatePaymentsTabState", &PaymentsTab::UpdatePaymentsTabState);
    add("UpdateTransferRefundButtons", &PaymentsTab::UpdateTransferRefundButtons);
    add("ApplyPaymentsFilter", &PaymentsTab::ApplyPaymentsFilter);
    add("cbWplRelvClick", &PaymentsTab::ApplyPaymentsFilter);
    add("tsWplatyShow", &PaymentsTab::tsWplatyShow);
    add("bbWplAddClick", &PaymentsTab::bbWplAddClick);
    add("bbWplEditClick", &PaymentsTab::bbWplEditClick);
    add("bbWplDelClick", &PaymentsTab::bbWplDelClick);
    add("bbComputeClick", &PaymentsTab::bbComputeClick);
    add("bbWpisoweClick", &PaymentsTab::bbWpisoweClick);
    add("bbDlugClick", &PaymentsTab::bbDlugClick);
    add("RecalcLocalLimits", &PaymentsTab::RecalcLocalLimits);
    add("RecalcDebts", &PaymentsTab::RecalcDebts);
    add("RecalcLocalLimitsAndDebts", &PaymentsTab::RecalcLocalLimitsAndDebts);
    add("StoreMemberBalances", &PaymentsTab::StoreMemberBalances);
    add("RefreshBalances", &PaymentsTab::RefreshBalances);

    // The windows later parts of the program supply.
    const auto open = [this](const char* window) { return [this, window] { m_commands.run(s(window)); }; };
    // What the statement window allocated or booked may be the current member's: his balances and
    // payments are read again when it closes.
    const auto statements = [this] {
        m_commands.run(QStringLiteral("TfmWplBank"));
        afterPaymentChange();
    };
    // Both commands open the same statement window and share the rereading that follows it.
    openWhenRegistered(QStringLiteral("bbWplBankClick"), QStringLiteral("TfmWplBank"), statements);
    openWhenRegistered(QStringLiteral("bbWczytajWyciagClick"), QStringLiteral("TfmWplBank"), statements);
    openWhenRegistered(QStringLiteral("bbWplPrzekClick"), QStringLiteral("TfmPrzeksiegowanie"), open("TfmPrzeksiegowanie"));
    openWhenRegistered(QStringLiteral("bbWplZwrotClick"), QStringLiteral("TfmZwrot"), open("TfmZwrot"));
    openWhenRegistered(QStringLiteral("bbWplDetClick"), QStringLiteral("TfmWplDet"), open("TfmWplDet"));
    openWhenRegistered(QStringLiteral("bbRaportKasowyClick"), QStringLiteral("TfmRaportKasowy"), open("TfmRaportKasowy"));
    openWhenRegistered(QStringLiteral("bbKalkulatorWplatClick"), QStringLiteral("TfmSaldoDet"), [this] {
        // The general calculator: no member.
        m_generalCalculator = true;
        // calculatorMember() answers with an empty member while the flag is set, which is how the
        // one calculator window serves both uses.
        m_commands.run(QStringLiteral("TfmSaldoDet"));
        // The flag has to be lowered again, or bbSaldaDetClick, which runs the same window, would
        // also open it without a member.
        m_generalCalculator = false;
    });
    openWhenRegistered(QStringLiteral("bbSaldaDetClick"), QStringLiteral("TfmSaldoDet"), [this] { bbSaldaDetClick(); });
    openWhenRegistered(QStringLiteral("bbZwrotBuforClick"), QStringLiteral("TfmZwrotBufor"), [this] { bbZwrotBuforClick(); });
    openWhenRegistered(QStringLiteral("BitBtn1Click"), QStringLiteral("TfmWplBuforEdit"), [this] { BitBtn1Click(); });
}

// Called from the constructor, when the tab is shown and before each state computation, so the
// controls follow a change of office without a separate notice.
void PaymentsTab::bindToActiveOffice()
{
    if (!dbgWplaty)
        return;
    const bool central = national();
    // Nothing is done while the office is unchanged and the grid is bound. Asking for the grid's
    // dataset as well makes the very first call, or one after a missing dataset, go on to bind.
    if (m_boundCentral == central && m_binding->datasetOf(dbgWplaty))
        return;
    m_boundCentral = central;
    const auto find = [this](const char* name) { return m_main.findChild<QWidget*>(s(name)); };
    Dataset* p = payments();
    if (!p)
        return;
    BindPaymentsGrid(*m_binding, dbgWplaty, *p, QStringLiteral("Wplata na"));
    BindPaymentFields(*m_binding, m_main, *p);
    const struct {
        const char* label;
        Dataset* dataset;
        const char* field;
    } figures[] = {
        {"dbtNadplata", balance(), "KWOTA"},
        {"dbtNiedoplata", balanceLessDue(), "NIEDOPLATA"},
        {"dbtSaldo", balanceLessDue(), "SALDO"},
        {"dbtNadplataNarv", nationalBalance(), "KWOTA"},
        {"dbtNiedoplataNarv", nationalBalanceLessDue(), "NIEDOPLATA"},
        {"dbtSaldoNarv", nationalBalanceLessDue(), "SALDO"},
    };
    // The old binding is dropped even when the office has no such dataset, so a label cannot go on
    // following the other office's figure.
    for (const auto& f : figures) {
        auto* label = qobject_cast<QLabel*>(find(f.label));
        m_binding->unbind(label);
        if (f.dataset)
            m_binding->bindLabel(label, *f.dataset, s(f.field));
    }
    // The dataset just bound has to be brought in line with the check boxes, which may have
    // changed while the other office was shown.
    ApplyPaymentsFilter();
}

MemberKey PaymentsTab::currentMember() const
{
    const Dataset* m = members();
    if (!hasRows(m))
        return {};
    // The chamber is filled in nationally only; regionally it stays empty. Code that needs a
    // regional chamber takes it from the session, as calculatorMember does.
    return {m->value(QStringLiteral("WRK_ID")).toLongLong(),
            national() ? m->text(QStringLiteral("RELV_ID")) : QString()};
}

QString PaymentsTab::CurrentMemberNumber() const
{
    const Dataset* m = members();
    return hasRows(m) ? m->text(QStringLiteral("NR_IDENT")) : QString();
}

platform::Transaction& PaymentsTab::ledgerTransaction() const
{
    // Regional bookings go through the insert transaction, apart from the ibTrans() that this
    // class uses for its own queries.
    return national() ? m_central->dbBud().transaction(data::Tdb::SessionName()) : m_local.ibTransInsert();
}

Ledger PaymentsTab::ledger() const
{
    // A Ledger is made for each use, so it matches the office active at that moment. The access
    // code "x" marks the national office's rows, and a regional office uses its own RELV_ID_.
    return Ledger(ledgerTransaction(), office(), national() ? QStringLiteral("x") : m_session.system.RELV_ID_);
}

// Gathers what a dialog needs into one value, taken when the command runs. The transaction inside
// is a pointer to the office's own, not a copy, so it has to stay alive as long as the dialog.
MemberAccount PaymentsTab::account() const
{
    MemberAccount a;
    a.office = office();
    a.transaction = &ledgerTransaction();
    a.ownAccess = national() ? QStringLiteral("x") : m_session.system.RELV_ID_;
    a.member = currentMember();
    const Dataset* m = members();
    a.virtualAccount = hasRows(m) && m->fieldIndex(QStringLiteral("KONTO_OK")) >= 0 ? m->text(QStringLiteral("KONTO_OK"))
                                                                                      : QString();
    // The row is read again first, so that the dialog opens with the balance as the database has
    // it now, not as it was when the member was selected.
    Dataset* b = national() ? nationalBalance() : balance();
    if (b && b->isActive())
        b->refreshCurrentRow();
    a.balance = moneyOf(b, QStringLiteral("KWOTA"));
    if (Dataset* kinds = national() ? m_central->find(QStringLiteral("DT_WPL_RODZAJ_CB"))
                                    : m_local.findDataset(QStringLiteral("DT_WPL_RODZAJ_CB"))) {
        if (!kinds->isActive())
            kinds->open();
        // The loop below goes by rowCount(), so the rows are fetched to the end before it starts;
        // otherwise the kinds offered could be incomplete.
        kinds->fetchAll();
        const int code = kinds->fieldIndex(QStringLiteral("KOD")), text = kinds->fieldIndex(QStringLiteral("RODZAJ"));
        for (int row = 0; row < kinds->rowCount(); ++row)
            a.kinds.emplace_back(kinds->valueAt(row, code).toInt(), kinds->valueAt(row, text).toString());
    }
    a.accountList = m_main.Const.PaymentAccountList;
    a.fees = SessionFees(m_session);
    a.cashDesk = m_session.settings.WplKasa != 0;
    a.today = QDate::currentDate();
    return a;
}

// Refreshes an open dataset and opens a closed one, unless its master is closed, in which case
// there is no member to read for. Null entries are skipped, so lookups can be passed in unchecked.
void PaymentsTab::reread(std::initializer_list<Dataset*> datasets)
{
    for (Dataset* d : datasets) {
        if (!d)
            continue;
        if (d->isActive())
            d->refresh();
        else if (!d->master() || d->master()->isActive())
            d->open();
        // A detail reread may still be waiting for the scrolling to stop. It is carried out now,
        // because callers use the figures on their next line.
        d->flushPendingReread();
    }
}

// ---- state

std::vector<Dataset*> PaymentsTab::stateInputs() const
{
    return {payments(), balance(), nationalBalance(), balanceLessDue(), nationalBalanceLessDue()};
}

// Connects the datasets of both offices, not just the active one's, so the records are already
// right when the office changes.
void PaymentsTab::followStateInputs()
{
    std::vector<Dataset*> inputs;
    for (const char* name : {"IBTWplaty", "IBTSaldo", "IBTSaldoNarv", "FbSD", "FbSDNarv"})
        inputs.push_back(m_local.findDataset(s(name)));
    if (m_central)
        for (const char* name : {"OraWplaty", "OraSaldo", "OraSaldoNarv", "OraSD", "OraSDNarv"})
            inputs.push_back(m_central->find(s(name)));
    for (Dataset* d : inputs) {
        if (!d)
            continue;
        // Rows are read for the member current in the list at that moment.
        connect(d, &Dataset::opened, this, [this, d] { m_readFor.insert(d, memberKeyOf(d->master())); });
        // Once closed, a dataset holds nobody's rows, so its record must not vouch for them later.
        connect(d, &Dataset::closed, this, [this, d] { m_readFor.remove(d); });
    }
}

// The member list's current row moves before its details read the new member's rows (at once
// after the move, or once the scrolling stops): until then they hold the previous member's.
bool PaymentsTab::readForShownMember(const Dataset* d) const
{
    if (!d || !d->isActive())
        return false;
    const auto read = m_readFor.constFind(d);
    // No record means that the dataset was opened before followStateInputs connected to it. Its
    // rows are then taken as current unless a reread is still waiting.
    if (read == m_readFor.cend())
        return !d->hasPendingReread();
    const MemberKey shown = memberKeyOf(d->master());
    // Id and chamber must both agree. If the rows were read for member 15 and the list has moved
    // to 16, the answer is false until the dataset opens again and 16 is recorded.
    return read->wrkId == shown.wrkId && read->chamber == shown.chamber;
}

// Collects the inputs and leaves the rules to ComputePaymentsTabState. The office is bound first,
// because the datasets read below depend on it.
PaymentsTabState PaymentsTab::currentState()
{
    bindToActiveOffice();
    PaymentsTabInput in;
    in.national = national();
    const Dataset* p = payments();
    // While the payments still belong to the previous member they count as none, so edit and print
    // are not judged by someone else's row.
    in.hasPayments = hasRows(p) && readForShownMember(p);
    if (in.hasPayments) {
        in.access = p->text(QStringLiteral("DOSTEP"));
        in.kind = p->value(QStringLiteral("RODZAJ")).toInt();
        in.valid = p->text(QStringLiteral("VALID"));
        in.statement = p->text(QStringLiteral("WYCIAG"));
    }
    // Rights, member state and the entry fee rule are looked at regionally only; nationally these
    // inputs keep their defaults.
    if (!in.national) {
        in.lacksRights = lacksPaymentRights(m_session.role);
        const Dataset* m = members();
        in.memberState = hasRows(m) ? m->value(QStringLiteral("STAN")).toInt() : 0;
        in.memberId = currentMember().wrkId;
        in.nextYearFeesFlag = m_session.NextYearFeesLower;
        if (const Dataset* system = m_local.findDataset(QStringLiteral("DT_SYSTEM")); hasRows(system))
            in.paymentsRequired = system->value(QStringLiteral("WPLATY_KONIECZNE")).toInt() == 1;
        // A count of 1 stands for "already charged" and keeps the button hidden. Waiting for both
        // balances also spares the count query and the four fee lookups while the user scrolls
        // through members.
        if (EntryFeeRuleApplies(in) && !(readForShownMember(balance()) && readForShownMember(nationalBalance()))) {
            in.validEntryFees = 1; // the balances of the member shown are not read yet: the button stays hidden
        } else if (EntryFeeRuleApplies(in)) {
            try {
                in.validEntryFees = m_local.ibTrans()
                                        .queryValue(QStringLiteral("select count(*) from wplaty_all where rodzaj=1 and "
                                                                   "wrk_id = :WRK_ID and valid='1'"),
                                                    {{QStringLiteral("WRK_ID"), in.memberId}})
                                        .toInt();
                // The fees compared are those of the year after the computer's current date, so in
                // 2025 the rows for 2026 are read.
                const int next = QDate::currentDate().year() + 1;
                in.nextRelv = GetFeeForYear(m_local.ibdGalmo, QStringLiteral("skladki_relv"), next);
                in.nextNarv = GetFeeForYear(m_local.ibdGalmo, QStringLiteral("skladki_narv"), next);
                in.nextEntry = GetFeeForYear(m_local.ibdGalmo, QStringLiteral("skladki_wpisowe"), next);
                in.nextInsurance = GetFeeForYear(m_local.ibdGalmo, QStringLiteral("skladki_ubezp"), next);
            } catch (const std::exception&) {
                in.validEntryFees = 1; // unknown: the button stays hidden
            }
            in.balance = moneyOf(balance(), QStringLiteral("KWOTA"));
            in.nationalBalance = moneyOf(nationalBalance(), QStringLiteral("KWOTA"));
        }
    }
    return ComputePaymentsTabState(in);
}

void PaymentsTab::UpdatePaymentsTabState()
{
    const PaymentsTabState state = currentState();
    // This tests whether a ruling is present, not whether it is true. If one is present, it sets
    // the seven buttons alike, and a present "false" disables them; without one only edit and
    // cancel are set here.
    if (state.paymentCommands) {
        for (const char* name : {"bbWplAdd", "bbWplEdit", "bbWplDel", "bbWplPrzek", "bbWplZwrot", "bbCompute", "bbWplBank"})
            m_main.setControlEnabled(s(name), *state.paymentCommands);
    } else {
        m_main.setControlEnabled(QStringLiteral("bbWplEdit"), state.edit);
        m_main.setControlEnabled(QStringLiteral("bbWplDel"), state.edit);
    }
    m_main.setControlEnabled(QStringLiteral("bbWydrukKP"), state.printReceipt);
    if (bbWpisowe) {
        m_main.setControlEnabled(QStringLiteral("bbWpisowe"), state.entryFee);
        bbWpisowe->setVisible(state.entryFee);
    }
}

// Sets two of the buttons that UpdatePaymentsTabState may also set, so where both are called this
// one comes second and has the last word.
void PaymentsTab::UpdateTransferRefundButtons()
{
    TransferRefundInput in;
    in.national = national();
    // The role is asked about regionally only, as in currentState().
    in.lacksRights = !in.national && lacksPaymentRights(m_session.role);
    const Dataset* b = in.national ? nationalBalance() : balance();
    const Dataset* lessDue = in.national ? nationalBalanceLessDue() : balanceLessDue();
    // Both figures must be the member's shown: until they are read, both commands wait disabled.
    in.hasBalanceRow = hasRows(b) && readForShownMember(b) && readForShownMember(lessDue);
    in.balance = moneyOf(b, QStringLiteral("KWOTA"));
    in.balanceLessUnderpayment = moneyOf(lessDue, QStringLiteral("SALDO"));
    // A missing figure arrives as zero, so hasBalanceRow is what tells the rule an unread balance
    // from an empty one.
    const bool enabled = TransferRefundEnabled(in);
    // A transfer moves regional balances of the local register, which the national office does not keep.
    m_main.setControlEnabled(QStringLiteral("bbWplPrzek"), enabled && !in.national);
    m_main.setControlEnabled(QStringLiteral("bbWplZwrot"), enabled);
}

void PaymentsTab::ApplyPaymentsFilter()
{
    if (!cbWplRelv)
        return;
    ApplyPaymentsFilter(
        PaymentsFilter{cbWplRelv->isChecked(), cbWplNarv->isChecked(), cbWplValid->isChecked(), cbWplSaldo->isChecked()});
}

void PaymentsTab::ApplyPaymentsFilter(const PaymentsFilter& f)
{
    if (national()) {
        Dataset& p = (*m_central)[QStringLiteral("OraWplaty")];
        QString sql = m_centralPaymentsSelect;
        // The condition has to come before the sorting: "... where a order by b" becomes "...
        // where a and (filter) order by b". Without an order clause it goes at the end. The select
        // must already have a where clause for the "and" to fit.
        const qsizetype order = sql.lastIndexOf(QStringLiteral(" order by"), -1, Qt::CaseInsensitive);
        sql.insert(order < 0 ? sql.size() : order, QStringLiteral(" and (") + PaymentsFilterSql(f) + u')');
        // Noted before the statement is replaced, so that a dataset which was closed is given the
        // new select without being opened here.
        const bool active = p.isActive();
        p.setSelectSql(sql, true);
        if (active)
            p.refresh();
        return;
    }
    if (Dataset* p = m_local.findDataset(QStringLiteral("IBTWplaty"))) {
        // Regionally the rows are filtered in memory, without a new query. The filter is captured
        // by value because the dataset goes on using it after this call has returned.
        p->setFilter([f](const platform::RowRef& row) {
            return PaymentsFilterAccepts(f, row.value(QStringLiteral("DOSTEP")), row.value(QStringLiteral("VALID")),
                                         row.value(QStringLiteral("RODZAJ")));
        });
    }
}

void PaymentsTab::tsWplatyShow()
{
    bindToActiveOffice();
    // The national datasets are reread on each showing, but only with a live connection; without
    // one the tab shows what it already has. The button states come last because they depend on
    // these figures.
    if (national() && m_central->Connected()) {
        platform::WaitCursor wait;
        for (const char* name : {"OraWplaty", "OraWplaty_", "OraSaldo", "OraSaldoNarv", "OraLocalLimits", "OraSD", "OraSDNarv"})
            reread({m_central->find(s(name))});
    }
    UpdatePaymentsTabState();
    UpdateTransferRefundButtons();
}

// ---- balances

void PaymentsTab::StoreMemberBalances()
{
    const MemberKey member = currentMember();
    if (member.wrkId == 0)
        return;
    platform::WaitCursor wait;
    // What gets stored are the figures just read from the database, not those left on the screen
    // from before the booking.
    reread({balance(), nationalBalance(), balanceLessDue(), nationalBalanceLessDue()});
    MemberBalances f;
    f.balanceLessDue = moneyOf(balanceLessDue(), QStringLiteral("SALDO"));
    f.nationalBalanceLessDue = moneyOf(nationalBalanceLessDue(), QStringLiteral("SALDO"));
    f.underpayment = moneyOf(balanceLessDue(), QStringLiteral("NIEDOPLATA"));
    f.nationalUnderpayment = moneyOf(nationalBalanceLessDue(), QStringLiteral("NIEDOPLATA"));
    // The overpayment is the plain balance KWOTA, whereas the figures less due and the
    // underpayments come from the SALDO and NIEDOPLATA fields of the other two datasets.
    f.overpayment = moneyOf(balance(), QStringLiteral("KWOTA"));
    f.nationalOverpayment = moneyOf(nationalBalance(), QStringLiteral("KWOTA"));
    // The namespace is written out because the bare name would find this method, not the free
    // function that does the writing. The Recalc methods below do the same.
    finance::StoreMemberBalances(ledgerTransaction(), office(), member, f);
}

namespace {

// Runs a recomputation over all members, which is undone whole on failure: when a member's row was
// held by another desk past the bound, its error says that nothing was stored.
void recomputeAll(const std::function<void()>& run)
{
    platform::WaitCursor wait;
    try {
        run();
    } catch (const platform::DbError& e) {
        // Other database errors pass through unchanged. For a lock timeout just the message is
        // replaced, and the rest of the error's information is kept for whoever handles it.
        if (!e.lockTimedOut())
            throw;
        platform::DbErrorInfo info = e.info();
        info.message = platform::wholeRunHeldText();
        throw platform::DbError(info);
    }
}

} // namespace

void PaymentsTab::RecalcLocalLimits()
{
    // The transaction and the office are looked up when the run starts, inside the wait cursor and
    // the error handling of recomputeAll.
    recomputeAll([this] { finance::RecalcLocalLimits(ledgerTransaction(), office()); });
}

void PaymentsTab::RecalcDebts()
{
    recomputeAll([this] { finance::RecalcDebts(ledgerTransaction(), office()); });
}

void PaymentsTab::RecalcLocalLimitsAndDebts()
{
    recomputeAll([this] { finance::RecalcLocalLimitsAndDebts(ledgerTransaction(), office()); });
}

void PaymentsTab::RefreshBalances()
{
    // An invalid date asks for the database's own day.
    ReadBalancesForDay(QDate());
}

// Every figure of the tab is read again together, so that none is of an earlier moment than the
// others: the balances, the underpayments (for `day`, or the database's own day), the payments and
// the member's row.
void PaymentsTab::ReadBalancesForDay(const QDate& day)
{
    Dataset* due[] = {balanceLessDue(), nationalBalanceLessDue()};
    // The day has to be set before the reread, since it is a parameter of the two queries that
    // work out what is due.
    if (day.isValid())
        for (Dataset* d : due)
            if (d)
                d->setParam(QStringLiteral("NA_DZIEN"), day);
    // readShownFigures catches failed reads, so the resetting of the day below is reached even
    // when one of these datasets could not be read.
    readShownFigures([&] {
        reread({balance(), nationalBalance(), payments(), due[0], due[1]});
        if (national())
            reread({m_central->find(QStringLiteral("OraWplaty_"))});
        // The member's row is refreshed as well because a booking can change more than the
        // balances; bbWplAddClick takes the validity dates from it afterwards.
        if (Dataset* m = members(); hasRows(m))
            m->refreshCurrentRow();
    });
    // Later reads are for the database's own day again.
    if (day.isValid())
        for (Dataset* d : due)
            if (d)
                d->setParam(QStringLiteral("NA_DZIEN"), QVariant());
}

void PaymentsTab::readShownFigures(const std::function<void()>& read)
{
    // The cursor lasts for the whole method, including the time a warning about a lock is open.
    platform::WaitCursor wait;
    try {
        read();
    } catch (const platform::DbError& e) {
        // What the tab shows is re-read again on the next move; nothing is lost here. A wait for
        // another desk that ran out is told, not swallowed: the figures shown may be old.
        if (e.lockTimedOut())
            platform::ui().warning(e.message());
    } catch (const std::exception&) {
        // As above.
    }
}

Money PaymentsTab::GetRegionalBalance()
{
    // Returns the figure last read, less what is due, without asking the database again. It is
    // zero when there is no row.
    return moneyOf(balanceLessDue(), QStringLiteral("SALDO"));
}

Money PaymentsTab::GetNationalBalance()
{
    return moneyOf(nationalBalanceLessDue(), QStringLiteral("SALDO"));
}

// The order is needed: the button rules look at the balances and the current payment, so these are
// reread first.
void PaymentsTab::afterPaymentChange()
{
    RefreshBalances();
    UpdatePaymentsTabState();
    UpdateTransferRefundButtons();
}

// ---- commands

void PaymentsTab::bbWplAddClick()
{
    const Dataset* m = members();
    if (!hasRows(m))
        return;
    if (national()) {
        // Nationally the right to insert is judged by OraWplaty_, the national table's own
        // dataset, not by the OraWplaty list that the grid shows.
        if (!canInsert(m_central->find(QStringLiteral("OraWplaty_"))))
            return;
    } else {
        // The insurance list is opened where it is first needed.
        m_local.EnsureOpen({QStringLiteral("IBTUbezp")});
        // A regional payment requires more than the right to add a payment: the member's row must
        // be editable and the insurance list must accept new rows.
        if (!canInsert(payments()) || !canEdit(m) || !canInsert(m_local.findDataset(QStringLiteral("IBTUbezp"))))
            return;
    }
    TfmWplAdd dialog(account(), &m_main);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted)
        return;
    afterPaymentChange();
    // The hook is optional. It runs after the reread, so it gets the member's state and validity
    // dates as they are after the booking, and a missing date reaches it as an invalid QDate.
    if (!national() && m_addCertificateRecord) {
        const Dataset* w = members();
        m_addCertificateRecord(currentMember().wrkId, w->value(QStringLiteral("STAN")).toInt(),
                               dateOf(w, QStringLiteral("DATAWAZNOSCI")), dateOf(w, QStringLiteral("DATAWAZNOSCI_OD")),
                               dateOf(w, QStringLiteral("DATAWAZNOSCI_UBEZP")),
                               dateOf(w, QStringLiteral("DATAWAZNOSCI_UBEZP_OD")));
    }
}

PaymentEntry PaymentsTab::currentPaymentEntry() const
{
    const Dataset* p = payments();
    // Without a current payment the entry is a default one, so callers need not check first.
    return hasRows(p) ? PaymentEntryOf(*p) : PaymentEntry();
}

void PaymentsTab::bbWplEditClick()
{
    Dataset* p = payments();
    if (!hasRows(p) || !hasRows(members()))
        return;
    if (national() ? !canEdit(m_central->find(QStringLiteral("OraWplaty_"))) : (!canEdit(p) || !canEdit(members())))
        return;
    // ID and access code are copied before the dialog opens, because the rereading afterwards may
    // move the list to another row.
    const qint64 id = p->value(QStringLiteral("ID")).toLongLong();
    const QString access = p->text(QStringLiteral("DOSTEP"));
    // The list can show other offices' payments, but an office may change only those that carry
    // its own code, "x" for the national one.
    if (access != (national() ? QStringLiteral("x") : m_session.system.RELV_ID_)) {
        platform::ui().warning(Ledger::NotEditableText());
        return;
    }
    TfmWplEdit dialog(account(), id, currentPaymentEntry(), &m_main);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted) {
        // What another desk did to the payment is shown.
        if (dialog.otherDeskChanged())
            afterPaymentChange();
        return;
    }
    afterPaymentChange();
    // The edited row is made current again by ID and DOSTEP together, as the list mixes rows of
    // several owners. A row that cannot be found is reported in the national office only.
    if (Dataset* list = payments(); list && !list->locate(QStringLiteral("ID;DOSTEP"), {id, access}) && national())
        platform::ui().warning(Ledger::NotEditableText());
}

void PaymentsTab::bbWplDelClick()
{
    Dataset* p = payments();
    const bool central = national();
    if (!central && (!canEdit(p) || !canEdit(members())))
        return;
    // Nationally only a payment of the national table can be cancelled: without one the question
    // is not asked, and the figures are stored and read again as after a "no".
    bool cancellable = hasRows(p);
    if (central) {
        Dataset* own = m_central->find(QStringLiteral("OraWplaty_"));
        // The national dataset may not have been opened yet, and a closed one would look as if
        // there were nothing to cancel.
        if (own && !own->isActive())
            reread({own});
        cancellable = cancellable && hasRows(own);
    }
    if (cancellable && platform::ui().askYesNo(CancelQuestionText())) {
        try {
            ledger().Cancel(currentMember(), p->value(QStringLiteral("ID")).toLongLong());
        } catch (const std::exception& e) {
            // Two kinds of error are expected refusals and are shown as warnings. Regionally any
            // other error goes on to the caller, while nationally each failure ends in a warning
            // here.
            const bool guard = dynamic_cast<const app::ExSynchroDB*>(&e) || dynamic_cast<const LedgerRefusal*>(&e);
            if (!guard && !central)
                throw; // the transaction is rolled back: the main window reports the failure
            platform::ui().warning(BookingFailureText(e, CancelFailureText()));
            // Nationally a failure stops the command. Regionally a refusal goes on to the steps
            // below, so the stored and the shown figures are brought up to date all the same.
            if (central)
                return;
        }
    }
    // Reached after a cancellation and also after a "no". StoreMemberBalances comes first, as it
    // writes the figures that the member's row, reread next, may show.
    StoreMemberBalances();
    RefreshBalances();
    UpdatePaymentsTabState();
    UpdateTransferRefundButtons();
}

void PaymentsTab::bbComputeClick()
{
    const bool central = national();
    // Nothing to recompute without a member (nationally there would be no balance row to write).
    if (!hasRows(members()) || (!central && !hasRows(payments())))
        return;
    try {
        platform::WaitCursor wait;
        // The handlers below go from the specific to the general. In each of them the regional
        // figures are reread before a warning, and the national ones are left as shown.
        ledger().Recompute(currentMember());
    } catch (const app::ExSynchroDB& e) {
        if (!central)
            RefreshBalances();
        platform::ui().warning(e.Message());
        return;
    } catch (const platform::DbError& e) {
        // Another desk held the balance row past the bound: nothing was recomputed, and the clerk
        // is told so in both offices, rather than with the general failure text.
        if (!e.lockTimedOut() && !central)
            throw;
        // Here the error is either a lock timeout, in any office, or another database failure in
        // the national one; other regional failures were thrown on above.
        if (!central)
            RefreshBalances();
        platform::ui().warning(e.lockTimedOut() ? e.message() : TfmWplAdd::FailureText());
        return;
    } catch (const std::exception&) {
        if (!central)
            throw;
        platform::ui().warning(TfmWplAdd::FailureText());
        return;
    }
    // Reached after a successful run only, since each handler above returns or throws.
    StoreMemberBalances();
    RefreshBalances();
}

void PaymentsTab::bbWpisoweClick()
{
    if (national() || !hasRows(members()))
        return;
    // The button may have been pressed for a member shown before: the rule is asked again for the
    // member current now, on his own balances, and without it nothing is booked.
    for (Dataset* d : stateInputs())
        if (d)
            d->flushPendingReread();
    // The state computation needs the rereads forced just above, as it keeps the button hidden
    // while balances are unread. If the rule no longer holds, the button is updated and nothing is
    // booked.
    if (!currentState().entryFee) {
        UpdatePaymentsTabState();
        return;
    }
    // The charge is this year's entry fee: without its row nothing is booked, rather than 0.
    if (!m_session.FeeEntryDefined) {
        platform::ui().warning(app::MissingFeesMessage(m_session.FeesYear));
        return;
    }
    PaymentEntry e;
    // Kind 1 is the entry fee, the kind that currentState() counts, so a valid booking keeps the
    // button from being offered again.
    e.kind = 1;
    e.amount = Money::fromZloty(m_session.FeeEntry);
    e.paidOn = platform::dayStart(QDate::currentDate());
    e.periodFrom = e.periodTo = EmptyPaymentDate();
    try {
        // The entry keeps a positive amount and the sign is in the last argument: a fee of 50 zł
        // is written as 50 and moves the balance by -50.
        ledger().Book(currentMember(), e, -e.amount);
    } catch (const std::exception& failure) {
        RefreshBalances();
        platform::ui().warning(BookingFailureText(failure, TfmWplAdd::FailureText()));
        return;
    }
    afterPaymentChange();
}

void PaymentsTab::bbDlugClick()
{
    const Dataset* m = m_local.findDataset(QStringLiteral("IBTWorkers"));
    if (national() || !hasRows(m))
        return;
    // Only a struck-off member's debt is collected, whatever member the button was shown for.
    if (const int state = m->value(QStringLiteral("STAN")).toInt(); state < 5 || state > 8)
        return;
    const MemberKey member = currentMember();
    platform::Transaction& read = m_local.ibTrans();
    // The member's newest payment is the one with the highest id. If it is of kind 11, the debt
    // was just collected and is not taken twice; null means that he has no payments.
    const QVariant lastKind = read.queryValue(
        QStringLiteral("select rodzaj from wplaty where id = (select max(id) from wplaty where wrk_id = :WRK_ID)"),
        {{QStringLiteral("WRK_ID"), member.wrkId}});
    if (!lastKind.isNull() && lastKind.toInt() == 11) {
        platform::ui().warning(DebtSettledText());
        return;
    }
    // The debt comes from the member's latest valid zawiesz row. No such row gives zero, which
    // ends below in the message that there is no debt.
    const Money debt = read.queryMoney(QStringLiteral("select dlug from zawiesz where wrk_id = :WRK_ID and id = (select "
                                                      "max(id) from zawiesz where wrk_id = :WRK_ID and valid = '1')"),
                                       {{QStringLiteral("WRK_ID"), member.wrkId}})
                           .value_or(Money());
    // The balance is read afresh because the comparison below decides whether the debt can be
    // covered.
    reread({balance()});
    if (debt.isZero()) {
        platform::ui().warning(NoDebtText());
        return;
    }
    // Checked before the question, so the clerk is not asked about something that would be
    // refused. A balance equal to the debt is enough: 100 against 100 passes and leaves 0.
    if (moneyOf(balance(), QStringLiteral("KWOTA")) < debt) {
        platform::ui().warning(DebtTooBigText());
        return;
    }
    if (!platform::ui().askYesNo(DebtQuestionText()))
        return;
    PaymentEntry e;
    // Kind 11 is what the query at the top looks for, so running the command again straight after
    // a success stops there.
    e.kind = 11;
    e.amount = debt;
    e.paidOn = platform::dayStart(m_session.WorkDate);
    e.periodFrom = e.periodTo = EmptyPaymentDate();
    try {
        // The refusal text is handed over as well, since the balance may have dropped while the
        // question was open.
        ledger().Book(member, e, -debt, DebtTooBigText());
    } catch (const std::exception& failure) {
        RefreshBalances();
        platform::ui().warning(BookingFailureText(failure, DebtFailureText()));
        return;
    }
    RefreshBalances();
}

void PaymentsTab::bbZwrotBuforClick()
{
    if (national())
        return;
    const Dataset* p = payments();
    // A zero balance leaves nothing to return, so this is settled before the selected payment is
    // looked at.
    if (moneyOf(balance(), QStringLiteral("KWOTA")).isZero()) {
        platform::ui().warning(
            QStringLiteral("Saldo wynosi 0 - nie ma środków do przeniesienia do bufora wpłat!"));
        return;
    }
    // A return needs a payment of kind 9, one made onto the balance, and not one with the national
    // code "x". The test for rows comes first, so no field is read from an empty list.
    if (!hasRows(p) || p->value(QStringLiteral("RODZAJ")).toInt() != 9 || p->text(QStringLiteral("DOSTEP")) == QLatin1String("x")) {
        platform::ui().warning(
            QStringLiteral("Zaznacz wpłatę na saldo okręgowe, z której chcesz wykonać zwrot do bufora!"));
        return;
    }
    // The return's window reads the balances and payments again itself.
    m_commands.run(QStringLiteral("TfmZwrotBufor"));
    // Done whether or not a return was made, since the window's result is not passed back through
    // the command.
    reread({m_local.findDataset(QStringLiteral("IBTWplatyBufory"))});
}

void PaymentsTab::BitBtn1Click()
{
    Dataset* lines = m_local.findDataset(QStringLiteral("IBTWplatyBufory"));
    // The lines must exist and be editable, and so must the member's row. A missing dataset counts
    // as not editable, so it ends the command here too.
    if (national() || !canEdit(lines) || !canEdit(members()) || !hasRows(lines))
        return;
    m_commands.run(QStringLiteral("TfmWplBuforEdit"));
    reread({lines});
}

void PaymentsTab::bbSaldaDetClick()
{
    // The window asks calculatorMember() for the member, so none is passed here.
    m_commands.run(QStringLiteral("TfmSaldoDet"));
}

CalculatorMember PaymentsTab::calculatorMember() const
{
    const Dataset* m = members();
    // An empty result tells the calculator to work without a member, either because the general
    // one was asked for or because the list has no row.
    if (m_generalCalculator || !hasRows(m))
        return {};
    // Unlike currentMember(), this fills in the chamber regionally too, from the session.
    return {m->value(QStringLiteral("WRK_ID")).toLongLong(),
            national() ? m->text(QStringLiteral("RELV_ID")) : m_session.system.RELV_ID_,
            int(m->value(QStringLiteral("STAN")).toInt())};
}

// The caller owns the returned tab and has to keep it for as long as its commands are wanted,
// because destroying it removes them.
std::unique_ptr<PaymentsTab> RegisterFinance(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central,
                                             app::SessionState& session)
{
    // The statement window's registration may come before the tab exists: openWhenRegistered looks
    // at what is already there as well as at later changes.
    RegisterStatementWindow(local, central, session);
    return std::make_unique<PaymentsTab>(main, local, central, session);
}

void RegisterFinanceWindows(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central, app::SessionState& session,
                            PaymentsTab& payments)
{
    // The context is made of functions, not values, so the calculator sees the office, work date
    // and member of the moment it asks. They hold references, so the session, the databases and
    // the tab must outlive the registered windows.
    SaldoDetContext context;
    context.national = [&session, central] { return session.IsNationalOffice() && central; };
    context.connection = [&session, &local, central]() -> platform::Connection* {
        return session.IsNationalOffice() && central ? &central->dbBud() : &local.ibdGalmo;
    };
    context.workDate = [&session] { return session.WorkDate; };
    context.member = [&session, &local, central]() -> const Dataset* {
        return session.IsNationalOffice() && central ? central->find(QStringLiteral("OraWorkers"))
                                                     : local.findDataset(QStringLiteral("IBTWorkers"));
    };
    // A day chosen in the calculator is passed to the tab's rereading, which uses it for that one
    // read and then returns to the database's own day.
    context.memberDay = [&payments](const QDate& day) { payments.ReadBalancesForDay(day); };
    RegisterSaldoDet(main.commands(), std::move(context), [&payments] { return payments.calculatorMember(); });
    // The cash report gets its dataset and work date through functions too, so both are looked up
    // when needed rather than fixed at start-up.
    RegisterRaportKasowy(
        main.commands(), [&local] { return local.findDataset(QStringLiteral("IBTRaportKasowy")); },
        [&session] { return session.WorkDate; });
}

} // namespace finance
