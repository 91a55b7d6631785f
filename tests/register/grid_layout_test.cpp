/*
 * Checks that a grid's column layout survives the trip from layout to text file, back to a layout,
 * onto a table header and back out again, and that row colours follow from row data and settings.
 * The file tests feed the reader good, damaged and unreadable input. The header and menu tests
 * apply layouts to a real QTableView and capture what it then shows, matching columns by field
 * name instead of position. A layout passed to the capture supplies what the header cannot tell,
 * such as the width of a hidden column. The colour tests are tables of inputs and expected results
 * that need no grid.
 */
#include "register/GridLayout.h"
#include "register/RowColours.h"

#include "platform/TextCodec.h"
#include "tests/register/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>

#include <gtest/gtest.h>

using namespace reg;

namespace {

using regtest::newFolder;
using regtest::writeBytes;

// A file that cannot be opened gives an empty array, the same as an empty file. When two files are
// compared, at least one must be known to have content, or two failures would count as a match.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The designed layout changed the ways a user changes it, and carrying what a later version writes.
GridLayout changedLayout()
{
    GridLayout layout = designedMemberGridLayout();
    layout.columns.move(3, 0); // NAZWISKO first
    layout.columns[1].width = 150;
    // Indexes from here on count after the move. NAZWISKO went from 3 to 0 and pushed the first
    // three columns one place right, so index 2 is now PESEL, which stood at 1 in the designed
    // order.
    layout.columns[2].visible = false;
    // Tab separates the items of a line, newline ends a column and backslash starts an escape, so
    // this title comes back whole only if the writer escapes these three and the reader undoes it.
    // The Polish letters test the encoding at the same time.
    layout.columns[4].title = QStringLiteral("Żółć\tz tab\\ukośnikiem\ni nową linią");
    layout.columns[5].alignment = ColumnAlignment::Right;
    // Keys the program has no member for are kept as pairs in extra. The second pair has no value,
    // so an item with nothing after its "=" must be read back and not dropped; QString compares
    // null and empty as equal, so either form passes.
    layout.columns[6].extra = {{QStringLiteral("colour"), QStringLiteral("#ff0000")}, {QStringLiteral("font"), QString()}};
    return layout;
}

} // namespace

// ---- File format ----

TEST(GridLayoutFile, SavedLayoutReadsBackWhole)
{
    const GridLayout layout = changedLayout();
    const QString path = QDir(newFolder(QStringLiteral("roundtrip"))).filePath(QStringLiteral("sub/gridcolumns.cfg"));
    ASSERT_EQ(writeGridLayout(layout, path), QString()); // the missing folder is made
    const GridLayoutReadResult read = readGridLayout(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_TRUE(read.warnings.isEmpty());
    // Equality covers the unknown keys and the width of the hidden column as well, so a member the
    // writer forgets shows up here.
    EXPECT_EQ(read.layout, layout);
}

// The designed layout exists both in code and in two delivered files, and the three must agree.
// Changing a column in designedMemberGridLayout means changing both files as well, and the count
// of 20 below if a column is added or removed.
TEST(GridLayoutFile, DeliveredLayoutsHoldTheDesignedColumns)
{
    const GridLayout designed = designedMemberGridLayout();
    ASSERT_EQ(designed.columns.size(), 20);
    EXPECT_EQ(designed.columns[0].alignment, ColumnAlignment::Center);
    for (const QString& name : {DefaultLayoutFileName, AllColumnsLayoutFileName}) {
        const GridLayoutReadResult read = readGridLayout(QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/") + name));
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_TRUE(read.warnings.isEmpty()) << name.toStdString();
        EXPECT_EQ(read.layout, designed) << name.toStdString();
        // The build puts them beside the program (the top of the build folder).
        const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../") + name);
        // Compares bytes, so a stale copy is noticed even if it still parses to the same layout.
        // The source file has just been read with its columns, so it is not empty, and a missing
        // copy therefore shows as a difference.
        EXPECT_EQ(readBytes(besideProgram), readBytes(QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/") + name)))
            << name.toStdString();
    }
}

TEST(GridLayoutFile, DamagedLinesAreSkippedAndTheRestIsKept)
{
    // Comments and blank lines may stand before the signature, and version 2 is accepted without a
    // warning. Three columns come out of it: NAZWISKO, PESEL and IMIONA. The second NAZWISKO line
    // is dropped, so the first one wins.
    const QString text = QStringLiteral(
        "# comment\r\n"
        "\r\n"
        "vostrin-grid-layout 2\r\n"
        "column\tfield=NAZWISKO\ttitle=Nazwisko\twidth=200\tvisible=0\tcolour=red\r\n"
        "garbage that is no column\r\n"
        "column\ttitle=no field\r\n"
        "column\tfield=PESEL\twidth=wide\tvisible=yes\talign=middle\tnonsense\r\n"
        "column\tfield=NAZWISKO\ttitle=again\r\n"
        "row\tfield=IMIONA\r\n"
        "column\tfield=IMIONA\ttitle=a\\qb\\\r\n");
    const GridLayoutReadResult read = parseGridLayout(text, QStringLiteral("x.cfg"));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    ASSERT_EQ(read.layout.columns.size(), 3);

    const GridColumn& surname = read.layout.columns[0];
    EXPECT_EQ(surname.field, QStringLiteral("NAZWISKO"));
    EXPECT_EQ(surname.width, 200);
    EXPECT_FALSE(surname.visible);
    ASSERT_EQ(surname.extra.size(), 1);
    // This item ends its line, so a value of exactly "red" also shows that the carriage return of
    // the CRLF ending does not stick to the last value.
    EXPECT_EQ(surname.extra[0], qMakePair(QStringLiteral("colour"), QStringLiteral("red")));

    // The PESEL line has three bad values and one item without "=", yet the column itself stays.
    // Damage to an item costs only that item, while a line without a field is lost as a whole.
    const GridColumn& pesel = read.layout.columns[1]; // unreadable values take the defaults
    EXPECT_EQ(pesel.width, 0);
    EXPECT_TRUE(pesel.visible);
    EXPECT_EQ(pesel.alignment, ColumnAlignment::Left);
    EXPECT_EQ(read.layout.columns[2].title, QStringLiteral("a\\qb\\")); // unknown escapes stand for themselves

    // garbage line, column without field, three bad values, the item without "=", the repeated field,
    // the unknown kind of line
    EXPECT_EQ(read.warnings.size(), 8) << read.warnings.join(u'\n').toStdString();

    // What a later version wrote survives a save.
    EXPECT_TRUE(formatGridLayout(read.layout).contains(QStringLiteral("\tcolour=red")));
}

TEST(GridLayoutFile, UnreadableFilesAreRefusedWithAReason)
{
    // The contents are a QByteArray so that a case can hold zero bytes, given with an explicit
    // length. The names are plain ASCII and become both the file name and the text looked for in
    // the message.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* errorPart;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "nie jest plikiem układu kolumn"},
        {"binary", QByteArray("TPF0\x0eTDBGridColumns\x00\x01\xff\xfe", 20), "nie jest plikiem układu kolumn"},
        {"columns without signature", "column\tfield=PESEL\n", "nie jest plikiem układu kolumn"},
        {"bad version", "vostrin-grid-layout x\ncolumn\tfield=PESEL\n", "nie jest plikiem układu kolumn"},
        {"signature only", "vostrin-grid-layout 1\n# nothing\n", "nie zawiera żadnej kolumny"},
        {"only damaged columns", "vostrin-grid-layout 1\ncolumn\ttitle=Nr\n", "nie zawiera żadnej kolumny"},
    };
    // The first four cases fail at the signature and the last two after it, when no usable column
    // is left. The two messages differ, so the user can tell a foreign file from an empty layout.
    const QString folder = newFolder(QStringLiteral("bad"));
    for (const Case& c : cases) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(c.name) + QStringLiteral(".cfg"));
        writeBytes(path, c.bytes);
        const GridLayoutReadResult read = readGridLayout(path);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_FALSE(read.missing) << c.name;
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.errorPart))) << c.name << ": " << read.error.toStdString();
        EXPECT_TRUE(read.error.contains(QString::fromLatin1(c.name))) << "the message names the file";
        // A refused file must not hand out a half-read layout that a caller could apply by
        // mistake.
        EXPECT_TRUE(read.layout.columns.isEmpty()) << c.name;
    }

    // A file that does not exist is reported apart from one that cannot be read: missing is set
    // only here, though ok is false and an error text is given in both situations. A caller can
    // thus treat an absent saved layout differently from a broken one.
    const GridLayoutReadResult missing = readGridLayout(QDir(folder).filePath(QStringLiteral("none.cfg")));
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());

    // A folder exists but cannot be read as a file, so it counts as a failure and not as missing.
    const GridLayoutReadResult directory = readGridLayout(folder);
    EXPECT_FALSE(directory.ok);
    EXPECT_FALSE(directory.missing);
    EXPECT_FALSE(directory.error.isEmpty());
}

TEST(GridLayoutFile, Windows1250FileIsRead)
{
    const QString path = QDir(newFolder(QStringLiteral("cp1250"))).filePath(QStringLiteral("gridcolumns.cfg"));
    // In Windows-1250 the "ę" is the single byte 0xEA, here followed by a space, which is not
    // valid UTF-8. The reader has to notice this and decode the file as Windows-1250 for the title
    // to come out right.
    writeBytes(path, platform::textcodec::toWindows1250(u"vostrin-grid-layout 1\ncolumn\tfield=IMIEOJCA\ttitle=Imię ojca\n"));
    const GridLayoutReadResult read = readGridLayout(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.layout.columns[0].title, QStringLiteral("Imię ojca"));
}

TEST(GridLayoutFile, FailedSaveKeepsThePreviousFile)
{
    const QString folder = newFolder(QStringLiteral("save"));
    const QString path = QDir(folder).filePath(SavedLayoutFileName);
    ASSERT_EQ(writeGridLayout(designedMemberGridLayout(), path), QString());
    // Taken before the failing saves, as the reference for the comparison at the end.
    const QByteArray before = readBytes(path);

    // A folder in the way of the file, and a file in the way of the folder.
    const QString blockedFile = QDir(folder).filePath(QStringLiteral("blocked.cfg"));
    QDir().mkpath(blockedFile);
    EXPECT_FALSE(writeGridLayout(changedLayout(), blockedFile).isEmpty());
    // Here the good file itself is used as if it were a folder. The save must fail without
    // removing or replacing that file to make room, which is what the last check looks at.
    EXPECT_FALSE(writeGridLayout(changedLayout(), QDir(path).filePath(QStringLiteral("x.cfg"))).isEmpty());
    EXPECT_EQ(readBytes(path), before);
}

TEST(GridLayoutFile, UserLayoutLivesInTheConfigFolderDeliveredOnesBesideTheProgram)
{
    const GridLayoutFiles files = gridLayoutFiles(QStringLiteral("/opt/vostrin"), QStringLiteral("/home/u/.config/vostrin_bo"));
    EXPECT_EQ(files.saved, QStringLiteral("/home/u/.config/vostrin_bo/gridcolumns.cfg"));
    EXPECT_EQ(files.defaults, QStringLiteral("/opt/vostrin/gridcolumns_def.cfg"));
    EXPECT_EQ(files.allColumns, QStringLiteral("/opt/vostrin/gridcolumns_all.cfg"));

    // Without arguments the folders come from the running application, so the expected paths are
    // asked of Qt and not written out.
    const GridLayoutFiles running = gridLayoutFiles();
    EXPECT_EQ(QFileInfo(running.saved).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    EXPECT_EQ(QFileInfo(running.defaults).absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(QFileInfo(running.allColumns).absolutePath(), QCoreApplication::applicationDirPath());
}

// ---- The grid ----

namespace {

// A grid whose model has the designed fields in another order than the layout's, plus one field no
// layout names.
struct Grid {
    QStringList fields;
    QStandardItemModel model;
    QTableView view;

    Grid()
    {
        // Prepending reverses the designed order: the last designed field becomes section 0 and
        // the first becomes section 19, with EXTRA at 20. Code that mixed up layout positions and
        // sections would fail at once.
        for (const GridColumn& c : designedMemberGridLayout().columns)
            fields.prepend(c.field);
        fields.append(QStringLiteral("EXTRA"));
        model.setColumnCount(static_cast<int>(fields.size()));
        model.setRowCount(2);
        // The headers start as bare field names. A column that no layout names keeps this text,
        // which is why EXTRA is later captured with the title "EXTRA".
        for (int i = 0; i < fields.size(); ++i)
            model.setHeaderData(i, Qt::Horizontal, fields[i]);
        view.setModel(&model);
        view.resize(800, 300);
    }
    QHeaderView& header() { return *view.horizontalHeader(); }
    // The match is case-sensitive and gives -1 for an unknown name, so a test must use the
    // spelling that fields holds at that moment.
    int section(const QString& field) const { return static_cast<int>(fields.indexOf(field)); }
    QStringList visualFields()
    {
        // Walks the screen order from left to right and turns a visual position into a section,
        // then into a name. Hidden sections keep their visual position and are listed too.
        QStringList out;
        for (int v = 0; v < header().count(); ++v)
            out.append(fields[header().logicalIndex(v)]);
        return out;
    }
};

QStringList layoutFields(const GridLayout& layout)
{
    QStringList out;
    for (const GridColumn& c : layout.columns)
        out.append(c.field);
    return out;
}

} // namespace

TEST(GridLayoutHeader, AppliedLayoutArrangesTheColumnsByField)
{
    Grid grid;
    GridLayout layout = changedLayout();
    // GONE has no model column. It must neither disturb the others when applied nor get lost when
    // the layout is captured again.
    layout.columns.append({QStringLiteral("GONE"), QStringLiteral("Gone"), 70, true, ColumnAlignment::Left, {}});
    applyGridLayout(layout, grid.header(), grid.fields);

    QStringList expected = layoutFields(changedLayout());
    expected.append(QStringLiteral("EXTRA")); // not in the layout: after the named columns, still shown
    EXPECT_EQ(grid.visualFields(), expected);
    EXPECT_FALSE(grid.header().isSectionHidden(grid.section(QStringLiteral("EXTRA"))));

    for (const GridColumn& c : changedLayout().columns) {
        const int s = grid.section(c.field);
        EXPECT_EQ(grid.header().isSectionHidden(s), !c.visible) << c.field.toStdString();
        // A hidden section reports size 0 whatever its width was, so only visible ones can be
        // compared. A layout width of 0 stands for the header's default size.
        if (c.visible) {
            EXPECT_EQ(grid.header().sectionSize(s), c.width > 0 ? c.width : grid.header().defaultSectionSize()) << c.field.toStdString();
        }
        EXPECT_EQ(grid.model.headerData(s, Qt::Horizontal).toString(), c.title);
    }
    const int nr = grid.section(QStringLiteral("NR_IDENT"));
    EXPECT_TRUE(Qt::Alignment(grid.model.headerData(nr, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) & Qt::AlignHCenter);

    // What the grid shows reads back as the layout; the column the grid lacks is kept at the end.
    const GridLayout captured = captureGridLayout(grid.header(), grid.fields, layout);
    GridLayout expectedCapture = changedLayout();
    // Columns of the grid come first in visual order, then those the grid lacks, so EXTRA goes
    // before GONE. EXTRA gets width 0, meaning the default, and not the pixels it happens to have.
    expectedCapture.columns.append({QStringLiteral("EXTRA"), QStringLiteral("EXTRA"), 0, true, ColumnAlignment::Left, {}});
    expectedCapture.columns.append(layout.columns.last());
    EXPECT_EQ(captured, expectedCapture);
}

TEST(GridLayoutHeader, UserChangesSurviveSaveAndLoadIntoAnotherGrid)
{
    Grid first;
    applyGridLayout(designedMemberGridLayout(), first.header(), first.fields);
    // moveSection takes visual positions, hence the visualIndex call, while resizeSection and
    // setSectionHidden below take logical sections.
    first.header().moveSection(first.header().visualIndex(first.section(QStringLiteral("UWAGI"))), 0);
    first.header().resizeSection(first.section(QStringLiteral("MIASTO")), 171);
    first.header().setSectionHidden(first.section(QStringLiteral("SALDO")), true);
    // SALDO is hidden by now and its header size is 0. Its 64 can come only from the layout passed
    // as the third argument; without that, a save would store 0 and the width would be lost.
    const GridLayout saved = captureGridLayout(first.header(), first.fields, designedMemberGridLayout());
    EXPECT_EQ(saved.columns[saved.indexOf(QStringLiteral("SALDO"))].width, 64) << "a hidden column keeps its last known width";

    const QString path = QDir(newFolder(QStringLiteral("grid"))).filePath(SavedLayoutFileName);
    ASSERT_EQ(writeGridLayout(saved, path), QString());
    const GridLayoutReadResult read = readGridLayout(path);
    ASSERT_TRUE(read.ok);

    Grid second;
    applyGridLayout(read.layout, second.header(), second.fields);
    EXPECT_EQ(second.visualFields(), first.visualFields());
    EXPECT_EQ(second.header().sectionSize(second.section(QStringLiteral("MIASTO"))), 171);
    EXPECT_TRUE(second.header().isSectionHidden(second.section(QStringLiteral("SALDO"))));
    // Capturing right after applying must give the same layout again, otherwise repeated saving
    // and loading would slowly change the file.
    EXPECT_EQ(captureGridLayout(second.header(), second.fields, read.layout), saved);

    // Showing the hidden column again gives it the width it had.
    GridLayout shown = read.layout;
    shown.columns[shown.indexOf(QStringLiteral("SALDO"))].visible = true;
    applyGridLayout(shown, second.header(), second.fields);
    EXPECT_EQ(second.header().sectionSize(second.section(QStringLiteral("SALDO"))), 64);
}

// The dataset names its lookup fields in upper case ("DTSTAN"), the layout as designed ("dtStan"):
// they still meet, and the layout keeps its own spelling.
TEST(GridLayoutHeader, FieldNamesMeetWhateverTheirCase)
{
    Grid grid;
    // Only the list of names changes, not the model, and the sections stay the same. Later lookups
    // must say "DTSTAN", because section() heeds case.
    grid.fields[grid.section(QStringLiteral("dtStan"))] = QStringLiteral("DTSTAN");
    const GridLayout designed = designedMemberGridLayout();
    applyGridLayout(designed, grid.header(), grid.fields);
    EXPECT_EQ(grid.header().sectionSize(grid.section(QStringLiteral("DTSTAN"))), 64);
    EXPECT_EQ(grid.model.headerData(grid.section(QStringLiteral("DTSTAN")), Qt::Horizontal).toString(), QStringLiteral("Stan"));
    GridLayout expected = designed;
    expected.columns.append({QStringLiteral("EXTRA"), QStringLiteral("EXTRA"), 0, true, ColumnAlignment::Left, {}});
    // The capture returns "dtStan" as the designed layout spells it, and no second column appears
    // for "DTSTAN".
    EXPECT_EQ(captureGridLayout(grid.header(), grid.fields, designed), expected);
}

// ---- Column menu ----

TEST(GridColumnMenu, ItemsShowAndHideColumnsAndFollowLoadedLayouts)
{
    Grid grid;
    GridLayout current = designedMemberGridLayout();
    applyGridLayout(current, grid.header(), grid.fields);
    QList<ColumnMenuItem> items = buildColumnMenu(current);
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items[4], (ColumnMenuItem{QStringLiteral("IMIEOJCA"), QStringLiteral("Imię ojca"), true}));

    // The user drags a column, then unticks PESEL: it goes at once, the drag stays.
    grid.header().moveSection(grid.header().visualIndex(grid.section(QStringLiteral("UWAGI"))), 0);
    // Items follow the layout's order and not the screen's, so index 1 is still PESEL and index 2
    // IMIONA after the drag.
    items[1].checked = false;
    // current was set before the drag and does not know of it. The order must be taken from the
    // header here, or applying the marks would put UWAGI back in its old place.
    applyColumnMenuToGrid(items, grid.header(), grid.fields, current);
    EXPECT_TRUE(grid.header().isSectionHidden(grid.section(QStringLiteral("PESEL"))));
    EXPECT_EQ(grid.visualFields().first(), QStringLiteral("UWAGI"));

    // Save, change the grid, load: the saved arrangement and the marks come back.
    const QString path = QDir(newFolder(QStringLiteral("menu"))).filePath(SavedLayoutFileName);
    ASSERT_EQ(saveGridLayoutFrom(path, grid.header(), grid.fields, current), QString());
    const QStringList savedOrder = grid.visualFields();
    // Order and marks are now both changed away from what was saved: UWAGI goes from first place
    // to position 10, PESEL is ticked and IMIONA unticked. The load has to restore all of it, not
    // just the part that differs by chance.
    grid.header().moveSection(0, 10);
    items[1].checked = true;
    items[2].checked = false;
    applyColumnMenuToGrid(items, grid.header(), grid.fields, current);
    const GridLayoutReadResult loaded = loadGridLayoutInto(path, grid.header(), grid.fields, current, items);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(grid.visualFields(), savedOrder);
    EXPECT_FALSE(items[1].checked);
    EXPECT_TRUE(items[2].checked);
    EXPECT_TRUE(grid.header().isSectionHidden(grid.section(QStringLiteral("PESEL"))));
    EXPECT_FALSE(grid.header().isSectionHidden(grid.section(QStringLiteral("IMIONA"))));

    // A damaged file changes nothing.
    const QString damaged = QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("damaged.cfg"));
    // The line itself is well formed but no signature precedes it. Had it been applied, PESEL
    // would be shown again, which the checks below would notice.
    writeBytes(damaged, "column\tfield=PESEL\tvisible=1\n");
    const GridLayout before = current;
    const QList<ColumnMenuItem> itemsBefore = items;
    // The layout, the menu items and the grid change together or not at all, so a failed load
    // cannot leave the marks out of step with the columns.
    EXPECT_FALSE(loadGridLayoutInto(damaged, grid.header(), grid.fields, current, items).ok);
    EXPECT_EQ(current, before);
    EXPECT_EQ(items, itemsBefore);
    EXPECT_EQ(grid.visualFields(), savedOrder);
    EXPECT_TRUE(grid.header().isSectionHidden(grid.section(QStringLiteral("PESEL"))));

    // All columns: every column shown, every item ticked.
    const QString all = QDir(testsupport::sourceDir()).filePath(QStringLiteral("register/gridcolumns_all.cfg"));
    ASSERT_TRUE(loadGridLayoutInto(all, grid.header(), grid.fields, current, items).ok);
    for (const ColumnMenuItem& item : items) {
        EXPECT_TRUE(item.checked) << item.field.toStdString();
        EXPECT_FALSE(grid.header().isSectionHidden(grid.section(item.field))) << item.field.toStdString();
    }
}

TEST(GridColumnMenu, ItemsAndColumnsMeetByField)
{
    QList<ColumnMenuItem> items = buildColumnMenu(designedMemberGridLayout());
    GridLayout loaded = designedMemberGridLayout();
    loaded.columns[3].visible = false;
    loaded.columns[3].title = QStringLiteral("Nazwisko (zmieniony tytuł)");
    loaded.columns.append({QStringLiteral("NEW"), QStringLiteral("Nowa"), 0, false, ColumnAlignment::Left, {}});
    loaded.columns.removeAt(loaded.indexOf(QStringLiteral("UWAGI")));
    // Unticked beforehand, since an item left ticked could not show whether its mark was kept or
    // reset to ticked.
    items.last().checked = false; // UWAGI's item, whose column the loaded layout lacks
    // Marks go from the layout to the items here and from the items to the layout in
    // applyColumnMenuChecks below. In both directions an entry without a partner is left as it
    // was.
    applyColumnMenu(items, loaded);
    EXPECT_FALSE(items[3].checked) << "a retitled column is still found";
    EXPECT_TRUE(items[2].checked);
    EXPECT_FALSE(items.last().checked) << "an item without a column keeps its mark";

    for (ColumnMenuItem& item : items)
        item.checked = true;
    applyColumnMenuChecks(loaded, items);
    EXPECT_TRUE(loaded.columns[3].visible);
    EXPECT_FALSE(loaded.columns[loaded.indexOf(QStringLiteral("NEW"))].visible) << "a column without an item keeps its visibility";
}

// ---- Row colours ----

TEST(RowColours, MemberRowsByState)
{
    app::ConstIni bo;
    bo.AppType = QStringLiteral("BO");
    // Gives the slots distinct colours, so a wrong one shows which slot was used: state 5 would
    // give 0x105. Slots 0 and 10 are filled too, so that the plain result expected for those
    // states cannot come from an empty slot.
    for (int s = 0; s < 15; ++s)
        bo.StateColours[static_cast<std::size_t>(s)] = 0x100 + s;
    // The system colour means no colour of its own, so state 1 is expected to be plain. The copy
    // below is made after this line, and the two settings differ in AppType alone.
    bo.StateColours[1] = app::WindowSystemColour;
    app::ConstIni bk = bo;
    bk.AppType = QStringLiteral("BK");

    struct Case {
        QVariant state;
        QVariant foreign;
        bool selected;
        const app::ConstIni* settings;
        RowColours expected;
    };
    const RowColours plain;
    const RowColours selected{ColourNavy, ColourWhite};
    const auto stateColour = [](int s) { return RowColours{0x100 + s, ColourBlack}; };
    // Selection wins over the state colour. State 9 with a foreign value of 1 moves to slot 12, so
    // 0x10c instead of 0x109, but only under "BO"; "BK" keeps slot 9, and state 11 is not moved.
    // Numbers may come as text, with spaces around the foreign value. States 0, 10, negative ones,
    // 15 and above, null and non-numeric text give plain rows.
    const Case cases[] = {
        {1, QVariant(), false, &bo, plain},
        {1, QVariant(), true, &bo, selected},
        {5, QVariant(), true, &bo, selected},
        {2, QVariant(), false, &bo, stateColour(2)},
        {QStringLiteral("8"), QVariant(), false, &bo, stateColour(8)},
        {14, QVariant(), false, &bk, stateColour(14)},
        {9, QVariant(), false, &bo, stateColour(9)},
        {9, QStringLiteral("1"), false, &bo, stateColour(12)},
        {9, QStringLiteral(" 1 "), false, &bo, stateColour(12)},
        {9, 1, false, &bk, stateColour(9)},
        {9, QStringLiteral("0"), false, &bo, stateColour(9)},
        {9, QStringLiteral("tak"), false, &bo, stateColour(9)},
        {11, QStringLiteral("1"), false, &bo, stateColour(11)},
        {0, QVariant(), false, &bo, plain},
        {10, QVariant(), false, &bo, plain},
        {15, QVariant(), false, &bo, plain},
        {-3, QVariant(), false, &bo, plain},
        {99, QVariant(), false, &bo, plain},
        {QVariant(), QVariant(), false, &bo, plain},
        {QStringLiteral("x"), QVariant(), false, &bo, plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(memberRowColours(c.state, c.foreign, c.selected, *c.settings), c.expected)
            << "state " << c.state.toString().toStdString() << " foreign " << c.foreign.toString().toStdString()
            << " selected " << c.selected << " " << c.settings->AppType.toStdString();
    }
}

TEST(RowColours, TasksByDaysToExpiry)
{
    app::ConstIni settings;
    // The two kinds of task have their own limits: kind 1 uses 20 and 10 days, kind 2 uses 40 and
    // 30. The pairs do not overlap, so 25 days is plain for kind 1 but red for kind 2, and swapped
    // limits are noticed.
    settings.SkladkaAlertYellow = 20;
    settings.SkladkaAlertRed = 10;
    settings.UbezpAlertYellow = 40;
    settings.UbezpAlertRed = 30;
    // The day is passed in and fixed, so the results do not depend on the clock.
    const QDate today(2026, 3, 10);
    const auto inDays = [&](int days) { return today.addDays(days); };

    const RowColours plain;
    const RowColours red{ColourRed, std::nullopt};
    const RowColours yellow{ColourYellow, std::nullopt};
    const RowColours expired{std::nullopt, ColourRed};
    struct Case {
        QVariant expiry;
        QVariant kind;
        RowColours expected;
    };
    // A limit itself belongs to the milder side: for kind 1, 9 days is red, 10 yellow, 19 yellow
    // and 20 plain. Day 0 is still red and expiry starts at -1, where the second colour is set and
    // not the first. The time of day is ignored, ISO text is read as a date, and text in another
    // form, an empty value or an unknown kind leaves the row plain.
    const Case cases[] = {
        {inDays(5), QStringLiteral("1"), red},
        {inDays(0), QStringLiteral("1"), red},
        {inDays(9), QStringLiteral("1"), red},
        {inDays(10), QStringLiteral("1"), yellow},
        {inDays(15), QStringLiteral("1"), yellow},
        {inDays(19), QStringLiteral("1"), yellow},
        {inDays(20), QStringLiteral("1"), plain},
        {inDays(25), QStringLiteral("1"), plain},
        {inDays(-1), QStringLiteral("1"), expired},
        {inDays(-400), QStringLiteral("2"), expired},
        {inDays(25), QStringLiteral("2"), red},
        {inDays(35), 2, yellow},
        {inDays(40), QStringLiteral("2"), plain},
        {inDays(5), QStringLiteral("3"), plain},
        {inDays(5), QVariant(), plain},
        {QDateTime(inDays(5), QTime(23, 59)), QStringLiteral("1"), red},
        {QStringLiteral("2026-03-25 00:00:00"), QStringLiteral("1"), yellow},
        {QStringLiteral("2026-03-09"), QStringLiteral("1"), expired},
        {QStringLiteral("25.03.2026"), QStringLiteral("1"), plain},
        {QStringLiteral(""), QStringLiteral("1"), plain},
        {QVariant(), QStringLiteral("2"), plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taskRowColours(c.expiry, c.kind, today, settings), c.expected)
            << c.expiry.toString().toStdString() << " kind " << c.kind.toString().toStdString();
    }
}

TEST(RowColours, WithdrawnRowsAreGrey)
{
    // Only a real zero, as number or text, turns a row grey. A null or empty value would also
    // convert to 0, so it has to be told apart before the conversion; otherwise rows without a
    // value would look withdrawn.
    const RowColours grey{ColourGrayText, std::nullopt};
    EXPECT_EQ(withdrawnRowColours(QStringLiteral("0")), grey);
    EXPECT_EQ(withdrawnRowColours(0), grey);
    EXPECT_TRUE(withdrawnRowColours(QStringLiteral("1")).isDefault());
    EXPECT_TRUE(withdrawnRowColours(QVariant()).isDefault());
    EXPECT_TRUE(withdrawnRowColours(QString()).isDefault());
}
