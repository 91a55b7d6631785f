/*
 * Lets the user choose the values and acts of a legal basis from lists that narrow one another.
 * FormShow puts up the page of the act type, presets the caller's values and runs the filter;
 * later each change of date, checkbox or list goes through dtpStanPrawnyCloseUp, which gathers the
 * chosen keys, runs m_filter and refills the lists and acts. bbOkClick checks the choices and
 * leaves the result in m_out. The act type, the edit mode and the input values have to be set
 * before the window is shown, since FormShow reads them then.
 */
#include "rub/TfmRubUprawAkty.h"

#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The object name is more than a label: list() finds the box by it, so it has to equal the name
// the legal-basis filter uses. The size policy keeps long item texts from widening the window.
QComboBox* choiceList(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(u(name));
    // Not editable: a typed text could name nothing; typing still jumps to a matching item.
    box->setEditable(false);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(40);
    return box;
}

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new platform::DateEdit(parent);
    d->setObjectName(u(name));
    // Without keyboard tracking dateChanged comes when the typing is finished, so the filter does
    // not run for each digit of a half-typed date.
    d->setKeyboardTracking(false);
    return d;
}

} // namespace

// The window and its filter keep using the caller's transaction, which therefore has to outlive
// the window.
TfmRubUprawAkty::TfmRubUprawAkty(platform::Transaction& transaction, QWidget* parent)
    : QDialog(parent), m_transaction(transaction), m_filter(transaction)
{
    setObjectName(u("fmRubUprawAkty"));
    setWindowTitle(u("Podstawa prawna"));
    resize(900, 620);

    dtpStanPrawny = dateEdit(this, "dtpStanPrawny");
    // Shown only; empty unless an add window hands its decision date in.
    dtpStanPrawny1 = new platform::OptionalDateEdit(this, u("dtpStanPrawny1"));
    cbSimple = new QCheckBox(u("Wybór uproszczony"), this);
    cbSimple->setObjectName(u("cbSimple"));

    pages = new QTabWidget(this);
    pages->setObjectName(u("PageControl1"));
    tsUpraw = new QWidget(pages);
    tsUpraw->setObjectName(u("tsUpraw"));
    tsRzecz = new QWidget(pages);
    tsRzecz->setObjectName(u("tsRzecz"));
    tsKara = new QWidget(pages);
    tsKara->setObjectName(u("tsKara"));

    auto* upraw = new QFormLayout(tsUpraw);
    cbSpec = choiceList(tsUpraw, "cbSpec");
    cbZakrO = choiceList(tsUpraw, "cbZakrO");
    cbZakrP = choiceList(tsUpraw, "cbZakrP");
    cbWykszt = choiceList(tsUpraw, "cbWykszt");
    cbKier = choiceList(tsUpraw, "cbKier");
    cbSpja = choiceList(tsUpraw, "cbSpja");
    upraw->addRow(u("Specjalność:"), cbSpec);
    upraw->addRow(u("Zakres ogr.:"), cbZakrO);
    upraw->addRow(u("Zakres przezn:"), cbZakrP);
    upraw->addRow(u("Wykształcenie:"), cbWykszt);
    upraw->addRow(u("Kierunek:"), cbKier);
    upraw->addRow(u("Specjalizacja:"), cbSpja);
    auto* rzecz = new QFormLayout(tsRzecz);
    cbSpec2 = choiceList(tsRzecz, "cbSpec2");
    rzecz->addRow(u("Specjalność:"), cbSpec2);
    auto* kara = new QFormLayout(tsKara);
    cbKaraRodzaj = choiceList(tsKara, "cbKaraRodzaj");
    kara->addRow(u("Rodzaj kary:"), cbKaraRodzaj);

    lbAktyDost = new QListWidget(this);
    lbAktyDost->setObjectName(u("lbAktyDost"));
    sbAktDel = new QToolButton(this);
    sbAktDel->setObjectName(u("sbAktDel"));
    sbAktDel->setIcon(QIcon::fromTheme(u("list-remove")));
    sbAktDel->setToolTip(u("Usuń akt z listy wyboru"));
    sbAktDel->setVisible(false);
    aktPreview1 = new QPlainTextEdit(this);
    aktPreview1->setObjectName(u("aktPreview1"));
    aktPreview1->setReadOnly(true);
    bbOk = new QPushButton(u("OK"), this);
    bbOk->setObjectName(u("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(u("Anuluj"), this);
    bbCancel->setObjectName(u("bbCancel"));

    auto* layout = new QVBoxLayout(this);
    auto* dates = new QFormLayout;
    dates->addRow(u("Data wszczęcia postępowania:"), dtpStanPrawny);
    dates->addRow(u("Data wydania decyzji:"), dtpStanPrawny1);
    dates->addRow(QString(), cbSimple);
    layout->addLayout(dates);
    layout->addWidget(pages);
    auto* actsHead = new QHBoxLayout;
    actsHead->addWidget(new QLabel(u("Akty prawne:"), this));
    actsHead->addStretch();
    actsHead->addWidget(sbAktDel);
    layout->addLayout(actsHead);
    layout->addWidget(lbAktyDost, 2);
    layout->addWidget(new QLabel(u("Podgląd treści aktu:"), this));
    layout->addWidget(aktPreview1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    layout->addLayout(buttons);

    connect(dtpStanPrawny, &QDateEdit::dateChanged, this, &TfmRubUprawAkty::dtpStanPrawnyCloseUp);
    // clicked answers the user only; a setChecked from code would run neither the filter nor the
    // change of the delete button.
    connect(cbSimple, &QCheckBox::clicked, this, &TfmRubUprawAkty::cbSimpleClick);
    // Every list leads to the same slot, so any code that changes a list without wanting a filter
    // run has to block the list's signals first.
    for (QComboBox* box : {cbSpec, cbZakrO, cbZakrP, cbWykszt, cbKier, cbSpja, cbSpec2, cbKaraRodzaj})
        connect(box, &QComboBox::currentIndexChanged, this, &TfmRubUprawAkty::dtpStanPrawnyCloseUp);
    connect(lbAktyDost, &QListWidget::itemClicked, this, &TfmRubUprawAkty::lbAktyDostClick);
    connect(sbAktDel, &QToolButton::clicked, this, &TfmRubUprawAkty::sbAktDelClick);
    connect(bbOk, &QPushButton::clicked, this, &TfmRubUprawAkty::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmRubUprawAkty::SetActType(int type)
{
    m_actType = type;
}

// 0 means adding: only then are the decision date, the education and the field of study preset,
// and only then are the last two handed back from the lists. Any other value counts as editing.
void TfmRubUprawAkty::SetEditMode(int mode)
{
    m_editMode = mode;
}

void TfmRubUprawAkty::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

QComboBox* TfmRubUprawAkty::list(const QString& name) const
{
    return findChild<QComboBox*>(name);
}

// Item 0 is the placeholder and -1 means no selection, so both give 0; with item 3 current and 12
// as its data the result is 12.
int TfmRubUprawAkty::chosenKey(const QComboBox* box)
{
    // The placeholder, and a list left without a selection, choose nothing.
    return box->currentIndex() > 0 ? box->currentData().toInt() : 0;
}

// A key that is not in the list leaves the selection as the filter set it. Signals are blocked so
// that presetting several boxes does not run the filter after each one.
void TfmRubUprawAkty::selectKey(QComboBox* box, int key)
{
    const int i = box->findData(key);
    if (i < 0)
        return;
    const QSignalBlocker block(box);
    box->setCurrentIndex(i);
}

void TfmRubUprawAkty::FormShow()
{
    // A result of an earlier showing must not survive, or a later "Anuluj" would still hand it to
    // the caller.
    m_out.reset();
    QWidget* page = m_actType == 3 ? tsKara : m_actType == 2 ? tsRzecz : tsUpraw;
    // clear only takes the pages off the tab widget and does not delete them, so list() can still
    // find the boxes on a page that is not shown.
    pages->clear();
    pages->addTab(page, m_actType == 3 ? u("Kara") : m_actType == 2 ? u("Tytuł rzeczoznawcy") : u("Uprawnienia budowlane"));
    // The pages left out are still children inside the tab widget and are hidden so that they
    // cannot lie over the chosen one.
    for (QWidget* other : {tsUpraw, tsRzecz, tsKara})
        other->setVisible(other == page);
    if (m_actType == 1 || m_actType == 3) {
        const QSignalBlocker block(dtpStanPrawny);
        if (m_in.proceedingsDate.isValid())
            dtpStanPrawny->setDate(m_in.proceedingsDate);
        if (m_editMode == 0 && m_in.decisionDate.isValid())
            dtpStanPrawny1->setValue(m_in.decisionDate);
    }
    // The filter runs twice on purpose. This first run fills the lists, without which selectKey
    // would find no item to select; the run at the end narrows the lists and acts to the preset
    // values.
    dtpStanPrawnyCloseUp();
    if (m_actType == 1) {
        selectKey(cbSpec, m_in.spec);
        selectKey(cbSpja, m_in.spja);
        selectKey(cbZakrO, m_in.zakrO);
        selectKey(cbZakrP, m_in.zakrP);
        if (m_editMode == 0) {
            selectKey(cbWykszt, m_in.wykszt);
            selectKey(cbKier, m_in.kier);
        }
    } else if (m_actType == 3) {
        selectKey(cbKaraRodzaj, m_in.karaRodzaj);
    }
    dtpStanPrawnyCloseUp();
}

// Shared by all lists and the date. The choices are read before the run because the refill below
// clears the boxes; the filter's answer then says which item is selected in each. If the database
// fails, the lists and acts keep their former contents.
void TfmRubUprawAkty::dtpStanPrawnyCloseUp()
{
    std::map<QString, int> chosen;
    const std::vector<QString> names = LegalBasisFilter::listNames(m_actType);
    for (const QString& name : names)
        if (QComboBox* box = list(name))
            chosen[name] = chosenKey(box);
    ++m_filterRuns;
    BasisFilterResult result;
    try {
        result = m_filter.run(m_actType, dtpStanPrawny->date(), cbSimple->isChecked(), chosen);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    for (const BasisList& l : result.lists) {
        QComboBox* box = list(l.name);
        if (!box)
            continue;
        // clear and addItem change the current index, and each change would call this slot again
        // in the middle of the refill.
        const QSignalBlocker block(box);
        box->clear();
        for (const BasisItem& item : l.items)
            box->addItem(item.text, item.id);
        box->setCurrentIndex(l.selected);
    }
    // The acts are rebuilt from the filter's answer, so an act removed with sbAktDel comes back if
    // the next answer still holds it.
    lbAktyDost->clear();
    for (const BasisItem& act : result.acts) {
        auto* item = new QListWidgetItem(act.text, lbAktyDost);
        // The act's id travels with the item; the preview and bbOkClick both read it from here.
        item->setData(Qt::UserRole, act.id);
    }
}

void TfmRubUprawAkty::cbSimpleClick()
{
    dtpStanPrawnyCloseUp();
    sbAktDel->setVisible(cbSimple->isChecked());
}

void TfmRubUprawAkty::lbAktyDostClick()
{
    QListWidgetItem* item = lbAktyDost->currentItem();
    if (!item)
        return;
    try {
        const QVariant text = m_transaction.queryValue(
            platform::SqlStatement::text(u("select text from dt_rub_akty_prawne where id=")).bind(item->data(Qt::UserRole)));
        aktPreview1->setPlainText(text.toString());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmRubUprawAkty::sbAktDelClick()
{
    if (!cbSimple->isChecked())
        return;
    // takeItem only detaches the item and leaves it to the caller, hence the delete.
    if (QListWidgetItem* item = lbAktyDost->currentItem())
        delete lbAktyDost->takeItem(lbAktyDost->row(item));
}

void TfmRubUprawAkty::bbOkClick()
{
    struct Check {
        int type;
        QComboBox* box;
        const char* message;
    };
    // The checks of the current act type run from top to bottom and only the first failure is
    // reported. Type 1 has five of them; the specialisation has none and may stay at the
    // placeholder.
    const Check checks[] = {
        {1, cbSpec, "Nie wybrano specjalności!"},
        {1, cbZakrP, "Nie wybrano zakresu przeznaczenia uprawnień!"},
        {1, cbZakrO, "Nie wybrano zakresu ograniczenia uprawnień!"},
        {1, cbWykszt, "Nie wybrano wykształcenia!"},
        {1, cbKier, "Nie wybrano kierunku wykształcenia!"},
        {2, cbSpec2, "Nie wybrano specjalności!"},
        {3, cbKaraRodzaj, "Nie wybrano rodzaju kary!"},
    };
    for (const Check& c : checks)
        if (c.type == m_actType && c.box->currentIndex() <= 0) {
            platform::ui().warning(u(c.message));
            return;
        }
    if (lbAktyDost->count() == 0) {
        platform::ui().warning(u("Nie wybrano żadnej podstawy prawnej!"));
        return;
    }
    // Type 2 is accepted as well but leaves m_out empty, so the caller has nothing to take over.
    if (m_actType != 2) {
        // Starting from the caller's values keeps what is not set below: when editing, for
        // instance, wykszt and kier go back as they came in.
        LegalBasisValues out = m_in;
        if (m_actType == 1) {
            out.spec = chosenKey(cbSpec);
            out.zakrO = chosenKey(cbZakrO);
            out.zakrP = chosenKey(cbZakrP);
            if (m_editMode == 0) {
                out.wykszt = chosenKey(cbWykszt);
                out.kier = chosenKey(cbKier);
            }
            out.spja = chosenKey(cbSpja);
        } else {
            out.karaRodzaj = chosenKey(cbKaraRodzaj);
        }
        out.acts.clear();
        // The acts are taken from the list widget and not from the filter's answer, so those the
        // user removed are left out.
        for (int i = 0; i < lbAktyDost->count(); ++i)
            out.acts.push_back({lbAktyDost->item(i)->text(), lbAktyDost->item(i)->data(Qt::UserRole).toInt()});
        m_out = std::move(out);
    }
    accept();
}

} // namespace rub
