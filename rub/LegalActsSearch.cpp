/*
 * Builds the acts search as one select, with ids and dates bound as parameters. The kind sets the
 * act type, and the chosen values become correlated exists subqueries on the link tables, so an
 * act with several matching link rows still comes out once. The pieces rely on fixed aliases: drap
 * is the act, ras the link row.
 */
#include "rub/LegalActsSearch.h"

#include "platform/LocalClock.h"

#include <QDateTime>

namespace rub {

namespace {

using platform::SqlStatement;

// " and (ras.<column>=value or ras.<column>=0 ) "
SqlStatement anyOr(const QString& column, int value)
{
    // The brackets keep the or inside this condition; without them a row with 0 here would pass
    // whatever the conditions before it say.
    return SqlStatement::text(QStringLiteral(" and (ras.%1=").arg(column))
        .bind(value)
        .append(QStringLiteral(" or ras.%1=0 ) ").arg(column));
}

// " and exists (select * from <table> ras where ras.id_akt=drap.id <conditions> and the link row's
// period holds the day) "
SqlStatement linkExists(const QString& table, const SqlStatement& conditions, const QDateTime& day)
{
    return SqlStatement::text(QStringLiteral(" and exists (select * from %1 ras where ras.id_akt=drap.id ").arg(table))
        .append(conditions)
        .append(QStringLiteral(" and ras.data_od<="))
        .bind(day)
        .append(QStringLiteral(" and ras.data_do>="))
        .bind(day)
        .append(QStringLiteral(" ) "));
}

} // namespace

SqlStatement LegalActsSearchStatement(const ActsSearchCriteria& c)
{
    const QDateTime day = platform::dayStart(c.date);
    SqlStatement sql = SqlStatement::text(QStringLiteral("select distinct * from dt_rub_akty_prawne drap where 1=1 "));
    switch (c.kind) {
    case 0: {
        sql.append(QStringLiteral("and typ=1 "));
        if (c.spec)
            sql.append(linkExists(QStringLiteral("dt_rub_akty_spec"), anyOr(QStringLiteral("id_spec"), *c.spec), day));
        // These values share one exists, so a single link row must allow them together: spec 3
        // with kier 7 needs one row having id_spec 3 or 0 and id_kier 7 or 0.
        SqlStatement skwz;
        if (c.spec)
            skwz.append(anyOr(QStringLiteral("id_spec"), *c.spec));
        if (c.wykszt)
            skwz.append(anyOr(QStringLiteral("id_wykszt"), *c.wykszt));
        if (c.kier)
            skwz.append(anyOr(QStringLiteral("id_kier"), *c.kier));
        if (c.zakr)
            skwz.append(anyOr(QStringLiteral("id_zakr"), *c.zakr));
        // With nothing chosen the exists is left out, since even without conditions it would
        // demand a link row in force on the day.
        if (!skwz.isEmpty())
            sql.append(linkExists(QStringLiteral("dt_rub_akty_skwz"), skwz, day));
        SqlStatement spja;
        if (c.spec)
            spja.append(anyOr(QStringLiteral("id_spec"), *c.spec));
        if (c.spja)
            spja.append(anyOr(QStringLiteral("id_spja"), *c.spja));
        if (!spja.isEmpty())
            sql.append(linkExists(QStringLiteral("dt_rub_akty_spec_spja"), spja, day));
        break;
    }
    case 1:
        sql.append(QStringLiteral("and typ=2 "));
        if (c.spec1)
            sql.append(linkExists(QStringLiteral("dt_rub_akty_spec"), anyOr(QStringLiteral("id_spec"), *c.spec1), day));
        break;
    case 2:
        sql.append(QStringLiteral("and typ=3 "));
        if (c.karaRodz)
            sql.append(linkExists(QStringLiteral("dt_rub_akty_kara"), anyOr(QStringLiteral("id_kara_rodzaj"), *c.karaRodz), day));
        break;
    // Kinds 3 and -1 add no type condition.
    default:
        break;
    }
    if (c.actInForce)
        sql.append(QStringLiteral("and data_od<=")).bind(day).append(QStringLiteral(" and data_do>=")).bind(day).append(QStringLiteral(" "));
    return sql;
}

} // namespace rub
