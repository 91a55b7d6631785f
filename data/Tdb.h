#pragma once

#include "data/FieldRules.h"
#include "platform/Dataset.h"
#include "platform/DatasetCatalogue.h"
#include "platform/DbConnection.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace data {

// The national office's data module: the connection to the central register (schema drav) and
// every dataset that the national office's windows read and write. Creating it opens nothing; the
// national login gives it the account and connects it.
//
// All its datasets read and write on the one session of dbBud (transaction "dbBud"): each post
// commits at once, a platform::MultiRowWrite on dbBud().transaction("dbBud") makes several posts
// one unit. Member data is keyed by (WRK_ID, RELV_ID) and every per-member dataset is a detail of
// OraWorkers.
class Tdb : public QObject {
    Q_OBJECT
public:
    // The main window's services that the central datasets call after they open or move; the
    // main window registers itself with setMainWindow().
    class MainWindow {
    public:
        virtual ~MainWindow() = default;
        virtual void UpdateInsuranceButtons() = 0;
        virtual void UpdatePaymentsTabState() = 0;
        virtual void UpdateCorrespondenceButtons() = 0;
        virtual void UpdateTransferRefundButtons() = 0;
        virtual void UpdateSuspensionButtons() = 0;
    };

    // The name of the session's transaction on dbBud.
    static QString SessionName() { return QStringLiteral("dbBud"); }
    // What the user is told when the central database cannot be read (also when the account or
    // the server is not given).
    static QString ReadErrorText() { return QStringLiteral("Błąd odczytu bazy danych!"); }
    // What every statement reports once the server has dropped the connection.
    static QString ConnectionLostText();
    // The member list's select up to its FROM item "WORKERS_" (the member query adds the rest).
    static QString MemberSelect();
    // The source of a member's new row: "insert into T (...) select <values> " followed by it
    // writes nothing when the member (:WRK_ID, :RELV_ID) has no current row, as the statement sees
    // the register. The central schema has no foreign keys to its members.
    static QString CurrentMemberSource();
    // What the clerk is told when the member's row is gone.
    static QString MemberGoneText();

    explicit Tdb(QObject* parent = nullptr);
    ~Tdb() override;

    platform::Connection& dbBud() { return *m_dbBud; }
    platform::Connection& dbStat() { return *m_dbStat; }

    // The account and server: "login/password@host[:port]/dbname", or its three parts.
    void SetConnectString(const QString& connectString);
    void SetLogin(const QString& login, const QString& password, const QString& database);
    // Connects dbBud. With the login, the password or the database not given nothing is tried:
    // platform::DbError with ReadErrorText() is thrown. A server that refuses throws its DbError
    // after error_db.log has been written.
    void Connect();
    void Disconnect();
    bool Connected() const { return m_dbBud->isOpen(); }

    // The dataset of that name (throws std::out_of_range for an unknown one); StatTmp is on dbStat.
    platform::Dataset& dataset(const QString& name) const;
    platform::Dataset& operator[](const QString& name) const { return dataset(name); }
    platform::Dataset* find(const QString& name) const;
    // The dataset behind a data source name ("dsWorkers", "dsWplaty_", "OraDataSourceUsers"), or
    // nullptr.
    platform::Dataset* DataSource(const QString& dataSourceName) const;
    const platform::DatasetCatalogue& catalogue() const { return *m_catalogue; }
    // Every dataset name of the module, in catalogue order.
    QStringList DatasetNames() const;

    // The first column of the first row of the statement, as text (empty for NULL); without a row
    // the default number as text. Values a user typed go in `params`, bound, never into `sql`.
    QString OraScalarText(const QString& sql, int defaultNumber);
    QString OraScalarText(const QString& sql, const platform::SqlParams& params, int defaultNumber);

    // The short name of a chamber from DT_IZBY (moving its current row); empty when DT_IZBY is
    // closed, or the id is unknown.
    QString IzbaSkrotOra(const QString& relvId);

    // Runs a procedure component (OraAddUser, OraSetWorkers, ...) with the parameters set on it;
    // its output (RESULT) is then its one row's field.
    void ExecProc(const QString& name);

    // The synchronisation switch read in the session's current transaction: false while the
    // databases are synchronised (SWITCHER 0, empty, or no row).
    bool IsWriteAllowedCentral();

    void setMainWindow(MainWindow* window) { m_mainWindow = window; }
    // The no-date sentinel and its text, and the chambers' short names the display rules use.
    FieldRuleContext& ruleContext() { return m_ruleContext; }

    // The text with the account's password, the connect string and any quoted password literal
    // replaced, before it goes to error_db.log or to the user.
    QString Scrub(const QString& text) const;

private:
    void bindEvents();
    void dbBudError(platform::DbErrorInfo& info);
    void guardPost(platform::Dataset& ds);
    void notify(platform::Dataset& ds);

    std::unique_ptr<platform::Connection> m_dbBud;
    std::unique_ptr<platform::Connection> m_dbStat;
    std::unique_ptr<platform::DatasetCatalogue> m_catalogue;
    std::unique_ptr<platform::DatasetCatalogue> m_statCatalogue;
    MainWindow* m_mainWindow = nullptr;
    FieldRuleContext m_ruleContext;
    LookupMap m_chambers;
    bool m_guardOpenedTransaction = false;
    bool m_connectionLost = false;
};

// The declarations of the module's datasets on dbBud, and of StatTmp on dbStat.
std::vector<platform::DatasetDecl> TdbCatalogue();
std::vector<platform::DatasetDecl> TdbStatCatalogue();
// Data source name → dataset name.
QString TdbDataSourceDataset(const QString& dataSourceName);

// The application's central data module; set by whoever creates it (nullptr before).
Tdb* db();
void setDb(Tdb* module);

} // namespace data
