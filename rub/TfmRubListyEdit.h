#pragma once

#include "register/TfmListyEdit.h"

namespace rub {

// "Edycja listy" of the register's lists: name and description; the owner stays.
class TfmRubListyEdit : public reg::TfmListyEdit {
    Q_OBJECT
public:
    explicit TfmRubListyEdit(platform::Dataset& lists, QWidget* parent = nullptr);

public slots:
    void FormShow() override;
};

} // namespace rub
