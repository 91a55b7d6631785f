/*
 * Sets up the shared qualification window for correcting: the true passed to the base selects
 * editing, and the rest is inherited.
 */
#include "rub/TfmRubUprawEdit.h"

namespace rub {

TfmRubUprawEdit::TfmRubUprawEdit(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent)
    : QualificationDecisionWindow(dm, std::move(localDictionaries), session, true, parent)
{
    setObjectName(QStringLiteral("fmRubUprawEdit"));
    setWindowTitle(QStringLiteral("Edycja uprawnień"));
}

} // namespace rub
