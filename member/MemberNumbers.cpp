#include "member/MemberNumbers.h"

#include "platform/DbConnection.h"

#include <algorithm>

namespace member {

using namespace Qt::StringLiterals;

QString ComposeMemberNumber(const QString& prefix, const QString& branch, const QString& running, const QString& yearCode)
{
    return prefix + u'/' + branch + u'/' + running + u'/' + yearCode;
}

QString ShortNumber(const QString& yearCode, const QString& running)
{
    return (yearCode == u"02" ? u"01"_s : yearCode) + running;
}

MemberNumberParts SplitMemberNumber(const QString& number, int prefixLength)
{
    MemberNumberParts parts;
    const qsizetype slash = number.indexOf(u'/');
    if (slash >= 0)
        parts.branch = number.mid(slash + 1, 2);
    parts.running = number.mid(prefixLength + 4, 4);
    parts.yearCode = number.mid(prefixLength + 9, 2);
    return parts;
}

bool IsSpecialNumberingChamber(const QString& chamberCode)
{
    return chamberCode == u"TRX" || chamberCode == u"QEV";
}

QString FollowingRunningNumber(const QString& highest)
{
    bool ok = false;
    const QString trimmed = highest.trimmed();
    long long value = trimmed.isEmpty() ? 0 : trimmed.toLongLong(&ok);
    if (!trimmed.isEmpty() && !ok)
        value = 0;
    return QString::number(value + 1).rightJustified(4, u'0');
}

QString RunningNumberKeySql()
{
    return u"(COALESCE(TRANSGR, 0) || RIGHT(NR_IDENT, 3) || LEFT(RIGHT(NR_IDENT, 7), 4))"_s;
}

QString RunningNumberKeyPrefix(const QString& yearCode, bool crossBorder)
{
    return (crossBorder ? u"1/"_s : u"0/"_s) + yearCode;
}

// The highest key of the sequence and year among the running numbers of four digits: the first
// entry of the descending index in that range. A number written otherwise (from an older system)
// is no number of the sequence and cannot hide the others. Beside it, the highest running number
// of that year in the other sequence whose branch says it belongs to this one (a member stored
// cross-border under an ordinary branch, or ordinary under "TR"): the number a clerk reads on paper
// is never offered twice, whatever such a row's flag says.
QString NextRunningNumberSql()
{
    const QString key = RunningNumberKeySql();
    return u"SELECT (SELECT MAX("_s + key + u") FROM WORKERS WHERE "_s + key + u" BETWEEN :LOWEST AND :HIGHEST), "
           "(SELECT MAX("_s + key + u") FROM WORKERS WHERE "_s + key
        + u" BETWEEN :OTHER_LOWEST AND :OTHER_HIGHEST AND IIF("_s + CrossBorderBranchSql()
        + u", 1, 0) = :CROSS_BORDER) FROM RDB$DATABASE"_s;
}

QString CrossBorderBranchSql()
{
    // The branch in the positions the key reads the running number and year code from.
    return u"NR_IDENT LIKE '%/"_s + CrossBorderBranch + u"/____/__'"_s;
}

QString NextRunningNumber(platform::Transaction& transaction, const QString& yearCode, bool crossBorder)
{
    return RunningNumberLookup().next(transaction, yearCode, crossBorder);
}

RunningNumberLookup::RunningNumberLookup() : m_statement(std::make_unique<platform::Statement>())
{
    m_statement->setSql(NextRunningNumberSql());
    m_statement->setKeptReadCommitted(true);
}

RunningNumberLookup::~RunningNumberLookup() = default;

QString RunningNumberLookup::next(platform::Transaction& transaction, const QString& yearCode, bool crossBorder)
{
    const QString prefix = RunningNumberKeyPrefix(yearCode, crossBorder);
    const QString other = RunningNumberKeyPrefix(yearCode, !crossBorder);
    const platform::SqlParams params{{u"LOWEST"_s, prefix + u"0000"_s},      {u"HIGHEST"_s, prefix + u"9999"_s},
                                     {u"OTHER_LOWEST"_s, other + u"0000"_s}, {u"OTHER_HIGHEST"_s, other + u"9999"_s},
                                     {u"CROSS_BORDER"_s, crossBorder ? 1 : 0}};
    try {
        m_statement->exec(transaction, [&params](const QString& name) { return platform::sqlParam(params, name); }, true);
        int highest = 0;
        if (m_statement->next())
            for (int column : {0, 1})
                if (const QVariant key = m_statement->query().value(column); !key.isNull())
                    highest = std::max(highest, key.toString().mid(prefix.size()).toInt());
        m_statement->finish();
        return FollowingRunningNumber(QString::number(highest));
    } catch (const std::exception&) {
        return FollowingRunningNumber(QString());
    }
}

int CountNumbersOfYear(platform::Transaction& transaction, const QString& yearCode)
{
    const QString key = RunningNumberKeySql();
    return transaction
        .queryValue(u"SELECT COUNT(*) FROM WORKERS WHERE "_s + key + u" STARTING WITH :ORDINARY OR "_s + key
                        + u" STARTING WITH :CROSS_BORDER"_s,
                    {{u"ORDINARY"_s, RunningNumberKeyPrefix(yearCode, false)},
                     {u"CROSS_BORDER"_s, RunningNumberKeyPrefix(yearCode, true)}})
        .toInt();
}

YearCodeChoice YearCodes(const QDate& today, const std::function<int(const QString&)>& numbersOfYear)
{
    auto code = [](int year) { return QString::number(year % 100).rightJustified(2, u'0'); };
    const int year = today.year();
    YearCodeChoice choice;
    if (today.month() >= 11) {
        choice.codes = {code(year), code(year + 1)};
        choice.selected = numbersOfYear && numbersOfYear(code(year + 1)) > 0 ? 1 : 0;
    } else if (today.month() == 1) {
        choice.codes = {code(year - 1), code(year)};
        choice.selected = 1;
    } else {
        choice.codes = {code(year)};
    }
    return choice;
}

} // namespace member
