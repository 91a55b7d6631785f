/*
 * Shows a member's payments with their balances in a separate window over the data of the payments
 * tab, and prints them through an RTF template. Each showing binds the widgets to the datasets of
 * the office in use and then applies this window's four filter boxes. The filter is set through
 * PaymentsTab, which the tab shares, so hiding the window has to hand the listing back to the
 * tab's own boxes. Printing works on the local datasets and is refused for the central office.
 */
#include "finance/TfmWplDet.h"

#include "finance/Fees.h"
#include "finance/KeptRow.h"
#include "finance/PaymentsTab.h"
#include "finance/PaymentsGrid.h"

#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/MainReportAccess.h"
#include "register/TfmMain.h"
#include "rtf/RepRTF.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace finance {

namespace {

QLabel* figure(const char* name, const char* style)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QString::fromLatin1(style));
    label->setMinimumWidth(110);
    return label;
}

} // namespace

// Returns the last letter of the names in upper case, not a sex as such: "Anna Maria " gives "A"
// and "Jan" gives "N". Trimming comes first, as otherwise a trailing space would be the answer.
// Blank names give an empty string.
QString SexOfNames(const QString& names)
{
    const QString trimmed = names.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed.right(1).toUpper();
}

TfmWplDet::TfmWplDet(reg::TfmMain& main, data::TdmFib& local, PaymentsTab& payments)
    : QDialog(&main), m_main(main), m_local(local), m_payments(payments),
      m_binding(std::make_unique<platform::DataBinding>())
{
    setObjectName(QStringLiteral("fmWplDet"));
    setWindowTitle(QStringLiteral("Wpłaty"));
    dbgWplaty = NewPaymentsGrid();
    // Takes the member pointer by reference, so creating the box also sets the field that filter()
    // reads later. It listens to clicked, which a setChecked call in code does not emit, so only
    // the user's own click filters the payments again.
    const auto box = [this](QCheckBox*& member, const char* name, const char* caption, bool checked) {
        member = new QCheckBox(QString::fromUtf8(caption));
        member->setObjectName(QString::fromLatin1(name));
        member->setChecked(checked);
        connect(member, &QCheckBox::clicked, this, &TfmWplDet::BuildPaymentFilter);
        return member;
    };
    bbWplPrint = new QPushButton(QStringLiteral("Drukuj"));
    bbWplPrint->setObjectName(QStringLiteral("bbWplPrint"));
    bbClose = new QPushButton(QStringLiteral("Zamknij"));
    bbClose->setObjectName(QStringLiteral("bbClose"));

    QGridLayout* fields = NewPaymentFields();

    auto* figures = new QGridLayout;
    // The names in this table are the keys by which bindToOffice finds the labels again; a name
    // changed here must be changed there too.
    const struct {
        const char* caption;
        const char* name;
        const char* style;
        int row, column;
    } shown[] = {
        {"Nadpłata RELV:", "dbtSaldoRelv", "color: green;", 0, 0},  {"Niedopłata RELV:", "dbtNiedoplataRelv", "color: red;", 1, 0},
        {"Saldo RELV:", "dbtSaldoSDRelv", "font-weight: bold;", 2, 0}, {"Nadpłata NARV:", "dbtSaldoNarv", "color: green;", 0, 2},
        {"Niedopłata NARV:", "dbtNiedoplataNarv", "color: red;", 1, 2}, {"Saldo NARV:", "dbtSaldoSDNarv", "font-weight: bold;", 2, 2},
    };
    // Each entry takes two grid columns, the caption at its column and the figure one to the
    // right. "Saldo NARV:" at 2, 2 therefore has its value at row 2, column 3, which is why the
    // second group starts at column 2.
    for (const auto& f : shown) {
        figures->addWidget(new QLabel(QString::fromUtf8(f.caption)), f.row, f.column);
        figures->addWidget(figure(f.name, f.style), f.row, f.column + 1);
    }
    auto* filters = new QGridLayout;
    filters->addWidget(box(cbWplRelv, "cbWplRelv", "wpłaty RELV", true), 0, 0);
    filters->addWidget(box(cbWplNarv, "cbWplNarv", "wpłaty NARV", false), 1, 0);
    filters->addWidget(box(cbWplValid, "cbWplValid", "tylko ważne", true), 0, 1);
    filters->addWidget(box(cbWplSaldo, "cbWplSaldo", "bez operacji na saldzie", false), 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(filters);
    bottom->addSpacing(16);
    bottom->addLayout(figures);
    bottom->addStretch();

    auto* group = new QGroupBox(QStringLiteral("Dokonane wpłaty"));
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(dbgWplaty, 1);
    inGroup->addLayout(fields);
    inGroup->addLayout(bottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbWplPrint);
    buttons->addWidget(bbClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(1000, 640);

    connect(bbWplPrint, &QPushButton::clicked, this, &TfmWplDet::bbWplPrintClick);
    connect(bbClose, &QPushButton::clicked, this, &TfmWplDet::bbCloseClick);
}

// Defined here, where DataBinding is a complete type, as deleting it through the unique_ptr
// requires.
TfmWplDet::~TfmWplDet() = default;

// The four values are matched by position. All are plain booleans, so a changed order would still
// compile and would filter by the wrong box.
PaymentsFilter TfmWplDet::filter() const
{
    return {cbWplRelv->isChecked(), cbWplNarv->isChecked(), cbWplValid->isChecked(), cbWplSaldo->isChecked()};
}

// Runs at each showing because the office may have changed since the last one. Every name pair
// gives the local dataset first and the central one second, and PaymentsTab picks between them.
void TfmWplDet::bindToOffice()
{
    const auto ds = [this](const char* local, const char* central) {
        return m_payments.OfficeDataset(QString::fromLatin1(local), QString::fromLatin1(central));
    };
    platform::Dataset* list = ds("IBTWplaty", "OraWplaty");
    // Old bindings go before the new list is tested, so if the office has no payments dataset the
    // window is left unbound and does not go on showing the former office's rows.
    for (QWidget* w : findChildren<QWidget*>())
        if (m_binding->datasetOf(w))
            m_binding->unbind(w);
    if (!list)
        return;
    BindPaymentsGrid(*m_binding, dbgWplaty, *list);
    BindPaymentFields(*m_binding, *this, *list);
    const struct {
        const char* label;
        platform::Dataset* dataset;
        const char* field;
    } figures[] = {
        {"dbtSaldoRelv", ds("IBTSaldo", "OraSaldo"), "KWOTA"},
        {"dbtNiedoplataRelv", ds("FbSD", "OraSD"), "NIEDOPLATA"},
        {"dbtSaldoSDRelv", ds("FbSD", "OraSD"), "SALDO"},
        {"dbtSaldoNarv", ds("IBTSaldoNarv", "OraSaldoNarv"), "KWOTA"},
        {"dbtNiedoplataNarv", ds("FbSDNarv", "OraSDNarv"), "NIEDOPLATA"},
        {"dbtSaldoSDNarv", ds("FbSDNarv", "OraSDNarv"), "SALDO"},
    };
    // A missing balance dataset leaves just its own labels unbound; the grid and the other figures
    // still work.
    for (const auto& f : figures)
        if (f.dataset)
            m_binding->bindLabel(findChild<QLabel*>(QString::fromLatin1(f.label)), *f.dataset, QString::fromLatin1(f.field));
}

void TfmWplDet::FormShow()
{
    bindToOffice();
    // The print fills templates from the local register only.
    bbWplPrint->setEnabled(!m_payments.IsCentral());
    // Comes after the binding, so the grid already follows the right office's list when this
    // window's filter takes effect.
    BuildPaymentFilter();
}

void TfmWplDet::BuildPaymentFilter()
{
    m_payments.ApplyPaymentsFilter(filter());
}

void TfmWplDet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Closing, Escape and hiding from code all pass through here, so the restoring call sits in this
// one place and bbCloseClick needs none of its own.
void TfmWplDet::hideEvent(QHideEvent* event)
{
    // However the window goes away, the tab lists by its own boxes again.
    m_payments.ApplyPaymentsFilter();
    QDialog::hideEvent(event);
}

void TfmWplDet::bbCloseClick()
{
    reject();
}

// Asks for a template file and runs the report on it with the member's local datasets. It returns
// quietly when the report or the file dialog is missing, or when no file is chosen.
void TfmWplDet::bbWplPrintClick()
{
    // Repeats the condition that disables the button, so a direct call to the slot is refused as
    // well.
    if (m_payments.IsCentral())
        return;
    reg::MainReportAccess* report = reg::mainReport();
    QFileDialog* dialog = m_main.fileDialog(QStringLiteral("dlgRepOpen"));
    if (!report || !dialog || platform::ui().execDialog(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const QString file = dialog->selectedFiles().constFirst();
    platform::Dataset& payments = m_local[QStringLiteral("IBTWplaty")];
    // Made before the report starts reading the payments, and declared outside the try block so
    // that it outlives the run on both the normal and the failing path.
    const KeptRow kept(&payments, QStringLiteral("ID;DOSTEP"));
    try {
        // The details follow the member at once during the run and wait again after it.
        reg::TemplateReportRun run(*report);
        TRepRTF& engine = report->engine();
        // Set before ExecuteOpen, so the value is in place when the template is processed.
        engine.VarByName(QStringLiteral("SEX"))
            .SetAsString(SexOfNames(m_local[QStringLiteral("IBTWorkers")].text(QStringLiteral("IMIONA"))));
        engine.SetInFile(file);
        report->setPlainReportMode(0);
        // Holds plain pointers to datasets that m_local provides; the vector and the list built
        // from it both last until the run is over.
        std::vector<platform::Dataset*> datasets;
        for (const char* name : {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTUprawnienia", "IBTWplaty",
                                 "IBTUbezp", "IBTDebts", "IBTSzkol", "IBTZawiesz", "IBTZasw"})
            datasets.push_back(&m_local[QString::fromLatin1(name)]);
        const data::ReportDataSetList list(datasets);
        engine.ExecuteOpen(list.list(), 5);
        run.finish();
    } catch (const std::exception& failure) {
        platform::ui().error(platform::exceptionText(failure));
    }
}

} // namespace finance
