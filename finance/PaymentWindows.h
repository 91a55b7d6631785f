#pragma once

namespace app {
class SessionState;
}
namespace data {
class TdmFib;
class Tdb;
}
namespace reg {
class TfmMain;
}

namespace finance {

class PaymentsTab;

// Registers the refund, return-to-buffer and transfer windows and the detailed payment list the
// payments tab opens ("TfmZwrot", "TfmZwrotBufor", "TfmPrzeksiegowanie", "TfmWplDet"), and fills the
// statement window's commands for the payments of a line's member and its prints.
void RegisterPaymentWindows(reg::TfmMain& main, data::TdmFib& local, data::Tdb* central, app::SessionState& session,
                            PaymentsTab& payments);

} // namespace finance
