// The member's event list built from history rows, newest start first, as the datasets return them.
#include "records/TfmListaZdarzen.h"

#include <gtest/gtest.h>

using records::EventFilter;
using records::EventRow;
using records::HistoryRow;

namespace {

QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// A regional fee, a national fee, insurance and two suspensions (one open: the no-date end).
const std::vector<HistoryRow> History = {
    {d("2024-01-01"), d("2024-12-31"), 3},
    {d("2023-07-01"), d("2023-12-31"), 1},
    {d("2023-01-01"), d("2023-12-31"), 2},
    {d("2012-03-01"), d("2002-12-31"), 4},
    {d("2011-03-01"), d("2011-09-30"), 4},
};

} // namespace

TEST(FillEventList, ListsTheAdmissionFirstThenTheChosenKindsOldestFirst)
{
    const QDate admitted = d("2010-05-04");
    const EventRow admission{QStringLiteral("2010-05-04"), QStringLiteral("przyjęty - status: CZYNNY")};
    const EventRow fee{QStringLiteral("2023-07-01"), QStringLiteral("ważność od 2023-07-01 do 2023-12-31")};
    const EventRow insurance{QStringLiteral("2024-01-01"), QStringLiteral("ubezpieczenie od 2024-01-01 do 2024-12-31")};
    const EventRow openSuspension{QStringLiteral("2012-03-01"), QStringLiteral("zawieszenie od 2012-03-01")};
    const EventRow closedSuspension{QStringLiteral("2011-03-01"), QStringLiteral("zawieszenie od 2011-03-01 do 2011-09-30")};
    const struct {
        EventFilter filter;
        std::vector<HistoryRow> rows;
        QDate admitted;
        std::vector<EventRow> expected;
    } cases[] = {
        // National fees never show.
        {EventFilter::All, History, admitted, {admission, closedSuspension, openSuspension, fee, insurance}},
        {EventFilter::RegionalFees, History, admitted, {fee}},
        {EventFilter::Insurance, History, admitted, {insurance}},
        {EventFilter::Suspensions, History, admitted, {closedSuspension, openSuspension}},
        {EventFilter::All, {}, admitted, {admission}},
        {EventFilter::Insurance, {}, admitted, {}},
        // A candidate has no admission date: no admission event.
        {EventFilter::All, {History[0]}, QDate(), {insurance}},
        // A suspension without any end reads as open too.
        {EventFilter::Suspensions, {{d("2012-03-01"), QDate(), 4}}, admitted, {openSuspension}},
    };
    for (const auto& c : cases) {
        const auto events = records::FillEventList(c.rows, c.filter, c.admitted);
        EXPECT_EQ(events, c.expected) << int(c.filter) << " rows " << c.rows.size();
    }
}
