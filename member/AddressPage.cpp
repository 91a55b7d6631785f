/*
 * Builds the widgets of the address and service pages and offers small helpers to fill, read and
 * reset them. BuildAddressPage lays the rows out from a set of names and returns pointers plus the
 * next free row, where a caller can add a copy group or the district row. The widgets belong to
 * their Qt parents, so the returned structs only borrow them, and reacting to the buttons and
 * check boxes is left to the caller. Dictionary rows are pairs of key and text; the key becomes
 * the combo box's item data, which SelectKey and SelectedKey work with.
 */
#include "member/AddressPage.h"

#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/TextLimits.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QDateEdit>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>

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
    // find is used because operator[] would add a null entry for an unknown name; callers get null
    // instead.
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : it->second;
}

void LimitLength(QPlainTextEdit* memo, int maxLength)
{
    platform::LimitPlainTextLength(memo, maxLength);
}

void SelectKey(QComboBox* box, int key)
{
    // A key that is not in the list gives -1 and clears the selection, after which SelectedKey
    // returns its fallback.
    box->setCurrentIndex(box->findData(key));
}

int SelectedKey(const QComboBox* box, int fallback)
{
    return box->currentIndex() < 0 ? fallback : box->currentData().toInt();
}

bool MaskFilled(const QLineEdit* edit)
{
    // displayText keeps the mask's blank characters, which text() strips, so a remaining
    // underscore means an unfilled place. This relies on the mask using the underscore as its
    // blank.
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
    // Counts the grid rows; it moves on with the last widget of a row, so optional rows leave no
    // gap.
    int row = 0;
    auto label = [&](const QString& text, int r, int column = 0) { a.grid->addWidget(new QLabel(text, page), r, column); };
    // A page without a name for this box gets none, and ResetAddressPage tests for that.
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
    // Must come before the length limit below: a combo box has a line edit only once it is
    // editable.
    a.poczta->setEditable(true);
    a.poczta->lineEdit()->setMaxLength(names.pocztaLength);
    // Typed post offices stay in the edit line and are not added to the list.
    a.poczta->setInsertPolicy(QComboBox::NoInsert);
    label(u"Kod:"_s, row);
    a.grid->addWidget(a.kod, row, 1);
    label(u"Poczta:"_s, row, 2);
    a.grid->addWidget(a.poczta, row++, 3);
    a.miasto = lineEdit(page, names.miasto, names.miastoLength);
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
        // The map is keyed by object name, so the names on a page must differ or the later box
        // replaces the earlier one.
        a.fields[f.name] = edit;
        auto* caption = new QLabel(f.label, page);
        if (f.bold) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
        }
        // Even positions use columns 0 and 1, odd ones 2 and 3: box 0 goes left, box 1 right, and
        // box 2 left in the next row.
        const int column = (i % 2) * 2;
        a.grid->addWidget(caption, row, column);
        a.grid->addWidget(edit, row, column + 1);
        // The row ends after a right-hand box or after the last one. Three boxes thus take two
        // rows, and the country never shares a row with a lone third box.
        if (i % 2 == 1 || i + 1 == names.fields.size())
            ++row;
    }
    a.panstwo = new QComboBox(page);
    a.panstwo->setObjectName(names.panstwo);
    for (const auto& [key, name] : countries)
        a.panstwo->addItem(name, key);
    label(u"Państwo:"_s, row);
    a.grid->addWidget(a.panstwo, row++, 1, 1, 3);
    // Spare width is shared one to two between the two box columns; the caption columns keep their
    // size.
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
    // The box is editable, so text matching no item is cleared besides the selection.
    a.poczta->setEditText(QString());
    a.miasto->clear();
    a.pref->setCurrentIndex(a.pref->count() > 0 ? 0 : -1);
    a.ulica->clear();
    for (auto& [name, edit] : a.fields)
        edit->clear();
    // Selected by key, so the countries must already be in the box; otherwise nothing is selected.
    SelectKey(a.panstwo, HomeCountry);
}

QList<std::pair<int, QString>> dictionaryRows(data::TdmFib* fib, const QString& name)
{
    QList<std::pair<int, QString>> rows;
    // A null module, an unknown dataset or a closed connection all end in an empty list, so a
    // dialog can be built without a database.
    platform::Dataset* d = fib ? fib->findDataset(name) : nullptr;
    if (!d || !d->connection().isOpen())
        return rows;
    // A dataset opened here is left open for later use.
    if (!d->isActive())
        d->open();
    // Loads the rows before rowCount sets the bound of the loop.
    d->fetchAll();
    for (int row = 0; row < d->rowCount(); ++row)
        rows.append({d->valueAt(row, 0).toInt(), d->valueAt(row, 1).toString()});
    return rows;
}

void fillBox(QComboBox* box, const QList<std::pair<int, QString>>& rows)
{
    // Clearing drops the selection, so a caller that wants to keep it has to read the key
    // beforehand.
    box->clear();
    for (const auto& [key, text] : rows)
        box->addItem(text, key);
    box->setMaxVisibleItems(qMax(1, box->count()));
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* picker = new platform::DateEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    return picker;
}

std::pair<QPushButton*, QPushButton*> okCancelRow(QDialog* dialog, QBoxLayout* layout, const QString& ok,
                                                  const QString& cancel, bool okDefault)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* bOk = new QPushButton(ok, dialog);
    bOk->setObjectName(u"bbOk"_s);
    // Push buttons in a dialog are auto-default, so a focused one would take Enter. With that off
    // on both, Enter reaches OK only if okDefault is set, and never Cancel.
    bOk->setAutoDefault(false);
    bOk->setDefault(okDefault);
    auto* bCancel = new QPushButton(cancel, dialog);
    bCancel->setObjectName(u"bbCancel"_s);
    bCancel->setAutoDefault(false);
    row->addWidget(bOk);
    row->addWidget(bCancel);
    layout->addLayout(row);
    return {bOk, bCancel};
}

QPlainTextEdit* memo(QWidget* parent, const char* name, int maxLength, int height)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedHeight(height);
    // QPlainTextEdit has no maximum length of its own, unlike QLineEdit.
    LimitLength(edit, maxLength);
    return edit;
}

CopyGroup AddCopyGroup(AddressPage& page, int row, const std::vector<std::pair<const char*, QString>>& boxes,
                       const char* buttonName)
{
    CopyGroup group;
    auto* box = new QGroupBox(u"Użyj tego adresu również jako"_s, page.page);
    auto* layout = new QHBoxLayout(box);
    for (const auto& [name, caption] : boxes) {
        auto* check = new QCheckBox(caption, box);
        check->setObjectName(QString::fromLatin1(name));
        layout->addWidget(check);
        // The check boxes keep the order of the argument, so a caller can tell them apart by
        // index.
        group.boxes.push_back(check);
    }
    group.use = new QPushButton(u"Użyj"_s, box);
    group.use->setObjectName(QString::fromLatin1(buttonName));
    group.use->setAutoDefault(false);
    layout->addWidget(group.use);
    // Spans all four grid columns. The page's nextRow is not advanced, so the caller keeps count
    // of rows added this way.
    page.grid->addWidget(box, row, 0, 1, 4);
    return group;
}

ServicePage BuildServicePage(QWidget* page, const char* stanowisko, int stanowiskoLength, const char* obiekt,
                             const char* zakres)
{
    ServicePage s;
    auto* grid = new QGridLayout(page);
    s.dataOd = new QCheckBox(u"od:"_s, page);
    s.dataOd->setObjectName(u"cbDataOd"_s);
    s.dtpOd = datePicker(page, "dtpDataOd");
    s.dataDo = new QCheckBox(u"do:"_s, page);
    s.dataDo->setObjectName(u"cbDataDo"_s);
    s.dtpDo = datePicker(page, "dtpDataDo");
    auto* period = new QHBoxLayout;
    // The element type is spelled out because the pointers are of different classes and no common
    // type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{s.dataOd, s.dtpOd, s.dataDo, s.dtpDo})
        period->addWidget(w);
    period->addStretch();
    grid->addWidget(new QLabel(u"Okres:"_s, page), 0, 0);
    grid->addLayout(period, 0, 1);
    s.stanowisko = lineEdit(page, stanowisko, stanowiskoLength);
    grid->addWidget(new QLabel(u"Stanowisko:"_s, page), 1, 0);
    grid->addWidget(s.stanowisko, 1, 1);
    s.obiekt = memo(page, obiekt, 1000); // PADR.OBIEKT
    grid->addWidget(new QLabel(u"Obiekt:"_s, page), 2, 0);
    grid->addWidget(s.obiekt, 2, 1);
    s.zakres = memo(page, zakres, 254);
    grid->addWidget(new QLabel(u"Zakres:"_s, page), 3, 0);
    grid->addWidget(s.zakres, 3, 1);
    // The empty row below takes the spare height and keeps the boxes at the top.
    grid->setRowStretch(4, 1);
    return s;
}

AddressTabs AddAddressTabs(QTabWidget* tabs)
{
    auto page = [tabs](const char* name, const QString& caption) {
        auto* w = new QWidget(tabs);
        w->setObjectName(QString::fromLatin1(name));
        tabs->addTab(w, caption);
        return w;
    };
    AddressTabs t;
    // These object names are the page names a CheckFailure carries, so both sides must change
    // together.
    t.d = page("tsDAdr", u"Zameldowanie/zamieszkanie"_s);
    t.k = page("tsKAdr", u"Korespondencja"_s);
    t.c = page("tsCAdr", u"Czasopisma"_s);
    t.p = page("tsPAdr", u"Praca"_s);
    t.transgr = page("tsTransgr", u"Usługi transgr."_s);
    return t;
}

CopyGroup AddRegisteredCopyGroup(AddressPage& page, int row)
{
    // The resulting boxes stand in this order: correspondence, magazines, workplace.
    return AddCopyGroup(page, row,
                        {{"cbCopyToKAdr", u"adresu do korespondencji"_s},
                         {"cbCopyToCAdr", u"adresu do wysyłki czasopism"_s},
                         {"cbCopyToPAdr", u"adresu zakładu pracy"_s}},
                        "bbDK");
}

std::pair<QComboBox*, QComboBox*> AddDistrictRow(AddressPage& page, int row)
{
    auto* rejon = new QComboBox(page.page);
    rejon->setObjectName(u"dbcbRejon"_s);
    auto* obwod = new QComboBox(page.page);
    obwod->setObjectName(u"dbcbObwod"_s);
    page.grid->addWidget(new QLabel(u"Rejon:"_s, page.page), row, 0);
    page.grid->addWidget(rejon, row, 1);
    page.grid->addWidget(new QLabel(u"Okręg:"_s, page.page), row, 2);
    page.grid->addWidget(obwod, row, 3);
    // Both boxes are returned empty; filling them is up to the caller.
    return {rejon, obwod};
}

} // namespace member
