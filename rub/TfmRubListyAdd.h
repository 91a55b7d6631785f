#pragma once

#include "register/TfmListyAdd.h"

namespace rub {

// "Tworzenie nowej listy" of the register's lists: the administrator's lists are global, every
// other user's private; nobody chooses.
class TfmRubListyAdd : public reg::TfmListyAdd {
    Q_OBJECT
public:
    explicit TfmRubListyAdd(platform::Dataset& lists, QWidget* parent = nullptr);
};

} // namespace rub
