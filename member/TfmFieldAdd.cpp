/*
 * Two dialogs for additional member fields: one adds or edits a field's definition, the other
 * edits the values one member has in those fields. The value dialog builds one grid row per field
 * when shown, with the editor that fits the field's type. It keeps two baselines per row: m_read,
 * the value as stored, and m_shown, what the widgets gave back right after showing it. Saving
 * compares the widgets with m_shown, lays the differences over a copy of m_read and hands both
 * states to SaveUserFieldValues. Closing takes the rows down, so the next showing reads everything
 * again.
 */
#include "member/TfmFieldAdd.h"

#include "data/TdmFib.h"
#include "member/AddressPage.h"
#include "platform/AmountRange.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

// ---- field definition

TfmFieldAdd::TfmFieldAdd(data::TdmFib& fib, QWidget* parent) : QDialog(parent), m_fib(fib)
{
    setObjectName(u"fmFieldAdd"_s);
    setWindowTitle(u"Dodawanie pola"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(u"edName"_s);
    edName->setMaxLength(255);
    cbTyp = new QComboBox(this);
    cbTyp->setObjectName(u"cbTyp"_s);
    cbTyp->addItems(UserFieldTypeNames());
    // No type is preselected; until one is picked, bbOkClick passes -1 as the type index.
    cbTyp->setCurrentIndex(-1);
    edPos = new QSpinBox(this);
    edPos->setObjectName(u"edPos"_s);
    edPos->setRange(0, 50);
    edPos->setValue(1);
    form->addRow(u"Nazwa:"_s, edName);
    form->addRow(u"Typ:"_s, cbTyp);
    form->addRow(u"Kolejność"_s, edPos);
    layout->addLayout(form);
    std::tie(bbOk, bbCancel) = okCancelRow(this, layout, u"OK"_s, u"Anuluj"_s);
    connect(bbOk, &QPushButton::clicked, this, &TfmFieldAdd::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmFieldAdd::bbCancelClick);
    resize(360, sizeHint().height());
}

void TfmFieldAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmFieldAdd::FormShow()
{
    if (EditMode == 1) {
        Dataset& d = m_fib[u"DEFFIELDS"_s];
        edName->setText(d.text(u"NAME"_s));
        // F_TYPE counts from 1 and the combo box from 0, so a stored 3 selects the item at index
        // 2.
        cbTyp->setCurrentIndex(d.value(u"F_TYPE"_s).toInt() - 1);
        edPos->setValue(d.value(u"F_POSITION"_s).toInt());
        // An existing field keeps its type here; the name and the position stay editable.
        cbTyp->setEnabled(false);
    } else {
        edName->clear();
        cbTyp->setCurrentIndex(-1);
        cbTyp->setEnabled(true);
    }
}

void TfmFieldAdd::bbOkClick()
{
    // The dialog closes only when the definition was stored; otherwise it stays open with the
    // input intact.
    if (StoreFieldDefinition(m_fib, EditMode, edName->text(), cbTyp->currentIndex(), edPos->value()))
        accept();
}

void TfmFieldAdd::bbCancelClick()
{
    reject();
}

// ---- values of a member

namespace {

// The whole number typed into a box, when the column holds it.
std::optional<int> typedInteger(const QString& typed)
{
    // The text is read as a 64-bit number first, so the range is checked before narrowing:
    // 2147483648 gives no value instead of wrapping to a negative int.
    const std::optional<std::int64_t> number = platform::ReadTypedWholeNumber(typed);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

} // namespace

TfmFieldValueEdit::TfmFieldValueEdit(data::TdmFib& fib, QWidget* parent) : QDialog(parent), m_fib(fib)
{
    setObjectName(u"fmFieldValueEdit"_s);
    setWindowTitle(u"Dodatkowe pola - wartości"_s);
    auto* layout = new QVBoxLayout(this);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(u"ScrollBox1"_s);
    ScrollBox1->setWidgetResizable(true);
    layout->addWidget(ScrollBox1, 1);
    std::tie(bbOk, bbCancel) = okCancelRow(this, layout, u"Zapisz"_s, u"Zamknij"_s);
    connect(bbOk, &QPushButton::clicked, this, &TfmFieldValueEdit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmFieldValueEdit::bbCancelClick);
    resize(640, 420);
}

void TfmFieldValueEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event can come again while the dialog is open, for instance after it was minimised.
    // Rows that already exist are kept, so that typed values are not replaced by the stored ones.
    if (!m_rows)
        FormShow();
}

// The one editor of the row that is placed in the grid, chosen by the field's type; null for a row
// out of range or a type not listed, which callers must allow for.
QWidget* TfmFieldValueEdit::editorOf(int row) const
{
    if (row < 0 || row >= RowCount)
        return nullptr;
    switch (m_fields[size_t(row)].type) {
    case TextField: return TextEditors[size_t(row)];
    case IntegerField: return IntegerEditors[size_t(row)];
    case DecimalField: return DecimalEditors[size_t(row)];
    case DateField: return DateEditors[size_t(row)];
    case YesNoField: return YesNoEditors[size_t(row)];
    default: return nullptr;
    }
}

void TfmFieldValueEdit::FormShow()
{
    // The widget lists are filled by appending, so leftovers of an earlier showing would shift
    // every index away from its field.
    FormClose();
    m_fields = ReadUserFields(m_fib);
    // The member is the current row of IBTWorkers, looked up again on saving and after a conflict;
    // that row must not move while the dialog is open.
    const int wrkId = m_fib[u"IBTWorkers"_s].value(u"WRK_ID"_s).toInt();
    const std::map<int, UserFieldValue> stored = ReadUserFieldValues(m_fib, wrkId);
    RowCount = int(m_fields.size());
    // A field without a stored value keeps a default entry, so m_read and m_shown have the same
    // indexes as m_fields.
    m_read.assign(m_fields.size(), UserFieldValue());
    m_shown.assign(m_fields.size(), UserFieldValue());
    m_rows = new QWidget;
    auto* grid = new QGridLayout(m_rows);
    QFont bold = font();
    bold.setBold(true);
    const QString headers[] = {u"Pole:"_s, u"Aktywne:"_s, u"Wartość:"_s};
    for (int c = 0; c < 3; ++c) {
        auto* header = new QLabel(headers[c], m_rows);
        header->setFont(bold);
        grid->addWidget(header, 0, c);
    }
    for (int i = 0; i < RowCount; ++i) {
        const UserField& f = m_fields[size_t(i)];
        auto* label = new QLabel(f.name + u':', m_rows);
        label->setMinimumWidth(250);
        // Each row gets all five editors though one is used; the lists then stay parallel, and
        // code can reach any of them by row number without checking the type.
        auto* text = new QLineEdit(m_rows);
        text->setMaxLength(500);
        text->setFixedWidth(180);
        // Every key typed into a number box is kept; saving reads the text, and refuses what is no
        // number the column holds, naming the field.
        auto* integer = new QLineEdit(m_rows);
        integer->setMaxLength(30);
        integer->setText(u"0"_s);
        integer->setAlignment(Qt::AlignRight);
        integer->setFixedWidth(90);
        auto* decimal = new QLineEdit(m_rows);
        decimal->setMaxLength(30);
        decimal->setText(platform::Money().toEditString(2));
        decimal->setAlignment(Qt::AlignRight);
        decimal->setFixedWidth(120);
        auto* date = new platform::DateEdit(m_rows);
        date->setDate(QDate::currentDate());
        date->setFixedWidth(110);
        auto* yesNo = new QComboBox(m_rows);
        yesNo->addItems({u"Tak"_s, u"Nie"_s});
        yesNo->setCurrentIndex(-1);
        yesNo->setFixedWidth(70);
        auto* active = new QCheckBox(m_rows);
        // The row number travels with the box, because all boxes share one slot.
        active->setProperty("Tag", i);
        // The clicked signal is not sent by setChecked, so showValue can set the box without
        // running this slot and enables the editors itself.
        connect(active, &QCheckBox::clicked, this, &TfmFieldValueEdit::ActiveBoxClick);
        // Children of m_rows that are not hidden explicitly would appear together with it, outside
        // the grid. The row's own editor is shown again once it is placed.
        for (QWidget* w : std::initializer_list<QWidget*>{text, integer, decimal, date, yesNo})
            w->hide();
        label->setObjectName(u"RowLabel%1"_s.arg(i));
        active->setObjectName(u"ActiveBox%1"_s.arg(i));
        RowLabels.push_back(label);
        TextEditors.push_back(text);
        IntegerEditors.push_back(integer);
        DecimalEditors.push_back(decimal);
        DateEditors.push_back(date);
        YesNoEditors.push_back(yesNo);
        ActiveBoxes.push_back(active);
        // Grid row 0 holds the headers, so field 0 sits in grid row 1.
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(active, i + 1, 1);
        if (const auto found = stored.find(f.id); found != stored.end())
            m_read[size_t(i)] = found->second;
        if (QWidget* editor = editorOf(i)) {
            editor->setObjectName(u"Editor%1"_s.arg(i));
            grid->addWidget(editor, i + 1, 2, Qt::AlignLeft);
            editor->show();
        }
        showValue(i, m_read[size_t(i)]);
        // The baseline is read back from the widgets, not copied from m_read, because a widget may
        // alter what it is given: a stored text longer than 500 characters is cut by its box, and
        // would otherwise look like a change by the clerk.
        m_shown[size_t(i)] = editorState(i);
    }
    // The empty row below the last field takes the spare height and keeps the fields together at
    // the top.
    grid->setRowStretch(RowCount + 1, 1);
    grid->setColumnStretch(2, 1);
    // The scroll area takes ownership of m_rows, which was created without a parent.
    ScrollBox1->setWidget(m_rows);
}

void TfmFieldValueEdit::ActiveBoxClick()
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        return;
    const int row = box->property("Tag").toInt();
    if (row < 0 || row >= RowCount)
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{TextEditors[size_t(row)], IntegerEditors[size_t(row)],
                                                      DecimalEditors[size_t(row)], DateEditors[size_t(row)],
                                                      YesNoEditors[size_t(row)]})
        w->setEnabled(box->isChecked());
}

// Reads a row's widgets into a value that keeps the stored row's ID. Input that is no number does
// not fail here: an integer stays without a value and an amount becomes zero. For ticked rows,
// valueProblem must therefore be asked before the result is saved.
UserFieldValue TfmFieldValueEdit::editorState(int row) const
{
    const size_t i = size_t(row);
    UserFieldValue v;
    v.rowId = m_read[i].rowId;
    v.active = ActiveBoxes[i]->isChecked();
    switch (m_fields[i].type) {
    case TextField: v.value = TextEditors[i]->text(); break;
    case IntegerField:
        if (const std::optional<int> number = typedInteger(IntegerEditors[i]->text()))
            v.value = *number;
        break;
    case DecimalField:
        v.value = QVariant::fromValue(platform::ParseTypedAmount(DecimalEditors[i]->text()).value_or(platform::Money()));
        break;
    case DateField: v.value = DateEditors[i]->date(); break;
    // With neither answer chosen the index is -1, which reads as no.
    case YesNoField: v.value = YesNoEditors[i]->currentIndex() == 0; break;
    default: break;
    }
    return v;
}

void TfmFieldValueEdit::showValue(int row, const UserFieldValue& stored)
{
    const size_t i = size_t(row);
    ActiveBoxes[i]->setChecked(stored.active);
    for (QWidget* w : std::initializer_list<QWidget*>{TextEditors[i], IntegerEditors[i], DecimalEditors[i], DateEditors[i],
                                                      YesNoEditors[i]})
        w->setEnabled(stored.active);
    // An inactive row leaves its editor's contents alone: the defaults when the rows are being
    // built, or what was last in the editor after a conflict.
    if (!stored.active)
        return;
    const QVariant& v = stored.value;
    switch (m_fields[i].type) {
    case TextField: TextEditors[i]->setText(v.toString()); break;
    case IntegerField: IntegerEditors[i]->setText(QString::number(v.toInt())); break;
    case DecimalField: DecimalEditors[i]->setText(v.value<platform::Money>().toEditString(2)); break;
    case DateField: DateEditors[i]->setDate(v.toDate()); break;
    case YesNoField: YesNoEditors[i]->setCurrentIndex(v.toBool() ? 0 : 1); break;
    default: break;
    }
}

// Runs after a save met a conflict. Rows whose stored value is still the one in m_read are skipped
// and keep what the clerk typed; the others are overwritten with the stored value. A value that is
// gone from the database counts as a default, inactive one.
void TfmFieldValueEdit::showAgain()
{
    const int wrkId = m_fib[u"IBTWorkers"_s].value(u"WRK_ID"_s).toInt();
    const std::map<int, UserFieldValue> stored = ReadUserFieldValues(m_fib, wrkId);
    for (int i = 0; i < RowCount; ++i) {
        const UserField& f = m_fields[size_t(i)];
        const auto found = stored.find(f.id);
        const UserFieldValue now = found != stored.end() ? found->second : UserFieldValue();
        if (SameUserFieldRow(f.type, now, m_read[size_t(i)]))
            continue;
        m_read[size_t(i)] = now;
        showValue(i, now);
        // Both baselines move to the new value, so the next save does not take the other desk's
        // change for the clerk's.
        m_shown[size_t(i)] = editorState(i);
    }
}

QString TfmFieldValueEdit::valueProblem(int row) const
{
    const size_t i = size_t(row);
    // An unticked row is not checked, so a leftover bad number in its disabled editor does not
    // block saving.
    if (!ActiveBoxes[i]->isChecked())
        return {};
    const QString& name = m_fields[i].name;
    switch (m_fields[i].type) {
    case IntegerField:
        if (!typedInteger(IntegerEditors[i]->text()))
            return u"Pole \"%1\" wymaga liczby całkowitej od %2 do %3!"_s.arg(
                name, QString::number(std::numeric_limits<int>::min()), QString::number(std::numeric_limits<int>::max()));
        return {};
    case DecimalField:
        // An amount that is too large gets its own message with the limit; text that is no amount
        // falls through to the one about the format.
        switch (platform::ReadTypedAmount(DecimalEditors[i]->text()).status) {
        case platform::TypedAmount::Status::Ok:
            return {};
        case platform::TypedAmount::Status::OutOfRange:
            return u"Wartość pola \"%1\" jest za duża: największa, jaką można zapisać, to %2."_s.arg(
                name, platform::Money::fromUnits(platform::MaxAmountUnits - 99).formatNumber());
        case platform::TypedAmount::Status::NotAnAmount:
            break;
        }
        return u"Pole \"%1\" wymaga liczby z co najwyżej dwoma miejscami po przecinku!"_s.arg(name);
    default:
        return {};
    }
}

void TfmFieldValueEdit::bbOkClick()
{
    // All rows are checked before anything is written, and the first problem stops the save.
    for (int i = 0; i < RowCount; ++i)
        if (const QString problem = valueProblem(i); !problem.isEmpty()) {
            platform::ui().warning(problem);
            // editorOf cannot be null here, since valueProblem reports only integer and decimal
            // fields, and both have an editor.
            editorOf(i)->setFocus();
            return;
        }
    // Only what the clerk changed since the window showed it: a box ticked or cleared, or a ticked
    // box's value; a box newly ticked stores its editor's value as it stands.
    std::vector<UserFieldValue> wanted = m_read;
    for (int i = 0; i < RowCount; ++i) {
        const UserFieldValue now = editorState(i);
        const UserFieldValue& shown = m_shown[size_t(i)];
        // The value counts only while the box is ticked. A field shown as 5 and now 7 is taken
        // over as 7; one unticked both then and now is left as read, whatever its editor holds.
        if (now.active != shown.active || (now.active && !SameUserFieldValue(m_fields[size_t(i)].type, now.value, shown.value))) {
            wanted[size_t(i)].active = now.active;
            wanted[size_t(i)].value = now.value;
        }
    }
    const int wrkId = m_fib[u"IBTWorkers"_s].value(u"WRK_ID"_s).toInt();
    const FieldValuesResult result = SaveUserFieldValues(m_fib, wrkId, m_fields, m_read, wanted);
    switch (result.outcome) {
    case FieldValuesResult::Outcome::Saved:
        accept();
        return;
    case FieldValuesResult::Outcome::WriteRefused:
    case FieldValuesResult::Outcome::Busy:
        platform::ui().warning(result.message);
        return;
    // Reloading comes after the message and leaves the dialog open, so the clerk can look at the
    // changed rows and save again.
    case FieldValuesResult::Outcome::Conflict:
        platform::ui().warning(result.message);
        showAgain();
        return;
    case FieldValuesResult::Outcome::Failed:
        platform::ui().error(QString::fromUtf8(FieldValuesFailedText));
        return;
    }
}

void TfmFieldValueEdit::bbCancelClick()
{
    reject();
}

// Accepting, rejecting, Esc and the window's close button all end here, which makes it the one
// place to take the rows down. With m_rows null again, the next show event rebuilds them.
void TfmFieldValueEdit::done(int result)
{
    QDialog::done(result);
    FormClose();
}

void TfmFieldValueEdit::FormClose()
{
    if (m_rows) {
        ScrollBox1->takeWidget();
        // Deletion waits for the event loop, so events still pending for these widgets do not meet
        // freed objects; takeWidget has already handed ownership back from the scroll area.
        m_rows->deleteLater();
        m_rows->hide();
        m_rows = nullptr;
    }
    // The lists point to children of m_rows and must be emptied with it. With RowCount at 0,
    // editorOf and ActiveBoxClick turn down every row.
    RowCount = 0;
    RowLabels.clear();
    TextEditors.clear();
    IntegerEditors.clear();
    DecimalEditors.clear();
    DateEditors.clear();
    YesNoEditors.clear();
    ActiveBoxes.clear();
}

} // namespace member
