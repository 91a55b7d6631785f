/*
 * Builds the two rows of member filter controls and turns their state into a MemberFilter. The
 * constructor creates the controls through small helpers that name them and place them in layouts
 * on m_content, whose widget tree then owns them. The chamber, function and named lists start
 * empty; setChambers and setFunctions fill two of them and keep the chosen entry by its key.
 * filter() copies the current state out as plain values, from which buildMemberQuery makes
 * conditions. The panel has no layout of its own, so the size methods and resizeEvent work from
 * the size hint of m_content.
 */
#include "register/MemberListPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace reg {

namespace {

// Hands back the pointer it was given, with its own type, so that a control can be created, named
// and stored in one expression.
template <typename Control>
Control* named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Two controls one above the other (a caption over its edit, a box over its list).
void stack(QHBoxLayout* row, QWidget* top, QWidget* bottom)
{
    // The column has no parent until addLayout puts it in the row. That call also gives both
    // widgets their parent, because the row already belongs to m_content when the constructor gets
    // here.
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(top);
    column->addWidget(bottom);
    row->addLayout(column);
}

// stack() takes widgets rather than layouts, so two controls side by side need a holder to fill
// one place. The margins are zero to keep them in line with what stands above or below.
QWidget* pair(QWidget* left, QWidget* right)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    line->addWidget(left);
    line->addWidget(right);
    return holder;
}

// A labelled edit: its caption above it.
QLineEdit* labelledEdit(QHBoxLayout* row, const QString& caption, const char* name, int maxLength, int width)
{
    auto* label = new QLabel(caption);
    auto* edit = named(new QLineEdit, name);
    // buildMemberQuery cuts the text of these edits again with the same length constants, so a
    // longer limit given here alone would not widen the filter.
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(width);
    label->setBuddy(edit);
    stack(row, label, edit);
    return edit;
}

// Without items the box stays empty: its current index is -1 and its current data is invalid,
// which filter() has to cope with.
QComboBox* list(const char* name, const QStringList& items = {})
{
    auto* box = named(new QComboBox, name);
    box->addItems(items);
    return box;
}

} // namespace

const QStringList& memberStateItems()
{
    // The position in this list is what filter() stores and stateCondition() switches on, so an
    // entry inserted or moved here needs the same change there. Position 2, "zawieszony", selects
    // STAN 2 to 4, for example, and position 12, "przeniesiony", selects STAN 11.
    static const QStringList items = {
        QStringLiteral("N/O"), QStringLiteral("czynny"), QStringLiteral("zawieszony"),
        QStringLiteral("zawieszony na życzenie"), QStringLiteral("zawieszony przymusowo"),
        QStringLiteral("zawieszony dyscyplinarnie"), QStringLiteral("skreślony"),
        QStringLiteral("skreślony na życzenie"), QStringLiteral("skreślony przymusowo"),
        QStringLiteral("skreślony dyscyplinarnie"), QStringLiteral("skreślony zmarł"), QStringLiteral("kandydat"),
        QStringLiteral("przeniesiony"),
    };
    return items;
}

QStringList yearItems(int lastYear)
{
    // The list reaches at least to 12: a lastYear of 3 still gives "01" to "12", while 25 gives
    // "01" to "25". Years are padded to two digits because yearCondition() drops an entry of
    // another length, and it recognises "01+02" by its exact text.
    QStringList items{QStringLiteral("01+02")};
    for (int year = 1; year <= qMax(lastYear, 12); ++year)
        items.append(QStringLiteral("%1").arg(year, 2, 10, QLatin1Char('0')));
    return items;
}

MemberListPanel::MemberListPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnFind"));
    m_content = new QWidget(this);
    auto* rows = new QVBoxLayout(m_content);
    rows->setContentsMargins(2, 2, 2, 0);
    rows->setSpacing(4);
    auto* first = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    // The first row, with the record counter at its end, fits the width of a 1366-pixel screen.
    first->setSpacing(2);
    second->setSpacing(4);
    rows->addLayout(first);
    rows->addLayout(second);
    rows->addStretch(1);

    leFiNr = labelledEdit(first, QStringLiteral("Nr członkowski"), "leFiNr", NumberMaxLength, 90);
    cbFiRok = named(new QCheckBox(QStringLiteral("Rok:")), "cbFiRok");
    // Only the last two digits of the current year count, so 2031 ends the list at "31".
    cbFiRokList = list("cbFiRokList", yearItems(QDate::currentDate().year() % 100));
    stack(first, cbFiRok, cbFiRokList);
    leFiNazwisko = labelledEdit(first, QStringLiteral("Nazwisko:"), "leFiNazwisko", NameMaxLength, 100);
    leFiImiona = labelledEdit(first, QStringLiteral("Imię:"), "leFiImiona", NameMaxLength, 80);
    leFiPesel = labelledEdit(first, QStringLiteral("PESEL:"), "leFiPesel", PeselMaxLength, 90);
    cbFiTypCzlonka = list("cbFiTypCzlonka", {QStringLiteral("członkowie"), QStringLiteral("członkowie transgr.")});
    stack(first, new QLabel(QStringLiteral("Szukaj w zbiorze osób:")), cbFiTypCzlonka);
    cbFiIzba = named(new QCheckBox(QStringLiteral("Izba:")), "cbFiIzba");
    cbFiIzbaList = list("cbFiIzbaList");
    cbFiIzbaList->setMinimumWidth(70);
    stack(first, cbFiIzba, cbFiIzbaList);
    cbFiSkresleni = named(new QCheckBox(QStringLiteral("Pokazuj skreślonych")), "cbFiSkresleni");
    cbFiWydruk = named(new QCheckBox(QStringLiteral("Zaznaczeni do wydruku")), "cbFiWydruk");
    // The third state means no filter on the print mark. Starting in it keeps a fresh panel from
    // narrowing the list to marked or unmarked members.
    cbFiWydruk->setTristate(true);
    cbFiWydruk->setCheckState(Qt::PartiallyChecked);
    cbFiZaswWaiting = named(new QCheckBox(QStringLiteral("Zaśw. czeka na wydruk")), "cbFiZaswWaiting");
    cbPaging = named(new QCheckBox(QStringLiteral("Stronicowanie wyników")), "cbPaging");
    stack(first, cbFiSkresleni, cbFiWydruk);
    stack(first, cbFiZaswWaiting, cbPaging);
    bbClearSearch = named(new QPushButton(QStringLiteral("Wyczyść")), "bbClearSearch");
    bbRefresh = named(new QPushButton(QStringLiteral("Odśwież")), "bbRefresh");
    bbMore = named(new QPushButton(QStringLiteral("Więcej...")), "bbMore");
    bbKalkulatorWplat = named(new QPushButton(QStringLiteral("Kalkulator składek")), "bbKalkulatorWplat");
    stack(first, pair(bbClearSearch, bbRefresh), pair(bbMore, bbKalkulatorWplat));
    laRecCounter = named(new QLabel(QStringLiteral("Liczba rekordów:")), "laRecCounter");
    RecCounter = named(new QLabel(QStringLiteral("0")), "RecCounter");
    stack(first, laRecCounter, RecCounter);
    first->addStretch(1);

    cbFiWplatyList = list("cbFiWplatyList",
                          {QStringLiteral("wszyscy"), QStringLiteral("opłaceni"), QStringLiteral("nie opłaceni")});
    stack(second, new QLabel(QStringLiteral("Wpłaty:")), cbFiWplatyList);
    leFiGrupa = labelledEdit(second, QStringLiteral("Grupa:"), "leFiGrupa", GroupMaxLength, 60);
    leFiMiasto = labelledEdit(second, QStringLiteral("Miejscowość:"), "leFiMiasto", CityMaxLength, 140);
    cbFiStan = named(new QCheckBox(QStringLiteral("Stan:")), "cbFiStan");
    cbFiStanList = list("cbFiStanList", memberStateItems());
    stack(second, cbFiStan, cbFiStanList);
    cbFiFunkcja = named(new QCheckBox(QStringLiteral("Funkcja:")), "cbFiFunkcja");
    cbFiFunkcjaList = list("cbFiFunkcjaList");
    cbFiFunkcjaList->setMinimumWidth(140);
    stack(second, cbFiFunkcja, cbFiFunkcjaList);
    cbListSearch = named(new QCheckBox(QStringLiteral("Listy członków")), "cbListSearch");
    dbcbListSearch = list("dbcbListSearch");
    dbcbListSearch->setMinimumWidth(140);
    sbListSearch = named(new QToolButton, "sbListSearch");
    sbListSearch->setToolTip(QStringLiteral("Zarządzanie listami"));
    sbListSearch->setText(QStringLiteral("..."));
    stack(second, cbListSearch, pair(dbcbListSearch, sbListSearch));
    cbAdSearch = named(new QCheckBox(QStringLiteral("Wyszukiwanie zaaw.")), "cbAdSearch");
    bbAdSearch = named(new QPushButton(QStringLiteral("Wybierz opcje")), "bbAdSearch");
    stack(second, cbAdSearch, bbAdSearch);
    cbSingle = named(new QCheckBox(QStringLiteral("Pojedynczo na wydruku")), "cbSingle");
    // This box has no caption above it; the bottom alignment puts it level with the lower controls
    // of its neighbours.
    second->addWidget(cbSingle, 0, Qt::AlignBottom);
    second->addStretch(1);
    // The rows stand where they will stay from the start: the main window measures the panel by them.
    m_content->resize(m_content->sizeHint());
    // Lays the controls out now instead of when the event loop next handles a layout request, so
    // their positions can be read right after construction.
    rows->activate();
}

QSize MemberListPanel::sizeHint() const
{
    return m_content->sizeHint();
}

// As wide as the controls need (a scroll area around the panel then scrolls sideways), as low as the
// collapsed search tab.
QSize MemberListPanel::minimumSizeHint() const
{
    return {m_content->sizeHint().width(), 0};
}

// The controls keep their own size: a panel lower or narrower than they need shows the first row
// and cuts the rest off, as the collapsed search tab does, rather than squeezing them together.
void MemberListPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize wanted = m_content->sizeHint();
    // With a wanted width of 1300, a panel 800 wide leaves the content at 1300 and clips it, and a
    // panel 1500 wide stretches it to 1500. Height works the same way.
    m_content->setGeometry(0, 0, qMax(width(), wanted.width()), qMax(height(), wanted.height()));
}

QList<QLineEdit*> MemberListPanel::typedEdits() const
{
    return {leFiNr, leFiNazwisko, leFiImiona, leFiPesel, leFiGrupa, leFiMiasto};
}

void MemberListPanel::setChambers(const QList<std::pair<QString, QString>>& chambers)
{
    // The key must be read before clear() drops the items. If the new list lacks it, the box stays
    // on its first entry, which Qt selects when an empty box gets an item. Clearing and refilling
    // can both emit index changes, so a connected handler may run while the list is incomplete.
    const QString chosen = cbFiIzbaList->currentData().toString();
    cbFiIzbaList->clear();
    for (const auto& [key, shortName] : chambers)
        cbFiIzbaList->addItem(shortName, key);
    selectChamber(chosen);
}

bool MemberListPanel::selectChamber(const QString& relvId)
{
    const int index = cbFiIzbaList->findData(relvId);
    if (index >= 0)
        cbFiIzbaList->setCurrentIndex(index);
    return index >= 0;
}

void MemberListPanel::setFunctions(const QList<std::pair<int, QString>>& functions)
{
    // Kept as a QVariant so that an empty box, which has no data, stays distinct from a key of 0.
    const QVariant chosen = cbFiFunkcjaList->currentData();
    cbFiFunkcjaList->clear();
    for (const auto& [key, name] : functions)
        cbFiFunkcjaList->addItem(name, key);
    const int index = cbFiFunkcjaList->findData(chosen);
    if (index >= 0)
        cbFiFunkcjaList->setCurrentIndex(index);
}

MemberFilter MemberListPanel::filter() const
{
    MemberFilter f;
    f.leFiNr = leFiNr->text();
    f.cbFiRok = cbFiRok->isChecked();
    f.cbFiRokList = cbFiRokList->currentText();
    f.leFiNazwisko = leFiNazwisko->text();
    f.leFiImiona = leFiImiona->text();
    f.leFiPesel = leFiPesel->text();
    f.cbFiTypCzlonka = cbFiTypCzlonka->currentIndex();
    f.cbFiIzba = cbFiIzba->isChecked();
    // The shown short name goes into the filter, not the key: buildMemberQuery puts it in front of
    // "/%" as the start of the member number.
    f.cbFiIzbaList = cbFiIzbaList->currentText();
    f.cbFiSkresleni = cbFiSkresleni->isChecked();
    switch (cbFiWydruk->checkState()) {
    case Qt::Checked: f.cbFiWydruk = TriState::Checked; break;
    case Qt::Unchecked: f.cbFiWydruk = TriState::Unchecked; break;
    case Qt::PartiallyChecked: f.cbFiWydruk = TriState::Grey; break;
    }
    f.cbFiZaswWaiting = cbFiZaswWaiting->isChecked();
    f.cbFiWplatyList = qMax(0, cbFiWplatyList->currentIndex());
    f.leFiGrupa = leFiGrupa->text();
    f.leFiMiasto = leFiMiasto->text();
    f.cbFiStan = cbFiStan->isChecked();
    // The fallback for an index of -1 is a real state here: with cbFiStan ticked, stateCondition()
    // turns 0 into STAN=0.
    f.cbFiStanList = qMax(0, cbFiStanList->currentIndex());
    f.cbFiFunkcja = cbFiFunkcja->isChecked();
    // An empty list yields 0, which buildMemberQuery reads as no choice, so a ticked box without
    // an entry adds no condition. The same holds for dbcbListSearch below.
    f.cbFiFunkcjaList = cbFiFunkcjaList->currentData().toInt();
    f.cbListSearch = cbListSearch->isChecked();
    f.dbcbListSearch = dbcbListSearch->currentData().toInt();
    f.cbAdSearch = cbAdSearch->isChecked();
    f.cbSingle = cbSingle->isChecked();
    // buildMemberQuery does not read this value, so switching paging leaves the selection that
    // startRun() compares unchanged.
    f.cbPaging = cbPaging->isChecked();
    return f;
}

} // namespace reg
