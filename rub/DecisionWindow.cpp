/*
 * Shows one decision about a person, a qualification or a penalty depending on the kind, and
 * stores it together with the legal acts it rests on. In edit mode FormShow fills the controls
 * from the current row and rememberShown keeps a snapshot of them; changedColumns and basisChange
 * later compare the controls with that snapshot to find what the clerk changed. OK runs
 * sharedChecks and then writeDecision, which writes the decision and its basis rows as one unit.
 * When that meets another desk's change, showAfterConflict reads the stored state again, takes a
 * new snapshot and lays the clerk's changes over it for another OK. The person comes from
 * lookUpPerson, which must have set RwId before a decision can be stored.
 */
#include "rub/DecisionWindow.h"

#include "app/Application.h"
#include "app/CheckDigits.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/StoredRow.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"
#include "rub/TfmRubWorkersAdd.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace rub {

namespace {

// Decodes the literal as UTF-8, so the Polish letters in the window's texts do not depend on the
// system's code page.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Only a text of length zero becomes NULL; blanks are not trimmed, so a field holding one space is
// stored as that space.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, int maxLength)
{
    // QLineEdit applies the maximum to setText as well as to typing, so a longer stored value is
    // shown cut to it. The snapshot is read back from the controls, so such a cut does not count
    // as a change by the clerk.
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// The register's default person cards: the windows of the application object.
bool openPersonAddCard(const QString& pesel)
{
    // The card is fetched by name and may be missing or not be a dialog; the cast then gives null
    // and the caller hears that nobody was added.
    auto* card = qobject_cast<QDialog*>(app::Application::instance().recreate(u("fmRubWorkersAdd")));
    if (!card)
        return false;
    // The call goes by name through the meta-object, so SetPesel must stay a slot or invokable
    // method of the card, with a single QString parameter. It has to run before the dialog opens,
    // because execDialog returns only when the card is done.
    QMetaObject::invokeMethod(card, "SetPesel", Q_ARG(QString, pesel));
    platform::ui().execDialog(*card);
    auto* add = qobject_cast<TfmRubWorkersAdd*>(card);
    return add && add->PersonAdded == 1;
}

void openPersonEditCard()
{
    if (auto* card = qobject_cast<QDialog*>(app::Application::instance().recreate(u("fmRubWorkersEdit"))))
        platform::ui().execDialog(*card);
}

// True while the dataset holds a row not yet posted. It tells showPersonCard's clean-up what to
// cancel, and keeps writeDecision from calling edit on a row that is already being edited.
bool pending(const platform::Dataset& ds)
{
    return ds.state() == platform::Dataset::State::Edit || ds.state() == platform::Dataset::State::Insert;
}

} // namespace

// Builds the controls and fills the lookup lists, but shows no decision yet; that waits for
// FormShow at the first show. The two card hooks start with the register's own windows and are
// tested before each call, so either can be replaced or emptied.
DecisionWindow::DecisionWindow(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, Kind kind,
                               bool editing, QWidget* parent)
    : QDialog(parent)
    , addPersonCard(openPersonAddCard)
    , editPersonCard(openPersonEditCard)
    , m_dm(dm)
    , m_local(std::move(localDictionaries))
    , m_session(session)
    , m_kind(kind)
    , m_editing(editing)
{
    resize(900, 640);
    // Some controls carry a different object name in each mode, for example "edNrDec" when adding
    // and "dbedNrDec" when editing. Anything that finds them by object name has to know the mode.
    auto name = [editing](const char* add, const char* edit) { return u(editing ? edit : add); };

    auto* identification = new QGroupBox(u("Identyfikacja decyzji"), this);
    auto* idForm = new QFormLayout(identification);
    edNrDec = lineEdit(identification, name("edNrDec", "dbedNrDec"), 30);
    // The issuing organ and its place are disabled boxes: the clerk cannot choose them, and key()
    // takes their value from the property set by setKey rather than from the list.
    cbOrganWyd = lookupBox("cbOrganWyd", true);
    cbMiejsceWyd = lookupBox("cbMiejsceWyd", true);
    dtpDataWyd = new platform::OptionalDateEdit(identification, u("dtpDataWyd"));
    idForm->addRow(u("Nr ewid."), edNrDec);
    idForm->addRow(u("Organ wydający:"), cbOrganWyd);
    idForm->addRow(u("Miejsce wyd."), cbMiejsceWyd);
    idForm->addRow(u("Data wyd."), dtpDataWyd);

    auto* basis = new QGroupBox(u("Podstawa prawna"), this);
    auto* basisLayout = new QGridLayout(basis);
    dtpStanPrawny = new platform::OptionalDateEdit(basis, u("dtpStanPrawny"));
    bbPodstPrawna = new QPushButton(u("Podstawa"), basis);
    bbPodstPrawna->setObjectName(u("bbPodstPrawna"));
    lbPodstPrawna = new QListWidget(basis);
    lbPodstPrawna->setObjectName(u("lbPodstPrawna"));
    basisLayout->addWidget(new QLabel(u("Data wszczęcia postępowania:"), basis), 0, 0);
    basisLayout->addWidget(dtpStanPrawny, 0, 1);
    basisLayout->addWidget(bbPodstPrawna, 0, 2);
    basisLayout->addWidget(new QLabel(u("Akty prawne:"), basis), 1, 0, Qt::AlignTop);
    basisLayout->addWidget(lbPodstPrawna, 1, 1, 1, 2);

    auto* description =
        new QGroupBox(kind == Kind::Qualification ? u("Opis uprawnień") : u("Opis kary"), this);
    m_description = new QFormLayout(description);
    cbStatus = lookupBox("cbStatus", false);
    edUwagi = lineEdit(description, name("edUwagi", "dbedUwagi"), 1500);
    m_description->addRow(u("Status:"), cbStatus);
    m_description->addRow(u("Uwagi:"), edUwagi);

    auto* registration = new QGroupBox(u("Rejestracja decyzji"), this);
    auto* regForm = new QFormLayout(registration);
    edNrKanc = lineEdit(registration, name("edNrKanc", "dbedNrKanc"), 30);
    edPozycjaRej = lineEdit(registration, name("edPozycjaRej", "dbedPozRej"), 10);
    dtpDataWpisu = new platform::OptionalDateEdit(registration, u("dtpDataWpisu"));
    regForm->addRow(u("Nr sygnatury"), edNrKanc);
    regForm->addRow(u("Poz. rejestru"), edPozycjaRej);
    regForm->addRow(u("Data wpisu"), dtpDataWpisu);

    auto* person = new QGroupBox(u("Dane osobowe"), this);
    auto* personForm = new QFormLayout(person);
    edPesel = lineEdit(person, u("edPesel"), 11);
    // The person of a stored decision cannot be changed here; writeDecision accordingly writes
    // RW_ID and RO_ID only for a new row.
    edPesel->setReadOnly(editing);
    bbOsoba = new QPushButton(u("Karta osobowa"), person);
    bbOsoba->setObjectName(u("bbOsoba"));
    auto* peselRow = new QHBoxLayout;
    peselRow->addWidget(edPesel);
    peselRow->addWidget(bbOsoba);
    laNazwisko = new QLabel(u("(brak danych)"), person);
    laNazwisko->setObjectName(u("laNazwisko"));
    laAdres = new QLabel(u("(brak danych)"), person);
    laAdres->setObjectName(u("laAdres"));
    personForm->addRow(u("PESEL:"), peselRow);
    personForm->addRow(QString(), laNazwisko);
    personForm->addRow(QString(), laAdres);

    bbOk = new QPushButton(u("OK"), this);
    bbOk->setObjectName(u("bbOk"));
    bbCancel = new QPushButton(u("Anuluj"), this);
    bbCancel->setObjectName(u("bbCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(identification, 0, 0);
    grid->addWidget(registration, 0, 1);
    grid->addWidget(basis, 1, 0, 1, 2);
    grid->addWidget(description, 2, 0);
    grid->addWidget(person, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The lists must be filled before FormShow runs, because setKey looks for the key among the
    // entries and would select nothing in an empty box.
    fillBox(cbOrganWyd, u("DT_ORGAN"), u("NAZWA"));
    fillBox(cbMiejsceWyd, u("DT_ORGAN"), u("MIEJSCE"));
    fillBox(cbStatus, kind == Kind::Qualification ? u("DtUprStatus") : u("DtKaraStatus"), u("STATUS"));

    connect(bbOsoba, &QPushButton::clicked, this, &DecisionWindow::bbOsobaClick);
    connect(bbPodstPrawna, &QPushButton::clicked, this, &DecisionWindow::bbPodstPrawnaClick);
    connect(bbOk, &QPushButton::clicked, this, &DecisionWindow::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &DecisionWindow::bbCancelClick);
    // textEdited is emitted for the user's typing only, not for setText, so SetPesel and FormShow
    // can fill the field without starting a lookup.
    connect(edPesel, &QLineEdit::textEdited, this, &DecisionWindow::edPeselKeyUp);
}

QComboBox* DecisionWindow::lookupBox(const char* name, bool readOnly)
{
    auto* box = new QComboBox(this);
    box->setObjectName(u(name));
    box->setEnabled(!readOnly);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    return box;
}

// Searches the data module first and the local dictionaries second. A dataset found in neither
// leaves the box empty, and a database error is reported without stopping the window from opening.
void DecisionWindow::fillBox(QComboBox* box, const QString& dataset, const QString& textField)
{
    platform::Dataset* ds = m_dm.find(dataset);
    if (!ds && m_local)
        ds = m_local(dataset);
    if (!ds)
        return;
    try {
        if (!ds->isActive())
            ds->open();
        // All rows have to be fetched before the loop, since rowCount bounds it and an unfetched
        // entry could not be selected.
        ds->fetchAll();
        const int keyColumn = ds->fieldIndex(u("ID"));
        const int textColumn = ds->fieldIndex(textField);
        for (int row = 0; row < ds->rowCount(); ++row)
            box->addItem(ds->valueAt(row, textColumn).toString(), ds->valueAt(row, keyColumn));
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    // QComboBox selects the first entry by itself when an empty box receives one. Without this
    // reset that entry would look like a choice and be stored as one.
    box->setCurrentIndex(-1);
}

// A disabled box answers with the key given to setKey even when its list has no such entry, so an
// unlisted organ is not lost on saving. An enabled box answers with the selected entry, or null
// when nothing is selected.
QVariant DecisionWindow::key(const QComboBox* box)
{
    if (!box->isEnabled())
        return box->property("key");
    return box->currentIndex() >= 0 ? box->currentData() : QVariant();
}

void DecisionWindow::setKey(QComboBox* box, const QVariant& key)
{
    // The key is kept in the property besides being searched in the list. With key 5 missing from
    // the list, findData gives -1 and the box looks empty: a disabled box still yields 5, an
    // enabled one yields null. The snapshot holds that same null, so the clerk is not taken to
    // have changed it.
    box->setProperty("key", key.isNull() ? QVariant() : QVariant(key.toInt()));
    box->setCurrentIndex(key.isNull() ? -1 : box->findData(key.toInt()));
}

platform::Dataset& DecisionWindow::decisions() const
{
    // The kind must select matching datasets here and in legalBasis: RubUpraw goes with
    // RubUprawPodstawa and the link ID_UPRAW, RubKary with RubKaryPodstawa and ID_KARA.
    return m_kind == Kind::Qualification ? *m_dm.RubUpraw : *m_dm.RubKary;
}

platform::Dataset& DecisionWindow::legalBasis() const
{
    return m_kind == Kind::Qualification ? *m_dm.RubUprawPodstawa : *m_dm.RubKaryPodstawa;
}

void DecisionWindow::SetPesel(const QString& pesel)
{
    // Meant to be called before the window is shown: FormShow then looks the person up when
    // adding. When editing a row, FormShow replaces this text with the row's own PESEL.
    edPesel->setText(pesel);
}

void DecisionWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can receive further show events, for instance after being hidden. Running FormShow
    // again would overwrite what the clerk has typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// In QDialog accept(), reject() and closing the window all end in done(), so this one place covers
// every way out.
void DecisionWindow::done(int result)
{
    // However the window goes, the next one does not open a card at once.
    RememberedPesel.clear();
    QDialog::done(result);
}

void DecisionWindow::FormShow()
{
    RwId.clear();
    RoId.clear();
    if (!m_editing) {
        // The own chamber issues the decision.
        QVariant organ;
        // The locate call also moves the dataset to the row it finds. When it finds none, the row
        // the dataset already stands on is used instead, if there is one; without an active
        // dictionary the organ stays null and both boxes are empty.
        if (platform::Dataset* organs = m_local ? m_local(u("DT_ORGAN")) : nullptr; organs && organs->isActive()) {
            if (organs->locate(u("RELV_ID_"), {m_session.system.RELV_ID_}) || organs->currentRow() >= 0)
                organ = organs->value(u("ID"));
        }
        setKey(cbOrganWyd, organ);
        setKey(cbMiejsceWyd, organ);
        for (platform::OptionalDateEdit* d : {dtpStanPrawny, dtpDataWyd, dtpDataWpisu})
            d->setValue(m_session.WorkDate);
        // The two status keys come from different dictionaries, DtUprStatus and DtKaraStatus, with
        // which the constructor filled the box according to the kind.
        setKey(cbStatus, m_kind == Kind::Qualification ? 1 : 7);
        // A PESEL handed over through SetPesel is looked up at once. An empty field is skipped,
        // because lookUpPerson would greet the clerk with a warning.
        if (!edPesel->text().trimmed().isEmpty())
            lookUpPerson();
        return;
    }
    const platform::Dataset& row = decisions();
    if (!row.isActive() || row.currentRow() < 0)
        return;
    // The order matters: rememberShown reads the controls, so the row must be on them first. A
    // snapshot taken earlier would make every filled column look changed by the clerk.
    showRow([&row](const QString& column) { return row.value(column); });
    showStoredBasis();
    rememberShown();
    RwId = row.text(u("RW_ID"));
    RoId = row.text(u("RO_ID"));
    edPesel->setText(row.text(u("PESEL")));
    lookUpPerson();
    // Set only after the lookup: lookUpPerson opens the person's card when the PESEL equals the
    // remembered one, which should not happen on opening the window. From here on the person
    // button does open it.
    RememberedPesel = edPesel->text();
}

// Takes its values through a function from column name to value, so the same code shows the stored
// row and, after a conflict, a mixture of stored and typed values.
void DecisionWindow::showRow(const ColumnSource& row)
{
    edNrDec->setText(row(u("NRDEC")).toString());
    edNrKanc->setText(row(u("NRKANC")).toString());
    edPozycjaRej->setText(row(u("POZREJ")).toString());
    edUwagi->setText(row(u("UWAGI")).toString());
    setKey(cbOrganWyd, row(u("ORGAN_ID")));
    setKey(cbMiejsceWyd, row(u("MIEJSWYD_ID")));
    setKey(cbStatus, row(u("STATUS_ID")));
    const QVariant issued = row(u("DATAWYD"));
    const QVariant proceedings = row(u("STAN_PRAWNY"));
    dtpDataWyd->setValue(issued.toDate());
    // An empty proceedings date is shown as the date of issue: with DATAWYD 2020-03-05 and
    // STAN_PRAWNY null, both fields show 2020-03-05. The snapshot contains this substitute too, so
    // changedColumns does not report it, and writeDecision needs its own test to store it.
    dtpStanPrawny->setValue(proceedings.isNull() ? issued.toDate() : proceedings.toDate());
    dtpDataWpisu->setValue(row(u("DATAWPIS")).toDate());
    showKindColumns(row);
}

void DecisionWindow::showStoredBasis()
{
    // The list is cleared first, so a basis that cannot be opened leaves it empty after the
    // message instead of showing acts from an earlier state.
    lbPodstPrawna->clear();
    platform::Dataset& basis = legalBasis();
    try {
        if (!basis.isActive())
            basis.open();
        basis.flushPendingReread();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
    if (basis.isActive()) {
        const int text = basis.fieldIndex(u("TEXT_SHORT"));
        const int act = basis.fieldIndex(u("ID_AKT"));
        for (int i = 0; i < basis.rowCount(); ++i) {
            auto* item = new QListWidgetItem(basis.valueAt(i, text).toString(), lbPodstPrawna);
            // The act's number travels with the item. Comparing, writing and merging the list all
            // rely on it, and the text serves only for display.
            item->setData(Qt::UserRole, basis.valueAt(i, act));
        }
    }
}

// The snapshot is read back through formColumns rather than from the row, so whatever the controls
// do to a value affects both sides of the later comparison equally. For the basis the row's own ID
// is kept beside the act, because writeBasisChange deletes by that ID.
void DecisionWindow::rememberShown()
{
    const platform::Dataset& row = decisions();
    m_shownId = row.value(u("ID"));
    m_shownColumns.clear();
    for (auto& [column, value] : formColumns())
        m_shownColumns[column] = value;
    m_shownBasis.clear();
    const platform::Dataset& basis = legalBasis();
    if (basis.isActive()) {
        const int key = basis.fieldIndex(u("ID"));
        const int act = basis.fieldIndex(u("ID_AKT"));
        for (int i = 0; i < basis.rowCount(); ++i)
            m_shownBasis.emplace_back(basis.valueAt(i, key), basis.valueAt(i, act).toInt());
    }
}

// The one source of the values to store, used for the snapshot, for the comparison and for
// writing, so a column added here or in kindColumns takes part in all three. A position that is
// not a number would become 0 here; sharedChecks refuses it before anything is written.
DecisionWindow::ColumnValues DecisionWindow::formColumns() const
{
    const QString position = edPozycjaRej->text().trimmed();
    ColumnValues columns{
        {u("NRDEC"), edNrDec->text()},
        {u("DATAWYD"), dtpDataWyd->storedValue()},
        {u("MIEJSWYD_ID"), key(cbMiejsceWyd)},
        {u("ORGAN_ID"), key(cbOrganWyd)},
        {u("STATUS_ID"), key(cbStatus)},
        {u("UWAGI"), textOrNull(edUwagi->text())},
        {u("NRKANC"), textOrNull(edNrKanc->text())},
        {u("POZREJ"), position.isEmpty() ? QVariant() : QVariant(position.toInt())},
        {u("DATAWPIS"), dtpDataWpisu->storedValue()},
        {u("STAN_PRAWNY"), dtpStanPrawny->storedValue()},
    };
    kindColumns(columns);
    return columns;
}

// Gives the new value of each column that differs from the snapshot. A column the snapshot does
// not hold counts as changed, so a missing entry leads to a write rather than to a silently
// dropped value.
std::map<QString, QVariant> DecisionWindow::changedColumns() const
{
    std::map<QString, QVariant> changed;
    for (auto& [column, value] : formColumns()) {
        const auto shown = m_shownColumns.find(column);
        if (shown == m_shownColumns.end() || !platform::sameFieldValue(value, shown->second))
            changed[column] = value;
    }
    return changed;
}

DecisionWindow::BasisChange DecisionWindow::basisChange() const
{
    // The list as shown against the list now, act by act (an act may stand twice).
    BasisChange change;
    // Each act in the list crosses off one equal act from this copy. With 5, 5, 8 shown and 5, 8,
    // 9 in the list now, the 5 and the 8 are crossed off, 9 is added, and the remaining 5 is
    // removed. The list's order plays no part.
    std::vector<std::pair<QVariant, int>> kept = m_shownBasis;
    for (int i = 0; i < lbPodstPrawna->count(); ++i) {
        const QListWidgetItem* item = lbPodstPrawna->item(i);
        const int act = item->data(Qt::UserRole).toInt();
        const auto shown = std::find_if(kept.begin(), kept.end(), [act](const auto& row) { return row.second == act; });
        if (shown != kept.end())
            kept.erase(shown);
        else
            change.added.push_back({item->text(), act});
    }
    change.removed = std::move(kept);
    return change;
}

// The clerk's removals and additions only: a basis another desk added stays. A row to remove that
// another desk removed or changed, or an act to add that another desk added, is a conflict.
void DecisionWindow::writeBasisChange(platform::Dataset& basis, const QVariant& id)
{
    const bool qualification = m_kind == Kind::Qualification;
    const QString table = qualification ? u("rub_upraw_podstawa") : u("rub_kara_podstawa");
    const QString link = qualification ? u("ID_UPRAW") : u("ID_KARA");
    // Deletes and counts run in the transaction that also carries the decision's update, so a
    // conflict found here undoes the decision's change as well.
    platform::Transaction& tx = decisions().updateTransaction();
    auto conflict = [] {
        platform::DbErrorInfo info;
        info.message = QString::fromUtf8(platform::dbtext::conflict);
        return platform::DbConflict(info);
    };
    const BasisChange change = basisChange();
    for (const auto& [rowKey, act] : change.removed) {
        // The link and the act stand in the condition beside the row's ID, so a row that another
        // desk has pointed at a different act matches nothing. The count is then 0 and the whole
        // write is given up.
        const int deleted = tx.exec(platform::SqlStatement::text(u("delete from ") + table + u(" where id = "))
                                        .bind(rowKey)
                                        .append(u(" and ") + link + u(" = "))
                                        .bind(id)
                                        .append(u(" and id_akt = "))
                                        .bind(act));
        if (deleted != 1)
            throw conflict();
    }
    // Grouped by act, because the same act may be added more than once and the stored rows are
    // compared once per act.
    std::map<int, int> added;
    for (const BasisItem& act : change.added)
        ++added[act.id];
    for (const auto& [act, count] : added) {
        // Before this clerk's rows: as many as the window shows less those it adds.
        int expected = -count;
        // If the window lists act 5 three times and the clerk added one of them, expected goes
        // from -1 to 2. Two stored rows are right; three mean another desk added one, and one
        // means another desk took one away.
        for (int i = 0; i < lbPodstPrawna->count(); ++i)
            expected += lbPodstPrawna->item(i)->data(Qt::UserRole).toInt() == act ? 1 : 0;
        const int stored = tx.queryValue(platform::SqlStatement::text(u("select count(*) from ") + table + u(" where ")
                                                                      + link + u(" = "))
                                             .bind(id)
                                             .append(u(" and id_akt = "))
                                             .bind(act))
                               .toInt();
        if (stored != expected)
            throw conflict();
    }
    // Rows are inserted only after every added act has been counted, so none of the clerk's own
    // rows can be among those counted.
    for (const BasisItem& act : change.added) {
        basis.append();
        basis.setValue(link, id);
        basis.setValue(u("ID_AKT"), act.id);
        basis.post();
    }
}

bool DecisionWindow::decisionIsGone()
{
    const platform::Dataset& row = decisions();
    // After a refresh the dataset may stand on a different row. Comparing the ID with the one
    // shown keeps the clerk's changes from landing on another decision.
    if (!row.isActive() || row.currentRow() < 0 || !platform::sameFieldValue(row.value(u("ID")), m_shownId))
        return true;
    const QString table = m_kind == Kind::Qualification ? u("rub_upraw") : u("rub_kara");
    // The database is asked as well, because the dataset may still hold a row that another desk
    // has withdrawn. A row whose VALID is no longer '1' counts as gone just like a deleted one.
    return m_dm.ibdGalmo()
               .transaction(u("ibTrans"))
               .queryValue(platform::SqlStatement::text(u("select count(*) from ") + table + u(" where valid = '1' and id = "))
                               .bind(m_shownId))
               .toInt()
        == 0;
}

void DecisionWindow::showAfterConflict()
{
    // What this clerk changed, against what the window showed before.
    const std::map<QString, QVariant> clerk = changedColumns();
    // The changes and the old snapshot are copied before anything is shown again. showRow,
    // showStoredBasis and rememberShown below overwrite the controls and the snapshot from which
    // they are worked out.
    const BasisChange change = basisChange();
    const std::map<QString, QVariant> shownBefore = m_shownColumns;

    // The failed unit has rolled back and read the rows again.
    platform::Dataset& row = decisions();
    try {
        if (row.isActive() && row.state() == platform::Dataset::State::Browse)
            row.refreshCurrentRow();
        platform::Dataset& basis = legalBasis();
        if (basis.isActive())
            basis.refresh();
        if (decisionIsGone()) {
            platform::ui().warning(QString::fromUtf8(platform::RowDeletedText));
            reject();
            return;
        }
    } catch (const platform::DbError& e) {
        // Nothing has been shown anew at this point, so the clerk's entries and the old snapshot
        // stay as they were and OK can be tried again.
        platform::ui().error(e.message());
        return;
    }
    // The stored state is shown and remembered on its own first, and the clerk's changes follow.
    // The snapshot must hold the stored values, or the next OK would find no difference and write
    // none of those changes.
    showRow([&row](const QString& column) { return row.value(column); });
    showStoredBasis();
    rememberShown();
    // This clerk's changes over the row as it now stands, where the other desk left the column as
    // the window showed it; a column both desks changed shows the other desk's value, so that the
    // clerk sees it before the next OK stores anything over it.
    showRow([&](const QString& column) {
        const auto typed = clerk.find(column);
        if (typed == clerk.end())
            return row.value(column);
        const auto before = shownBefore.find(column);
        const auto now = m_shownColumns.find(column);
        // Say the window showed status 1 and the clerk chose 3. If the row still has 1, the box
        // shows 3 again; if another desk has stored 2, it shows 2 and the clerk has to choose once
        // more.
        const bool otherDeskChanged = before != shownBefore.end() && now != m_shownColumns.end()
            && !platform::sameFieldValue(before->second, now->second);
        return otherDeskChanged ? row.value(column) : typed->second;
    });
    for (const auto& removed : change.removed) {
        // One item goes for each removed row, hence the break: an act listed twice loses only one
        // entry. If the other desk has already removed it, the loop finds nothing. takeItem hands
        // the item over to the caller, so it must be deleted here.
        for (int i = 0; i < lbPodstPrawna->count(); ++i) {
            if (lbPodstPrawna->item(i)->data(Qt::UserRole).toInt() == removed.second) {
                delete lbPodstPrawna->takeItem(i);
                break;
            }
        }
    }
    // An act another desk has added meanwhile is not added twice.
    for (const BasisItem& act : change.added) {
        // m_shownBasis was renewed by rememberShown above, so this tests against the rows stored
        // now, not those the window first showed.
        const bool stored = std::any_of(m_shownBasis.begin(), m_shownBasis.end(),
                                        [&act](const auto& shown) { return shown.second == act.id; });
        if (stored)
            continue;
        auto* item = new QListWidgetItem(act.text, lbPodstPrawna);
        item->setData(Qt::UserRole, act.id);
    }
    platform::ui().warning(QString::fromUtf8(platform::dbtext::conflict));
}

// --- the person

void DecisionWindow::bbOsobaClick()
{
    lookUpPerson();
}

void DecisionWindow::edPeselKeyUp()
{
    // The field takes at most 11 characters, so the lookup starts with the last one typed. Shorter
    // texts pass silently, whereas the button would answer them with a warning.
    if (!m_editing && edPesel->text().size() > 10 && RwId.isEmpty())
        lookUpPerson();
}

void DecisionWindow::lookUpPerson()
{
    const QString pesel = edPesel->text().trimmed();
    if (pesel.isEmpty()) {
        platform::ui().warning(u("Wpisz nr PESEL!"));
        return;
    }
    // The length is tested first, so the check-digit routine is not called with a shorter text.
    if (pesel.size() < 11 || !app::IsPeselValid(pesel)) {
        platform::ui().warning(u("Niepoprawny nr PESEL!"));
        return;
    }
    platform::Transaction& reads = m_dm.ibdGalmo().transaction(u("ibTrans"));
    try {
        // Asking again for the PESEL found last opens that person's card. This comes before the
        // queries, so a name or address corrected in the card is already the one shown afterwards.
        if (pesel == RememberedPesel)
            showPersonCard(pesel);
        QVariant rwId, roId;
        QString names;
        {
            // The inner block ends this query before the add card can open or the address is read.
            platform::Query rows(reads, platform::SqlStatement::text(u("select rw_id, ro_id, imiona, nazwisko from rub_rubers where pesel = "))
                                            .bind(pesel));
            if (rows.next()) {
                rwId = rows.value(0);
                roId = rows.value(1);
                names = rows.value(2).toString() + u(" ") + rows.value(3).toString();
            }
        }
        if (rwId.isNull()) {
            // The kind is tested last, so the add card opens for both kinds, but only a
            // qualification looks the new person up at once. The call repeats only when the card
            // reports an addition.
            if (!m_editing && addPersonCard && addPersonCard(edPesel->text()) && m_kind == Kind::Qualification)
                lookUpPerson();
            return;
        }
        laNazwisko->setText(names);
        RwId = rwId.toString();
        RoId = roId.toString();
        RememberedPesel = pesel;
        QString town, street;
        platform::Query address(reads, platform::SqlStatement::text(u("select dmiasto, dulica from rub_dadr where rw_id = "))
                                           .bind(rwId)
                                           .append(u(" and ro_id = "))
                                           .bind(roId));
        if (address.next()) {
            town = address.value(0).toString();
            street = address.value(1).toString();
        }
        laAdres->setText(town + u(", ") + street);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void DecisionWindow::showPersonCard(const QString& pesel)
{
    platform::Dataset& persons = *m_dm.RubRubers;
    // The persons dataset shows the one card while it is open, and its own rows again afterwards.
    struct Restore {
        data::TdmRub& dm;
        // The members are initialised in the order they are declared: the statement and the active
        // state are saved first, and the person's keys rely on wasActive. Keep that order when
        // adding a member.
        platform::SqlStatement select = dm.RubRubers->selectStatement();
        bool wasActive = dm.RubRubers->isActive();
        QVariant rwId = wasActive && dm.RubRubers->currentRow() >= 0 ? dm.RubRubers->value(u("RW_ID")) : QVariant();
        QVariant roId = wasActive && dm.RubRubers->currentRow() >= 0 ? dm.RubRubers->value(u("RO_ID")) : QVariant();
        ~Restore()
        {
            // The destructor runs on every way out of showPersonCard, including the early return
            // and an exception. Errors are caught here because an exception leaving a destructor
            // would end the program.
            try {
                // Rows the card left unposted are cancelled before the dataset is closed and given
                // its former statement, so a card that was abandoned leaves no half-edited row
                // behind.
                for (platform::Dataset* ds : {dm.RubDadr, dm.RubKadr, dm.RubRubers})
                    if (ds->isActive() && pending(*ds))
                        ds->cancel();
                platform::Dataset& persons = *dm.RubRubers;
                persons.close();
                persons.setSelect(select);
                if (wasActive) {
                    persons.open();
                    if (!rwId.isNull())
                        persons.locate(u("RW_ID;RO_ID"), {rwId, roId});
                }
            } catch (const platform::DbError& e) {
                platform::ui().error(e.message());
            }
        }
    } restore{m_dm};
    persons.close();
    persons.setSelect(platform::SqlStatement::text(u("select * from rub_rubers where pesel=")).bind(pesel).append(u(" ")));
    persons.open();
    for (platform::Dataset* address : {m_dm.RubDadr, m_dm.RubKadr}) {
        if (!address->isActive())
            address->open();
        address->flushPendingReread();
    }
    // With no such person the card is not opened; the saved dataset is still put back on return.
    if (persons.isEmpty())
        return;
    persons.edit();
    // The card opens with the person and both addresses already in edit. A missing address gets a
    // new row, which the clean-up cancels if it is still unposted when the card closes.
    for (platform::Dataset* address : {m_dm.RubDadr, m_dm.RubKadr}) {
        if (address->isEmpty())
            address->append();
        else
            address->edit();
    }
    if (editPersonCard)
        editPersonCard();
}

// --- the legal basis

LegalBasisValues DecisionWindow::basisValues() const
{
    LegalBasisValues v;
    v.proceedingsDate = dtpStanPrawny->value();
    // Only a new decision passes on its date of issue; when editing, decisionDate keeps its
    // default.
    if (!m_editing)
        v.decisionDate = dtpDataWyd->value();
    return v;
}

void DecisionWindow::takeBasis(const LegalBasisValues& values)
{
    // Only the acts are taken over here; the dates in the window stay as they are.
    setLegalBasis(values.acts);
}

void DecisionWindow::setLegalBasis(const std::vector<BasisItem>& acts)
{
    // The whole list is replaced. When editing this costs nothing, since basisChange matches acts
    // by number and leaves the rows of acts chosen again untouched.
    lbPodstPrawna->clear();
    for (const BasisItem& act : acts) {
        auto* item = new QListWidgetItem(act.text, lbPodstPrawna);
        item->setData(Qt::UserRole, act.id);
    }
}

void DecisionWindow::bbPodstPrawnaClick()
{
    if (dtpStanPrawny->isEmpty()) {
        platform::ui().warning(u("Nie podano daty wszczęcia postępowania!"));
        return;
    }
    TfmRubUprawAkty picker(m_dm.ibdGalmo().transaction(u("ibTrans")), this);
    picker.SetActType(m_kind == Kind::Qualification ? 1 : 3);
    picker.SetEditMode(m_editing ? 1 : 0);
    picker.setValues(basisValues());
    platform::ui().execDialog(picker);
    // When the picker closes without a choice, the list stays as it was.
    if (picker.chosen())
        takeBasis(*picker.chosen());
}

// --- OK

bool DecisionWindow::numberIsTaken(const QString& number)
{
    const platform::Dialect dialect = m_dm.ibdGalmo().dialect();
    platform::SqlStatement sql = platform::SqlStatement::text(u("select count(*) from rub_upraw where nrdec = ")).append(dialect.textValue(number));
    // The decision being edited is left out, or it would collide with its own number on every
    // save. VALID is not part of the query, so a number also counts as taken by a row that is no
    // longer valid.
    if (m_editing)
        sql.append(u(" and id <> ")).bind(decisions().value(u("ID")));
    return m_dm.ibdGalmo().transaction(u("ibTrans")).queryValue(sql).toInt() > 0;
}

bool DecisionWindow::sharedChecks()
{
    const QString number = edNrDec->text();
    auto refuse = [](const char* text) {
        platform::ui().warning(u(text));
        return false;
    };
    const bool noNumber = number.trimmed().isEmpty();
    const bool noBasis = lbPodstPrawna->count() == 0;
    const bool noPerson = RwId.isEmpty();
    const QString position = edPozycjaRej->text().trimmed();
    bool positionIsNumber = true;
    // An empty position is allowed and stored as NULL. toInt also fails on numbers outside the int
    // range, so 9999999999, which fits the field's ten characters, is refused like a text with
    // letters.
    if (!position.isEmpty())
        position.toInt(&positionIsNumber);
    const bool qualification = m_kind == Kind::Qualification;

    // The order of the tests decides which message appears when several things are missing, and it
    // differs between editing a qualification and the other cases.
    if (qualification && m_editing) {
        if (noBasis)
            return refuse("Nie wybrano żadnej podstawy prawnej!");
        if (noPerson)
            return refuse("Nie wybrano osoby!");
        if (noNumber)
            return refuse("Nie podano numeru decyzji!");
    } else {
        if (noNumber)
            return refuse("Nie podano numeru decyzji!");
        if (noBasis)
            return refuse("Nie wybrano żadnej podstawy prawnej!");
        if (noPerson)
            return refuse("Nie wybrano osoby!");
        if (!kindChecks())
            return false;
    }
    // A penalty's position is refused as its integer column refuses it: as a failed addition.
    if (!positionIsNumber)
        return refuse(qualification ? "Numer pozycji rejestru powinien być liczbą całkowitą!" : "Błąd dodawania kary!");
    // The query comes last, when the entries themselves have passed. If it fails, OK is refused,
    // since the number could not be compared.
    if (qualification) {
        try {
            if (numberIsTaken(number)) {
                platform::ui().warning(u("Uprawnienia o nr decyzji ") + number + u(" już istnieją!"));
                return false;
            }
        } catch (const platform::DbError& e) {
            platform::ui().error(e.message());
            return false;
        }
    }
    return true;
}

void DecisionWindow::bbOkClick()
{
    if (!sharedChecks())
        return;
    if (m_editing && (!decisions().isActive() || decisions().currentRow() < 0)) {
        accept();
        return;
    }
    // Handlers are tried in order, so the two specific ones stand before std::exception. Each of
    // them returns without accept(), which keeps the window open with the clerk's entries.
    try {
        writeDecision();
    } catch (const platform::DbConflict&) {
        showAfterConflict();
        return;
    } catch (const app::ExSynchroDB& e) {
        platform::ui().warning(e.Message());
        return;
    } catch (const std::exception& e) {
        platform::ui().error(m_kind == Kind::Qualification ? u("Błąd dodawania uprawnień budowlanych!") : u("Błąd dodawania kary!"));
        return;
    }
    accept();
}

void DecisionWindow::writeDecision()
{
    platform::Dataset& row = decisions();
    platform::Dataset& basis = legalBasis();
    if (!row.isActive())
        row.open();
    if (!basis.isActive())
        basis.open();
    basis.flushPendingReread();
    // Thrown as a conflict so that bbOkClick calls showAfterConflict, which finds the decision
    // gone, says so and closes the window.
    if (m_editing && decisionIsGone())
        throw platform::DbConflict({});
    // The decision and its basis stand or fall together: an exception from any step below skips
    // the commit, and the unit rolls back.
    platform::MultiRowWrite write(row.updateTransaction(), {&row, &basis});
    if (m_editing) {
        if (!pending(row))
            row.edit();
        // Only what this clerk changed: the update still finds the row as the window read it in
        // every column it writes, so another desk's correction meanwhile is a conflict, not lost.
        const std::map<QString, QVariant> changed = changedColumns();
        for (auto& [column, value] : formColumns()) {
            // A proceedings date shown in place of an empty one is stored; a penalty's function is 0.
            const bool standIn = column == u("STAN_PRAWNY") && row.isNull(column) && !value.isNull();
            if (changed.count(column) || standIn || column == u("FUNKCJA_ID"))
                row.setValue(column, value);
        }
        row.post();
        writeBasisChange(basis, row.value(u("ID")));
    } else {
        row.append();
        row.setValue(u("RW_ID"), RwId.toInt());
        row.setValue(u("RO_ID"), RoId);
        row.setValue(u("VALID"), u("1"));
        for (auto& [column, value] : formColumns())
            row.setValue(column, value);
        // The decision is posted before its basis rows, because they need its ID for their link
        // column.
        row.post();
        const QVariant id = row.value(u("ID"));
        const QString link = m_kind == Kind::Qualification ? u("ID_UPRAW") : u("ID_KARA");
        for (int i = 0; i < lbPodstPrawna->count(); ++i) {
            basis.append();
            basis.setValue(link, id);
            basis.setValue(u("ID_AKT"), lbPodstPrawna->item(i)->data(Qt::UserRole));
            basis.post();
        }
    }
    write.commit();
    // By now the decision is stored, so a failed refresh is only reported. Passed on, the
    // exception would reach bbOkClick as a failed write, and the clerk would be told to expect a
    // decision that had not been saved.
    try {
        basis.refresh();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void DecisionWindow::bbCancelClick()
{
    reject();
}

} // namespace rub
