#pragma once

namespace rub {

// Registers the decision windows "fmRubUprawAdd", "fmRubUprawEdit", "fmRubKaraAdd", "fmRubKaraEdit"
// and the legal-acts windows "fmRubAktyPrawne", "fmRubAktyPrawneEdit" with the application object.
void RegisterDecisionWindows();

} // namespace rub
