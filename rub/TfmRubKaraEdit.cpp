/*
 * Opens the shared penalty window in editing mode, so stored dates are kept and the edit window's
 * control names apply.
 */
#include "rub/TfmRubKaraEdit.h"

namespace rub {

TfmRubKaraEdit::TfmRubKaraEdit(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent)
    : PenaltyDecisionWindow(dm, std::move(localDictionaries), session, true, parent)
{
    setObjectName(QStringLiteral("fmRubKaraEdit"));
    setWindowTitle(QStringLiteral("Edycja kary"));
}

} // namespace rub
