#pragma once

#include "platform/SqlStatement.h"

#include <QDate>

#include <optional>

namespace rub {

// What the acts search looks for. `kind` is the item of "Typ aktu prawnego:" (0 building
// qualifications, 1 expert titles, 2 penalties, 3 foreigners: every kind; -1 none chosen). A value
// is set only for a ticked line with a value chosen; a ticked line without one restricts nothing.
struct ActsSearchCriteria {
    int kind = 0;
    QDate date;               // the reference day of every link condition
    bool actInForce = false;  // "Data wszczęcia postępowania:" ticked: the act's own period too
    std::optional<int> spec, zakr, wykszt, kier, spja; // kind 0
    std::optional<int> spec1;                           // kind 1
    std::optional<int> karaRodz;                        // kind 2
};

// The acts that allow every chosen value through a link row whose period holds the date (an id
// of 0 in the link row allows any value); the act's own period only when asked for. Withdrawn acts
// are included.
platform::SqlStatement LegalActsSearchStatement(const ActsSearchCriteria& criteria);

} // namespace rub
