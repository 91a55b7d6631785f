#pragma once

#include "register/ListForm.h"

namespace reg {

// "Edycja listy". The owner is preselected from the list itself, so a private list stays private
// unless the user chooses "Lista globalna".
class TfmListyEdit : public ListFormDialog {
    Q_OBJECT
public:
    explicit TfmListyEdit(platform::Dataset& lists, QWidget* parent = nullptr);

public slots:
    void FormShow() override;

protected:
    QString owner() const override;

private:
    QString m_owner;
};

} // namespace reg
