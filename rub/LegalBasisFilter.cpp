/*
 * Refills the dictionary lists and the acts list of the legal-basis picker for one act type and
 * one day. Two static rule tables hold the SQL fragments, and compose joins a rule's fragments
 * with the bound date and the keys already chosen. The statements method returns the composed
 * statements without running them, while run executes the same ones in the same order and collects
 * the rows. Both first pass the selections through chosenKeys, so a key of 0 means nothing chosen
 * everywhere below.
 */
#include "rub/LegalBasisFilter.h"

#include "platform/DbConnection.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"

#include <QDateTime>

#include <algorithm>

namespace rub {

namespace {

using platform::SqlStatement;

// A statement of the filter: fixed text, the in-force condition of the date on the columns
// DATA_OD and DATA_DO of `dateAlias` (none when null), then fixed text.
struct Statement {
    // With a dateAlias set, the head must end just after "where " or "and ", because the date
    // condition follows it directly.
    const char* head;
    const char* dateAlias;
    // Cross conditions are appended after the tail, so the tail must leave the where clause open
    // for a further "and".
    const char* tail;
};

// A condition added to a list's statement when the list `source` had a value chosen before the run:
// `prefix` + the value + `suffix`.
struct Cross {
    const char* prefix;
    // Must be spelled exactly like a ListRule::list name, since it is the key looked up among the
    // selections.
    const char* source;
    const char* suffix;
};

// How one dictionary list is filled for one act type. The link form offers only entries tied to an
// act in force on the day and narrowed by other lists; the simplified form reads the dictionary
// without looking at acts.
struct ListRule {
    int actType;
    const char* list;
    Statement link;
    std::vector<Cross> cross;
    // When false, the link form is used in simplified mode too, and the empty simplified statement
    // is never composed.
    bool hasSimplified;
    Statement simplified;
    const char* placeholder;
    const char* textColumn;
};

// The where clause tests the joined dates row, so an entry without one drops out despite the left
// join: comparing a null date is not true.
const Statement SpecDates{"select distinct dt_rub_upr_spec.* from dt_rub_upr_spec left join dt_rub_upr_spec_daty drusd"
                          " on drusd.id_spec=dt_rub_upr_spec.id where ",
                          "drusd", " "};
const Statement SpjaDates{"select distinct dt_rub_upr_spja.* from dt_rub_upr_spja left join dt_rub_upr_spja_daty drusd"
                          " on drusd.id_spja=dt_rub_upr_spja.id where ",
                          "drusd", " "};

// The dictionary lists of each type, in the order they are refilled.
const std::vector<ListRule>& rules()
{
    // The row order is also the order of listNames, of the statements and of the lists in the
    // result. Each cross condition names a list that stands earlier for the same type, so
    // narrowing runs downwards: cbKier depends on cbSpec, and cbWykszt on both. A cross prefix
    // uses the link table's alias from its own rule's head, so the two must be changed together.
    // Here a cross condition needs the exact key in the link row.
    static const std::vector<ListRule> table{
        {1, "cbSpec",
         {"select distinct dt_rub_upr_spec.* from dt_rub_upr_spec left join dt_rub_akty_spec ras on ras.id_spec=dt_rub_upr_spec.id"
          " left join dt_rub_akty_prawne drap on drap.id=ras.id_akt where drap.typ=1 and ",
          "drap", " and ras.id_spec is not null "},
         {}, true, SpecDates, "--- wybierz specjalność ---", "specjalnosc"},
        {1, "cbKier",
         {"select distinct dt_kierunek.* from dt_kierunek left join dt_rub_akty_skwz rass on rass.id_kier=dt_kierunek.id"
          " left join dt_rub_akty_prawne drap on drap.id=rass.id_akt where drap.typ=1 and ",
          "drap", " and rass.id_kier is not null "},
         {{" and rass.id_spec=", "cbSpec", ""}}, true, {"select distinct dt_kierunek.* from dt_kierunek ", nullptr, ""},
         "--- wybierz kierunek wykształcenia ---", "kierunek"},
        {1, "cbWykszt",
         {"select distinct dt_wykszt.* from dt_wykszt left join dt_rub_akty_skwz rass on rass.id_wykszt=dt_wykszt.id"
          " left join dt_rub_akty_prawne drap on drap.id=rass.id_akt where drap.typ=1 and ",
          "drap", " and rass.id_wykszt is not null "},
         {{" and rass.id_spec=", "cbSpec", ""}, {" and rass.id_kier=", "cbKier", ""}}, true,
         {"select distinct dt_wykszt.* from dt_wykszt ", nullptr, ""}, "--- wybierz wykształcenie ---", "wykszt"},
        {1, "cbZakrO",
         {"select distinct dt_rub_upr_zakr_o.* from dt_rub_upr_zakr_o left join dt_rub_akty_skwz rass"
          " on rass.id_zakr=dt_rub_upr_zakr_o.id left join dt_rub_akty_prawne drap on drap.id=rass.id_akt where drap.typ=1 and ",
          "drap", " and rass.id_zakr is not null "},
         {{" and rass.id_spec=", "cbSpec", ""}, {" and rass.id_wykszt=", "cbWykszt", ""}, {" and rass.id_kier=", "cbKier", ""}},
         true, {"select distinct dt_rub_upr_zakr_o.* from dt_rub_upr_zakr_o ", nullptr, ""}, "--- wybierz zakres uprawnień ---",
         "zakres"},
        // The second scope is never narrowed.
        {1, "cbZakrP", {"select distinct dt_rub_upr_zakr_p.* from dt_rub_upr_zakr_p ", nullptr, ""}, {}, false, {}, "--- wybierz zakres uprawnień ---",
         "zakres"},
        {1, "cbSpja",
         {"select distinct dt_rub_upr_spja.* from dt_rub_upr_spja left join dt_rub_akty_spec_spja rass"
          " on rass.id_spja=dt_rub_upr_spja.id left join dt_rub_akty_prawne drap on drap.id=rass.id_akt where drap.typ=1 and ",
          "drap", " and rass.id_spja is not null "},
         {{" and rass.id_spec=", "cbSpec", ""}}, true, SpjaDates, "--- wybierz specjalizację ---", "specjalizacja"},
        {2, "cbSpec2",
         {"select distinct dt_rub_upr_spec.* from dt_rub_upr_spec left join dt_rub_akty_spec ras on ras.id_spec=dt_rub_upr_spec.id"
          " left join dt_rub_akty_prawne drap on drap.id=ras.id_akt where drap.typ=2 and ",
          "drap", " and ras.id_spec is not null "},
         {}, true, SpecDates, "--- wybierz specjalność ---", "specjalnosc"},
        {3, "cbKaraRodzaj",
         {"select distinct dt_rub_kara_rodzaj.* from dt_rub_kara_rodzaj left join dt_rub_akty_kara ras"
          " on ras.id_kara_rodzaj=dt_rub_kara_rodzaj.id left join dt_rub_akty_prawne drap on drap.id=ras.id_akt"
          " where drap.typ=3 and ",
          "drap", " and ras.id_kara_rodzaj is not null "},
         {}, true, {"select distinct dt_rub_kara_rodzaj.* from dt_rub_kara_rodzaj ", nullptr, ""}, "--- wybierz rodzaj kary ---",
         "rodzaj"},
    };
    return table;
}

// How the acts of one type are selected. Unlike ListRule it has no flag for the simplified form,
// so each rule has to supply one.
struct ActsRule {
    int actType;
    Statement link;
    std::vector<Cross> cross;
    Statement simplified;
};

const std::vector<ActsRule>& actsRules()
{
    // The date is tested on the act's own period, not the link row's. While nothing is chosen, the
    // left joins keep acts that have no link rows; a chosen value drops them, as a null column
    // matches neither the value nor 0. Joining two link tables for type 1 multiplies the rows,
    // which distinct folds back to one per act. Type 1 conditions also accept 0 in the link row,
    // while types 2 and 3 need the exact key.
    static const std::vector<ActsRule> table{
        {1,
         {"select distinct drap.* from dt_rub_akty_prawne drap left join dt_rub_akty_skwz raswz on raswz.id_akt=drap.id"
          " left join dt_rub_akty_spec_spja rass on rass.id_akt=drap.id where drap.typ=1 and ",
          "drap", " and drap.valid='1'"},
         {{" and (raswz.id_spec=", "cbSpec", " or raswz.id_spec=0)"},
          {" and (raswz.id_kier=", "cbKier", " or raswz.id_kier=0)"},
          {" and (raswz.id_wykszt=", "cbWykszt", " or raswz.id_wykszt=0)"},
          {" and (raswz.id_zakr=", "cbZakrO", " or raswz.id_zakr=0)"},
          {" and (rass.id_spja=", "cbSpja", " or rass.id_spja=0)"}},
         {"select distinct drap.* from dt_rub_akty_prawne drap where drap.typ=1 and ", "drap", " and drap.valid='1'"}},
        {2,
         {"select distinct drap.* from dt_rub_akty_prawne drap left join dt_rub_akty_spec rass on rass.id_akt=drap.id"
          " where drap.typ=2 and ",
          "drap", " and drap.valid='1'"},
         {{" and rass.id_spec=", "cbSpec2", ""}},
         {"select distinct drap.* from dt_rub_akty_prawne drap where drap.typ=2 and ", "drap", " and drap.valid='1'"}},
        {3,
         {"select distinct drap.* from dt_rub_akty_prawne drap left join dt_rub_akty_kara rass on rass.id_akt=drap.id"
          " where drap.typ=3 and ",
          "drap", " and drap.valid='1'"},
         {{" and rass.id_kara_rodzaj=", "cbKaraRodzaj", ""}},
         {"select distinct drap.* from dt_rub_akty_prawne drap where drap.typ=3 and ", "drap", " and drap.valid='1'"}},
    };
    return table;
}

QString u8(const char* text)
{
    // The placeholders contain Polish letters, so the bytes are read explicitly as UTF-8.
    return QString::fromUtf8(text);
}

SqlStatement compose(const Statement& s, const QDateTime& day)
{
    SqlStatement sql = SqlStatement::text(u8(s.head));
    if (s.dateAlias) {
        const QString alias = u8(s.dateAlias);
        // Both ends of the period are inclusive, and the same day is bound twice, once for each
        // comparison.
        sql.append(alias + QStringLiteral(".data_od<=")).bind(day).append(QStringLiteral(" and ") + alias + QStringLiteral(".data_do>=")).bind(day);
    }
    return sql.append(u8(s.tail));
}

// The statement, or its simplified form, with the cross-conditions of the values chosen.
SqlStatement compose(const Statement& link, const std::vector<Cross>& cross, const Statement* simplified,
                     const QDateTime& day, const std::map<QString, int>& chosen)
{
    // The simplified form returns before the loop below, so chosen values do not narrow it.
    if (simplified)
        return compose(*simplified, day);
    SqlStatement sql = compose(link, day);
    for (const Cross& c : cross) {
        const auto it = chosen.find(u8(c.source));
        // A source that is absent or 0 adds nothing. With cbSpec 3 and cbKier 0, the cbWykszt
        // statement gains only " and rass.id_spec=" with 3 bound.
        if (it != chosen.end() && it->second > 0)
            sql.append(u8(c.prefix)).bind(it->second).append(u8(c.suffix));
    }
    return sql;
}

} // namespace

// Gives null when the run's act type has no list of that name. The pointer leads into this
// result's own vector, so it is good only while the result lives and its lists are not changed.
const BasisList* BasisFilterResult::list(const QString& name) const
{
    const auto it = std::find_if(lists.begin(), lists.end(), [&name](const BasisList& l) { return l.name == name; });
    return it == lists.end() ? nullptr : &*it;
}

LegalBasisFilter::LegalBasisFilter(platform::Transaction& transaction) : m_transaction(transaction) {}

// An act type without rules gives an empty vector.
std::vector<QString> LegalBasisFilter::listNames(int actType)
{
    std::vector<QString> names;
    for (const ListRule& r : rules())
        if (r.actType == actType)
            names.push_back(u8(r.list));
    return names;
}

namespace {

// The choices as the statements read them: nothing chosen is 0.
std::map<QString, int> chosenKeys(const std::map<QString, int>& selections)
{
    std::map<QString, int> chosen;
    // Negative keys become 0: a box at -1 then adds no cross condition, and run selects the
    // placeholder for it.
    for (const auto& [name, key] : selections)
        chosen[name] = std::max(key, 0);
    return chosen;
}

SqlStatement listStatement(const ListRule& rule, const QDateTime& day, bool simplified, const std::map<QString, int>& chosen)
{
    // The pointer goes to a rule in the static table, so it stays valid while compose reads it.
    return compose(rule.link, rule.cross, simplified && rule.hasSimplified ? &rule.simplified : nullptr, day, chosen);
}

SqlStatement actsStatement(const ActsRule& rule, const QDateTime& day, bool simplified, const std::map<QString, int>& chosen)
{
    return compose(rule.link, rule.cross, simplified ? &rule.simplified : nullptr, day, chosen);
}

} // namespace

// Lists come first and the acts statement last, as in run: type 1 gives six list statements and
// one for the acts, types 2 and 3 give one of each. Sharing listStatement and actsStatement keeps
// the texts equal to what run executes; the order of the two loops has to be kept in step by hand.
std::vector<SqlStatement> LegalBasisFilter::statements(int actType, const QDate& date, bool simplified,
                                                       const std::map<QString, int>& selections)
{
    std::vector<SqlStatement> out;
    const QDateTime day = platform::dayStart(date);
    const std::map<QString, int> chosen = chosenKeys(selections);
    for (const ListRule& rule : rules())
        if (rule.actType == actType)
            out.push_back(listStatement(rule, day, simplified, chosen));
    for (const ActsRule& rule : actsRules())
        if (rule.actType == actType)
            out.push_back(actsStatement(rule, day, simplified, chosen));
    return out;
}

BasisFilterResult LegalBasisFilter::run(int actType, const QDate& date, bool simplified,
                                        const std::map<QString, int>& selections) const
{
    BasisFilterResult result;
    const QDateTime day = platform::dayStart(date);
    // Every list is narrowed by the choices from before the run, whatever this run offers.
    const std::map<QString, int> chosen = chosenKeys(selections);

    for (const ListRule& rule : rules()) {
        if (rule.actType != actType)
            continue;
        BasisList list;
        list.name = u8(rule.list);
        // The placeholder takes index 0 and id 0, the same 0 that stands for nothing chosen, so
        // such a list selects it below.
        list.items.push_back({u8(rule.placeholder), 0});
        ++result.statements;
        const QString textColumn = u8(rule.textColumn);
        // The query lives only as long as this loop, so it is finished before the next list opens
        // its own on the same transaction. The statements have no order by, so the items come in
        // whatever order the database returns.
        for (platform::Query rows(m_transaction, listStatement(rule, day, simplified, chosen)); rows.next();) {
            const int id = rows.value(QStringLiteral("id")).toInt();
            // Id 0 belongs to the placeholder. A dictionary row with 0 or a null id, which toInt
            // turns into 0, is therefore left out.
            if (id > 0)
                list.items.push_back({rows.value(textColumn).toString(), id});
        }
        const int wanted = chosen.count(list.name) ? chosen.at(list.name) : 0;
        // Stays -1 when the earlier choice is no longer offered, which the caller can tell from
        // the placeholder at 0. If cbKier was 7 and the rows are now 2 and 5, the items hold 0, 2
        // and 5 and nothing is selected, though 7 still narrows the lists after it in this run.
        list.selected = -1;
        for (int i = 0; i < static_cast<int>(list.items.size()); ++i)
            if (list.items[static_cast<size_t>(i)].id == wanted) {
                list.selected = i;
                break;
            }
        result.lists.push_back(std::move(list));
    }

    // The acts use the same earlier choices, even one that its own list has just stopped offering.
    for (const ActsRule& rule : actsRules()) {
        if (rule.actType != actType)
            continue;
        ++result.statements;
        // Acts get no placeholder and no check on the id, so each row returned becomes an entry.
        for (platform::Query rows(m_transaction, actsStatement(rule, day, simplified, chosen)); rows.next();)
            result.acts.push_back({rows.value(QStringLiteral("text_short")).toString(), rows.value(QStringLiteral("id")).toInt()});
    }
    return result;
}

} // namespace rub
