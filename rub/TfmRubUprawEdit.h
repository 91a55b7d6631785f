#pragma once

#include "rub/TfmRubUprawAdd.h"

namespace rub {

// "Edycja uprawnień": corrects the current row of RubUpraw (in edit state) and rewrites its legal
// basis.
class TfmRubUprawEdit : public QualificationDecisionWindow {
    Q_OBJECT
public:
    TfmRubUprawEdit(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent = nullptr);
};

} // namespace rub
