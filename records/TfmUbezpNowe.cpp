/*
 * Lists the insurances still to be synchronised and writes them to a text file with one
 * semicolon-separated line per period. The window reopens IBTUbezpNowe each time it is shown, and
 * the grid follows that dataset. The export does not take its rows from the grid: it runs the
 * dataset's SELECT again and sends each row through insuranceExportLine. File errors are thrown as
 * exceptions and reach the user in the button's handler.
 */
#include "records/TfmUbezpNowe.h"

#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/TextCodec.h"
#include "platform/WholeFile.h"
#include "platform/UiService.h"
#include "records/RecordDialog.h"
#include "records/TfmUbezp.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace records {

using platform::Dataset;
using platform::Money;

namespace {

// An amount column's value as the driver gives it (a double, text or already a Money).
std::optional<Money> amountOf(const QVariant& value)
{
    // The type is tested from the most exact form down. A Money is taken as it is, text is parsed,
    // and the detour through double is left for the remaining types. Text that is no amount gives
    // nullopt, the same as a null.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    if (value.metaType().id() == QMetaType::QString)
        return Money::parse(value.toString());
    return Money::fromDouble(value.toDouble());
}

QString dateText(const QVariant& value)
{
    // An invalid or null date gives empty text, so its column in the file stays empty.
    const QDate date = value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

QString exportFailedText(const QString& path, const QString& reason)
{
    // The reason goes on a second line, and without one the message has no trailing line break.
    return QStringLiteral("Nie można zapisać pliku %1!").arg(path) + (reason.isEmpty() ? QString() : u'\n' + reason);
}

QString insuranceExportLine(const QString& nrIdent, const QDate& from, const QDate& to, const std::optional<Money>& scope,
                            const std::optional<Money>& premium)
{
    // A missing amount leaves its field empty while the semicolons stay, so the columns keep their
    // places. Member 123 with 300 and 12.5 for 2024 gives "123;2024-01-01;2024-12-31;300;12,5".
    const auto amount = [](const std::optional<Money>& m) { return m ? plainAmountText(*m) : QString(); };
    return nrIdent + QLatin1Char(';') + dateText(from) + QLatin1Char(';') + dateText(to) + QLatin1Char(';')
           + amount(scope) + QLatin1Char(';') + amount(premium);
}

int exportNewInsurance(Dataset& list, const QString& path)
{
    // Opened before the query runs, so a path that cannot be written is reported without reading
    // any rows.
    platform::WholeFileWriter file(path);
    if (!file.open())
        throw std::runtime_error(exportFailedText(path, file.errorString()).toStdString());
    // A query of its own leaves the grid's current row alone and covers all rows of the SELECT,
    // not just those the grid has loaded.
    platform::Query rows(list.readTransaction(), list.selectSql(), {});
    int count = 0;
    while (rows.next()) {
        const QString line = insuranceExportLine(rows.value(QStringLiteral("NR_IDENT")).toString(),
                                                 rows.value(QStringLiteral("OKRES_OD")).toDate(),
                                                 rows.value(QStringLiteral("OKRES_DO")).toDate(),
                                                 amountOf(rows.value(QStringLiteral("ZAKRES"))),
                                                 amountOf(rows.value(QStringLiteral("SKLADKI"))));
        // A failed write only ends the loop; the error is raised at the commit below, the one
        // place that reports trouble after opening. Text is converted to Windows-1250 and lines
        // end in CR LF.
        if (!file.write(platform::textcodec::toWindows1250(line) + "\r\n"))
            break;
        ++count;
    }
    // A database error in the loop leaves the function before this point, so a partly written
    // export is never committed. An empty list still commits and returns 0.
    if (!file.commit())
        throw std::runtime_error(exportFailedText(path, file.errorString()).toStdString());
    return count;
}

TfmUbezpNowe::TfmUbezpNowe(data::TdmFib& fib, QWidget* parent)
    : QDialog(parent), m_fib(fib), m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmUbezpNowe"));
    setWindowTitle(QStringLiteral("Ubezpieczenia nie zsynchronizowane z CBD"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Ubezpieczenia do zmiany w NARV"), this);
    auto* groupLayout = new QVBoxLayout(group);
    dbgUbezp = newGrid(QStringLiteral("dbgUbezp"), group);
    groupLayout->addWidget(dbgUbezp);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    Button1 = newButton(QStringLiteral("Button1"), QStringLiteral("Zapisz do pliku"), this);
    connect(Button1, &QPushButton::clicked, this, &TfmUbezpNowe::Button1Click);
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    // Bound once for the window's lifetime; FormShow only reopens the dataset behind it. The
    // captions apply to the grid, as the file has no heading line.
    m_binding->bindGrid(dbgUbezp, fib[QStringLiteral("IBTUbezpNowe")],
                        {{QStringLiteral("NR_IDENT"), QStringLiteral("Numer członka")},
                         {QStringLiteral("OKRES_OD"), QStringLiteral("Okres od")},
                         {QStringLiteral("OKRES_DO"), QStringLiteral("Okres do")},
                         {QStringLiteral("ZAKRES"), QStringLiteral("Zakres")},
                         {QStringLiteral("SKLADKI"), QStringLiteral("Składki")}});
    resize(640, 420);
}

void TfmUbezpNowe::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmUbezpNowe::FormShow()
{
    Dataset& list = m_fib[QStringLiteral("IBTUbezpNowe")];
    try {
        // Closing first makes open run the query again, so periods synchronised since the last
        // showing drop out of the list.
        list.close();
        list.open();
        // Needs the rows in place, because the widths are taken from their contents.
        dbgUbezp->resizeColumnsToContents();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmUbezpNowe::Button1Click()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Cancelling the dialog ends here without touching any file.
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    try {
        // Declared inside the try block so that it is destroyed before a handler runs, and the
        // message box appears with the normal pointer.
        platform::WaitCursor wait;
        exportNewInsurance(m_fib[QStringLiteral("IBTUbezpNowe")], path);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
    }
}

} // namespace records
