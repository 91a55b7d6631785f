/*
 * Reuses the general add window, changing only object names after its controls are built.
 */
#include "rub/TfmRubListyAdd.h"

#include "rub/TfmRubListy.h"

namespace rub {

TfmRubListyAdd::TfmRubListyAdd(platform::Dataset& lists, QWidget* parent) : reg::TfmListyAdd(lists, parent)
{
    setObjectName(QStringLiteral("fmRubListyAdd"));
    nameListControls(*this);
}

} // namespace rub
