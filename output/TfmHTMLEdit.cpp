/*
 * Edits a letter as rich text with a toolbar and a table menu, and reads and writes it as HTML.
 * The text buttons change the selection or the caret's format in Editor, while the table commands
 * look up the table at the caret each time they run. A table's caption is a specially marked
 * paragraph directly above it, and the helpers at the top find it by that mark and position.
 * Inserting a table and changing its properties share one dialog, which is relabelled at each
 * opening. On loading, the base folder is set first, then the HTML is parsed, and table attributes
 * and pictures are added to the finished document.
 */
#include "output/TfmHTMLEdit.h"

#include "output/TfmHTMLFormTable.h"
#include "platform/KeyboardNavigation.h"
#include "platform/TextCodec.h"
#include "platform/UiService.h"
#include "platform/WholeFile.h"
#include "register/TfmMainTables.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace output {

namespace {

// Marks the centred line that stands above a table as its caption.
constexpr int CaptionProperty = QTextFormat::UserProperty + 1;

// Codes passed from the alignment buttons to setJustify, which treats any value it does not list
// as left.
constexpr int JustifyLeft = 1, JustifyCenter = 2, JustifyRight = 3, JustifyFull = 4;

// The caption block right above the table, when it has one.
QTextBlock captionBlock(QTextTable* table)
{
    // firstPosition() lies in the table's first cell, so the block before it is the paragraph
    // directly above the table. An unmarked paragraph there is ordinary text and not a caption.
    const QTextBlock before = table->document()->findBlock(table->firstPosition()).previous();
    return before.isValid() && before.blockFormat().boolProperty(CaptionProperty) ? before : QTextBlock();
}

// Gives nullptr when the caret is outside a table, which the table commands take as nothing to do.
QTextTable* tableAt(QTextEdit* editor)
{
    return editor->textCursor().currentTable();
}

// The table whose caption holds the caret, else the table at the caret.
QTextTable* tableOrCaptionAt(QTextEdit* editor)
{
    // The mark alone is not enough: pressing Enter in a caption copies the paragraph format, so
    // two marked lines can follow each other. Comparing with captionBlock accepts only the line
    // that really stands right above the table found.
    const QTextBlock block = editor->textCursor().block();
    if (block.blockFormat().boolProperty(CaptionProperty) && block.next().isValid()) {
        QTextTable* table = QTextCursor(block.next()).currentTable();
        if (table && captionBlock(table) == block)
            return table;
    }
    return tableAt(editor);
}

// Plain text of the whole cell, used to compare its content before and after a merge.
QString cellText(const QTextTableCell& cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

// Removes the content but keeps the cell itself, so that a following merge has no text to carry
// over from it.
void clearCell(const QTextTableCell& cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Shared by new tables and by setCaption, so that both kinds of caption carry the mark
// captionBlock looks for.
QTextBlockFormat captionFormat()
{
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    format.setProperty(CaptionProperty, true);
    return format;
}

// Replaces the text of an existing caption or adds a caption line when there is none. An empty
// text empties an existing line but leaves the marked paragraph in place, and it adds no new one.
void setCaption(QTextTable* table, const QString& caption)
{
    if (const QTextBlock block = captionBlock(table); block.isValid()) {
        // The cursor starts at the block's beginning, so extending it to the end selects the old
        // text, which insertText then replaces.
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(caption);
        return;
    }
    const QTextBlock before = table->document()->findBlock(table->firstPosition()).previous();
    if (caption.isEmpty() || !before.isValid())
        return;
    QTextCursor cursor(before);
    // Moving to the end first keeps the preceding paragraph whole; the new block then falls
    // between it and the table.
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock(captionFormat());
    cursor.insertText(caption);
}

// An emptied caption line and a missing one both give an empty string.
QString captionOf(QTextTable* table)
{
    const QTextBlock block = captionBlock(table);
    return block.isValid() ? block.text() : QString();
}

} // namespace

// The icon can be null when the theme has no such name; addButton then shows a letter.
QIcon ThemeIcon(const char* name)
{
    reg::frame::frameImage(0); // sets up the theme's search paths and fallback once
    return QIcon::fromTheme(QString::fromLatin1(name));
}

// Maps the HTML sizes 1 to 7 to points: size 4 reads points[3], which is 14. Any other size gives
// 0, which callers must treat as no size.
int HtmlFontSizePoints(int htmlSize)
{
    static const int points[] = {8, 10, 12, 14, 18, 24, 36};
    return htmlSize >= 1 && htmlSize <= 7 ? points[htmlSize - 1] : 0;
}

// Builds the toolbar, the editor, the dialogs and the table menu once, then sets the starting
// font. The toolbar must exist before addButton is called, because each button is created on it
// and appended in call order.
TfmHTMLEdit::TfmHTMLEdit(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fmHTMLEdit"));
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(16, 16));
    Editor = new QTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setAcceptRichText(true);
    // The Tab key indents the letter.
    platform::KeepTabKey(Editor);
    // Routes the editor's key events through eventFilter first, where the formatting shortcuts and
    // Tab are handled.
    Editor->installEventFilter(this);
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    // One dialog serves both new tables and table properties, so values entered in one use are
    // still there at the next unless they are set again.
    fmHTMLFormTable = new TfmHTMLFormTable(this);

    ComboBoxFontName = new QComboBox(ToolBar2);
    ComboBoxFontName->setObjectName(QStringLiteral("ComboBoxFontName"));
    ComboBoxFontName->setToolTip(QStringLiteral("Font"));
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    ComboBoxFontName->addItems(families);
    ComboBoxFontName->setMinimumContentsLength(14);
    ComboBoxFontHTMLSize = new QComboBox(ToolBar2);
    ComboBoxFontHTMLSize->setObjectName(QStringLiteral("ComboBoxFontHTMLSize"));
    ComboBoxFontHTMLSize->setToolTip(QStringLiteral("Font Size"));
    // ComboBoxFontHTMLSizeChange reads the size from the first character of these texts, so each
    // must begin with its digit. The points shown should agree with HtmlFontSizePoints.
    ComboBoxFontHTMLSize->addItems({QStringLiteral("1  (  8 pt)"), QStringLiteral("2  (10 pt)"),
                                    QStringLiteral("3  (12 pt)"), QStringLiteral("4  (14 pt)"),
                                    QStringLiteral("5  (18 pt)"), QStringLiteral("6  (24 pt)"),
                                    QStringLiteral("7  (36 pt)")});
    ToolBar2->addWidget(ComboBoxFontName);
    ToolBar2->addWidget(ComboBoxFontHTMLSize);
    // The activated signal comes from a choice by the user, so setting the index in code does not
    // reformat the letter.
    connect(ComboBoxFontName, &QComboBox::activated, this, &TfmHTMLEdit::ComboBoxFontNameChange);
    connect(ComboBoxFontHTMLSize, &QComboBox::activated, this, &TfmHTMLEdit::ComboBoxFontHTMLSizeChange);

    ToolButtonBold = addButton("ToolButtonBold", QStringLiteral("Bold  (Ctrl+B)"), "format-text-bold",
                               &TfmHTMLEdit::ToolButtonBoldClick);
    ToolButtonItalic = addButton("ToolButtonItalic", QStringLiteral("Italic  (Ctrl+I)"), "format-text-italic",
                                 &TfmHTMLEdit::ToolButtonItalicClick);
    ToolButtonUnderline = addButton("ToolButtonUnderline", QStringLiteral("Underline  (Ctrl+U)"),
                                    "format-text-underline", &TfmHTMLEdit::ToolButtonUnderlineClick);
    ToolBar2->addSeparator();
    ToolButtonNumbering = addButton("ToolButtonNumbering", QStringLiteral("Formatting Numbers"),
                                    "format-list-ordered", &TfmHTMLEdit::ToolButtonNumberingClick);
    ToolButtonBullets = addButton("ToolButtonBullets", QStringLiteral("Formatting Bullets"), "format-list-unordered",
                                  &TfmHTMLEdit::ToolButtonBulletsClick);
    ToolButtonDecInd = addButton("ToolButtonDecInd", QStringLiteral("Decrease Indentation"), "format-indent-less",
                                 &TfmHTMLEdit::ToolButtonDecIndClick);
    ToolButtonIncInd = addButton("ToolButtonIncInd", QStringLiteral("Increase Indentation"), "format-indent-more",
                                 &TfmHTMLEdit::ToolButtonIncIndClick);
    ToolBar2->addSeparator();
    // The four alignment buttons are the checkable ones. Being auto-exclusive under one parent,
    // pressing one releases the others.
    ToolButtonJustifyLeft = addButton("ToolButtonJustifyLeft", QStringLiteral("Align Left"), "format-justify-left",
                                      &TfmHTMLEdit::ToolButtonJustifyClick, true);
    ToolButtonJustifyCenter = addButton("ToolButtonJustifyCenter", QStringLiteral("Center"), "format-justify-center",
                                        &TfmHTMLEdit::ToolButtonJustifyClick, true);
    ToolButtonJustifyRight = addButton("ToolButtonJustifyRight", QStringLiteral("Align Right"),
                                       "format-justify-right", &TfmHTMLEdit::ToolButtonJustifyClick, true);
    ToolButtonJustifyFull = addButton("ToolButtonJustifyFull", QStringLiteral("Justify"), "format-justify-fill",
                                      &TfmHTMLEdit::ToolButtonJustifyClick, true);
    ToolButtonJustifyLeft->setChecked(true);
    ToolBar2->addSeparator();
    ToolButtonInsertHorizontalLine = addButton("ToolButtonInsertHorizontalLine",
                                               QStringLiteral("Insert Horizontal Line"), "insert-horizontal-rule",
                                               &TfmHTMLEdit::ToolButtonInsertHorizontalLineClick);
    ToolButtonInsertHyperlink = addButton("ToolButtonInsertHyperlink", QStringLiteral("Create a Hyperlink  (Ctrl+K)"),
                                          "insert-link", &TfmHTMLEdit::ToolButtonInsertHyperlinkClick);
    ToolButtonInsertPicture = addButton("ToolButtonInsertPicture", QStringLiteral("Insert Picture"), "insert-image",
                                        &TfmHTMLEdit::ToolButtonInsertPictureClick);
    ToolButtonBackColor = addButton("ToolButtonBackColor", QStringLiteral("Backcolor"), "format-fill-color",
                                    &TfmHTMLEdit::ToolButtonBackColorClick);
    ToolButtonForeColor = addButton("ToolButtonForeColor", QStringLiteral("Forecolor"), "format-text-color",
                                    &TfmHTMLEdit::ToolButtonForeColorClick);
    ToolButtonTables = addButton("ToolButtonTables", QStringLiteral("Tabela"), "insert-table",
                                 &TfmHTMLEdit::ToolButtonTablesClick);

    // The menu is built once and its actions stay enabled. Apart from inserting a table, each
    // checks for a table itself when chosen.
    tableMenu = new QMenu(this);
    tableMenu->setObjectName(QStringLiteral("tableMenu"));
    QMenu* insertMenu = tableMenu->addMenu(QStringLiteral("Wstaw"));
    addTableAction(insertMenu, QStringLiteral("Tabela"), "tableInsertTable", &TfmHTMLEdit::tableInsertTableClick);
    addTableAction(insertMenu, QStringLiteral("Kolumna"), "tableInsertColumn", &TfmHTMLEdit::tableInsertColumnClick);
    addTableAction(insertMenu, QStringLiteral("Wiersz"), "tableInsertRow", &TfmHTMLEdit::tableInsertRowClick);
    addTableAction(insertMenu, QStringLiteral("Komórka"), "tableInsertCell", &TfmHTMLEdit::tableInsertCellClick);
    QMenu* deleteMenu = tableMenu->addMenu(QStringLiteral("Usuń"));
    addTableAction(deleteMenu, QStringLiteral("Kolumna"), "tableDeleteColumn", &TfmHTMLEdit::tableDeleteColumnClick);
    addTableAction(deleteMenu, QStringLiteral("Wiersz"), "tableDeleteRow", &TfmHTMLEdit::tableDeleteRowClick);
    addTableAction(deleteMenu, QStringLiteral("Komórka"), "tableDeleteCell", &TfmHTMLEdit::tableDeleteCellClick);
    tableMenu->addSeparator();
    addTableAction(tableMenu, QStringLiteral("Połącz komórki"), "tableMergeCells", &TfmHTMLEdit::tableMergeCellsClick);
    addTableAction(tableMenu, QStringLiteral("Podziel komórki"), "tableSplitCell", &TfmHTMLEdit::tableSplitCellClick);
    tableMenu->addSeparator();
    addTableAction(tableMenu, QStringLiteral("Właściwości komórki/tabeli"), "tableProps",
                   &TfmHTMLEdit::tablePropsClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar2);
    layout->addWidget(Editor, 1);

    // The starting font: Arial at HTML size 2 (10 pt).
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(HtmlFontSizePoints(2));
    // The document default covers text without a font of its own, and the current font covers what
    // is typed at the caret.
    Editor->document()->setDefaultFont(font);
    Editor->setCurrentFont(font);
    // Where Arial is not installed, the list shows the face that stands in for it.
    if (const int index = ComboBoxFontName->findText(QFontInfo(font).family()); index >= 0)
        ComboBoxFontName->setCurrentIndex(index);
    // Index 1 is the entry for size 2, the 10 points set above.
    ComboBoxFontHTMLSize->setCurrentIndex(1);
}

// Creates a toolbar button wired to a member function. The checkable flag also makes the button
// part of the exclusive alignment group, so a button meant to toggle on its own cannot simply pass
// true.
QToolButton* TfmHTMLEdit::addButton(const char* name, const QString& hint, const char* icon,
                                    void (TfmHTMLEdit::*slot)(), bool checkable)
{
    auto* button = new QToolButton(ToolBar2);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    const QIcon themed = ThemeIcon(icon);
    // Without an icon the hint's first letter labels the button, so "Bold  (Ctrl+B)" shows "B".
    if (themed.isNull())
        button->setText(hint.left(1));
    else
        button->setIcon(themed);
    button->setCheckable(checkable);
    button->setAutoExclusive(checkable);
    ToolBar2->addWidget(button);
    connect(button, &QToolButton::clicked, this, slot);
    return button;
}

QAction* TfmHTMLEdit::addTableAction(QMenu* menu, const QString& caption, const char* name, void (TfmHTMLEdit::*slot)())
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
}

// SaveToFile writes exactly this text, encoded as UTF-8.
QString TfmHTMLEdit::EditorHtmlSource() const
{
    return DocumentHtml(*Editor->document());
}

QString TfmHTMLEdit::EditorPlainText() const
{
    return Editor->toPlainText();
}

// Lists each picture name once, in order of first appearance: pictures in the text first, then
// background pictures not already met. The names are returned as the document holds them and may
// be relative; ImageFile turns one into a file path.
QStringList TfmHTMLEdit::EditorImageList() const
{
    QStringList images;
    QSet<QString> seen;
    // Walking the blocks also reaches the paragraphs inside table cells.
    for (QTextBlock block = Editor->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                images.append(name);
            }
        }
    }
    for (const QString& name : BackgroundPictures(*Editor->document())) {
        if (!seen.contains(name)) {
            seen.insert(name);
            images.append(name);
        }
    }
    return images;
}

// A file that cannot be read as an image adds nothing and reports nothing.
void TfmHTMLEdit::registerImage(const QString& path)
{
    const QImage image(path);
    if (!image.isNull())
        Editor->document()->addResource(QTextDocument::ImageResource, QUrl(path), image);
}

// Replaces the letter with the page from the file. False means the file could not be opened;
// pictures that cannot be found do not make loading fail.
bool TfmHTMLEdit::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // The page's own declaration decides; without one, UTF-8 when the bytes are valid UTF-8, else
    // Windows-1250.
    static const QRegularExpression declared(QStringLiteral("<meta[^>]*charset=[\"']?[A-Za-z0-9_.:-]+"),
                                             QRegularExpression::CaseInsensitiveOption);
    // This also answers UTF-8 when the page names no charset, so the result alone cannot tell a
    // declared encoding from an assumed one. That is why the declaration is searched for
    // separately.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // Only the first 4096 bytes are searched. Latin-1 turns each byte into one character, so the
    // search works before the encoding is known. A byte order mark counts as a declaration too.
    const bool hasDeclaration = QString::fromLatin1(bytes.left(4096)).contains(declared)
        || bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // A declared charset that Qt has no decoder for takes the fallback as well.
    const QString html = hasDeclaration && decoder.isValid() ? QString(decoder(bytes))
                                                             : platform::textcodec::decodeUtf8OrWindows1250(bytes);
    // The closing slash matters: ImageFile appends relative names straight to this folder, and URL
    // resolution would otherwise drop its last part.
    Editor->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')));
    Editor->setHtml(html);
    // Works on the parsed document together with the source text, so it has to come after setHtml.
    RestoreTableAttributes(*Editor->document(), html);
    // Pictures named by a path are shown from that file.
    for (const QString& image : EditorImageList()) {
        // The file is looked up by its resolved path, but the image is stored under the name from
        // the page, so the name in the document stays as written.
        const QImage picture(ImageFile(image));
        if (!picture.isNull())
            Editor->document()->addResource(QTextDocument::ImageResource, QUrl(image), picture);
    }
    return true;
}

// Tries a file URL, then an absolute path, then a name relative to the loaded page. With a page in
// /letters, "img/a.png" becomes "/letters/img/a.png". A Windows path such as C:/a.png reads as a
// URL with scheme "c", so it is caught by the absolute-path test. Without a local base folder the
// name comes back unchanged.
QString TfmHTMLEdit::ImageFile(const QString& name) const
{
    const QUrl url(name);
    if (url.isLocalFile())
        return url.toLocalFile();
    if (QFileInfo(name).isAbsolute())
        return name;
    const QUrl base = Editor->document()->baseUrl();
    return base.isLocalFile() ? base.toLocalFile() + name : name;
}

// Returns an empty string on success and otherwise the reason for the failure.
QString TfmHTMLEdit::SaveToFile(const QString& path) const
{
    return platform::writeWholeFile(path, EditorHtmlSource().toUtf8());
}

// True means the letter was written. Cancelling gives false silently, while a failed write gives
// false after an error message.
bool TfmHTMLEdit::SaveDialog()
{
    QFileDialog dialog(this, QStringLiteral("Zapisz"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("HTML (*.html *.htm)")});
    // A name typed without an extension gets this one: "letter" is saved as "letter.html".
    dialog.setDefaultSuffix(QStringLiteral("html"));
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().constFirst();
    const QString reason = SaveToFile(path);
    if (reason.isEmpty())
        return true;
    platform::ui().error(QStringLiteral("Błąd zapisu pliku!\n%1: %2").arg(QDir::toNativeSeparators(path), reason));
    return false;
}

// The absolute path keeps the picture independent of the working directory and of the page's base
// folder. The picture is inserted at the caret even when its file could not be registered.
void TfmHTMLEdit::InsertPicture(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    registerImage(absolute);
    QTextImageFormat image;
    image.setName(absolute);
    Editor->textCursor().insertImage(image);
}

// Handles the editor's shortcuts and the Tab keys before QTextEdit sees them, and passes
// everything else on.
bool TfmHTMLEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The formatting keys the buttons' hints name; they win over the editor's own bindings.
        void (TfmHTMLEdit::*command)() = nullptr;
        // Ctrl must be the only modifier held. Ctrl+Shift+B is left alone, and so is a letter
        // typed with Ctrl+Alt, which is how AltGr can arrive.
        if ((key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            == Qt::ControlModifier) {
            switch (key->key()) {
            case Qt::Key_B: command = &TfmHTMLEdit::ToolButtonBoldClick; break;
            case Qt::Key_I: command = &TfmHTMLEdit::ToolButtonItalicClick; break;
            case Qt::Key_U: command = &TfmHTMLEdit::ToolButtonUnderlineClick; break;
            case Qt::Key_K: command = &TfmHTMLEdit::ToolButtonInsertHyperlinkClick; break;
            default: break;
            }
        }
        if (command) {
            // Qt sends ShortcutOverride before the key press. Accepting it claims the key for the
            // editor, and the command waits for the KeyPress; running it on both events would
            // switch bold on and straight off again.
            if (event->type() == QEvent::ShortcutOverride)
                event->accept();
            else
                (this->*command)();
            return true;
        }
        // A plain Tab inserts four spaces at the caret. Tab with Shift, Ctrl or Alt, and Backtab,
        // are consumed without effect, so they neither move the focus nor reach the editor.
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const Qt::KeyboardModifiers held
                = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            if (key->key() == Qt::Key_Tab && held == Qt::NoModifier)
                Editor->textCursor().insertText(QStringLiteral("    "));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Merging changes only the family and keeps size, weight and colour. Focus goes back to the letter
// so that typing can continue.
void TfmHTMLEdit::ComboBoxFontNameChange()
{
    QTextCharFormat format;
    format.setFontFamilies({ComboBoxFontName->currentText()});
    Editor->mergeCurrentCharFormat(format);
    Editor->setFocus();
}

void TfmHTMLEdit::ComboBoxFontHTMLSizeChange()
{
    // The digit is the HTML size: "5  (18 pt)" gives 5, which becomes 18 points. A text without a
    // leading digit gives 0 and changes nothing.
    const int size = ComboBoxFontHTMLSize->currentText().left(1).toInt();
    if (const int points = HtmlFontSizePoints(size)) {
        QTextCharFormat format;
        format.setFontPointSize(points);
        Editor->mergeCurrentCharFormat(format);
    }
    Editor->setFocus();
}

// Any weight above normal counts as bold, so semi-bold text also turns normal.
void TfmHTMLEdit::ToolButtonBoldClick()
{
    Editor->setFontWeight(Editor->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
}

void TfmHTMLEdit::ToolButtonItalicClick()
{
    Editor->setFontItalic(!Editor->fontItalic());
}

void TfmHTMLEdit::ToolButtonUnderlineClick()
{
    Editor->setFontUnderline(!Editor->fontUnderline());
}

// The style is a QTextListFormat::Style passed as an int. Asking for the style the caret's list
// already has switches it off; a different style, or no list, creates a new list.
void TfmHTMLEdit::toggleList(int style)
{
    QTextCursor cursor = Editor->textCursor();
    if (QTextList* list = cursor.currentList(); list && list->format().style() == style) {
        // Off: the paragraph leaves the list.
        const QTextBlock block = cursor.block();
        // Qt adds the list's indent to a paragraph it removes, hence the reset to 0. The format
        // must be read after the removal, because one read before would still refer to the list
        // and put the paragraph back into it.
        list->remove(block);
        QTextBlockFormat format = cursor.blockFormat();
        format.setIndent(0);
        cursor.setBlockFormat(format);
        return;
    }
    cursor.createList(static_cast<QTextListFormat::Style>(style));
}

void TfmHTMLEdit::ToolButtonNumberingClick()
{
    toggleList(QTextListFormat::ListDecimal);
}

void TfmHTMLEdit::ToolButtonBulletsClick()
{
    toggleList(QTextListFormat::ListDisc);
}

// Moves the indent by whole levels from that of the caret's paragraph and stops at 0, so
// decreasing an unindented paragraph changes nothing.
void TfmHTMLEdit::indent(int by)
{
    QTextCursor cursor = Editor->textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    format.setIndent(qMax(0, format.indent() + by));
    cursor.setBlockFormat(format);
}

void TfmHTMLEdit::ToolButtonDecIndClick()
{
    indent(-1);
}

void TfmHTMLEdit::ToolButtonIncIndClick()
{
    indent(1);
}

void TfmHTMLEdit::setJustify(int justify)
{
    switch (justify) {
    case JustifyCenter: Editor->setAlignment(Qt::AlignHCenter); break;
    case JustifyRight: Editor->setAlignment(Qt::AlignRight); break;
    case JustifyFull: Editor->setAlignment(Qt::AlignJustify); break;
    default: Editor->setAlignment(Qt::AlignLeft); break;
    }
}

// One slot serves all four buttons and tells them apart by the signal's sender. Called directly,
// without a signal, it has no sender and aligns left.
void TfmHTMLEdit::ToolButtonJustifyClick()
{
    const QObject* from = sender();
    setJustify(from == ToolButtonJustifyCenter ? JustifyCenter
               : from == ToolButtonJustifyRight ? JustifyRight
               : from == ToolButtonJustifyFull  ? JustifyFull
                                                : JustifyLeft);
}

void TfmHTMLEdit::ToolButtonInsertHorizontalLineClick()
{
    Editor->textCursor().insertHtml(QStringLiteral("<hr />"));
}

// Cancelling, or leaving only blanks in the address, leaves the letter unchanged.
void TfmHTMLEdit::ToolButtonInsertHyperlinkClick()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("HyperlinkDialog"));
    dialog.setWindowTitle(QStringLiteral("Hiperłącze"));
    auto* address = new QLineEdit(&dialog);
    address->setObjectName(QStringLiteral("edUrl"));
    address->setText(QStringLiteral("http://"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("Adres:"), address);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString href = address->text().trimmed();
    if (href.isEmpty())
        return;
    QTextCursor cursor = Editor->textCursor();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setForeground(Qt::blue);
    link.setFontUnderline(true);
    // Selected text keeps its wording and other formatting and becomes the link; without a
    // selection the address itself is inserted as the link text.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(link);
    else
        cursor.insertText(href, link);
}

void TfmHTMLEdit::ToolButtonInsertPictureClick()
{
    QFileDialog dialog(this, QStringLiteral("Wstaw obrazek"));
    dialog.setObjectName(QStringLiteral("PictureDialog"));
    dialog.setNameFilters({QStringLiteral("Obrazki (*.png *.jpg *.jpeg *.gif *.bmp)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (platform::ui().execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    InsertPicture(dialog.selectedFiles().constFirst());
}

// Writes to color only when it returns true. Background and text colour share this dialog, so each
// opens with the colour last set in it.
bool TfmHTMLEdit::chooseColor(QColor& color)
{
    if (platform::ui().execDialog(*ColorDialog1) != QDialog::Accepted)
        return false;
    color = ColorDialog1->currentColor();
    return true;
}

void TfmHTMLEdit::ToolButtonBackColorClick()
{
    QColor color;
    if (chooseColor(color))
        Editor->setTextBackgroundColor(color);
}

void TfmHTMLEdit::ToolButtonForeColorClick()
{
    QColor color;
    if (chooseColor(color))
        Editor->setTextColor(color);
}

void TfmHTMLEdit::ToolButtonTablesClick()
{
    // Opens the menu 210 pixels left of the pointer and 20 below it. popup() returns at once, and
    // the chosen action runs later through its own signal.
    tableMenu->popup(QCursor::pos() + QPoint(-210, 20));
}

void TfmHTMLEdit::tableInsertTableClick()
{
    // The labels are set at each opening because tablePropsClick uses the same dialog with other
    // texts.
    fmHTMLFormTable->ButtonOK->setText(QStringLiteral("Wstaw tabelę"));
    fmHTMLFormTable->ButtonCancel->setText(QStringLiteral("Anuluj"));
    if (platform::ui().execDialog(*fmHTMLFormTable) != QDialog::Accepted)
        return;
    const HtmlTableProps props = fmHTMLFormTable->tableProps();
    QTextCursor cursor = Editor->textCursor();
    // The edit block makes the caption, the table and all its formatting a single undo step.
    cursor.beginEditBlock();
    if (!props.caption.isEmpty()) {
        // The caption goes in first and the table right after it, so the marked line ends up
        // directly above the table, where captionBlock expects it.
        cursor.insertBlock(captionFormat());
        cursor.insertText(props.caption);
    }
    QTextTable* table = cursor.insertTable(props.rows, props.cols);
    ApplyTableProps(table, props);
    const HtmlCellProps cell = fmHTMLFormTable->cellProps();
    // The dialog describes one cell, and a new table gets that description in every cell.
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c)
            ApplyCellProps(table, table->cellAt(r, c), cell);
    }
    cursor.endEditBlock();
    // The edits went through a copy of the cursor, so the editor's own caret is moved into the
    // first cell explicitly.
    Editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
}

// Adds the column after the first column of the caret's cell; outside a table nothing happens.
void TfmHTMLEdit::tableInsertColumnClick()
{
    if (QTextTable* table = tableAt(Editor))
        table->insertColumns(table->cellAt(Editor->textCursor()).column() + 1, 1);
}

// Adds the row after the first row of the caret's cell; outside a table nothing happens.
void TfmHTMLEdit::tableInsertRowClick()
{
    if (QTextTable* table = tableAt(Editor))
        table->insertRows(table->cellAt(Editor->textCursor()).row() + 1, 1);
}

void TfmHTMLEdit::tableInsertCellClick()
{
    // The new cell stands right of the caret's. Rows of a rich-text table are equally long, so in
    // every other row the cell left of the new column widens over it.
    QTextTable* table = tableAt(Editor);
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(Editor->textCursor());
    const int row = cell.row(), rowSpan = cell.rowSpan();
    // First column past the caret's cell: a cell at column 1 spanning 2 columns puts the new one
    // at column 3. The position is at least 1, so a cell to its left always exists.
    const int at = cell.column() + cell.columnSpan();
    QTextCursor edit = Editor->textCursor();
    edit.beginEditBlock();
    table->insertColumns(at, 1);
    // A caret cell several rows high gets one new neighbour of the same height instead of one per
    // row.
    if (rowSpan > 1)
        table->mergeCells(row, at, rowSpan, 1);
    for (int r = 0; r < table->rows(); ++r) {
        // These rows hold the new cell itself and must not be merged away.
        if (r >= row && r < row + rowSpan)
            continue;
        const QTextTableCell added = table->cellAt(r, at);
        if (added.column() != at) // a cell spanning the new column already widened over it
            continue;
        const QTextTableCell left = table->cellAt(r, at - 1);
        // Merges with the left cell's full height, so a left cell two rows high is widened once;
        // in its second row the column test above then skips it. A cell at column 1 with span 1
        // ends with span 2.
        table->mergeCells(left.row(), left.column(), left.rowSpan(), left.columnSpan() + 1);
    }
    edit.endEditBlock();
}

// Removes one column, the first that the caret's cell covers.
void TfmHTMLEdit::tableDeleteColumnClick()
{
    if (QTextTable* table = tableAt(Editor))
        table->removeColumns(table->cellAt(Editor->textCursor()).column(), 1);
}

// Removes one row, the first that the caret's cell covers.
void TfmHTMLEdit::tableDeleteRowClick()
{
    if (QTextTable* table = tableAt(Editor))
        table->removeRows(table->cellAt(Editor->textCursor()).row(), 1);
}

void TfmHTMLEdit::tableDeleteCellClick()
{
    // The cell and its text leave the row. Rows of a rich-text table are equally long, so the
    // neighbour on its left (or, first in the row, on its right) widens into its place; a cell
    // alone in its row takes the row with it, and in a table of one row the column goes.
    QTextTable* table = tableAt(Editor);
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(Editor->textCursor());
    QTextCursor edit = Editor->textCursor();
    edit.beginEditBlock();
    // Cells can be merged only into a rectangle, so a neighbour must start in the same row and be
    // equally high. A missing neighbour is an invalid cell and fails the test.
    const auto sameRows = [&cell](const QTextTableCell& other) {
        return other.isValid() && other.row() == cell.row() && other.rowSpan() == cell.rowSpan();
    };
    const QTextTableCell left = cell.column() > 0 ? table->cellAt(cell.row(), cell.column() - 1) : QTextTableCell();
    // First column past the cell: column 0 with span 2 gives 2. In a table of two columns that is
    // outside, so there is no right neighbour.
    const int after = cell.column() + cell.columnSpan();
    const QTextTableCell right = after < table->columns() ? table->cellAt(cell.row(), after) : QTextTableCell();
    // The cell fills the whole width, so all rows it spans are removed.
    if (cell.columnSpan() == table->columns()) {
        table->removeRows(cell.row(), cell.rowSpan());
    } else if (table->rows() == 1) {
        table->removeColumns(cell.column(), cell.columnSpan());
    } else if (sameRows(left)) {
        // Cleared before the merge, because merging would carry its text into the left cell.
        clearCell(cell);
        table->mergeCells(left.row(), left.column(), left.rowSpan(), left.columnSpan() + cell.columnSpan());
        Editor->setTextCursor(table->cellAt(left.row(), left.column()).lastCursorPosition());
    } else if (sameRows(right)) {
        // The merged cell is the first one: it takes the right neighbour's format, and loses the
        // blank Qt puts before text merged into an empty cell.
        const QString kept = cellText(right);
        // Taken before the merge, since the right cell no longer exists afterwards.
        const QTextCharFormat format = right.format();
        clearCell(cell);
        table->mergeCells(cell.row(), cell.column(), cell.rowSpan(), cell.columnSpan() + right.columnSpan());
        QTextTableCell merged = table->cellAt(cell.row(), cell.column());
        if (cellText(merged) == QLatin1Char(' ') + kept) {
            QTextCursor blank = merged.firstCursorPosition();
            blank.deleteChar();
        }
        merged.setFormat(format);
        Editor->setTextCursor(merged.firstCursorPosition());
    } else {
        clearCell(cell); // neighbours of other heights: the cell cannot leave its row, it is emptied
    }
    edit.endEditBlock();
}

// Acts on the cells covered by the selection; a caret within one cell merges nothing.
void TfmHTMLEdit::tableMergeCellsClick()
{
    if (QTextTable* table = tableAt(Editor))
        table->mergeCells(Editor->textCursor());
}

void TfmHTMLEdit::tableSplitCellClick()
{
    QTextTable* table = tableAt(Editor);
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(Editor->textCursor());
    // Undoes a merge: a cell 2 rows high and 3 columns wide becomes six single cells. A cell that
    // spans nothing cannot be split and stays as it is.
    table->splitCell(cell.row(), cell.column(), 1, 1);
}

// Shows the properties of the table at the caret, or of the table whose caption holds the caret,
// and applies them on acceptance. Until then the document is unchanged.
void TfmHTMLEdit::tablePropsClick()
{
    QTextTable* table = tableOrCaptionAt(Editor);
    if (!table)
        return;
    HtmlTableProps shown = ReadTableProps(table);
    // The caption lies outside the table as a paragraph of its own, so it is filled in separately
    // from the other properties.
    shown.caption = captionOf(table);
    fmHTMLFormTable->setTableProps(shown);
    // On the caption no cell is at the caret: the cell fields keep their values and no cell changes.
    const QTextTableCell cell = table == tableAt(Editor) ? table->cellAt(Editor->textCursor()) : QTextTableCell();
    if (cell.isValid())
        fmHTMLFormTable->setCellProps(ReadCellProps(table, cell));
    // The position is kept as numbers because resizing can remove the cell. Both are -1 when the
    // caret is on the caption, so testing the row alone is enough later.
    const int cellRow = cell.isValid() ? cell.row() : -1;
    const int cellColumn = cell.isValid() ? cell.column() : -1;
    fmHTMLFormTable->ButtonOK->setText(QStringLiteral("Zmień"));
    fmHTMLFormTable->ButtonCancel->setText(QStringLiteral("Zamknij"));
    if (platform::ui().execDialog(*fmHTMLFormTable) != QDialog::Accepted)
        return;
    const HtmlTableProps props = fmHTMLFormTable->tableProps();
    QTextCursor edit = Editor->textCursor();
    // Groups the resize, the caption and the formatting into one undo step.
    edit.beginEditBlock();
    // Resizing comes first, so that the properties are applied to the table in its final size.
    table->resize(props.rows, props.cols);
    setCaption(table, props.caption);
    ApplyTableProps(table, props);
    // The cell as it stood before the resize; it is gone when its row or column went.
    if (cellRow >= 0 && cellRow < table->rows() && cellColumn < table->columns())
        ApplyCellProps(table, table->cellAt(cellRow, cellColumn), fmHTMLFormTable->cellProps());
    edit.endEditBlock();
}

} // namespace output
