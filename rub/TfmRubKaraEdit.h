#pragma once

#include "rub/TfmRubKaraAdd.h"

namespace rub {

// "Edycja kary": corrects the current row of RubKary (in edit state) and rewrites its legal basis.
class TfmRubKaraEdit : public PenaltyDecisionWindow {
    Q_OBJECT
public:
    TfmRubKaraEdit(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent = nullptr);
};

} // namespace rub
