#include "records/RecordLogic.h"

#include "platform/AmountRange.h"
#include "platform/LocalClock.h"

#include <QRegularExpression>

namespace records {

using platform::Money;
using reg::SqlCondition;
using reg::SqlStatement;

std::optional<Money> parseAmount(const QString& text)
{
    return platform::ParseTypedAmount(text);
}

std::variant<QString, Money> checkAid(const AidInput& input)
{
    if (input.number.trimmed().isEmpty())
        return AidNumberMissingText;
    if (input.description.trimmed().isEmpty())
        return AidDescriptionMissingText;
    // Two days to compare: a date the row does not hold is no later and no earlier than any other.
    if (input.resolutionDate.isValid() && input.paymentDate.isValid() && input.resolutionDate > input.paymentDate)
        return AidDatesText;
    const std::optional<Money> amount = parseAmount(input.amountText);
    if (!amount && platform::ReadTypedAmount(input.amountText).status == platform::TypedAmount::Status::OutOfRange)
        return platform::AmountOutOfRangeText();
    if (!amount)
        return AidAmountInvalidText;
    if (*amount <= Money())
        return AidAmountText;
    return *amount;
}

bool CatalogueFilter::accepts(const QDate& date, const QString& organiser) const
{
    if (from && (!date.isValid() || date < *from))
        return false;
    if (to && (!date.isValid() || date > *to))
        return false;
    if (organiserPrefix && !organiser.startsWith(*organiserPrefix))
        return false;
    return true;
}

std::function<bool(const platform::RowRef&)> CatalogueFilter::predicate() const
{
    if (isEmpty())
        return {};
    return [filter = *this](const platform::RowRef& row) {
        return filter.accepts(row.value(QStringLiteral("DATA")).toDate(), row.text(QStringLiteral("ORGANIZATOR")));
    };
}

QString trainingText(const QString& description, const QDate& date)
{
    return description + QStringLiteral(" z ") + date.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

const char* const MarkColumns[3] = {"zaproszony", "obecny", "zaswiadczenie"};

QString markColumn(const QString& entries, int box)
{
    return entries + QLatin1Char('.') + QLatin1String(MarkColumns[box]);
}

// Appends " and <piece>" with its values.
void andAppend(SqlCondition& to, const SqlCondition& piece)
{
    if (piece.isEmpty())
        return;
    to.sql += QStringLiteral(" and ") + piece.sql;
    to.binds += piece.binds;
}

QVariant dayStart(const QDate& date)
{
    return platform::dayStart(date);
}

// The entries of a member: "from szkol s join dt_szkol d on d.id = s.id where s.wrk_id = <key>".
QString entriesOf(const QString& entries, const QString& catalogue, const QString& memberKey)
{
    return QStringLiteral("from szkol %1 join dt_szkol %2 on %2.id = %1.id where %1.wrk_id = %3")
        .arg(entries, catalogue, memberKey);
}

} // namespace

TrainingFilter::TrainingFilter(TrainingFilterState state) : m_state(std::move(state))
{
    // What the window disables plays no part: with "untrained members" the organiser, the marks
    // and the absence box. The absence box counts from the start picker's date whether or not the
    // period is ticked.
    if (m_state.untrained) {
        m_state.organiser = false;
        m_state.marks = {Mark::Grey, Mark::Grey, Mark::Grey};
        m_state.onlyAbsentSinceNewYear = false;
    }
}

SqlCondition TrainingFilter::periodCondition(const QString& catalogue) const
{
    SqlCondition c;
    QStringList parts;
    if (m_state.period) {
        parts << QStringLiteral("%1.data >= ? and %1.data < ?").arg(catalogue);
        c.binds << dayStart(m_state.from) << dayStart(m_state.to.addDays(1));
    }
    if (m_state.organiser) {
        const SqlCondition organiser = reg::Dialect::Firebird.like(catalogue + QStringLiteral(".organizator"),
                                                                   reg::escapeLike(m_state.organiserText) + QLatin1Char('%'));
        parts << organiser.sql;
        c.binds << organiser.binds;
    }
    c.sql = parts.join(QStringLiteral(" and "));
    return c;
}

SqlCondition TrainingFilter::atLeastOneMarks(const QString& entries) const
{
    SqlCondition c;
    QStringList parts;
    for (const Mark wanted : {Mark::Ticked, Mark::Unticked})
        for (int box = 0; box < 3; ++box)
            if (m_state.marks[box] == wanted && !m_state.all[box])
                parts << markColumn(entries, box) + (wanted == Mark::Ticked ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
    c.sql = parts.join(QStringLiteral(" and "));
    return c;
}

SqlCondition TrainingFilter::allSubquery(int box, const QString& memberKey, int catalogueCount) const
{
    // The member's distinct trainings with the mark that pass the period, the organiser and the
    // other boxes' marks; ticked: every training of the catalogue's period, unticked: none.
    SqlCondition c;
    c.sql = QStringLiteral("(select count(distinct sa.id) ") + entriesOf(QStringLiteral("sa"), QStringLiteral("da"), memberKey)
        + QStringLiteral(" and ") + markColumn(QStringLiteral("sa"), box) + QStringLiteral(" = 1");
    andAppend(c, periodCondition(QStringLiteral("da")));
    for (int other = 0; other < 3; ++other)
        if (other != box && m_state.marks[other] != Mark::Grey)
            c.sql += QStringLiteral(" and ") + markColumn(QStringLiteral("sa"), other)
                + (m_state.marks[other] == Mark::Ticked ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
    c.sql += QStringLiteral(") = ?");
    c.binds << (m_state.marks[box] == Mark::Ticked ? catalogueCount : 0);
    return c;
}

SqlStatement TrainingFilter::catalogueCount() const
{
    SqlStatement s;
    s.sql = QStringLiteral("select count(*) from dt_szkol d");
    const SqlCondition period = periodCondition(QStringLiteral("d"));
    if (!period.isEmpty()) {
        s.sql += QStringLiteral(" where ") + period.sql;
        s.binds = period.binds;
    }
    return s;
}

SqlCondition TrainingFilter::memberCondition(int catalogueCount) const
{
    const QString member = QStringLiteral("workers.wrk_id");
    SqlCondition c;
    c.sql = (m_state.untrained ? QStringLiteral("not exists (select 1 ") : QStringLiteral("exists (select 1 "))
        + entriesOf(QStringLiteral("s"), QStringLiteral("d"), member);
    andAppend(c, periodCondition(QStringLiteral("d")));
    andAppend(c, atLeastOneMarks(QStringLiteral("s")));
    c.sql += QLatin1Char(')');
    for (int box = 0; box < 3; ++box)
        if (m_state.all[box] && m_state.marks[box] != Mark::Grey)
            andAppend(c, allSubquery(box, member, catalogueCount));
    if (m_state.onlyAbsentSinceNewYear) {
        // Nobody who attended a training from the first of January up to the day before the start.
        c.sql += QStringLiteral(" and not exists (select 1 ") + entriesOf(QStringLiteral("sn"), QStringLiteral("dn"), member)
            + QStringLiteral(" and sn.obecny = 1 and dn.data >= ? and dn.data < ?)");
        c.binds << dayStart(QDate(m_state.from.year(), 1, 1)) << dayStart(m_state.from);
    }
    return c;
}

SqlStatement TrainingFilter::sumStatement(const SqlStatement& memberKeys, int catalogueCount) const
{
    SqlStatement s;
    // The listed members once, as a derived table, then their entries by the member index.
    s.sql = QStringLiteral("select count(*) from (") + memberKeys.sql
        + QStringLiteral(") k join szkol s on s.wrk_id = k.wrk_id join dt_szkol d on d.id = s.id where 1 = 1");
    s.binds = memberKeys.binds;
    andAppend(s, periodCondition(QStringLiteral("d")));
    andAppend(s, atLeastOneMarks(QStringLiteral("s")));
    for (int box = 0; box < 3; ++box)
        if (m_state.all[box] && m_state.marks[box] != Mark::Grey)
            andAppend(s, allSubquery(box, QStringLiteral("s.wrk_id"), catalogueCount));
    return s;
}

} // namespace records
