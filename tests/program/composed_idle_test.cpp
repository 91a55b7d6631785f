// A desk idle on its main window while another desk writes: once its event loop waits for the clerk,
// no transaction of the program is older than the other desk's commits, so the server can collect
// the record versions those commits left behind; the rows the desk shows are all still there.
#include "tests/program/ComposedProgram.h"

#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "register/MemberList.h"
#include "register/MemberListPanel.h"
#include "register/TfmMain.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::ComposedProgram;
using testsupport::ProgramDatabase;
using testsupport::selectMember;
using testsupport::showTab;

namespace {

platform::Dataset& local(const char* name)
{
    return (*data::dmFib())[QString::fromLatin1(name)];
}

// The event loop waits for the clerk a moment, as it does when nothing happens at the desk.
void idle()
{
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

// Transactions of the other attachments (the program's; not the server's own, such as its garbage
// collector's) that began before `transaction`.
int olderTransactions(ProgramDatabase& other, qlonglong transaction)
{
    return other.count(QStringLiteral("select count(*) from mon$transactions t join mon$attachments a on "
                                      "a.mon$attachment_id = t.mon$attachment_id where a.mon$system_flag = 0 and "
                                      "t.mon$attachment_id <> current_connection and t.mon$transaction_id < %1")
                           .arg(transaction));
}

class IdleDesk : public ::testing::TestWithParam<bool> {};

TEST_P(IdleDesk, HoldsNoTransactionOlderThanTheOtherDesksCommitsOnceItsLoopWaits)
{
    const bool paged = GetParam();
    auto program = ComposedProgram::regional(200);
    program->setIni(QStringLiteral("Settings/Paging"), paged ? QStringLiteral("1") : QStringLiteral("0"));
    program->show();
    reg::TfmMain& main = program->main();
    platform::Dataset& members = local("IBTWorkers");
    ProgramDatabase other(*program, QStringLiteral("idle_other_desk"));

    // A long-standing member: more payments than one packet of the grid holds.
    selectMember(main, 0);
    const int wrkId = members.value(QStringLiteral("WRK_ID")).toInt();
    other.exec(QStringLiteral("insert into wplaty (id, wrk_id, datawplaty, kwota, rodzaj, dostep, valid, dw) "
                              "select gen_id(id_wpl, 1), %1, dateadd(-r.rdb$relation_id day to timestamp '2024-06-01'), "
                              "10, 1, 'o', '1', '0' from rdb$relations r")
                   .arg(wrkId));
    const int payments = other.count(QStringLiteral("select count(*) from wplaty where wrk_id = %1").arg(wrkId));
    ASSERT_GT(payments, 60);
    showTab(main, "tsWplaty");
    platform::Dataset& grid = local("IBTWplaty");

    // The clerk's last action: the list read again and the member's payments with it, the grid's
    // first packet alone.
    main.memberList->leFiNrChange();
    grid.refresh();
    ASSERT_TRUE(grid.canFetchMore());
    ASSERT_EQ(members.currentRow(), 0);
    // The counter: "1-50 z N" paged, "N" not.
    const int listed = main.memberPanel->RecCounter->text().section(u' ', -1).toInt();
    ASSERT_GT(listed, 50);

    // The other desk changes every member's row three times over.
    for (int round = 0; round < 3; ++round)
        other.exec(QStringLiteral("update workers set uwagi = coalesce(uwagi, '') where wrk_id > 0"));
    const qlonglong afterCommits = other.value(QStringLiteral("select current_transaction from rdb$database")).toLongLong();
    // The desk's reads still hold the moment before them.
    EXPECT_GT(olderTransactions(other, afterCommits), 0);

    idle();

    EXPECT_EQ(olderTransactions(other, afterCommits), 0);
    // The server's oldest snapshot has moved past those commits: their old versions can go.
    other.value(QStringLiteral("select count(*) from workers"));
    EXPECT_GT(other.value(QStringLiteral("select mon$oldest_snapshot from mon$database")).toLongLong(), afterCommits);

    // What the desk shows is whole: every payment of the member, every member of the list (or of
    // the page).
    grid.fetchAll();
    EXPECT_EQ(grid.rowCount(), payments);
    members.fetchAll();
    EXPECT_EQ(members.rowCount(), paged ? 50 : listed);
}

INSTANTIATE_TEST_SUITE_P(PagedAndNot, IdleDesk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Paged" : "Unpaged"; });

} // namespace
