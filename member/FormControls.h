#pragma once

class QDateEdit;
class QLineEdit;
class QWidget;

namespace member {

// The controls the member windows build alike: a date picker shown "yyyy-MM-dd" with its calendar,
// and a line edit of limited length (0: unlimited).
QDateEdit* NamedDateEdit(const char* name, QWidget* parent);
QLineEdit* NamedLineEdit(const char* name, int maxLength, QWidget* parent);

} // namespace member
