#pragma once

#include "platform/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>

namespace platform {

// One spreadsheet workbook (.xlsx) written row by row in libxlsxwriter's constant-memory mode, so
// its size in memory does not grow with the rows. The workbook goes into a temporary file beside
// the target; commit() finishes it and renames it over the target, so an export that fails half
// way leaves the old file as it was and no partial file behind.
//
// Rows of a sheet must be written in increasing order (cells of one row in any order). Numbers go
// into the file with a decimal point whatever the process's locale says.
class XlsxWriter {
public:
    // Throws std::runtime_error with a Polish message when the temporary file cannot be made.
    explicit XlsxWriter(const QString &target);
    ~XlsxWriter();  // without commit() the temporary file is removed

    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    void addSheet(const QString &name);

    void writeText(int row, int col, const QString &text, bool bold = false);
    void writeNumber(int row, int col, double value);
    void writeMoney(int row, int col, const Money &value);      // numeric cell, format "0.00"
    void writeDate(int row, int col, const QDate &date);        // date cell "yyyy-mm-dd"; invalid → no cell
    void writeDateTime(int row, int col, const QDateTime &dt);  // "yyyy-mm-dd hh:mm:ss"; invalid → no cell
    void writeFormula(int row, int col, const QString &formula, double cachedValue);
    void defineName(const QString &name, const QString &formula);

    // Closes the workbook and renames it over the target. Throws std::runtime_error with the
    // reason on failure; the target is then untouched and the temporary file removed.
    void commit();

    QString target() const;
    QString temporaryPath() const;

    // The longest text a cell holds; longer texts are cut to it.
    static constexpr int MaxCellText = 32767;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
