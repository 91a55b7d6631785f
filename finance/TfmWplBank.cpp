/*
 * Lists the bank statement lines of WPL_BANK and runs the clerk's work on them: import, check,
 * approval, allocation and deletion. national() chooses between the central and the local
 * datasets, and many methods branch on it. reopenLines does the listing, composing
 * ListedLinesCondition and m_order into the lines dataset; the count and the regional office's
 * bulk actions use the same condition, so they act on what the filters select. The dataset is
 * shared, so its declared select is remembered at construction and restored by FormClose. Actions
 * owned by other units come through commands(), and their buttons stay disabled until supplied.
 */
#include "finance/TfmWplBank.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/TfmGuage.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "finance/PaymentsGrid.h"
#include "finance/StatementCheck.h"
#include "finance/TfmWplBankReport.h"
#include "app/Colours.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "platform/WindowTitles.h"
#include "register/CommandRegistry.h"
#include "register/RowColourDelegate.h"
#include "register/TfmMainTables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace finance {

// The member number of the line that was current when the window last closed. FormClose writes it
// and FormShow goes back to it, so it has to outlive the window.
QString LastStatementMember;
// This count and the seconds below are set together, and only after a national import that ran to
// its end; a regional import leaves them alone.
int LastImportRecordCount = 0;
int LastImportSeconds = 0;

namespace {

// The two names are the keys under which the windows are registered. The look-ups in
// fmWplBankReport and eventFilter spell the same texts as literals, so a change has to be made in
// both places.
const QString ReportName = QStringLiteral("fmWplBankReport");
const QString FindName = QStringLiteral("fmWplBankFind");
const QString NoCondition = QStringLiteral("---");

// The lines dataset's own select, before the window composed its filter and order into it.
QString declaredSelect(platform::Dataset& lines)
{
    // The first call for a dataset stores its select, and later calls return that text whatever
    // has been composed since. This works only because the constructor calls here before the first
    // reopenLines.
    static QHash<const platform::Dataset*, QString> selects;
    auto it = selects.find(&lines);
    if (it == selects.end())
        it = selects.insert(&lines, lines.selectSql());
    return *it;
}

// The condition of a yes/no selection on a column: "Tak" 1, "Nie" 0, otherwise any value (an
// empty column is not listed).
QString flagCondition(const QString& column, const QString& choice)
{
    // For example WPL_BANK.ZATW with "Nie" gives "WPL_BANK.ZATW = 0". Any text other than the two
    // answers falls through to the last line.
    if (choice == QStringLiteral("Tak"))
        return column + QStringLiteral(" = 1");
    if (choice == QStringLiteral("Nie"))
        return column + QStringLiteral(" = 0");
    return column + QStringLiteral(" >= 0");
}


// The pointer clears itself when the window is destroyed, so it cannot be left pointing at a
// deleted window.
QPointer<TfmWplBank>& openWindow()
{
    static QPointer<TfmWplBank> window;
    return window;
}

} // namespace

TfmWplBankReport* fmWplBankReport()
{
    return app::instanceOf<TfmWplBankReport>("fmWplBankReport");
}

// One set of functions serves all windows. A function supplied while a window is open enables its
// button only at the next updateCommandButtons.
TfmWplBank::Commands& TfmWplBank::commands()
{
    static Commands all;
    return all;
}

// Null when no window is open, and also from FormClose on, before the object itself is gone.
TfmWplBank* TfmWplBank::current()
{
    return openWindow().data();
}

// With the untouched filters a regional office gets "WPL_BANK.ZATW >= 0 and WPL_BANK.PRZYDZ >= 0
// and WPL_BANK.ID_BUFOR = 0", the last number being bound as a parameter. The buffer term drops
// out when all payments are shown and for the national office. The text has no "where" of its own,
// as each user puts it into a different statement.
platform::SqlStatement TfmWplBank::ListedLinesCondition() const
{
    // The national office lists every line until a selection changes.
    if (national() && !m_filterOn)
        return platform::SqlStatement::text(QStringLiteral("1 = 1"));
    // The columns carry the table's name because the condition is also used inside a subselect, in
    // deleteLines.
    QStringList parts{flagCondition(QStringLiteral("WPL_BANK.ZATW"), cbZatw->currentText()),
                      flagCondition(QStringLiteral("WPL_BANK.PRZYDZ"), cbPrzydz->currentText())};
    platform::SqlStatement condition = platform::SqlStatement::text(parts.join(QStringLiteral(" and ")));
    if (!cbWplAll->isChecked() && !national())
        condition.append(QStringLiteral(" and WPL_BANK.ID_BUFOR = ")).bind(ChosenBufferId());
    return condition;
}

QString TfmWplBank::ListedLinesOrder() const
{
    return m_order;
}

// Gives 0, the basic buffer, while the list is still empty. That is the case for the listing made
// in the constructor, as the list is filled only when the window shows. With no selection the
// first entry counts.
int TfmWplBank::ChosenBufferId() const
{
    if (cbBufor->count() == 0)
        return 0;
    const int index = cbBufor->currentIndex() < 0 ? 0 : cbBufor->currentIndex();
    return cbBufor->itemData(index).toInt();
}

// Gives 0 when there is no current line, so callers test for an id above 0 before they act.
qint64 TfmWplBank::CurrentLineId() const
{
    platform::Dataset* lines = linesDataset();
    if (!lines || !lines->isActive() || lines->isEmpty() || lines->currentRow() < 0)
        return 0;
    return lines->value(QStringLiteral("ID")).toLongLong();
}

void TfmWplBank::RefreshAll()
{
    reopenLines();
}

namespace {

// A button with its theme icon; a button known by its icon alone shows `fallback` where the
// theme has no such icon.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const char* icon = nullptr,
                    const QString& hint = {}, const QString& fallback = {})
{
    const QIcon image = icon ? QIcon::fromTheme(QString::fromLatin1(icon)) : QIcon();
    // The fallback counts only for a button without a caption: bbCount shows "Ile?" if the theme
    // lacks its icon, while bbLoad keeps its own caption either way.
    auto* b = new QPushButton(image, caption.isEmpty() && image.isNull() ? fallback : caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name, int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    if (width > 0)
        e->setMinimumWidth(width);
    return e;
}

QComboBox* yesNoChoice(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // flagCondition compares these very texts, so an answer changed or translated here has to be
    // changed there too.
    box->addItems({NoCondition, QStringLiteral("Tak"), QStringLiteral("Nie")});
    box->setCurrentIndex(0);
    return box;
}

QTableView* grid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    // Whole rows, one at a time: the window's commands act on a single current line or payment.
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(false);
    // The row height follows the font, with 6 pixels added, so larger system fonts are not cut
    // off.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->verticalHeader()->hide();
    return g;
}

// A column header that shows the title of the column the lines are ordered by in bold.
class OrderHeader : public QHeaderView {
public:
    explicit OrderHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    // Only the mark is stored; the order itself lives in m_order. The header paints on its
    // viewport, so it is the viewport that has to be redrawn.
    void setOrderSection(int section)
    {
        m_section = section;
        viewport()->update();
    }
    int orderSection() const { return m_section; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The painter is restored afterwards, so that the bold font does not run on into the
        // sections painted next.
        painter->save();
        QFont font = painter->font();
        font.setBold(logicalIndex == m_section);
        painter->setFont(font);
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }

private:
    // -1 matches no section: no title is bold until the clerk clicks one, although the lines
    // already have a default order.
    int m_section = -1;
};

// The lines grid's columns.
// The widths of the lines grid's columns, in the order below: whole account numbers, amounts and
// dates.
const int LineColumnWidths[] = {100, 215, 120, 120, 85, 85, 170, 55, 45, 95, 160};
// Applied by position to the payments grid in reopenLines, so the order must be that of the
// columns BindPaymentsGrid makes.
const int PaymentColumnWidths[] = {85, 85, 80, 80, 150, 70};
// The position matters twice: it pairs a column with its width above, so that the third, NR_IDENT,
// gets 120, and it turns a clicked title into a field in dbgBankTitleClick. Both lists hold eleven
// entries and have to change together. The fields beginning with "dt" are not ordered by under
// their own name; OrderByColumn translates them.
const std::vector<platform::DataBinding::Column> LineColumns{
    {QStringLiteral("DATA"), QStringLiteral("Data wyciągu")},
    {QStringLiteral("KONTO"), QStringLiteral("Nr konta")},
    {QStringLiteral("NR_IDENT"), QStringLiteral("Nr członka")},
    {QStringLiteral("KWOTA"), QStringLiteral("Kwota")},
    {QStringLiteral("OKRES_OD"), QStringLiteral("Okres od")},
    {QStringLiteral("OKRES_DO"), QStringLiteral("Okres do")},
    {QStringLiteral("dtRodzaj"), QStringLiteral("Tytułem")},
    {QStringLiteral("UBEZP"), QStringLiteral("Ubezp")},
    {QStringLiteral("ZATW"), QStringLiteral("OK")},
    {QStringLiteral("PRZYDZ"), QStringLiteral("Przydzielone")},
    {QStringLiteral("dtStan"), QStringLiteral("Stan")}};

} // namespace

reg::RowColours StatementLineColours(const QVariant& zatw, const QVariant& przydz, bool selected,
                                     app::WinColour unapproved)
{
    reg::RowColours colours;
    // Selection wins over the other colours, so the selected row looks the same whatever its
    // state.
    if (selected) {
        colours.background = reg::ColourNavy;
        colours.text = reg::ColourWhite;
        return colours;
    }
    if (!zatw.isNull() && zatw.toInt() == 0)
        colours.background = unapproved;
    // Tested after the approval so that it overrides it: a line with ZATW 0 and PRZYDZ 1 gets the
    // allocated colour, not the unapproved one. An empty value in either column adds no colour.
    if (!przydz.isNull() && przydz.toInt() == 1)
        colours.background = AllocatedLineColour;
    return colours;
}

// The order of the steps counts: the declared select is remembered before anything is listed, the
// widgets exist before they are bound, and the bindings exist before the first listing fills them.
TfmWplBank::TfmWplBank(data::TdmFib& local, data::Tdb* central, app::SessionState& session, QWidget* parent)
    : QDialog(parent), m_local(local), m_central(central), m_session(session), m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmWplBank"));
    setWindowTitle(QStringLiteral("Wczytywanie wpłat"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_DeleteOnClose);
    openWindow() = this;
    // Ending on the ID keeps lines of the same date in a fixed order from one listing to the next.
    m_order = national() ? QStringLiteral("WPL_BANK.DATA, WPL_BANK.ID") : QStringLiteral("WPL_BANK.ID");
    // Called only for its effect of remembering the select; the result is not needed here.
    if (platform::Dataset* lines = linesDataset())
        declaredSelect(*lines);
    // The member of the current line is read once the lines stop moving, not at every step of a
    // re-read or a search.
    if (platform::Dataset* member = detail("IBTBankWrkW", "OraBankWrkW")) {
        // The dataset is shared, so its former setting is kept and put back by FormClose.
        m_memberWaited = member->waitsForScrolling();
        member->setWaitsForScrolling(true);
    }
    buildLayout();
    resize(width(), 739);
    bindDetails();
    updateCommandButtons();
    // A regional office's lines are there from the start (the basic buffer's until the window shows).
    if (!national())
        reopenLines();
}

// Signals are connected at the very end, so that filling the choices while building does not start
// a listing.
void TfmWplBank::buildLayout()
{
    cbBufor = new QComboBox(this);
    cbBufor->setObjectName(QStringLiteral("cbBufor"));
    cbBufor->setMinimumWidth(160);
    bbBufory = button(this, "bbBufory", QString(), "view-list-details", QStringLiteral("Lista buforów"),
                      QStringLiteral("Bufory"));
    cbWplAll = new QCheckBox(QStringLiteral("Pokaż wszystkie wpłaty"), this);
    cbWplAll->setObjectName(QStringLiteral("cbWplAll"));
    cbZatw = yesNoChoice(this, "cbZatw");
    cbPrzydz = yesNoChoice(this, "cbPrzydz");
    bbCount = button(this, "bbCount", QString(), "accessories-calculator", QStringLiteral("Liczba rekordów"),
                     QStringLiteral("Ile?"));
    bbExit = button(this, "bbExit", QStringLiteral("Zamknij"), "application-exit");
    bbLoad = button(this, "bbLoad", QStringLiteral("Wczytaj wyciąg"), "document-open",
                    QStringLiteral("Wczytaj dane z pliku wyciągu"));
    bbEdit = button(this, "bbEdit", QStringLiteral("Zaznacz do przydzielenia"), "emblem-default");
    bbEditAll = button(this, "bbEditAll", QStringLiteral("Zaznacz wszystkie"), "edit-select-all");
    bbDel = button(this, "bbDel", QStringLiteral("Usuń"), "edit-delete");
    bbCheck = button(this, "bbCheck", QStringLiteral("Sprawdź"), "tools-check-spelling");
    bbAdd = button(this, "bbAdd", QStringLiteral("Przydziel automatycznie i zatwierdź"), "go-next",
                   QStringLiteral("Przydziela zatwierdzone wpłaty"));
    bbDelPrzydz = button(this, "bbDelPrzydz", QStringLiteral("Usuń przydzielone"), "edit-clear");
    bbPrint = button(this, "bbPrint", QStringLiteral("Drukuj wpłaty"), "document-print");
    bbPrintZasw = button(this, "bbPrintZasw", QStringLiteral("Drukuj zaświadczenia"), "document-print");
    bbDelUnknown = button(this, "bbDelUnknown", QStringLiteral("Usuń nierozpoznane"), "edit-clear");
    bbDelAll = button(this, "bbDelAll", QStringLiteral("Usuń wszystkie"), "edit-clear");

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Wybierz bufor:"), this));
    filters->addWidget(cbBufor);
    filters->addWidget(bbBufory);
    filters->addWidget(cbWplAll);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("Zaznaczone do przydzielenia:"), this));
    filters->addWidget(cbZatw);
    filters->addWidget(new QLabel(QStringLiteral("Przydzielone:"), this));
    filters->addWidget(cbPrzydz);
    filters->addWidget(bbCount);
    filters->addStretch();
    filters->addWidget(bbPrint);
    filters->addWidget(bbPrintZasw);
    filters->addWidget(bbExit);
    auto* commandsRow = new QHBoxLayout;
    for (QPushButton* b : {bbLoad, bbCheck, bbEdit, bbEditAll, bbAdd, bbDel, bbDelPrzydz, bbDelUnknown, bbDelAll})
        commandsRow->addWidget(b);
    commandsRow->addStretch();

    dbgBank = grid(this, "dbgBank");
    // dbgBankTitleClick casts the grid's header to this class, so another kind of header must not
    // be set on this grid.
    auto* header = new OrderHeader(dbgBank);
    header->setObjectName(QStringLiteral("dbgBankTitles"));
    dbgBank->setHorizontalHeader(header);
    // A header made by hand is not clickable by default, unlike the one a table view makes itself.
    // Without this sectionClicked would never arrive.
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    dbgBank->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid has the keyboard focus, so the Delete and Ctrl keys are caught on it by
    // eventFilter.
    dbgBank->installEventFilter(this);
    pmBank = new QMenu(this);
    pmBank->setObjectName(QStringLiteral("pmBank"));
    mmiPrzeniesDoBufora = pmBank->addAction(QStringLiteral("Przenieś do bufora..."));
    mmiPrzeniesDoBufora->setObjectName(QStringLiteral("mmiPrzeniesDoBufora"));

    // The line's statement text.
    auto* preview = new QGroupBox(QStringLiteral("Podgląd wyciągu"), this);
    dbmOpis = new QPlainTextEdit(preview);
    dbmOpis->setObjectName(QStringLiteral("dbmOpis"));
    dbmOpis->setReadOnly(true);
    (new QVBoxLayout(preview))->addWidget(dbmOpis);

    // The member the line was paid to.
    auto* member = new QGroupBox(QStringLiteral("Członek:"), this);
    dbImiona = readOnlyEdit(member, "dbImiona");
    dbNazwisko = readOnlyEdit(member, "dbNazwisko");
    dbImiona->setMinimumWidth(80);
    dbNazwisko->setMinimumWidth(80);
    dbNrIdent = readOnlyEdit(member, "dbNrIdent", 110);
    SpeedButton1 = button(member, "SpeedButton1", QString(), "edit-copy", QString(), QStringLiteral("Kopiuj"));
    dbStan = readOnlyEdit(member, "dbStan");
    dbtZaswOd = readOnlyEdit(member, "dbtZaswOd", 85);
    dbtZaswDo = readOnlyEdit(member, "dbtZaswDo", 85);
    dbtUbezpOd = readOnlyEdit(member, "dbtUbezpOd", 85);
    dbtUbezpDo = readOnlyEdit(member, "dbtUbezpDo", 85);
    // The given names and the surname each take a whole line: two given names and a double-barrelled
    // surname show whole in the window's narrow left part.
    auto* memberGrid = new QGridLayout(member);
    memberGrid->addWidget(dbImiona, 0, 0, 1, 5);
    memberGrid->addWidget(dbNazwisko, 1, 0, 1, 4);
    auto* number = new QHBoxLayout;
    number->addWidget(dbNrIdent);
    number->addWidget(SpeedButton1);
    memberGrid->addLayout(number, 1, 4);
    memberGrid->addWidget(new QLabel(QStringLiteral("Stan członkostwa"), member), 2, 0);
    memberGrid->addWidget(dbStan, 2, 1, 1, 4);
    memberGrid->addWidget(new QLabel(QStringLiteral("Zaświadczenie"), member), 3, 0);
    memberGrid->addWidget(new QLabel(QStringLiteral("od:"), member), 3, 1, Qt::AlignRight);
    memberGrid->addWidget(dbtZaswOd, 3, 2);
    memberGrid->addWidget(new QLabel(QStringLiteral("do:"), member), 3, 3, Qt::AlignRight);
    memberGrid->addWidget(dbtZaswDo, 3, 4);
    memberGrid->addWidget(new QLabel(QStringLiteral("Ubezpieczenie"), member), 4, 0);
    memberGrid->addWidget(new QLabel(QStringLiteral("od:"), member), 4, 1, Qt::AlignRight);
    memberGrid->addWidget(dbtUbezpOd, 4, 2);
    memberGrid->addWidget(new QLabel(QStringLiteral("do:"), member), 4, 3, Qt::AlignRight);
    memberGrid->addWidget(dbtUbezpDo, 4, 4);

    // The member's payments and balances.
    auto* payments = new QGroupBox(QStringLiteral("Dokonane wpłaty"), this);
    dbgWplaty = grid(payments, "dbgWplaty");
    dbtWplWyciag = readOnlyEdit(payments, "dbtWplWyciag");
    dbtWplKonto = readOnlyEdit(payments, "dbtWplKonto");
    // A whole account number, in its groups of digits.
    platform::WidenToShow(*dbtWplKonto, QString::fromLatin1(platform::AccountNumberSample));
    dbmWplUwagi = new QPlainTextEdit(payments);
    dbmWplUwagi->setObjectName(QStringLiteral("dbmWplUwagi"));
    dbmWplUwagi->setReadOnly(true);
    dbmWplUwagi->setMaximumHeight(48);
    dbtWplDW = readOnlyEdit(payments, "dbtWplDW");
    dbtWplOdKogo = readOnlyEdit(payments, "dbtWplOdKogo");
    dbtSaldoRelv = readOnlyEdit(payments, "dbtSaldoRelv");
    dbtSaldoNarv = readOnlyEdit(payments, "dbtSaldoNarv");
    bbWplAdd = button(payments, "bbWplAdd", QStringLiteral("Dodawanie wpłaty"), "list-add");
    bbWplEdit = button(payments, "bbWplEdit", QStringLiteral("Edycja wpłaty"), "document-edit");
    bbWplDel = button(payments, "bbWplDel", QStringLiteral("Anulowanie"), "edit-undo");
    auto* paymentFields = new QFormLayout;
    paymentFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    paymentFields->addRow(QStringLiteral("Wyciąg:"), dbtWplWyciag);
    paymentFields->addRow(QStringLiteral("Konto:"), dbtWplKonto);
    paymentFields->addRow(QStringLiteral("Uwagi:"), dbmWplUwagi);
    paymentFields->addRow(QStringLiteral("Dowód wpłaty:"), dbtWplDW);
    paymentFields->addRow(QStringLiteral("Przeksięgowanie dla/od:"), dbtWplOdKogo);
    paymentFields->addRow(QStringLiteral("Nadpłata RELV:"), dbtSaldoRelv);
    paymentFields->addRow(QStringLiteral("Nadpłata NARV:"), dbtSaldoNarv);
    auto* paymentButtons = new QVBoxLayout;
    paymentButtons->addWidget(bbWplAdd);
    paymentButtons->addWidget(bbWplEdit);
    paymentButtons->addWidget(bbWplDel);
    paymentButtons->addStretch();
    auto* paymentsLayout = new QHBoxLayout(payments);
    paymentsLayout->addWidget(dbgWplaty, 3);
    paymentsLayout->addLayout(paymentFields, 1);
    paymentsLayout->addLayout(paymentButtons);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(preview, 1);
    leftLayout->addWidget(member);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(left, 2);
    lowerLayout->addWidget(payments, 5);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(dbgBank);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(commandsRow);
    layout->addWidget(splitter, 1);

    connect(bbLoad, &QPushButton::clicked, this, &TfmWplBank::bbLoadClick);
    connect(bbExit, &QPushButton::clicked, this, &TfmWplBank::bbExitClick);
    connect(bbCheck, &QPushButton::clicked, this, &TfmWplBank::bbCheckClick);
    connect(bbCount, &QPushButton::clicked, this, &TfmWplBank::bbCountClick);
    connect(bbEdit, &QPushButton::clicked, this, &TfmWplBank::bbEditClick);
    connect(bbEditAll, &QPushButton::clicked, this, &TfmWplBank::bbEditAllClick);
    connect(bbDel, &QPushButton::clicked, this, &TfmWplBank::bbDelClick);
    connect(bbDelPrzydz, &QPushButton::clicked, this, &TfmWplBank::bbDelPrzydzClick);
    connect(bbDelUnknown, &QPushButton::clicked, this, &TfmWplBank::bbDelUnknownClick);
    connect(bbDelAll, &QPushButton::clicked, this, &TfmWplBank::bbDelAllClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmWplBank::SpeedButton1Click);
    // Also fires when code changes the selection, which is why fillBuffers blocks the signals of
    // its combo box.
    connect(cbZatw, &QComboBox::currentIndexChanged, this, &TfmWplBank::cbZatwChange);
    connect(cbPrzydz, &QComboBox::currentIndexChanged, this, &TfmWplBank::cbPrzydzChange);
    connect(cbBufor, &QComboBox::currentIndexChanged, this, &TfmWplBank::cbBuforChange);
    // clicked, not toggled: only the clerk's click lists the lines again, not a setChecked from
    // code.
    connect(cbWplAll, &QCheckBox::clicked, this, &TfmWplBank::cbWplAllClick);
    connect(dbgBank->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfmWplBank::dbgBankTitleClick);
    connect(dbgBank, &QTableView::doubleClicked, this, &TfmWplBank::dbgBankDblClick);
    // A scroll area reports the position in its viewport's coordinates, so the viewport has to
    // translate it to the screen.
    connect(dbgBank, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmBank->popup(dbgBank->viewport()->mapToGlobal(at)); });
    // Takes the place of the function within Commands, not the function itself. It is looked up at
    // each click, so one supplied after the window was built is still found.
    const auto run = [this](std::function<void(TfmWplBank&)> Commands::*entry) {
        return [this, entry] { runCommand(commands().*entry); };
    };
    connect(bbAdd, &QPushButton::clicked, this, run(&Commands::allocate));
    connect(bbBufory, &QPushButton::clicked, this, run(&Commands::manageBuffers));
    connect(mmiPrzeniesDoBufora, &QAction::triggered, this, run(&Commands::moveToBuffer));
    connect(bbPrint, &QPushButton::clicked, this, run(&Commands::printPayments));
    connect(bbPrintZasw, &QPushButton::clicked, this, run(&Commands::printCertificates));
    connect(bbWplAdd, &QPushButton::clicked, this, run(&Commands::addPayment));
    connect(bbWplEdit, &QPushButton::clicked, this, run(&Commands::editPayment));
    connect(bbWplDel, &QPushButton::clicked, this, run(&Commands::cancelPayment));
}

platform::Dataset* TfmWplBank::detail(const char* regional, const char* national) const
{
    // `this->` is needed because the parameter of the same name hides the method. The result may
    // be null, and callers check it.
    if (this->national())
        return m_central->find(QString::fromLatin1(national));
    return m_local.findDataset(QString::fromLatin1(regional));
}

// The member of the current line, his payments and his two balances.
std::vector<platform::Dataset*> TfmWplBank::details() const
{
    // Datasets that do not exist are left out, so a caller may use each entry without a null
    // check.
    std::vector<platform::Dataset*> all;
    for (platform::Dataset* ds : {detail("IBTBankWrkW", "OraBankWrkW"), detail("IBTBankWpl", "OraBankWpl"),
                                  detail("IBTBankSaldo", "OraBankSaldo"), detail("IBTBankSaldoNarv", "OraBankSaldoNarv")})
        if (ds)
            all.push_back(ds);
    return all;
}

void TfmWplBank::bindDetails()
{
    // Without the lines dataset nothing is bound at all, neither the member nor the payments.
    platform::Dataset* lines = linesDataset();
    if (!lines)
        return;
    m_binding->bindGrid(dbgBank, *lines, LineColumns);
    m_binding->bindMemo(dbmOpis, *lines, QStringLiteral("OPIS"));

    // The colour is copied once, so a changed setting shows only in the next window.
    const app::WinColour unapproved = m_session.settings.KolorSkreslony;
    auto* delegate = new reg::RowColourDelegate(
        [lines, unapproved](const QModelIndex& index, bool selected) {
            // The positions are looked up at each call, since the lines are reopened with a newly
            // composed select. A missing column gives an empty value, which StatementLineColours
            // leaves uncoloured.
            const int zatwField = lines->fieldIndex(QStringLiteral("ZATW"));
            const int przydzField = lines->fieldIndex(QStringLiteral("PRZYDZ"));
            return StatementLineColours(zatwField < 0 ? QVariant() : lines->valueAt(index.row(), zatwField),
                                        przydzField < 0 ? QVariant() : lines->valueAt(index.row(), przydzField),
                                        selected, unapproved);
        },
        dbgBank);
    dbgBank->setItemDelegate(delegate);

    if (platform::Dataset* member = detail("IBTBankWrkW", "OraBankWrkW")) {
        m_binding->bindEdit(dbImiona, *member, QStringLiteral("IMIONA"));
        m_binding->bindEdit(dbNazwisko, *member, QStringLiteral("NAZWISKO"));
        m_binding->bindEdit(dbNrIdent, *member, QStringLiteral("NR_IDENT"));
        m_binding->bindEdit(dbStan, *member, QStringLiteral("dtStan"));
        m_binding->bindEdit(dbtZaswOd, *member, QStringLiteral("DATAWAZNOSCI_OD"));
        m_binding->bindEdit(dbtZaswDo, *member, QStringLiteral("DATAWAZNOSCI"));
        m_binding->bindEdit(dbtUbezpOd, *member, QStringLiteral("DATAWAZNOSCI_UBEZP_OD"));
        m_binding->bindEdit(dbtUbezpDo, *member, QStringLiteral("DATAWAZNOSCI_UBEZP"));
    }
    if (platform::Dataset* payments = detail("IBTBankWpl", "OraBankWpl")) {
        // The payments tab's grid: its columns, and cancelled payments drawn grey.
        BindPaymentsGrid(*m_binding, dbgWplaty, *payments);
        m_binding->bindEdit(dbtWplWyciag, *payments, QStringLiteral("WYCIAG"));
        m_binding->bindEdit(dbtWplKonto, *payments, QStringLiteral("KONTO"));
        m_binding->bindMemo(dbmWplUwagi, *payments, QStringLiteral("UWAGI"));
        m_binding->bindEdit(dbtWplDW, *payments, QStringLiteral("DW"));
        m_binding->bindEdit(dbtWplOdKogo, *payments, QStringLiteral("OD_KOGO"));
        // Both signals are needed: a new set of rows may change the current payment without a
        // change of the row's position.
        connect(payments, &platform::Dataset::currentRowChanged, this, &TfmWplBank::updatePaymentButtons);
        connect(payments, &platform::Dataset::rowsReset, this, &TfmWplBank::updatePaymentButtons);
    }
    // Both balances name their column KWOTA; they differ only in the dataset they are read from.
    if (platform::Dataset* saldo = detail("IBTBankSaldo", "OraBankSaldo"))
        m_binding->bindEdit(dbtSaldoRelv, *saldo, QStringLiteral("KWOTA"));
    if (platform::Dataset* saldo = detail("IBTBankSaldoNarv", "OraBankSaldoNarv"))
        m_binding->bindEdit(dbtSaldoNarv, *saldo, QStringLiteral("KWOTA"));
}

void TfmWplBank::runCommand(const std::function<void(TfmWplBank&)>& command)
{
    // A command not supplied does nothing. Of the exceptions only database errors are turned into
    // a message here; others pass on to the caller.
    if (!command)
        return;
    try {
        command(*this);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// A command that another unit owns is offered only once that unit has supplied it; allocating and
// deleting act only in the basic buffer's list.
void TfmWplBank::updateCommandButtons()
{
    const Commands& c = commands();
    // Taken from the buffer last listed, not from the combo box, so the buttons match the lines on
    // the screen. An id of 0 or below is the basic buffer.
    const bool basic = m_filterBufferId <= 0;
    // A user who may not change payments views the lines and their members, and changes nothing.
    const bool write = mayWrite();
    for (QPushButton* b : {bbLoad, bbCheck, bbEdit, bbEditAll})
        b->setEnabled(write);
    // Three conditions have to hold together: the right to write, the basic buffer and a supplied
    // function.
    bbAdd->setEnabled(write && basic && static_cast<bool>(c.allocate));
    bbDel->setEnabled(write && basic);
    bbDelPrzydz->setEnabled(write && basic);
    bbBufory->setEnabled(write && !national() && static_cast<bool>(c.manageBuffers));
    mmiPrzeniesDoBufora->setEnabled(write && static_cast<bool>(c.moveToBuffer));
    // Hidden rather than only disabled, as the national office's lines are not filtered by buffer.
    mmiPrzeniesDoBufora->setVisible(!national());
    bbPrint->setEnabled(static_cast<bool>(c.printPayments));
    // The certificates print works on the regional office's datasets.
    bbPrintZasw->setEnabled(static_cast<bool>(c.printCertificates) && !national());
    // Only the national office has these two deletions; their handlers test for it again.
    bbDelUnknown->setEnabled(national());
    bbDelAll->setEnabled(national());
    bbWplAdd->setEnabled(write && static_cast<bool>(c.addPayment));
    updatePaymentButtons();
}

bool TfmWplBank::mayWrite() const
{
    // Decided from the session's role and office at each call, so nothing has to be refreshed in
    // this window when the rights change.
    return app::PaymentRights().allows(m_session.role, m_session.IsNationalOffice());
}

void TfmWplBank::updatePaymentButtons()
{
    const Commands& c = commands();
    // When no unit supplies the test, a payment counts as changeable. The test is given the window
    // so that it can look at the current payment.
    const bool mayChange = mayWrite() && (!c.paymentMayChange || c.paymentMayChange(*this));
    // The national office cancels its own charges here but does not edit payments.
    bbWplEdit->setEnabled(static_cast<bool>(c.editPayment) && mayChange && !national());
    bbWplDel->setEnabled(static_cast<bool>(c.cancelPayment) && mayChange);
}

TfmWplBank::~TfmWplBank() = default;

bool TfmWplBank::national() const
{
    // Both parts are needed: with no central module the window uses the local datasets even in a
    // national session. It also guards the places that use m_central after asking national().
    return m_session.IsNationalOffice() && m_central;
}

// May be null when the module has no dataset of that name, so callers test the result before using
// it.
platform::Dataset* TfmWplBank::linesDataset() const
{
    if (national())
        return m_central->find(QStringLiteral("OraWplBank"));
    return m_local.findDataset(QStringLiteral("IBTWplBank"));
}

ImportSettings TfmWplBank::settings(bool nationalOffice) const
{
    ImportSettings s;
    s.chamberCode = m_session.system.SHORTNRPREFIX;
    // The two offices keep their account prefix in different places: the national one in the
    // settings, a regional one in the system data.
    s.bankAccountPrefix = nationalOffice ? m_session.settings.BankAcc : m_session.system.BANK_ACC;
    s.fees = SessionFees(m_session);
    s.today = QDate::currentDate();
    return s;
}

// Changes of the lines are written through this transaction, whereas the count reads through the
// connection's default one.
platform::Transaction& TfmWplBank::writeTransaction() const
{
    if (national())
        return m_central->dbBud().transaction(data::Tdb::SessionName());
    return m_local.ibTransInsert();
}

// Lists the lines of the condition in the order chosen, reading them in packets, and goes back to
// the line that was current.
void TfmWplBank::reopenLines()
{
    platform::Dataset* lines = linesDataset();
    if (!lines)
        return;
    // Read before the dataset is closed, as afterwards there is no current row to ask.
    const qint64 current = CurrentLineId();
    // The conditions are appended after a plain " where ", so the regional dataset's declared
    // select must end without a where or order by of its own.
    platform::SqlStatement select = platform::SqlStatement::text(
        national() ? QStringLiteral("select * from WPL_BANK") : declaredSelect(*lines));
    select.append(QStringLiteral(" where ")).append(ListedLinesCondition());
    select.append(QStringLiteral(" order by ") + ListedLinesOrder());
    try {
        lines->close();
        // The member and his payments and balances are read once, for the line that ends up current,
        // not first for the first line listed.
        if (platform::Dataset* member = detail("IBTBankWrkW", "OraBankWrkW"))
            member->close();
        lines->setSelect(select, true);
        lines->open();
        // Done while the member's dataset is closed, so that the move does not read a member who
        // is not going to stay current.
        if (current > 0)
            lines->locate(QStringLiteral("ID"), {current});
        bool opened = false;
        // Only the closed ones are opened, which includes the member closed above. `opened`
        // records whether a refresh of the bound fields is needed at the end.
        for (platform::Dataset* ds : details())
            if (!ds->isActive()) {
                ds->open();
                opened = true;
            }
        // Set again at each listing, so a width the clerk has dragged lasts only until the next
        // one.
        for (int column = 0; column < int(std::size(LineColumnWidths)); ++column)
            dbgBank->setColumnWidth(column, LineColumnWidths[column]);
        for (int column = 0; column < int(std::size(PaymentColumnWidths)); ++column)
            dbgWplaty->setColumnWidth(column, PaymentColumnWidths[column]);
        // A dictionary opened with the member shows his state's text only now.
        if (opened)
            m_binding->refreshAll();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmWplBank::FormShow()
{
    // A window can receive more than one show event; the preparation below is for the first one
    // only.
    if (m_shown)
        return;
    m_shown = true;
    // The buffers must be there before the filter is applied, because the filter reads the chosen
    // one.
    fillBuffers();
    platform::Dataset* lines = linesDataset();
    if (!lines)
        return;
    // Listed without ApplyStatementFilter, so m_filterOn stays false and the condition remains "1
    // = 1", which includes lines with empty flags.
    if (national()) {
        reopenLines();
        updateCommandButtons();
        return;
    }
    // A failure to open this dataset is passed over; the listing below goes on without it.
    if (platform::Dataset* files = m_local.findDataset(QStringLiteral("IBTWplWyciagi"))) {
        try {
            if (!files->isActive())
                files->open();
        } catch (const platform::DbError&) {
        }
    }
    // The lines were listed once in the constructor with an empty buffer list; this lists them
    // again for the buffer now chosen.
    ApplyStatementFilter();
    // The first listed line of the member whose line was current when the window last closed.
    if (!LastStatementMember.isEmpty())
        lines->locate(QStringLiteral("NR_IDENT"), {LastStatementMember}, true);
}

void TfmWplBank::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmWplBank::fillBuffers()
{
    // Clearing and adding would otherwise change the current index and start a listing through
    // cbBuforChange while the list is half filled.
    const QSignalBlocker quiet(cbBufor);
    if (commands().fillBuffers) {
        // The unit that owns the buffers fills the list itself. Otherwise a single entry with the
        // id 0 stands for the basic buffer.
        runCommand(commands().fillBuffers);
    } else {
        cbBufor->clear();
        cbBufor->addItem(QStringLiteral("podstawowy"), 0);
        cbBufor->setCurrentIndex(0);
    }
}

// Once it has run, m_filterOn stays set, so the national office too is held to the two yes/no
// choices from then on, and lines with an empty flag drop out of its list.
void TfmWplBank::ApplyStatementFilter()
{
    platform::WaitCursor wait;
    m_filterOn = true;
    reopenLines();
    // Stored before the buttons are updated, since updateCommandButtons decides from it whether
    // allocating and deleting are offered.
    m_filterBufferId = ChosenBufferId();
    updateCommandButtons();
}

void TfmWplBank::cbZatwChange()
{
    ApplyStatementFilter();
}

void TfmWplBank::cbPrzydzChange()
{
    ApplyStatementFilter();
}

void TfmWplBank::cbBuforChange()
{
    ApplyStatementFilter();
}

void TfmWplBank::cbWplAllClick()
{
    // The chosen buffer has no effect while all payments are shown, because ListedLinesCondition
    // then leaves its term out.
    cbBufor->setEnabled(!cbWplAll->isChecked());
    // The buttons stay as the chosen buffer set them.
    const int chosen = m_filterBufferId;
    m_filterOn = true;
    {
        platform::WaitCursor wait;
        reopenLines();
    }
    m_filterBufferId = chosen;
    updateCommandButtons();
}

void TfmWplBank::bbCountClick()
{
    platform::Dataset* lines = linesDataset();
    if (!lines)
        return;
    try {
        // The database has to count: the grid reads its rows in packets, so the rows it holds may
        // be only the first part of the list.
        platform::SqlStatement count = platform::SqlStatement::text(QStringLiteral("select count(*) from WPL_BANK where "));
        count.append(ListedLinesCondition());
        const qint64 n = lines->connection().defaultTransaction().queryValue(count).toLongLong();
        platform::ui().plain(QStringLiteral("Liczba rekordów: ") + QString::number(n));
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// Only sets m_order; the caller lists the lines again. The ID closes each order, so lines with
// equal values keep a fixed sequence. For a regional office NR_IDENT is ordered by its characters
// 8 to 13, so a number made of a seven-character prefix and "001234" is sorted by "001234".
void TfmWplBank::OrderByColumn(const QString& field)
{
    const QString upper = field.toUpper();
    // The name becomes part of the SQL text, where it cannot be bound as a parameter, so only
    // columns listed here are let through.
    static const QStringList ownColumns{QStringLiteral("DATA"),     QStringLiteral("KONTO"),    QStringLiteral("NR_IDENT"),
                                        QStringLiteral("KWOTA"),    QStringLiteral("OKRES_OD"), QStringLiteral("OKRES_DO"),
                                        QStringLiteral("RODZAJ"),   QStringLiteral("UBEZP"),    QStringLiteral("ZATW"),
                                        QStringLiteral("PRZYDZ")};
    // The member's state is not a column of the lines: it is read from the member of the line's number.
    const QString stateOrder = national()
        ? QStringLiteral("(select max(w.STAN) from WORKERS_ w where w.NR_IDENT = WPL_BANK.NR_IDENT)")
        : QStringLiteral("(select max(w.STAN) from WORKERS w where w.NR_IDENT = WPL_BANK.NR_IDENT)");
    // In stateOrder above, max makes the subselect give a single value even when several rows
    // share the number, as an order term must.
    QString column;
    if (national()) {
        // A column's field without its "DT" prefix: dtRodzaj orders by RODZAJ, dtStan by STAN.
        column = QString(upper).remove(QStringLiteral("DT"));
        if (column == QStringLiteral("STAN")) {
            m_order = stateOrder + QStringLiteral(", WPL_BANK.ID");
            return;
        }
    } else if (upper == QStringLiteral("NR_IDENT")) {
        // The number within the chamber, after its prefix.
        m_order = QStringLiteral("substring(WPL_BANK.NR_IDENT from 8 for 6), WPL_BANK.ID");
        return;
    } else if (upper == QStringLiteral("DTSTAN")) {
        m_order = stateOrder + QStringLiteral(", WPL_BANK.ID");
        return;
    } else {
        column = upper == QStringLiteral("DTRODZAJ") ? QStringLiteral("RODZAJ") : upper;
    }
    // A field that is not in the list leaves the former order in force.
    if (ownColumns.contains(column))
        m_order = QStringLiteral("WPL_BANK.") + column + QStringLiteral(", WPL_BANK.ID");
}

void TfmWplBank::dbgBankTitleClick(int column)
{
    // The section number is used as an index into LineColumns, so one outside the list is ignored.
    if (column < 0 || column >= int(LineColumns.size()))
        return;
    OrderByColumn(LineColumns[column].field);
    platform::WaitCursor wait;
    reopenLines();
    // The clicked column's title in bold, the others normal.
    static_cast<OrderHeader*>(dbgBank->horizontalHeader())->setOrderSection(column);
}

void TfmWplBank::showReport(const ImportResult& result)
{
    // The report window comes from the application's registry and is used again for each import,
    // so the new figures are set before it is shown.
    TfmWplBankReport* report = fmWplBankReport();
    if (!report)
        return;
    report->SetImportResult(result.stored, result.notStored(), result.errors, result.seconds);
    platform::ui().execDialog(*report);
}

void TfmWplBank::bbLoadClick()
{
    QFileDialog dialog(this, QStringLiteral("Wskaż plik wyciągu"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setNameFilters(reg::frame::nameFilters(
        QStringLiteral("Wszystkie pliki (*.*)|*.*|Pliki tekstowe (*.txt)|*.txt|Pliki CSV (*.csv)|*.csv")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString path;
    if (platform::ui().execDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path = dialog.selectedFiles().constFirst();
    // Also reached when the clerk cancels the dialog, then with an empty path.
    ImportFile(path);
}

void TfmWplBank::ImportFile(const QString& path)
{
    // A database that fails outside a file's transaction (the look-up of files read before) ends the
    // import with its message; nothing was written.
    try {
        importFile(path);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmWplBank::importFile(const QString& path)
{
    // The report is shown in a dialog of its own, during which this window may be closed and
    // deleted. The pointer turns null in that case and the later steps are skipped.
    QPointer<TfmWplBank> self(this);
    ImportResult result;
    if (!national()) {
        StatementImport import(m_local.ibTransInsert(), Office::Regional, settings(false));
        const ImportOutcome outcome = import.RunRegional(path, result);
        // These two outcomes end the import without a listing or a check. Any other outcome goes
        // on to the check, but only a completed one shows the report.
        if (outcome == ImportOutcome::NoFile || outcome == ImportOutcome::Stopped)
            return;
        if (outcome == ImportOutcome::Done) {
            reopenLines();
            showReport(result);
        }
        if (self)
            bbCheckClick();
        return;
    }
    // The national office: the member shown beside the lines is not followed while reading; what
    // was open opens again afterwards.
    std::vector<platform::Dataset*> closed;
    // Only datasets that were open are closed and noted, so that afterwards none is opened that
    // was closed before.
    for (const char* name : {"OraBankWrkW", "OraBankSaldo", "OraBankSaldoNarv"})
        if (platform::Dataset* ds = m_central->find(QString::fromLatin1(name)); ds && ds->isActive()) {
            ds->close();
            closed.push_back(ds);
        }
    // Each is tried by itself, so a failure of one does not keep the others closed.
    const auto reopen = [&closed] {
        for (platform::Dataset* ds : closed) {
            try {
                ds->open();
            } catch (const platform::DbError&) {
            }
        }
    };
    ImportOutcome outcome;
    {
        auto* guage = app::instanceOf<app::TfmGuage>("fmGuage");
        // Left empty at first because the total is known only at the first progress call. It ends
        // with this block, so the progress display is gone before the check and the report.
        std::optional<app::TfmGuage::Run> run;
        StatementImport import(m_central->dbBud().transaction(data::Tdb::SessionName()), Office::National,
                               settings(true));
        outcome = import.RunNational(path, result, [&](int done, int total) {
            if (!guage)
                return;
            if (!run)
                run.emplace(*guage, QStringLiteral("Wczytywanie wyciągu\nProszę czekać..."), total);
            guage->SetPosition(done);
            guage->ProcessMessages();
        });
    }
    // What was closed for the reading has to be opened again on this way out too.
    if (outcome != ImportOutcome::Done) {
        reopen();
        return;
    }
    bbCheckClick();
    // Kept outside the window, so the figures can still be read after it has closed.
    LastImportSeconds = result.seconds;
    LastImportRecordCount = result.records;
    if (self) {
        showReport(result);
        reopenLines();
    }
    reopen();
}

// Runs a change of the lines, shows the database's refusal, and lists the lines again either way.
void TfmWplBank::changeLines(const std::function<void()>& change)
{
    // Ends with the method, so the wait cursor covers both the change and the new listing.
    platform::WaitCursor wait;
    try {
        change();
    } catch (const platform::DbError& e) {
        // The lines are listed before the message, so that the clerk reads it over the current
        // state and not over rows that may be out of date.
        RefreshAll();
        platform::ui().error(e.message());
        return;
    }
    RefreshAll();
}

void TfmWplBank::bbCheckClick()
{
    if (!linesDataset())
        return;
    // A fee the year's table lacks matches no amount; the clerk is told why once the check is done.
    CheckFees fees;
    // An undefined fee is left unset instead of being passed as zero, so that complete() can tell
    // that it is missing.
    if (m_session.FeeRelvDefined)
        fees.relv = m_session.FeeRelv;
    if (m_session.FeeEntryDefined)
        fees.entry = m_session.FeeEntry;
    // Set only when a regional check has run to its end. The notice about missing fees is
    // therefore not shown after a database error or for the national office, whose check takes no
    // fees.
    bool checked = false;
    changeLines([this, &fees, &checked] {
        if (national()) {
            CheckNationalLines(writeTransaction());
            return;
        }
        // The listed condition goes along, so the check is given the same selection of lines as
        // the grid.
        CheckRegionalLines(writeTransaction(), ListedLinesCondition(), fees, QDate::currentDate(),
                           m_session.system.BANK_DAYS);
        checked = true;
    });
    // Names the year the session's fees were read for, or the current year when none is recorded.
    if (checked && !fees.complete())
        platform::ui().plain(app::MissingFeesMessage(m_session.FeesYear > 0 ? m_session.FeesYear : QDate::currentDate().year()));
}

void TfmWplBank::bbEditClick()
{
    const qint64 id = CurrentLineId();
    if (id <= 0)
        return;
    // The approval the clerk sees is turned over only while the line still holds it, so that a
    // second desk's turn of the same line meanwhile is not undone. An allocated line keeps its approval.
    const bool shownApproved = linesDataset()->integer(QStringLiteral("ZATW")) == 1;
    try {
        // For a line shown as approved this sets ZATW to 0 where the ID matches, ZATW is still 1
        // and the line is not allocated. The other direction needs "is null or <> 1", because in
        // SQL an empty value compared with <> is not true and the line would be missed.
        const int written = writeTransaction().exec(
            platform::SqlStatement::text(QStringLiteral("update WPL_BANK set ZATW = "))
                .bind(shownApproved ? 0 : 1)
                .append(QStringLiteral(" where ID = "))
                .bind(id)
                .append(shownApproved ? QStringLiteral(" and ZATW = 1") : QStringLiteral(" and (ZATW is null or ZATW <> 1)"))
                .append(QStringLiteral(" and (PRZYDZ is null or PRZYDZ <> 1)")));
        // Reads only this row again, so the list keeps its position and its packets.
        linesDataset()->refreshCurrentRow();
        // No row written may mean an allocated line, which is no conflict: its approval still
        // equals what was shown. The warning comes only when the row just read holds a different
        // approval.
        if (written == 0 && (linesDataset()->integer(QStringLiteral("ZATW")) == 1) != shownApproved)
            platform::ui().warning(QString::fromUtf8(platform::dbtext::conflict));
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmWplBank::dbgBankDblClick()
{
    if (national())
        return;
    platform::Dataset* lines = linesDataset();
    if (!lines || CurrentLineId() <= 0)
        return;
    // Disabling bbEdit does not stop a double click, so the rights are tested here as well.
    if (!mayWrite()) {
        platform::ui().warning(app::NoRightsText);
        return;
    }
    // An empty flag counts as not allocated. A double click on an allocated line does nothing.
    const QVariant przydz = lines->value(QStringLiteral("PRZYDZ"));
    if (przydz.isNull() || przydz.toInt() == 0)
        bbEditClick();
}

void TfmWplBank::bbEditAllClick()
{
    platform::Dataset* lines = linesDataset();
    // The national office may go on with an empty list, as its update does not depend on what is
    // listed.
    if (!lines || !lines->isActive() || (!national() && lines->isEmpty()))
        return;
    // The national office approves all lines that have a member number, whatever the filters say;
    // a regional office approves just the lines its filters select.
    changeLines([this] {
        if (national())
            writeTransaction().exec(QStringLiteral("update wpl_bank set ZATW=1 where nr_ident is not null "));
        else
            writeTransaction().exec(
                platform::SqlStatement::text(QStringLiteral("update WPL_BANK set ZATW = 1 where ")).append(ListedLinesCondition()));
    });
}

// The condition goes into two statements, once inside a subselect, so its columns should be given
// with the table's name.
void TfmWplBank::deleteLines(const platform::SqlStatement& condition)
{
    changeLines([this, &condition] {
        platform::Transaction& tx = writeTransaction();
        // Both deletes are committed together, so that a line does not lose its key without being
        // deleted itself.
        platform::MultiRowWrite unit(tx, {});
        // A line not yet booked may be read again from its statement later: its key goes with it.
        tx.exec(platform::SqlStatement::text(QStringLiteral(
                    "delete from WPL_BANK_KLUCZE where ID_WPL_BANK in (select WPL_BANK.ID from WPL_BANK where ("))
                    .append(condition)
                    .append(QStringLiteral(") and (WPL_BANK.PRZYDZ is null or WPL_BANK.PRZYDZ <> 1))")));
        // Must come after the keys: their delete finds them through the lines that are still in
        // the table. An allocated line is deleted here as well, but its key stays behind.
        tx.exec(platform::SqlStatement::text(QStringLiteral("delete from WPL_BANK where ")).append(condition));
        unit.commit();
    });
}

void TfmWplBank::bbDelClick()
{
    const qint64 id = CurrentLineId();
    // The Delete key gets here without the button, so the button's state is tested too: no
    // deleting outside the basic buffer or without the right to write.
    if (id <= 0 || !bbDel->isEnabled())
        return;
    if (!platform::ui().askYesNo(QStringLiteral("Usunąć bieżący rekord?"), QStringLiteral("Potwierdzenie")))
        return;
    deleteLines(platform::SqlStatement::text(QStringLiteral("WPL_BANK.ID = ")).bind(id));
}

void TfmWplBank::bbDelPrzydzClick()
{
    if (!platform::ui().askYesNo(QStringLiteral("Usunąć wszystkie przydzielone wpłaty?")))
        return;
    // The national office deletes all allocated lines, listed or not.
    if (national()) {
        deleteLines(platform::SqlStatement::text(QStringLiteral("WPL_BANK.PRZYDZ = 1")));
        return;
    }
    // A regional office deletes only within its filters. With "Nie" chosen for allocated the
    // condition asks for PRZYDZ = 0 and PRZYDZ = 1 at once, so nothing is deleted.
    deleteLines(platform::SqlStatement::text(QStringLiteral("("))
                    .append(ListedLinesCondition())
                    .append(QStringLiteral(") and WPL_BANK.PRZYDZ = 1")));
}

void TfmWplBank::bbDelUnknownClick()
{
    if (!national())
        return;
    if (!platform::ui().askYesNo(QStringLiteral("Usunąć wszystkie NIEROZPOZNANE wpłaty z bufora wpłat?")))
        return;
    // A line without a member number is what this command counts as unrecognised.
    deleteLines(platform::SqlStatement::text(QStringLiteral("WPL_BANK.NR_IDENT is null")));
}

void TfmWplBank::bbDelAllClick()
{
    if (!national())
        return;
    if (!platform::ui().askYesNo(QStringLiteral("Usunąć wszystkie wpłaty z bufora wpłat?")))
        return;
    // deleteLines needs a condition in both of its statements, so one that is true for each row
    // stands for "all".
    deleteLines(platform::SqlStatement::text(QStringLiteral("1 = 1")));
}

void TfmWplBank::SpeedButton1Click()
{
    // Selecting the number shows the clerk what has been copied; the clipboard is set from the
    // whole text in any case.
    dbNrIdent->selectAll();
    QApplication::clipboard()->setText(dbNrIdent->text());
}

bool TfmWplBank::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgBank && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            // The rights are tested before bbDelClick, which would return without a word; here the
            // clerk is told why nothing happens.
            if (!mayWrite())
                platform::ui().warning(app::NoRightsText);
            else
                bbDelClick();
            // The key counts as handled even when nothing was deleted, so the grid does not see
            // it.
            return true;
        }
        // Pressing Ctrl by itself already opens the search, before a second key can follow. Key
        // combinations with Ctrl therefore do not work normally in this grid for a regional
        // office.
        if (key->key() == Qt::Key_Control && !national()) {
            if (auto* find = app::instanceOf<TfmWplBankFind>("fmWplBankFind")) {
                // The search window is shared and used again, so it is given the lines dataset
                // each time before it is shown.
                find->SetLines(linesDataset());
                platform::ui().execDialog(*find);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmWplBank::bbExitClick()
{
    // Run while the window is still open, so the command can still reach it through current().
    reg::commandRegistry().run(QStringLiteral("SelectMembersForCertificates"));
    close();
}

void TfmWplBank::FormClose()
{
    // Both closeEvent and done lead here, and one closing may pass through both. The flag keeps
    // the datasets from being restored twice.
    if (m_closed)
        return;
    m_closed = true;
    if (openWindow() == this)
        openWindow() = nullptr;
    // Cleared first, so that a window closed over an empty list leaves no old member to go back
    // to.
    LastStatementMember.clear();
    // Has to happen before the lines dataset is closed further down. An error while reading the
    // number only means that none is remembered.
    if (platform::Dataset* lines = linesDataset(); lines && lines->isActive() && !lines->isEmpty()) {
        try {
            LastStatementMember = lines->value(QStringLiteral("NR_IDENT")).toString();
        } catch (const std::exception&) {
        }
    }
    // The names differ by office, and each is looked up in the module that holds it; a name not
    // found is skipped.
    const QStringList details = national()
        ? QStringList{QStringLiteral("OraBankWrkW"), QStringLiteral("OraBankSaldo"), QStringLiteral("OraBankSaldoNarv"),
                      QStringLiteral("OraWplWyciagi")}
        : QStringList{QStringLiteral("IBTBankWrkW"), QStringLiteral("IBTBankSaldo"), QStringLiteral("IBTBankSaldoNarv"),
                      QStringLiteral("IBTWplWyciagi")};
    for (const QString& name : details) {
        platform::Dataset* ds = national() ? m_central->find(name) : m_local.findDataset(name);
        if (ds)
            ds->close();
    }
    if (platform::Dataset* member = detail("IBTBankWrkW", "OraBankWrkW"))
        member->setWaitsForScrolling(m_memberWaited);
    // The next user of the lines dataset reads it as declared; the rows read by this window's select
    // go with it.
    if (platform::Dataset* lines = linesDataset()) {
        // Closed before the select is replaced, so that no rows of this window's filter stay
        // behind under the declared text.
        lines->close();
        lines->setSelectSql(declaredSelect(*lines));
    }
}

// The window frame's close button arrives here; accept and reject arrive in done. Both clean up
// before the base class ends the dialog.
void TfmWplBank::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TfmWplBank::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// The command keeps references to the module and the session, so both must live as long as it can
// be run. The two helper windows are registered only if their names are still free, which allows
// this function to run again.
void RegisterStatementWindow(data::TdmFib& local, data::Tdb* central, app::SessionState& session)
{
    app::Application& application = app::Application::instance();
    if (!application.isRegistered(ReportName))
        application.registerObject(ReportName, [] { return new TfmWplBankReport; });
    if (!application.isRegistered(FindName))
        application.registerObject(FindName, [] { return new TfmWplBankFind; });
    reg::commandRegistry().add(QStringLiteral("TfmWplBank"), [&local, central, &session] {
        // A new window each time; it frees itself when closed.
        auto* window = new TfmWplBank(local, central, session);
        // Maximised; the whole screen also where no window manager maximises it.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry());
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        // The window may already have deleted itself on closing. The guarded pointer is then null,
        // and deleting null does nothing.
        const QPointer<TfmWplBank> shown(window);
        platform::ui().execDialog(*window);
        // Closed, it is gone at once rather than at the event loop's next turn: a window waiting
        // for its deletion would still follow the shared datasets with the rights of its session.
        delete shown.data();
    });
}

TfmWplBankFind::TfmWplBankFind(QWidget* parent) : QDialog(parent)
{
    setObjectName(FindName);
    setWindowTitle(QStringLiteral("Wyszukiwanie po numerze członkowskim"));
    NrIdent = new QLineEdit(this);
    NrIdent->setObjectName(QStringLiteral("NrIdent"));
    bbSearch = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-find")), QStringLiteral("Szukaj"), this);
    bbSearch->setObjectName(QStringLiteral("bbSearch"));
    // As the default button it is also pressed by Enter in the number field.
    bbSearch->setDefault(true);
    bbCancel = new QPushButton(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Zamknij"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NrIdent);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbSearch);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);
    connect(bbSearch, &QPushButton::clicked, this, &TfmWplBankFind::bbSearchClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmWplBankFind::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window is used again, so the focus is put back into the field, where the number searched
    // for last still stands.
    NrIdent->setFocus();
}

namespace {

// The first row from `from` on whose member number begins with the text; -1 when none does.
int findNumberFrom(platform::Dataset& lines, int from, const QString& prefix)
{
    const int field = lines.fieldIndex(QStringLiteral("NR_IDENT"));
    if (field < 0)
        return -1;
    // Rows are fetched only as far as the search needs them. The end is reached when no more can
    // be fetched and the row still lies beyond the count. A negative start begins at row 0.
    for (int row = std::max(from, 0);; ++row) {
        while (row >= lines.rowCount() && lines.canFetchMore())
            lines.fetchMore();
        if (row >= lines.rowCount())
            return -1;
        // The comparison is case-sensitive; the caller passes the text in capitals.
        if (lines.valueAt(row, field).toString().startsWith(prefix))
            return row;
    }
}

} // namespace

// Repeating a search steps through one member's lines. If his number stands on rows 3 and 7, the
// first search goes to 3; the next finds 3 again, sees the same number there as in the current
// line, looks from row 4 on and goes to 7. After 7 nothing further is found and it returns to 3.
void TfmWplBankFind::bbSearchClick()
{
    const QString prefix = NrIdent->text().trimmed().toUpper();
    if (prefix.isEmpty()) {
        platform::ui().plain(QStringLiteral("Nie podano numeru członkowskiego!"));
        return;
    }
    // Without a dataset from SetLines, or with a closed one, there is nothing to search.
    if (!m_lines || !m_lines->isActive())
        return;
    const int current = m_lines->currentRow();
    // Stays empty when there is no current row, so the search then simply stops at the first
    // match.
    const QString remembered = current >= 0 ? m_lines->text(QStringLiteral("NR_IDENT")) : QString();
    int found = findNumberFrom(*m_lines, 0, prefix);
    // The line found is the member's line already current: the search goes on after it.
    if (found >= 0 && !remembered.isEmpty() && m_lines->valueAt(found, m_lines->fieldIndex(QStringLiteral("NR_IDENT"))).toString() == remembered) {
        const int further = findNumberFrom(*m_lines, current + 1, prefix);
        found = further >= 0 ? further : found;
    }
    // With no match the current line stays where it is and no message is given.
    if (found >= 0)
        m_lines->moveTo(found);
}

} // namespace finance
