#include "rub/TfmRubListyEdit.h"

#include "rub/TfmRubListy.h"

#include <QRadioButton>

namespace rub {

TfmRubListyEdit::TfmRubListyEdit(platform::Dataset& lists, QWidget* parent) : reg::TfmListyEdit(lists, parent)
{
    setObjectName(QStringLiteral("fmRubListyEdit"));
    nameListControls(*this);
}

void TfmRubListyEdit::FormShow()
{
    // The owner's choice is preset from the list and never offered.
    reg::TfmListyEdit::FormShow();
    rbGlobalna->hide();
    rbPrywatna->hide();
}

} // namespace rub
