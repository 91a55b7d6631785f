#include "member/MemberNumbers.h"

#include "platform/DbConnection.h"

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

// The four digits before "/YY" whatever the length of the chamber code; SHORT_NR narrows the search
// on its index ("02" numbers are stored under "01"), the LIKE keeps it to numbers of the year.
QString NextRunningNumberSql()
{
    return u"SELECT MAX(SUBSTRING(NR_IDENT FROM CHAR_LENGTH(NR_IDENT) - 6 FOR 4)) FROM WORKERS "
           "WHERE SHORT_NR STARTING WITH :SHORT_YEAR AND NR_IDENT LIKE :YEAR_PATTERN AND TRANSGR = :TRANSGR"_s;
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
    const platform::SqlParams params{{u"SHORT_YEAR"_s, ShortNumber(yearCode, QString())},
                                     {u"YEAR_PATTERN"_s, u"%/"_s + yearCode},
                                     {u"TRANSGR"_s, crossBorder ? 1 : 0}};
    try {
        m_statement->exec(transaction, [&params](const QString& name) { return platform::sqlParam(params, name); }, true);
        QVariant highest;
        if (m_statement->next())
            highest = m_statement->query().value(0);
        m_statement->finish();
        return FollowingRunningNumber(highest.isNull() ? QString() : highest.toString());
    } catch (const std::exception&) {
        return FollowingRunningNumber(QString());
    }
}

int CountNumbersOfYear(platform::Transaction& transaction, const QString& yearCode)
{
    return transaction
        .queryValue(u"SELECT COUNT(*) FROM WORKERS WHERE SHORT_NR STARTING WITH :SHORT_YEAR AND NR_IDENT LIKE :YEAR_PATTERN"_s,
                    {{u"SHORT_YEAR"_s, ShortNumber(yearCode, QString())}, {u"YEAR_PATTERN"_s, u"%/"_s + yearCode}})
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
