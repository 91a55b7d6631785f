/*
 * Builds the date pickers and line edits of the member windows, each carrying an object name and
 * owned by the given parent.
 */
#include "member/FormControls.h"
#include "platform/DateEdit.h"

#include <QDateEdit>
#include <QLineEdit>

namespace member {

using namespace Qt::StringLiterals;

QDateEdit* NamedDateEdit(const char* name, QWidget* parent)
{
    auto* edit = new platform::DateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumDate(QDate(1900, 1, 1));
    return edit;
}

QLineEdit* NamedLineEdit(const char* name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Zero or less keeps QLineEdit's own default limit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

} // namespace member
