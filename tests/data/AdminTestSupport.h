#pragma once

#include "app/TfmUserEdit.h"
#include "platform/ScriptedUiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace admintest {

// What is typed into the user editor.
struct Typed {
    QString login; // only a new user's login is typed
    QString password;
    QString role;
    bool keep = false; // ticks "Nie zmieniaj hasła" instead of typing a password
    QString name = QStringLiteral("Jan");
    QString surname = QStringLiteral("Łącki");
};

// Clicks the panel's button that opens the user editor, fills the editor and clicks its OK.
inline void runUserEditor(platform::ScriptedUiService& ui, QPushButton* button, const Typed& typed)
{
    ui.queueDialogScript([typed](QDialog& d) {
        auto& e = static_cast<app::TfmUserEdit&>(d);
        if (e.EditMode == 0)
            e.Login->setText(typed.login);
        e.Name->setText(typed.name);
        e.Surname->setText(typed.surname);
        if (typed.keep)
            QTest::mouseClick(e.cbPwChange, Qt::LeftButton);
        else
            e.Passwd->setText(typed.password);
        e.DBLookupRoles->setCurrentIndex(e.DBLookupRoles->findData(typed.role));
        QTest::mouseClick(e.bbOK, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace admintest
