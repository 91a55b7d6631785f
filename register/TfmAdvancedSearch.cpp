/*
 * Runs the advanced search dialog and loads the catalogue of fields it offers. The catalogue has
 * to come first: its captions fill the field boxes, and a box's index then serves as the position
 * in the catalogue. On OK the widgets are read into a plain input structure, composed into SQL
 * parts, tried out through the host's callback, and only then kept in Parts. Each host callback
 * may be absent. Dictionary rows are taken from datasets already open where possible and from the
 * database otherwise.
 */
#include "register/TfmAdvancedSearch.h"

#include "platform/Dataset.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace reg {

namespace {

QComboBox* listBox(QWidget* parent, const QString& name, const QStringList& items, bool editable = false)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(editable);
    box->addItems(items);
    // Adding items to an empty box selects the first one, so the choice is taken back: an
    // untouched box must read as -1, "nothing chosen".
    box->setCurrentIndex(-1);
    return box;
}

// The date filters' check boxes and pickers, in the order the composition takes them.
const char* const DateBoxNames[6][3] = {
    {"cbFiDataWaznosciOd", "dtpFiDataWaznosciOd", "od:"}, {"cbFiDataWaznosciDo", "dtpFiDataWaznosciDo", "do:"},
    {"cbFiDataUbezpOd", "dtpFiDataUbezpOd", "od:"},       {"cbFiDataUbezpDo", "dtpFiDataUbezpDo", "do:"},
    {"cbFiDataZawieszOd", "dtpFiDataZawieszOd", "od:"},   {"cbFiDataZawieszDo", "dtpFiDataZawieszDo", "do:"},
};

} // namespace

TfmAdvancedSearch::TfmAdvancedSearch(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAdvancedSearch"));
    setWindowTitle(QStringLiteral("Wyszukiwanie zaawansowane"));
    auto* layout = new QVBoxLayout(this);

    auto* criteria = new QGroupBox(QStringLiteral("Kryteria wyszukiwania:"), this);
    auto* grid = new QGridLayout(criteria);
    const char* heads[] = {"Pole:", "Operator:", "Wartość:", "Spójnik:"};
    // The clear button and the two bracket boxes, in columns 0, 1 and 5, carry no heading.
    const int headColumns[] = {2, 3, 4, 6};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[i]), criteria), 0, headColumns[i]);
    for (int r = 0; r < RowCount; ++r) {
        const QString n = QString::number(r + 1);
        auto* clear = new QToolButton(criteria);
        clear->setObjectName(QStringLiteral("SpeedButton") + n);
        clear->setText(QStringLiteral("X"));
        clear->setToolTip(QStringLiteral("Wyczyść wiersz"));
        // The row number is captured by value, since the loop variable is gone by the time the
        // button is clicked.
        connect(clear, &QToolButton::clicked, this, [this, r] { ClearRow(r); });
        SpeedButtons[r] = clear;
        LeftBracketBoxes[r] = listBox(criteria, QStringLiteral("cbLewy") + n, leftBracketItems());
        FieldBoxes[r] = listBox(criteria, QStringLiteral("cbField") + n, {});
        FieldBoxes[r]->setMaxVisibleItems(15);
        FieldBoxes[r]->setMinimumContentsLength(26);
        // The activated signal comes from the user's choice only, so refilling the catalogue or
        // clearing a row in code does not refill the value list.
        connect(FieldBoxes[r], &QComboBox::activated, this, [this, r] { FillValueList(r); });
        OperatorBoxes[r] = listBox(criteria, QStringLiteral("cbOp") + n, operatorItems());
        ValueBoxes[r] = listBox(criteria, QStringLiteral("cbValue") + n, {}, true);
        RightBracketBoxes[r] = listBox(criteria, QStringLiteral("cbPrawy") + n, rightBracketItems());
        QWidget* rowWidgets[] = {clear, LeftBracketBoxes[r], FieldBoxes[r], OperatorBoxes[r], ValueBoxes[r],
                                 RightBracketBoxes[r]};
        for (int c = 0; c < 6; ++c)
            grid->addWidget(rowWidgets[c], r + 1, c);
        // A connective links a row to the next one, so the last row has none. Its pointer has to
        // be null, because input and ClearRow test it before use.
        if (r < RowCount - 1) {
            ConnectiveBoxes[r] = listBox(criteria, QStringLiteral("cbSp") + n, connectiveItems());
            ConnectiveBoxes[r]->setCurrentIndex(0);
            grid->addWidget(ConnectiveBoxes[r], r + 1, 6);
        }
    }
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(4, 3);
    layout->addWidget(criteria);

    auto* lower = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Opcje dodatkowe"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    auto option = [&](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), options);
        box->setObjectName(QString::fromLatin1(name));
        optionsLayout->addWidget(box);
        return box;
    };
    cbPesel = option("cbPesel", "błędny PESEL");
    cbZawiesz = option("cbZawiesz", "zawieszeni teraz");
    cbUbezpBezSkl = option("cbUbezpBezSkl", "z OC bez skł. okr.");
    lower->addWidget(options);
    const QDate today = QDate::currentDate();
    const char* groups[] = {"Zaświadczenie", "Ubezpieczenie", "Zawieszenie / skreślenie"};
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groups[g]), this);
        auto* boxLayout = new QGridLayout(box);
        for (int k = 0; k < 2; ++k) {
            const int i = g * 2 + k;
            DateBoxes[i] = new QCheckBox(QString::fromLatin1(DateBoxNames[i][2]), box);
            DateBoxes[i]->setObjectName(QString::fromLatin1(DateBoxNames[i][0]));
            // Each picker starts at the first day of the current month; on 17 May it shows 1 May.
            // The date has no say until input reports its box as ticked.
            DatePickers[i] = new platform::DateEdit(QDate(today.year(), today.month(), 1), box);
            DatePickers[i]->setObjectName(QString::fromLatin1(DateBoxNames[i][1]));
            boxLayout->addWidget(DateBoxes[i], k, 0);
            boxLayout->addWidget(DatePickers[i], k, 1);
        }
        lower->addWidget(box);
    }
    layout->addLayout(lower);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in a
        // value box would then click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    bbOk = button("bbOk", "OK");
    bbCancel = button("bbCancel", "Anuluj");
    bbClear = button("bbClear", "Wyczyść");
    connect(bbOk, &QPushButton::clicked, this, &TfmAdvancedSearch::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TfmAdvancedSearch::bbCancelClick);
    connect(bbClear, &QPushButton::clicked, this, &TfmAdvancedSearch::bbClearClick);
    layout->addLayout(buttons);
}

void TfmAdvancedSearch::BuildSearchFieldCatalogue(const SearchCatalogue& catalogue)
{
    m_catalogue = catalogue;
    QStringList captions;
    // Captions are added in catalogue order and none is left out, because FillValueList and the
    // composition use the box index directly as the catalogue position. Sorting or filtering the
    // box would make rows point to the wrong field.
    for (const SearchCriteria& d : m_catalogue.Catalogue)
        captions.append(d.Caption);
    for (QComboBox* box : FieldBoxes) {
        box->clear();
        box->addItems(captions);
        box->setCurrentIndex(-1);
    }
}

void TfmAdvancedSearch::BuildSearchFieldCatalogue(platform::Transaction& transaction, bool national,
                                                  const DictionaryDatasets& datasets)
{
    BuildSearchFieldCatalogue(loadSearchCatalogue(transaction, national, datasets));
}

void TfmAdvancedSearch::FreeSearchFieldCatalogue()
{
    // An empty catalogue empties the field boxes as well, so no index into the released entries
    // can remain.
    BuildSearchFieldCatalogue(SearchCatalogue{});
}

AdvancedSearchInput TfmAdvancedSearch::input() const
{
    AdvancedSearchInput in;
    for (int r = 0; r < RowCount; ++r) {
        CriteriaRow row;
        // A bracket box without a choice counts as index 0, whereas field and operator keep their
        // -1, so the composition can tell that nothing was picked.
        row.leftBracket = qMax(0, LeftBracketBoxes[r]->currentIndex());
        row.rightBracket = qMax(0, RightBracketBoxes[r]->currentIndex());
        row.field = FieldBoxes[r]->currentIndex();
        row.op = OperatorBoxes[r]->currentIndex();
        QComboBox* value = ValueBoxes[r];
        row.value = value->currentText();
        // A listed value counts only while the text is still its caption.
        const int listed = value->findText(row.value, Qt::MatchExactly);
        // The text is looked up afresh because the current index of an editable box need not
        // follow what was typed. An empty text gives -1 even if the list holds an empty caption,
        // and of two equal captions the first is taken.
        row.valueIndex = row.value.isEmpty() ? -1 : listed;
        row.connective = ConnectiveBoxes[r] ? qMax(0, ConnectiveBoxes[r]->currentIndex()) : 0;
        in.rows.append(row);
    }
    // These two pointer lists must keep the order of DateBoxNames, as one index i ties check box,
    // picker and input field together. Swapping two entries would silently exchange two filters.
    bool* on[6] = {&in.cbFiDataWaznosciOd, &in.cbFiDataWaznosciDo, &in.cbFiDataUbezpOd,
                   &in.cbFiDataUbezpDo,    &in.cbFiDataZawieszOd,  &in.cbFiDataZawieszDo};
    QDate* dates[6] = {&in.dtpFiDataWaznosciOd, &in.dtpFiDataWaznosciDo, &in.dtpFiDataUbezpOd,
                       &in.dtpFiDataUbezpDo,    &in.dtpFiDataZawieszOd,  &in.dtpFiDataZawieszDo};
    for (int i = 0; i < 6; ++i) {
        *on[i] = DateBoxes[i]->isChecked();
        *dates[i] = DatePickers[i]->date();
    }
    in.cbPesel = cbPesel->isChecked();
    in.cbZawiesz = cbZawiesz->isChecked();
    in.cbUbezpBezSkl = cbUbezpBezSkl->isChecked();
    return in;
}

void TfmAdvancedSearch::FillValueList(int row)
{
    const int field = FieldBoxes[row]->currentIndex();
    // Covers both no choice (-1) and an index beyond the catalogue; the value box then keeps its
    // content.
    if (field < 0 || field >= m_catalogue.Catalogue.size())
        return;
    QComboBox* value = ValueBoxes[row];
    // The old value goes with the old list, since a value of the previous field means nothing for
    // the new one. A field without listed values leaves an empty box for free typing.
    value->clear();
    value->addItems(m_catalogue.Catalogue.at(field).ValueCaptions);
    value->setCurrentIndex(-1);
    value->setEditText(QString());
}

void TfmAdvancedSearch::ClearRow(int row)
{
    FieldBoxes[row]->setCurrentIndex(-1);
    OperatorBoxes[row]->setCurrentIndex(-1);
    ValueBoxes[row]->clear();
    ValueBoxes[row]->setEditText(QString());
    if (ConnectiveBoxes[row])
        ConnectiveBoxes[row]->setCurrentIndex(0);
    LeftBracketBoxes[row]->setCurrentIndex(-1);
    RightBracketBoxes[row]->setCurrentIndex(-1);
}

void TfmAdvancedSearch::bbClearClick()
{
    // Only the criteria rows are reset. The option check boxes and date filters keep their state
    // and still take part in the next OK, and Parts is unchanged.
    for (int r = 0; r < RowCount; ++r)
        ClearRow(r);
}

void TfmAdvancedSearch::bbCancelClick()
{
    // Parts is not touched, so the last accepted search stays in force.
    reject();
}

void TfmAdvancedSearch::bbOkClick()
{
    // The host may supply the day, which lets the composition run against a fixed date; without it
    // the system date is used.
    const QDate today = m_host.today ? m_host.today() : QDate::currentDate();
    const AdvancedSearchResult result = composeAdvancedSearch(input(), m_catalogue, today);
    if (!result.ok) {
        platform::ui().warning(InvalidCriteriaMessage);
        return;
    }
    // Checked after result.ok, so rows that are filled in wrongly give the warning and are not
    // mistaken for an empty search.
    if (result.parts.isEmpty()) {
        // Nothing asked for: the member list goes without the advanced search.
        Parts = {};
        if (m_host.setAdSearch)
            m_host.setAdSearch(false);
        accept();
        return;
    }
    bool accepted = false;
    try {
        // Without a trialCount callback the parts are accepted untried. Otherwise the search must
        // run once before it replaces the previous one; a false result and an exception are
        // treated alike, and the window stays open with its input.
        accepted = !m_host.trialCount || m_host.trialCount(result.parts);
    } catch (...) {
        accepted = false;
    }
    if (!accepted) {
        platform::ui().warning(InvalidCriteriaMessage);
        return;
    }
    // Parts is stored before the host is called, so that whatever the re-query reads is already
    // the new search.
    Parts = result.parts;
    if (m_host.setAdSearch)
        m_host.setAdSearch(true);
    if (m_host.requery)
        m_host.requery();
    accept();
}

namespace {

// The rows of a dictionary the data module holds open already, in the order of their codes (as the
// catalogue lists them); none when it is not open or lacks the columns.
std::optional<QList<DictionaryEntry>> openDictionaryRows(const DictionaryDatasets& datasets, const DictionaryRef& ref)
{
    // An empty optional tells the caller to read the database, while an open dictionary with no
    // rows returns an empty list and is not read again.
    platform::Dataset* ds = datasets ? datasets(ref.dataset) : nullptr;
    if (!ds || !ds->isActive())
        return std::nullopt;
    // All rows are fetched before they are counted, otherwise the list could end at the part
    // fetched so far.
    ds->fetchAll();
    const int code = ds->fieldIndex(ref.codeField), caption = ds->fieldIndex(ref.captionField);
    if (code < 0 || caption < 0)
        return std::nullopt;
    std::vector<std::pair<QVariant, QString>> rows;
    rows.reserve(size_t(ds->rowCount()));
    for (int row = 0; row < ds->rowCount(); ++row)
        rows.emplace_back(ds->valueAt(row, code), ds->valueAt(row, caption).toString());
    // Codes that both read as whole numbers are compared as numbers, so 2 comes before 10; as text
    // "10" would come first. Equal codes keep the order of the dataset.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        bool aNumber = false, bNumber = false;
        const qlonglong x = a.first.toLongLong(&aNumber), y = b.first.toLongLong(&bNumber);
        if (aNumber && bNumber)
            return x < y;
        return a.first.toString() < b.first.toString();
    });
    QList<DictionaryEntry> list;
    for (const auto& [value, text] : rows)
        list.append({value.toString(), text});
    return list;
}

} // namespace

SearchCatalogue loadSearchCatalogue(platform::Transaction& transaction, bool national, const DictionaryDatasets& datasets)
{
    DictionaryRows rows;
    // Each dictionary is tried in two steps, the open dataset first and then a query. One that
    // fails in both gets no entry in rows, and the others are still loaded.
    for (const DictionaryRef& ref : searchDictionaries(national)) {
        // A dictionary the data module has read already is not read again.
        if (const auto open = openDictionaryRows(datasets, ref)) {
            rows[ref.dataset] = *open;
            continue;
        }
        // The dictionaries are fixed names of the catalogue, never typed text. The journals of both
        // the regional and the national chamber are read through their common view.
        const QString table = ref.dataset == QLatin1String("DT_CZAS") ? QStringLiteral("DT_CZAS_") : ref.dataset;
        // Rows gather in a list local to this pass, so a read that breaks off halfway leaves
        // nothing behind in the catalogue.
        QList<DictionaryEntry> list;
        try {
            // Ordering by the first column, the code, matches the sorting by code that
            // openDictionaryRows does for an open dataset.
            platform::Query q(transaction, SqlStatement::text(QStringLiteral("select %1, %2 from %3 order by 1")
                                                                  .arg(ref.codeField, ref.captionField, table)));
            while (q.next())
                list.append({q.value(0).toString(), q.value(1).toString()});
        } catch (const platform::DbError&) {
            continue; // a dictionary the database lacks leaves its value typed freely
        }
        // The key is the catalogue's dataset name, not the table that was read: rows from DT_CZAS_
        // are still filed under DT_CZAS.
        rows[ref.dataset] = list;
    }
    QList<UserFieldRow> userFields;
    // The national office reads no user-defined fields, so the list goes on empty.
    if (!national) {
        platform::Dataset* fields = datasets ? datasets(QStringLiteral("DEFFIELDS")) : nullptr;
        // A missing dataset gives -1 just like a missing column, and either one leads to the query
        // below.
        const int id = fields ? fields->fieldIndex(QStringLiteral("ID")) : -1;
        const int name = fields ? fields->fieldIndex(QStringLiteral("NAME")) : -1;
        const int type = fields ? fields->fieldIndex(QStringLiteral("F_TYPE")) : -1;
        if (fields && fields->isActive() && id >= 0 && name >= 0 && type >= 0) {
            // The data module's user-defined fields, read in F_POSITION order already.
            fields->fetchAll();
            for (int row = 0; row < fields->rowCount(); ++row)
                userFields.append({fields->valueAt(row, id).toInt(), fields->valueAt(row, name).toString(),
                                   fields->valueAt(row, type).toInt()});
        } else {
            try {
                platform::Query q(transaction, SqlStatement::text(QStringLiteral(
                                                   "select id, name, f_type from deffields order by f_position")));
                while (q.next())
                    userFields.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
            } catch (const platform::DbError&) {
                // Rows read before the error are dropped as well, so the fields are offered
                // completely or not at all.
                userFields.clear(); // the search offers no user-defined fields
            }
        }
    }
    return buildSearchCatalogue(national, rows, userFields);
}

} // namespace reg
