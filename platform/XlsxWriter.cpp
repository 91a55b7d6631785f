/*
 * Writes an .xlsx workbook through libxlsxwriter under a temporary name beside the target, and
 * puts it in the target's place on commit(). The constructor reserves the name and opens the
 * workbook, addSheet() selects the sheet that the cell methods then fill, and commit() closes and
 * replaces. State holds the library's pointers and both paths; its workbook and temporary fields
 * tell what is still to be cleaned up. Failures are thrown as std::runtime_error, and a writer
 * destroyed without commit() leaves the target alone.
 */
#include "platform/XlsxWriter.h"
#include "platform/CNumbers.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <stdexcept>

namespace platform {

namespace {

[[noreturn]] void fail(const QString &message)
{
    // toStdString() gives UTF-8, so whoever shows what() has to read it as UTF-8.
    throw std::runtime_error(message.toStdString());
}

// The library's reason in Polish; one the clerk cannot act on is told with its own words after ours.
QString reasonOf(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("zabrakło pamięci operacyjnej");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("nie można utworzyć pliku (brak dostępu do folderu?)");
    // These concern the library's own temporary files, not the one named in State::temporary.
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("błąd pliku tymczasowego (brak miejsca na dysku?)");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("błąd zapisu pliku (brak miejsca na dysku?)");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("tekst jest dłuższy, niż mieści komórka arkusza");
    default:
        return QStringLiteral("błąd biblioteki zapisu arkuszy: ") + QString::fromUtf8(lxw_strerror(error));
    }
}

} // namespace

struct XlsxWriter::State {
    QString target;
    QString temporary;
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *bold = nullptr;
    lxw_format *date = nullptr;
    lxw_format *dateTime = nullptr;
    lxw_format *money = nullptr;

    // Rows and columns count from 0 in the calls but from 1 in the message: row 0, column 2 is
    // told as "wiersz 1, kolumna 3".
    void check(lxw_error error, int row, int col) const
    {
        if (error != LXW_NO_ERROR)
            fail(QStringLiteral("Błąd zapisu komórki (wiersz %1, kolumna %2) pliku %3: %4")
                     .arg(row + 1).arg(col + 1).arg(target, reasonOf(error)));
    }

    lxw_worksheet *currentSheet()
    {
        if (!sheet)
            fail(QStringLiteral("Arkusz pliku %1 nie został utworzony.").arg(target));
        return sheet;
    }

    // A date cell; an invalid date writes no cell, so the cell stays empty.
    void writeMoment(int row, int col, const QDate &date, const QTime &time, lxw_format *format)
    {
        const CNumericScope numbers;
        // Asked for before the date is tested, so a missing sheet is reported even when the date
        // is invalid.
        lxw_worksheet *ws = currentSheet();
        if (!date.isValid())
            return;
        lxw_datetime value{};
        value.year = date.year();
        value.month = date.month();
        value.day = date.day();
        value.hour = time.hour();
        value.min = time.minute();
        // Dividing by 1000.0 keeps the fraction: 12 s and 250 ms give 12.25.
        value.sec = time.second() + time.msec() / 1000.0;
        check(worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(col), &value, format), row, col);
    }

    // Cleans up after a writer that was not committed. The file is removed after the close,
    // because the close itself writes it. After a successful commit() both fields are empty and
    // nothing happens.
    void discard()
    {
        const CNumericScope numbers;
        if (workbook) {
            // Closing is the library's only way to free the workbook; the file it writes goes.
            workbook_close(workbook);
            workbook = nullptr;
        }
        if (!temporary.isEmpty())
            QFile::remove(temporary);
    }
};

XlsxWriter::XlsxWriter(const QString &target)
    : m_state(std::make_unique<State>())
{
    m_state->target = target;
    const QFileInfo info(target);
    if (info.isDir())
        fail(QStringLiteral("Nie można zapisać pliku: %1 (to jest folder).").arg(target));

    // Reserve a unique name beside the target; the library writes the workbook under it on close.
    QTemporaryFile reserve(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".XXXXXX.tmp")));
    // Otherwise the end of this constructor would delete the reserved file and free its name for
    // others.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        fail(QStringLiteral("Nie można utworzyć pliku w folderze %1: %2")
                 .arg(QDir::toNativeSeparators(info.absolutePath()), reserve.errorString()));
    m_state->temporary = reserve.fileName();
    reserve.close();

    const CNumericScope numbers;
    lxw_workbook_options options{};
    // The library then keeps just the current row in memory, so the cells of a sheet have to be
    // written row by row from the top; going back to an earlier row does not work.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(m_state->temporary);
    m_state->workbook = workbook_new_opt(path.constData(), &options);
    if (!m_state->workbook) {
        // The destructor does not run when a constructor throws, so the reserved file is removed
        // here.
        QFile::remove(m_state->temporary);
        fail(QStringLiteral("Nie można utworzyć skoroszytu: %1").arg(target));
    }
    // The formats belong to the workbook and are freed with it; cells share them.
    m_state->bold = workbook_add_format(m_state->workbook);
    format_set_bold(m_state->bold);
    m_state->date = workbook_add_format(m_state->workbook);
    format_set_num_format(m_state->date, "yyyy-mm-dd");
    m_state->dateTime = workbook_add_format(m_state->workbook);
    format_set_num_format(m_state->dateTime, "yyyy-mm-dd hh:mm:ss");
    m_state->money = workbook_add_format(m_state->workbook);
    format_set_num_format(m_state->money, "0.00");
}

XlsxWriter::~XlsxWriter()
{
    if (m_state)
        m_state->discard();
}

void XlsxWriter::addSheet(const QString &name)
{
    const CNumericScope numbers;
    const QByteArray utf8 = name.toUtf8();
    // The library returns null for a name it refuses, such as one over 31 characters or one
    // already used. The previous sheet is then no longer selected, and further cell writes throw
    // in currentSheet().
    m_state->sheet = workbook_add_worksheet(m_state->workbook, utf8.constData());
    if (!m_state->sheet)
        fail(QStringLiteral("Niepoprawna nazwa arkusza: %1").arg(name));
}

void XlsxWriter::writeText(int row, int col, const QString &text, bool bold)
{
    const CNumericScope numbers;
    // A longer text is cut without notice instead of failing the export.
    const QByteArray utf8 = text.left(MaxCellText).toUtf8();
    m_state->check(worksheet_write_string(m_state->currentSheet(), lxw_row_t(row), lxw_col_t(col), utf8.constData(),
                                          bold ? m_state->bold : nullptr),
                   row, col);
}

void XlsxWriter::writeNumber(int row, int col, double value)
{
    const CNumericScope numbers;
    m_state->check(worksheet_write_number(m_state->currentSheet(), lxw_row_t(row), lxw_col_t(col), value, nullptr),
                   row, col);
}

void XlsxWriter::writeMoney(int row, int col, const Money &value)
{
    const CNumericScope numbers;
    // The cell holds a number that formulas can sum; the format affects just its display, so 12.5
    // shows two decimals.
    m_state->check(worksheet_write_number(m_state->currentSheet(), lxw_row_t(row), lxw_col_t(col),
                                          value.toDouble(), m_state->money),
                   row, col);
}

void XlsxWriter::writeDate(int row, int col, const QDate &date)
{
    // Midnight is passed explicitly, since a default QTime is invalid and gives -1 for its hour,
    // minute and second.
    m_state->writeMoment(row, col, date, QTime(0, 0), m_state->date);
}

void XlsxWriter::writeDateTime(int row, int col, const QDateTime &dt)
{
    // An invalid moment is passed on as an invalid date, which writeMoment() leaves as an empty
    // cell.
    m_state->writeMoment(row, col, dt.isValid() ? dt.date() : QDate(), dt.time(), m_state->dateTime);
}

void XlsxWriter::writeFormula(int row, int col, const QString &formula, double cachedValue)
{
    const CNumericScope numbers;
    const QByteArray utf8 = formula.toUtf8();
    // The library does not calculate formulas, so the caller's result is stored beside the
    // formula. For =SUM(A1:A3) over 10, 20 and 30 the caller gives 60, which a viewer that does
    // not recalculate shows.
    m_state->check(worksheet_write_formula_num(m_state->currentSheet(), lxw_row_t(row), lxw_col_t(col),
                                               utf8.constData(), nullptr, cachedValue),
                   row, col);
}

void XlsxWriter::defineName(const QString &name, const QString &formula)
{
    const CNumericScope numbers;
    const QByteArray n = name.toUtf8();
    const QByteArray f = formula.toUtf8();
    // The name belongs to the workbook, so no sheet has to be selected.
    const lxw_error error = workbook_define_name(m_state->workbook, n.constData(), f.constData());
    if (error != LXW_NO_ERROR)
        fail(QStringLiteral("Nie można zdefiniować nazwy %1 w pliku %2: %3").arg(name, m_state->target,
                                                                             reasonOf(error)));
}

void XlsxWriter::commit()
{
    lxw_workbook *workbook = m_state->workbook;
    // workbook_close() frees the workbook even when it reports an error, so the pointer is dropped
    // first; otherwise discard() would close it again. The writer cannot be used for further cells
    // afterwards, whether this call succeeds or throws.
    m_state->workbook = nullptr;
    lxw_error error;
    {
        const CNumericScope numbers;
        error = workbook_close(workbook);
    }
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_state->temporary);
        fail(QStringLiteral("Nie można zapisać pliku: %1 (%2)").arg(m_state->target, reasonOf(error)));
    }
    const QString reason = replaceFile(m_state->temporary, m_state->target);
    if (!reason.isEmpty()) {
        QFile::remove(m_state->temporary);
        fail(QStringLiteral("Nie można zapisać pliku: %1 (%2)").arg(m_state->target, reason));
    }
    // The file now stands under the target's name, so the destructor has nothing to remove and
    // temporaryPath() is empty from here on.
    m_state->temporary.clear();
}

QString XlsxWriter::target() const
{
    return m_state->target;
}

QString XlsxWriter::temporaryPath() const
{
    return m_state->temporary;
}

} // namespace platform
