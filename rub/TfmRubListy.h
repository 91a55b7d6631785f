#pragma once

#include "register/TfmListy.h"

namespace rub {

// Gives the list windows' controls the names the register's list windows use.
void nameListControls(QWidget& window);

// "Listy osób - Moduł RUB": the register's lists of persons, the user's own and the global ones.
// ListDialogMode "1" chooses a list for an add command (Ok), "2" manages them; "0" once closed.
class TfmRubListy : public reg::TfmListy {
    Q_OBJECT
public:
    // `lists` is RubZdefListy, `count` RubListMembers; `transaction` runs the deletions.
    TfmRubListy(platform::Dataset& lists, platform::Dataset& count, platform::Transaction& transaction,
                QWidget* parent = nullptr);

    QString& ChosenListId = SelectedListId;
    QString& ListDialogMode = OpenMode;

protected:
    std::unique_ptr<reg::ListFormDialog> makeAddWindow() override;
    std::unique_ptr<reg::ListFormDialog> makeEditWindow() override;
};

} // namespace rub
