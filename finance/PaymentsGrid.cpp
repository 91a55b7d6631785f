/*
 * Builds and binds the payments grid and the fields beneath it, and turns a dataset's current row
 * into the entry the dialogs take. Building and binding are separate steps: the widgets are made
 * once, and binding can be repeated when the dataset to show changes, because it first drops the
 * earlier binding. The fields are found by object name, so they must already sit under the owner
 * when they are bound.
 */
#include "finance/PaymentsGrid.h"

#include "finance/Fees.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace finance {

// The grid is returned without a parent, so the caller has to place it in a layout or delete it.
QTableView* NewPaymentsGrid()
{
    auto* grid = new QTableView;
    grid->setObjectName(QStringLiteral("dbgWplaty"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}

void BindPaymentsGrid(platform::DataBinding& binding, QTableView* grid, platform::Dataset& payments,
                      const QString& ownerTitle)
{
    binding.unbind(grid);
    binding.bindGrid(grid, payments,
                     {{QStringLiteral("DATAWPLATY"), QStringLiteral("Data wpłaty")},
                      {QStringLiteral("KWOTA"), QStringLiteral("Kwota")},
                      {QStringLiteral("OKRES_OD"), QStringLiteral("Okres od")},
                      {QStringLiteral("OKRES_DO"), QStringLiteral("Okres do")},
                      {QStringLiteral("dtRodzaj"), QStringLiteral("Rodzaj operacji")},
                      {QStringLiteral("DOSTEP"), ownerTitle}});
    // Qt does not delete a replaced delegate, so the old one is remembered here and disposed of
    // below.
    QAbstractItemDelegate* previous = grid->itemDelegate();
    grid->setItemDelegate(new PaymentRowDelegate(
        [&payments](int row) {
            // A row is grey when its VALID is "0". The tests before the read cover a closed
            // dataset, a missing VALID field and a row past the end.
            const int valid = payments.fieldIndex(QStringLiteral("VALID"));
            return payments.isActive() && valid >= 0 && row < payments.rowCount()
                && payments.valueAt(row, valid).toString() == QLatin1String("0");
        },
        grid));
    // Only a delegate set by an earlier call is deleted; the grid's own default one belongs to the
    // view.
    if (dynamic_cast<PaymentRowDelegate*>(previous))
        previous->deleteLater();
    // Column 4, counted from 0, is the kind text. The width is set after binding because the
    // columns do not exist before.
    grid->setColumnWidth(4, 210);
}

QGridLayout* NewPaymentFields()
{
    const auto field = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        return edit;
    };
    auto* fields = new QGridLayout;
    fields->setSpacing(3);
    fields->addWidget(new QLabel(QStringLiteral("Wyciąg:")), 0, 0);
    fields->addWidget(field("dbeWyciag"), 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Konto:")), 0, 2);
    fields->addWidget(field("dbeKonto"), 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Przeksięgowanie dla/od:")), 1, 0);
    fields->addWidget(field("dbeOdKogo"), 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Dowód wpłaty:")), 1, 2);
    fields->addWidget(field("dbeDW"), 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);
    auto* remarks = new QPlainTextEdit;
    remarks->setObjectName(QStringLiteral("dbmUwagi"));
    remarks->setReadOnly(true);
    remarks->setFixedHeight(50);
    fields->addWidget(new QLabel(QStringLiteral("Uwagi:")), 0, 4);
    fields->addWidget(remarks, 0, 5, 2, 1);
    fields->setColumnStretch(5, 2);
    return fields;
}

// The names must match those given in NewPaymentFields; a renamed control would no longer be
// found.
void BindPaymentFields(platform::DataBinding& binding, const QObject& owner, platform::Dataset& payments)
{
    const struct {
        const char* control;
        const char* field;
    } shown[] = {{"dbeWyciag", "WYCIAG"}, {"dbeKonto", "KONTO"}, {"dbeOdKogo", "OD_KOGO"}, {"dbeDW", "DW"}};
    for (const auto& c : shown) {
        auto* edit = owner.findChild<QLineEdit*>(QString::fromLatin1(c.control));
        binding.unbind(edit);
        binding.bindEdit(edit, payments, QString::fromLatin1(c.field));
    }
    auto* memo = owner.findChild<QPlainTextEdit*>(QStringLiteral("dbmUwagi"));
    binding.unbind(memo);
    binding.bindMemo(memo, payments, QStringLiteral("UWAGI"));
}

PaymentEntry PaymentEntryOf(const platform::Dataset& p)
{
    PaymentEntry e;
    e.kind = p.value(QStringLiteral("RODZAJ")).toInt();
    // A null amount becomes zero. The dataset needs a current row here, which
    // PaymentsTab::currentPaymentEntry checks first.
    e.amount = p.isNull(QStringLiteral("KWOTA")) ? Money() : p.money(QStringLiteral("KWOTA"));
    e.paidOn = p.value(QStringLiteral("DATAWPLATY")).toDateTime();
    e.periodFrom = p.value(QStringLiteral("OKRES_OD")).toDateTime();
    e.periodTo = p.value(QStringLiteral("OKRES_DO")).toDateTime();
    e.account = p.text(QStringLiteral("KONTO"));
    e.statement = p.text(QStringLiteral("WYCIAG"));
    e.remarks = p.text(QStringLiteral("UWAGI"));
    e.fromWhom = p.text(QStringLiteral("OD_KOGO"));
    // Only "1" counts as a receipt; an empty or other text gives false.
    e.receipt = p.text(QStringLiteral("DW")) == QLatin1String("1");
    return e;
}

} // namespace finance
