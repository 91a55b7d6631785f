#pragma once

#include "app/AdminBackend.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace platform {
class Dataset;
}

namespace app {

class FbSecurityService;
class TfParamEdit;
class TfSkladkaEdit;

// "Panel administracyjny": users, the synchronisation switch, chamber parameters, counters, roles
// and privileges, e-mail settings, dictionaries, user-defined fields, fees and global parameters of
// the active office.
class TfmAdminPanel : public QDialog {
    Q_OBJECT
public:
    TfmAdminPanel(AdminBackend& backend, AdminContext context, QWidget* parent = nullptr);
    ~TfmAdminPanel() override;

    // The administrator and chamber the panel works for; set again after each login.
    void SetContext(const AdminContext& context) { m_context = context; }

    // National office: reads the logged-in user's role again and, for "admin" or "sysdba", his rights;
    // run after the roles are saved. Set by the owner.
    std::function<void()> ReloadCentralRights;
    // Opens the dialog of user-defined fields (0 a new field, 1 the current one); set by the owner.
    std::function<void(int editMode)> OpenFieldAdd;

    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *tsLocalParams, *tsRoles, *TabSheet7, *tsDeffields,
        *tsModifLogs;
    QPushButton* tbClose;
    // users
    QTableView* dbgUsers;
    QPushButton *bbAddUser, *bbEditUser, *bbDelUser;
    // logs
    QTableView *dbgLogs, *dbgModifLogs;
    QPushButton *bbRefreshLogs, *bbRefreshModifLogs;
    // global parameters and the switch
    QTableView *dbgSkladkiNarv, *dbgSkladkiRelv, *dbgSkladkiUbezp, *dbgSkladkiWpisowe, *dbgParams;
    QPushButton *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8, *BitBtn9, *BitBtn10, *BitBtn11, *BitBtn12, *BitBtn13,
        *BitBtn14, *BitBtn15, *BitBtn16, *BitBtn17, *BitBtn18;
    QCheckBox* cbSwitcher;
    // chamber parameters
    QComboBox* DBLookupIzba;
    QLabel* lbIzba;
    QGroupBox* gbParametry;
    std::vector<std::pair<QLineEdit*, QString>> ParamEdits; // edit, DT_SYSTEM column
    QWidget* pnCounters;
    QLineEdit *dbeNrZasw, *dbeNrCert, *dbeNrKP;
    QPushButton *bbLocalSave, *bbSave, *bbSaveLocalParams, *bbLicznikKPEdit;
    std::vector<QLineEdit*> PNames, PValues;
    // dictionaries
    QLineEdit *edFunkcja, *edObwod;
    QTableView *dbgDtFunkcje, *dbgObwod;
    QPushButton *bbFunkcjaAdd, *bbFunkcjaDel, *bbObwodAdd, *bbObwodDel;
    // roles
    QTableView *dbgRoles, *dbgPrivs;
    QComboBox* PrivList;
    QPushButton *bbUprawAdd, *bbUprawDel, *bbOk;
    // e-mail
    QLineEdit *edEMailSmtp, *edEMailUser, *edEMailPass, *edEMailSender;
    QLineEdit *edEMailSmtpTest, *edEMailUserTest, *edEMailPassTest, *edEMailSenderTest, *edEMailTestAddress;
    QCheckBox* cbEMailTest;
    QPushButton* bbEMailOK;
    // user-defined fields
    QTableView* DBGrid10;
    QPushButton *bbPoleAdd, *bbPoleDel;

    TfSkladkaEdit* fSkladkaEdit;
    TfParamEdit* fParamEdit;
    FbSecurityService& fbSecurityService() { return *m_service; }

public slots:
    void FormShow();
    void FormClose();
    void ConfigureForOffice();
    void ReleasePanelData();
    void bbAddUserClick();
    void bbEditUserClick();
    void bbDelUserClick();
    void bbRefreshLogsClick();
    void cbSwitcherClick();
    void DBLookupIzbaCloseUp();
    void bbSaveClick();
    void bbLocalSaveClick();
    void bbLicznikKPEditClick();
    void tsRolesShow();
    void tsRolesHide();
    void dbgRolesCellClick();
    void bbOkClick();
    void bbUprawAddClick();
    void bbUprawDelClick();
    void bbEMailOKClick();
    void bbFunkcjaAddClick();
    void bbFunkcjaDelClick();
    void bbObwodAddClick();
    void bbObwodDelClick();
    void bbPoleAddClick();
    void DBGrid10DblClick();
    void bbPoleDelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool national() const;
    platform::Dataset& ds(const QString& regional, const QString& central);
    void bind(QTableView* grid, platform::Dataset& dataset, const QStringList& fields, const QStringList& titles);
    void openAll();
    void loadParamEdits();
    void loadCounters();
    void loadEMail();
    void fillLookups();
    void editFee(const QString& dataset, int editMode);
    void editParam(int editMode);
    void deleteRow(const QString& dataset);
    void userEditor(int editMode);
    void dictionaryAdd(bool functions);
    void dictionaryDel(bool functions);
    void guarded(const std::function<void()>& work);
    struct CounterBox {
        QString dataset;
        QLineEdit* edit;
        QString caption;
    };
    // Stores the counters typed, all or none: each value is checked before any is written.
    bool saveCounters(const std::vector<CounterBox>& counters);

    AdminBackend& m_backend;
    AdminContext m_context;
    std::unique_ptr<FbSecurityService> m_service;
    int m_rolesTab = -1;
    bool m_onRoles = false;
};

} // namespace app
