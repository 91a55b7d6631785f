/*
 * Finds the TERYT code of a town and lets the user settle it through four dependent lists, from
 * voivodeship down to place. A lookup by town has three outcomes: one match fills everything,
 * several open only the top list, narrowed to the matching regions, and none closes all lists. A
 * choice in a list then cascades downwards until the commune's code lands in edTeryt. The match
 * count and prefix sets left by findTown() steer that cascade, so findTown() has to run before it.
 * The town is kept in upper case for all comparisons.
 */
#include "rub/TerytPicker.h"

#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"
#include "platform/ErrorReport.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>

#include <algorithm>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The declared select of a TERYT dataset: the whole list, or the list within the code D.
const QString& defaultSelect(const QString& dataset)
{
    // Built once from the catalogue, on the first call. An unknown name gives an empty select.
    static const QHash<QString, QString> selects = [] {
        QHash<QString, QString> s;
        for (const platform::DatasetDecl& d : data::rubCatalogue())
            if (d.name.startsWith(u("RubTeryt")))
                s.insert(d.name, d.selectSql);
        return s;
    }();
    static const QString none;
    const auto it = selects.find(dataset);
    return it == selects.end() ? none : *it;
}

// These arrays are indexed by Level, so their order must be that of the lists. CodeLength ends at
// the commune, because a place is identified by its name here: the code "1465011" splits into
// "14", "1465" and "1465011".
const char* const DatasetNames[] = {"RubTerytWoj", "RubTerytPow", "RubTerytGmi", "RubTerytMiej"};
const char* const Tables[] = {"dt_teryt_wojewodztwa", "dt_teryt_powiaty", "dt_teryt_gminy", "dt_teryt_miejscowosci"};
const int CodeLength[] = {2, 4, 7};
// The width of a place's name: a longer town names no place (and would not fit the parameter).
const int PlaceNameLength = 40;

} // namespace

TerytPicker::TerytPicker(data::TdmRub& dm, std::function<QString()> town, QObject* parent)
    : QObject(parent), m_dm(dm), m_town(std::move(town))
{
}

// Must run before the other methods, which use the lists and the code field made here without
// checking them.
QGroupBox* TerytPicker::createGroup(QWidget* parent)
{
    auto* group = new QGroupBox(u("Teryt"), parent);
    auto* form = new QFormLayout(group);
    auto makeList = [group](const char* name) {
        auto* c = new QComboBox(group);
        c->setObjectName(u(name));
        c->setMaxVisibleItems(20);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(20);
        return c;
    };
    cbTerytWoj = makeList("cbTerytWoj");
    cbTerytPow = makeList("cbTerytPow");
    cbTerytGmi = makeList("cbTerytGmi");
    cbTerytMiej = makeList("cbTerytMiej");
    edTeryt = new QLineEdit(group);
    edTeryt->setObjectName(u("edTeryt"));
    edTeryt->setMaxLength(7);
    edTeryt->setReadOnly(true);
    form->addRow(u("Województwo:"), cbTerytWoj);
    form->addRow(u("Powiat:"), cbTerytPow);
    form->addRow(u("Gmina:"), cbTerytGmi);
    form->addRow(u("Miejscowość:"), cbTerytMiej);
    form->addRow(u("Kod:"), edTeryt);
    // A choice in a list is its close-up; errors of the statements reach the user.
    auto reported = [this](void (TerytPicker::*handler)()) {
        return [this, handler] { platform::runReported([this, handler] { (this->*handler)(); }, objectName()); };
    };
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so filling and
    // selecting from code never starts a cascade. The place list has no handler: its choice does
    // not change the code.
    connect(cbTerytWoj, &QComboBox::activated, this, reported(&TerytPicker::cbTerytWojCloseUp));
    connect(cbTerytPow, &QComboBox::activated, this, reported(&TerytPicker::cbTerytPowCloseUp));
    connect(cbTerytGmi, &QComboBox::activated, this, reported(&TerytPicker::cbTerytGmiCloseUp));
    return group;
}

QComboBox* TerytPicker::list(Level level) const
{
    QComboBox* const lists[] = {cbTerytWoj, cbTerytPow, cbTerytGmi, cbTerytMiej};
    return lists[level];
}

platform::Dataset& TerytPicker::dataset(Level level) const
{
    return m_dm[u(DatasetNames[level])];
}

bool TerytPicker::isOpen(const QComboBox* box) const
{
    for (int level = Woj; level < Levels; ++level)
        if (list(Level(level)) == box)
            return m_open[level];
    return false;
}

QString TerytPicker::key(Level level) const
{
    QComboBox* box = list(level);
    return box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

// The key for places must already be in upper case, since only the item is converted. The first
// match wins; without one the list is left with nothing chosen.
void TerytPicker::selectKey(Level level, const QString& key)
{
    QComboBox* box = list(level);
    int index = -1;
    for (int i = 0; i < box->count() && index < 0; ++i) {
        // Places are stored in mixed case: the town matches whatever its case.
        const QString item = box->itemData(i).toString();
        if (level == Miej ? item.toUpper() == key : item == key)
            index = i;
    }
    box->setCurrentIndex(index);
}

void TerytPicker::fill(Level level)
{
    platform::Dataset& ds = dataset(level);
    // The loop below counts by rowCount(), so all rows have to be loaded first.
    ds.fetchAll();
    QComboBox* box = list(level);
    const QSignalBlocker block(box);
    box->clear();
    const int name = ds.fieldIndex(u("NAZWA"));
    // A place carries its name as its key, the other levels their code; so key(Miej) can be
    // compared with the town.
    const int code = ds.fieldIndex(level == Miej ? u("NAZWA") : u("KOD"));
    for (int row = 0; row < ds.rowCount(); ++row)
        box->addItem(ds.valueAt(row, name).toString(), ds.valueAt(row, code));
    // Adding to an empty combo box makes the first item current, which would look like a choice.
    box->setCurrentIndex(-1);
    m_open[level] = true;
}

void TerytPicker::closeList(Level level)
{
    dataset(level).close();
    const QSignalBlocker block(list(level));
    list(level)->clear();
    m_open[level] = false;
}

// The top list has no parameter D; for the others it is a pattern or a whole code, as the caller
// passes it.
void TerytPicker::openList(Level level, const QString& select, const QString& param)
{
    platform::Dataset& ds = dataset(level);
    ds.close();
    ds.setSelectSql(select, true);
    if (level != Woj)
        ds.setParam(u("D"), param);
    ds.open();
    fill(level);
}

// Opens a list with only the entries whose code begins with one of the prefixes and with `within`.
// With the prefixes "0201" and "1465" and `within` "14" only "1465" goes into the condition.
void TerytPicker::openNarrowed(Level level, const QString& table, const QSet<QString>& prefixes, const QString& within)
{
    const platform::Dialect dialect = m_dm.ibdGalmo().dialect();
    // A QSet has no fixed order; sorting gives the same statement for the same prefixes.
    QStringList sorted(prefixes.begin(), prefixes.end());
    std::sort(sorted.begin(), sorted.end());
    QList<platform::SqlStatement> any;
    for (const QString& prefix : sorted)
        if (prefix.startsWith(within))
            any << dialect.startingWith(u("kod"), prefix);
    platform::SqlStatement select = platform::SqlStatement::text(u("select * from ") + table + u(" where "));
    // With no prefix left the condition is simply false, so the statement stays valid and the list
    // opens empty.
    if (any.isEmpty())
        select.append(u("1 = 0"));
    else
        select.append(u("(")).append(platform::joinConditions(any, u("or"))).append(u(")"));
    // The parentheses around the alternatives matter here: without them "and" would bind only to
    // the last one.
    if (!within.isEmpty())
        select.append(u(" and ")).append(dialect.startingWith(u("kod"), within));
    select.append(u(" order by nazwa"));
    platform::Dataset& ds = dataset(level);
    ds.close();
    ds.setSelect(select, true);
    ds.open();
    fill(level);
}

// Expects TerytTown in upper case. Returns the codes of all places of that name and renews the
// match count. The prefix sets are filled only for several matches: "0201011" and "1465011" give
// "02" and "14", "0201" and "1465", and both whole codes. Equal prefixes fall together in the
// sets.
QStringList TerytPicker::findTown()
{
    QStringList codes;
    platform::Transaction& t = m_dm.ibdGalmo().transaction(u("ibTrans"));
    // The index on the upper-cased name serves this comparison.
    const platform::SqlStatement select =
        platform::SqlStatement::text(u("select kod from dt_teryt_miejscowosci where upper(nazwa) = ")).bind(TerytTown);
    if (TerytTown.size() <= PlaceNameLength)
        for (platform::Query rows(t, select); rows.next();)
            codes << rows.value(0).toString();
    TerytMatchCount = int(codes.size());
    TerytWojFilter.clear();
    TerytPowFilter.clear();
    TerytGmiFilter.clear();
    if (codes.size() > 1)
        for (const QString& code : codes) {
            TerytWojFilter.insert(code.left(CodeLength[Woj]));
            TerytPowFilter.insert(code.left(CodeLength[Pow]));
            TerytGmiFilter.insert(code.left(CodeLength[Gmi]));
        }
    return codes;
}

// Opens each list with the entries beside the chosen one, so the user can still change a level.
// For the commune "1465011" the parameters are "14%", "1465%" and finally the whole code without a
// percent sign.
void TerytPicker::openFromCodes()
{
    openList(Woj, defaultSelect(u(DatasetNames[Woj])), QString());
    selectKey(Woj, TerytWoj);
    openList(Pow, defaultSelect(u(DatasetNames[Pow])), TerytWoj + u("%"));
    selectKey(Pow, TerytPow);
    openList(Gmi, defaultSelect(u(DatasetNames[Gmi])), TerytPow + u("%"));
    selectKey(Gmi, TerytGmi);
    openList(Miej, defaultSelect(u(DatasetNames[Miej])), TerytGmi);
    selectKey(Miej, TerytTown);
}

void TerytPicker::LookupTerytByTown()
{
    const QString town = m_town().trimmed();
    // Nothing is done when the code is set, the chosen place is this town in whatever case, and
    // all four lists are open; a repeated call then keeps the user's choice and spares the
    // statements.
    if (!edTeryt->text().isEmpty() && key(Miej).toUpper() == town.toUpper()
        && std::all_of(std::begin(m_open), std::end(m_open), [](bool open) { return open; }))
        return;
    // Cleared before the test for an empty town, so a code never outlives the town it was found
    // for.
    edTeryt->clear();
    TerytTown = town;
    if (TerytTown.isEmpty())
        return;
    platform::WaitCursor wait;
    TerytTown = TerytTown.toUpper();
    const QStringList codes = findTown();
    if (codes.size() == 1) {
        const QString& code = codes.front();
        edTeryt->setText(code);
        TerytWoj = code.left(CodeLength[Woj]);
        TerytPow = code.left(CodeLength[Pow]);
        TerytGmi = code.left(CodeLength[Gmi]);
        openFromCodes();
    } else if (codes.size() > 1) {
        // Several places bear the name, so edTeryt stays empty until the user picks a voivodeship.
        // The lower lists are closed because their entries would belong to an earlier town.
        openNarrowed(Woj, u(Tables[Woj]), TerytWojFilter, QString());
        for (Level level : {Pow, Gmi, Miej})
            closeList(level);
    } else {
        for (int level = Woj; level < Levels; ++level)
            closeList(Level(level));
    }
}

// Takes the levels from the given code, not from the matches, so a town whose name occurs several
// times opens at the stored commune.
void TerytPicker::RestoreTerytFromCode(const QString& code)
{
    TerytTown = m_town().trimmed();
    if (TerytTown.isEmpty())
        return;
    platform::WaitCursor wait;
    TerytTown = TerytTown.toUpper();
    // Called for the match count and prefix sets alone, which a later choice by the user needs;
    // the codes are not used.
    findTown();
    TerytWoj = code.left(CodeLength[Woj]);
    TerytPow = code.left(CodeLength[Pow]);
    TerytGmi = code.left(CodeLength[Gmi]);
    openFromCodes();
}

// TerytTown and the match count keep their values until the next lookup.
void TerytPicker::ResetTerytPicker()
{
    for (int level = Woj; level < Levels; ++level)
        closeList(Level(level));
    edTeryt->clear();
}

// Handles the two upper levels; `from` must be Woj or Pow. After a unique match the next list
// offers everything within the chosen code, after several matches only the regions where the town
// occurs. With matches "0201011" and "1465011", choosing "14" leads to "1465", then to "1465011",
// and the code is set.
void TerytPicker::cascade(Level from)
{
    const QString chosen = key(from);
    if (chosen.isEmpty())
        return;
    (from == Woj ? TerytWoj : TerytPow) = chosen;
    platform::WaitCursor wait;
    const Level next = Level(from + 1);
    if (TerytMatchCount == 1) {
        openList(next, defaultSelect(u(DatasetNames[next])), chosen + u("%"));
        // The first entry is chosen in advance so that the chain can run to the bottom. An empty
        // list gets -1, which yields an empty key and ends the chain at the next handler.
        list(next)->setCurrentIndex(list(next)->count() > 0 ? 0 : -1);
    } else if (TerytMatchCount > 1) {
        openNarrowed(next, u(Tables[next]), next == Pow ? TerytPowFilter : TerytGmiFilter, chosen);
        list(next)->setCurrentIndex(list(next)->count() > 0 ? 0 : -1);
    }
    // setCurrentIndex does not emit activated, so the next level's handler has to be called
    // directly.
    if (next == Pow)
        cbTerytPowCloseUp();
    else
        cbTerytGmiCloseUp();
}

void TerytPicker::cbTerytWojCloseUp()
{
    cascade(Woj);
}

void TerytPicker::cbTerytPowCloseUp()
{
    cascade(Pow);
}

void TerytPicker::cbTerytGmiCloseUp()
{
    const QString chosen = key(Gmi);
    if (chosen.isEmpty())
        return;
    TerytGmi = chosen;
    platform::WaitCursor wait;
    // Places are matched by the whole commune code, hence no percent sign.
    openList(Miej, defaultSelect(u(DatasetNames[Miej])), chosen);
    selectKey(Miej, TerytTown);
    // The code is the commune's, so it is set even when the town is not among its places.
    edTeryt->setText(chosen);
}

} // namespace rub
