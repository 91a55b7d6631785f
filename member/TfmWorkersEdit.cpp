/*
 * Runs the dialog in which a clerk edits one member's card. The constructor builds the widgets and
 * binds them to the datasets, the first show fills in what the binding does not cover, and OK
 * hands the rest to MemberCardSave. Bound boxes write into dataset rows that are being edited,
 * while the dates and the resume mark live in widgets until input() gathers them. Checks run when
 * focus leaves a box; m_inCheck keeps them from nesting, and the warned marks tell the save what
 * the clerk has already been shown. Accepting and rejecting both end in done(), which discards
 * edits still pending.
 */
#include "member/TfmWorkersEdit.h"

#include "app/CheckDigits.h"
#include "app/Session.h"
#include "app/TextHelpers.h"
#include "app/TfmCharInput.h"
#include "data/TdmFib.h"
#include "member/Postcodes.h"
#include "platform/ColumnWidths.h"
#include "platform/DataBinding.h"
#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"
#include "platform/WindowTitles.h"

#include <QCheckBox>
#include <QCollator>
#include <QLocale>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

// cancelAll() walks this list. A dataset the card edits has to stand here, or its half-typed row
// would stay pending after the dialog closes.
constexpr const char* CardDatasets[] = {"IBTWorkers", "IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr", "IBTLocalLimits"};

// A row being inserted counts as editable too. In any other state setField() drops the value and
// cancelAll() leaves the dataset alone.
bool editing(const Dataset& d)
{
    return d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
}

// Does nothing when the dataset is not in edit or insert state, so callers need not check first.
// An equal value is skipped as well, which lets handlers repeat a text that is already stored
// without a second write.
void setField(Dataset& d, const char* field, const QVariant& value)
{
    if (editing(d) && d.value(QString::fromLatin1(field)) != value)
        d.setValue(QString::fromLatin1(field), value);
}

// The caption is a bare ellipsis, so the hint is the one text that tells the clerk what the button
// does. The parent owns the button; the caller still has to put it in a layout.
QToolButton* speedButton(QWidget* parent, const char* name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(u"…"_s);
    b->setToolTip(hint);
    return b;
}

// Turns the dictionary's key-then-text rows into the text-then-key pairs bindCombo takes: (3, "X")
// becomes ("X", 3). The order of the rows is kept.
std::vector<std::pair<QString, QVariant>> items(const QList<std::pair<int, QString>>& rows)
{
    std::vector<std::pair<QString, QVariant>> result;
    for (const auto& [key, text] : rows)
        result.emplace_back(text, key);
    return result;
}

} // namespace

// The widgets are built even without a database, but binding needs an open connection. m_context
// is filled before build() runs, since build() reads the dictionaries and street prefixes from it.
TfmWorkersEdit::TfmWorkersEdit(MemberCardContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_binding(new platform::DataBinding(this))
{
    setObjectName(u"fmWorkersEdit"_s);
    setWindowTitle(u"Edycja członka"_s);
    // Closing only hides the dialog, so whoever created it can still read its results and is
    // responsible for destroying it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    build();
    if (m_context.fib && m_context.fib->Connected())
        bindAll();
}

TfmWorkersEdit::~TfmWorkersEdit() = default;

// Needs m_context.fib to be set, as it is dereferenced without a test. The dataset comes back
// mutable even from a const method, so const here covers the dialog and not the rows.
Dataset& TfmWorkersEdit::ds(const char* name) const
{
    return (*m_context.fib)[QString::fromLatin1(name)];
}

// Creates the widgets, lays them out and connects the signals that need no dataset. Qt's default
// tab order follows creation order, so moving a creation also changes how Tab walks the card.
void TfmWorkersEdit::build()
{
    // The personal data at the left, the accounts and the marks beside them, the addresses below:
    // the card fits a desktop of 1366×768 with a panel and the window's frame.
    auto* outer = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    outer->addLayout(head);
    auto* top = new QGridLayout;
    head->addLayout(top, 1);
    auto* side = new QVBoxLayout;
    head->addLayout(side);
    int row = 0;
    // Captures row by reference, so one ++row moves on every later call. The label goes into the
    // given column and the control into the next: column 2 puts them in 2 and 3, and a span of 3
    // stretches the notes over columns 1 to 3.
    auto add = [&](const QString& label, QWidget* w, int column = 0, int span = 1) {
        top->addWidget(new QLabel(label, this), row, column);
        top->addWidget(w, row, column + 1, 1, span);
    };
    auto edit = [this](const char* name, int length) { return lineEdit(this, name, length); };

    dbeNr = edit("dbeNr", 15);
    dbeNr->setEnabled(false);
    dbcbTytul = new QComboBox(this);
    dbcbTytul->setObjectName(u"dbcbTytul"_s);
    add(u"Nr:"_s, dbeNr);
    add(u"Tytuł:"_s, dbcbTytul, 2);
    ++row;
    dbeImie = edit("dbeImie", 30);
    dbeNazwisko = edit("dbeNazwisko", 35);
    add(u"Imiona:"_s, dbeImie);
    add(u"Nazwisko:"_s, dbeNazwisko, 2);
    ++row;
    dbeNRodowe = edit("dbeNRodowe", 35);
    dbeImieOjca = edit("dbeImieOjca", 20);
    add(u"Nazwisko rodowe:"_s, dbeNRodowe);
    add(u"Imię ojca:"_s, dbeImieOjca, 2);
    ++row;
    // A member without a birth date shows an empty box and keeps having none; every stored day is shown.
    dtpDataUrodzenia = new platform::OptionalDateEdit(this, u"dtpDataUrodzenia"_s);
    // Clearing the box brings back the last known day, so a birth date once given can be changed
    // but not removed. With no known day m_birthDay is invalid and the box may stay empty. The
    // setValue() call comes back through the first branch and stores the same day again, which
    // ends the loop.
    connect(dtpDataUrodzenia, &QDateEdit::dateChanged, this, [this] {
        if (!dtpDataUrodzenia->isEmpty())
            m_birthDay = dtpDataUrodzenia->value();
        else if (m_birthDay.isValid())
            dtpDataUrodzenia->setValue(m_birthDay);
    });
    bbBirthDay = speedButton(this, "bbBirthDay", u"Utwórz PESEL z daty urodzenia"_s);
    auto* birth = new QHBoxLayout;
    birth->addWidget(dtpDataUrodzenia);
    birth->addWidget(bbBirthDay);
    top->addWidget(new QLabel(u"Data urodzenia:"_s, this), row, 0);
    top->addLayout(birth, row, 1);
    dbePesel = edit("dbePesel", 11);
    bbPesel = speedButton(this, "bbPesel", u"Utwórz datę urodzenia z numeru PESEL"_s);
    auto* pesel = new QHBoxLayout;
    pesel->addWidget(dbePesel);
    pesel->addWidget(bbPesel);
    top->addWidget(new QLabel(u"PESEL:"_s, this), row, 2);
    top->addLayout(pesel, row, 3);
    ++row;
    dbcbMiejsceUrodzenia = new QComboBox(this);
    dbcbMiejsceUrodzenia->setObjectName(u"dbcbMiejsceUrodzenia"_s);
    dbcbMiejsceUrodzenia->setEditable(true);
    // Without this, pressing Enter in the editable box would add the typed text to the list.
    dbcbMiejsceUrodzenia->setInsertPolicy(QComboBox::NoInsert);
    dbeObywatelstwo = edit("dbeObywatelstwo", 35);
    add(u"Miejsce urodzenia:"_s, dbcbMiejsceUrodzenia);
    add(u"Obywatelstwo:"_s, dbeObywatelstwo, 2);
    ++row;
    dbcbStan = new QComboBox(this);
    dbcbStan->setObjectName(u"dbcbStan"_s);
    dbcbStan->setEnabled(false);
    dbeGrupa = edit("dbeGrupa", 5);
    add(u"Stan:"_s, dbcbStan);
    add(u"Grupa:"_s, dbeGrupa, 2);
    ++row;
    dbeDataDodania = edit("dbeDataDodania", 20);
    dbeDataDodania->setReadOnly(true);
    dtpDataWniosku = datePicker(this, "dtpDataWniosku");
    add(u"Data dodania do bazy:"_s, dbeDataDodania);
    add(u"Data złożenia wniosku o przyjęcie:"_s, dtpDataWniosku, 2);
    ++row;
    dbmeUwagi = new QPlainTextEdit(this);
    dbmeUwagi->setObjectName(u"dbmeUwagi"_s);
    dbmeUwagi->setFixedHeight(36);
    dbmeUwagi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LimitLength(dbmeUwagi, 1500); // WORKERS.UWAGI: a transfer adds its note to what the clerk wrote
    add(u"Uwagi:"_s, dbmeUwagi, 0, 3);
    ++row;

    gbKonta = new QGroupBox(u"Indywidualne konta bankowe"_s, this);
    gbKonta->setObjectName(u"gbKonta"_s);
    auto* konta = new QGridLayout(gbKonta);
    dbeKontoOk = lineEdit(gbKonta, "dbeKontoOk", 40);
    sbOKbank = speedButton(gbKonta, "sbOKbank", u"Wygeneruj automatycznie"_s);
    dbeKontoKr = lineEdit(gbKonta, "dbeKontoKr", 40);
    sKRbank = speedButton(gbKonta, "sKRbank", u"Wygeneruj automatycznie"_s);
    konta->addWidget(new QLabel(u"Okręgowe:"_s, gbKonta), 0, 0);
    konta->addWidget(dbeKontoOk, 0, 1);
    konta->addWidget(sbOKbank, 0, 2);
    konta->addWidget(new QLabel(u"Krajowe::"_s, gbKonta), 1, 0);
    konta->addWidget(dbeKontoKr, 1, 1);
    konta->addWidget(sKRbank, 1, 2);
    // A whole account number shows, in its groups of digits.
    for (QLineEdit* account : {dbeKontoOk, dbeKontoKr})
        platform::WidenToShow(*account, QString::fromLatin1(platform::AccountNumberSample));
    side->addWidget(gbKonta);

    DBCheckBox2 = new QCheckBox(u"Zgoda na przetwarzanie danych osobowych"_s, this);
    DBCheckBox2->setObjectName(u"DBCheckBox2"_s);
    cbTransgr = new QCheckBox(u"członkowstwo transgraniczne"_s, this);
    cbTransgr->setObjectName(u"cbTransgr"_s);
    // Display only: FormShow() sets it from TRANSGR and the clerk cannot change it.
    cbTransgr->setEnabled(false);
    cbTransgrWznow = new QCheckBox(u"wznowienie"_s, this);
    cbTransgrWznow->setObjectName(u"cbTransgrWznow"_s);
    for (QWidget* w : std::initializer_list<QWidget*>{DBCheckBox2, cbTransgr, cbTransgrWznow})
        side->addWidget(w);
    side->addStretch();
    // Columns 1 and 3 hold the controls. They share the spare width while the labels in 0 and 2
    // keep theirs.
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    pcAdr = new QTabWidget(this);
    pcAdr->setObjectName(u"pcAdr"_s);
    pcAdr->setTabPosition(QTabWidget::South);
    outer->addWidget(pcAdr, 1);
    const AddressTabs pages = AddAddressTabs(pcAdr);
    tsDAdr = pages.d;
    tsKAdr = pages.k;
    tsCAdr = pages.c;
    tsPAdr = pages.p;
    tsTransgr = pages.transgr;
    // Read once and shared by the four address pages. bindAddress() later takes the choices back
    // out of the combo boxes instead of asking the dictionary again.
    const auto countries = dictionaryRows(m_context.fib, u"DT_PANSTWO"_s);
    const QStringList& prefixes = m_context.streetPrefixes;
    // Every box of the card is as long as the column it edits: a stored value shows and saves whole.
    constexpr int Town = 40, Phone = 30, Email = 50;
    // The empty first name stands where the other pages name their NAZWA memo, which is why
    // bindAddress() tests for the memo before binding it.
    dAdr = BuildAddressPage(tsDAdr,
                            {QString(), u"dbeDKod"_s, u"dbcbDPoczta"_s, u"dbeDMiasto"_s, u"dbcbDPref"_s, u"dbeDUlica"_s, u"cbDPanstwo"_s, 40,
                             {{u"dbeDTel"_s, u"Tel. dom 1:"_s, Phone}, {u"dbeDTel1"_s, u"Tel. dom 2:"_s, Phone},
                              {u"dbeDTelKom"_s, u"Tel.kom:"_s, 15}, {u"dbeDFax"_s, u"Faks:"_s, Phone},
                              {u"dbeDEmail"_s, u"E-mail:"_s, Email}},
                             Town},
                            prefixes, countries);
    // The district row and the copy group follow the rows the page builder used. r++ hands the
    // free row to the districts and leaves the one after it for the copy group.
    int r = dAdr.nextRow;
    std::tie(dbcbRejon, dbcbObwod) = AddDistrictRow(dAdr, r++);
    const CopyGroup copy = AddRegisteredCopyGroup(dAdr, r);
    cbCopyToKAdr = copy.boxes[0];
    cbCopyToCAdr = copy.boxes[1];
    cbCopyToPAdr = copy.boxes[2];
    bbDK = copy.use;
    cbCopyToKAdr->setChecked(true);
    cbCopyToCAdr->setChecked(true);

    kAdr = BuildAddressPage(tsKAdr,
                            {u"dbmeKNazwa"_s, u"dbeKKod"_s, u"dbcbKPoczta"_s, u"dbeKMiasto"_s, u"dbcbKPref"_s, u"dbeKUlica"_s, u"cbKPanstwo"_s, 40,
                             {{u"dbeKTel"_s, u"Telefon:"_s, Phone}, {u"dbeKTelKom"_s, u"Tel.kom:"_s, 15}, {u"dbeKFax"_s, u"Faks:"_s, Phone},
                              {u"dbeKEmail"_s, u"E-mail 1:"_s, Email}, {u"dbeKEmail1"_s, u"E-mail 2:"_s, Email}},
                             Town},
                            prefixes, countries);
    const CopyGroup copyK = AddCopyGroup(kAdr, kAdr.nextRow, {{"cbCopyToCAdr1", u"adresu do wysyłki czasopism"_s}}, "bbDK1");
    cbCopyToCAdr1 = copyK.boxes[0];
    cbCopyToCAdr1->setChecked(true);
    bbDK1 = copyK.use;
    cAdr = BuildAddressPage(tsCAdr,
                            {u"dbmeCNazwa"_s, u"dbeCKod"_s, u"dbcbCPoczta"_s, u"dbeCMiasto"_s, u"dbcbCPref"_s, u"dbeCUlica"_s, u"cbCPanstwo"_s, 40, {}, Town},
                            prefixes, countries);
    // This page has no telephone or e-mail rows, so the empty row below takes the spare height and
    // the boxes stay together at the top.
    cAdr.grid->setRowStretch(cAdr.nextRow, 1);
    pAdr = BuildAddressPage(tsPAdr,
                            {u"dbmePNazwa"_s, u"dbePKod"_s, u"dbcbPPoczta"_s, u"dbePMiasto"_s, u"dbcbPPref"_s, u"dbePUlica"_s, u"cbPPanstwo"_s, 40,
                             {{u"dbePTel1"_s, u"Telefon 1:"_s, Phone}, {u"dbePTel2"_s, u"Telefon 2:"_s, Phone}, {u"dbePFax"_s, u"Faks:"_s, Phone},
                              {u"dbePNip"_s, u"NIP:"_s, 13}, {u"dbePKonto"_s, u"Konto:"_s, 40}, {u"dbePEmail"_s, u"E-mail:"_s, Email}},
                             Town},
                            prefixes, countries);

    const ServicePage services = BuildServicePage(tsTransgr, "dbeStanowisko", 100, "dbeObiekt", "dbeZakres");
    cbDataOd = services.dataOd;
    cbDataDo = services.dataDo;
    dtpDataOd = services.dtpOd;
    dtpDataDo = services.dtpDo;
    dbeStanowisko = services.stanowisko;
    dbeObiekt = services.obiekt;
    dbeZakres = services.zakres;

    std::tie(bbOk, bbCancel) = okCancelRow(this, outer, u"OK"_s, u"Anuluj"_s);

    connect(bbOk, &QPushButton::clicked, this, &TfmWorkersEdit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmWorkersEdit::bbCancelClick);
    connect(bbBirthDay, &QToolButton::clicked, this, &TfmWorkersEdit::bbBirthDayClick);
    connect(bbPesel, &QToolButton::clicked, this, &TfmWorkersEdit::bbPeselClick);
    connect(sbOKbank, &QToolButton::clicked, this, &TfmWorkersEdit::sbOKbankClick);
    connect(sKRbank, &QToolButton::clicked, this, &TfmWorkersEdit::sKRbankClick);
    connect(bbDK, &QPushButton::clicked, this, &TfmWorkersEdit::bbDKClick);
    connect(bbDK1, &QPushButton::clicked, this, &TfmWorkersEdit::bbDK1Click);
    // clicked comes from the clerk's action and not from setChecked(), so showDates() can tick
    // these boxes without running the handlers. That is why showDates() sets the pickers' enabled
    // state itself.
    connect(cbDataOd, &QCheckBox::clicked, this, &TfmWorkersEdit::CheckBox1Click);
    connect(cbDataDo, &QCheckBox::clicked, this, &TfmWorkersEdit::CheckBox2Click);
    // Postcodes and e-mail boxes check themselves when left.
    for (QWidget* w : std::initializer_list<QWidget*>{dAdr.kod, kAdr.kod, cAdr.kod, pAdr.kod, dbePesel, dAdr.field(u"dbeDEmail"_s), kAdr.field(u"dbeKEmail"_s),
                                                      kAdr.field(u"dbeKEmail1"_s), pAdr.field(u"dbePEmail"_s), dbeImie,
                                                      dbeNazwisko})
        w->installEventFilter(this);
}

// Binds one address page to its dataset. The four datasets name their common columns alike, so one
// method serves them, and the controls a page lacks are skipped.
void TfmWorkersEdit::bindAddress(AddressPage& page, Dataset& d)
{
    if (page.nazwa)
        m_binding->bindMemo(page.nazwa, d, u"NAZWA"_s, false);
    m_binding->bindEdit(page.kod, d, u"KOD"_s, false);
    m_binding->bindEdit(page.miasto, d, u"MIEJSCOWOSC"_s, false);
    m_binding->bindEdit(page.ulica, d, u"ULICA"_s, false);
    // The street prefix is stored as its text, so the same string serves as caption and as value.
    // The countries below are stored by key, taken from the item data.
    std::vector<std::pair<QString, QVariant>> prefixes;
    for (int i = 0; i < page.pref->count(); ++i)
        prefixes.emplace_back(page.pref->itemText(i), page.pref->itemText(i));
    m_binding->bindCombo(page.pref, d, u"ULICAPREFIX"_s, prefixes, false);
    std::vector<std::pair<QString, QVariant>> countries;
    for (int i = 0; i < page.panstwo->count(); ++i)
        countries.emplace_back(page.panstwo->itemText(i), page.panstwo->itemData(i));
    m_binding->bindCombo(page.panstwo, d, u"PANSTWO"_s, countries, false);
    // One table for the four pages: page.field() finds only the boxes of the page at hand. Equal
    // captions can mean different columns: "Tel. dom 2" (dbeDTel1) goes to TELEFON1, and so does
    // the workplace's first telephone, dbePTel1.
    static const std::pair<const char*, const char*> fields[] = {
        {"dbeDTel", "TELEFON"},      {"dbeDTel1", "TELEFON1"},  {"dbeDTelKom", "TELEFONKOM"}, {"dbeDFax", "FAX"},
        {"dbeDEmail", "EMAIL"},      {"dbeKTel", "TELEFON"},    {"dbeKTelKom", "TELEFONKOM"}, {"dbeKFax", "FAX"},
        {"dbeKEmail", "EMAIL"},      {"dbeKEmail1", "EMAIL1"},  {"dbePTel1", "TELEFON1"},     {"dbePTel2", "TELEFON2"},
        {"dbePFax", "FAX"},          {"dbePNip", "NIP"},        {"dbePKonto", "KONTO"},       {"dbePEmail", "EMAIL"}};
    for (const auto& [control, field] : fields)
        if (QLineEdit* e = page.field(QString::fromLatin1(control)))
            m_binding->bindEdit(e, d, QString::fromLatin1(field), false);
    // The post town is free text with a list of the postcode's towns: it writes itself.
    QComboBox* poczta = page.poczta;
    platform::fitToColumn(poczta, d, u"POCZTA"_s);
    // Code that merely shows a stored town holds a QSignalBlocker, so the text is not written back
    // as if it were an edit. The dataset is captured by reference and must outlive the box.
    connect(poczta, &QComboBox::editTextChanged, this, [&d, poczta](const QString& text) {
        if (!poczta->signalsBlocked())
            setField(d, "POCZTA", text);
    });
}

// Called once, from the constructor. The bindings have to be made before the textEdited
// connections further down: Qt runs slots in the order they were connected, and the postcode
// handlers count on the binding having gone first.
void TfmWorkersEdit::bindAll()
{
    Dataset& w = ds("IBTWorkers");
    // The last argument is true for just the two boxes the clerk may not type in, the number and
    // the date of adding.
    for (const auto& [edit, field] : {std::pair<QLineEdit*, const char*>{dbeNr, "NR_IDENT"}, {dbeImie, "IMIONA"},
                                      {dbeNazwisko, "NAZWISKO"}, {dbeNRodowe, "NRODOWE"}, {dbeImieOjca, "IMIEOJCA"},
                                      {dbePesel, "PESEL"}, {dbeObywatelstwo, "OBYWATELSTWO"}, {dbeKontoOk, "KONTO_OK"},
                                      {dbeKontoKr, "KONTO_KR"}, {dbeDataDodania, "DATADODANIA"}})
        m_binding->bindEdit(edit, w, QString::fromLatin1(field), edit == dbeNr || edit == dbeDataDodania);
    m_binding->bindMemo(dbmeUwagi, w, u"UWAGI"_s, false);
    m_binding->bindCombo(dbcbTytul, w, u"TYTUL"_s, items(dictionaryRows(m_context.fib, u"DT_TYTUL"_s)), false);
    m_binding->bindCombo(dbcbStan, w, u"STAN"_s, items(dictionaryRows(m_context.fib, u"DT_STAN"_s)), true);
    m_binding->bindCombo(dbcbRejon, w, u"REJON"_s, items(dictionaryRows(m_context.fib, u"DT_REJON"_s)), false);
    m_binding->bindCombo(dbcbObwod, w, u"OBWOD"_s, items(dictionaryRows(m_context.fib, u"DT_OBWOD"_s)), false);
    // The lists open at full length without scrolling. qMax keeps the limit at one when a
    // dictionary comes back empty.
    for (QComboBox* box : {dbcbTytul, dbcbStan, dbcbRejon})
        box->setMaxVisibleItems(qMax(1, box->count()));
    m_binding->bindCheck(DBCheckBox2, w, u"OCHRONADANYCH"_s, u"0"_s, u"1"_s, false);
    platform::fitToColumn(dbcbMiejsceUrodzenia, w, u"MIEJSCEURODZENIA"_s);
    connect(dbcbMiejsceUrodzenia, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!dbcbMiejsceUrodzenia->signalsBlocked())
            setField(ds("IBTWorkers"), "MIEJSCEURODZENIA", text);
    });
    Dataset& limits = ds("IBTLocalLimits");
    // The group is kept in the limits row and not in the member's, so cancelling has to cover that
    // dataset too.
    m_binding->bindEdit(dbeGrupa, limits, u"GRUPA"_s, false);
    bindAddress(dAdr, ds("IBTDAdr"));
    bindAddress(kAdr, ds("IBTKAdr"));
    bindAddress(cAdr, ds("IBTCAdr"));
    bindAddress(pAdr, ds("IBTPAdr"));
    // The position, object and scope boxes stand on the cross-border tab but are stored in the
    // workplace row, like the service dates DATA_OD and DATA_DO.
    Dataset& p = ds("IBTPAdr");
    m_binding->bindEdit(dbeStanowisko, p, u"STANOWISKO"_s, false);
    m_binding->bindMemo(dbeObiekt, p, u"OBIEKT"_s, false);
    m_binding->bindMemo(dbeZakres, p, u"ZAKRES"_s, false);
    // Postcodes look up at the sixth typed character, after the binding has stored the text.
    const std::pair<QLineEdit*, void (TfmWorkersEdit::*)()> kody[] = {{dAdr.kod, &TfmWorkersEdit::dbeDKodExit},
                                                                     {kAdr.kod, &TfmWorkersEdit::dbeKKodExit},
                                                                     {cAdr.kod, &TfmWorkersEdit::dbeCKodExit},
                                                                     {pAdr.kod, &TfmWorkersEdit::dbePKodExit}};
    for (const auto& [kod, handler] : kody)
        connect(kod, &QLineEdit::textEdited, this, [this, kod, handler] {
            // "00-95" has five characters and does nothing yet; the next digit makes "00-950",
            // six, and starts the look-up. The same handler runs again when focus leaves the box.
            if (kod->text().size() == 6)
                (this->*handler)();
        });
    // A box the clerk cleared stores no postcode rather than the mask's hyphen.
    for (const auto& [page, name] : {std::pair<AddressPage*, const char*>{&dAdr, "IBTDAdr"}, {&kAdr, "IBTKAdr"},
                                     {&cAdr, "IBTCAdr"}, {&pAdr, "IBTPAdr"}}) {
        QLineEdit* kod = page->kod;
        Dataset* d = &ds(name);
        // Connected after the binding, so the null written here replaces the text the binding has
        // just stored. The pointers are captured by value because the loop's locals are gone when
        // the slot runs.
        connect(kod, &QLineEdit::textEdited, this, [kod, d] {
            if (app::NoPostcode(kod->text()))
                setField(*d, "KOD", QString());
        });
    }
}

// Fills the card on the first show only. Hiding and showing the dialog again keeps what the clerk
// has typed.
void TfmWorkersEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfmWorkersEdit::FormShow()
{
    // Set here as well as in showEvent(), so a direct call before the dialog is shown is not
    // repeated by the show.
    m_shown = true;
    if (!m_context.fib)
        return;
    m_binding->refreshAll();
    Dataset& w = ds("IBTWorkers");
    dbcbTytul->setFocus();
    // The names as they stood when the card opened. input() passes them to the save next to the
    // edited row.
    ShownSurname = w.text(u"NAZWISKO"_s);
    ShownFirstNames = w.text(u"IMIONA"_s);
    showUnboundTexts();
    // A null second argument means nothing was shown before, so every picker is filled.
    showDates(rowDates(), nullptr);
    const int stan = w.value(u"STAN"_s).toInt();
    // Both conditions must hold: STAN 9 with OBCY other than "1" leaves the buttons disabled, and
    // so does OBCY "1" in another state. The state of sbOKbank also travels to the save through
    // input().
    const bool accountButtons = stan == 9 && w.text(u"OBCY"_s) == u"1";
    sKRbank->setEnabled(accountButtons);
    sbOKbank->setEnabled(accountButtons);
    // The national account cannot be typed on this card; sKRbank is the control here that
    // generates it.
    dbeKontoKr->setReadOnly(true);
    // A cross-border member gets the service tab in place of the bank accounts; for others it is
    // the reverse.
    const bool crossBorder = w.value(u"TRANSGR"_s).toInt() == 1;
    cbTransgr->setChecked(crossBorder);
    pcAdr->setTabVisible(pcAdr->indexOf(tsTransgr), crossBorder);
    gbKonta->setVisible(!crossBorder);
    // The resume mark is offered to cross-border members in states 5 to 8: STAN 8 shows it, STAN 9
    // hides it. input() ignores the mark while it is hidden.
    cbTransgrWznow->setVisible(crossBorder && stan >= 5 && stan < 9);
    pcAdr->setCurrentIndex(0);
}

// Puts the stored post towns and birthplace into the boxes bindAll() leaves unbound. Signals are
// blocked meanwhile, or editTextChanged would send each text back to its dataset. Needed whenever
// the rows may have been read again: on first show and after a refused save.
void TfmWorkersEdit::showUnboundTexts()
{
    for (const auto& [page, name] : {std::pair<AddressPage*, const char*>{&dAdr, "IBTDAdr"}, {&kAdr, "IBTKAdr"},
                                     {&cAdr, "IBTCAdr"}, {&pAdr, "IBTPAdr"}}) {
        const QSignalBlocker block(page->poczta);
        page->poczta->setEditText(ds(name).text(u"POCZTA"_s));
    }
    const QSignalBlocker block(dbcbMiejsceUrodzenia);
    dbcbMiejsceUrodzenia->setEditText(ds("IBTWorkers").text(u"MIEJSCEURODZENIA"_s));
}

// The dates as the pickers show them: no birth date, and an application date never given as the
// no-date value; a service date only when stored.
CardDates TfmWorkersEdit::rowDates() const
{
    const Dataset& w = ds("IBTWorkers");
    const Dataset& p = ds("IBTPAdr");
    CardDates d;
    d.birthDate = w.isNull(u"DATAURODZENIA"_s) ? QDate() : w.value(u"DATAURODZENIA"_s).toDate();
    // The application date picker cannot be blank, so a missing date appears as this day. Without
    // a session 31 December 2002 stands in.
    const QDate emptyDate = m_context.session ? m_context.session->EmptyDate.date() : QDate(2002, 12, 31);
    d.applicationDate = w.text(u"DATAWNIOSKU"_s).isEmpty() ? emptyDate : w.value(u"DATAWNIOSKU"_s).toDate();
    // Each pair points at the optional to fill, and a null column leaves it empty. toDate() drops
    // the time of day, so a row holding 4 May 13:00 gives the start of 4 May.
    for (const auto& [date, field] : {std::pair{&d.workFrom, "DATA_OD"}, std::pair{&d.workTo, "DATA_DO"}})
        if (const QVariant v = p.value(QString::fromLatin1(field)); !v.isNull())
            *date = platform::dayStart(v.toDate());
    return d;
}

// With before given, only dates whose stored value has changed since are shown again, which keeps
// the clerk's unsaved choice. If the row held 1 March both times and the clerk picked 5 March, the
// picker stays at 5 March.
void TfmWorkersEdit::showDates(const CardDates& row, const CardDates* before)
{
    if (!before || row.birthDate != before->birthDate) {
        // Must come before setValue(): when the new date is empty, the dateChanged handler would
        // otherwise put the old day back.
        m_birthDay = row.birthDate;
        dtpDataUrodzenia->setValue(row.birthDate);
    }
    if (!before || row.applicationDate != before->applicationDate)
        dtpDataWniosku->setDate(row.applicationDate);
    // A missing service date shows the working day in a disabled picker. It is not taken for a
    // real date, because input() reads a picker only when its box is ticked.
    const QDate today = m_context.session ? m_context.session->WorkDate : QDate::currentDate();
    for (const auto& [box, picker, date, old] :
         {std::tuple{cbDataOd, dtpDataOd, row.workFrom, before ? before->workFrom : std::nullopt},
          std::tuple{cbDataDo, dtpDataDo, row.workTo, before ? before->workTo : std::nullopt}}) {
        // The test of before matters on the first fill: a missing date would equal the missing old
        // one, and its box and picker would be left unset.
        if (before && date == old)
            continue;
        box->setChecked(date.has_value());
        picker->setDate(date ? date->date() : today);
        picker->setEnabled(date.has_value());
    }
    // The new yardstick: input() hands these dates to the save, and the next refused save compares
    // the row with them.
    m_shownDates = row;
}

// Gathers what the datasets do not hold. A date left unset means none was given, whatever day its
// picker happens to show.
CardInput TfmWorkersEdit::input() const
{
    CardInput in;
    in.shownFirstNames = ShownFirstNames;
    in.shownSurname = ShownSurname;
    if (!dtpDataUrodzenia->isEmpty())
        in.birthDate = dtpDataUrodzenia->date();
    in.applicationDate = dtpDataWniosku->date();
    // isVisibleTo() asks whether the box itself was hidden, not whether the dialog is on screen. A
    // mark ticked but hidden by FormShow() therefore counts as not set.
    in.resume = cbTransgrWznow->isVisibleTo(const_cast<TfmWorkersEdit*>(this)) && cbTransgrWznow->isChecked();
    if (cbDataOd->isChecked())
        in.workFrom = dtpDataOd->dateTime();
    if (cbDataDo->isChecked())
        in.workTo = dtpDataDo->dateTime();
    in.regionalGenerateEnabled = sbOKbank->isEnabled();
    in.shown = m_shownDates;
    return in;
}

// Forces out the check of the focused box, gathers the input and saves. A saved card closes, a
// member that is gone closes it as rejected, and any other outcome keeps it open with focus led to
// the trouble where one is named.
void TfmWorkersEdit::bbOkClick()
{
    if (!m_context.fib)
        return;
    // What is typed in the focused box reaches its field first.
    m_postcodeWarned = nullptr;
    m_peselWarned = false;
    m_emailWarned = nullptr;
    // Losing focus sends FocusOut through eventFilter(), which runs that box's check. The marks
    // were cleared just before, so whatever they hold afterwards was warned about during this
    // click.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // The position is the address number the save uses both ways: 0 registered, 1 K, 2 C, 3 P.
    // emailBoxes() uses the same numbers, so the three must change together.
    AddressPage* const pages[] = {&dAdr, &kAdr, &cAdr, &pAdr};
    CardInput in = input();
    in.peselTold = m_peselWarned;
    // A warning about the postcode on the K page, for example, gives postcodeTold 1. With no
    // warning the field keeps its default.
    for (int address = 0; address < 4; ++address)
        if (m_postcodeWarned && pages[address]->kod == m_postcodeWarned)
            in.postcodeTold = address;
    // The address number alone would not do, because the K page has two e-mail boxes; the field
    // name tells them apart.
    for (const EmailBox& box : emailBoxes())
        if (m_emailWarned && box.edit == m_emailWarned) {
            in.emailToldAddress = box.address;
            in.emailToldField = box.field;
        }
    MemberCardSave saver(*m_context.fib, AccountSettingsOf(m_context.session));
    // The list is read again after the save: the details follow the member it then stands on.
    if (m_context.requery)
        saver.HoldDetailsUntilDone();
    const CardSaveResult result = saver.Save(in);
    // Copied out because the saver is a local object and goes away with this call.
    LastCheckMessage = saver.LastCheckMessage;
    // With no member row left there is nothing to refresh or show, so this returns before the
    // bound boxes are read again.
    if (result.outcome == CardSaveResult::Outcome::MemberGone) {
        reject();
        return;
    }
    m_binding->refreshAll();
    if (result.outcome != CardSaveResult::Outcome::Saved) {
        // The rows may have been read again: the card shows them as they now stand, with what the
        // clerk changed kept, and measures the next changes against them.
        const Dataset& w = ds("IBTWorkers");
        // The current value may already be the clerk's unsaved change, so the old value is taken
        // as the name to compare the next save with.
        ShownSurname = w.oldValue(u"NAZWISKO"_s).toString();
        ShownFirstNames = w.oldValue(u"IMIONA"_s).toString();
        showUnboundTexts();
        const CardDates before = m_shownDates;
        showDates(rowDates(), &before);
        // The rest is stored: what the clerk still has to see to is the workplace.
        if (result.outcome == CardSaveResult::Outcome::WorkplaceFailed)
            pcAdr->setCurrentWidget(tsPAdr);
        if (result.outcome == CardSaveResult::Outcome::PeselRefused)
            dbePesel->setFocus();
        // The range test protects the index into pages, which has four entries. The tab comes to
        // the front first, so that the box is visible when it gets the focus.
        if (result.outcome == CardSaveResult::Outcome::PostcodeRefused && result.address >= 0 && result.address < 4) {
            pcAdr->setCurrentWidget(pages[result.address]->page);
            pages[result.address]->kod->setFocus();
        }
        if (result.outcome == CardSaveResult::Outcome::EmailRefused)
            for (const EmailBox& box : emailBoxes())
                if (box.address == result.address && box.field == result.field) {
                    pcAdr->setCurrentWidget(pages[box.address]->page);
                    box.edit->setFocus();
                }
        return;
    }
    // Only the Saved outcome reaches this point; the other outcomes have returned above.
    m_saved = true;
    if (m_context.requery)
        m_context.requery();
    accept();
}

// Uses findDataset() with a null test, so a dataset that is not there is passed over. A second
// call finds nothing in edit state and does nothing, which matters because Cancel arrives here
// twice, once directly and once through done().
void TfmWorkersEdit::cancelAll()
{
    if (!m_context.fib)
        return;
    for (const char* name : CardDatasets)
        if (Dataset* d = m_context.fib->findDataset(QString::fromLatin1(name)); d && editing(*d))
            d->cancel();
}

void TfmWorkersEdit::bbCancelClick()
{
    // The edits are dropped before the member row is read again, so the refresh does not meet a
    // row still being edited.
    cancelAll();
    if (m_context.fib) {
        try {
            Dataset& w = ds("IBTWorkers");
            if (w.isActive())
                w.refreshCurrentRow();
        } catch (const platform::DbError&) {
            // shown by the module's error path; the card closes anyway
        }
    }
    reject();
}

// accept() and reject() both lead here, and so do Esc and the window's close button, which Qt
// turns into reject().
void TfmWorkersEdit::done(int result)
{
    // Whatever way the card closes, nothing half-typed stays pending for a later save.
    cancelAll();
    QDialog::done(result);
}

// ---- postcodes

void TfmWorkersEdit::askAndSet(QComboBox* box, const char* field, int found, const QString& question)
{
    Dataset& w = ds("IBTWorkers");
    const int current = w.value(QString::fromLatin1(field)).toInt();
    // Asks only before replacing a different value: 0 becomes 5 without a question, 5 found again
    // needs none, and 3 against 5 asks, where No keeps 3.
    if (current > 0 && current != found && !platform::ui().askYesNo(question))
        return;
    setField(w, field, found);
    // setField() writes to the dataset alone, so the box is brought to the same key here.
    SelectKey(box, found);
}

// The common postcode check: it validates the code, looks up the post town and, for the registered
// address, the district and electoral circuit. It runs at the sixth typed character and on leaving
// the box, so it must stand being repeated for the same code.
void TfmWorkersEdit::postcodeLeft(AddressPage& page, Dataset& d, bool registered, bool optional)
{
    // The warning window and setFocus() move the focus and would start this check again from
    // inside itself; m_inCheck stops that.
    if (!m_context.fib || m_inCheck)
        return;
    const QString kod = page.kod->text();
    if (optional && app::NoPostcode(kod))
        return;
    // Foreign postcodes are neither checked nor looked up. With no country selected the key is 0.
    if (SelectedKey(page.panstwo, 0) != HomeCountry)
        return;
    if (!app::IsPostcodeValid(page.kod->displayText())) {
        // The flag goes up before setFocus(), since that call already takes focus from another
        // box. m_postcodeWarned lets bbOkClick() tell the save that the clerk has seen this
        // refusal.
        m_inCheck = true;
        page.kod->setFocus();
        m_postcodeWarned = page.kod;
        platform::ui().warning(QString::fromUtf8(PostcodeRefusedText));
        m_inCheck = false;
        return;
    }
    const QString postcode = page.kod->displayText();
    // displayText() keeps the mask's blanks, so a half-typed "31-0__" also has six characters. The
    // underscore is what gives it away.
    if (postcode.size() != 6 || postcode.contains(u'_'))
        return;
    const Postcodes lookups(m_context.fib->ibdGalmo, m_context.session ? m_context.session->settings.AppType : u"BO"_s);
    // The registered address looks up its town wherever the focus went. The other pages do so only
    // while in front, so switching tabs does not change a town out of sight.
    if (registered || pcAdr->currentWidget() == page.page) {
        const QStringList towns = lookups.TownFromPostcode(postcode);
        if (towns.size() == 1) {
            page.poczta->setEditText(towns.first());
        } else if (towns.size() > 1) {
            // clear() and addItems() change the text on the way, and unblocked signals would store
            // those passing values. The chosen town is stored at the end of the method.
            const QSignalBlocker block(page.poczta);
            page.poczta->clear();
            // The registered address keeps its list sorted; its text is still the look-up's first town.
            QStringList items = towns;
            if (registered) {
                QCollator polish(QLocale(QLocale::Polish, QLocale::Poland));
                std::sort(items.begin(), items.end(), polish);
            }
            page.poczta->addItems(items);
            page.poczta->setMaxVisibleItems(int(items.size()));
            // The look-up's first town is found again by its text, as sorting may have moved it:
            // {"Zabrze", "Bytom"} is listed as Bytom, Zabrze, and index 1 selects Zabrze.
            page.poczta->setCurrentIndex(int(items.indexOf(towns.first())));
            if (page.poczta->isVisible())
                page.poczta->showPopup();
        }
    }
    // Only the registered address decides the district and circuit. A postcode with no known
    // district leaves REJON as it was.
    if (registered) {
        if (const int district = lookups.DistrictFromPostcode(postcode); district > 0)
            askAndSet(dbcbRejon, "REJON", district,
                      u"Aktualnie ustawiony rejon jest różny od rozpoznanego z kodu pocztowego!\nCzy chcesz zmienić dotychczasowy?"_s);
        if (const int circuit = lookups.CircuitFromPostcode(postcode); circuit > 0)
            askAndSet(dbcbObwod, "OBWOD", circuit,
                      u"Aktualnie ustawiony obwód wyborczy jest różny od rozpoznanego z kodu pocztowego!\nCzy chcesz zmienić dotychczasowy?"_s);
        else
            SelectKey(dbcbObwod, 0);
    }
    // Stores the town picked while signals were blocked. In the one-town case the box's own signal
    // has already stored it, and setField() skips the equal value.
    setField(d, "POCZTA", page.poczta->currentText());
}

void TfmWorkersEdit::dbeDKodExit()
{
    postcodeLeft(dAdr, ds("IBTDAdr"), true, false);
}

void TfmWorkersEdit::dbeKKodExit()
{
    postcodeLeft(kAdr, ds("IBTKAdr"), false, false);
}

void TfmWorkersEdit::dbeCKodExit()
{
    postcodeLeft(cAdr, ds("IBTCAdr"), false, false);
}

// The one address whose postcode may stay empty: the optional flag leaves before validation. A
// postcode that has been typed is checked as on the other pages.
void TfmWorkersEdit::dbePKodExit()
{
    postcodeLeft(pAdr, ds("IBTPAdr"), false, true);
}

// ---- PESEL, e-mail, birth date

void TfmWorkersEdit::dbePeselExit()
{
    if (!m_context.fib || m_inCheck)
        return;
    const QString pesel = ds("IBTWorkers").text(u"PESEL"_s).trimmed();
    // A number shorter than 11 characters, an empty one included, is refused without calling the
    // check. The focus is not pulled back here; bbOkClick() moves it to the box if the save
    // refuses the number.
    if (pesel.size() < 11 || !app::IsPeselValid(pesel)) {
        m_inCheck = true;
        m_peselWarned = true;
        platform::ui().warning(QString::fromUtf8(PeselRefusedText));
        m_inCheck = false;
    }
}

// Ties each e-mail box to its address number and column, so warnings and refusals can be passed to
// and from the save. Number 2 is absent because the C page has no e-mail box.
std::vector<TfmWorkersEdit::EmailBox> TfmWorkersEdit::emailBoxes() const
{
    return {{dAdr.field(u"dbeDEmail"_s), 0, u"EMAIL"_s},
            {kAdr.field(u"dbeKEmail"_s), 1, u"EMAIL"_s},
            {kAdr.field(u"dbeKEmail1"_s), 1, u"EMAIL1"_s},
            {pAdr.field(u"dbePEmail"_s), 3, u"EMAIL"_s}};
}

// Returns false only after warning about a bad address. An empty box passes, and so does one left
// while another check is showing its warning.
bool TfmWorkersEdit::emailLeft(QLineEdit* edit)
{
    if (m_inCheck || edit->text().isEmpty() || app::IsEmailValid(edit->text()))
        return true;
    // Raised before setFocus(), because taking focus from the next box sends that box a FocusOut
    // and would start its check too.
    m_inCheck = true;
    m_emailWarned = edit;
    edit->setFocus();
    platform::ui().warning(u"Niepoprawny adres e-mail"_s);
    m_inCheck = false;
    return false;
}

void TfmWorkersEdit::bbBirthDayClick()
{
    if (dtpDataUrodzenia->isEmpty())
        return;
    dbePesel->setFocus();
    // Replaces the whole number with its date part and leaves the rest to the clerk, who already
    // has the focus there. setText() does not emit textEdited, so the field is written explicitly
    // below.
    dbePesel->setText(app::PeselDatePart(dtpDataUrodzenia->date()));
    setField(ds("IBTWorkers"), "PESEL", dbePesel->text());
}

void TfmWorkersEdit::bbPeselClick()
{
    // A number with no readable date leaves the birth date alone. A valid one changes the picker,
    // whose dateChanged handler remembers the day; it reaches the save through input().
    const QDate date = app::PeselBirthDate(dbePesel->text());
    if (date.isValid())
        dtpDataUrodzenia->setDate(date);
}

// ---- accounts

void TfmWorkersEdit::sbOKbankClick()
{
    if (!m_context.fib)
        return;
    // The saver lives just for this call. A database error is shown and the card stays open with
    // its edits.
    try {
        MemberCardSave(*m_context.fib, AccountSettingsOf(m_context.session)).RegenerateRegionalAccount();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

void TfmWorkersEdit::sKRbankClick()
{
    if (!m_context.fib)
        return;
    try {
        MemberCardSave(*m_context.fib, AccountSettingsOf(m_context.session)).RegenerateNationalAccount();
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
    }
}

// ---- address copies

void TfmWorkersEdit::bbDKClick()
{
    QWidget* focused = focusWidget();
    // Moving the focus makes the box being edited run its leaving check before anything is copied.
    // The focus goes back at the end.
    bbOk->setFocus();
    Dataset& from = ds("IBTDAdr");
    // Read after the focus has moved, because that check may just have set a new post town. The
    // town comes from the box, the other values from the dataset.
    const QString poczta = dAdr.poczta->currentText();
    // The pairs give the target column first, then the source. A target that is not being edited
    // is left untouched.
    auto copy = [&](Dataset& to, std::initializer_list<std::pair<const char*, const char*>> fields) {
        if (!editing(to))
            return;
        setField(to, "POCZTA", poczta);
        for (const auto& [target, source] : fields)
            setField(to, target, from.value(QString::fromLatin1(source)));
    };
    if (cbCopyToKAdr->isChecked())
        copy(ds("IBTKAdr"), {{"KOD", "KOD"}, {"MIEJSCOWOSC", "MIEJSCOWOSC"}, {"ULICAPREFIX", "ULICAPREFIX"},
                             {"ULICA", "ULICA"}, {"TELEFON", "TELEFON"}, {"TELEFONKOM", "TELEFONKOM"}, {"FAX", "FAX"},
                             {"EMAIL", "EMAIL"}});
    if (cbCopyToCAdr->isChecked())
        copy(ds("IBTCAdr"), {{"KOD", "KOD"}, {"MIEJSCOWOSC", "MIEJSCOWOSC"}, {"ULICAPREFIX", "ULICAPREFIX"}, {"ULICA", "ULICA"}});
    // The workplace has differently named telephones: the first home number goes to TELEFON1 and
    // the mobile to TELEFON2.
    if (cbCopyToPAdr->isChecked())
        copy(ds("IBTPAdr"), {{"KOD", "KOD"}, {"MIEJSCOWOSC", "MIEJSCOWOSC"}, {"ULICAPREFIX", "ULICAPREFIX"},
                             {"ULICA", "ULICA"}, {"TELEFON1", "TELEFON"}, {"TELEFON2", "TELEFONKOM"}, {"FAX", "FAX"},
                             {"EMAIL", "EMAIL"}});
    // The town boxes are not bound, so the copied text has to be shown by hand. Running through
    // unticked targets as well does no harm: they show their stored town again.
    for (const auto& [page, name] : {std::pair<AddressPage*, const char*>{&kAdr, "IBTKAdr"}, {&cAdr, "IBTCAdr"}, {&pAdr, "IBTPAdr"}}) {
        const QSignalBlocker block(page->poczta);
        page->poczta->setEditText(ds(name).text(u"POCZTA"_s));
    }
    if (focused)
        focused->setFocus();
}

// Copies the K address to the C address. The listed columns have the same names on both sides, so
// one name serves as source and target.
void TfmWorkersEdit::bbDK1Click()
{
    if (!cbCopyToCAdr1->isChecked())
        return;
    Dataset& from = ds("IBTKAdr");
    Dataset& to = ds("IBTCAdr");
    for (const char* field : {"KOD", "MIEJSCOWOSC", "ULICAPREFIX", "ULICA"})
        setField(to, field, from.value(QString::fromLatin1(field)));
    setField(to, "POCZTA", kAdr.poczta->currentText());
    const QSignalBlocker block(cAdr.poczta);
    // Shows what the row holds rather than what was copied, so the box stays right even if the
    // target was not being edited.
    cAdr.poczta->setEditText(to.text(u"POCZTA"_s));
}

// The picker keeps its day while disabled, so unticking and ticking again brings the same date
// back.
void TfmWorkersEdit::CheckBox1Click()
{
    dtpDataOd->setEnabled(cbDataOd->isChecked());
}

void TfmWorkersEdit::CheckBox2Click()
{
    dtpDataDo->setEnabled(cbDataDo->isChecked());
}

// Runs the check that belongs to the box losing focus, and opens the character table for the two
// name boxes. FocusOut still goes on to the base class, so Qt finishes the focus change. The last
// focus branch takes any other line edit for an e-mail box, so a new box given this filter in
// build() needs its own branch before it.
bool TfmWorkersEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_context.fib) {
        if (watched == dAdr.kod)
            dbeDKodExit();
        else if (watched == kAdr.kod)
            dbeKKodExit();
        else if (watched == cAdr.kod)
            dbeCKodExit();
        else if (watched == pAdr.kod)
            dbePKodExit();
        else if (watched == dbePesel)
            dbePeselExit();
        else if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit != dbeImie && edit != dbeNazwisko)
            emailLeft(edit);
    } else if (event->type() == QEvent::KeyPress && (watched == dbeImie || watched == dbeNazwisko)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Insert and F1 open the character table in the name boxes. The text is written to the
        // field once the table closes, and returning true keeps the key from reaching the box.
        if (key == Qt::Key_Insert || key == Qt::Key_F1) {
            app::TfmCharInput chars(this);
            chars.SetTargetControl(static_cast<QWidget*>(watched), app::TfmCharInput::EditTarget);
            platform::ui().execDialog(chars);
            auto* edit = static_cast<QLineEdit*>(watched);
            setField(ds("IBTWorkers"), edit == dbeImie ? "IMIONA" : "NAZWISKO", edit->text());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace member
