/*
 * Edits one person's card in three dataset rows: the person, the registered address and the
 * correspondence address. The constructor builds the boxes and binds most of them to columns, so
 * typed values reach the rows through the bindings. The birth date, the candidate tick, the TERYT
 * code and the country lists are not bound here; the first show fills them, and OK writes the
 * first three back to the person row. Boxes the clerk leaves are checked through the event filter,
 * and OK checks the card again before it stores. Every way out looks at m_stored, so the rows are
 * cancelled at most once and not after a successful store.
 */
#include "rub/TfmRubWorkersEdit.h"

#include "app/CheckDigits.h"
#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "data/TdmRub.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/TextLimits.h"
#include "platform/UiService.h"
#include "rub/CardWidgets.h"
#include "rub/PersonCard.h"
#include "rub/TerytPicker.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Key of the entry preselected in both country lists when the window first opens, and the country
// for which refusedBox() checks postcodes.
const int PolishCountryCode = 130;

// True while the row is open for changes. Code here that writes, compares or cancels outside the
// bindings asks this first, because a row in another state has no change to work on.
bool pendingWrite(const platform::Dataset& ds)
{
    return ds.state() == platform::Dataset::State::Edit || ds.state() == platform::Dataset::State::Insert;
}

} // namespace

// Keeps a reference to `dm`, so the data module must outlive the window. The widgets have Qt
// parents and are deleted with the dialog. Nothing is read from the person row here for the
// unbound controls; that waits for showEvent().
TfmRubWorkersEdit::TfmRubWorkersEdit(data::TdmRub& dm, DatasetByName localDictionaries, QStringList streetPrefixes,
                                     QWidget* parent)
    : QDialog(parent), m_dm(dm), m_binding(new platform::DataBinding(this))
{
    setObjectName(u("fmRubWorkersEdit"));
    setWindowTitle(u("Edycja karty osobowej"));
    platform::Dataset& person = *dm.RubRubers;

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    main->addLayout(top);
    auto* personal = new QGroupBox(u("Dane osobowe"), this);
    auto* pf = new QFormLayout(personal);
    auto boundEdit = [&](const char* name, const char* field, int maxLength, platform::Dataset& ds, QWidget* parent) {
        QLineEdit* e = card::edit(parent, u(name), maxLength);
        m_binding->bindEdit(e, ds, u(field), false);
        return e;
    };
    auto boundList = [&](const char* name, const char* field, const std::vector<std::pair<QString, QVariant>>& items,
                         platform::Dataset& ds, QWidget* parent) {
        QComboBox* c = card::combo(parent, u(name), false);
        m_binding->bindCombo(c, ds, u(field), items, false);
        return c;
    };
    // A town may be typed as well as picked, so the binding goes to the combo's line edit and
    // stores text, not a list key. QComboBox::lineEdit() is null for a combo that is not editable,
    // so the combo must be created editable.
    auto boundTown = [&](const char* name, const char* field, platform::Dataset& ds, QWidget* parent) {
        QComboBox* c = card::combo(parent, u(name), true, 40);
        m_binding->bindEdit(c->lineEdit(), ds, u(field), false);
        return c;
    };
    dbcbTytul = boundList("dbcbTytul", "TYTUL",
                          card::dictionaryItems(localDictionaries, u("DT_TYTUL"), u("KOD"), u("TYTUL"), false), person, personal);
    dbcbWykszt = boundList("dbcbWykszt", "WYKSZT",
                           card::dictionaryItems(localDictionaries, u("DT_WYKSZT"), u("ID"), u("WYKSZT"), false), person, personal);
    dbcbKier = boundList("dbcbKier", "KIER",
                         card::dictionaryItems(localDictionaries, u("DT_KIER"), u("ID"), u("KIERUNEK"), false), person, personal);
    dbeImie = boundEdit("dbeImie", "IMIONA", 30, person, personal);
    dbeNazwisko = boundEdit("dbeNazwisko", "NAZWISKO", 35, person, personal);
    dbeNRodowe = boundEdit("dbeNRodowe", "NRODOWE", 35, person, personal);
    dbeImieOjca = boundEdit("dbeImieOjca", "IMIEOJCA", 20, person, personal);
    // Not bound to DATAURODZENIA: showEvent() loads the value and bbOkClick() writes it only when
    // it differs, so an untouched date is not rewritten.
    dtpDataUrodzenia = new platform::OptionalDateEdit(personal, u("dtpDataUrodzenia"));
    bbBirthDay = card::button(personal, u("bbBirthDay"), u("<"), u("Utwórz PESEL z daty urodzenia"));
    bbPesel = card::button(personal, u("bbPesel"), u(">"), u("Utwórz datę urodzenia z numeru PESEL"));
    dbePesel = boundEdit("dbePesel", "PESEL", 11, person, personal);
    dbcbMiejsceUrodzenia = boundTown("dbcbMiejsceUrodzenia", "MIEJSCEURODZENIA", person, personal);
    dbeObywatelstwo = boundEdit("dbeObywatelstwo", "OBYWATELSTWO", 35, person, personal);
    dbeDataDodania = card::edit(personal, u("dbeDataDodania"), 0);
    m_binding->bindEdit(dbeDataDodania, person, u("DATADODANIA"), true);
    dbmeUwagi = new QPlainTextEdit(personal);
    dbmeUwagi->setObjectName(u("dbmeUwagi"));
    dbmeUwagi->setMaximumHeight(60);
    platform::LimitPlainTextLength(dbmeUwagi, 1500); // the column: a longer remark stored earlier stays whole
    m_binding->bindMemo(dbmeUwagi, person, u("UWAGI"), false);
    cbKandydat = new QCheckBox(u("Kandydat"), personal);
    cbKandydat->setObjectName(u("cbKandydat"));
    card::layOutPersonal(pf, {dbcbTytul, dbcbWykszt, dbcbKier, dbeImie, dbeNazwisko, dbeNRodowe, dbeImieOjca, dtpDataUrodzenia,
                                  bbBirthDay, bbPesel, dbePesel, dbcbMiejsceUrodzenia, dbeObywatelstwo, dbeDataDodania, dbmeUwagi,
                                  cbKandydat});
    top->addWidget(personal);

    std::vector<std::pair<QString, QVariant>> prefixes;
    for (const QString& prefix : streetPrefixes)
        prefixes.emplace_back(prefix, prefix);
    const auto countries = card::dictionaryItems(localDictionaries, u("DT_PANSTWO"), u("KOD"), u("PANSTWO"), false);
    auto* right = new QVBoxLayout;
    top->addLayout(right);
    // Builds one address box group for a column prefix. With `p` = "D" the postcode box is named
    // dbeDKod and bound to DKOD; with "K" it is dbeKKod and KKOD. The country list is the one
    // control left unbound: showEvent() sets it and refusedBox() reads it.
    auto addressGroup = [&](const char* caption, const QString& p, platform::Dataset& ds, card::AddressControls& a) {
        auto* g = new QGroupBox(u(caption), this);
        auto* f = new QFormLayout(g);
        // Returns the bytes by value. The constData() pointers taken from it below stay valid only
        // until the end of the full expression, so they must be used within the same call and not
        // kept in a variable.
        auto name = [&p](const char* pattern) { return QString::fromUtf8(pattern).arg(p).toUtf8(); };
        a.kod = boundEdit(name("dbe%1Kod").constData(), (p + u("KOD")).toUtf8().constData(), 6, ds, g);
        a.miasto = boundTown(name("dbcb%1Miasto").constData(), (p + u("MIASTO")).toUtf8().constData(), ds, g);
        a.pref = boundList(name("dbcb%1Pref").constData(), (p + u("ULICAPREFIX")).toUtf8().constData(), prefixes, ds, g);
        a.ulica = boundEdit(name("dbe%1Ulica").constData(), (p + u("ULICA")).toUtf8().constData(), 45, ds, g);
        a.panstwo = card::combo(g, QString::fromUtf8(name("cb%1Panstwo")), false);
        card::addItems(a.panstwo, countries);
        a.tel = boundEdit(name("dbe%1Tel").constData(), (p + u("TELEFON")).toUtf8().constData(), 30, ds, g);
        a.email = boundEdit(name("dbe%1Email").constData(), (p + u("EMAIL")).toUtf8().constData(), 50, ds, g);
        card::layOutAddress(f, a.kod, a.miasto, a.pref, a.ulica, a.panstwo, a.tel, a.email);
        right->addWidget(g);
    };
    addressGroup("Adres zameldowania", u("D"), *dm.RubDadr, d);
    cbKorespAddr = new QCheckBox(u("Adres do korespondencji taki sam jak zameldowania"), this);
    cbKorespAddr->setObjectName(u("cbKorespAddr"));
    right->addWidget(cbKorespAddr);
    addressGroup("Adres do korespondencji", u("K"), *dm.RubKadr, k);
    // The picker gets a callback instead of the town itself, so each call reads what the
    // registered town box holds at that moment.
    teryt = new TerytPicker(dm, [this] { return d.miasto->currentText(); }, this);
    right->addWidget(teryt->createGroup(this));
    edTeryt = teryt->edTeryt;

    auto* buttons = new QHBoxLayout;
    bbOk = card::button(this, u("bbOk"), u("OK"));
    bbOk->setDefault(true);
    bbCancel = card::button(this, u("bbCancel"), u("Anuluj"));
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    main->addLayout(buttons);

    connect(bbOk, &QPushButton::clicked, this, &TfmRubWorkersEdit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmRubWorkersEdit::bbCancelClick);
    connect(bbBirthDay, &QPushButton::clicked, this, &TfmRubWorkersEdit::bbBirthDayClick);
    connect(bbPesel, &QPushButton::clicked, this, &TfmRubWorkersEdit::bbPeselClick);
    // clicked, unlike toggled, is not emitted when code changes the tick with setChecked(), so the
    // address is copied only on a click.
    connect(cbKorespAddr, &QCheckBox::clicked, this, &TfmRubWorkersEdit::cbKorespAddrClick);
    // Must come after the address groups and the TERYT group are built, as the pointers are set
    // there. edTeryt is watched for mouse clicks, the other five for losing the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{d.kod, dbePesel, d.email, k.email, d.miasto, edTeryt})
        w->installEventFilter(this);
}

TfmRubWorkersEdit::~TfmRubWorkersEdit() = default;

// Fills the unbound controls on the first show only. A later show event of the same window must
// not load the stored values again, as that would overwrite what the clerk has changed and not yet
// stored.
void TfmRubWorkersEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    dbcbTytul->setFocus();
    platform::Dataset& person = *m_dm.RubRubers;
    // The stored birth date, whatever day it is, even outside the usual range; none leaves the picker
    // empty, and so the column, unless the clerk sets one.
    dtpDataUrodzenia->setDateRange(card::earliestBirthDate(), card::latestBirthDate());
    dtpDataUrodzenia->setValue(person.date(u("DATAURODZENIA")));
    card::selectByKey(d.panstwo, PolishCountryCode);
    card::selectByKey(k.panstwo, PolishCountryCode);
    // Only RSTAN 9 shows as ticked. Other values show as unticked, and bbOkClick() takes care to
    // keep them.
    cbKandydat->setChecked(person.integer(u("RSTAN")) == 9);
    const QString stored = person.text(u("TERYT"));
    edTeryt->setText(stored);
    // A stored code is restored as it is; only a person without one gets a lookup by the
    // registered town.
    platform::runReported([this, &stored] {
        if (stored.isEmpty())
            teryt->LookupTerytByTown();
        else
            teryt->RestoreTerytFromCode(stored);
    }, objectName());
}

void TfmRubWorkersEdit::dbcbDMiastoExit()
{
    platform::runReported([this] { teryt->LookupTerytByTown(); }, objectName());
}

// Turns leaving a box into the matching check or lookup. The event is only observed: the result
// comes from the base class, so the box still handles its own focus and mouse events.
bool TfmRubWorkersEdit::eventFilter(QObject* watched, QEvent* event)
{
    // A box the clerk leaves within the window; the focus a message box or a popup takes for a
    // while (the warnings below among them) leaves nothing.
    const auto leaves = [event] {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    };
    // leaves() has to stay last, because its cast to QFocusEvent holds only once the type is known
    // to be FocusOut. The visibility test keeps focus lost while the window is hidden from
    // starting a check.
    if (event->type() == QEvent::FocusOut && isVisible() && leaves()) {
        // Checked once the focus has settled, so that a refocus does not fight the move; OK drops a
        // check still waiting, as it checks the card itself.
        const auto later = [this](std::function<void()> check) {
            // The round is copied when the check is queued. If it was 0 and OK raises the counter
            // to 1 before the timer fires, 0 and 1 differ and the check is dropped. Passing `this`
            // as the timer's context also drops the call if the dialog is destroyed first.
            QTimer::singleShot(0, this, [this, check, round = m_leaveRound] {
                if (round == m_leaveRound)
                    check();
            });
        };
        if (watched == d.kod)
            later([this] { dbeDKodExit(); });
        else if (watched == dbePesel)
            later([this] { dbePeselExit(); });
        else if (watched == d.email || watched == k.email) {
            auto* edit = static_cast<QLineEdit*>(watched);
            later([this, edit] { emailExit(edit); });
        } else if (watched == d.miasto)
            dbcbDMiastoExit();
    } else if (event->type() == QEvent::MouseButtonPress && watched == edTeryt) {
        // A click on the code repeats the lookup with the current town, without waiting for the
        // town box to lose the focus.
        dbcbDMiastoExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfmRubWorkersEdit::dbeDKodExit()
{
    // The box has the focus again when OK has just refused its postcode and said so.
    if (app::IsPostcodeValid(d.kod->text()) || d.kod->hasFocus())
        return;
    // The focus goes back before the message opens. The focus the message then takes has the
    // active-window reason, which the event filter ignores, so the warning does not queue another
    // check.
    d.kod->setFocus();
    platform::ui().warning(PostcodeWarningText());
}

// Only warns and leaves the focus where the clerk moved it, unlike the postcode and e-mail checks.
// A text under 11 characters, an empty one included, is warned of without asking IsPeselValid().
// No warning comes if the box has the focus again.
void TfmRubWorkersEdit::dbePeselExit()
{
    const QString pesel = dbePesel->text().trimmed();
    if ((pesel.size() < 11 || !app::IsPeselValid(pesel)) && !dbePesel->hasFocus())
        platform::ui().warning(PeselWarningText());
}

// Serves both e-mail boxes; the caller passes the one that was left. An empty address is accepted,
// as it is in refusedBox().
void TfmRubWorkersEdit::emailExit(QLineEdit* edit)
{
    // The box has the focus again when OK has just refused its address and said so.
    if (edit->text().isEmpty() || app::IsEmailValid(edit->text()) || edit->hasFocus())
        return;
    edit->setFocus();
    platform::ui().warning(EmailWarningText());
}

// Replaces the whole PESEL text with the part made from the birth date, so digits typed earlier
// after it are lost. The column is set explicitly as well, so the row holds the new text at once.
// An empty date changes nothing.
void TfmRubWorkersEdit::bbBirthDayClick()
{
    if (dtpDataUrodzenia->isEmpty())
        return;
    dbePesel->setFocus();
    dbePesel->setText(app::PeselDatePart(dtpDataUrodzenia->date()));
    m_dm.RubRubers->setValue(u("PESEL"), dbePesel->text());
}

// A PESEL that gives no valid date leaves the picker as it was. The new date reaches the row only
// with OK.
void TfmRubWorkersEdit::bbPeselClick()
{
    const QDate date = app::PeselBirthDate(dbePesel->text());
    if (date.isValid())
        dtpDataUrodzenia->setDate(date);
}

// Copies once, at the moment of ticking: DKOD goes to KKOD, DMIASTO to KMIASTO and so on. Later
// changes to the registered address do not follow, and unticking leaves the copied values in
// place. Both rows must be open for changes, or nothing is copied.
void TfmRubWorkersEdit::cbKorespAddrClick()
{
    if (!cbKorespAddr->isChecked())
        return;
    platform::Dataset& from = *m_dm.RubDadr;
    platform::Dataset& to = *m_dm.RubKadr;
    if (!pendingWrite(from) || !pendingWrite(to))
        return;
    for (const char* field : {"KOD", "MIASTO", "ULICAPREFIX", "ULICA", "TELEFON", "EMAIL"})
        to.setValue(u("K") + u(field), from.value(u("D") + u(field)));
}

// Returns the first refused box in a fixed order: PESEL, registered postcode, correspondence
// postcode, registered e-mail, correspondence e-mail. bbOkClick() picks its message by comparing
// the returned pointer, so a new kind of box here needs a message there too.
QLineEdit* TfmRubWorkersEdit::refusedBox() const
{
    // What the clerk typed over: a value stored so earlier and left as it was is saved as it is.
    const auto changedTo = [](const platform::Dataset& ds, const QString& field, const std::function<bool(const QString&)>& bad) {
        // Compares the row's current text with the value from before the edit. A stored "00950"
        // left alone passes whatever its form; changed to "0095" it differs and goes on to the
        // test in `bad`.
        const QString text = ds.text(field);
        return pendingWrite(ds) && text != ds.oldValue(field).toString() && bad(text);
    };
    if (changedTo(*m_dm.RubRubers, u("PESEL"), [](const QString& text) { return app::PartlyTyped(text, 11); }))
        return dbePesel;
    // Both postcodes of a home-country address, held to the form the leave check warns of (NN-NNN);
    // no country chosen is the home country.
    const auto badPostcode = [](const QString& text) { return !app::NoPostcode(text) && !app::IsPostcodeValid(text); };
    const std::pair<const card::AddressControls*, std::pair<platform::Dataset*, const char*>> addresses[] = {
        {&d, {m_dm.RubDadr, "DKOD"}}, {&k, {m_dm.RubKadr, "KKOD"}}};
    for (const auto& [a, column] : addresses) {
        const bool home = a->panstwo->currentIndex() < 0 || a->panstwo->currentData().toInt() == PolishCountryCode;
        if (home && changedTo(*column.first, u(column.second), badPostcode))
            return a->kod;
    }
    // An e-mail address the clerk typed that the box's own check calls wrong.
    const auto badEmail = [](const QString& text) { return !text.isEmpty() && !app::IsEmailValid(text); };
    const std::pair<QLineEdit*, std::pair<platform::Dataset*, const char*>> emails[] = {
        {d.email, {m_dm.RubDadr, "DEMAIL"}}, {k.email, {m_dm.RubKadr, "KEMAIL"}}};
    for (const auto& [box, column] : emails)
        if (changedTo(*column.first, u(column.second), badEmail))
            return box;
    return nullptr;
}

// Takes the texts from the boxes, not from the rows, so completeness is judged by what the clerk
// sees on the screen.
CardTexts TfmRubWorkersEdit::cardTexts() const
{
    return {dbeImie->text(), dbeNazwisko->text(), dbeObywatelstwo->text(), d.kod->text(), d.miasto->currentText(),
            k.kod->text(), k.miasto->currentText(), true};
}

// An empty ErrorText means complete: the rule returns no value then, and the text of an earlier
// failure is cleared.
bool TfmRubWorkersEdit::IsCardPartComplete(int part)
{
    ErrorText = rub::IsCardPartComplete(cardTexts(), part).value_or(QString());
    return ErrorText.isEmpty();
}

// Checks completeness first, then the form of changed values, then writes the unbound controls and
// stores. Each refusal or failure returns with the window open and m_stored still false, so a
// later Cancel still cancels the rows.
void TfmRubWorkersEdit::bbOkClick()
{
    // Raised before any message can open, since a message box runs its own event loop, in which a
    // queued leave check would otherwise fire and warn a second time.
    ++m_leaveRound;
    if (const auto incomplete = FirstIncompleteCardPart(cardTexts())) {
        ErrorText = *incomplete;
        platform::ui().warning(u("Niekompletne dane!\n") + ErrorText);
        return;
    }
    if (QLineEdit* partial = refusedBox()) {
        platform::ui().warning(partial == dbePesel                        ? PeselWarningText()
                               : partial == d.email || partial == k.email ? EmailWarningText()
                                                                          : PostcodeWarningText());
        partial->setFocus();
        return;
    }
    platform::Dataset& person = *m_dm.RubRubers;
    try {
        // A PESEL that another card holds is stored: only a new card is refused for it, so a card
        // that already shares its PESEL stays editable.
        if (pendingWrite(person)) {
            if (dtpDataUrodzenia->value() != person.date(u("DATAURODZENIA")))
                person.setValue(u("DATAURODZENIA"), dtpDataUrodzenia->storedValue());
            // A cleared code is stored as null, not as empty text. The comparison before it leaves
            // the column alone when the code has not changed.
            if (edTeryt->text() != person.text(u("TERYT")))
                person.setValue(u("TERYT"), edTeryt->text().isEmpty() ? QVariant() : QVariant(edTeryt->text()));
            // The tick moves RSTAN only between null or 0 and 9. Ticked with null or 0 it becomes
            // 9, unticked with 9 it becomes 0; a value such as 5 stays 5 either way, so another
            // state is not lost by saving the card.
            const QVariant rstan = person.value(u("RSTAN"));
            if (cbKandydat->isChecked() && (rstan.isNull() || rstan.toInt() == 0))
                person.setValue(u("RSTAN"), 9);
            else if (!cbKandydat->isChecked() && rstan.toInt() == 9)
                person.setValue(u("RSTAN"), 0);
        }
        // Must follow the assignments above, or the birth date, the code and the candidate state
        // would miss the store.
        StoreCardRows(m_dm);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().warning(e.Message());
        return;
    } catch (const platform::DbError& e) {
        // A text too long or a number out of range is told as what it is.
        platform::ui().error(e.kind() == platform::DbErrorKind::BadValue ? e.message()
                                                                          : u("Proszę poczekać, trwa synchronizacja baz!"));
        return;
    } catch (const std::exception&) {
        platform::ui().error(u("Proszę poczekać, trwa synchronizacja baz!"));
        return;
    }
    // Set before accept(), so that a close event caused by closing the window does not cancel rows
    // already stored.
    m_stored = true;
    accept();
}

// Undoes the edit and puts the persons list back on the same person. The two keys are read first,
// because after cancel and refresh the current row may be another one. The addresses are cancelled
// before the person, and a row not open for changes is skipped.
void TfmRubWorkersEdit::cancelRows()
{
    platform::Dataset& person = *m_dm.RubRubers;
    const QVariant rwId = person.value(u("RW_ID"));
    const QVariant roId = person.value(u("RO_ID"));
    for (platform::Dataset* ds : {m_dm.RubKadr, m_dm.RubDadr, m_dm.RubRubers})
        if (ds->isActive() && pendingWrite(*ds))
            ds->cancel();
    if (person.isActive()) {
        person.refresh();
        person.locate(u("RW_ID;RO_ID"), {rwId, roId});
    }
}

void TfmRubWorkersEdit::bbCancelClick()
{
    reject();
}

// Cancel and the Esc key both come through here. The flag is set before the base call, so a close
// event that follows finds nothing left to cancel.
void TfmRubWorkersEdit::reject()
{
    if (!m_stored)
        cancelRows();
    m_stored = true; // cancelled once
    QDialog::reject();
}

// Handles closing by the window frame. QDialog::closeEvent() may itself call reject(), so the flag
// is set first and the rows are not cancelled and refreshed twice.
void TfmRubWorkersEdit::closeEvent(QCloseEvent* event)
{
    if (!m_stored) {
        cancelRows();
        m_stored = true;
    }
    QDialog::closeEvent(event);
}

} // namespace rub
