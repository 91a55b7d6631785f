/*
 * Streams a query's rows into a workbook sheet, choosing each cell's type from the value's own
 * type. writeMailingXlsx runs its own query on the report dataset's read transaction, passes each
 * value to writeCell, and closes with a count row and a defined name whose last column comes from
 * columnLetter.
 */
#include "records/MailingListXlsx.h"

#include "platform/Dataset.h"
#include "platform/DbConnection.h"

#include <QSqlField>
#include <QSqlRecord>

#include <stdexcept>

#include "platform/XlsxWriter.h"

namespace records {

namespace {

void writeCell(platform::XlsxWriter& sheet, int row, int col, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return;
    // Text is sorted out before the number attempt, so a text such as "0123" keeps its leading
    // zero. A date-time at midnight becomes a plain date cell.
    const QMetaType type = value.metaType();
    if (type.id() == QMetaType::QDate)
        sheet.writeDate(row, col, value.toDate());
    else if (type.id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            sheet.writeDate(row, col, dt.date());
        else
            sheet.writeDateTime(row, col, dt);
    } else if (type.id() == QMetaType::QString || type.id() == QMetaType::QByteArray) {
        sheet.writeText(row, col, value.toString());
    } else {
        bool number = false;
        const double d = value.toDouble(&number);
        if (number)
            sheet.writeNumber(row, col, d);
        else
            sheet.writeText(row, col, value.toString());
    }
}

// Takes a zero-based column: 0 gives A, 25 gives Z and 26 gives AA. The letters have no zero
// digit, hence the col - 1 in each step.
QString columnLetter(int col)
{
    QString s;
    for (++col; col > 0; col = (col - 1) / 26)
        s.prepend(QChar(u'A' + (col - 1) % 26));
    return s;
}

} // namespace

int writeMailingXlsx(const QString& path, platform::Dataset& report, const platform::SqlStatement& statement,
                     const std::function<void(int)>& progress)
{
    // Closes the report on every way out, exceptions included.
    struct CloseReport {
        platform::Dataset& ds;
        ~CloseReport() { ds.close(); }
    } closeReport{report};
    report.close();
    report.setSelect(statement);

    platform::XlsxWriter book(path);
    book.addSheet(QStringLiteral("GALMO"));
    platform::Query rows(report.readTransaction(), statement);
    // -1 means the header is not written yet. The first record supplies it; an empty result gets
    // it after the loop.
    int columns = -1;
    const auto header = [&](const QSqlRecord& record) {
        columns = record.count();
        for (int c = 0; c < columns; ++c)
            book.writeText(0, c, record.fieldName(c), true);
    };
    int count = 0;
    while (rows.next()) {
        const QSqlRecord record = rows.record();
        if (columns < 0)
            header(record);
        ++count;
        for (int c = 0; c < columns; ++c)
            writeCell(book, count, c, record.value(c));
        if (progress && count % 100 == 0)
            progress(count);
    }
    if (columns < 0)
        header(rows.record());
    // Rows count from 0 in the writer and from 1 in formulas. With 3 records countRow is 4: the
    // formula counts A1:A4 less the header, and the name reaches row 5, the count row itself. The
    // name is at least 11 columns wide, up to K.
    const int countRow = count + 1;
    book.writeText(countRow, 0, QStringLiteral("Liczba rekordów:"));
    book.writeFormula(countRow, 1, QStringLiteral("=COUNTIF(A1:A%1,\"<>\")-1").arg(countRow), count);
    book.defineName(QStringLiteral("__MAIN__"),
                    QStringLiteral("=GALMO!$A$1:$%1$%2").arg(columnLetter(std::max(columns, 11) - 1)).arg(countRow + 1));
    book.commit();
    if (progress)
        progress(count);
    return count;
}

} // namespace records
