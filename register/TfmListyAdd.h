#pragma once

#include "register/ListForm.h"

namespace reg {

// "Tworzenie nowej listy". Only the administrator's account "sysdba" makes global lists; every
// other user's new list is private to its owner, and nobody chooses.
class TfmListyAdd : public ListFormDialog {
    Q_OBJECT
public:
    explicit TfmListyAdd(platform::Dataset& lists, QWidget* parent = nullptr);

public slots:
    void FormShow() override;

protected:
    QString owner() const override;
};

} // namespace reg
