#include "member/TfmFieldAdd.h"

#include "data/TdmFib.h"
#include "member/AddressPage.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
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
        cbTyp->setCurrentIndex(d.value(u"F_TYPE"_s).toInt() - 1);
        edPos->setValue(d.value(u"F_POSITION"_s).toInt());
        cbTyp->setEnabled(false);
    } else {
        edName->clear();
        cbTyp->setCurrentIndex(-1);
        cbTyp->setEnabled(true);
    }
}

void TfmFieldAdd::bbOkClick()
{
    if (StoreFieldDefinition(m_fib, EditMode, edName->text(), cbTyp->currentIndex(), edPos->value()))
        accept();
}

void TfmFieldAdd::bbCancelClick()
{
    reject();
}

// ---- values of a member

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
    if (!m_rows)
        FormShow();
}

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
    FormClose();
    m_fields = ReadUserFields(m_fib);
    const int wrkId = m_fib[u"IBTWorkers"_s].value(u"WRK_ID"_s).toInt();
    m_stored = ReadUserFieldValues(m_fib, wrkId);
    RowCount = int(m_fields.size());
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
        auto* text = new QLineEdit(m_rows);
        text->setMaxLength(500);
        text->setFixedWidth(180);
        auto* integer = new QSpinBox(m_rows);
        integer->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        integer->setFixedWidth(90);
        auto* decimal = new QLineEdit(m_rows);
        decimal->setValidator(new QRegularExpressionValidator(QRegularExpression(u"-?\\d{0,16}([.,]\\d{0,2})?"_s), decimal));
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
        active->setProperty("Tag", i);
        connect(active, &QCheckBox::clicked, this, &TfmFieldValueEdit::ActiveBoxClick);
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
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(active, i + 1, 1);
        const auto found = m_stored.find(f.id);
        const bool has = found != m_stored.end();
        active->setChecked(has);
        QWidget* editor = editorOf(i);
        if (!editor)
            continue;
        editor->setObjectName(u"Editor%1"_s.arg(i));
        grid->addWidget(editor, i + 1, 2, Qt::AlignLeft);
        editor->show();
        editor->setEnabled(has);
        if (!has)
            continue;
        const QVariant& v = found->second.value;
        switch (f.type) {
        case TextField: text->setText(v.toString()); break;
        case IntegerField: integer->setValue(v.toInt()); break;
        case DecimalField: decimal->setText(v.value<platform::Money>().toPlainString(2)); break;
        case DateField: date->setDate(v.toDate()); break;
        case YesNoField: yesNo->setCurrentIndex(v.toBool() ? 0 : 1); break;
        default: break;
        }
    }
    grid->setRowStretch(RowCount + 1, 1);
    grid->setColumnStretch(2, 1);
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

void TfmFieldValueEdit::bbOkClick()
{
    std::vector<UserFieldValue> values;
    for (int i = 0; i < RowCount; ++i) {
        const UserField& f = m_fields[size_t(i)];
        UserFieldValue v;
        if (const auto found = m_stored.find(f.id); found != m_stored.end())
            v.rowId = found->second.rowId;
        v.active = ActiveBoxes[size_t(i)]->isChecked();
        switch (f.type) {
        case TextField: v.value = TextEditors[size_t(i)]->text(); break;
        case IntegerField: v.value = IntegerEditors[size_t(i)]->value(); break;
        case DecimalField: {
            const QString typed = DecimalEditors[size_t(i)]->text().replace(u',', u'.');
            v.value = QVariant::fromValue(platform::Money::parse(typed).value_or(platform::Money()));
            break;
        }
        case DateField: v.value = DateEditors[size_t(i)]->date(); break;
        case YesNoField: v.value = YesNoEditors[size_t(i)]->currentIndex() == 0; break;
        default: break;
        }
        values.push_back(v);
    }
    const int wrkId = m_fib[u"IBTWorkers"_s].value(u"WRK_ID"_s).toInt();
    const FieldValuesResult result = SaveUserFieldValues(m_fib, wrkId, m_fields, values);
    switch (result.outcome) {
    case FieldValuesResult::Outcome::Saved:
        accept();
        return;
    case FieldValuesResult::Outcome::WriteRefused:
        platform::ui().warning(result.message);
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

void TfmFieldValueEdit::done(int result)
{
    QDialog::done(result);
    FormClose();
}

void TfmFieldValueEdit::FormClose()
{
    if (m_rows) {
        ScrollBox1->takeWidget();
        m_rows->deleteLater();
        m_rows->hide();
        m_rows = nullptr;
    }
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
