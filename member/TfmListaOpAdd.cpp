/*
 * Lets a clerk prepare one group operation on the members a search found: fill in its fields,
 * store it, run it and print it through an RTF template. The controls are the working copy:
 * showOperation() writes a ListOperation into them and operation() reads one back. FormShow()
 * keeps two snapshots of a stored operation, what was read and what the controls showed, and
 * saving uses both to tell the clerk's changes from another desk's. Database, rights, progress
 * gauge and printing arrive in a Context. ExistingOperation must be set before the dialog is
 * shown.
 */
#include "member/TfmListaOpAdd.h"

#include "app/Application.h"
#include "app/TfmGuage.h"
#include "data/ReportDataSet.h"
#include "data/TdmFib.h"
#include "member/FeeChecks.h"
#include "member/AddressPage.h"
#include "member/FormControls.h"
#include "app/DateHelpers.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/StoredRow.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/MainReportAccess.h"
#include "register/MemberQuery.h"
#include "register/SearchCommands.h"
#include "rtf/RepRTF.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace member {

using namespace Qt::StringLiterals;

namespace {

constexpr int TextMaxLength = 254;

QPlainTextEdit* memo(const char* name, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumHeight(80);
    LimitLength(edit, TextMaxLength);
    return edit;
}

// Adds one tab with a captioned row for each widget. The tabs' order is the order of the calls,
// and chooseKind() relies on it: the tab at index 0 belongs to kind 1, the one at index 3 to kind
// 4. Reparenting makes the page own the widgets, which were created as children of the dialog.
QWidget* page(QTabWidget* tabs, const QString& title, std::initializer_list<std::pair<const char*, QWidget*>> rows)
{
    auto* w = new QWidget(tabs);
    auto* form = new QFormLayout(w);
    for (const auto& [caption, widget] : rows) {
        widget->setParent(w);
        form->addRow(QString::fromUtf8(caption), widget);
    }
    tabs->addTab(w, title);
    return w;
}

void setIfValid(QDateEdit* edit, const QDate& date)
{
    if (date.isValid())
        edit->setDate(date);
}

} // namespace

// Builds the controls, fills both lists from the dictionaries and connects the signals last, so
// that filling the controls here triggers none of the handlers. context.fib must not be null, as
// it is dereferenced for the queries.
TfmListaOpAdd::TfmListaOpAdd(Context context, QWidget* parent)
    : QDialog(parent)
    , m_context(std::move(context))
{
    setObjectName(u"fmListaOpAdd"_s);
    setWindowTitle(u"Lista osób - przygotowanie operacji grupowej"_s);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    edNazwa = NamedLineEdit("edNazwa", 100, this);
    edSzablon = NamedLineEdit("edSzablon", 100, this);
    edSzablon->setReadOnly(true);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setText(u"..."_s);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(edSzablon);
    templateRow->addWidget(SpeedButton1);
    top->addRow(u"Nazwa listy:"_s, edNazwa);
    top->addRow(u"Szablon wydruku RTF:"_s, templateRow);
    layout->addLayout(top);

    auto* kinds = new QGroupBox(u"Typ operacji"_s, this);
    auto* kindRow = new QHBoxLayout(kinds);
    // The four buttons share the group box as parent, so Qt keeps them mutually exclusive;
    // chosenKind() depends on at most one being checked.
    const auto radio = [kinds, kindRow](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, kinds);
        r->setObjectName(QString::fromLatin1(name));
        kindRow->addWidget(r);
        return r;
    };
    rbZawiesz = radio("rbZawiesz", u"Zawieszenie/skreślenie"_s);
    rbPrzyjecie = radio("rbPrzyjecie", u"Przyjęcie do izby"_s);
    rbKoresp = radio("rbKoresp", u"Korespondencja"_s);
    rbWzn = radio("rbWzn", u"Wznowienie"_s);
    layout->addWidget(kinds);

    pcOperacje = new QTabWidget(this);
    pcOperacje->setObjectName(u"pcOperacje"_s);
    cbPowod = new QComboBox(this);
    cbPowod->setObjectName(u"cbPowod"_s);
    edUchwalaOd = NamedLineEdit("edUchwalaOd", ListOperationResolutionLength, this);
    dtpDataUchwalyOd = NamedDateEdit("dtpDataUchwalyOd", this);
    dtpOd = NamedDateEdit("dtpOd", this);
    dtpDataPrez = NamedDateEdit("dtpDataPrez", this);
    meUwagi = memo("meUwagi", this);
    page(pcOperacje, u"Zawieszenie/skreślenie"_s,
         {{"Powód:", cbPowod}, {"Nr uchwały:", edUchwalaOd}, {"Data uchwały:", dtpDataUchwalyOd}, {"Obowiązuje od:", dtpOd},
          {"Zebranie prezydium:", dtpDataPrez}, {"Uwagi:", meUwagi}});
    edNrUchwaly = NamedLineEdit("edNrUchwaly", ListOperationResolutionLength, this);
    dtpDataUchwaly = NamedDateEdit("dtpDataUchwaly", this);
    dtpDataPrzyjecia = NamedDateEdit("dtpDataPrzyjecia", this);
    dtpDataPrez1 = NamedDateEdit("dtpDataPrez1", this);
    page(pcOperacje, u"Przyjęcie do izby"_s,
         {{"Numer uchwały:", edNrUchwaly}, {"Data uchwały:", dtpDataUchwaly}, {"Data przyjęcia do izby:", dtpDataPrzyjecia},
          {"Zebranie prezydium:", dtpDataPrez1}});
    cbRodzaj = new QComboBox(this);
    cbRodzaj->setObjectName(u"cbRodzaj"_s);
    dtpData = NamedDateEdit("dtpData", this);
    meOpis = memo("meOpis", this);
    page(pcOperacje, u"Korespondencja"_s, {{"Rodzaj:", cbRodzaj}, {"Data:", dtpData}, {"Opis:", meOpis}});
    edNrUchwalyWzn = NamedLineEdit("edNrUchwalyWzn", ListOperationResolutionLength, this);
    dtpDataUchwalyDo = NamedDateEdit("dtpDataUchwalyDo", this);
    dtpDo = NamedDateEdit("dtpDo", this);
    dtpDataPrez2 = NamedDateEdit("dtpDataPrez2", this);
    page(pcOperacje, u"Wznowienie"_s,
         {{"Nr uchwały (wzn.):", edNrUchwalyWzn}, {"Data uchwały (wzn.):", dtpDataUchwalyDo},
          {"Data końca zawieszenia:", dtpDo}, {"Zebranie prezydium:", dtpDataPrez2}});
    layout->addWidget(pcOperacje);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise Enter in an edit field could press one of these buttons, since push buttons in
        // a QDialog are auto-default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    bbListCreate = button("bbListCreate", u"Zapisz"_s);
    bbExec = button("bbExec", u"Wykonaj"_s);
    bbPrint = button("bbPrint", u"Drukuj"_s);
    bbClose = button("bbClose", u"Zamknij"_s);
    layout->addLayout(buttons);

    // The lists the window offers.
    platform::Transaction& t = m_context.fib->ibTrans();
    // Items are added in the order of kod, and an operation keeps the item's position, not its
    // text. Another order here would change what stored letters show.
    for (platform::Query q(t, platform::SqlStatement::text(u"select rodzaj from dt_kor_rodzaj order by kod"_s)); q.next();)
        cbRodzaj->addItem(q.value(0).toString());
    cbRodzaj->setMaxVisibleItems(qMax(1, cbRodzaj->count()));
    // Of 8 statuses the slice below, mid(2, 3), offers the third, fourth and fifth. With 5 or
    // fewer the list stays empty and nothing is selected.
    QStringList states;
    for (platform::Query q(t, platform::SqlStatement::text(u"select stan from dt_stan order by kod"_s)); q.next();)
        states << q.value(0).toString();
    // The third status to the fourth from the end: the suspensions and strike-offs.
    if (states.size() > 5)
        cbPowod->addItems(states.mid(2, states.size() - 5));
    cbPowod->setMaxVisibleItems(qMax(1, cbPowod->count()));
    cbPowod->setCurrentIndex(cbPowod->count() > 0 ? 0 : -1);
    dtpData->setDate(m_context.today);
    dtpData->setMaximumDate(m_context.today);
    dtpOd->setDate(m_context.today);

    const std::pair<QRadioButton*, int> kindRadios[] = {{rbZawiesz, 1}, {rbPrzyjecie, 2}, {rbKoresp, 3}, {rbWzn, 4}};
    // The clicked signal is not emitted by setChecked(), so chooseKind() can check a button
    // without being called again.
    for (const auto& [rb, kind] : kindRadios)
        connect(rb, &QRadioButton::clicked, this, [this, kind = kind] { chooseKind(kind); });
    connect(edUchwalaOd, &QLineEdit::textChanged, this, &TfmListaOpAdd::edUchwalaOdChange);
    connect(edNrUchwaly, &QLineEdit::textChanged, this, &TfmListaOpAdd::edNrUchwalyChange);
    connect(edNrUchwalyWzn, &QLineEdit::textChanged, this, &TfmListaOpAdd::edNrUchwalyChange);
    // Dates the user picks (not those read from a stored operation) keep to whole months.
    connect(dtpDataPrzyjecia, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!m_loading && d.day() != 1)
            app::SetFirstDayOfMonth(dtpDataPrzyjecia);
    });
    connect(dtpDo, &QDateEdit::dateChanged, this, [this](QDate d) {
        // Picking 10 February 2023 moves the date to 28 February. That setDate() emits dateChanged
        // again, and the second call stops because 28 equals daysInMonth().
        if (!m_loading && d.day() != d.daysInMonth())
            dtpDo->setDate(QDate(d.year(), d.month(), d.daysInMonth()));
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmListaOpAdd::SpeedButton1Click);
    connect(bbListCreate, &QPushButton::clicked, this, &TfmListaOpAdd::bbListCreateClick);
    connect(bbExec, &QPushButton::clicked, this, &TfmListaOpAdd::bbExecClick);
    connect(bbPrint, &QPushButton::clicked, this, &TfmListaOpAdd::bbPrintClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmListaOpAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Fills the window from the stored operation, or with defaults for a new one. It runs from
// showEvent() and not from the constructor, because callers set ExistingOperation between the two.
void TfmListaOpAdd::FormShow()
{
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    const QDate today = m_context.today;
    // These come first because a stored operation may lack a presidium date, and setIfValid() then
    // leaves today in place.
    for (QDateEdit* d : {dtpDataPrez, dtpDataPrez1, dtpDataPrez2})
        d->setDate(today);
    std::optional<ListOperation> stored;
    if (ExistingOperation != 0)
        stored = ReadListOperation(m_context.fib->ibTrans(), ExistingOperation);
    // Also reached when the operation no longer exists: the key goes back to 0, so a later save
    // takes the path for a new operation.
    if (!stored) {
        ExistingOperation = 0;
        m_read.reset();
        edNazwa->clear();
        edSzablon->clear();
        cbRodzaj->setCurrentIndex(cbRodzaj->count() > 0 ? 0 : -1);
        meOpis->clear();
        edUchwalaOd->clear();
        dtpDataUchwalyOd->setDate(today);
        dtpOd->setDate(today);
        // Called directly because clear() on an already empty field emits no textChanged, and the
        // dates would keep their former enabled state.
        edUchwalaOdChange();
        cbPowod->setCurrentIndex(cbPowod->count() > 1 ? 1 : cbPowod->count() - 1);
        edNrUchwaly->clear();
        dtpDataUchwaly->setDate(today);
        // The first day of next month: 20 December 2023 gives 1 January 2024.
        dtpDataPrzyjecia->setDate(QDate(today.year(), today.month(), 1).addMonths(1));
        edNrUchwalyChange();
        edNrUchwalyWzn->clear();
        dtpDataUchwalyDo->setDate(today);
        dtpDo->setDate(today);
        chooseKind(ListOperation::Suspension);
        // An operation that is not stored can be neither run nor printed. chooseKind() leaves
        // bbExec alone while ExistingOperation is 0.
        bbExec->setEnabled(false);
        bbPrint->setEnabled(false);
        return;
    }
    showOperation(*stored);
    // What the window read and showed: a correction writes only what the clerk changes from here.
    m_read = *stored;
    // Read back from the controls, not copied from the stored operation, because the two can
    // differ: a missing presidium date shows as today, and the template path is trimmed. Comparing
    // controls with controls keeps such differences from counting as the clerk's changes.
    m_shown = operation();
}

// Puts an operation into the controls of its kind; the fields on the other tabs keep what they
// held. Used for the stored operation and, after a conflict, for the merged one.
void TfmListaOpAdd::showOperation(const ListOperation& op)
{
    // Raised here too because showStoredWithClerksChanges() calls this outside FormShow(). Without
    // the flag a stored end date of 15 March would become 31 March, and operation() would hand
    // back a date nobody chose.
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    edNazwa->setText(op.name);
    edSzablon->setText(op.templateFile);
    switch (op.kind) {
    case ListOperation::Suspension:
        edUchwalaOd->setText(op.resolution);
        setIfValid(dtpDataUchwalyOd, op.resolutionDate);
        setIfValid(dtpDataPrez, op.presidiumDate);
        setIfValid(dtpOd, op.date);
        meUwagi->setPlainText(op.text);
        break;
    case ListOperation::Admission:
        edNrUchwaly->setText(op.resolution);
        setIfValid(dtpDataUchwaly, op.resolutionDate);
        setIfValid(dtpDataPrez1, op.presidiumDate);
        setIfValid(dtpDataPrzyjecia, op.date);
        break;
    case ListOperation::Correspondence:
        meOpis->setPlainText(op.text);
        // The kind is a position in the list. With 4 entries, 3 selects the last and 4 selects
        // nothing.
        cbRodzaj->setCurrentIndex(op.correspondenceKind < cbRodzaj->count() ? op.correspondenceKind : -1);
        setIfValid(dtpData, op.date);
        break;
    default:
        edNrUchwalyWzn->setText(op.resolution);
        setIfValid(dtpDataUchwalyDo, op.resolutionDate);
        setIfValid(dtpDataPrez2, op.presidiumDate);
        setIfValid(dtpDo, op.date);
        break;
    }
    edUchwalaOdChange();
    edNrUchwalyChange();
    chooseKind(op.kind);
    bbExec->setEnabled(executionAllowed(op.kind));
    bbPrint->setEnabled(true);
}

int TfmListaOpAdd::chosenKind() const
{
    if (rbPrzyjecie->isChecked())
        return ListOperation::Admission;
    if (rbKoresp->isChecked())
        return ListOperation::Correspondence;
    if (rbWzn->isChecked())
        return ListOperation::Resumption;
    return ListOperation::Suspension;
}

// Keeps the checked button, the one visible tab and the state of bbExec in step. The kind must be
// 1 to 4, as kind - 1 is used as an index without a check: 3 checks rbKoresp and shows the third
// tab.
void TfmListaOpAdd::chooseKind(int kind)
{
    QRadioButton* radios[] = {rbZawiesz, rbPrzyjecie, rbKoresp, rbWzn};
    radios[kind - 1]->setChecked(true);
    for (int i = 0; i < 4; ++i)
        pcOperacje->setTabVisible(i, i == kind - 1);
    pcOperacje->setCurrentIndex(kind - 1);
    // A stored operation is carried out by a user whose rights allow its kind's writes.
    if (ExistingOperation != 0)
        bbExec->setEnabled(executionAllowed(kind));
}

// Without a mayExecute callback every kind is allowed. The button's state and bbExecClick() both
// rest on this test.
bool TfmListaOpAdd::executionAllowed(int kind) const
{
    return !m_context.mayExecute || m_context.mayExecute(kind);
}

// The resolution date and the start date can be edited only while a resolution number is given.
// Disabled editors keep their dates, and operation() still reads them.
void TfmListaOpAdd::edUchwalaOdChange()
{
    const bool numbered = !edUchwalaOd->text().isEmpty();
    dtpDataUchwalyOd->setEnabled(numbered);
    dtpOd->setEnabled(numbered);
}

void TfmListaOpAdd::edNrUchwalyChange()
{
    const bool numbered = !edNrUchwaly->text().isEmpty();
    dtpDataUchwaly->setEnabled(numbered);
    dtpDataPrzyjecia->setEnabled(numbered);
}

void TfmListaOpAdd::SpeedButton1Click()
{
    QFileDialog dialog(this, u"Szablon wydruku RTF"_s);
    dialog.setObjectName(u"dlgSzablon"_s);
    dialog.setNameFilters({u"Szablony RTF (*.rtf)"_s, u"Wszystkie pliki (*)"_s});
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (platform::ui().execDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edSzablon->setText(dialog.selectedFiles().first());
}

// Reads the chosen kind's controls into a new ListOperation. Fields that the kind does not use
// keep their defaults, so text typed on a tab that is now hidden is not carried over. Keep it in
// step with showOperation(): a field handled in only one of them would be lost or look changed.
ListOperation TfmListaOpAdd::operation() const
{
    ListOperation op;
    op.id = ExistingOperation;
    op.name = edNazwa->text();
    op.templateFile = edSzablon->text().trimmed();
    op.kind = chosenKind();
    switch (op.kind) {
    case ListOperation::Suspension:
        op.resolution = edUchwalaOd->text();
        op.resolutionDate = dtpDataUchwalyOd->date();
        op.presidiumDate = dtpDataPrez->date();
        op.date = dtpOd->date();
        op.text = meUwagi->toPlainText();
        break;
    case ListOperation::Admission:
        op.resolution = edNrUchwaly->text();
        op.resolutionDate = dtpDataUchwaly->date();
        op.presidiumDate = dtpDataPrez1->date();
        op.date = dtpDataPrzyjecia->date();
        break;
    case ListOperation::Correspondence:
        op.text = meOpis->toPlainText();
        // No selection (-1) is taken as position 0, the first kind.
        op.correspondenceKind = qMax(0, cbRodzaj->currentIndex());
        op.date = dtpData->date();
        break;
    default:
        op.resolution = edNrUchwalyWzn->text();
        op.resolutionDate = dtpDataUchwalyDo->date();
        op.presidiumDate = dtpDataPrez2->date();
        op.date = dtpDo->date();
        break;
    }
    return op;
}

// Saves inside one MultiRowWrite. A new operation is written whole; for a stored one
// SaveListOperationChanges() gets both snapshots beside the present controls, and its false result
// means that another desk changed or deleted the row.
void TfmListaOpAdd::bbListCreateClick()
{
    data::TdmFib& fib = *m_context.fib;
    platform::Transaction& t = fib.ibTransInsert();
    try {
        platform::MultiRowWrite unit(t, {});
        if (ExistingOperation == 0 || !m_read) {
            SaveListOperation(t, operation(), true);
        } else if (!SaveListOperationChanges(t, *m_read, m_shown, operation())) {
            unit.commit();
            showStoredWithClerksChanges();
            return;
        }
        unit.commit();
        if (m_read) {
            // Both snapshots move forward to the saved state. Left as they were, the next save
            // would compare with an outdated row and could take this window's own change for
            // another desk's.
            m_read = ReadListOperation(t, ExistingOperation);
            m_shown = operation();
        }
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    // Corrections skip this, because the callback announces a new operation to the main window.
    if (ExistingOperation == 0 && m_context.afterSave)
        m_context.afterSave();
}

// Another desk changed or deleted the operation since this window read it: nothing was written.
void TfmListaOpAdd::showStoredWithClerksChanges()
{
    // The clerk's entries are taken first, because showOperation() below overwrites the controls.
    const ListOperation now = operation();
    const std::optional<ListOperation> stored = ReadListOperation(m_context.fib->ibTrans(), ExistingOperation);
    if (!stored) {
        platform::ui().warning(QString::fromUtf8(platform::RowDeletedText));
        return;
    }
    // The old snapshots are copied before they are replaced; the merge needs them to tell which
    // fields the clerk changed.
    const ListOperation read = *m_read;
    showOperation(*stored);
    m_read = *stored;
    const ListOperation shown = m_shown;
    // Must be taken between the two showOperation() calls, while the controls hold the stored
    // state alone. Taken after the merge, it would include the clerk's changes, and the next save
    // would see nothing to write.
    m_shown = operation();
    // The merged operation is only shown; the clerk has to save again to store it.
    showOperation(WithClerksChanges(*stored, read, shown, now));
    platform::ui().warning(QString::fromUtf8(platform::dbtext::conflict));
}

// Runs the operation as the controls show it now, saved or not, for the members the search
// selects, then asks for the recomputations its kind needs.
void TfmListaOpAdd::bbExecClick()
{
    platform::UiService& ui = platform::ui();
    const ListOperation op = operation();
    if (!executionAllowed(op.kind)) {
        ui.warning(app::NoRightsText);
        return;
    }
    const platform::SqlStatement keys = m_context.selection ? m_context.selection() : platform::SqlStatement{};
    data::TdmFib& fib = *m_context.fib;
    if (!keys.sql.isEmpty()) {
        // The key query becomes a subquery and keeps its binds, so the count covers the same
        // selection that ExecuteListOperation() gets.
        const int count = fib.ibTrans()
                              .queryValue(platform::SqlStatement{u"select count(*) from ("_s + keys.sql + u") k"_s, keys.binds})
                              .toInt();
        if (count > 0 && ui.askYesNo(u"Czy napewno wykonać operację dla wszystkich rekordów z listy?"_s,
                                     platform::UiService::applicationTitle())) {
            FeeCheckContext fees{fib, fib.ibTransInsert(), m_context.fee, m_context.today, m_context.feeEntry};
            std::optional<app::TfmGuage::Run> run;
            if (m_context.guage)
                run.emplace(*m_context.guage, u"Wykonywanie operacji na liście\nProszę czekać..."_s, count);
            for (QPushButton* b : {bbListCreate, bbExec, bbPrint, bbClose})
                b->setEnabled(false);
            try {
                ExecuteListOperation(
                    fees, keys, op,
                    [this] {
                        if (m_context.guage)
                            m_context.guage->Step();
                    },
                    [&ui](const QString& number, const std::exception& e) { ui.plain(ListOperationFailure(number, e)); });
            } catch (const std::exception& e) {
                ui.error(platform::exceptionText(e));
            }
            for (QPushButton* b : {bbListCreate, bbExec, bbPrint, bbClose})
                b->setEnabled(true);
            // The loop above enabled bbExec regardless of rights, so they are applied once more.
            bbExec->setEnabled(executionAllowed(op.kind));
        }
    }
    // These run whatever happened above, also after a No or a failed run. A suspension or
    // resumption asks for both commands, an admission or a letter for RecalcLocalLimits alone.
    QStringList recomputations{u"RecalcLocalLimits"_s};
    if (op.kind == ListOperation::Suspension || op.kind == ListOperation::Resumption)
        recomputations << u"RecalcDebts"_s;
    for (const QString& command : recomputations) {
        // The try stands inside the loop so that one failed recomputation does not keep the next
        // from running.
        try {
            if (m_context.recompute)
                m_context.recompute(command);
        } catch (const platform::DbError& e) {
            ui.error(e.message());
        } catch (const std::exception& e) {
            ui.error(platform::exceptionText(e));
        }
    }
}

void TfmListaOpAdd::bbPrintClick()
{
    // The path comes from the field, so a template picked but not yet saved is used. A path of
    // spaces counts as none.
    const QString file = edSzablon->text().trimmed();
    if (file.isEmpty()) {
        platform::ui().plain(u"Nie podano szablonu wydruku RTF!"_s);
        return;
    }
    if (m_context.print)
        m_context.print(file);
}

namespace {

// The members and their details, in the order the templates name them.
const char* const ReportDatasets[] = {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTUprawnienia",
                                      "IBTWplaty", "IBTUbezp", "IBTDebts", "IBTSzkol", "IBTZawiesz", "IBTZasw"};

// Runs the main window's report engine over the datasets named above, in that order. Without a
// main report it does nothing, and an exception is shown to the user instead of reaching the
// caller.
void printOperation(data::TdmFib& fib, const QString& templateFile)
{
    reg::MainReportAccess* report = reg::mainReport();
    if (!report)
        return;
    try {
        reg::TemplateReportRun run(*report);
        report->engine().SetInFile(templateFile);
        report->setPlainReportMode(0);
        std::vector<platform::Dataset*> datasets;
        for (const char* name : ReportDatasets)
            datasets.push_back(&fib[QString::fromLatin1(name)]);
        const data::ReportDataSetList list(datasets);
        report->engine().ExecuteOpen(list.list(), 5);
        run.finish();
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
    }
}

// Opens the dialog for the main window's list-operation panel. It holds functions and not values,
// so each opening asks for its context and parent anew.
class ListOperationWindow : public reg::ListOperations {
public:
    ListOperationWindow(std::function<TfmListaOpAdd::Context()> context, std::function<QWidget*()> parent)
        : m_context(std::move(context)), m_parent(std::move(parent))
    {
    }
    // Mode 1 opens the current row of IBTZdefListy and does nothing if there is none; other modes
    // open a new operation with id 0.
    void showListaOpAdd(int mode) override
    {
        TfmListaOpAdd::Context c = m_context();
        if (!c.fib)
            return;
        int id = 0;
        if (mode == 1) {
            platform::Dataset& lists = (*c.fib)[u"IBTZdefListy"_s];
            if (!lists.isActive() || lists.isEmpty())
                return;
            id = lists.value(u"ID"_s).toInt();
        }
        TfmListaOpAdd dialog(std::move(c), m_parent ? m_parent() : nullptr);
        dialog.ExistingOperation = id;
        platform::ui().execDialog(dialog);
    }

private:
    std::function<TfmListaOpAdd::Context()> m_context;
    std::function<QWidget*()> m_parent;
};

} // namespace

// Supplies the selection, recomputation, rights, printing and gauge where the caller's context
// leaves them out; what the caller set is kept.
void RegisterListOperations(std::function<TfmListaOpAdd::Context()> context, std::function<QWidget*()> parent)
{
    // Static because setListOperations() receives a bare pointer, and the window must live on
    // after this function returns.
    static std::unique_ptr<ListOperationWindow> window;
    window = std::make_unique<ListOperationWindow>(
        [context] {
            TfmListaOpAdd::Context c = context();
            data::TdmFib* fib = c.fib;
            // Without a current query the statement is empty, and bbExecClick() then runs no
            // operation.
            if (!c.selection)
                c.selection = [] {
                    const reg::MemberListAccess& access = reg::memberListAccess();
                    return access.currentQuery ? access.currentQuery().memberKeysStatement() : platform::SqlStatement{};
                };
            if (!c.recompute)
                c.recompute = [](const QString& command) { reg::commandRegistry().run(command); };
            // An admission writes the members' data as "Uchwała przyjęcia" does; a resumption their
            // suspensions, as the group suspension does; the other kinds write nothing per member.
            if (!c.mayExecute)
                c.mayExecute = [](int kind) {
                    if (kind == ListOperation::Admission)
                        return reg::commandRegistry().permitted(u"mmiWorkersAkcClick"_s);
                    if (kind == ListOperation::Resumption)
                        return reg::commandRegistry().permitted(u"tbZawieszAddAllClick"_s);
                    return true;
                };
            if (!c.print && fib)
                c.print = [fib](const QString& file) { printOperation(*fib, file); };
            if (!c.guage)
                c.guage = app::instanceOf<app::TfmGuage>("fmGuage");
            return c;
        },
        std::move(parent));
    reg::setListOperations(window.get());
}

} // namespace member
