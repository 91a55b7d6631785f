#include "register/GridLayout.h"

#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>

#include <algorithm>
#include <iterator>
#include <utility>

namespace reg {

namespace {

const QString Signature = QStringLiteral("vostrin-grid-layout");
constexpr int FormatVersion = 1;
const QString ColumnKind = QStringLiteral("column");
// A layout of a few dozen columns takes a few kilobytes; anything far larger is not a layout.
constexpr qint64 MaxLayoutFileSize = 1024 * 1024;

struct AlignmentName {
    ColumnAlignment alignment;
    const char* name;
};
constexpr AlignmentName AlignmentNames[] = {
    {ColumnAlignment::Left, "left"},
    {ColumnAlignment::Center, "center"},
    {ColumnAlignment::Right, "right"},
};

QString alignmentName(ColumnAlignment alignment)
{
    for (const auto& a : AlignmentNames) {
        if (a.alignment == alignment)
            return QString::fromLatin1(a.name);
    }
    return QStringLiteral("left");
}

bool alignmentFromName(const QString& name, ColumnAlignment* alignment)
{
    for (const auto& a : AlignmentNames) {
        if (name == QLatin1String(a.name)) {
            *alignment = a.alignment;
            return true;
        }
    }
    return false;
}

Qt::Alignment qtAlignment(ColumnAlignment alignment)
{
    switch (alignment) {
    case ColumnAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

ColumnAlignment alignmentFromQt(const QVariant& value)
{
    if (!value.isValid())
        return ColumnAlignment::Left;
    const auto flags = Qt::Alignment(value.toInt());
    if (flags & Qt::AlignHCenter)
        return ColumnAlignment::Center;
    if (flags & Qt::AlignRight)
        return ColumnAlignment::Right;
    return ColumnAlignment::Left;
}

// The characters a value cannot hold as they are, and the letter that follows a backslash for each.
constexpr std::pair<char16_t, char16_t> Escapes[] = {{u'\\', u'\\'}, {u'\t', u't'}, {u'\n', u'n'}, {u'\r', u'r'}};

QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const auto* e = std::find_if(std::begin(Escapes), std::end(Escapes), [c](const auto& p) { return p.first == c; });
        if (e != std::end(Escapes))
            out += u'\\';
        out += e != std::end(Escapes) ? QChar(e->second) : c;
    }
    return out;
}

// A backslash before anything else than the four escapes stands for itself.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            const auto* e = std::find_if(std::begin(Escapes), std::end(Escapes), [next](const auto& p) { return p.second == next; });
            if (e != std::end(Escapes)) {
                out += QChar(e->first);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString lineWarning(int lineNumber, const QString& why)
{
    return QStringLiteral("Wiersz %1 pominięty: %2").arg(lineNumber).arg(why);
}

// Reads one "column" line's items into `column`; problems with single items go to `warnings`.
void readColumnItems(const QStringList& items, int lineNumber, GridColumn* column, QStringList* warnings)
{
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QString& item = items[i];
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0) {
            warnings->append(QStringLiteral("Wiersz %1: pominięto „%2” (brak nazwy i wartości)").arg(lineNumber).arg(item));
            continue;
        }
        const QString key = item.left(eq).trimmed();
        const QString value = unescaped(QStringView(item).mid(eq + 1));
        bool valid = true;
        if (key == QLatin1String("field")) {
            column->field = value.trimmed();
        } else if (key == QLatin1String("title")) {
            column->title = value;
        } else if (key == QLatin1String("width")) {
            const int width = value.trimmed().toInt(&valid);
            valid = valid && width >= 0;
            if (valid)
                column->width = width;
        } else if (key == QLatin1String("visible")) {
            const QString v = value.trimmed();
            valid = v == QLatin1String("1") || v == QLatin1String("0");
            if (valid)
                column->visible = v == QLatin1String("1");
        } else if (key == QLatin1String("align")) {
            valid = alignmentFromName(value.trimmed(), &column->alignment);
        } else {
            column->extra.append({key, value});
        }
        if (!valid)
            warnings->append(QStringLiteral("Wiersz %1: nieczytelna wartość „%2”, przyjęto domyślną").arg(lineNumber).arg(item));
    }
}

} // namespace

int GridLayout::indexOf(const QString& field) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

GridLayout designedMemberGridLayout()
{
    struct Designed {
        const char* field;
        const char* title; // UTF-8
        int width;
    };
    static const Designed designed[] = {
        {"NR_IDENT", "Nr", 110},
        {"PESEL", "Pesel", 0},
        {"IMIONA", "Imiona", 203},
        {"NAZWISKO", "Nazwisko", 200},
        {"IMIEOJCA", "Imię ojca", 64},
        {"DATAPRZYJECIA", "Data przyjęcia", 93},
        {"DATAWAZNOSCI", "Ważność zaśw.", 95},
        {"DATAWAZNOSCI_UBEZP", "Ważność ubezp.", 90},
        {"MIASTO", "Miasto", 64},
        {"LOCALWYDRUK", "Wydruk", 64},
        {"dtStan", "Stan", 64},
        {"INTERNET", "Internet", 64},
        {"DATAWAZNOSCI_OD", "Zaśw. od", 64},
        {"DATAWAZNOSCI_UBEZP_OD", "Ubezp. od", 64},
        {"GRUPA", "Grupa", 64},
        {"DLUGOK", "Dług RELV", 64},
        {"DLUGK", "Dług TALV", 64},
        {"SALDO", "Saldo", 64},
        {"SALDO_K", "Saldo TALV", 64},
        {"UWAGI", "Uwagi", 64},
    };
    GridLayout layout;
    for (const auto& d : designed) {
        GridColumn column;
        column.field = QString::fromLatin1(d.field);
        column.title = QString::fromUtf8(d.title);
        column.width = d.width;
        layout.columns.append(column);
    }
    layout.columns[0].alignment = ColumnAlignment::Center;
    return layout;
}

GridLayoutFiles gridLayoutFiles(const QString& programFolder, const QString& userConfigFolder)
{
    return {QDir(userConfigFolder).filePath(SavedLayoutFileName), QDir(programFolder).filePath(DefaultLayoutFileName),
            QDir(programFolder).filePath(AllColumnsLayoutFileName)};
}

GridLayoutFiles gridLayoutFiles()
{
    return gridLayoutFiles(QCoreApplication::applicationDirPath(),
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

GridLayoutReadResult parseGridLayout(const QString& text, const QString& source)
{
    GridLayoutReadResult result;
    const QString notLayout = QStringLiteral("Plik „%1” nie jest plikiem układu kolumn.").arg(source);
    bool signatureSeen = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNumber = static_cast<int>(n + 1);
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (!signatureSeen) {
            const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
            bool numeric = false;
            if (words.size() != 2 || words[0] != Signature || words[1].toInt(&numeric) < 1 || !numeric) {
                result.error = notLayout;
                return result;
            }
            signatureSeen = true;
            continue;
        }
        const QStringList items = line.split(u'\t');
        if (items[0].trimmed() != ColumnKind) {
            result.warnings.append(lineWarning(lineNumber, QStringLiteral("nieznany rodzaj wiersza")));
            continue;
        }
        GridColumn column;
        readColumnItems(items, lineNumber, &column, &result.warnings);
        if (column.field.isEmpty()) {
            result.warnings.append(lineWarning(lineNumber, QStringLiteral("kolumna bez pola")));
            continue;
        }
        if (result.layout.indexOf(column.field) >= 0) {
            result.warnings.append(lineWarning(lineNumber, QStringLiteral("pole %1 podane już wcześniej").arg(column.field)));
            continue;
        }
        result.layout.columns.append(column);
    }
    if (!signatureSeen) {
        result.error = notLayout;
    } else if (result.layout.columns.isEmpty()) {
        result.error = QStringLiteral("Plik „%1” nie zawiera żadnej kolumny.").arg(source);
    } else {
        result.ok = true;
    }
    if (!result.ok)
        result.layout = GridLayout();
    return result;
}

GridLayoutReadResult readGridLayout(const QString& path)
{
    GridLayoutReadResult result;
    const QString name = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists()) {
        result.missing = true;
        result.error = QStringLiteral("Brak pliku układu kolumn „%1”.").arg(name);
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Nie można odczytać pliku układu kolumn „%1”: %2").arg(name, file.errorString());
        return result;
    }
    if (file.size() > MaxLayoutFileSize) {
        result.error = QStringLiteral("Plik „%1” jest za duży jak na układ kolumn.").arg(name);
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("Nie można odczytać pliku układu kolumn „%1”: %2").arg(name, file.errorString());
        return result;
    }
    return parseGridLayout(platform::textcodec::decodeUtf8OrWindows1250(bytes), name);
}

QString formatGridLayout(const GridLayout& layout)
{
    QString text = QStringLiteral("# Układ kolumn listy członków\n%1 %2\n").arg(Signature).arg(FormatVersion);
    for (const GridColumn& c : layout.columns) {
        text += ColumnKind;
        text += QStringLiteral("\tfield=") + escaped(c.field);
        text += QStringLiteral("\ttitle=") + escaped(c.title);
        if (c.width > 0)
            text += QStringLiteral("\twidth=%1").arg(c.width);
        text += QStringLiteral("\tvisible=") + (c.visible ? u'1' : u'0');
        if (c.alignment != ColumnAlignment::Left)
            text += QStringLiteral("\talign=") + alignmentName(c.alignment);
        for (const auto& [key, value] : c.extra)
            text += u'\t' + escaped(key) + u'=' + escaped(value);
        text += u'\n';
    }
    return text;
}

QString writeGridLayout(const GridLayout& layout, const QString& path)
{
    const QString name = QDir::toNativeSeparators(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Nie można utworzyć folderu „%1”.").arg(QDir::toNativeSeparators(folder));
    if (const QString reason = platform::writeWholeFile(path, formatGridLayout(layout).toUtf8()); !reason.isEmpty())
        return QStringLiteral("Nie można zapisać układu kolumn w pliku „%1”: %2").arg(name, reason);
    return {};
}

void applyGridLayout(const GridLayout& layout, QHeaderView& header, const QStringList& fields)
{
    QAbstractItemModel* model = header.model();
    QList<bool> placed(fields.size(), false);
    int nextVisual = 0;
    for (const GridColumn& column : layout.columns) {
        // Field names are the dataset's, whose case may differ from the file's ("dtStan", "DTSTAN").
        qsizetype logical = -1;
        for (qsizetype i = 0; i < fields.size() && logical < 0; ++i)
            if (fields[i].compare(column.field, Qt::CaseInsensitive) == 0)
                logical = i;
        if (column.field.isEmpty() || logical < 0 || logical >= header.count() || placed[logical])
            continue;
        placed[logical] = true;
        const int section = static_cast<int>(logical);
        header.moveSection(header.visualIndex(section), nextVisual++);
        // A hidden section keeps the size it is given for when it is shown again.
        header.resizeSection(section, column.width > 0 ? column.width : header.defaultSectionSize());
        header.setSectionHidden(section, !column.visible);
        if (model) {
            if (!column.title.isEmpty())
                model->setHeaderData(section, Qt::Horizontal, column.title, Qt::DisplayRole);
            model->setHeaderData(section, Qt::Horizontal, int(qtAlignment(column.alignment)), Qt::TextAlignmentRole);
        }
    }
}

void widenColumnsToTexts(QTableView& grid, int rows, int maxWidth)
{
    QHeaderView* header = grid.horizontalHeader();
    header->setResizeContentsPrecision(rows);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const int wanted = qMin(maxWidth, qMax(header->sectionSizeHint(section),
                                               static_cast<QAbstractItemView&>(grid).sizeHintForColumn(section)));
        if (header->sectionSize(section) < wanted)
            header->resizeSection(section, wanted);
    }
}

GridLayout captureGridLayout(const QHeaderView& header, const QStringList& fields, const GridLayout& current)
{
    GridLayout layout;
    const QAbstractItemModel* model = header.model();
    QList<bool> seen(current.columns.size(), false);
    for (int visual = 0; visual < header.count(); ++visual) {
        const int section = header.logicalIndex(visual);
        if (section < 0 || section >= fields.size() || fields[section].isEmpty())
            continue;
        GridColumn column;
        const int known = current.indexOf(fields[section]);
        if (known >= 0) {
            column = current.columns[known];
            seen[known] = true;
        } else {
            column.field = fields[section];
        }
        if (model) {
            column.title = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            column.alignment = alignmentFromQt(model->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole));
        }
        column.visible = !header.isSectionHidden(section);
        if (column.visible) {
            const int size = header.sectionSize(section);
            column.width = size == header.defaultSectionSize() && column.width == 0 ? 0 : size;
        }
        layout.columns.append(column);
    }
    for (qsizetype i = 0; i < current.columns.size(); ++i) {
        if (!seen[i] && layout.indexOf(current.columns[i].field) < 0)
            layout.columns.append(current.columns[i]);
    }
    return layout;
}

QList<ColumnMenuItem> buildColumnMenu(const GridLayout& layout)
{
    QList<ColumnMenuItem> items;
    for (const GridColumn& c : layout.columns) {
        if (!c.field.isEmpty())
            items.append({c.field, c.title, c.visible});
    }
    return items;
}

void applyColumnMenu(QList<ColumnMenuItem>& items, const GridLayout& layout)
{
    for (ColumnMenuItem& item : items) {
        const int i = layout.indexOf(item.field);
        if (i >= 0)
            item.checked = layout.columns[i].visible;
    }
}

void applyColumnMenuChecks(GridLayout& layout, const QList<ColumnMenuItem>& items)
{
    for (const ColumnMenuItem& item : items) {
        const int i = layout.indexOf(item.field);
        if (i >= 0)
            layout.columns[i].visible = item.checked;
    }
}

GridLayoutReadResult loadGridLayoutInto(const QString& path, QHeaderView& header, const QStringList& fields,
                                        GridLayout& current, QList<ColumnMenuItem>& menu)
{
    GridLayoutReadResult read = readGridLayout(path);
    if (!read.ok)
        return read;
    applyGridLayout(read.layout, header, fields);
    current = captureGridLayout(header, fields, read.layout);
    applyColumnMenu(menu, current);
    return read;
}

QString saveGridLayoutFrom(const QString& path, const QHeaderView& header, const QStringList& fields, GridLayout& current)
{
    current = captureGridLayout(header, fields, current);
    return writeGridLayout(current, path);
}

void applyColumnMenuToGrid(const QList<ColumnMenuItem>& menu, QHeaderView& header, const QStringList& fields,
                           GridLayout& current)
{
    current = captureGridLayout(header, fields, current);
    applyColumnMenuChecks(current, menu);
    applyGridLayout(current, header, fields);
}

} // namespace reg
