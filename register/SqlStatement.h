#pragma once

// The member register's names for the composed-SQL helpers of platform/SqlStatement.h, kept so
// that code written against them compiles; new code uses the platform names.
#include "platform/SqlStatement.h"

#include <QStringList>

namespace reg {

using Dialect = platform::Dialect;
using SqlCondition = platform::SqlCondition;
using SqlStatement = platform::SqlStatement;

using platform::escapeLike;
using platform::joinConditions;
using platform::LikeEscapeChar;
using platform::likeEscapeClause;
using platform::literalForLog;
using platform::memberKeyJoin;
using platform::prepareStatement;
using platform::statementLogText;

inline QString textParameter(Dialect dialect)
{
    return dialect.textParameter();
}

// What a search adds to the member list beyond its own filters: joined FROM items (each a whole
// "join ... on ..." text of fixed SQL) and one condition with its values.
struct SearchParts {
    QStringList joins;
    SqlCondition condition;

    bool isEmpty() const { return joins.isEmpty() && condition.isEmpty(); }
    bool operator==(const SearchParts&) const = default;
};

} // namespace reg
