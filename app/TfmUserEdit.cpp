/*
 * Collects one user's data and hands it to UserAccounts, which checks and writes it. EditMode must
 * be set before the window is shown, because FormShow then either loads the current row of the
 * office's users dataset or empties the fields. OK packs the fields into a UserInput and calls Add
 * or Modify; a returned message or an exception keeps the window open with what was typed, and an
 * empty message closes it as accepted.
 */
#include "app/TfmUserEdit.h"

#include "app/UserAccounts.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace app {

// The backend is held by reference and must outlive the dialog; the context is copied. The service
// may be null: UserAccounts then refuses a regional change with a message, while a regional add
// goes on and ends with a warning.
TfmUserEdit::TfmUserEdit(AdminBackend& backend, const AdminContext& context, FbSecurityService* service, QWidget* parent)
    : QDialog(parent), m_backend(backend), m_context(context), m_service(service)
{
    setObjectName(u"fmUserEdit"_s);
    setWindowTitle(u"Dane użytkownika"_s);
    auto make = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    Login = make(u"Login"_s);
    Name = make(u"Name"_s);
    Surname = make(u"Surname"_s);
    // USERNAME, NAME and SURNAME of the users' tables of both offices.
    for (QLineEdit* e : {Login, Name, Surname})
        e->setMaxLength(50);
    Passwd = make(u"Passwd"_s);
    Passwd->setEchoMode(QLineEdit::Password);
    DBLookupRoles = new QComboBox(this);
    DBLookupRoles->setObjectName(u"DBLookupRoles"_s);
    cbPwChange = new QCheckBox(u"Nie zmieniaj hasła"_s, this);
    cbPwChange->setObjectName(u"cbPwChange"_s);
    bbOK = new QPushButton(u"OK"_s, this);
    bbOK->setObjectName(u"bbOK"_s);
    bbOK->setDefault(true);
    bbCancel = new QPushButton(u"Anuluj"_s, this);
    bbCancel->setObjectName(u"bbCancel"_s);

    auto* form = new QFormLayout;
    form->addRow(u"Login:"_s, Login);
    form->addRow(u"Imię:"_s, Name);
    form->addRow(u"Nazwisko:"_s, Surname);
    form->addRow(u"Hasło:"_s, Passwd);
    form->addRow(QString(), cbPwChange);
    form->addRow(u"Typ:"_s, DBLookupRoles);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOK);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(cbPwChange, &QCheckBox::clicked, this, &TfmUserEdit::cbPwChangeClick);
    connect(bbOK, &QPushButton::clicked, this, &TfmUserEdit::bbOKClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// UserAccounts refreshes or reopens the dataset of the same name after a write, so the names must
// stay equal in both places.
QString TfmUserEdit::usersDataset() const
{
    return m_backend.IsNationalOffice() ? u"OraTableUsers"_s : u"IBTUsers"_s;
}

void TfmUserEdit::fillRoles()
{
    platform::Dataset& roles = m_backend.dataset(m_backend.IsNationalOffice() ? u"OraRoles"_s : u"IBTRoles"_s);
    if (!roles.isActive())
        roles.open();
    roles.fetchAll();
    DBLookupRoles->clear();
    // The name is what the user sees, the ROLE_ID is the item's data. The ID is what OK sends, and
    // UserAccounts compares it with "admin" or puts it into the GRANT.
    for (int row = 0; row < roles.rowCount(); ++row)
        DBLookupRoles->addItem(roles.valueAt(row, roles.fieldIndex(u"ROLE_NAME"_s)).toString(),
                               roles.valueAt(row, roles.fieldIndex(u"ROLE_ID"_s)));
    // Adding to an empty combo box selects its first item. Without this reset a new user would get
    // the first role unasked; with it, a role not chosen is sent as empty and Check asks for all
    // fields.
    DBLookupRoles->setCurrentIndex(-1);
}

void TfmUserEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmUserEdit::FormShow()
{
    // Must come before the DROLE lookup below, since it empties and refills the list that is
    // searched.
    fillRoles();
    // Both offices: the password may be kept when a user is changed, and must be given for a new one.
    cbPwChange->setChecked(false);
    // setChecked does not emit clicked, so cbPwChangeClick does not run and the read-only state
    // left from an earlier show is undone here.
    Passwd->clear();
    Passwd->setReadOnly(false);
    Passwd->setEnabled(true);
    if (EditMode == 1) {
        platform::Dataset& users = m_backend.dataset(usersDataset());
        Login->setText(users.text(u"USERNAME"_s));
        // Modify finds the account by its login, so the login cannot be edited.
        Login->setReadOnly(true);
        Name->setText(users.text(u"NAME"_s));
        Surname->setText(users.text(u"SURNAME"_s));
        // A role that is not in the list gives index -1, and OK is then refused until one is
        // chosen.
        DBLookupRoles->setCurrentIndex(DBLookupRoles->findData(users.value(u"DROLE"_s)));
        cbPwChange->setVisible(true);
    } else {
        Login->clear();
        Login->setReadOnly(false);
        Name->clear();
        Surname->clear();
        cbPwChange->setVisible(false);
    }
}

void TfmUserEdit::cbPwChangeClick()
{
    Passwd->setReadOnly(cbPwChange->isChecked());
    if (cbPwChange->isChecked())
        Passwd->clear();
}

void TfmUserEdit::bbOKClick()
{
    UserInput u;
    u.login = Login->text();
    u.name = Name->text();
    u.surname = Surname->text();
    u.password = Passwd->text();
    // For a new user the box is hidden and its state is ignored. With true, Check accepts the
    // empty password of a change; with false it asks for one.
    u.keepPassword = EditMode == 1 && cbPwChange->isChecked();
    u.role = DBLookupRoles->currentIndex() >= 0 ? DBLookupRoles->currentData().toString() : QString();
    // One object serves the whole click: the warning read after the write belongs to this Add or
    // Modify.
    UserAccounts accounts(m_backend, m_service, m_context.Policy);
    try {
        const QString message = EditMode == 1 ? accounts.Modify(u) : accounts.Add(u);
        if (!message.isEmpty()) {
            platform::ui().plain(message);
            return;
        }
    } catch (const platform::DbError& e) {
        platform::showDbError(e);
        return;
    } catch (const std::exception& e) {
        platform::ui().error(platform::exceptionText(e));
        return;
    }
    // Written: a step that failed on the way is told, and the window closes.
    if (!accounts.Warning().isEmpty())
        platform::ui().plain(accounts.Warning());
    accept();
}

} // namespace app
