#include "register/TfmListyEdit.h"

#include "platform/Dataset.h"

#include <QRadioButton>

namespace reg {

TfmListyEdit::TfmListyEdit(platform::Dataset& lists, QWidget* parent)
    : ListFormDialog(lists, QStringLiteral("Lista prywatna"), parent)
{
    setObjectName(QStringLiteral("fmListyEdit"));
    setWindowTitle(QStringLiteral("Edycja listy"));
}

void TfmListyEdit::FormShow()
{
    ListFormDialog::FormShow();
    m_owner = m_lists.value(QStringLiteral("USERNAME")).toString();
    const bool global = m_owner.compare(GlobalOwner, Qt::CaseInsensitive) == 0;
    rbGlobalna->setChecked(global);
    rbPrywatna->setChecked(!global);
}

QString TfmListyEdit::owner() const
{
    if (rbGlobalna->isChecked())
        return GlobalOwner;
    // A private list keeps its owner; a global list made private becomes the editing user's.
    return m_owner.isEmpty() || m_owner.compare(GlobalOwner, Qt::CaseInsensitive) == 0 ? Login : m_owner;
}

} // namespace reg
