/*
 * Sets up the dialog that creates a list: FormShow presets the two hidden radio buttons by
 * comparing the lower-cased login with GlobalOwner, and owner() later reads the new list's owner
 * back from them.
 */
#include "register/TfmListyAdd.h"

#include <QRadioButton>

namespace reg {

TfmListyAdd::TfmListyAdd(platform::Dataset& lists, QWidget* parent)
    : ListFormDialog(lists, QStringLiteral("Lista prywatna:"), parent)
{
    setObjectName(QStringLiteral("fmListyAdd"));
    setWindowTitle(QStringLiteral("Tworzenie nowej listy"));
}

void TfmListyAdd::FormShow()
{
    ListFormDialog::FormShow();
    const bool admin = Login.toLower() == GlobalOwner;
    rbGlobalna->setChecked(admin);
    rbPrywatna->setChecked(!admin);
    rbGlobalna->hide();
    rbPrywatna->hide();
}

QString TfmListyAdd::owner() const
{
    return rbGlobalna->isChecked() ? GlobalOwner : Login;
}

} // namespace reg
