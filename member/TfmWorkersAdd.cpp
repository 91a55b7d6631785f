/*
 * Collects a new member's data in one dialog, proposes a member number and bank accounts, checks
 * the entries and stores them. The constructor builds, connects and fills the widgets; the first
 * show sets the defaults and draws a number. Branch and year decide the running number, and the
 * number goes into the generated accounts, so changes must be applied in that order. OK takes a
 * snapshot with form() for the checks, and once they pass record() reads the widgets again as
 * column values for the insert. A failed check leaves the dialog open and can redraw the number or
 * an account.
 */
#include "member/TfmWorkersAdd.h"

#include "app/CheckDigits.h"
#include "app/Session.h"
#include "app/TextHelpers.h"
#include "app/TfmCharInput.h"
#include "data/TdmFib.h"
#include "member/BankAccounts.h"
#include "member/CentralCheck.h"
#include "member/MemberNumbers.h"
#include "member/MemberQueries.h"
#include "member/Postcodes.h"
#include "member/TfmPeselWrk.h"
#include "platform/DateEdit.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {


QToolButton* speedButton(QWidget* parent, const char* name, const QString& hint, const char* icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    // fromTheme gives a null icon when the desktop theme lacks the name; the dots keep the button
    // from being blank.
    if (button->icon().isNull())
        button->setText(u"..."_s);
    return button;
}

QString trimmed(const QLineEdit* edit)
{
    return edit->text().trimmed();
}

// Date columns get the start of the chosen day, so no time of day slips into them.
QVariant dateTime(const QDateEdit* picker)
{
    return platform::dayStart(picker->date());
}

} // namespace

// The build methods must run before the connections and event filters below, which use the widget
// pointers they set. The year list is filled here and not at show, because FormShow draws a number
// for the year already selected.
TfmWorkersAdd::TfmWorkersAdd(MemberAddContext context, QWidget* parent) : QDialog(parent), m_context(std::move(context))
{
    setObjectName(u"fmWorkersAdd"_s);
    setWindowTitle(u"Dodawanie członka"_s);
    // Closing only hides the dialog and does not delete it; its owner stays responsible for its
    // lifetime.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* personArea = new QWidget(this);
    auto* numberArea = new QWidget(this);
    buildPerson(personArea);
    buildNumber(numberArea);
    top->addWidget(personArea, 3);
    top->addWidget(numberArea, 2);
    layout->addLayout(top);
    pcAdr = new QTabWidget(this);
    pcAdr->setObjectName(u"pcAdr"_s);
    buildAddresses();
    layout->addWidget(pcAdr, 1);
    std::tie(bbOk, bbCancel) = okCancelRow(this, layout, u"OK"_s, u"Anuluj"_s, false);

    connect(bbOk, &QPushButton::clicked, this, &TfmWorkersAdd::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmWorkersAdd::bbCancelClick);
    // activated fires only for a choice made by the user, so setCurrentIndex in applyCrossBorder
    // does not come back here. toggled on the next line also fires for setChecked, which is why
    // code that sets that box blocks its signals first.
    connect(cbNrBranza, &QComboBox::activated, this, &TfmWorkersAdd::cbNrBranzaCloseUp);
    connect(cbTransgr, &QCheckBox::toggled, this, &TfmWorkersAdd::cbTransgrClick);
    connect(cbNrRok, &QComboBox::activated, this, &TfmWorkersAdd::cbNrRokCloseUp);
    connect(sbOKbank, &QToolButton::clicked, this, &TfmWorkersAdd::sbOKbankClick);
    connect(sbKRbank, &QToolButton::clicked, this, &TfmWorkersAdd::sbKRbankClick);
    connect(bbBirthDay, &QToolButton::clicked, this, &TfmWorkersAdd::dtpDataUrodzeniaExit);
    connect(bbPesel, &QToolButton::clicked, this, &TfmWorkersAdd::bbPeselClick);
    connect(mePesel, &QLineEdit::textChanged, this, &TfmWorkersAdd::mePeselChange);
    connect(bbFetch, &QPushButton::clicked, this, &TfmWorkersAdd::bbFetchClick);
    // textChanged fires for text set by code too, for example from bbFetchClick or copyAddress.
    // postcodeChanged has to tell such changes from typing.
    connect(dAdr.kod, &QLineEdit::textChanged, this, &TfmWorkersAdd::meDKodChange);
    connect(kAdr.kod, &QLineEdit::textChanged, this, &TfmWorkersAdd::meKKodChange);
    connect(cAdr.kod, &QLineEdit::textChanged, this, &TfmWorkersAdd::meCKodChange);
    connect(pAdr.kod, &QLineEdit::textChanged, this, &TfmWorkersAdd::mePKodChange);
    connect(bbDK, &QPushButton::clicked, this, &TfmWorkersAdd::bbDKClick);
    connect(bbDK1, &QPushButton::clicked, this, &TfmWorkersAdd::bbDK1Click);
    connect(cbDataOd, &QCheckBox::toggled, dtpDataOd, &QWidget::setEnabled);
    connect(cbDataDo, &QCheckBox::toggled, dtpDataDo, &QWidget::setEnabled);

    // For the PESEL and e-mail boxes the filter acts on losing focus; eventFilter knows the latter
    // by "Email" in the object name.
    mePesel->installEventFilter(this);
    for (QLineEdit* email : {dAdr.field(u"leDEmail"_s), kAdr.field(u"leKEmail"_s), kAdr.field(u"leKEmail1"_s),
                             pAdr.field(u"lePEmail"_s)})
        email->installEventFilter(this);
    // These boxes take the character input on Insert or F1. An editable combo box is the focus
    // proxy of its line edit, so the filter sits on the combo box itself.
    for (QWidget* w : std::initializer_list<QWidget*>{leImie, leNazwisko, leNrodowe, leImieOjca, dAdr.ulica, kAdr.ulica,
                                                      cAdr.ulica, cbMiejsceUrodzenia, dAdr.poczta, kAdr.poczta, cAdr.poczta})
        w->installEventFilter(this);

    // Create: the lists, the number prefix and the year codes.
    sbOKbank->setEnabled(m_context.session && !m_context.session->system.BANK_ACC.isEmpty());
    fillLists();
    if (m_context.session)
        laNrPref->setText(m_context.session->system.SHORTNRPREFIX + u'/');
    const QDate today = m_context.session ? m_context.session->WorkDate : QDate::currentDate();
    // The counts let YearCodes choose which code to preselect as well as which to offer; without a
    // database each year counts as having no numbers.
    const YearCodeChoice years = YearCodes(today, [this](const QString& code) {
        return m_context.fib ? CountNumbersOfYear(m_context.fib->ibTrans(), code) : 0;
    });
    cbNrRok->addItems(years.codes);
    cbNrRok->setCurrentIndex(years.selected);
    cbNrRok->setMaxVisibleItems(qMax(1, cbNrRok->count()));
    // A caller that wants the dialog to open for a cross-border member must set this to 1 after
    // construction and before the first show, when FormShow reads it.
    TransgrMode = 0;
    resize(1000, 690);
}

void TfmWorkersAdd::buildPerson(QWidget* area)
{
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Sees row by reference, so each ++row moves the next pair down. Column 0 fills cells 0 and 1,
    // column 2 fills cells 2 and 3; the notes box at the end uses a span of 3 to cover cells 1 to
    // 3.
    auto add = [&](const QString& label, QWidget* w, int column = 0, int span = 1) {
        grid->addWidget(new QLabel(label, area), row, column);
        grid->addWidget(w, row, column + 1, 1, span);
    };
    cbTytul = new QComboBox(area);
    cbTytul->setObjectName(u"cbTytul"_s);
    add(u"Tytuł:"_s, cbTytul);
    cbStan = new QComboBox(area);
    cbStan->setObjectName(u"cbStan"_s);
    // The user can't change the state: FormShow selects it, and record() still reads the selection
    // from the disabled box.
    cbStan->setEnabled(false);
    add(u"Stan:"_s, cbStan, 2);
    ++row;
    leImie = lineEdit(area, "leImie", 30);
    add(u"Imiona:"_s, leImie);
    leNazwisko = lineEdit(area, "leNazwisko", 35);
    add(u"Nazwisko:"_s, leNazwisko, 2);
    ++row;
    leNrodowe = lineEdit(area, "leNrodowe", 35);
    add(u"Nazwisko rodowe:"_s, leNrodowe);
    leImieOjca = lineEdit(area, "leImieOjca", 20);
    add(u"Imię ojca:"_s, leImieOjca, 2);
    ++row;
    dtpDataUrodzenia = datePicker(area, "dtpDataUrodzenia");
    bbBirthDay = speedButton(area, "bbBirthDay", u"Utwórz PESEL z daty urodzenia"_s, "go-next");
    bbPesel = speedButton(area, "bbPesel", u"Utwórz datę urodzenia z numeru PESEL"_s, "go-previous");
    auto* birth = new QHBoxLayout;
    birth->addWidget(dtpDataUrodzenia, 1);
    birth->addWidget(bbBirthDay);
    birth->addWidget(bbPesel);
    grid->addWidget(new QLabel(u"Data urodzenia:"_s, area), row, 0);
    grid->addLayout(birth, row, 1);
    mePesel = lineEdit(area, "mePesel", 11);
    mePesel->setInputMask(PeselMask);
    bbFetch = new QPushButton(u"Pobierz dane"_s, area);
    bbFetch->setObjectName(u"bbFetch"_s);
    bbFetch->setDefault(true);
    // Stays hidden until mePeselChange finds the typed PESEL in the other database.
    bbFetch->hide();
    auto* pesel = new QHBoxLayout;
    pesel->addWidget(mePesel, 1);
    pesel->addWidget(bbFetch);
    grid->addWidget(new QLabel(u"PESEL:"_s, area), row, 2);
    grid->addLayout(pesel, row, 3);
    ++row;
    cbMiejsceUrodzenia = new QComboBox(area);
    cbMiejsceUrodzenia->setObjectName(u"cbMiejsceUrodzenia"_s);
    cbMiejsceUrodzenia->setEditable(true);
    // A typed place is kept as the box's text without being added to its list; record() reads the
    // text, not a key.
    cbMiejsceUrodzenia->setInsertPolicy(QComboBox::NoInsert);
    cbMiejsceUrodzenia->lineEdit()->setMaxLength(40);
    add(u"Miejsce urodzenia:"_s, cbMiejsceUrodzenia);
    leObywatelstwo = lineEdit(area, "leObywatelstwo", 35);
    add(u"Obywatelstwo:"_s, leObywatelstwo, 2);
    ++row;
    leGrupa = lineEdit(area, "leGrupa", 5);
    add(u"Grupa:"_s, leGrupa);
    dtpDataDodania = datePicker(area, "dtpDataDodania");
    dtpDataDodania->setEnabled(false);
    add(u"Data dodania do bazy:"_s, dtpDataDodania, 2);
    ++row;
    dtpDataWniosku = datePicker(area, "dtpDataWniosku");
    add(u"Data złożenia wniosku o przyjęcie:"_s, dtpDataWniosku, 2);
    ++row;
    meUwagi = memo(area, "meUwagi", 254);
    add(u"Uwagi:"_s, meUwagi, 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

void TfmWorkersAdd::buildNumber(QWidget* area)
{
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto* number = new QGroupBox(u"Numer członkowski"_s, area);
    auto* row = new QHBoxLayout(number);
    laNrPref = new QLabel(number);
    laNrPref->setObjectName(u"laNrPref"_s);
    cbNrBranza = new QComboBox(number);
    cbNrBranza->setObjectName(u"cbNrBranza"_s);
    edNrNr = lineEdit(number, "edNrNr", 5);
    // The running number comes only from drawRunningNumber, which keeps it in step with the branch
    // and year beside it.
    edNrNr->setReadOnly(true);
    edNrNr->setFixedWidth(60);
    cbNrRok = new QComboBox(number);
    cbNrRok->setObjectName(u"cbNrRok"_s);
    row->addWidget(laNrPref);
    row->addWidget(cbNrBranza);
    row->addWidget(new QLabel(u"/"_s, number));
    row->addWidget(edNrNr);
    row->addWidget(new QLabel(u"/"_s, number));
    row->addWidget(cbNrRok);
    row->addStretch();
    column->addWidget(number);
    cbTransgr = new QCheckBox(u"członkowstwo transgraniczne"_s, area);
    cbTransgr->setObjectName(u"cbTransgr"_s);
    column->addWidget(cbTransgr);

    gbKonta = new QGroupBox(u"Indywidualne konta bankowe"_s, area);
    gbKonta->setObjectName(u"gbKonta"_s);
    auto* accounts = new QGridLayout(gbKonta);
    leKontoOk = lineEdit(gbKonta, "leKontoOk", 40);
    // Both account boxes are read-only too: their values come from the generators or, for the
    // regional one, from the BANK_OK setting.
    leKontoOk->setReadOnly(true);
    leKontoKr = lineEdit(gbKonta, "leKontoKr", 40);
    leKontoKr->setReadOnly(true);
    // A whole account number of 26 digits shows.
    for (QLineEdit* account : {leKontoOk, leKontoKr})
        account->setMinimumWidth(account->fontMetrics().horizontalAdvance(QString(28, u'0')));
    sbOKbank = speedButton(gbKonta, "sbOKbank", u"Wygeneruj automatycznie"_s, "view-refresh");
    sbKRbank = speedButton(gbKonta, "sbKRbank", u"Wygeneruj automatycznie"_s, "view-refresh");
    accounts->addWidget(new QLabel(u"Okręgowe:"_s, gbKonta), 0, 0);
    accounts->addWidget(leKontoOk, 0, 1);
    accounts->addWidget(sbOKbank, 0, 2);
    accounts->addWidget(new QLabel(u"Krajowe:"_s, gbKonta), 1, 0);
    accounts->addWidget(leKontoKr, 1, 1);
    accounts->addWidget(sbKRbank, 1, 2);
    column->addWidget(gbKonta);
    column->addStretch();
}

// Builds the pages into pcAdr, which must exist already. The four address pages get the same
// prefix and country lists, and the copy methods rely on that when they carry over a list position
// instead of a text.
void TfmWorkersAdd::buildAddresses()
{
    const QStringList& prefixes = m_context.streetPrefixes;
    const auto countries = dictionaryRows(m_context.fib, u"DT_PANSTWO"_s);
    const AddressTabs pages = AddAddressTabs(pcAdr);
    tsDAdr = pages.d;
    tsKAdr = pages.k;
    tsCAdr = pages.c;
    tsPAdr = pages.p;
    tsTransgr = pages.transgr;

    // This page is given an empty name for its first box, the name box that the other pages have;
    // record() therefore tests nazwa before reading it.
    dAdr = BuildAddressPage(tsDAdr,
                            {QString(), u"meDKod"_s, u"cbDPoczta"_s, u"edDMiasto"_s, u"cbDPref"_s, u"edDUlica"_s, u"cbDPanstwo"_s, 40,
                             {{u"leDTel"_s, u"Tel. dom 1:"_s, 22}, {u"leDTel1"_s, u"Tel. dom 2:"_s, 22},
                              {u"leDTelKom"_s, u"Tel.kom:"_s, 15}, {u"leDFax"_s, u"Faks:"_s, 22},
                              {u"leDEmail"_s, u"E-mail:"_s, 40, true}}},
                            prefixes, countries);
    // The rows for districts, the second district list and the copy group continue below the
    // address fields, each taking the next free row.
    int row = dAdr.nextRow;
    std::tie(dbcbRejon, dbcbObwod) = AddDistrictRow(dAdr, row++);
    fillBox(dbcbRejon, dictionaryRows(m_context.fib, u"DT_REJON"_s));
    fillBox(dbcbObwod, dictionaryRows(m_context.fib, u"DT_OBWOD"_s));
    // A second list from another dictionary. postcodeChanged selects in this one by position and
    // in dbcbRejon by key.
    cbRejon = new QComboBox(tsDAdr);
    cbRejon->setObjectName(u"cbRejon"_s);
    fillBox(cbRejon, dictionaryRows(m_context.fib, u"DT_POWIAT"_s));
    dAdr.grid->addWidget(cbRejon, row++, 1, 1, 3);
    const CopyGroup copy = AddRegisteredCopyGroup(dAdr, row++);
    // The boxes are taken by position: correspondence page, magazine page, then work page, as
    // bbDKClick uses them.
    cbCopyToKAdr = copy.boxes[0];
    cbCopyToCAdr = copy.boxes[1];
    cbCopyToPAdr = copy.boxes[2];
    bbDK = copy.use;

    kAdr = BuildAddressPage(tsKAdr,
                            {u"meKNazwa"_s, u"meKKod"_s, u"cbKPoczta"_s, u"edKMiasto"_s, u"cbKPref"_s, u"edKUlica"_s, u"cbKPanstwo"_s, 40,
                             {{u"leKTel"_s, u"Tel.dom:"_s, 22}, {u"leKTelKom"_s, u"Tel.kom:"_s, 15}, {u"leKFax"_s, u"Faks:"_s, 22},
                              {u"leKEmail"_s, u"E-mail 1:"_s, 40}, {u"leKEmail1"_s, u"E-mai 2:"_s, 40}}},
                            prefixes, countries);
    const CopyGroup copyK = AddCopyGroup(kAdr, kAdr.nextRow, {{"cbCopyToCAdr1", u"adresu do wysyłki czasopism"_s}}, "bbDK1");
    cbCopyToCAdr1 = copyK.boxes[0];
    bbDK1 = copyK.use;

    cAdr = BuildAddressPage(tsCAdr,
                            {u"meCNazwa"_s, u"meCKod"_s, u"cbCPoczta"_s, u"edCMiasto"_s, u"cbCPref"_s, u"edCUlica"_s, u"cbCPanstwo"_s, 40, {}},
                            prefixes, countries);
    cAdr.grid->setRowStretch(cAdr.nextRow, 1);
    pAdr = BuildAddressPage(tsPAdr,
                            {u"mePNazwa"_s, u"mePKod"_s, u"cbPPoczta"_s, u"edPMiasto"_s, u"cbPPref"_s, u"edPUlica"_s, u"cbPPanstwo"_s, 25,
                             {{u"lePTel1"_s, u"Telefon 1:"_s, 22}, {u"lePTel2"_s, u"Telefon 2:"_s, 22}, {u"lePFax"_s, u"Faks:"_s, 22},
                              {u"lePNip"_s, u"NIP:"_s, 13}, {u"lePKonto"_s, u"Konto:"_s, 40}, {u"lePEmail"_s, u"E-mail:"_s, 40}}},
                            prefixes, countries);

    const ServicePage services = BuildServicePage(tsTransgr, "leStanowisko", 40, "leObiekt", "leZakres");
    cbDataOd = services.dataOd;
    cbDataDo = services.dataDo;
    dtpDataOd = services.dtpOd;
    dtpDataDo = services.dtpDo;
    leStanowisko = services.stanowisko;
    leObiekt = services.obiekt;
    leZakres = services.zakres;
}

void TfmWorkersAdd::fillLists()
{
    fillBox(cbTytul, dictionaryRows(m_context.fib, u"DT_TYTUL"_s));
    fillBox(cbStan, dictionaryRows(m_context.fib, u"DT_STAN"_s));
    fillBox(cbNrBranza, dictionaryRows(m_context.fib, u"DT_BRANZA"_s));
    // The cross-border branch is not a dictionary row; it goes in last with key -1. Since its
    // position depends on the dictionary's size, other code finds it by text.
    cbNrBranza->addItem(CrossBorderBranch, -1);
    cbNrBranza->setMaxVisibleItems(cbNrBranza->count());
}

// The defaults are set on the first show only, so hiding and showing the dialog again keeps what
// the user typed.
void TfmWorkersAdd::showEvent(QShowEvent* event)
{
    if (!m_shown)
        FormShow();
    QDialog::showEvent(event);
}

// ---- Show ----

void TfmWorkersAdd::FormShow()
{
    // Set at the start, so a show event that arrives while the defaults are being set can't start
    // them again.
    m_shown = true;
    const app::SessionState* s = m_context.session;
    const QDate today = s ? s->WorkDate : QDate::currentDate();
    // Lasts to the end of the method and so covers both setChecked calls on this box. Without it
    // cbTransgrClick would run in the middle of the reset, and again in cross-border mode.
    const QSignalBlocker quietTransgr(cbTransgr);
    cbTransgr->setChecked(false);
    cbNrBranza->setCurrentIndex(0);
    // Must follow the branch selection, because the branch text decides which number sequence is
    // used.
    drawRunningNumber();

    for (QLineEdit* e : {leImie, leNazwisko, leNrodowe, leImieOjca})
        e->clear();
    // The bounds are 150 and 15 years of 365 days before today (54750 = 150 * 365, 5475 = 15 *
    // 365). The range goes first, since a date picker holds its date within the range in force.
    dtpDataUrodzenia->setDateRange(today.addDays(-54750), today.addDays(-5475));
    dtpDataUrodzenia->setDate(QDate(1977, 1, 1));
    mePesel->clear();
    leObywatelstwo->setText(u"Polskie"_s);
    leGrupa->setText(s ? s->settings.DefGrupa : QString());
    SelectKey(dbcbObwod, 0);
    dbcbRejon->setCurrentIndex(-1);
    meUwagi->clear();
    // The default title and state are picked by list position; a dictionary too short for that
    // position leaves the box unselected instead of choosing a wrong row.
    cbTytul->setCurrentIndex(cbTytul->count() > 2 ? 2 : -1);
    cbStan->setCurrentIndex(cbStan->count() > 9 ? 9 : -1);
    // The setting is a list position as well. One beyond the end of the list, or a missing
    // session, selects nothing.
    cbRejon->setCurrentIndex(s && s->settings.DefRejon < cbRejon->count() ? s->settings.DefRejon : -1);
    dtpDataDodania->setDate(today);
    dtpDataWniosku->setDate(today);
    // No postcode has been looked up yet, so a record stored now gets district 0.
    FoundDistrictId = 0;

    for (AddressPage* a : {&dAdr, &kAdr, &cAdr, &pAdr})
        ResetAddressPage(*a);
    // The default copy targets are the correspondence and magazine addresses; the work address has
    // to be ticked by the user.
    cbCopyToKAdr->setChecked(true);
    cbCopyToCAdr->setChecked(true);
    cbCopyToPAdr->setChecked(false);
    cbCopyToCAdr1->setChecked(true);

    leStanowisko->clear();
    leObiekt->clear();
    leZakres->clear();
    dtpDataOd->setDate(today);
    dtpDataDo->setDate(today);
    cbDataOd->setChecked(false);
    cbDataDo->setChecked(false);
    // Needed besides unticking: toggled does not fire when a box was already unticked, and then
    // the pickers would stay enabled.
    dtpDataOd->setEnabled(false);
    dtpDataDo->setEnabled(false);

    leKontoOk->clear();
    leKontoKr->clear();
    // With VIRTUAL_ACC 0 the regional account is the fixed BANK_OK value; regenerateAccounts
    // leaves it alone in that case.
    if (s && !s->system.BANK_OK.isEmpty() && s->system.VIRTUAL_ACC == 0)
        leKontoOk->setText(s->system.BANK_OK);

    pcAdr->setCurrentWidget(tsDAdr);
    pcAdr->setTabVisible(pcAdr->indexOf(tsTransgr), false);
    gbKonta->setVisible(true);
    cbNrBranza->setFocus();
    // Needs the number drawn above, since the national account is generated from the full member
    // number.
    sbKRbankClick();
    // The signals are still blocked, so the steps of cbTransgrClick are run by hand, in the same
    // order. This draws a second number, now from the cross-border sequence.
    if (TransgrMode == 1) {
        cbTransgr->setChecked(true);
        applyCrossBorder(true);
        regenerateAccounts();
    }
}

// ---- Number and accounts ----

QString TfmWorkersAdd::memberNumber() const
{
    // Composed anew from the widgets at each call, so the account generators and form() see the
    // number as it stands at that moment. Without a session the prefix is empty.
    const QString prefix = m_context.session ? m_context.session->system.SHORTNRPREFIX : QString();
    return ComposeMemberNumber(prefix, cbNrBranza->currentText(), edNrNr->text(), cbNrRok->currentText());
}

void TfmWorkersAdd::drawRunningNumber()
{
    // The branch decides the sequence: only "TR" draws the cross-border number (the box follows
    // the branch, so both agree).
    if (m_context.fib)
        edNrNr->setText(m_numbers.next(m_context.fib->ibTrans(), cbNrRok->currentText(),
                                       cbNrBranza->currentText() == CrossBorderBranch));
}

// Puts branch, service tab, running number and account group in line with the cross-border state.
// The branch must change before the number is drawn. keepBranch leaves a branch the user has just
// chosen; otherwise switching off goes back to the first branch. Callers follow with
// regenerateAccounts, because the number has changed.
void TfmWorkersAdd::applyCrossBorder(bool on, bool keepBranch)
{
    const QString chamber = m_context.session ? m_context.session->system.SHORTNRPREFIX : QString();
    // "TR" is found by its text: the branch dictionary's size does not matter.
    if (!keepBranch)
        cbNrBranza->setCurrentIndex(on ? cbNrBranza->findText(CrossBorderBranch) : 0);
    pcAdr->setTabVisible(pcAdr->indexOf(tsTransgr), on);
    drawRunningNumber();
    // Cross-border members have no account group, except in a chamber with special numbering. The
    // boxes in a hidden group keep their text, and form() and record() still read it.
    gbKonta->setVisible(!on || IsSpecialNumberingChamber(chamber));
}

// Call after the number is final. The regional account is generated only when VIRTUAL_ACC is 1;
// the national one is tried in both cases.
void TfmWorkersAdd::regenerateAccounts()
{
    if (m_context.session && m_context.session->system.VIRTUAL_ACC == 1)
        sbOKbankClick();
    sbKRbankClick();
}

void TfmWorkersAdd::cbNrBranzaCloseUp()
{
    // Without the block, unticking the box would run cbTransgrClick, whose applyCrossBorder resets
    // the branch: a user who picks the fourth branch would end up on the first.
    const QSignalBlocker quiet(cbTransgr);
    if (cbNrBranza->currentText() == CrossBorderBranch) {
        const bool yes = platform::ui().askYesNo(
            u"Znacznik branży TR jest zarezerwowany dla członków transgranicznych.\nCzy na pewno chcesz dodać kandydata na "
            "członka transgranicznego?"_s);
        cbTransgr->setChecked(yes);
        // After "no" this runs with false and without keepBranch, so the rejected "TR" gives way
        // to the first branch.
        applyCrossBorder(yes);
    } else {
        // A member is cross-border exactly when his number's branch is "TR": another branch makes
        // an ordinary member, under the branch chosen.
        cbTransgr->setChecked(false);
        applyCrossBorder(false, true);
    }
    regenerateAccounts();
}

// Runs when the user toggles the box. It moves the branch along with it, so the box and the branch
// text stay in agreement without the question that cbNrBranzaCloseUp asks.
void TfmWorkersAdd::cbTransgrClick()
{
    applyCrossBorder(cbTransgr->isChecked());
    regenerateAccounts();
}

void TfmWorkersAdd::cbNrRokCloseUp()
{
    drawRunningNumber();
}

namespace {


// Runs an account generator; a database failure is shown, the box keeps what it had.
template <typename Generate>
void generateInto(QLineEdit* box, Generate generate)
{
    // generate() finishes before setText is reached, so an exception leaves the old account in
    // place.
    try {
        box->setText(generate());
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

} // namespace

// Also run by regenerate() when a check asks for a new regional account. Without a database the
// box stays as it is.
void TfmWorkersAdd::sbOKbankClick()
{
    if (!m_context.fib)
        return;
    generateInto(leKontoOk, [this] {
        return GenerateRegionalAccount(m_context.fib->ibTrans(), AccountSettingsOf(m_context.session), memberNumber());
    });
}

void TfmWorkersAdd::sbKRbankClick()
{
    if (!m_context.fib)
        return;
    generateInto(leKontoKr, [this] {
        return GenerateNationalAccount(m_context.fib->ibTrans(), AccountSettingsOf(m_context.session), memberNumber());
    });
}

// ---- PESEL and birth date ----

QString TfmWorkersAdd::peselText() const
{
    // The mask shows open places as blanks; turning '_' into a space keeps the text at full width,
    // so digits hold their positions. A box showing 770101_____ gives 770101 and five spaces.
    return mePesel->displayText().replace(u'_', u' ');
}

// Connected to the arrow button beside the picker. For 1 January 1977 the PESEL starts with
// 770101; setText replaces the whole box, so digits typed earlier are lost.
void TfmWorkersAdd::dtpDataUrodzeniaExit()
{
    mePesel->setText(app::PeselDatePart(dtpDataUrodzenia->date()));
    mePesel->setEnabled(true);
    mePesel->setFocus();
    // Selects the five places after the six date digits, so typing goes on with the rest of the
    // number.
    mePesel->setSelection(6, 5);
}

// The reverse direction: a PESEL that yields no valid date leaves the picker unchanged, without a
// message.
void TfmWorkersAdd::bbPeselClick()
{
    const QDate birth = app::PeselBirthDate(mePesel->text());
    if (birth.isValid())
        platform::SetDateChecked(*dtpDataUrodzenia, birth);
}

// Called by eventFilter when the box loses focus. An empty or half-filled box is passed over in
// silence here; the result is only a warning, and focus is not pulled back.
void TfmWorkersAdd::mePeselExit()
{
    if (mePesel->text().trimmed().isEmpty() || !MaskFilled(mePesel))
        return;
    // The warning applies only when the citizenship reads "polskie", in upper or lower case, and
    // the candidate is not cross-border. Foreigners and cross-border members can have another
    // number without being bothered.
    if (!app::IsPeselValid(mePesel->text()) && leObywatelstwo->text().toLower() == u"polskie" && !cbTransgr->isChecked())
        platform::ui().information(u"Nie poprawny lub niezgodny z datą urodzenia nr PESEL!"_s, u"Ostrzeżenie"_s);
}

// Runs at each change of the text, so the first test must hold back the query until all 11
// characters are there. Clearing the box and setting only the date part both end at that test.
void TfmWorkersAdd::mePeselChange()
{
    const QString pesel = mePesel->text().trimmed();
    if (pesel.isEmpty() || !MaskFilled(mePesel) || pesel.size() != 11 || !m_context.fib)
        return;
    try {
        const QList<QVariant> found = QueryColumn(m_context.fib->ibdGalmo,
                                                  u"SELECT COUNT(*) FROM RUB_RUBERS WHERE PESEL = :PESEL"_s, {{u"PESEL"_s, pesel}});
        const bool known = !found.isEmpty() && found.first().toInt() > 0;
        // The button stays visible after a "no", so the user can still fetch the data later
        // without retyping the PESEL.
        bbFetch->setVisible(known);
        if (known
            && platform::ui().askYesNo(u"Osoba o numerze PESEL "_s + pesel
                                       + u" już istnieje w bazie uprawnień budowlanych!\nCzy pobrać jej dane?"_s))
            bbFetchClick();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// Called from the button or after a "yes" in mePeselChange. It overwrites the person and two
// address pages with the row found; without a row nothing changes. The PESEL box itself is not
// written, so the lookup isn't triggered again.
void TfmWorkersAdd::bbFetchClick()
{
    if (!m_context.fib)
        return;
    platform::WaitCursor wait;
    try {
        // The left joins keep a person who has no address row; the missing columns then read as
        // empty texts and clear their boxes.
        const auto person = QueryRow(
            m_context.fib->ibdGalmo,
            u"SELECT R.IMIONA, R.NAZWISKO, R.NRODOWE, R.DATAURODZENIA, R.MIEJSCEURODZENIA, R.OBYWATELSTWO, D.DKOD, D.DMIASTO, "
            "D.DULICAPREFIX, D.DULICA, D.DEMAIL, D.DTELEFON, K.KKOD, K.KMIASTO, K.KULICAPREFIX, K.KULICA, K.KEMAIL, "
            "K.KTELEFON FROM RUB_RUBERS R LEFT JOIN RUB_DADR D ON D.RW_ID = R.RW_ID AND D.RO_ID = R.RO_ID "
            "LEFT JOIN RUB_KADR K ON K.RW_ID = R.RW_ID AND K.RO_ID = R.RO_ID WHERE R.PESEL = :PESEL"_s,
            {{u"PESEL"_s, mePesel->text().trimmed()}});
        if (!person)
            return;
        auto text = [&](const char* column) { return person->value(QString::fromLatin1(column)).toString(); };
        cbTytul->setCurrentIndex(cbTytul->count() > 0 ? 0 : -1);
        leImie->setText(text("IMIONA"));
        leNazwisko->setText(text("NAZWISKO"));
        leNrodowe->setText(text("NRODOWE"));
        // A missing or unreadable birth date leaves the picker at its current value, as a date
        // picker has no empty state here.
        if (const QDate birth = person->value(u"DATAURODZENIA"_s).toDate(); birth.isValid())
            platform::SetDateChecked(*dtpDataUrodzenia, birth);
        cbMiejsceUrodzenia->setEditText(text("MIEJSCEURODZENIA"));
        leObywatelstwo->setText(text("OBYWATELSTWO"));
        auto address = [&](AddressPage& a, const char* kod, const char* miasto, const char* pref, const char* ulica,
                           QLineEdit* email, const char* emailColumn, QLineEdit* phone, const char* phoneColumn) {
            // Setting the registered postcode runs postcodeChanged, which looks up the post town
            // and district that this query does not return. For the correspondence page that
            // happens only while its tab is in front.
            a.kod->setText(text(kod));
            a.miasto->setText(text(miasto));
            // A prefix that is not in the list gives -1, which clears the selection.
            a.pref->setCurrentIndex(a.pref->findText(text(pref)));
            a.ulica->setText(text(ulica));
            email->setText(text(emailColumn));
            phone->setText(text(phoneColumn));
        };
        address(dAdr, "DKOD", "DMIASTO", "DULICAPREFIX", "DULICA", dAdr.field(u"leDEmail"_s), "DEMAIL", dAdr.field(u"leDTel"_s),
                "DTELEFON");
        address(kAdr, "KKOD", "KMIASTO", "KULICAPREFIX", "KULICA", kAdr.field(u"leKEmail"_s), "KEMAIL", kAdr.field(u"leKTel"_s),
                "KTELEFON");
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// ---- Postcodes and address copies ----

void TfmWorkersAdd::postcodeChanged(AddressPage& page, bool registered)
{
    // Reacts only to a complete postcode of six characters. The lookup fills the post town on each
    // page; only the registered page (registered = true) goes on to set district and circuit.
    const QString postcode = page.kod->text().trimmed();
    if (postcode.isEmpty() || !MaskFilled(page.kod) || postcode.size() != 6 || !m_context.fib || !m_context.session)
        return;
    if (!registered) {
        // A page in the background was changed by code, for example by copyAddress. Skipping the
        // lookup there keeps the copied post town from being replaced and no list opens.
        if (pcAdr->currentWidget() != page.page)
            return;
        // On the correspondence page a post town that is already filled in wins over the lookup.
        if (&page == &kAdr && !page.poczta->currentText().trimmed().isEmpty())
            return;
    }
    try {
        const Postcodes lookups(m_context.fib->ibdGalmo, m_context.session->settings.AppType);
        const QStringList towns = lookups.TownFromPostcode(postcode);
        // One match is written as text. With several the list is replaced, the first is
        // preselected and the list opens for a choice. With none the box keeps its contents.
        if (towns.size() == 1) {
            page.poczta->setEditText(towns.first());
        } else if (towns.size() > 1) {
            page.poczta->clear();
            page.poczta->addItems(towns);
            page.poczta->setMaxVisibleItems(int(towns.size()));
            page.poczta->setCurrentIndex(0);
            // The registered postcode can be set while another tab is in front, and a popup must
            // not open for a box that can't be seen.
            if (page.poczta->isVisible())
                page.poczta->showPopup();
        }
        if (!registered)
            return;
        // Cleared before the query, so a failure there can't leave the previous postcode's
        // district to be stored as REJON.
        FoundDistrictId = 0;
        const int district = lookups.DistrictFromPostcode(postcode);
        if (district > 0) {
            // cbRejon goes by position and dbcbRejon by key: district 7 selects index 6 in the
            // first and key 7 in the second. The first relies on its rows standing in the order of
            // numbers from 1.
            cbRejon->setCurrentIndex(district - 1);
            SelectKey(dbcbRejon, district);
            FoundDistrictId = district;
        } else {
            SelectKey(dbcbRejon, 0);
        }
        SelectKey(dbcbObwod, lookups.CircuitFromPostcode(postcode));
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmWorkersAdd::meDKodChange() { postcodeChanged(dAdr, true); }
void TfmWorkersAdd::meKKodChange() { postcodeChanged(kAdr, false); }
void TfmWorkersAdd::meCKodChange() { postcodeChanged(cAdr, false); }
void TfmWorkersAdd::mePKodChange() { postcodeChanged(pAdr, false); }

namespace {

// Post town (its list and text), postcode, town, street prefix and street from one page to another.
void copyAddress(const AddressPage& from, AddressPage& to)
{
    // The list is rebuilt with texts only, without their keys, since the post town is stored as
    // text.
    to.poczta->clear();
    for (int i = 0; i < from.poczta->count(); ++i)
        to.poczta->addItem(from.poczta->itemText(i));
    to.poczta->setCurrentIndex(from.poczta->currentIndex());
    // Must follow setCurrentIndex, which writes the selected item into the edit field; this way a
    // town typed by hand that is not in the list is copied too.
    to.poczta->setEditText(from.poczta->currentText());
    // Fires the target page's postcode handler. That page is not the current tab during a copy, so
    // the handler returns and the post town set above stays.
    to.kod->setText(from.kod->text());
    to.miasto->setText(from.miasto->text());
    to.pref->setCurrentIndex(from.pref->currentIndex());
    to.ulica->setText(from.ulica->text());
}

void copyText(const AddressPage& from, const QString& fromName, AddressPage& to, const QString& toName)
{
    to.field(toName)->setText(from.field(fromName)->text());
}

} // namespace

// Copies the registered address to each ticked page. The work page numbers its phones, so the home
// phone goes to the first box and the mobile to the second; its country is left as it was. The
// magazine page has no contact fields.
void TfmWorkersAdd::bbDKClick()
{
    if (cbCopyToKAdr->isChecked()) {
        copyAddress(dAdr, kAdr);
        copyText(dAdr, u"leDTel"_s, kAdr, u"leKTel"_s);
        copyText(dAdr, u"leDTelKom"_s, kAdr, u"leKTelKom"_s);
        copyText(dAdr, u"leDFax"_s, kAdr, u"leKFax"_s);
        copyText(dAdr, u"leDEmail"_s, kAdr, u"leKEmail"_s);
        kAdr.panstwo->setCurrentIndex(dAdr.panstwo->currentIndex());
    }
    if (cbCopyToCAdr->isChecked()) {
        copyAddress(dAdr, cAdr);
        cAdr.panstwo->setCurrentIndex(dAdr.panstwo->currentIndex());
    }
    if (cbCopyToPAdr->isChecked()) {
        copyAddress(dAdr, pAdr);
        copyText(dAdr, u"leDTel"_s, pAdr, u"lePTel1"_s);
        copyText(dAdr, u"leDTelKom"_s, pAdr, u"lePTel2"_s);
        copyText(dAdr, u"leDFax"_s, pAdr, u"lePFax"_s);
        copyText(dAdr, u"leDEmail"_s, pAdr, u"lePEmail"_s);
    }
}

void TfmWorkersAdd::bbDK1Click()
{
    if (cbCopyToCAdr1->isChecked())
        copyAddress(kAdr, cAdr);
}

// ---- Keys and leaving boxes ----

bool TfmWorkersAdd::emailLeft(QLineEdit* edit)
{
    // Returns true only if the address was refused. An empty box is accepted, so the user can
    // leave it by clearing it.
    if (m_inEmailCheck || edit->text().isEmpty() || app::IsEmailValid(edit->text()))
        return false;
    // setFocus takes the focus from the box just entered, and eventFilter sees that as leaving it.
    // If leKEmail and leKEmail1 both hold bad addresses, the second would otherwise start its own
    // check and pull the focus back.
    m_inEmailCheck = true;
    edit->setFocus();
    platform::ui().plain(u"Niepoprawny adres e-mail"_s);
    m_inEmailCheck = false;
    return true;
}

bool TfmWorkersAdd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup such as a context menu is not leaving the
        // box. The message boxes of these checks take the active window too, so they must not set
        // off another check.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        if (watched == mePesel)
            mePeselExit();
        else if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->objectName().contains(u"Email"_s))
            emailLeft(edit);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // PESEL and e-mail boxes are left out, so Insert and F1 keep their normal effect there.
        if ((key == Qt::Key_Insert || key == Qt::Key_F1) && watched != mePesel
            && !static_cast<QObject*>(watched)->objectName().contains(u"Email"_s)) {
            app::TfmCharInput input(this);
            const bool combo = qobject_cast<QComboBox*>(watched) != nullptr;
            // The target type follows the widget, as combo boxes and line edits need different
            // handling when characters are put in.
            input.SetTargetControl(static_cast<QWidget*>(watched), combo ? app::TfmCharInput::ComboTarget
                                                                         : app::TfmCharInput::EditTarget);
            platform::ui().execDialog(input);
            // Stops the key here, so the box does not handle Insert or F1 a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- OK ----

NewMemberForm TfmWorkersAdd::form() const
{
    // A snapshot of the raw entries for the checks; record() builds the stored form separately.
    // Postcodes and PESEL are taken with their open places, so the checks can tell a half-filled
    // box from an empty one.
    NewMemberForm f;
    f.peselText = peselText();
    f.branch = cbNrBranza->currentText();
    f.names = leImie->text();
    f.surname = leNazwisko->text();
    f.citizenship = leObywatelstwo->text();
    f.running = edNrNr->text();
    f.yearCode = cbNrRok->currentText();
    f.number = memberNumber();
    f.kontoOk = leKontoOk->text();
    f.kontoKr = leKontoKr->text();
    f.dPoczta = dAdr.poczta->currentText();
    f.kPoczta = kAdr.poczta->currentText();
    f.cPoczta = cAdr.poczta->currentText();
    // An address without a country chosen is stored in the home country.
    auto postcode = [](const AddressPage& a) {
        // The flag tells the checks whether the postcode belongs to the home country; with no
        // country selected it is true.
        return PostcodeBox{a.kod->displayText(), SelectedKey(a.panstwo, HomeCountry) == HomeCountry};
    };
    f.dKod = postcode(dAdr);
    f.kKod = postcode(kAdr);
    f.cKod = postcode(cAdr);
    f.pKod = postcode(pAdr);
    f.crossBorder = cbTransgr->isChecked();
    f.pNazwa = pAdr.nazwa->toPlainText();
    f.dataOdTicked = cbDataOd->isChecked();
    f.dataDoTicked = cbDataDo->isChecked();
    f.dataOd = dtpDataOd->date();
    f.dataDo = dtpDataDo->date();
    f.obiekt = leObiekt->toPlainText();
    f.zakres = leZakres->toPlainText();
    return f;
}

// Builds the column values by table from the current widgets. Call it only after the checks have
// passed, since it refuses nothing: missing selections are stored as fallback keys and empty boxes
// as empty texts.
NewMemberRecord TfmWorkersAdd::record() const
{
    const bool crossBorder = cbTransgr->isChecked();
    // A new member has no validity periods yet; the four DATAWAZNOSCI columns get this date rather
    // than NULL.
    const QDateTime noDate(QDate(2002, 12, 31), QTime(0, 0));
    const QString prefix = m_context.session ? m_context.session->system.SHORTNRPREFIX : QString();
    // A PESEL box with no digit typed stores no PESEL, as a member without one is searched for.
    const QString pesel = mePesel->displayText();
    const bool noPesel = !std::any_of(pesel.begin(), pesel.end(), [](QChar c) { return app::isAsciiDigit(c); });
    NewMemberRecord r;
    r.workers = {
        {u"MODIFIED"_s, 2},
        {u"NR_IDENT"_s, ComposeMemberNumber(prefix, cbNrBranza->currentText(), edNrNr->text(), cbNrRok->currentText())},
        {u"SHORT_NR"_s, ShortNumber(cbNrRok->currentText(), edNrNr->text())},
        {u"IMIONA"_s, trimmed(leImie)},
        {u"NAZWISKO"_s, trimmed(leNazwisko)},
        {u"NRODOWE"_s, trimmed(leNrodowe)},
        {u"IMIEOJCA"_s, trimmed(leImieOjca)},
        {u"DATAURODZENIA"_s, dateTime(dtpDataUrodzenia)},
        {u"PESEL"_s, noPesel ? QVariant() : QVariant(pesel)},
        {u"TYTUL"_s, SelectedKey(cbTytul, 0)},
        {u"OBYWATELSTWO"_s, trimmed(leObywatelstwo)},
        {u"STAN"_s, SelectedKey(cbStan, 9)},
        {u"OBWOD"_s, SelectedKey(dbcbObwod, 0)},
        {u"DATADODANIA"_s, dateTime(dtpDataDodania)},
        {u"DATAWAZNOSCI"_s, noDate},
        {u"DATAWAZNOSCI_OD"_s, noDate},
        {u"DATAWAZNOSCI_UBEZP"_s, noDate},
        {u"DATAWAZNOSCI_UBEZP_OD"_s, noDate},
        {u"UWAGI"_s, meUwagi->toPlainText()},
        {u"FUNKCJA"_s, QString(32, u'0')},
        {u"KONTO_OK"_s, app::RemoveSpaces(leKontoOk->text())},
        {u"KONTO_KR"_s, app::RemoveSpaces(leKontoKr->text())},
        {u"MIASTO"_s, dAdr.poczta->currentText().trimmed()},
        {u"MIEJSCEURODZENIA"_s, cbMiejsceUrodzenia->currentText()},
        {u"DATAWNIOSKU"_s, dateTime(dtpDataWniosku)},
        {u"TRANSGR"_s, crossBorder ? 1 : 0},
        {u"REJON"_s, crossBorder ? 0 : qMax(0, FoundDistrictId)},
    };
    // Only these members get the three admission columns here; for others they are not part of the
    // insert values.
    if (crossBorder) {
        // A cross-border member is admitted on the first day of the work period, without a resolution number.
        r.workers.push_back({u"DATAUCHWALY"_s, dateTime(dtpDataOd)});
        r.workers.push_back({u"DATAPRZYJECIA"_s, dateTime(dtpDataOd)});
        r.workers.push_back({u"NRUCHWALY"_s, u"-"_s});
    }
    auto common = [](const AddressPage& a) {
        ColumnValues v;
        // Only pages with a name box contribute NAZWA; the registered address has none.
        if (a.nazwa)
            v.push_back({u"NAZWA"_s, a.nazwa->toPlainText().trimmed()});
        // As typed, without the mask's blank places; a box left blank stores no postcode.
        v.push_back({u"KOD"_s, app::StoredPostcode(a.kod->displayText())});
        v.push_back({u"MIEJSCOWOSC"_s, a.miasto->text().trimmed()});
        v.push_back({u"POCZTA"_s, a.poczta->currentText().trimmed()});
        v.push_back({u"ULICAPREFIX"_s, a.pref->currentText()});
        v.push_back({u"ULICA"_s, a.ulica->text().trimmed()});
        return v;
    };
    // Each pair is column name first, control name second. The names must match those given to
    // BuildAddressPage, because field() looks the boxes up by them.
    auto fields = [](ColumnValues& v, const AddressPage& a, std::initializer_list<std::pair<const char*, const char*>> pairs) {
        for (const auto& [column, control] : pairs)
            v.push_back({QString::fromLatin1(column), a.field(QString::fromLatin1(control))->text().trimmed()});
    };
    auto country = [](ColumnValues& v, const AddressPage& a) { v.push_back({u"PANSTWO"_s, SelectedKey(a.panstwo, HomeCountry)}); };
    r.dadr = common(dAdr);
    fields(r.dadr, dAdr, {{"TELEFON", "leDTel"}, {"TELEFONKOM", "leDTelKom"}, {"FAX", "leDFax"}, {"EMAIL", "leDEmail"},
                          {"TELEFON1", "leDTel1"}});
    country(r.dadr, dAdr);
    r.kadr = common(kAdr);
    fields(r.kadr, kAdr, {{"TELEFON", "leKTel"}, {"TELEFONKOM", "leKTelKom"}, {"FAX", "leKFax"}, {"EMAIL", "leKEmail"},
                          {"EMAIL1", "leKEmail1"}});
    country(r.kadr, kAdr);
    r.cadr = common(cAdr);
    country(r.cadr, cAdr);
    r.padr = common(pAdr);
    fields(r.padr, pAdr, {{"TELEFON1", "lePTel1"}, {"TELEFON2", "lePTel2"}, {"FAX", "lePFax"}, {"NIP", "lePNip"}});
    // Handled apart from the fields() lists because spaces are taken out of the whole number, not
    // just trimmed at its ends.
    r.padr.push_back({u"KONTO"_s, app::RemoveSpaces(pAdr.field(u"lePKonto"_s)->text())});
    fields(r.padr, pAdr, {{"EMAIL", "lePEmail"}});
    country(r.padr, pAdr);
    r.padr.push_back({u"STANOWISKO"_s, app::StripQuotesAndCommas(leStanowisko->text())});
    r.padr.push_back({u"OBIEKT"_s, app::StripQuotesAndCommas(leObiekt->toPlainText())});
    r.padr.push_back({u"ZAKRES"_s, app::StripQuotesAndCommas(leZakres->toPlainText())});
    // The picker always holds a date, so the tick box decides: unticked stores NULL instead of the
    // date shown in the disabled picker.
    r.padr.push_back({u"DATA_OD"_s, cbDataOd->isChecked() ? dateTime(dtpDataOd) : QVariant()});
    r.padr.push_back({u"DATA_DO"_s, cbDataDo->isChecked() ? dateTime(dtpDataDo) : QVariant()});
    r.grupa = leGrupa->text();
    return r;
}

// Carries out what a failed check asks for, so that the next OK tries a fresh value rather than
// the one just refused.
void TfmWorkersAdd::regenerate(Regenerate what)
{
    switch (what) {
    case Regenerate::RunningNumber: drawRunningNumber(); break;
    case Regenerate::NationalAccount: sbKRbankClick(); break;
    case Regenerate::RegionalAccount: sbOKbankClick(); break;
    case Regenerate::None: break;
    }
}

// Every part of a failure is optional. The page must come to the front before the focus is set, as
// a box on a hidden tab can't take it. Regeneration comes last, so the message appears while the
// refused value is still on screen.
void TfmWorkersAdd::handleFailure(const CheckFailure& failure)
{
    if (!failure.message.isEmpty())
        platform::ui().plain(failure.message);
    if (!failure.page.isEmpty())
        if (auto* page = pcAdr->findChild<QWidget*>(failure.page))
            pcAdr->setCurrentWidget(page);
    if (!failure.focus.isEmpty())
        if (auto* control = findChild<QWidget*>(failure.focus))
            control->setFocus();
    regenerate(failure.regenerate);
}

// Does nothing without both a database and a session. Otherwise it runs the checks, then the
// insert, and closes the dialog only when the member is stored; each other outcome returns with
// the entries intact.
void TfmWorkersAdd::bbOkClick()
{
    if (!m_context.fib || !m_context.session)
        return;
    data::TdmFib& fib = *m_context.fib;
    const NewMemberForm f = form();
    // Emptied at each attempt, so it describes the latest one only.
    MissingDataText.clear();
    std::optional<CheckFailure> failure;
    // The service lambdas hold references to http, fib and f, so the checks must run inside this
    // block while http still exists. A database error ends the attempt before anything is
    // inserted.
    try {
        platform::HttpClient http(m_context.http);
        AcceptanceServices services;
        services.virtualAcc = m_context.session->system.VIRTUAL_ACC;
        services.centralCheck = [&] {
            // Without a dataset for the results the central check counts as passed and the
            // acceptance goes on.
            if (!m_context.peselWrk)
                return true;
            CentralCheck check(fib[u"IBTPeselWrk"_s], *m_context.peselWrk, http);
            return check.Run({f.peselText, f.names, f.surname, f.crossBorder, m_context.session->settings.CbdServerHost});
        };
        // The lambdas leave it to RunAcceptanceChecks when and whether each query runs; this
        // dialog supplies only the database access.
        services.numberTaken = [&](const QString& number, const QString& running, const QString& year, bool crossBorder) {
            return MemberNumberTaken(fib.ibTrans(), number, running, year, crossBorder);
        };
        services.nationalAccountTaken = [&](const QString& account) { return NationalAccountTaken(fib.ibTrans(), account); };
        services.regionalAccountTaken = [&](const QString& account) { return RegionalAccountTaken(fib.ibTrans(), account); };
        failure = RunAcceptanceChecks(f, services);
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    if (failure) {
        if (failure->message.startsWith(u"Niekompletne dane!\n"_s))
            MissingDataText = failure->message.mid(19);
        handleFailure(*failure);
        return;
    }
    // The number and accounts were free when checked, but another workstation can take them before
    // the insert. The outcomes therefore include both cases again, apart from the checks above.
    const InsertResult result = InsertNewMember(fib, record(), m_context.requery);
    switch (result.outcome) {
    case InsertResult::Outcome::Stored:
        // requery may be empty. It runs before accept(), while the dialog is still open.
        if (m_context.requery)
            m_context.requery();
        accept();
        return;
    case InsertResult::Outcome::WriteRefused: platform::ui().warning(result.message); return;
    case InsertResult::Outcome::NumberTaken:
        // Page and focus stay empty, so the user remains where he is; after the message a new
        // running number is drawn and OK can be pressed again.
        handleFailure({NumberTakenText(f.running, f.yearCode), {}, {}, Regenerate::RunningNumber});
        return;
    case InsertResult::Outcome::NationalAccountTaken:
        // The same pattern for the account: the message names the refused one, then a new one is
        // generated from the current number.
        handleFailure({NationalAccountTakenText(f.kontoKr.trimmed()), {}, {}, Regenerate::NationalAccount});
        return;
    case InsertResult::Outcome::Failed: platform::ui().plain(QString::fromUtf8(InsertFailedText)); return;
    }
}

void TfmWorkersAdd::bbCancelClick()
{
    reject();
}

} // namespace member
