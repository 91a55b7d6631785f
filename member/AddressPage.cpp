#include "member/AddressPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace member {

using namespace Qt::StringLiterals;

QLineEdit* AddressPage::field(const QString& name) const
{
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : it->second;
}

void LimitLength(QPlainTextEdit* memo, int maxLength)
{
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxLength)
            return;
        memo->setPlainText(text.left(maxLength));
        QTextCursor end = memo->textCursor();
        end.movePosition(QTextCursor::End);
        memo->setTextCursor(end);
    });
}

void SelectKey(QComboBox* box, int key)
{
    box->setCurrentIndex(box->findData(key));
}

int SelectedKey(const QComboBox* box, int fallback)
{
    return box->currentIndex() < 0 ? fallback : box->currentData().toInt();
}

bool MaskFilled(const QLineEdit* edit)
{
    return !edit->displayText().contains(u'_');
}

namespace {

QLineEdit* lineEdit(QWidget* parent, const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

AddressPage BuildAddressPage(QWidget* page, const AddressPageNames& names, const QStringList& prefixes,
                             const QList<std::pair<int, QString>>& countries)
{
    AddressPage a;
    a.page = page;
    a.grid = new QGridLayout(page);
    int row = 0;
    auto label = [&](const QString& text, int r, int column = 0) { a.grid->addWidget(new QLabel(text, page), r, column); };
    if (!names.nazwa.isEmpty()) {
        a.nazwa = new QPlainTextEdit(page);
        a.nazwa->setObjectName(names.nazwa);
        a.nazwa->setFixedHeight(44);
        LimitLength(a.nazwa, 254);
        label(u"Nazwa:"_s, row);
        a.grid->addWidget(a.nazwa, row++, 1, 1, 3);
    }
    a.kod = lineEdit(page, names.kod, 6);
    a.kod->setInputMask(PostcodeMask);
    a.kod->setFixedWidth(70);
    a.poczta = new QComboBox(page);
    a.poczta->setObjectName(names.poczta);
    a.poczta->setEditable(true);
    a.poczta->lineEdit()->setMaxLength(names.pocztaLength);
    a.poczta->setInsertPolicy(QComboBox::NoInsert);
    label(u"Kod:"_s, row);
    a.grid->addWidget(a.kod, row, 1);
    label(u"Poczta:"_s, row, 2);
    a.grid->addWidget(a.poczta, row++, 3);
    a.miasto = lineEdit(page, names.miasto, 22);
    label(u"Miejsc.:"_s, row);
    a.grid->addWidget(a.miasto, row++, 1, 1, 3);
    a.pref = new QComboBox(page);
    a.pref->setObjectName(names.pref);
    a.pref->addItems(prefixes);
    a.pref->setMaxVisibleItems(qMax(1, int(prefixes.size())));
    a.ulica = lineEdit(page, names.ulica, 45);
    label(u"Ulica:"_s, row);
    a.grid->addWidget(a.pref, row, 1);
    a.grid->addWidget(a.ulica, row++, 2, 1, 2);
    // The page's own boxes, two to a row.
    for (size_t i = 0; i < names.fields.size(); ++i) {
        const AddressField& f = names.fields[i];
        QLineEdit* edit = lineEdit(page, f.name, f.maxLength);
        a.fields[f.name] = edit;
        auto* caption = new QLabel(f.label, page);
        if (f.bold) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
        }
        const int column = (i % 2) * 2;
        a.grid->addWidget(caption, row, column);
        a.grid->addWidget(edit, row, column + 1);
        if (i % 2 == 1 || i + 1 == names.fields.size())
            ++row;
    }
    a.panstwo = new QComboBox(page);
    a.panstwo->setObjectName(names.panstwo);
    for (const auto& [key, name] : countries)
        a.panstwo->addItem(name, key);
    label(u"Państwo:"_s, row);
    a.grid->addWidget(a.panstwo, row++, 1, 1, 3);
    a.grid->setColumnStretch(1, 1);
    a.grid->setColumnStretch(3, 2);
    a.nextRow = row;
    return a;
}

void ResetAddressPage(AddressPage& a)
{
    if (a.nazwa)
        a.nazwa->clear();
    a.kod->clear();
    a.poczta->setCurrentIndex(-1);
    a.poczta->setEditText(QString());
    a.miasto->clear();
    a.pref->setCurrentIndex(a.pref->count() > 0 ? 0 : -1);
    a.ulica->clear();
    for (auto& [name, edit] : a.fields)
        edit->clear();
    SelectKey(a.panstwo, HomeCountry);
}

} // namespace member
