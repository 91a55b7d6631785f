// The legal-basis filter on the acts fixture: what each list and the acts list offer for a date,
// the choices made and the simplified mode, compared as sets, and how many statements a run issues.
#include "rub/LegalBasisFilter.h"
#include "tests/rub/LegalActsFixture.h"

#include <gtest/gtest.h>

#include <set>

using rubtest::RubDb;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

std::set<int> ids(const std::vector<rub::BasisItem>& items, bool skipPlaceholder)
{
    std::set<int> out;
    for (size_t i = skipPlaceholder ? 1 : 0; i < items.size(); ++i)
        out.insert(items[i].id);
    return out;
}

// The keys of a whole dictionary.
std::set<int> all(const char* table)
{
    std::set<int> out;
    for (platform::Query rows(RubDb::get().conn().transaction(s("ibTrans")),
                              platform::SqlStatement::text(s("select id from %1 where id > 0").arg(s(table))));
         rows.next();)
        out.insert(rows.value(0).toInt());
    return out;
}

struct ListExpectation {
    const char* list;
    std::set<int> offered;
    int selectedKey; // the key of the selected item; -1: none selected
};

struct FilterCase {
    const char* name;
    int type;
    const char* date;
    bool simplified;
    std::map<QString, int> chosen;
    std::vector<ListExpectation> lists;
    std::set<int> acts;
    int statements;
};

class LegalBasisFilterTest : public ::testing::Test {
protected:
    void SetUp() override { rubtest::loadLegalActs(db); }
    RubDb& db = RubDb::get();
};

TEST_F(LegalBasisFilterTest, ListsAndActsFollowTheDateAndTheChoices)
{
    const std::set<int> wholeKier = all("dt_kierunek"), wholeWykszt = all("dt_wykszt"), wholeZakrO = all("dt_rub_upr_zakr_o");
    const std::set<int> wholeZakrP = all("dt_rub_upr_zakr_p");
    const FilterCase cases[] = {
        {"nothing chosen", 1, "2015-06-01", false, {},
         {{"cbSpec", {1, 2, 3}, 0}, {"cbKier", {1, 2, 3}, 0}, {"cbWykszt", {1, 2, 3}, 0}, {"cbZakrO", {1, 2}, 0},
          {"cbZakrP", wholeZakrP, 0}, {"cbSpja", {1}, 0}},
         {101, 102, 105}, 7},
        // The row with speciality 0 offers nothing once a speciality is chosen; the act whose row is
        // all zeros stays.
        {"a speciality", 1, "2015-06-01", false, {{s("cbSpec"), 1}},
         {{"cbSpec", {1, 2, 3}, 1}, {"cbKier", {1}, 0}, {"cbWykszt", {1}, 0}, {"cbZakrO", {1}, 0}, {"cbZakrP", wholeZakrP, 0},
          {"cbSpja", {1}, 0}},
         {101, 105}, 7},
        {"a field of study", 1, "2015-06-01", false, {{s("cbKier"), 2}},
         {{"cbSpec", {1, 2, 3}, 0}, {"cbKier", {1, 2, 3}, 2}, {"cbWykszt", {2}, 0}, {"cbZakrO", {2}, 0}, {"cbSpja", {1}, 0}},
         {101, 105}, 7},
        // An act without specialisation rows drops out once one is chosen.
        {"a specialisation", 1, "2015-06-01", false, {{s("cbSpja"), 1}}, {{"cbSpja", {1}, 1}}, {101}, 7},
        {"speciality and scope", 1, "2015-06-01", false, {{s("cbSpec"), 2}, {s("cbZakrO"), 2}},
         {{"cbKier", {3}, 0}, {"cbZakrO", {2}, 2}, {"cbSpja", {}, 0}}, {101, 102, 105}, 7},
        {"simplified", 1, "2015-06-01", true, {{s("cbSpec"), 2}, {s("cbKier"), 1}},
         {{"cbSpec", {1, 2, 3, 4, 5, 6, 7, 8}, 2}, {"cbKier", wholeKier, 1}, {"cbWykszt", wholeWykszt, 0},
          {"cbZakrO", wholeZakrO, 0}, {"cbZakrP", wholeZakrP, 0}, {"cbSpja", {1, 2, 3, 4}, 0}},
         {101, 102, 105}, 7},
        {"an earlier date", 1, "2005-06-01", false, {},
         {{"cbSpec", {1, 3}, 0}, {"cbKier", {1, 2}, 0}, {"cbWykszt", {1, 2}, 0}, {"cbZakrO", {1, 2}, 0}, {"cbSpja", {1}, 0}},
         {101, 105}, 7},
        // A date at which the chosen speciality is not offered: no selection, yet the run still
        // narrows by it.
        {"a date that drops the speciality", 1, "2005-06-01", false, {{s("cbSpec"), 2}},
         {{"cbSpec", {1, 3}, -1}, {"cbKier", {}, 0}}, {101, 105}, 7},
        {"a date with no act in force", 1, "1985-01-01", false, {{s("cbSpec"), 1}},
         {{"cbSpec", {}, -1}, {"cbKier", {}, 0}, {"cbZakrP", wholeZakrP, 0}, {"cbSpja", {}, 0}}, {}, 7},
        // Penalties: the withdrawn act's kind is offered, the kind 0 entry never; the acts list
        // holds active acts only, and a chosen kind must be named exactly.
        {"penalty without a kind", 3, "2015-06-01", false, {}, {{"cbKaraRodzaj", {1, 2}, 0}}, {106, 107}, 2},
        {"penalty of a kind", 3, "2015-06-01", false, {{s("cbKaraRodzaj"), 1}}, {{"cbKaraRodzaj", {1, 2}, 1}}, {106}, 2},
        {"penalty simplified", 3, "2015-06-01", true, {{s("cbKaraRodzaj"), 1}},
         {{"cbKaraRodzaj", all("dt_rub_kara_rodzaj"), 1}}, {106, 107}, 2},
        {"expert title", 2, "2015-06-01", false, {}, {{"cbSpec2", {5}, 0}}, {108}, 2},
        {"expert title of another speciality", 2, "2015-06-01", false, {{s("cbSpec2"), 1}}, {{"cbSpec2", {5}, -1}}, {}, 2},
    };
    rub::LegalBasisFilter filter(db.conn().transaction(s("ibTrans")));
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rub::BasisFilterResult r =
            filter.run(c.type, QDate::fromString(s(c.date), Qt::ISODate), c.simplified, c.chosen);
        EXPECT_EQ(r.statements, c.statements);
        EXPECT_EQ(r.lists.size(), rub::LegalBasisFilter::listNames(c.type).size());
        for (const ListExpectation& e : c.lists) {
            const rub::BasisList* list = r.list(s(e.list));
            ASSERT_NE(list, nullptr) << e.list;
            ASSERT_FALSE(list->items.empty());
            EXPECT_EQ(list->items.front().id, 0) << e.list; // the placeholder first
            EXPECT_EQ(ids(list->items, true), e.offered) << e.list;
            const int selectedKey = list->selected < 0 ? -1 : list->items[static_cast<size_t>(list->selected)].id;
            EXPECT_EQ(selectedKey, e.selectedKey) << e.list;
        }
        EXPECT_EQ(ids(r.acts, false), c.acts);
    }
}

TEST_F(LegalBasisFilterTest, ListsCarryTheDictionaryTextsAndActsTheirShortTexts)
{
    rub::LegalBasisFilter filter(db.conn().transaction(s("ibTrans")));
    const rub::BasisFilterResult r = filter.run(1, QDate(2015, 6, 1), false, {{s("cbSpec"), 1}});
    const rub::BasisList* spec = r.list(s("cbSpec"));
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->items.front().text, s("--- wybierz specjalność ---"));
    EXPECT_EQ(spec->items[static_cast<size_t>(spec->selected)].text, s("architektoniczna"));
    EXPECT_EQ(r.list(s("cbKier"))->items.front().text, s("--- wybierz kierunek wykształcenia ---"));
    EXPECT_EQ(r.list(s("cbSpja"))->items.front().text, s("--- wybierz specjalizację ---"));
    std::vector<QString> acts;
    for (const rub::BasisItem& a : r.acts)
        acts.push_back(a.text);
    std::sort(acts.begin(), acts.end());
    EXPECT_EQ(acts, (std::vector<QString>{s("Akt 101"), s("Akt 105")}));
}

} // namespace
