#pragma once

#include "app/AdminBackend.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class FbSecurityService;

// "Dane użytkownika": adds a program user (EditMode 0) or changes the user current in the
// administration panel's users grid (EditMode 1), as a database account of the active office.
class TfmUserEdit : public QDialog {
    Q_OBJECT
public:
    TfmUserEdit(AdminBackend& backend, const AdminContext& context, FbSecurityService* service,
                QWidget* parent = nullptr);

    int EditMode = 0;

    QLineEdit* Login;
    QLineEdit* Name;
    QLineEdit* Surname;
    QLineEdit* Passwd;
    QComboBox* DBLookupRoles;
    QCheckBox* cbPwChange;
    QPushButton* bbOK;
    QPushButton* bbCancel;

public slots:
    void FormShow();
    void cbPwChangeClick();
    void bbOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString usersDataset() const;
    void fillRoles();

    AdminBackend& m_backend;
    AdminContext m_context;
    FbSecurityService* m_service;
};

} // namespace app
