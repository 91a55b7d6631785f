/*
 * Collects a new person's card and stores it through AddPerson. The data is typed or comes from
 * the members' database: a whole PESEL makes mePeselChange look for the member, and bbFetchClick
 * copies the member's row and two addresses into the fields. The first showing puts in defaults
 * unless a member was fetched before it. eventFilter reacts to fields being left, tying the birth
 * date to the PESEL and the town to the TERYT lookup. bbOkClick checks the PESEL, then the parts
 * of the card, and only then saves; PersonAdded holds the outcome.
 */
#include "rub/TfmRubWorkersAdd.h"

#include "app/CheckDigits.h"
#include "app/Settings.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/TextLimits.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"
#include "rub/CardWidgets.h"
#include "rub/PersonCard.h"
#include "rub/TerytPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The first row of a select with bound values, by column name; empty when there is none.
QVariantMap firstRow(platform::Transaction& transaction, const QString& sql, const platform::SqlParams& params)
{
    platform::Statement statement;
    statement.setSql(sql);
    // Each parameter the statement asks for is looked up by name regardless of case; a name that
    // is not in params is bound as a null value.
    statement.exec(transaction, [&params](const QString& name) {
        for (const auto& [key, value] : params)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return QVariant();
    }, true);
    QVariantMap row;
    QSqlQuery& q = statement.query();
    if (q.next()) {
        const QSqlRecord r = q.record();
        // The keys are stored in upper case, so callers have to ask for "IMIONA" and not "imiona".
        // A column that is missing from the map reads as an empty text.
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toUpper(), platform::fromDriverDateTime(q.value(i)));
    }
    statement.finish();
    return row;
}

QLineEdit* edit(QWidget* parent, const char* name, int maxLength)
{
    return card::edit(parent, u(name), maxLength);
}

QComboBox* combo(QWidget* parent, const char* name, bool editable, int maxLength = 0)
{
    return card::combo(parent, u(name), editable, maxLength);
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr)
{
    return card::button(parent, u(name), u(caption), hint ? u(hint) : QString());
}

using card::selectByKey;

// The match is exact and case-sensitive. A text that is not in the list is written into an
// editable box, such as the town, while a fixed list, such as the street prefix, keeps its
// selection.
void selectByText(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(text);
}

// The KOD from DT_PANSTWO that clearCard selects in both address groups.
const int PolishCountryCode = 130;

} // namespace

TfmRubWorkersAdd::TfmRubWorkersAdd(data::TdmRub& dm, DatasetByName localDictionaries, QStringList streetPrefixes,
                                   QWidget* parent)
    : QDialog(parent), m_dm(dm), m_dictionaries(std::move(localDictionaries))
{
    setObjectName(u("fmRubWorkersAdd"));
    setWindowTitle(u("Dodawanie karty osobowej"));

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    main->addLayout(top);

    auto* personal = new QGroupBox(u("Dane osobowe"), this);
    auto* pf = new QFormLayout(personal);
    cbTytul = combo(personal, "cbTytul", false);
    cbWykszt = combo(personal, "cbWykszt", false);
    dbcbKier = combo(personal, "dbcbKier", false);
    leImie = edit(personal, "leImie", 30);
    leNazwisko = edit(personal, "leNazwisko", 35);
    leNrodowe = edit(personal, "leNrodowe", 35);
    leImieOjca = edit(personal, "leImieOjca", 20);
    dtpDataUrodzenia = new platform::DateEdit(personal);
    dtpDataUrodzenia->setObjectName(u("dtpDataUrodzenia"));
    mePesel = edit(personal, "mePesel", 11);
    // Under this mask "0" allows a digit without demanding it and "_" stands for an empty place.
    // text() leaves the empty places out, so the handlers look for "_" in displayText to tell a
    // partial number from a whole one.
    mePesel->setInputMask(u("00000000000;_"));
    bbBirthDay = button(personal, "bbBirthDay", "<", "Utwórz PESEL z daty urodzenia");
    bbPesel = button(personal, "bbPesel", ">", "Utwórz datę urodzenia z numeru PESEL");
    cbMiejsceUrodzenia = combo(personal, "cbMiejsceUrodzenia", true, 40);
    leObywatelstwo = edit(personal, "leObywatelstwo", 35);
    dtpDataDodania = new platform::DateEdit(personal);
    dtpDataDodania->setObjectName(u("dtpDataDodania"));
    // Shown only: FormShow puts today's date in, and bbOkClick does not pass it on.
    dtpDataDodania->setEnabled(false);
    meUwagi = new QPlainTextEdit(personal);
    meUwagi->setObjectName(u("meUwagi"));
    meUwagi->setMaximumHeight(60);
    platform::LimitPlainTextLength(meUwagi, 254);
    cbKandydat = new QCheckBox(u("Kandydat"), personal);
    cbKandydat->setObjectName(u("cbKandydat"));
    card::layOutPersonal(pf, {cbTytul, cbWykszt, dbcbKier, leImie, leNazwisko, leNrodowe, leImieOjca, dtpDataUrodzenia, bbBirthDay,
                                  bbPesel, mePesel, cbMiejsceUrodzenia, leObywatelstwo, dtpDataDodania, meUwagi, cbKandydat});
    top->addWidget(personal);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    // Builds one address group and fills the given set of controls, so both addresses get the same
    // fields. The letter goes into each object name: "me%1Kod" with 'D' gives meDKod, with 'K'
    // meKKod. name returns a temporary byte array that lives to the end of the whole call, so its
    // constData may be used as an argument but must not be kept.
    auto addressGroup = [&](const char* caption, const char p, card::AddressControls& a) {
        auto* g = new QGroupBox(u(caption), this);
        auto* f = new QFormLayout(g);
        const QString prefix(p);
        auto name = [&prefix](const char* pattern) { return QString::fromUtf8(pattern).arg(prefix).toUtf8(); };
        a.kod = edit(g, name("me%1Kod").constData(), 6);
        a.kod->setInputMask(u("00-000;_"));
        a.miasto = combo(g, name("cb%1Miasto").constData(), true, 40);
        a.pref = combo(g, name("cb%1Pref").constData(), false);
        a.pref->addItems(streetPrefixes);
        a.ulica = edit(g, name("ed%1Ulica").constData(), 45);
        a.panstwo = combo(g, name("cb%1Panstwo").constData(), false);
        a.tel = edit(g, name("le%1Tel").constData(), 22);
        a.email = edit(g, name("le%1Email").constData(), 50);
        card::layOutAddress(f, a.kod, a.miasto, a.pref, a.ulica, a.panstwo, a.tel, a.email);
        right->addWidget(g);
    };
    addressGroup("Adres zameldowania", 'D', d);
    cbKorespAddr = new QCheckBox(u("Adres do korespondencji taki sam jak zameldowania"), this);
    cbKorespAddr->setObjectName(u("cbKorespAddr"));
    right->addWidget(cbKorespAddr);
    addressGroup("Adres do korespondencji", 'K', k);

    // The picker gets a function and not a text, so it sees the town as it stands at each lookup.
    // The registered address group has to exist before that function is called.
    teryt = new TerytPicker(dm, [this] { return d.miasto->currentText(); }, this);
    right->addWidget(teryt->createGroup(this));
    edTeryt = teryt->edTeryt;

    auto* buttons = new QHBoxLayout;
    bbFetch = button(this, "bbFetch", "Pobierz dane");
    bbFetch->setVisible(false);
    bbOk = button(this, "bbOk", "OK");
    bbOk->setDefault(true);
    bbCancel = button(this, "bbCancel", "Anuluj");
    buttons->addWidget(bbFetch);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    main->addLayout(buttons);

    // The fields the card cannot do without.
    const QColor info = palette().color(QPalette::ToolTipBase);
    for (QWidget* w : std::initializer_list<QWidget*>{cbTytul, cbWykszt, leImie, leNazwisko, dtpDataUrodzenia, mePesel,
                                                      cbMiejsceUrodzenia, leObywatelstwo, dtpDataDodania, d.kod,
                                                      d.miasto, k.kod, k.miasto}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, info);
        w->setPalette(p);
    }

    fillDictionary(cbTytul, u("DT_TYTUL"), u("KOD"), u("TYTUL"), true);
    fillDictionary(cbWykszt, u("DT_WYKSZT"), u("ID"), u("WYKSZT"), true);
    fillDictionary(dbcbKier, u("DT_KIER"), u("ID"), u("KIERUNEK"), false);
    fillDictionary(d.panstwo, u("DT_PANSTWO"), u("KOD"), u("PANSTWO"), false);
    fillDictionary(k.panstwo, u("DT_PANSTWO"), u("KOD"), u("PANSTWO"), false);
    // Education starts without a choice, and bbOkClick then sends a null value unless the clerk
    // picks an item or a member is fetched.
    cbWykszt->setCurrentIndex(-1);

    connect(bbOk, &QPushButton::clicked, this, &TfmRubWorkersAdd::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmRubWorkersAdd::bbCancelClick);
    connect(bbBirthDay, &QPushButton::clicked, this, &TfmRubWorkersAdd::bbBirthDayClick);
    connect(bbPesel, &QPushButton::clicked, this, &TfmRubWorkersAdd::bbPeselClick);
    connect(cbKorespAddr, &QCheckBox::clicked, this, &TfmRubWorkersAdd::cbKorespAddrClick);
    connect(bbFetch, &QPushButton::clicked, this, &TfmRubWorkersAdd::bbFetchClick);
    // Connected after the mask is set, so building the window starts no search for a member.
    connect(mePesel, &QLineEdit::textChanged, this, &TfmRubWorkersAdd::mePeselChange);
    for (QObject* o : std::initializer_list<QObject*>{mePesel, dtpDataUrodzenia, d.kod, d.miasto, edTeryt, teryt->cbTerytWoj})
        o->installEventFilter(this);
}

// Each item carries its key as data, which is what bbOkClick stores; the text is only shown.
void TfmRubWorkersAdd::fillDictionary(QComboBox* box, const QString& dataset, const QString& keyField,
                                      const QString& textField, bool skipNotApplicable)
{
    card::addItems(box, card::dictionaryItems(m_dictionaries, dataset, keyField, textField, skipNotApplicable));
}

// Runs at each change of the field, also when SetPesel or bbBirthDayClick sets it, so anything but
// a full number has to be turned away before the query. A found member shows bbFetch, so the data
// can still be copied after the question was answered with "no".
void TfmRubWorkersAdd::mePeselChange()
{
    const QString pesel = mePesel->text().trimmed();
    if (pesel.size() != 11 || mePesel->displayText().contains(QLatin1Char('_')))
        return;
    m_memberId = m_dm.ibdGalmo().transaction(u("ibTrans")).queryValue(
        u("select first 1 wrk_id from workers where pesel = :P"), {{u("P"), pesel}});
    bbFetch->setVisible(m_memberId.isValid());
    if (m_memberId.isValid()
        && platform::ui().askYesNo(u("Osoba o numerze PESEL ") + pesel + u(" już istnieje w bazie członków!\nCzy pobrać jej dane?")))
        bbFetchClick();
}

// Reached from the button and from the question in mePeselChange. The card is left untouched when
// the member's row is missing. The PESEL field is not written, so fetching does not start another
// search.
void TfmRubWorkersAdd::bbFetchClick()
{
    if (!m_memberId.isValid())
        return;
    platform::WaitCursor wait;
    platform::Transaction& t = m_dm.ibdGalmo().transaction(u("ibTrans"));
    const platform::SqlParams id{{u("W"), m_memberId}};
    const QVariantMap worker = firstRow(t, u("select * from workers where wrk_id = :W"), id);
    if (worker.isEmpty())
        return;
    // The member's row is not used for the title, the education or the field of study; they go to
    // fixed positions, and an empty list gets no selection.
    cbTytul->setCurrentIndex(cbTytul->count() > 0 ? 0 : -1);
    cbWykszt->setCurrentIndex(cbWykszt->count() > 0 ? 0 : -1);
    selectByKey(dbcbKier, 0);
    leImie->setText(worker.value(u("IMIONA")).toString());
    leNazwisko->setText(worker.value(u("NAZWISKO")).toString());
    leNrodowe->setText(worker.value(u("NRODOWE")).toString());
    const QDate born = worker.value(u("DATAURODZENIA")).toDate();
    if (born.isValid()) {
        // A member's birth date is kept even outside the usual range of the picker.
        dtpDataUrodzenia->setDateRange(std::min(born, dtpDataUrodzenia->minimumDate()),
                                       std::max(born, dtpDataUrodzenia->maximumDate()));
        dtpDataUrodzenia->setDate(born);
    }
    cbMiejsceUrodzenia->setEditText(worker.value(u("MIEJSCEURODZENIA")).toString());
    leObywatelstwo->setText(worker.value(u("OBYWATELSTWO")).toString());
    // Both address tables are read through the same column names. A member without a row in one of
    // them gets empty texts in that group.
    const std::pair<const char*, card::AddressControls*> addresses[] = {{"dadr", &d}, {"kadr", &k}};
    for (const auto& [table, a] : addresses) {
        const QVariantMap row = firstRow(t, u("select * from %1 where wrk_id = :W").arg(u(table)), id);
        a->kod->setText(row.value(u("KOD")).toString());
        a->miasto->setEditText(row.value(u("POCZTA")).toString());
        selectByText(a->pref, row.value(u("ULICAPREFIX")).toString());
        a->ulica->setText(row.value(u("ULICA")).toString());
        a->email->setText(row.value(u("EMAIL")).toString());
        a->tel->setText(row.value(u("TELEFON")).toString());
        selectByKey(a->panstwo, row.value(u("PANSTWO")));
    }
    // Tells FormShow not to wipe the card. This matters when SetPesel is called before the first
    // showing and the clerk agrees to fetch.
    MemberDataFetched = 1;
}

// setText may already ask about a known member and fetch the data, all before the window is shown.
// The flag makes clearCard keep the number; an empty text sets no such protection.
void TfmRubWorkersAdd::SetPesel(const QString& pesel)
{
    mePesel->setText(pesel);
    m_peselPreset = !pesel.isEmpty();
}

// The fields are filled before the base class handles the event.
void TfmRubWorkersAdd::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// The defaults are put in once in the window's life; a later show event must not erase what the
// clerk has typed.
void TfmRubWorkersAdd::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    if (!MemberDataFetched)
        clearCard();
    dtpDataDodania->setDate(QDate::currentDate());
    selectByKey(dbcbKier, 0);
    // After clearCard the town is empty and there is nothing to look up; after a fetch it can be
    // filled, and the lookup then runs at once.
    if (!d.miasto->currentText().isEmpty())
        cbDMiastoExit();
}

void TfmRubWorkersAdd::clearCard()
{
    leImie->clear();
    leNazwisko->clear();
    leNrodowe->clear();
    leImieOjca->clear();
    // The range goes first, since the editor would otherwise fit the default date into the old
    // range.
    dtpDataUrodzenia->setDateRange(card::earliestBirthDate(), card::latestBirthDate());
    dtpDataUrodzenia->setDate(QDate(1977, 1, 1));
    if (!m_peselPreset)
        mePesel->clear();
    leObywatelstwo->setText(u("Polskie"));
    meUwagi->clear();
    // Picks the third title, or the last one in a shorter list: with 5 items index 2, with 2 items
    // index 1, and with none -1, which is no selection.
    cbTytul->setCurrentIndex(cbTytul->count() > 2 ? 2 : cbTytul->count() - 1);
    d.kod->clear();
    d.miasto->setEditText(QString());
    d.ulica->clear();
    d.pref->setCurrentIndex(d.pref->count() > 0 ? 0 : -1);
    selectByKey(d.panstwo, PolishCountryCode);
    selectByKey(k.panstwo, PolishCountryCode);
    teryt->ResetTerytPicker();
}

void TfmRubWorkersAdd::cbDMiastoExit()
{
    platform::runReported([this] { teryt->LookupTerytByTown(); }, objectName());
}

// Only watches: each event is passed on to the base class, so the fields go on behaving as usual.
// A widget has to be on the constructor's installEventFilter list to be seen here.
bool TfmRubWorkersAdd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == mePesel)
            mePeselExit();
        // The PESEL is made from the birth date only while fewer than its 11 digits are typed, so
        // that leaving the date never overwrites a PESEL the clerk typed. (Under the mask every
        // place is optional, so the edit itself cannot tell a whole number from a partial one.)
        else if (watched == dtpDataUrodzenia && TypedDigits(mePesel->text()) < 11)
            bbBirthDayClick();
        else if (watched == d.miasto)
            cbDMiastoExit();
    } else if ((event->type() == QEvent::MouseButtonPress && watched == edTeryt)
               || (event->type() == QEvent::FocusIn && watched == teryt->cbTerytWoj)) {
        // Clicking the TERYT field or entering the first picker box also looks the town up, so the
        // picker follows the town even when the town field was not the last one left.
        cbDMiastoExit();
    }
    return QDialog::eventFilter(watched, event);
}

CardTexts TfmRubWorkersAdd::cardTexts() const
{
    // The values go in by position, so their order has to follow the members of CardTexts; all are
    // texts, and the compiler would not notice a swap.
    return {leImie->text(), leNazwisko->text(), leObywatelstwo->text(), d.kod->text(), d.miasto->currentText(),
            k.kod->text(), k.miasto->currentText()};
}

// The digits are counted and not the characters, because the mask keeps its dash: "12-345" has
// five and is stored, "12-34" has four and gives an empty text.
CardAddress TfmRubWorkersAdd::address(const card::AddressControls& a) const
{
    // Only a whole postcode is stored; a blank one stays empty rather than "-".
    return {TypedDigits(a.kod->text()) == 5 ? a.kod->text() : QString(), a.miasto->currentText(), a.pref->currentText(),
            a.ulica->text(), a.tel->text(), a.email->text()};
}

// No value from the check means that the part is complete. ErrorText is overwritten at each call,
// so a caller has to show it before checking another part.
bool TfmRubWorkersAdd::IsCardPartComplete(int part)
{
    ErrorText = rub::IsCardPartComplete(cardTexts(), part).value_or(QString());
    return ErrorText.isEmpty();
}

// Replaces the whole PESEL by its date part, 770101 for 1 January 1977, and selects the remaining
// five places, 6 to 10, so that typing fills them. Called when the date is left, it also moves the
// focus to the PESEL. The change does reach mePeselChange, but six digits are too few for a
// search.
void TfmRubWorkersAdd::bbBirthDayClick()
{
    mePesel->setText(app::PeselDatePart(dtpDataUrodzenia->date()));
    mePesel->setEnabled(true);
    mePesel->setFocus();
    mePesel->setSelection(6, 5);
}

void TfmRubWorkersAdd::bbPeselClick()
{
    // A PESEL that makes no date leaves the date as it was.
    const QDate date = app::PeselBirthDate(mePesel->text());
    if (date.isValid())
        dtpDataUrodzenia->setDate(date);
}

// A warning only, which keeps nobody in the field; bbOkClick makes its own check through
// PeselRefusal. An empty or partial number is passed over, and so is a wrong one when the
// citizenship is not "polskie" in any letter case.
void TfmRubWorkersAdd::mePeselExit()
{
    const QString pesel = mePesel->text().trimmed();
    if (pesel.isEmpty() || mePesel->displayText().contains(QLatin1Char('_')))
        return;
    if (!app::IsPeselValid(pesel) && leObywatelstwo->text().toLower() == QLatin1String("polskie"))
        platform::ui().information(u("Nie poprawny lub niezgodny z datą urodzenia nr PESEL!"), u("Ostrzeżenie"));
}

void TfmRubWorkersAdd::cbKorespAddrClick()
{
    // Unticking only opens the fields again; the copied texts stay as a starting point for
    // changes.
    if (!cbKorespAddr->isChecked()) {
        for (QWidget* w : std::initializer_list<QWidget*>{k.kod, k.miasto, k.pref, k.ulica, k.tel, k.email})
            w->setEnabled(true);
        return;
    }
    if (!IsCardPartComplete(1)) {
        platform::ui().warning(ErrorText);
        return;
    }
    // A one-time copy. The fields are locked afterwards, and a later change of the registered
    // address reaches them only when the box is ticked again.
    k.kod->setText(d.kod->text());
    selectByText(k.miasto, d.miasto->currentText());
    selectByText(k.pref, d.pref->currentText());
    k.ulica->setText(d.ulica->text());
    k.tel->setText(d.tel->text());
    k.email->setText(d.email->text());
    for (QWidget* w : std::initializer_list<QWidget*>{k.kod, k.miasto, k.pref, k.ulica, k.tel, k.email})
        w->setEnabled(false);
}

// The order matters: a refused PESEL stops everything before the card is judged, and nothing is
// written until both checks have passed. After each refusal or failure the window stays open with
// its data, so the clerk can correct it and press OK again.
void TfmRubWorkersAdd::bbOkClick()
{
    const QString pesel = mePesel->text().trimmed();
    if (const QString refusal = PeselRefusal(m_dm, pesel); !refusal.isEmpty()) {
        platform::ui().warning(refusal);
        return;
    }
    if (const auto incomplete = FirstIncompleteCardPart(cardTexts())) {
        ErrorText = *incomplete;
        platform::ui().warning(u("Niekompletne dane!\n") + ErrorText);
        // showPerson may be unset, so it is tested before each call.
        if (showPerson)
            showPerson(pesel);
        return;
    }
    NewPerson p;
    p.pesel = pesel;
    p.firstNames = leImie->text();
    p.surname = leNazwisko->text();
    p.familyName = leNrodowe->text();
    p.fatherName = leImieOjca->text();
    p.birthDate = dtpDataUrodzenia->date();
    p.birthPlace = cbMiejsceUrodzenia->currentText();
    p.citizenship = leObywatelstwo->text();
    p.remarks = meUwagi->toPlainText().left(254);
    p.teryt = edTeryt->text();
    // Without a selection the title and the education are sent as null values, while the field of
    // study, a plain number, is sent as 0.
    p.title = cbTytul->currentIndex() >= 0 ? cbTytul->currentData() : QVariant();
    p.education = cbWykszt->currentIndex() >= 0 ? cbWykszt->currentData() : QVariant();
    p.field = dbcbKier->currentIndex() >= 0 ? dbcbKier->currentData().toInt() : 0;
    p.candidate = cbKandydat->isChecked();
    p.registered = address(d);
    p.correspondence = address(k);
    // The two specific errors carry a message worth showing and are caught ahead of the general
    // handler, which can only say that adding failed.
    try {
        AddPerson(m_dm, p);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().warning(e.Message());
        return;
    } catch (const DuplicatePesel& e) {
        platform::ui().warning(e.message());
        return;
    } catch (const std::exception&) {
        platform::ui().error(u("Błąd dodawania do bazy!"));
        if (showPerson)
            showPerson(pesel);
        return;
    }
    PersonAdded = 1;
    // The dialog is finished first, so it is no longer on the screen when the caller is told which
    // person to show.
    accept();
    if (showPerson)
        showPerson(pesel);
}

void TfmRubWorkersAdd::bbCancelClick()
{
    // Clears the mark, so the caller does not take a cancelled card for an added person.
    PersonAdded = 0;
    reject();
}

} // namespace rub
