/*
 * Moves the attributes of HTML tables and cells between plain property records, Qt's text formats,
 * written HTML and a dialog. The Apply and Read functions convert between a record and a live
 * table or cell, and the dialog loads and returns the same records. Properties that Qt's formats
 * lack sit in user properties of those formats. DocumentHtml adds them to the tags Qt writes;
 * RestoreTableAttributes, run once the page's HTML has been read into the document, takes them
 * back from the page's tags. Both rely on pairing tags with frames one for one, and leave the
 * attributes out when the pairing fails.
 */
#include "output/TfmHTMLFormTable.h"

#include "platform/UiService.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace output {

namespace {

// Name of the dynamic property in which a colour panel keeps its colour; panelColor and
// setPanelColor share it.
const char* const ColorProperty = "panelColor";

// Kept in the formats of tables and cells beside what Qt's own properties hold. The background
// colour is kept apart because a picture takes the background brush.
constexpr int BgColorProperty = QTextFormat::UserProperty + 2;
// Set on cells. The paragraphs of such a cell are also made non-breakable for display, but this
// flag is what the written HTML is made from.
constexpr int NoWrapProperty = QTextFormat::UserProperty + 3;
// The cell's height as a whole number, where 0 or an absent property means that no height is
// written. The flag below tells whether it counts percent.
constexpr int HeightProperty = QTextFormat::UserProperty + 4;
constexpr int HeightPercentProperty = QTextFormat::UserProperty + 5;

// A picture file as read last, so a table's cells share one reading of it.
QImage picture(const QString& path)
{
    // The cache holds one picture. The time of change is compared too, so a file edited under the
    // same name is read again. A file that fails to load is remembered as a null image, and
    // callers then fall back to the colour.
    static QString lastPath;
    static QDateTime lastModified;
    static QImage last;
    const QFileInfo file(path);
    if (path != lastPath || file.lastModified() != lastModified) {
        last = QImage(path);
        lastPath = path;
        lastModified = file.lastModified();
    }
    return last;
}

// A colour and a picture as the background of a table or cell: the picture shows where its file
// (the path itself, unless told) loads, the colour otherwise.
void setBackground(QTextFormat& format, const QColor& color, const QString& path, const QString& file = QString())
{
    // Stored before the picture is looked at, so the colour survives when a picture takes over the
    // brush, and can still be read back by backgroundColor and written by colorAttribute.
    format.setProperty(BgColorProperty, color);
    if (path.isEmpty()) {
        // Emptying the path has to remove the old name as well, or the picture would still be
        // listed and written with the HTML.
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        format.setBackground(color);
        return;
    }
    // The name is kept as given even when the file does not load; the file argument serves the
    // loading alone. A page naming "b.png" thus keeps that relative name in the format while the
    // image comes from its full path.
    format.setProperty(QTextFormat::BackgroundImageUrl, path);
    const QImage image = picture(file.isEmpty() ? path : file);
    format.setBackground(image.isNull() ? QBrush(color) : QBrush(image));
}

// Prefers the colour kept apart, then the brush if it is a plain colour, as after Qt's own reading
// of a page. A picture brush or no brush gives the caller's fallback.
QColor backgroundColor(const QTextFormat& format, const QColor& none)
{
    if (format.hasProperty(BgColorProperty))
        return format.colorProperty(BgColorProperty);
    return format.background().style() == Qt::SolidPattern ? format.background().color() : none;
}

// The document's tables and other frames, each before those inside it, as the HTML writer meets them.
void collectFrames(QTextFrame* frame, QList<QTextFrame*>& frames)
{
    // Goes depth first: for a table A holding B, followed by C, the list is A, B, C. That is the
    // order in which their opening tags stand in the HTML, and tableTags depends on it.
    for (QTextFrame* child : frame->childFrames()) {
        frames.append(child);
        collectFrames(child, frames);
    }
}

// Leaves out the root frame, which stands for the document itself and has no table tag.
QList<QTextFrame*> framesOf(const QTextDocument& document)
{
    QList<QTextFrame*> frames;
    collectFrames(document.rootFrame(), frames);
    return frames;
}

// A table's cells row by row, each spanned cell once.
QList<QTextTableCell> cellsOf(const QTextTable* table)
{
    QList<QTextTableCell> cells;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns the same cell for each position it spans, with the row and column of
            // its top left corner. A cell at row 0 spanning columns 0 and 1 is met twice but taken
            // at column 0, which matches its single tag in the HTML.
            if (cell.row() == r && cell.column() == c)
                cells.append(cell);
        }
    }
    return cells;
}

// The bgcolor attribute for a table or cell that has both a picture and a colour of its own.
// Without a picture the colour is the brush, which Qt's writer puts out itself, so adding it here
// would give the attribute twice.
QString colorAttribute(const QTextFormat& format)
{
    if (!format.hasProperty(QTextFormat::BackgroundImageUrl) || !format.hasProperty(BgColorProperty))
        return QString();
    return QStringLiteral(" bgcolor=\"%1\"").arg(format.colorProperty(BgColorProperty).name());
}

// Builds the text to go into a cell's tag, with a leading space before each attribute so it can
// follow whatever is there. A non-wrapping cell of height 20 in percent gives ' nowrap
// height="20%"'; a height of 0 gives no height attribute.
QString cellAttributes(const QTextTableCellFormat& format)
{
    QString extra = colorAttribute(format);
    if (format.boolProperty(NoWrapProperty))
        extra += QStringLiteral(" nowrap");
    if (const int height = format.intProperty(HeightProperty); height > 0)
        extra += QStringLiteral(" height=\"%1%2\"")
                     .arg(height)
                     .arg(format.boolProperty(HeightPercentProperty) ? QStringLiteral("%") : QString());
    return extra;
}

// Whether a tag of the given name starts at the position.
bool tagAt(const QString& html, qsizetype at, QLatin1String name)
{
    // Position of the character after the name. It must be a space, a closing bracket or the end
    // of the text, so "th" does not match a thead tag, whose next character is "e". The caller
    // passes the position of an opening bracket, which keeps the slice within the text.
    const qsizetype end = at + 1 + name.size();
    return QStringView(html).sliced(at + 1).startsWith(name, Qt::CaseInsensitive)
        && (end >= html.size() || html[end] == QLatin1Char('>') || html[end].isSpace());
}

// A <table>, <td> or <th> tag of the HTML with the frame or cell it stands for: from '<' up to its
// closing '>'. The cell is invalid for the one cell of a frame that is no table.
struct TableTag {
    // Offsets into the HTML that was searched; they hold for that string alone. As end is the
    // place of the closing bracket itself, text inserted there becomes the tag's last attribute.
    qsizetype start = 0;
    qsizetype end = 0;
    QTextFrame* frame = nullptr;
    bool isCell = false;
    QTextTableCell cell;
};

// The table tags of HTML written from a document with these frames: each <table> is the next frame
// (one that is no table is written as a table of one cell), each cell tag the next cell of the
// innermost open table. Nothing when the tags and the frames do not match one for one.
std::optional<QList<TableTag>> tableTags(const QString& html, const QList<QTextFrame*>& frames)
{
    // A table whose closing tag has not been met yet, with its expected cells and the index of the
    // next one to hand out.
    struct Open {
        QTextFrame* frame;
        QList<QTextTableCell> cells;
        qsizetype next = 0;
    };
    // Used as a stack: a nested table is pushed on top, takes the cell tags until it closes, and
    // then the outer table goes on from its own next cell.
    QList<Open> open;
    QList<TableTag> tags;
    qsizetype nextFrame = 0;
    for (qsizetype at = html.indexOf(QLatin1Char('<')); at >= 0; at = html.indexOf(QLatin1Char('<'), at + 1)) {
        const bool isTable = tagAt(html, at, QLatin1String("table"));
        const bool isCell = tagAt(html, at, QLatin1String("td")) || tagAt(html, at, QLatin1String("th"));
        if (tagAt(html, at, QLatin1String("/table"))) {
            // A table may close only when all its cells have had their tags. A table of two rows
            // and two columns whose first row is one spanned cell expects three cell tags; two or
            // four make the whole match fail.
            if (open.isEmpty() || open.last().next != open.last().cells.size())
                return std::nullopt;
            open.removeLast();
            continue;
        }
        if (!isTable && !isCell)
            continue;
        const qsizetype end = html.indexOf(QLatin1Char('>'), at);
        if (end < 0)
            return std::nullopt;
        if (isTable) {
            if (nextFrame >= frames.size())
                return std::nullopt;
            QTextFrame* frame = frames[nextFrame++];
            const auto* table = qobject_cast<const QTextTable*>(frame);
            // A frame that is no table gets a list of one invalid cell, so its single cell tag is
            // counted like others but is recognisable through isValid().
            open.append(Open{frame, table ? cellsOf(table) : QList<QTextTableCell>{QTextTableCell()}});
            tags.append(TableTag{at, end, frame, false, QTextTableCell()});
        } else {
            if (open.isEmpty() || open.last().next >= open.last().cells.size())
                return std::nullopt;
            Open& table = open.last();
            // The frame is stored with the cell tag too, since an invalid cell could not tell
            // which frame it came from. Handing out the cell also advances the table's counter.
            tags.append(TableTag{at, end, table.frame, true, table.cells[table.next++]});
        }
    }
    // Tables left open or frames without a tag mean that some earlier pair may be wrong, so no
    // partial result is returned.
    if (!open.isEmpty() || nextFrame != frames.size())
        return std::nullopt;
    return tags;
}

// The value of an attribute in a tag, its character references resolved; empty when it has none.
QString attributeValue(const QString& tag, QLatin1String name)
{
    // The space demanded before the name keeps it from matching the tail of a longer name such as
    // "data-background". The three groups stand for a value in double quotes, in single quotes and
    // without quotes.
    const QRegularExpression attribute(
        QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(QString(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = attribute.match(tag);
    if (!m.hasMatch())
        return QString();
    // One group at most has matched and the others are empty, so joining them gives the value
    // whichever way it was quoted.
    const QString raw = m.captured(1) + m.captured(2) + m.captured(3);
    // Reading the value as an HTML fragment resolves the references: "a&amp;b.png" becomes
    // "a&b.png", the name the file has on disk.
    return QTextDocumentFragment::fromHtml(raw).toPlainText();
}

// Reads the stored property and not the style sheet; a panel whose property was not set gives an
// invalid colour.
QColor panelColor(const QFrame* panel)
{
    return panel->property(ColorProperty).value<QColor>();
}

// The property is the value that counts and the style sheet merely shows it, so both have to
// change together; setting a panel's colour any other way would leave tableProps() or cellProps()
// returning the old one.
void setPanelColor(QFrame* panel, const QColor& color)
{
    panel->setProperty(ColorProperty, color);
    panel->setStyleSheet(QStringLiteral("QFrame { background-color: %1; border: 1px solid gray; }").arg(color.name()));
}

// The range comes before the value because a spin box clips values to its current range, which is
// 0 to 99 by default.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

// The position of an item in the list is the number stored in the property records, so the order
// of items must agree with horizontal() or vertical(). The first item, index 0, is the default.
QComboBox* choice(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

QFrame* colorPanel(QWidget* parent, const char* name, const QColor& color)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedSize(40, 20);
    setPanelColor(panel, color);
    return panel;
}

// Push buttons in a dialog are auto-default unless told otherwise, and one with the focus would
// then take the Enter key from ButtonOK.
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Puts widgets side by side in a holder that can fill one field of a form. The layout moves them
// under the holder, whatever parent they were created with, and the stretch at the end keeps them
// to the left.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return holder;
}

// Turns a list index into an alignment: 0 default, 1 left, 2 right, 3 centre. The default and
// unknown numbers give no flags, which ApplyCellProps tests for.
Qt::Alignment horizontal(int align)
{
    switch (align) {
    case 1: return Qt::AlignLeft;
    case 2: return Qt::AlignRight;
    case 3: return Qt::AlignHCenter;
    default: return {};
    }
}

// The reverse of horizontal(). Justified text carries none of the three flags and so reads as 0.
int alignValue(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return 3;
    if (alignment & Qt::AlignRight)
        return 2;
    if (alignment & Qt::AlignLeft)
        return 1;
    return 0;
}

// Indexes follow the vertical alignment list of the dialog: 0 default, 1 top, 2 middle, 3 bottom,
// 4 baseline. Keep valignValue() its exact reverse, or opening and accepting the dialog would
// change the cell.
QTextCharFormat::VerticalAlignment vertical(int valign)
{
    switch (valign) {
    case 1: return QTextCharFormat::AlignTop;
    case 2: return QTextCharFormat::AlignMiddle;
    case 3: return QTextCharFormat::AlignBottom;
    case 4: return QTextCharFormat::AlignBaseline;
    default: return QTextCharFormat::AlignNormal;
    }
}

int valignValue(QTextCharFormat::VerticalAlignment alignment)
{
    switch (alignment) {
    case QTextCharFormat::AlignTop: return 1;
    case QTextCharFormat::AlignMiddle: return 2;
    case QTextCharFormat::AlignBottom: return 3;
    case QTextCharFormat::AlignBaseline: return 4;
    default: return 0;
    }
}

} // namespace

// Sets the look of an existing table. The row and column counts and the caption in the record are
// not applied here.
void ApplyTableProps(QTextTable* table, const HtmlTableProps& props)
{
    // Starts from the table's present format so that what the record does not hold, such as the
    // column widths set by ApplyCellProps, is kept.
    QTextTableFormat format = table->format();
    // A percentage is capped at 100 even if the record did not come from the dialog: 250 percent
    // becomes 100, while a fixed width of 250 stays.
    format.setWidth(props.widthPercent ? QTextLength(QTextLength::PercentageLength, qMin(props.width, 100))
                                       : QTextLength(QTextLength::FixedLength, props.width));
    format.setAlignment(horizontal(props.align));
    format.setBorder(props.border);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(props.borderColor);
    format.setCellSpacing(props.cellSpacing);
    format.setCellPadding(props.cellPadding);
    setBackground(format, props.bgColor, props.background);
    table->setFormat(format);
}

// Gives the record that fills the dialog for an existing table. The caption keeps its initial
// value, since the table's format does not hold one. A table without a background reads as white.
HtmlTableProps ReadTableProps(QTextTable* table)
{
    const QTextTableFormat format = table->format();
    HtmlTableProps props;
    props.rows = table->rows();
    props.cols = table->columns();
    const QTextLength width = format.width();
    props.widthPercent = width.type() == QTextLength::PercentageLength;
    // A variable length means that no width was set and carries no usable number, so it is
    // reported as 0.
    props.width = width.type() == QTextLength::VariableLength ? 0 : qRound(width.rawValue());
    props.align = alignValue(format.alignment());
    props.border = qRound(format.border());
    props.cellSpacing = qRound(format.cellSpacing());
    props.cellPadding = qRound(format.cellPadding());
    props.borderColor = format.borderBrush().color();
    props.bgColor = backgroundColor(format, Qt::white);
    props.background = format.stringProperty(QTextFormat::BackgroundImageUrl);
    return props;
}

// Spreads one record over three places: the cell's format, the block formats of the paragraphs in
// it, and the table's column widths. The cell must belong to the table, because its row and column
// are looked up there.
void ApplyCellProps(QTextTable* table, const QTextTableCell& cell, const HtmlCellProps& props)
{
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setVerticalAlignment(vertical(props.valign));
    setBackground(format, props.bgColor, props.background);
    format.setBorderBrush(props.borderColor);
    format.setProperty(NoWrapProperty, props.noWrap);
    format.setProperty(HeightProperty, props.height);
    format.setProperty(HeightPercentProperty, props.heightPercent);
    // The cell comes in as const, so a second handle to the same place is fetched to set the
    // format.
    QTextTableCell target = table->cellAt(cell.row(), cell.column());
    target.setFormat(format);
    // The cell's paragraphs take its alignment, and stay on one line when it does not wrap.
    QTextCursor cursor = target.firstCursorPosition();
    cursor.setPosition(target.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // Holds just the two properties to change. Merging it leaves other paragraph settings, such as
    // indents and lists, as they are.
    QTextBlockFormat block;
    // The default is written as an explicit left, so that a cell centred before goes back to the
    // left.
    block.setAlignment(horizontal(props.align) ? horizontal(props.align) : Qt::AlignLeft);
    block.setNonBreakableLines(props.noWrap);
    cursor.mergeBlockFormat(block);
    // A width belongs to the cell's column.
    QTextTableFormat tableFormat = table->format();
    QList<QTextLength> widths = tableFormat.columnWidthConstraints();
    // The list may be empty or shorter than the table is wide; without the padding the index below
    // could run past its end. Added entries are variable lengths, which leave those columns free.
    while (widths.size() < table->columns())
        widths.append(QTextLength());
    // Width 30 in percent for column 1 of an unconstrained table with three columns gives
    // variable, 30 percent, variable. A width of 0 takes the constraint away. When several cells
    // of a column are applied in turn, the last one decides.
    widths[cell.column()] = props.width <= 0 ? QTextLength()
        : props.widthPercent ? QTextLength(QTextLength::PercentageLength, qMin(props.width, 100))
                             : QTextLength(QTextLength::FixedLength, props.width);
    tableFormat.setColumnWidthConstraints(widths);
    table->setFormat(tableFormat);
}

// Collects the record from the same three places ApplyCellProps writes to. What the cell does not
// define stays at the record's initial value, colours included.
HtmlCellProps ReadCellProps(QTextTable* table, const QTextTableCell& cell)
{
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    HtmlCellProps props;
    props.valign = valignValue(format.verticalAlignment());
    props.bgColor = backgroundColor(format, props.bgColor);
    props.background = format.stringProperty(QTextFormat::BackgroundImageUrl);
    props.noWrap = format.boolProperty(NoWrapProperty);
    props.height = format.intProperty(HeightProperty);
    props.heightPercent = format.boolProperty(HeightPercentProperty);
    // The border brush is set for the four sides together, so the top one speaks for them all.
    if (format.hasProperty(QTextFormat::TableCellTopBorderBrush))
        props.borderColor = format.topBorderBrush().color();
    const Qt::Alignment alignment = cell.firstCursorPosition().blockFormat().alignment();
    // A paragraph without alignment reports left, and the default is stored as left too, so the
    // two cannot be told apart and both read as 0. An applied value of 1 therefore comes back as
    // 0.
    props.align = alignment == Qt::AlignLeft ? 0 : alignValue(alignment);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    if (cell.column() < widths.size() && widths[cell.column()].type() != QTextLength::VariableLength) {
        props.widthPercent = widths[cell.column()].type() == QTextLength::PercentageLength;
        props.width = qRound(widths[cell.column()].rawValue());
    }
    return props;
}

// Works on a clone because the formats are altered before writing, and the document on screen must
// not change. The tags found below point into the clone's frames and cells, so it has to live
// until the result is built.
QString DocumentHtml(const QTextDocument& document)
{
    const std::unique_ptr<QTextDocument> copy(document.clone());
    const QList<QTextFrame*> frames = framesOf(*copy);
    for (QTextFrame* frame : frames) {
        const auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        for (const QTextTableCell& cell : cellsOf(table)) {
            if (!cell.format().boolProperty(NoWrapProperty))
                continue;
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextBlockFormat breakable;
            // Qt writes non-breakable paragraphs as preformatted text. Clearing the flag in the
            // clone avoids that, while the cell's own no-wrap property remains and comes out as a
            // nowrap attribute.
            breakable.setNonBreakableLines(false);
            cursor.mergeBlockFormat(breakable);
        }
    }
    const QString html = copy->toHtml();
    const std::optional<QList<TableTag>> tags = tableTags(html, frames);
    // Without a full match there is no telling which tag belongs to which cell, so Qt's HTML goes
    // out as it is, without the added attributes.
    if (!tags)
        return html;
    QString written;
    written.reserve(html.size() + html.size() / 8);
    // Everything before this offset in Qt's HTML is already in the result. It moves on only at
    // tags that receive something, so the stretches between are copied in one piece.
    qsizetype copied = 0;
    for (const TableTag& tag : *tags) {
        const auto* table = qobject_cast<const QTextTable*>(tag.frame);
        // Cells get their full set of attributes, table tags just the colour beside a picture. A
        // frame that is no table, and the one cell written for it, get nothing.
        const QString extra = tag.cell.isValid() ? cellAttributes(tag.cell.format().toTableCellFormat())
            : table && !tag.isCell              ? colorAttribute(table->format())
                                                : QString();
        if (extra.isEmpty())
            continue;
        // Copies up to but not including the closing bracket, adds the attributes, and leaves the
        // bracket to begin the next stretch. A plain td tag with " nowrap" to add thus ends up
        // with the attribute inside it.
        written += QStringView(html).sliced(copied, tag.end - copied);
        written += extra;
        copied = tag.end;
    }
    written += QStringView(html).sliced(copied);
    return written;
}

// The document must already hold the page read from this HTML, with its base URL set if pictures
// have relative names. The first part stores names and attributes from the tags; the second loads
// the pictures and runs even when the tags did not match, using the names Qt's reader kept.
void RestoreTableAttributes(QTextDocument& document, const QString& html)
{
    const QList<QTextFrame*> frames = framesOf(document);
    // What Qt's reader drops is taken from the page's own tags, where they match the tables read.
    if (const std::optional<QList<TableTag>> tags = tableTags(html, frames)) {
        // Only formats change in this loop, no text or structure, so the frames and cells paired
        // beforehand stay valid to its end.
        for (const TableTag& tag : *tags) {
            auto* table = qobject_cast<QTextTable*>(tag.frame);
            if (!table)
                continue;
            // The tag's text without its closing bracket, which is why the patterns below also
            // accept the end of the text.
            const QString text = html.mid(tag.start, tag.end - tag.start);
            const QString picture = attributeValue(text, QLatin1String("background"));
            if (!tag.isCell) {
                if (!picture.isEmpty()) {
                    QTextTableFormat format = table->format();
                    format.setProperty(QTextFormat::BackgroundImageUrl, picture);
                    table->setFormat(format);
                }
                continue;
            }
            if (!tag.cell.isValid())
                continue;
            // The loop's tag is const; the copied handle still refers to the same cell in the
            // document.
            QTextTableCell cell = tag.cell;
            QTextCharFormat format = cell.format();
            // Qt hands a table's picture down to its cells; a cell keeps only its own.
            if (picture.isEmpty())
                format.clearProperty(QTextFormat::BackgroundImageUrl);
            else
                format.setProperty(QTextFormat::BackgroundImageUrl, picture);
            // The look-ahead asks for a boundary after the word, so nowrap counts bare, with a
            // value or as the last word, but "nowrapped" does not. Being static, both patterns are
            // built once and not for each cell.
            static const QRegularExpression noWrap(QStringLiteral("\\snowrap(?=[\\s/>=]|$)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression height(QStringLiteral("\\sheight\\s*=\\s*[\"']?\\s*(\\d+)\\s*(%?)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const bool oneLine = noWrap.match(text).hasMatch();
            format.setProperty(NoWrapProperty, oneLine);
            if (const QRegularExpressionMatch m = height.match(text); m.hasMatch()) {
                // Capped at 65535, the upper limit of the dialog's height box: 70000 is stored as
                // 65535. A number too long for 64 bits converts to 0, which counts as no height.
                format.setProperty(HeightProperty, int(qMin(m.captured(1).toLongLong(), 65535LL)));
                format.setProperty(HeightPercentProperty, !m.captured(2).isEmpty());
            }
            cell.setFormat(format);
            // The property alone does not affect the layout; the paragraphs must be made
            // non-breakable for the cell to show on one line, as ApplyCellProps does.
            if (oneLine) {
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                QTextBlockFormat block;
                block.setNonBreakableLines(true);
                cursor.mergeBlockFormat(block);
            }
        }
    }
    // The pictures show where their files load, a relative name beside the page; the colours are
    // kept beside them.
    const QUrl base = document.baseUrl();
    // Loads the picture a format names and sets the brush. The result tells whether the format
    // changed, so tables and cells without a picture are not written back.
    auto show = [&base](QTextFormat& format) {
        const QString path = format.stringProperty(QTextFormat::BackgroundImageUrl);
        if (path.isEmpty())
            return false;
        // The folder and the name are joined without a separator, so the base URL has to end in a
        // slash: "/home/a/" and "b.png" give "/home/a/b.png". Absolute names, and pages without a
        // local base, use the name unchanged.
        const QString file = QFileInfo(path).isRelative() && base.isLocalFile() ? base.toLocalFile() + path : path;
        // The colour is read before setBackground replaces the brush. At this point the page's
        // bgcolor may exist solely as that brush, and white stands in when there is none.
        setBackground(format, backgroundColor(format, Qt::white), path, file);
        return true;
    };
    for (QTextFrame* frame : frames) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        // Held as the general format type so that one lambda serves tables and cells; each is
        // converted back to its own type when set.
        QTextFormat format = table->format();
        if (show(format))
            table->setFormat(format.toTableFormat());
        for (QTextTableCell cell : cellsOf(table)) {
            QTextFormat cellFormat = cell.format();
            if (show(cellFormat))
                cell.setFormat(cellFormat.toCharFormat());
        }
    }
}

// Lists a table's own picture, then those of its cells, then the tables nested in it. Names are
// compared as written, so two spellings of one file are both listed.
QStringList BackgroundPictures(const QTextDocument& document)
{
    QStringList pictures;
    auto add = [&pictures](const QTextFormat& format) {
        const QString path = format.stringProperty(QTextFormat::BackgroundImageUrl);
        if (!path.isEmpty() && !pictures.contains(path))
            pictures.append(path);
    };
    for (const QTextFrame* frame : framesOf(document)) {
        const auto* table = qobject_cast<const QTextTable*>(frame);
        if (!table)
            continue;
        add(table->format());
        for (const QTextTableCell& cell : cellsOf(table))
            add(cell.format());
    }
    return pictures;
}

// Builds the two groups, table and cell, side by side over the buttons. The starting values here
// describe a new table: 5 columns, 2 rows, 75 percent wide. For an existing one, setTableProps and
// setCellProps replace them.
TfmHTMLFormTable::TfmHTMLFormTable(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmHTMLFormTable"));
    setWindowTitle(QStringLiteral("Tabela "));
    // Shared by the table's and the cell's list; the order is the one horizontal() and
    // alignValue() count by.
    const QStringList alignments{QStringLiteral("Default"), QStringLiteral("Left"), QStringLiteral("Right"),
                                 QStringLiteral("Center")};

    auto* tableGroup = new QGroupBox(QStringLiteral("Tabela:"), this);
    auto* tableForm = new QFormLayout(tableGroup);
    EditCols = spin(tableGroup, "EditCols", 1, 1000, 5);
    EditRows = spin(tableGroup, "EditRows", 1, 10000, 2);
    EditCaption = new QLineEdit(tableGroup);
    EditCaption->setObjectName(QStringLiteral("EditCaption"));
    EditTableWidth = spin(tableGroup, "EditTableWidth", 0, 65535, 75);
    CheckBoxTableWidthPercent = new QCheckBox(QStringLiteral("%"), tableGroup);
    CheckBoxTableWidthPercent->setObjectName(QStringLiteral("CheckBoxTableWidthPercent"));
    CheckBoxTableWidthPercent->setChecked(true);
    EditCellSpacing = spin(tableGroup, "EditCellSpacing", 0, 255, 1);
    EditCellPadding = spin(tableGroup, "EditCellPadding", 0, 255, 1);
    RadioGroupAlignment = choice(tableGroup, "RadioGroupAlignment", alignments);
    tableForm->addRow(QStringLiteral("Liczba kolumn:"), EditCols);
    tableForm->addRow(QStringLiteral("Liczba wierszy:"), EditRows);
    tableForm->addRow(QStringLiteral("Tytuł:"), EditCaption);
    tableForm->addRow(QStringLiteral("Szerokość:"), row(tableGroup, {EditTableWidth, CheckBoxTableWidthPercent}));
    tableForm->addRow(QStringLiteral("Cell spacing:"), EditCellSpacing);
    tableForm->addRow(QStringLiteral("Cell padding:"), EditCellPadding);
    tableForm->addRow(QStringLiteral("Wyrównanie:"), RadioGroupAlignment);

    auto* borderGroup = new QGroupBox(QStringLiteral("Ramka:"), tableGroup);
    auto* borderForm = new QFormLayout(borderGroup);
    EditBorderWidth = spin(borderGroup, "EditBorderWidth", 0, 255, 1);
    PanelBorderColor = colorPanel(borderGroup, "PanelBorderColor", Qt::black);
    ButtonBorderColor = button(borderGroup, "ButtonBorderColor", QStringLiteral("Kolor..."));
    borderForm->addRow(QStringLiteral("Szerokość:"), EditBorderWidth);
    borderForm->addRow(QString(), row(borderGroup, {PanelBorderColor, ButtonBorderColor}));
    tableForm->addRow(borderGroup);

    auto* bgGroup = new QGroupBox(QStringLiteral("Tło:"), tableGroup);
    auto* bgForm = new QFormLayout(bgGroup);
    PanelBgColor = colorPanel(bgGroup, "PanelBgColor", Qt::white);
    ButtonBgColor = button(bgGroup, "ButtonBgColor", QStringLiteral("Kolor..."));
    EditBackground = new QLineEdit(bgGroup);
    EditBackground->setObjectName(QStringLiteral("EditBackground"));
    SpeedButtonBackground = button(bgGroup, "SpeedButtonBackground", QStringLiteral("..."));
    bgForm->addRow(QString(), row(bgGroup, {PanelBgColor, ButtonBgColor}));
    bgForm->addRow(QStringLiteral("Obrazek:"), row(bgGroup, {EditBackground, SpeedButtonBackground}));
    tableForm->addRow(bgGroup);

    auto* cellGroup = new QGroupBox(QStringLiteral("Atrybuty komórki:"), this);
    auto* cellForm = new QFormLayout(cellGroup);
    RadioGroupCellAlignment = choice(cellGroup, "RadioGroupCellAlignment", alignments);
    RadioGroupCellVAlignment = choice(cellGroup, "RadioGroupCellVAlignment",
                                      {QStringLiteral("Default"), QStringLiteral("Top"), QStringLiteral("Middle"),
                                       QStringLiteral("Bottom"), QStringLiteral("Baseline")});
    EditCellWidth = spin(cellGroup, "EditCellWidth", 0, 65535, 0);
    CheckBoxCellWidthPercent = new QCheckBox(QStringLiteral("%"), cellGroup);
    CheckBoxCellWidthPercent->setObjectName(QStringLiteral("CheckBoxCellWidthPercent"));
    CheckBoxCellWidthPercent->setChecked(true);
    EditCellHeight = spin(cellGroup, "EditCellHeight", 0, 65535, 0);
    CheckBoxCellHeightPercent = new QCheckBox(QStringLiteral("%"), cellGroup);
    CheckBoxCellHeightPercent->setObjectName(QStringLiteral("CheckBoxCellHeightPercent"));
    CheckBoxNoWrap = new QCheckBox(QStringLiteral("Nie zawijaj wierszy"), cellGroup);
    CheckBoxNoWrap->setObjectName(QStringLiteral("CheckBoxNoWrap"));
    cellForm->addRow(QStringLiteral("Wyrównanie:"), RadioGroupCellAlignment);
    cellForm->addRow(QStringLiteral("Wyrównanie w pionie:"), RadioGroupCellVAlignment);
    cellForm->addRow(QStringLiteral("Szerokość:"), row(cellGroup, {EditCellWidth, CheckBoxCellWidthPercent}));
    cellForm->addRow(QStringLiteral("Wysokość:"), row(cellGroup, {EditCellHeight, CheckBoxCellHeightPercent}));
    cellForm->addRow(CheckBoxNoWrap);

    auto* effects = new QGroupBox(QStringLiteral("Efekty:"), cellGroup);
    auto* effectsForm = new QFormLayout(effects);
    PanelCellBorderColor = colorPanel(effects, "PanelCellBorderColor", Qt::black);
    ButtonCellBorderColor = button(effects, "ButtonCellBorderColor", QStringLiteral("Kolor ramki:"));
    PanelCellBgColor = colorPanel(effects, "PanelCellBgColor", Qt::white);
    ButtonCellBgColor = button(effects, "ButtonCellBgColor", QStringLiteral("Kolor tła:"));
    EditCellBackground = new QLineEdit(effects);
    EditCellBackground->setObjectName(QStringLiteral("EditCellBackground"));
    SpeedButtonCellBackground = button(effects, "SpeedButtonCellBackground", QStringLiteral("..."));
    effectsForm->addRow(row(effects, {ButtonCellBorderColor, PanelCellBorderColor}));
    effectsForm->addRow(row(effects, {ButtonCellBgColor, PanelCellBgColor}));
    effectsForm->addRow(QStringLiteral("Obrazek tła:"), row(effects, {EditCellBackground, SpeedButtonCellBackground}));
    cellForm->addRow(effects);

    ButtonOK = new QPushButton(this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);

    auto* groups = new QHBoxLayout;
    groups->addWidget(tableGroup);
    groups->addWidget(cellGroup, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    // A width in percent cannot pass 100.
    auto percentLimit = [](QSpinBox* box, bool percent) { box->setMaximum(percent ? 100 : 65535); };
    connect(CheckBoxTableWidthPercent, &QCheckBox::toggled, this,
            [this, percentLimit](bool on) { percentLimit(EditTableWidth, on); });
    connect(CheckBoxCellWidthPercent, &QCheckBox::toggled, this,
            [this, percentLimit](bool on) { percentLimit(EditCellWidth, on); });
    connect(CheckBoxCellHeightPercent, &QCheckBox::toggled, this,
            [this, percentLimit](bool on) { percentLimit(EditCellHeight, on); });
    // The two width boxes were ticked before their signals were connected, so the limit is set by
    // hand once. The height box starts unticked, and its range of 65535 already fits.
    percentLimit(EditTableWidth, true);
    percentLimit(EditCellWidth, true);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonBorderColor, &QPushButton::clicked, this, [this] { chooseColor(PanelBorderColor); });
    connect(ButtonBgColor, &QPushButton::clicked, this, [this] { chooseColor(PanelBgColor); });
    connect(ButtonCellBorderColor, &QPushButton::clicked, this, [this] { chooseColor(PanelCellBorderColor); });
    connect(ButtonCellBgColor, &QPushButton::clicked, this, [this] { chooseColor(PanelCellBgColor); });
    connect(SpeedButtonBackground, &QPushButton::clicked, this, [this] { choosePicture(EditBackground); });
    connect(SpeedButtonCellBackground, &QPushButton::clicked, this, [this] { choosePicture(EditCellBackground); });
}

// Takes the record from the widgets' present state. The alignment is the list index, and the
// colours come from the panels' stored property.
HtmlTableProps TfmHTMLFormTable::tableProps() const
{
    HtmlTableProps p;
    p.rows = EditRows->value();
    p.cols = EditCols->value();
    p.caption = EditCaption->text();
    p.width = EditTableWidth->value();
    p.widthPercent = CheckBoxTableWidthPercent->isChecked();
    p.align = RadioGroupAlignment->currentIndex();
    p.border = EditBorderWidth->value();
    p.cellSpacing = EditCellSpacing->value();
    p.cellPadding = EditCellPadding->value();
    p.borderColor = panelColor(PanelBorderColor);
    p.bgColor = panelColor(PanelBgColor);
    p.background = EditBackground->text();
    return p;
}

// Numbers outside a spin box's range are clipped on the way in, so tableProps() may return less
// than was set, for example 10000 rows for a longer table.
void TfmHTMLFormTable::setTableProps(const HtmlTableProps& p)
{
    EditRows->setValue(p.rows);
    EditCols->setValue(p.cols);
    EditCaption->setText(p.caption);
    // The tick comes before the width because it sets the box's upper limit. With percent still
    // ticked, a fixed width of 600 would be cut to 100.
    CheckBoxTableWidthPercent->setChecked(p.widthPercent);
    EditTableWidth->setValue(p.width);
    RadioGroupAlignment->setCurrentIndex(p.align);
    EditBorderWidth->setValue(p.border);
    EditCellSpacing->setValue(p.cellSpacing);
    EditCellPadding->setValue(p.cellPadding);
    setPanelColor(PanelBorderColor, p.borderColor);
    setPanelColor(PanelBgColor, p.bgColor);
    EditBackground->setText(p.background);
}

// A width or height of 0 stands for none: ApplyCellProps then frees the column, and no height is
// written to the HTML.
HtmlCellProps TfmHTMLFormTable::cellProps() const
{
    HtmlCellProps p;
    p.align = RadioGroupCellAlignment->currentIndex();
    p.valign = RadioGroupCellVAlignment->currentIndex();
    p.noWrap = CheckBoxNoWrap->isChecked();
    p.borderColor = panelColor(PanelCellBorderColor);
    p.bgColor = panelColor(PanelCellBgColor);
    p.background = EditCellBackground->text();
    p.width = EditCellWidth->value();
    p.widthPercent = CheckBoxCellWidthPercent->isChecked();
    p.height = EditCellHeight->value();
    p.heightPercent = CheckBoxCellHeightPercent->isChecked();
    return p;
}

void TfmHTMLFormTable::setCellProps(const HtmlCellProps& p)
{
    RadioGroupCellAlignment->setCurrentIndex(p.align);
    RadioGroupCellVAlignment->setCurrentIndex(p.valign);
    CheckBoxNoWrap->setChecked(p.noWrap);
    setPanelColor(PanelCellBorderColor, p.borderColor);
    setPanelColor(PanelCellBgColor, p.bgColor);
    EditCellBackground->setText(p.background);
    // As with the table's width, each percent box is set before its number so that the number
    // meets the right limit.
    CheckBoxCellWidthPercent->setChecked(p.widthPercent);
    EditCellWidth->setValue(p.width);
    CheckBoxCellHeightPercent->setChecked(p.heightPercent);
    EditCellHeight->setValue(p.height);
}

// Starts from the panel's current colour and changes the panel alone; the document is not touched
// until the caller applies the record. Cancelling keeps the old colour.
void TfmHTMLFormTable::chooseColor(QFrame* panel)
{
    QColorDialog dialog(panelColor(panel), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (platform::ui().execDialog(dialog) == QDialog::Accepted)
        setPanelColor(panel, dialog.currentColor());
}

// Fills the box with the full path of the chosen file, starting from the program's folder.
// Cancelling leaves the text as it was. The box can also be typed into, so cellProps() and
// tableProps() may return a name that no file matches; setBackground then shows the colour.
void TfmHTMLFormTable::choosePicture(QLineEdit* box)
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialogBackground"));
    dialog.setNameFilter(QStringLiteral("*.jpg *.png *.gif"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QCoreApplication::applicationDirPath());
    if (platform::ui().execDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        box->setText(dialog.selectedFiles().constFirst());
}

} // namespace output
