#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextDocument;
class QTextTable;
class QTextTableCell;

namespace output {

// Alignment values: 0 default, 1 left, 2 right, 3 center; vertical: 0 default, 1 top, 2 middle,
// 3 bottom, 4 baseline.
struct HtmlTableProps {
    int rows = 2;
    int cols = 5;
    QString caption;
    int width = 75;
    bool widthPercent = true;
    int align = 0;
    int border = 1;
    int cellSpacing = 1;
    int cellPadding = 1;
    QColor borderColor = Qt::black;
    QColor bgColor = Qt::white;
    QString background; // picture file; empty for none
};

struct HtmlCellProps {
    int align = 0;
    int valign = 0;
    bool noWrap = false;
    QColor borderColor = Qt::black;
    QColor bgColor = Qt::white;
    QString background; // picture file; empty for none
    int width = 0;
    bool widthPercent = true;
    int height = 0; // 0 for none; on screen rows take the height of their content
    bool heightPercent = false;
};

// The table's properties into the table (its size and caption apart) and back.
void ApplyTableProps(QTextTable* table, const HtmlTableProps& props);
HtmlTableProps ReadTableProps(QTextTable* table);
// The cell's properties into the cell (width goes to its column) and back.
void ApplyCellProps(QTextTable* table, const QTextTableCell& cell, const HtmlCellProps& props);
HtmlCellProps ReadCellProps(QTextTable* table, const QTextTableCell& cell);

// The document as HTML, with what Qt's writer leaves out of tables: a cell's height and no-wrap, and
// the background colour of a table or cell that also has a picture. Cells kept on one line are
// written as ordinary paragraphs under a nowrap cell, not as preformatted text.
QString DocumentHtml(const QTextDocument& document);
// After a page is read into the document: what Qt's reader drops from its table and cell tags
// (height, no-wrap, the table's picture) is taken back from the page's HTML, and the pictures are
// shown where their files load, their background colours kept beside them.
void RestoreTableAttributes(QTextDocument& document, const QString& html);
// The background picture files of the document's tables and cells, in document order.
QStringList BackgroundPictures(const QTextDocument& document);

// The table dialog: the table's and one cell's properties. Created once, it keeps what its fields
// hold from one use to the next; numbers are typed into spin boxes limited to each property's range.
class TfmHTMLFormTable : public QDialog {
    Q_OBJECT
public:
    explicit TfmHTMLFormTable(QWidget* parent = nullptr);

    HtmlTableProps tableProps() const;
    void setTableProps(const HtmlTableProps& props);
    HtmlCellProps cellProps() const;
    void setCellProps(const HtmlCellProps& props);

    QSpinBox* EditCols;
    QSpinBox* EditRows;
    QLineEdit* EditCaption;
    QSpinBox* EditTableWidth;
    QCheckBox* CheckBoxTableWidthPercent;
    QSpinBox* EditCellSpacing;
    QSpinBox* EditCellPadding;
    QComboBox* RadioGroupAlignment;
    QSpinBox* EditBorderWidth;
    QFrame* PanelBorderColor;
    QPushButton* ButtonBorderColor;
    QFrame* PanelBgColor;
    QPushButton* ButtonBgColor;
    QLineEdit* EditBackground;
    QPushButton* SpeedButtonBackground;
    QComboBox* RadioGroupCellAlignment;
    QComboBox* RadioGroupCellVAlignment;
    QFrame* PanelCellBorderColor;
    QPushButton* ButtonCellBorderColor;
    QFrame* PanelCellBgColor;
    QPushButton* ButtonCellBgColor;
    QLineEdit* EditCellBackground;
    QPushButton* SpeedButtonCellBackground;
    QSpinBox* EditCellWidth;
    QCheckBox* CheckBoxCellWidthPercent;
    QSpinBox* EditCellHeight;
    QCheckBox* CheckBoxCellHeightPercent;
    QCheckBox* CheckBoxNoWrap;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

private:
    void chooseColor(QFrame* panel);
    void choosePicture(QLineEdit* box);
};

} // namespace output
