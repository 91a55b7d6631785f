/*
 * Puts commands under window names into the main window's registry, which the payments tab's
 * buttons wait for. The refund, return and transfer commands take the tab's account at the moment
 * they run, stop when no member is current, show their dialog, then have the tab reread figures or
 * set its buttons again. The refund and transfer dialogs are built for each run, while the return
 * window and the detailed list are made once, with the main window to hold on to. The commands
 * keep references to the arguments, so those must outlive the registry's use of them.
 */
#include "finance/PaymentWindows.h"

#include "finance/PaymentBuffers.h"
#include "finance/PaymentsTab.h"
#include "finance/StatementPayments.h"
#include "finance/StatementPrints.h"
#include "finance/TfmPrzeksiegowanie.h"
#include "finance/TfmWplDet.h"
#include "finance/TfmZwrot.h"
#include "finance/TfmZwrotBufor.h"

#include "data/TdmFib.h"
#include "platform/DbConnection.h"
#include "platform/UiService.h"
#include "register/CommandRegistry.h"
#include "register/TfmMain.h"

namespace finance {

namespace {

// Reads the buffer table on each call, so the return window offers the buffers as they stand when
// it opens.
std::vector<std::pair<int, QString>> paymentBuffers(data::TdmFib& local)
{
    std::vector<std::pair<int, QString>> buffers;
    for (const PaymentBuffer& buffer : LoadPaymentBufferTable(local.ibTrans()).buffers)
        buffers.emplace_back(buffer.id, buffer.name);
    return buffers;
}

} // namespace

void RegisterPaymentWindows(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central, app::SessionState& session,
                            PaymentsTab& payments)
{
    (void)central;
    (void)session;
    reg::CommandRegistry& commands = main.commands();
    commands.add(QStringLiteral("TfmZwrot"), [&main, &payments] {
        const MemberAccount account = payments.CurrentAccount();
        if (account.member.wrkId == 0)
            return;
        // This is the SALDO figure less what is due, not the KWOTA that account.balance carries.
        const Money opening = payments.IsCentral() ? payments.GetNationalBalance() : payments.GetRegionalBalance();
        TfmZwrot dialog(account, opening, &main);
        if (platform::ui().execDialog(dialog) != QDialog::Accepted)
            return;
        payments.StoreMemberBalances();
        payments.RefreshBalances();
        payments.UpdateTransferRefundButtons();
    });

    // Made at start-up and shown again for each return.
    auto* fmZwrotBufor = new TfmZwrotBufor(&main);
    commands.add(QStringLiteral("TfmZwrotBufor"), [&local, &payments, fmZwrotBufor] {
        const MemberAccount account = payments.CurrentAccount();
        if (account.member.wrkId == 0 || payments.IsCentral())
            return;
        // The one window is reused, so it must be given the current account, payment and buffers
        // before each showing.
        fmZwrotBufor->Prepare(account, payments.CurrentPayment(), paymentBuffers(local));
        platform::ui().execDialog(*fmZwrotBufor);
        payments.RefreshBalances();
        payments.UpdateTransferRefundButtons();
    });

    commands.add(QStringLiteral("TfmPrzeksiegowanie"), [&main, &local, &payments] {
        // The transfer moves regional balances; the national office has none to move here.
        if (payments.IsCentral())
            return;
        const MemberAccount account = payments.CurrentAccount();
        if (account.member.wrkId == 0)
            return;
        // The callback lets the dialog have the tab's figures reread itself, so after it closes
        // only the buttons are set again.
        TfmPrzeksiegowanie dialog(local, account, payments.CurrentMemberNumber(), [&payments] {
            payments.RefreshBalances();
            payments.UpdateTransferRefundButtons();
        }, &main);
        platform::ui().execDialog(dialog);
        payments.UpdateTransferRefundButtons();
    });

    // The detailed payment list: made at start-up, shown for the tab's current member.
    auto* fmWplDet = new TfmWplDet(main, local, payments);
    commands.add(QStringLiteral("TfmWplDet"), [fmWplDet] { platform::ui().execDialog(*fmWplDet); });

    // The statement window's payments of the line's member and its two prints.
    RegisterStatementPayments([&main] { return main.Const.PaymentAccountList; });
    RegisterStatementPrints(main);
}

} // namespace finance
