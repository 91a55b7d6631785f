#pragma once

#include <QStringList>
#include <QWidget>

class QAction;
class QIcon;
class QColorDialog;
class QComboBox;
class QMenu;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace output {

class TfmHTMLFormTable;

// An icon of the program's icon theme (set up on first use), null when the theme lacks it.
QIcon ThemeIcon(const char* name);

// The HTML sizes 1 to 7 of the size list, in points (8, 10, 12, 14, 18, 24, 36); 0 outside.
int HtmlFontSizePoints(int htmlSize);

// The editor of the e-mail body: a formatting toolbar over a rich-text editor, and a popup menu of
// table commands. It lives for the whole run, hosted by the e-mail window; the document stays from
// one opening to the next. Pictures keep their local file path as image name, so the HTML names
// them verbatim.
class TfmHTMLEdit : public QWidget {
    Q_OBJECT
public:
    explicit TfmHTMLEdit(QWidget* parent = nullptr);

    // The document as HTML, its text without markup, and the pictures' file locations as they stand
    // in the HTML, each once: those in the text in document order, then the tables' and cells'
    // background pictures.
    QString EditorHtmlSource() const;
    QString EditorPlainText() const;
    QStringList EditorImageList() const;
    // The file of a picture named in the document: its path, or its name taken relative to the
    // folder of the page loaded last.
    QString ImageFile(const QString& name) const;

    // Loads an HTML page (UTF-8 unless it declares otherwise); pictures with relative names are
    // looked up beside it. False with the document unchanged when the file cannot be read.
    bool LoadFromFile(const QString& path);
    // Writes the document as UTF-8 HTML, whole or not at all. Empty when written whole, else the system's reason (the old file then stays as it was).
    QString SaveToFile(const QString& path) const;
    // Asks for a file name (empty suggestion) and saves there; false when cancelled or failed.
    bool SaveDialog();
    // Inserts a picture at the caret under its local path.
    void InsertPicture(const QString& path);

    QToolBar* ToolBar2;
    QComboBox* ComboBoxFontName;
    QComboBox* ComboBoxFontHTMLSize;
    QToolButton* ToolButtonBold;
    QToolButton* ToolButtonItalic;
    QToolButton* ToolButtonUnderline;
    QToolButton* ToolButtonNumbering;
    QToolButton* ToolButtonBullets;
    QToolButton* ToolButtonDecInd;
    QToolButton* ToolButtonIncInd;
    QToolButton* ToolButtonJustifyLeft;
    QToolButton* ToolButtonJustifyCenter;
    QToolButton* ToolButtonJustifyRight;
    QToolButton* ToolButtonJustifyFull;
    QToolButton* ToolButtonInsertHorizontalLine;
    QToolButton* ToolButtonInsertHyperlink;
    QToolButton* ToolButtonInsertPicture;
    QToolButton* ToolButtonBackColor;
    QToolButton* ToolButtonForeColor;
    QToolButton* ToolButtonTables;
    QTextEdit* Editor;
    QMenu* tableMenu;
    QColorDialog* ColorDialog1;
    TfmHTMLFormTable* fmHTMLFormTable;

public slots:
    void ComboBoxFontNameChange();
    void ComboBoxFontHTMLSizeChange();
    void ToolButtonBoldClick();
    void ToolButtonItalicClick();
    void ToolButtonUnderlineClick();
    void ToolButtonNumberingClick();
    void ToolButtonBulletsClick();
    void ToolButtonDecIndClick();
    void ToolButtonIncIndClick();
    void ToolButtonJustifyClick();
    void ToolButtonInsertHorizontalLineClick();
    void ToolButtonInsertHyperlinkClick();
    void ToolButtonInsertPictureClick();
    void ToolButtonBackColorClick();
    void ToolButtonForeColorClick();
    void ToolButtonTablesClick();
    void tableInsertTableClick();
    void tableInsertColumnClick();
    void tableInsertRowClick();
    void tableInsertCellClick();
    void tableDeleteColumnClick();
    void tableDeleteRowClick();
    void tableDeleteCellClick();
    void tableMergeCellsClick();
    void tableSplitCellClick();
    void tablePropsClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(const char* name, const QString& hint, const char* icon, void (TfmHTMLEdit::*slot)(),
                           bool checkable = false);
    QAction* addTableAction(QMenu* menu, const QString& caption, const char* name, void (TfmHTMLEdit::*slot)());
    void toggleList(int style);
    void indent(int by);
    void setJustify(int justify);
    bool chooseColor(QColor& color);
    void registerImage(const QString& path);
};

} // namespace output
