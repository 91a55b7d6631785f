// The fields' display and entry rules as plain functions: value in, text out, tables of cases; the
// chamber dictionary as a map; the tables of which field uses which rule and which format.
#include "data/FieldRules.h"
#include "platform/Money.h"

#include <QSet>

#include <gtest/gtest.h>

using data::CellValues;
using data::DisplayText;
using data::EntryRule;
using data::FieldRule;
using data::FieldRuleContext;
using data::FormatKind;
using data::LookupMap;
using platform::Money;

namespace {

// Pass text that Money::parse accepts, with a dot as the decimal mark as in "150.50", because its
// result is dereferenced straight away. The variant carries a Money, not a double, so the rules
// see the exact type; the driver's double has a case of its own.
QVariant money(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromUtf8(text)));
}

// Gives a variant that knows its type but holds no value, as an empty database column would. It
// differs from a plain QVariant(), which has no type at all, so both forms are tried against the
// date rule.
QVariant nullOf(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

// The time defaults to midnight, and that matters for the empty-date sentinel: dateTime(2002, 12,
// 31) counts as the sentinel, while the same day at 10:15 is shown as a date.
QVariant dateTime(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Builds the small dictionary shared by the display and lookup tests. Its five rows leave three
// entries, and the lookup test relies on that count.
LookupMap chambers()
{
    LookupMap map;
    // Column 0 is the id and column 1 the short name; the longer name in column 2 is not used. The
    // ids 12 and 15 go in as numbers yet are found by the texts "12" and "15". The second row with
    // id 15 is ignored, and the last row is skipped because it has no column 1.
    map.fill({{12, QStringLiteral("MAZ"), QStringLiteral("Mazowiecka")},
              {15, QStringLiteral("MAP"), QStringLiteral("Małopolska")},
              {15, QStringLiteral("DUP"), QStringLiteral("copy of 15")},
              {QStringLiteral("ab"), QStringLiteral("small")},
              {QStringLiteral("short row")}},
             0, 1);
    return map;
}

// One line of the display table: the rule, the value given to it and the exact text expected back.
// Cases that don't depend on the rest of the row leave rowValue out, which makes it an invalid
// variant.
struct DisplayCase {
    // Printed when the case fails, so it should tell the case apart from its neighbours.
    const char* what;
    FieldRule rule;
    QVariant value;
    QString expected;
    QVariant rowValue = {}; // the row's RODZAJ and F_2
};

} // namespace

// Runs each case through DisplayText with the same context and compares whole strings. The cases
// sit side by side to pin down how similar rules differ, mostly on null and on codes outside the
// known ones, so a change to one rule that leaks into another shows up here.
TEST(FieldRules, DisplayTextByRule)
{
    // The text for an empty date when the context isn't told otherwise: the test below sets
    // nothing but the chambers, so both the 2002-12-31 sentinel and these dashes are the context's
    // defaults.
    const QString dash = QStringLiteral("----------");
    // Exactly 26 digits, the one length that gets grouped. Account splits it 2-4-4-4-4-4-4 and
    // PaymentAccount 2-4-4-4-6-6. With 25 or 27 digits the text stays ungrouped, and Account still
    // drops the blanks around it.
    const QString acct = QStringLiteral("12345678901234567890123456");
    // The yes/no rules part on null and on unknown codes: YesNoWithEmpty shows null as empty but 2
    // as "Nie", YesNoPlain shows both as "Nie", and YesNoByCode shows both as empty. Amount turns
    // the sign for kinds 2, 3, 6, 11, 13 and for a null kind, and keeps it for 7, 8, 9 and 14, so
    // -150 of kind 2 becomes "150 zł". Event code 4 is named by the row: 2 and 4 give a
    // suspension, 5 and 8 a strike-off, 11 or null a transfer.
    const DisplayCase cases[] = {
        {"sentinel date", FieldRule::DateOrDash, QDate(2002, 12, 31), dash},
        {"sentinel at midnight", FieldRule::DateOrDash, dateTime(2002, 12, 31), dash},
        {"sentinel day with a time is a date", FieldRule::DateOrDash, dateTime(2002, 12, 31, 10, 15), "2002-12-31"},
        {"sentinel as driver text", FieldRule::DateOrDash, QStringLiteral("2002-12-31"), dash},
        {"ordinary date", FieldRule::DateOrDash, QDate(2012, 3, 5), "2012-03-05"},
        {"date with time", FieldRule::DateOrDash, dateTime(2012, 3, 5, 14, 30), "2012-03-05"},
        {"null date", FieldRule::DateOrDash, nullOf(QMetaType::QDate), ""},
        {"invalid variant", FieldRule::DateOrDash, QVariant(), ""},

        {"event list keeps the sentinel", FieldRule::Cut10, dateTime(2002, 12, 31), "2002-12-31"},
        {"cut10 drops the time", FieldRule::Cut10, dateTime(2012, 3, 5, 14, 30), "2012-03-05"},
        {"cut16 to the minute", FieldRule::Cut16, dateTime(2012, 3, 5, 14, 30, 45), "2012-03-05 14:30"},
        {"cut19 to the second", FieldRule::Cut19, dateTime(2012, 3, 5, 14, 30, 45), "2012-03-05 14:30:45"},
        {"cut of a short text", FieldRule::Cut10, QStringLiteral("abc"), "abc"},
        {"cut of null", FieldRule::Cut10, nullOf(QMetaType::QDateTime), ""},
        {"as text, midnight", FieldRule::AsText, dateTime(2012, 3, 5), "2012-03-05"},
        {"as text, with time", FieldRule::AsText, dateTime(2012, 3, 5, 8, 5, 9), "2012-03-05 08:05:09"},

        {"with empty: null", FieldRule::YesNoWithEmpty, nullOf(QMetaType::Int), ""},
        {"with empty: 1", FieldRule::YesNoWithEmpty, 1, "Tak"},
        {"with empty: 0", FieldRule::YesNoWithEmpty, 0, "Nie"},
        {"with empty: 2", FieldRule::YesNoWithEmpty, 2, "Nie"},
        {"with empty: code text", FieldRule::YesNoWithEmpty, QStringLiteral("1"), "Tak"},
        {"with empty: other text", FieldRule::YesNoWithEmpty, QStringLiteral("x"), "Nie"},
        {"plain: null", FieldRule::YesNoPlain, nullOf(QMetaType::Int), "Nie"},
        {"plain: 1", FieldRule::YesNoPlain, 1, "Tak"},
        {"plain: 5", FieldRule::YesNoPlain, 5, "Nie"},
        {"by code: 1", FieldRule::YesNoByCode, QStringLiteral("1"), "Tak"},
        {"by code: number 0", FieldRule::YesNoByCode, 0, "Nie"},
        {"by code: 2", FieldRule::YesNoByCode, QStringLiteral("2"), ""},
        {"by code: null", FieldRule::YesNoByCode, nullOf(QMetaType::QString), ""},
        {"by code plain: null", FieldRule::YesNoByCodePlain, nullOf(QMetaType::QString), "Nie"},
        {"by code plain: 1", FieldRule::YesNoByCodePlain, QStringLiteral("1"), "Tak"},
        {"acceptance 2", FieldRule::Acceptance, QStringLiteral("2"), "Tak"},
        {"acceptance 3", FieldRule::Acceptance, QStringLiteral("3"), "Tak"},
        {"acceptance 0", FieldRule::Acceptance, QStringLiteral("0"), "Nie"},
        {"acceptance 4", FieldRule::Acceptance, QStringLiteral("4"), ""},
        {"acceptance null", FieldRule::Acceptance, nullOf(QMetaType::QString), ""},
        {"original: 0 is no copy", FieldRule::NotACopy, 0, "Tak"},
        {"original: 1 is a copy", FieldRule::NotACopy, 1, "Nie"},
        {"original: 2", FieldRule::NotACopy, 2, ""},
        {"original: null", FieldRule::NotACopy, nullOf(QMetaType::Int), ""},
        {"switch 1", FieldRule::Switch, 1, "Tak"},
        {"switch 0", FieldRule::Switch, 0, "Nie"},
        {"switch 3", FieldRule::Switch, 3, ""},
        {"switch null", FieldRule::Switch, nullOf(QMetaType::Int), ""},

        {"national chamber", FieldRule::Owner, QStringLiteral("x"), "NARV"},
        {"chamber id", FieldRule::Owner, QStringLiteral("12"), "MAZ"},
        {"chamber id as number", FieldRule::Owner, 15, "MAP"},
        {"unknown chamber", FieldRule::Owner, QStringLiteral("99"), ""},
        {"chamber ids are case-sensitive", FieldRule::Owner, QStringLiteral("AB"), ""},
        {"upper X is no national chamber", FieldRule::Owner, QStringLiteral("X"), ""},
        {"no owner", FieldRule::Owner, nullOf(QMetaType::QString), ""},

        {"account with blanks", FieldRule::Account, " " + acct + "  ", "12 3456 7890 1234 5678 9012 3456"},
        {"account of 25", FieldRule::Account, " " + acct.left(25), acct.left(25)},
        {"account of 27", FieldRule::Account, acct + "7 ", acct + "7"},
        {"payment account", FieldRule::PaymentAccount, acct, "12 3456 7890 1234 567890 123456"},
        {"payment account of 25", FieldRule::PaymentAccount, acct.left(25), acct.left(25)},
        {"no account", FieldRule::Account, nullOf(QMetaType::QString), ""},

        {"fee of kind 2", FieldRule::Amount, money("150"), "-150 zł", 2},
        {"fee with grosze", FieldRule::Amount, money("150.50"), "-150,5 zł", 2},
        {"kind 6 is a charge", FieldRule::Amount, money("10"), "-10 zł", 6},
        {"kind 7 as stored", FieldRule::Amount, money("10"), "10 zł", 7},
        {"refund of kind 8", FieldRule::Amount, money("-150"), "-150 zł", 8},
        {"payment to the balance", FieldRule::Amount, money("150"), "150 zł", 9},
        {"kind 11 is a charge", FieldRule::Amount, money("0.0001"), "-0,0001 zł", 11},
        {"kind 13 is a charge", FieldRule::Amount, money("1234.5"), "-1234,5 zł", 13},
        {"kind 14 as stored", FieldRule::Amount, money("20"), "20 zł", 14},
        {"negative charge shows once signed", FieldRule::Amount, money("-150"), "150 zł", 2},
        {"amount from the driver as double", FieldRule::Amount, 150.5, "-150,5 zł", QStringLiteral("3")},
        {"payment without a kind is a charge", FieldRule::Amount, money("5"), "-5 zł", nullOf(QMetaType::Int)},
        {"no amount", FieldRule::Amount, nullOf(QMetaType::Double), "", 2},
        {"aid payment", FieldRule::AmountPlain, money("1234.5"), "1234,5 zł"},
        {"no aid payment", FieldRule::AmountPlain, nullOf(QMetaType::Double), ""},
        {"group", FieldRule::EmptyForNull, 3, "3"},
        {"no group", FieldRule::EmptyForNull, nullOf(QMetaType::Int), ""},
        {"row number", FieldRule::RowNumber, QVariant(), "7"},

        {"regional payment", FieldRule::EventKind, QStringLiteral("1"), "Wpłata na RELV"},
        {"national payment", FieldRule::EventKind, 2, "Wpłata na NARV"},
        {"insurance", FieldRule::EventKind, QStringLiteral("3"), "Wpłata na ubezpieczenie"},
        {"suspension", FieldRule::EventKind, QStringLiteral("4"), "Zawieszenie", 4},
        {"suspension from 2", FieldRule::EventKind, QStringLiteral("4"), "Zawieszenie", 2},
        {"strike-off", FieldRule::EventKind, QStringLiteral("4"), "Skreślenie", 5},
        {"strike-off to 8", FieldRule::EventKind, QStringLiteral("4"), "Skreślenie", 8},
        {"transfer", FieldRule::EventKind, QStringLiteral("4"), "Przeniesienie", 11},
        {"suspension of no kind", FieldRule::EventKind, QStringLiteral("4"), "Przeniesienie", nullOf(QMetaType::Int)},
        {"unknown event", FieldRule::EventKind, QStringLiteral("5"), ""},
        {"central suspension", FieldRule::EventKindCentral, QStringLiteral("4"), "Zawieszenie", 3},
        {"central strike-off", FieldRule::EventKindCentral, QStringLiteral("4"), "Skreślenie", 8},
        {"central transfer", FieldRule::EventKindCentral, QStringLiteral("4"), "Przeniesienie", 11},
        {"central payment", FieldRule::EventKindCentral, QStringLiteral("2"), "Wpłata na NARV"},
        {"fees run out", FieldRule::TaskKind, QStringLiteral("1"), "Kończy sie ważność składek"},
        {"insurance runs out", FieldRule::TaskKind, 2, "Kończy sie ważność ubezpieczenia"},
        {"unknown task", FieldRule::TaskKind, QStringLiteral("3"), ""},
        {"line breaks", FieldRule::LineFeeds, QStringLiteral("a\r\nb\rc\nd"), "a\nb\nc\nd"},
    };
    const LookupMap map = chambers();
    FieldRuleContext context;
    // The context keeps a pointer to the dictionary, so the map has to outlive each DisplayText
    // call that uses this context.
    context.chambers = &map;
    for (const DisplayCase& c : cases) {
        // The case's row value is stored under three names, so a rule that reads the row finds it
        // whichever of them it asks for; a name absent from the row would throw. The 7 is the
        // row's number, which is why the RowNumber case expects "7" although its own value is
        // invalid.
        const CellValues row({{QStringLiteral("RODZAJ"), c.rowValue}, {QStringLiteral("F_2"), c.rowValue},
                              {QStringLiteral("2"), c.rowValue}},
                             7);
        // A mismatch doesn't stop the loop, so one run lists the failing cases together by their
        // description.
        EXPECT_EQ(DisplayText(c.rule, c.value, row, context), c.expected) << c.what;
    }
}

// Checks that neither the sentinel date nor its text is fixed inside the rule: once the context
// names another sentinel, 2002-12-31 is an ordinary date again.
TEST(FieldRules, SentinelAndItsTextComeFromTheContext)
{
    FieldRuleContext context;
    // Set with a midnight time, yet a bare QDate of the same day has to match it, as the first
    // expectation below shows.
    context.emptyDate = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    context.emptyDateText = QStringLiteral("brak");
    const CellValues row;
    EXPECT_EQ(DisplayText(FieldRule::DateOrDash, QDate(1899, 12, 30), row, context), "brak");
    EXPECT_EQ(DisplayText(FieldRule::DateOrDash, QDate(2002, 12, 31), row, context), "2002-12-31");
}

// Tests the lookup by itself and then through the Owner rule. A failed lookup gives an empty text,
// not an error, so a cell with an unknown id is simply blank.
TEST(FieldRules, ChamberLookup)
{
    const LookupMap map = chambers();
    // Five rows were given: the repeated id and the row without a name don't count.
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(data::IzbaSkrot(&map, "15"), "MAP") << "the first row of an id wins";
    // An unknown id right after a known one gives nothing, never the previous chamber's name.
    EXPECT_EQ(data::IzbaSkrot(&map, "12"), "MAZ");
    EXPECT_EQ(data::IzbaSkrot(&map, "99"), "");
    // The id is compared as it stands, without trimming, so a trailing blank makes it unknown.
    EXPECT_EQ(data::IzbaSkrot(&map, "12 "), "");
    EXPECT_EQ(data::IzbaSkrot(&map, ""), "");
    EXPECT_EQ(data::IzbaSkrot(nullptr, "12"), "") << "no dictionary loaded";

    // The national chamber never reaches the dictionary, whatever it holds.
    LookupMap odd;
    // This entry is a decoy under the national chamber's own code. If Owner asked the dictionary
    // first, the next check would show this text instead of "NARV".
    odd.add(QStringLiteral("x"), QStringLiteral("not the national chamber"));
    FieldRuleContext context;
    context.chambers = &odd;
    EXPECT_EQ(DisplayText(FieldRule::Owner, QStringLiteral("x"), CellValues(), context), "NARV");
    // The same answer is needed from a default context, where no dictionary has been set.
    EXPECT_EQ(DisplayText(FieldRule::Owner, QStringLiteral("x"), CellValues(), FieldRuleContext()), "NARV");

    odd.clear();
    EXPECT_TRUE(odd.isEmpty());
}

// A field that is absent from the row is an error, unlike one that is present but null: a null
// kind makes the amount a charge, while a row without the column throws std::out_of_range. This
// keeps a misspelt or unselected column from quietly turning the sign of an amount.
TEST(FieldRules, RuleReadingAMissingFieldOfTheRowFails)
{
    // Holds the amount but none of the fields that tell its kind, so both rules below have nothing
    // to read.
    const CellValues row({{QStringLiteral("KWOTA"), money("1")}});
    EXPECT_THROW(DisplayText(FieldRule::Amount, money("1"), row, FieldRuleContext()), std::out_of_range);
    // Code 4 is used because its text depends on a second field of the row.
    EXPECT_THROW(DisplayText(FieldRule::EventKind, QStringLiteral("4"), row, FieldRuleContext()), std::out_of_range);
    // Fields are found in any case, as the data layer names them in upper case.
    const CellValues lower({{QStringLiteral("rodzaj"), 9}});
    // Kind 9 keeps the sign, so "1 zł" proves that the lower-case field was really read; a kind
    // taken as null would have given "-1 zł".
    EXPECT_EQ(DisplayText(FieldRule::Amount, money("1"), lower, FieldRuleContext()), "1 zł");
}

// Checks how typed text becomes a stored 1 or 0. Matching is exact in case and blanks, so "Tak" is
// taken but "tak" and " Tak" are refused. Empty input is accepted and stored as 0.
TEST(FieldRules, YesNoEntry)
{
    // Texts that are neither the shown words nor the codes are refused rather than stored as "Nie".
    const std::pair<const char*, int> cases[] = {
        {"Tak", 1}, {"1", 1}, {"Nie", 0}, {"0", 0}, {"", 0},
        {"tak", -1}, {"TAK", -1}, {" Tak", -1}, {"nie", -1}, {"2", -1}, {"x", -1},
    };
    // A stored value of -1 is this table's mark for a refusal and is never compared with a result.
    for (const auto& [typed, stored] : cases) {
        const data::EntryResult r = data::EntryValue(EntryRule::YesNo, QString::fromUtf8(typed));
        if (stored < 0) {
            EXPECT_FALSE(r.accepted) << typed;
            // The message is compared word for word, including the Polish quotation marks, so a
            // change of its wording has to be made here too.
            EXPECT_EQ(r.message, QStringLiteral("Wpisz „Tak” albo „Nie”.")) << typed;
        } else {
            EXPECT_TRUE(r.accepted) << typed;
            EXPECT_EQ(r.value, QVariant(stored)) << typed;
        }
    }
    // Without an entry rule the typed text goes through unchanged.
    EXPECT_EQ(data::EntryValue(EntryRule::None, "abc").value, QVariant("abc"));
}

// Checks the two rule tables first as a whole, for repeated and empty entries, and then by sample,
// for fields whose rule is easy to mix up between the local and the central side.
TEST(FieldRules, TablesOfFields)
{
    const auto local = data::LocalFieldRules();
    const auto central = data::CentralFieldRules();
    for (const auto& table : {local, central}) {
        // Starts afresh for each table, so the same key may stand in both but not twice in one.
        QSet<QString> seen;
        for (const auto& e : table) {
            // The field name is folded to upper case and the dataset name is not, so two entries
            // that differ only in the case of the field count as a repeat.
            const QString key = QString::fromLatin1(e.dataset) + '.' + QString::fromLatin1(e.field).toUpper();
            EXPECT_FALSE(seen.contains(key)) << "listed twice: " << key.toStdString();
            seen.insert(key);
            // An entry must bring a display rule; one that had just an entry rule would fail here.
            EXPECT_NE(e.display, FieldRule::None) << key.toStdString();
        }
    }
    struct Lookup {
        // Chooses the table to search: true for the central one, false for the local one.
        bool central;
        const char* dataset;
        const char* field;
        FieldRule rule;
        EntryRule entry;
    };
    // Several pairs have the same field name but another rule on each side. A null ZATW, for
    // instance, is shown as empty in IBTWplBank and as "Nie" in OraWplBank, and KONTO of the
    // payments is grouped in two different ways. Copying an entry from one table to the other
    // would therefore change what is shown.
    const Lookup cases[] = {
        {false, "IBTWorkers", "KONTO_OK", FieldRule::Account, EntryRule::None},
        {false, "IBTWplaty", "KONTO", FieldRule::PaymentAccount, EntryRule::None},
        {true, "OraWplaty", "KONTO", FieldRule::Account, EntryRule::None},
        {false, "IBTWplaty", "LP", FieldRule::RowNumber, EntryRule::None},
        {false, "IBTWplaty", "VALID", FieldRule::YesNoByCode, EntryRule::None},
        {true, "OraWplaty", "VALID", FieldRule::YesNoWithEmpty, EntryRule::None},
        {false, "IBTWplBank", "ZATW", FieldRule::YesNoWithEmpty, EntryRule::YesNo},
        {true, "OraWplBank", "ZATW", FieldRule::YesNoPlain, EntryRule::None},
        {false, "IBTUbezp", "IND", FieldRule::YesNoByCode, EntryRule::None},
        {true, "OraUbezp", "IND", FieldRule::YesNoByCodePlain, EntryRule::None},
        {false, "IBTHistory", "F_1", FieldRule::EventKind, EntryRule::None},
        {true, "OraQueryHistory", "1", FieldRule::EventKindCentral, EntryRule::None},
        {true, "OraSzkol", "DTOPIS", FieldRule::LineFeeds, EntryRule::None},
        {false, "IBTKoresp", "ODEBRANA", FieldRule::YesNoWithEmpty, EntryRule::YesNo},
        {false, "DT_SYSTEM", "VIRTUAL_ACC", FieldRule::Switch, EntryRule::None},
    };
    for (const Lookup& c : cases) {
        const auto* e = data::FindFieldRule(c.central ? central : local, c.dataset, c.field);
        // Has to be an assertion that ends the test, because the pointer is dereferenced right
        // after it.
        ASSERT_NE(e, nullptr) << c.dataset << '.' << c.field;
        EXPECT_EQ(e->display, c.rule) << c.dataset << '.' << c.field;
        EXPECT_EQ(e->entry, c.entry) << c.dataset << '.' << c.field;
    }
    // A field without a rule gives a null pointer, not a default entry, so callers have to check
    // for it.
    EXPECT_EQ(data::FindFieldRule(local, "IBTWorkers", "NAZWISKO"), nullptr);
    EXPECT_EQ(data::FindFieldRule(local, "ibtworkers", "KONTO_OK"), nullptr) << "dataset names are exact";
    EXPECT_EQ(data::FindFieldRule(local, "OraWplaty", "KONTO"), nullptr) << "central fields are not local";
}

// Covers fields shown through a format string: LocalDisplayFormat picks the format from dataset,
// field and kind, and FormatDisplay applies it to the value.
TEST(FieldRules, DisplayFormatsOfFieldsWithoutARule)
{
    struct Case {
        const char* dataset;
        const char* field;
        FormatKind kind;
        QVariant value;
        QString expected;
    };
    // The same kind of value can look different by dataset: 5 March 2012 is "05.03.2012" in
    // IBTZdefListy, "2012.03.05" in IBTZdefListyOp and "2012-03-05" in IBTUbezp. DATAUR has a time
    // in its format, so a bare date prints "12:00 AM". Amounts mostly round to two places,
    // -1234567.891 becoming "-1 234 567,89 zł", while SALDO of IBTLocalLimits keeps four and has
    // no currency. A null gives an empty text, and plain text keeps its blanks.
    const Case cases[] = {
        {"IBTWorkers", "DATAUCHWALY", FormatKind::DateTime, dateTime(2012, 3, 5, 14, 30, 59), "2012-03-05 14:30"},
        {"IBTNumHist", "RDATA", FormatKind::DateTime, dateTime(2012, 3, 5, 9, 7), "2012-03-05 09:07"},
        {"IBTLogs", "EVENT_TIME", FormatKind::DateTime, dateTime(2012, 3, 5, 14, 30), "05.03.2012 02:30 PM"},
        {"IBTWorkersPrint", "DATAUR", FormatKind::Date, QDate(2012, 3, 5), "05.03.2012 12:00 AM"},
        {"IBTZdefListy", "DATA_OD", FormatKind::Date, QDate(2012, 3, 5), "05.03.2012"},
        {"IBTZdefListyOp", "DATA_OD", FormatKind::Date, QDate(2012, 3, 5), "2012.03.05"},
        {"IBTUbezp", "OKRES_OD", FormatKind::Date, QDate(2012, 3, 5), "2012-03-05"},
        {"IBTUbezp", "OKRES_OD", FormatKind::Date, nullOf(QMetaType::QDate), ""},
        {"IBTSaldo", "KWOTA", FormatKind::Amount, money("1234.5"), "1 234,50 zł"},
        {"IBTWorkers", "SALDO", FormatKind::Amount, money("-1234567.891"), "-1 234 567,89 zł"},
        {"IBTLocalLimits", "SALDO", FormatKind::Amount, money("1234.5"), "1 234,5000"},
        {"IBTRaportKasowy", "KWOTA", FormatKind::Amount, money("0.0001"), "0,0001"},
        {"IBTDeffieldsValues", "VAL_DEC", FormatKind::Other, 1234.567, "1 234,57"},
        {"IBTWplaty", "KWOTA_X", FormatKind::Amount, money("5"), "5,00 zł"},
        {"IBTWplBank", "KONTO", FormatKind::Other, QStringLiteral(" 12 34 "), " 12 34 "},
        {"IBTWorkers", "WRK_ID", FormatKind::Other, 42, "42"},
    };
    for (const Case& c : cases) {
        const QString format = data::LocalDisplayFormat(c.dataset, c.field, c.kind);
        // The chosen format is printed with a failure, which tells a wrong choice of format from a
        // wrong use of it.
        EXPECT_EQ(data::FormatDisplay(format, c.value), c.expected) << c.dataset << '.' << c.field << " as " << format.toStdString();
    }
}
