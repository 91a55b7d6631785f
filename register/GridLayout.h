#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QHeaderView;
class QTableView;

// The member grid's column layouts: which columns are shown, in what order, how wide and under what
// title; their files; and the data of the grid's column menu.
//
// Layout file format (UTF-8 text; a file in Windows-1250 is read too):
//
//     # any comment
//     vostrin-grid-layout 1
//     column<TAB>field=NR_IDENT<TAB>title=Nr<TAB>width=110<TAB>visible=1<TAB>align=center
//     column<TAB>field=PESEL<TAB>title=Pesel<TAB>visible=0
//
// - Empty lines and lines that begin with "#" are ignored.
// - The first other line is the signature "vostrin-grid-layout" and the format's version; a file
//   without it is not a layout and is refused as a whole.
// - Each "column" line is one column, in display order: tab-separated "key=value" items. `field` (the
//   dataset field the column shows) is required and is the key by which a layout meets a grid.
//   `title` is the column's title; `width` its width in pixels (missing or 0: the grid's default
//   width); `visible` 1 or 0 (missing: 1); `align` left, center or right (missing: left). In values a
//   backslash, tab, line feed and carriage return are written as "\\", "\t", "\n" and "\r".
// - Keys this version does not know are kept with their column and written back when the layout is
//   saved. A line of another kind, a column line without a field or with a field already given, or a
//   value that cannot be read is skipped (the rest of the line is kept) and reported as a warning,
//   never as a failure.
// - A file with the signature and no readable column is refused: applying it would change nothing.
//
// Applying a layout to a grid arranges the grid's columns by field; the grid's columns that the layout
// does not name follow the named ones in their present order and keep their visibility, and the
// layout's columns that the grid lacks are ignored (and kept in the layout).
namespace reg {

enum class ColumnAlignment { Left, Center, Right };

struct GridColumn {
    QString field;
    QString title;
    int width = 0; // 0: the grid's default width
    bool visible = true;
    ColumnAlignment alignment = ColumnAlignment::Left;
    QList<QPair<QString, QString>> extra; // keys of a later version of the format, in file order

    bool operator==(const GridColumn&) const = default;
};

class GridLayout {
public:
    QList<GridColumn> columns; // display order

    // The column of the field, or -1.
    int indexOf(const QString& field) const;
    bool operator==(const GridLayout&) const = default;
};

// The member grid's designed columns: the twenty columns in their order, titles and widths, all
// visible, the number column centred. The delivered layout files hold this layout.
GridLayout designedMemberGridLayout();

// ---- Files ----

inline const QString SavedLayoutFileName = QStringLiteral("gridcolumns.cfg");
inline const QString DefaultLayoutFileName = QStringLiteral("gridcolumns_def.cfg");
inline const QString AllColumnsLayoutFileName = QStringLiteral("gridcolumns_all.cfg");

// What the column menu shows when a layout cannot be saved or loaded.
inline const QString LayoutSaveFailedText = QStringLiteral("Blad zapisu");
inline const QString LayoutLoadFailedText = QStringLiteral("Blad odczytu");

// Where the three layouts live. The user's own layout is saved to, loaded from the column menu and
// loaded at start from one file in the user's configuration folder (the program's folder may not be
// writable); the two delivered layouts lie beside the program.
struct GridLayoutFiles {
    QString saved;
    QString defaults;
    QString allColumns;
};
GridLayoutFiles gridLayoutFiles(const QString& programFolder, const QString& userConfigFolder);
// The same for the running program: its folder and QStandardPaths::AppConfigLocation.
GridLayoutFiles gridLayoutFiles();

struct GridLayoutReadResult {
    bool ok = false;
    bool missing = false; // the file does not exist (at start this is no error: the designed columns stay)
    QString error;        // why the file was refused, in Polish; empty when ok
    QStringList warnings; // lines skipped in a file that was read
    GridLayout layout;
};

// Reads the text of a layout file (see the format above); `source` names it in messages.
GridLayoutReadResult parseGridLayout(const QString& text, const QString& source);
GridLayoutReadResult readGridLayout(const QString& path);

QString formatGridLayout(const GridLayout& layout);
// Writes the whole file or nothing (the previous file stays when writing fails), making the folder
// when it is missing. Returns an empty text, or why the file could not be written, in Polish.
QString writeGridLayout(const GridLayout& layout, const QString& path);

// ---- Grid ----

// Arranges a table view's horizontal header by the layout. `fields` gives the field of each of the
// model's columns (logical index); titles and alignments go to the model's header data.
void applyGridLayout(const GridLayout& layout, QHeaderView& header, const QStringList& fields);

// Grows every shown column of the grid that is narrower than its title or than the widest text of its
// first `rows` rows, up to `maxWidth` pixels; no column is made narrower. Designed widths were set
// for other fonts: this keeps numbers, PESELs and dates whole in the fonts of this desktop.
void widenColumnsToTexts(QTableView& grid, int rows, int maxWidth);

// The layout the header shows now, in display order. `current` is the layout last applied: it gives
// the width of a hidden column (a hidden section has no size of its own), the keys of later versions
// and the columns the grid lacks, which are kept at the end.
GridLayout captureGridLayout(const QHeaderView& header, const QStringList& fields, const GridLayout& current);

// ---- Column menu ----

// One item of the grid's column menu, found again by its field.
struct ColumnMenuItem {
    QString field;
    QString caption;
    bool checked = false;

    bool operator==(const ColumnMenuItem&) const = default;
};

// The column items the menu is built with, once: one per column of the layout that has a field, in
// its order, checked when the column is visible.
QList<ColumnMenuItem> buildColumnMenu(const GridLayout& layout);
// Sets every item's check mark from the visibility of the layout's column of its field; an item whose
// field the layout lacks keeps its mark.
void applyColumnMenu(QList<ColumnMenuItem>& items, const GridLayout& layout);
// After a click on an item (whose mark has already been toggled): every column that has an item is
// shown or hidden by its item's mark; columns without an item keep their visibility.
void applyColumnMenuChecks(GridLayout& layout, const QList<ColumnMenuItem>& items);

// ---- The column menu's commands over a grid ----
// `current` is the layout the grid was last given (see captureGridLayout); each command keeps it up
// to date.

// Loading a layout file ("Wczytaj układ kolumn", the delivered layouts, the start): reads it, applies
// it to the grid and sets the menu's marks. When the file cannot be read, the grid, `current` and the
// menu stay as they were and the result says why (a missing file is marked as such: at start it only
// means that the user has saved no layout yet).
GridLayoutReadResult loadGridLayoutInto(const QString& path, QHeaderView& header, const QStringList& fields,
                                        GridLayout& current, QList<ColumnMenuItem>& menu);
// Saving ("Zapisz uklad kolumn"): writes the layout the grid shows. Returns an empty text, or why the
// file could not be written (the previous file then stays).
QString saveGridLayoutFrom(const QString& path, const QHeaderView& header, const QStringList& fields, GridLayout& current);
// A click on a column item: the columns are shown or hidden by all items' marks at once, keeping the
// order and widths the user has given the grid since.
void applyColumnMenuToGrid(const QList<ColumnMenuItem>& menu, QHeaderView& header, const QStringList& fields,
                           GridLayout& current);

} // namespace reg
