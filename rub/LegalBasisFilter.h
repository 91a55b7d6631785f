#pragma once

#include <QDate>
#include <QString>

#include <map>
#include <vector>

namespace platform {
struct SqlStatement;
class Transaction;
}

namespace rub {

// One item of a choice list: the text shown and the key kept with it (a dictionary ID, 0 for the
// placeholder, or an act's ID).
struct BasisItem {
    QString text;
    int id = 0;
    bool operator==(const BasisItem&) const = default;
};

// One refilled dictionary list: the placeholder first, then the offered values, and the index of
// the item to select (the one with the key chosen before the run), -1 when that value is no
// longer offered.
struct BasisList {
    QString name; // the list's control name ("cbSpec", "cbKier", ...)
    std::vector<BasisItem> items;
    int selected = 0;
};

struct BasisFilterResult {
    std::vector<BasisList> lists; // in the order they were refilled
    std::vector<BasisItem> acts;
    int statements = 0; // statements the run issued

    const BasisList* list(const QString& name) const;
};

// Narrows the choices of a decision's legal basis to what the legal acts in force on the date of
// the proceedings allow. For act type 1 (building qualifications) it refills the speciality,
// field of study, education, both scopes and the specialisation, each narrowed by the values
// chosen in the lists before it, then the acts that allow the chosen values; type 2 (expert
// titles) refills the speciality `cbSpec2`, type 3 (penalties) the penalty kind `cbKaraRodzaj`,
// then the acts. In simplified mode the specialities and specialisations come from their own date
// ranges, the other lists hold their whole dictionaries and the acts list every active act of the
// type in force.
//
// A dictionary value is offered when an act of the type in force names it in a link row (the
// link row's own period and the act's withdrawal do not matter); the acts list holds only active
// acts, and for type 1 a link id of 0 there means "any". Each run reads everything afresh.
class LegalBasisFilter {
public:
    explicit LegalBasisFilter(platform::Transaction& transaction);

    // `selections` holds the key chosen in each list by control name (missing or 0: nothing
    // chosen). Throws the database's error.
    BasisFilterResult run(int actType, const QDate& date, bool simplified, const std::map<QString, int>& selections) const;

    // The statements one run issues, in their order: the lists of the type, then the acts.
    static std::vector<platform::SqlStatement> statements(int actType, const QDate& date, bool simplified,
                                                          const std::map<QString, int>& selections);

    // The names of the lists of a type, in their order.
    static std::vector<QString> listNames(int actType);

private:
    platform::Transaction& m_transaction;
};

} // namespace rub
