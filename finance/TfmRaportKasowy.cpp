/*
 * Lists the payments that match the clerk's criteria, shows their sum and count, and prints the
 * list through an RTF template. A search reads the widgets into a criteria object, turns that into
 * SQL conditions and appends them to a base select; the same conditions go to the totals query,
 * which keeps list and totals in step. The base select has to be taken from the shared payments
 * dataset before a search changes it, which PrepareShow does and RunCashReport makes sure of.
 * Printing uses the rows and the sum of the last search. The registration at the end ties the
 * window to a command that resets it before showing it.
 */
#include "finance/TfmRaportKasowy.h"

#include "app/Application.h"
#include "data/ReportDataSet.h"
#include "finance/Fees.h"
#include "platform/AmountRange.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "rtf/RepRTF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace finance {

namespace {

// Returns the widget under its own type, so a member can be created, named and assigned in one
// expression without a cast.
template <class T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Creates the platform's own date box but hands it out as a QDateEdit, the type under which the
// members and the loop in ResetCashReport use it.
QDateEdit* datePicker(const char* name)
{
    auto* picker = named(new platform::DateEdit, name);
    return picker;
}

QLineEdit* amountEdit(const char* name)
{
    auto* edit = named(new QLineEdit, name);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

} // namespace

// The payments dataset is held by reference and has to outlive the dialog. The criteria get their
// starting values in ResetCashReport, not here, so PrepareShow has to run before a showing.
TfmRaportKasowy::TfmRaportKasowy(platform::Dataset& payments, std::function<QDate()> workDate, QWidget* parent)
    : QDialog(parent), m_payments(payments), m_workDate(std::move(workDate)),
      m_binding(std::make_unique<platform::DataBinding>())
{
    setObjectName(QStringLiteral("fmRaportKasowy"));
    setWindowTitle(QStringLiteral("Raport kasowy"));

    edNazwisko = named(new QLineEdit, "edNazwisko");
    edNazwisko->setMaxLength(20);
    edImie = named(new QLineEdit, "edImie");
    edImie->setMaxLength(20);
    cbKwotaOd = named(new QCheckBox(QStringLiteral("Kwota od:")), "cbKwotaOd");
    edKwotaOd = amountEdit("edKwotaOd");
    cbKwotaDo = named(new QCheckBox(QStringLiteral("Kwota do:")), "cbKwotaDo");
    edKwotaDo = amountEdit("edKwotaDo");
    cbRodzaj = named(new QComboBox, "cbRodzaj");
    // The position of an entry is its meaning: criteria() passes the index on as the kind, and
    // index 9, "wpłata na saldo", is singled out in kindChosen and ResetCashReport. Inserting or
    // reordering entries would silently change what is searched.
    cbRodzaj->addItems({QStringLiteral("N/O"), QStringLiteral("wpisowe"), QStringLiteral("składka okręgowa"),
                        QStringLiteral("składka krajowa"), QStringLiteral("ubezpieczenie"),
                        QStringLiteral("wpisowe + składka okręgowa"), QStringLiteral("składka krajowa + ubezpieczenie"),
                        QStringLiteral("przeksięgowanie"), QStringLiteral("zwrot"), QStringLiteral("wpłata na saldo"),
                        QStringLiteral("wypłata z salda"), QStringLiteral("uregulowanie długu")});
    cbRodzajWplaty = named(new QComboBox, "cbRodzajWplaty");
    // The order must follow the values of PaymentWay, because kindChosen casts those to an index
    // and criteria() passes the index on.
    cbRodzajWplaty->addItems({QStringLiteral("Wszystkie wpłaty"), QStringLiteral("Wpłaty w kasie"),
                              QStringLiteral("Wpłaty na konto indywidualne"), QStringLiteral("Wpłaty na konto główne")});
    cbDataWyciagu = named(new QCheckBox(QStringLiteral("Data wyciągu:")), "cbDataWyciagu");
    dtpDataWyciagu = datePicker("dtpDataWyciagu");
    cbDataWplatyOd = named(new QCheckBox(QStringLiteral("Data wpłaty od:")), "cbDataWplatyOd");
    dtpDataWplatyOd = datePicker("dtpDataWplatyOd");
    cbDataWplatyDo = named(new QCheckBox(QStringLiteral("Data wpłaty do:")), "cbDataWplatyDo");
    dtpDataWplatyDo = datePicker("dtpDataWplatyDo");
    bbClear = named(new QPushButton(QStringLiteral("Wyczyść")), "bbClear");

    auto* criteriaBox = new QGroupBox(QStringLiteral("Kryteria raportu"));
    auto* grid = new QGridLayout(criteriaBox);
    grid->addWidget(new QLabel(QStringLiteral("Nazwisko:")), 0, 0);
    grid->addWidget(edNazwisko, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Imię:")), 1, 0);
    grid->addWidget(edImie, 1, 1);
    grid->addWidget(cbKwotaOd, 0, 2);
    grid->addWidget(edKwotaOd, 0, 3);
    grid->addWidget(cbKwotaDo, 1, 2);
    grid->addWidget(edKwotaDo, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Rodzaj wplaty:")), 2, 0);
    grid->addWidget(cbRodzaj, 2, 1);
    grid->addWidget(cbRodzajWplaty, 3, 1);
    grid->addWidget(cbDataWyciagu, 2, 2);
    grid->addWidget(dtpDataWyciagu, 2, 3);
    grid->addWidget(cbDataWplatyOd, 3, 2);
    grid->addWidget(dtpDataWplatyOd, 3, 3);
    grid->addWidget(cbDataWplatyDo, 4, 2);
    grid->addWidget(dtpDataWplatyDo, 4, 3);
    grid->addWidget(bbClear, 4, 0);

    dgRaportKasowy = named(new QTableView, "dgRaportKasowy");
    dgRaportKasowy->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgRaportKasowy->setSelectionMode(QAbstractItemView::SingleSelection);
    dgRaportKasowy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid follows the shared dataset, so closing that empties the list and reopening it fills
    // the list again.
    m_binding->bindGrid(dgRaportKasowy, m_payments,
                        {{QStringLiteral("DATAWPLATY"), QStringLiteral("Data wpłaty")},
                         {QStringLiteral("RODZAJ"), QStringLiteral("Tytułem")},
                         {QStringLiteral("NR"), QStringLiteral("Numer KP")},
                         {QStringLiteral("NAZWISKO"), QStringLiteral("Nazwisko")},
                         {QStringLiteral("IMIONA"), QStringLiteral("Imiona")},
                         {QStringLiteral("KWOTA"), QStringLiteral("Kwota")}});
    dgRaportKasowy->horizontalHeader()->setStretchLastSection(true);
    laSumaVal = named(new QLabel(QStringLiteral("0")), "laSumaVal");
    QFont bold = laSumaVal->font();
    bold.setBold(true);
    laSumaVal->setFont(bold);
    lalRekordowVal = named(new QLabel(QStringLiteral("0")), "lalRekordowVal");
    auto* resultBox = new QGroupBox(QStringLiteral("Raport kasowy"));
    auto* result = new QVBoxLayout(resultBox);
    result->addWidget(dgRaportKasowy);
    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("SUMA:")));
    totals->addWidget(laSumaVal);
    totals->addSpacing(24);
    totals->addWidget(new QLabel(QStringLiteral("Liczba wpłat:")));
    totals->addWidget(lalRekordowVal);
    totals->addStretch();
    result->addLayout(totals);

    bbGenerujRaport = named(new QPushButton(QStringLiteral("Szukaj")), "bbGenerujRaport");
    bbRaportPrint = named(new QPushButton(QStringLiteral("Drukuj raport")), "bbRaportPrint");
    bbCancel = named(new QPushButton(QStringLiteral("Zamknij")), "bbCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbGenerujRaport);
    buttons->addStretch();
    buttons->addWidget(bbRaportPrint);
    buttons->addWidget(bbCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteriaBox);
    layout->addWidget(resultBox, 1);
    layout->addLayout(buttons);
    resize(900, 600);

    // Connected after the entries are added: filling an empty combo box selects its first entry
    // and would already have called kindChosen.
    connect(cbRodzaj, &QComboBox::currentIndexChanged, this, &TfmRaportKasowy::kindChosen);
    connect(bbClear, &QPushButton::clicked, this, &TfmRaportKasowy::ResetCashReport);
    connect(bbGenerujRaport, &QPushButton::clicked, this, &TfmRaportKasowy::RunCashReport);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbRaportPrint, &QPushButton::clicked, this, &TfmRaportKasowy::PrintCashReport);
}

// Defined here because DataBinding is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
TfmRaportKasowy::~TfmRaportKasowy() = default;

void TfmRaportKasowy::kindChosen(int index)
{
    // Only payments onto the balance are told apart by the way they were paid.
    const bool ontoBalance = index == 9;
    cbRodzajWplaty->setEnabled(ontoBalance);
    // criteria() reads this box even while it is disabled, so for other kinds it goes back to all
    // payments; a way left over from before would otherwise still be passed on. For kind 9 the
    // choice starts at the cash desk.
    cbRodzajWplaty->setCurrentIndex(ontoBalance ? int(PaymentWay::CashDesk) : int(PaymentWay::All));
}

void TfmRaportKasowy::PrepareShow()
{
    // An empty base select marks the first showing, when the dataset still carries its own
    // statement.
    if (m_baseSql.isEmpty()) {
        m_baseSql = m_payments.selectStatement();
        // The always-true condition gives the search conditions a WHERE to continue from. It also
        // means that the dataset's own select must end where a WHERE may follow.
        m_baseSql.append(QStringLiteral(" WHERE 1 = 1"));
    } else {
        // On later showings the dataset still holds the conditions of the last search, so the base
        // select is put back. It is closed first because its statement changes.
        m_payments.close();
        m_payments.setSelect(m_baseSql, true);
    }
    ResetCashReport();
}

void TfmRaportKasowy::ResetCashReport()
{
    edNazwisko->clear();
    edImie->clear();
    edKwotaOd->setText(AmountEditText(Money{}));
    edKwotaDo->setText(AmountEditText(Money{}));
    cbDataWplatyOd->setChecked(true);
    cbDataWplatyDo->setChecked(true);
    cbDataWyciagu->setChecked(false);
    cbRodzaj->setCurrentIndex(9);
    // Setting the index emits no signal if 9 was already chosen, so the slot is called directly.
    // Without this, a way picked earlier, such as the main account, would survive the reset.
    kindChosen(9);
    // The work date comes from the caller's function if there is one, otherwise from the computer.
    // As both payment bounds are ticked and get the same date, a search straight after a reset
    // covers a single day.
    const QDate workDate = m_workDate ? m_workDate() : QDate::currentDate();
    for (QDateEdit* picker : {dtpDataWyciagu, dtpDataWplatyOd, dtpDataWplatyDo})
        picker->setDate(workDate);
    // Closing the dataset empties the list, so the totals return to 0 along with it.
    m_payments.close();
    laSumaVal->setText(QStringLiteral("0"));
    lalRekordowVal->setText(QStringLiteral("0"));
}

// Takes a snapshot of the widgets. Values are filled in even for unticked criteria; the flag
// beside each tells whether it applies. An amount that cannot be read becomes zero here, which is
// why RunCashReport refuses such text in a ticked bound before calling this.
CashReportCriteria TfmRaportKasowy::criteria() const
{
    CashReportCriteria c;
    c.surname = edNazwisko->text();
    c.firstNames = edImie->text();
    c.amountFrom = cbKwotaOd->isChecked();
    c.lowest = ParseAmount(edKwotaOd->text()).value_or(Money{});
    c.amountTo = cbKwotaDo->isChecked();
    c.highest = ParseAmount(edKwotaDo->text()).value_or(Money{});
    c.kind = cbRodzaj->currentIndex();
    // A combo box with nothing selected reports -1, which is read as 0, the entry for all
    // payments.
    c.way = cbRodzajWplaty->currentIndex() < 0 ? 0 : cbRodzajWplaty->currentIndex();
    c.statementDate = cbDataWyciagu->isChecked();
    c.statement = dtpDataWyciagu->date();
    c.paidFrom = cbDataWplatyOd->isChecked();
    c.firstDay = dtpDataWplatyOd->date();
    c.paidTo = cbDataWplatyDo->isChecked();
    c.lastDay = dtpDataWplatyDo->date();
    return c;
}

void TfmRaportKasowy::RunCashReport()
{
    // Covers a search made without a prior showing, when there is no base select to build on.
    // PrepareShow also resets the criteria, so a caller that fills them in code has to call it
    // first.
    if (m_baseSql.isEmpty())
        PrepareShow();
    // A ticked amount bound decides what is listed: a box that holds no amount is refused, never
    // read as 0.
    const std::pair<QCheckBox*, QLineEdit*> bounds[] = {{cbKwotaOd, edKwotaOd}, {cbKwotaDo, edKwotaDo}};
    for (const auto& [tick, box] : bounds) {
        // An unticked bound takes no part in the search, so its box may hold anything.
        if (!tick->isChecked())
            continue;
        const platform::TypedAmount typed = platform::ReadTypedAmount(box->text());
        if (typed.status == platform::TypedAmount::Status::Ok)
            continue;
        // The message names the box by its tick's caption without the closing colon: "Kwota od:"
        // becomes "Kwota od".
        platform::ui().warning(typed.status == platform::TypedAmount::Status::OutOfRange
                                   ? platform::AmountOutOfRangeText()
                                   : QStringLiteral("Pole \"%1\" wymaga kwoty z co najwyżej dwoma miejscami po przecinku!")
                                         .arg(tick->text().chopped(1)));
        box->setFocus();
        box->selectAll();
        // Nothing has touched the dataset yet, so the previous list and its totals stay on screen.
        return;
    }
    // The conditions are built for the SQL dialect of the connection that will run them.
    const CashReportConditions conditions = BuildCashReportConditions(criteria(), m_payments.connection().dialect());
    // A reversed range is left out of the search, which still runs.
    for (const QString& message : conditions.messages)
        platform::ui().warning(message);
    m_whereSql = conditions.where;
    platform::ui().pushWaitCursor();
    try {
        m_payments.close();
        // Built from the base select each time, so the conditions of successive searches replace
        // one another and do not pile up.
        m_payments.setSelect(m_baseSql + m_whereSql, true);
        m_payments.open();
        dgRaportKasowy->resizeColumnsToContents();
        // Runs inside the same try, so a failing totals query is reported like a failing list.
        ShowCashTotals(m_whereSql);
        platform::ui().popWaitCursor();
    } catch (const std::exception& e) {
        // The wait cursor is taken off before the message box, which the clerk would otherwise
        // have to answer under it.
        platform::ui().popWaitCursor();
        platform::ui().error(QStringLiteral("Nie udało się przygotować raportu kasowego: %1").arg(platform::exceptionText(e)));
    }
}

// Sum and count come from a separate query with the same conditions, not from adding up the grid's
// rows. They describe the list only when given the conditions it was opened with.
void TfmRaportKasowy::ShowCashTotals(const platform::SqlStatement& conditions)
{
    const CashTotals totals = LoadCashTotals(m_payments.connection().defaultTransaction(), conditions);
    laSumaVal->setText(CashTotalText(totals.sum));
    lalRekordowVal->setText(QString::number(totals.count));
}

// With no path set, the template is looked for in the program's own directory, whatever the
// current directory is.
QString TfmRaportKasowy::templatePath() const
{
    return m_templatePath.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("raport_kasowy.rtf"))
                                    : m_templatePath;
}

void TfmRaportKasowy::PrintCashReport()
{
    // The clerk's row is current again after the run, whatever happens in it.
    struct KeepRow {
        platform::Dataset& list;
        const QVariant id;
        ~KeepRow()
        {
            // An id exists only if the list was open and had a row when printing began; otherwise
            // there is nothing to go back to. The guard is declared before the report, so it is
            // destroyed after it, once the report is done with the dataset.
            if (id.isValid() && list.isActive())
                list.locate(QStringLiteral("ID"), {id});
        }
    } keep{m_payments, m_payments.isActive() && !m_payments.isEmpty() ? m_payments.value(QStringLiteral("ID")) : QVariant()};

    TRepRTF report;
    report.SetOutFile(QStringLiteral("outfile.doc"));
    report.SetTrueValue(QStringLiteral("True"));
    report.SetFalseValue(QStringLiteral("False"));
    report.SetCharset(238);
    report.SetLang(1045);
    report.SetOptions(eoGraphicsBinary | eoDotAsColon);
    report.SetShellOpener(data::DesktopDocumentOpener());
    report.ClearVars();
    // Takes the sum as the label shows it, so the printed figure equals the one on screen and no
    // query is repeated.
    report.CreateVar(QStringLiteral("suma"), laSumaVal->text());
    report.SetInFile(templatePath());
    // The handler for a result that could not be opened stands before the general one, which would
    // otherwise report a finished printout as failed. Wrapping the dataset happens inside the try
    // too, so a failure there is also reported.
    try {
        data::ReportDataSetList datasets({&m_payments});
        report.ExecuteOpen(datasets.list(), 5);
    } catch (const EResultsNotOpened& e) {
        // Printed and kept; only no program opened it.
        platform::ui().error(platform::exceptionText(e));
    } catch (const std::exception& e) {
        platform::ui().error(QStringLiteral("Nie udało się wydrukować raportu kasowego: %1").arg(platform::exceptionText(e)));
    }
}

void RegisterRaportKasowy(reg::CommandRegistry& commands, std::function<platform::Dataset*()> payments,
                          std::function<QDate()> workDate)
{
    // The factory captures both functions by value, because it is called after this function has
    // returned. If there is no function or it yields no dataset, no window is made.
    app::Application::instance().registerObject(QStringLiteral("fmRaportKasowy"), [payments, workDate]() -> QObject* {
        platform::Dataset* dataset = payments ? payments() : nullptr;
        return dataset ? new TfmRaportKasowy(*dataset, workDate) : nullptr;
    });
    commands.add(QStringLiteral("TfmRaportKasowy"), [] {
        auto* window = app::Application::instance().get<TfmRaportKasowy>(QStringLiteral("fmRaportKasowy"));
        // Without a payments dataset the command does nothing.
        if (!window)
            return;
        // The window is reused between showings, so the last search and its criteria have to be
        // cleared before it appears.
        window->PrepareShow();
        platform::ui().execDialog(*window);
    });
}

} // namespace finance
