#pragma once

#include "data/FieldRules.h"
#include "platform/DatasetCatalogue.h"
#include "platform/DbConnection.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace data {

class TdmFib;

// What the local data module asks of the main window: each call recomputes the enabled state of
// some of its buttons. The main window implements it and registers itself with
// TdmFib::setMainWindow; before that the module calls nothing.
class MainWindowNotifications {
public:
    virtual ~MainWindowNotifications() = default;
    virtual void UpdatePaymentsTabState() = 0;
    virtual void UpdateTransferRefundButtons() = 0;
    virtual void UpdateInsuranceButtons() = 0;
    virtual void UpdateCorrespondenceButtons() = 0;
    virtual void UpdateSuspensionButtons() = 0;
    virtual void UpdateSuspensionRecordButtons() = 0;
    // The session's datasets are open (after a login): the window opens what its visible page shows.
    virtual void SessionDatasetsOpened() {}
};

// A stored-procedure or free-statement component: a statement text with "?NAME" or ":NAME"
// placeholders, run on one named transaction with the values set by name. Guarded components read
// the synchronisation switch in the transaction of the statement, before it runs.
class SqlComponent {
public:
    enum class Ending { Commit, CommitRetaining, None };
    SqlComponent(TdmFib& module, QString name, QString transaction, QString sql, bool guarded, Ending ending,
                 bool changesCursor);

    const QString& name() const { return m_name; }
    const QString& transactionName() const { return m_transaction; }
    bool guarded() const { return m_guarded; }
    QString sql() const { return m_sql; }
    // Replaces the statement text (the scratch query and the group update); the values are kept.
    void setSql(const QString& sql);
    void setParam(const QString& name, const QVariant& value);
    void clearParams() { m_params.clear(); }
    QVariant param(const QString& name) const;

    // Runs the statement; returns the rows it affected (a procedure: -1 or 0). When its
    // transaction is not active the component starts it and ends it afterwards (commit, or
    // rollback on an error).
    int ExecQuery();
    int ExecProc() { return ExecQuery(); }
    // Runs a select and gives the first column of its first row (invalid when there is none).
    QVariant QueryValue();

private:
    template <typename Work>
    auto run(Work work);

    TdmFib& m_module;
    QString m_name;
    QString m_transaction;
    QString m_sql;
    bool m_guarded;
    Ending m_ending;
    bool m_changesCursor;
    platform::SqlParams m_params;
};

// The spreadsheet template of the exports, GenericDataSet1: one sheet whose first row takes every
// field of the exported dataset, one row per record, and whose count row counts them. The export
// writes the workbook from this description.
struct XlsTemplate {
    QString name = QStringLiteral("GenericDataSet1.xls");
    QString sheet = QStringLiteral("GALMO");
    QString dataRowMarker = QStringLiteral("##ibqReport##*"); // A1: every field of the dataset
    QString deletedRowMarker = QStringLiteral("...delete row..."); // A3: removed by the filling
    QString countLabel = QStringLiteral("Liczba rekordów:");       // A4
    QString countFormula = QStringLiteral("=COUNTIF(A1:A3,\"<>\")-1"); // B4, stretched over the data rows
    QString mainRange = QStringLiteral("__MAIN__");                  // A1:K4
    QString mainRangeCells = QStringLiteral("A1:K4");
};

// The regional office's local Firebird data module: the connection ibdGalmo, its four
// transactions, the datasets of the member register, the procedure and statement components, the
// display rules of the fields, the synchronisation guard of member-data writes, the calculated
// fields and error_db.log.
class TdmFib : public QObject {
    Q_OBJECT
public:
    explicit TdmFib(QObject* parent = nullptr);
    ~TdmFib() override;

    platform::Connection ibdGalmo;

    // Connects to `databaseName` (a bare path: the embedded engine; "host:path" or
    // "host/port:path": a server) with the parameter list the caller composes ("lc_ctype=WIN1250",
    // "user_name=…", "password=…", "sql_role_name=…"). Throws DbError.
    void Connect(const QString& databaseName, const QStringList& params);
    // Closes every dataset, then the connection.
    void Disconnect();
    bool Connected() const { return ibdGalmo.isOpen(); }

    platform::Transaction& ibTrans() { return ibdGalmo.transaction(QStringLiteral("ibTrans")); }
    platform::Transaction& ibTransInsert() { return ibdGalmo.transaction(QStringLiteral("ibTransInsert")); }
    platform::Transaction& ibTransDT() { return ibdGalmo.transaction(QStringLiteral("ibTransDT")); }
    platform::Transaction& ibTransXLS() { return ibdGalmo.transaction(QStringLiteral("ibTransXLS")); }

    // The dataset of that name ("IBTWorkers") or of that data source ("dsWorkers"); throws
    // std::out_of_range for an unknown name.
    platform::Dataset& dataset(const QString& name) const;
    platform::Dataset* findDataset(const QString& name) const;
    platform::Dataset& operator[](const QString& name) const { return dataset(name); }
    // Every dataset name of the catalogue, in the catalogue's order.
    QStringList datasetNames() const;
    // The data source names and the dataset each one shows.
    const std::map<QString, QString>& dataSources() const { return m_dataSources; }
    const platform::DatasetCatalogue& catalogue() const { return *m_catalogue; }

    // The procedure and statement components: IBTChBr, IBTSetWorkerWplaty, IBTShiftDatesN,
    // IBTAddUser, IBTModifyUser, IBTCheckUser, IBTDelUser, IBTTmpQuery, ibqWorkersUpdAll.
    SqlComponent& component(const QString& name) const;
    SqlComponent& IBTChBr() const { return component(QStringLiteral("IBTChBr")); }
    SqlComponent& IBTSetWorkerWplaty() const { return component(QStringLiteral("IBTSetWorkerWplaty")); }
    SqlComponent& IBTShiftDatesN() const { return component(QStringLiteral("IBTShiftDatesN")); }
    SqlComponent& IBTAddUser() const { return component(QStringLiteral("IBTAddUser")); }
    SqlComponent& IBTModifyUser() const { return component(QStringLiteral("IBTModifyUser")); }
    SqlComponent& IBTCheckUser() const { return component(QStringLiteral("IBTCheckUser")); }
    SqlComponent& IBTDelUser() const { return component(QStringLiteral("IBTDelUser")); }
    SqlComponent& IBTTmpQuery() const { return component(QStringLiteral("IBTTmpQuery")); }
    SqlComponent& ibqWorkersUpdAll() const { return component(QStringLiteral("ibqWorkersUpdAll")); }

    // The template store of the spreadsheet exports (one template).
    const XlsTemplate& XlsTemplateStore1() const { return m_xlsTemplate; }

    // The datasets the main window hands to its report engine, in their fixed order.
    static QStringList ReportDatasetNames();

    // --- datasets opened where they are first used
    // The member's details open when a page or window first needs them, not at login. Opens each
    // named dataset that is not open yet (a detail of the member list then follows the current
    // member from here on); names the module does not know are skipped, and nothing happens while
    // the module is not connected.
    void EnsureOpen(const QStringList& names);
    // The datasets a template report reads of the current member, open: the report datasets and
    // the member's balances and limits. Report runs call it before they hand the datasets over.
    void EnsureReportDatasetsOpen();

    // --- write guard
    // True when the synchronisation switch (USE_MODIFIED.SWITCHER) allows writing, read in the
    // given transaction.
    bool IsWriteAllowed(platform::Transaction& transaction);
    // Throws app::ExSynchroDB when writing is not allowed.
    void CheckWriteAllowed(platform::Transaction& transaction);
    // The same through a statement the caller keeps, prepared once for many checks in one
    // transaction.
    bool IsWriteAllowed(platform::Transaction& transaction, platform::Statement& kept);
    void CheckWriteAllowed(platform::Transaction& transaction, platform::Statement& kept);
    // While one lives, the switch is read once in the transaction (begun by the caller) and that
    // answer stands for every write of it that checks the switch: the transaction sees the
    // database as it began, so a second read in it could only give the same answer. The first
    // check reads it and refuses as ever.
    class SwitchReadOnce {
    public:
        SwitchReadOnce(TdmFib& module, platform::Transaction& transaction);
        ~SwitchReadOnce();
        SwitchReadOnce(const SwitchReadOnce&) = delete;
        SwitchReadOnce& operator=(const SwitchReadOnce&) = delete;

    private:
        TdmFib& m_module;
        platform::Transaction* m_previousTransaction;
        std::optional<bool> m_previousAnswer;
    };

    // --- main window
    void setMainWindow(MainWindowNotifications* mainWindow) { m_mainWindow = mainWindow; }
    MainWindowNotifications* mainWindow() const { return m_mainWindow; }

    // --- display rules: what the rules read besides the cell (the no-date sentinel, the
    // chambers' short names, filled when DT_IZBY opens)
    FieldRuleContext& ruleContext() { return m_ruleContext; }
    const LookupMap& chambers() const { return m_chambers; }
    // The short name of the chamber; empty for an unknown id.
    QString IzbaSkrot(const QString& chamberId) const { return data::IzbaSkrot(&m_chambers, chamberId); }

    // True after the database connection was lost (the user has been told once).
    bool ConnectionLost() const { return m_connectionLost; }

private:
    void wireEvents();
    void onDatabaseError(platform::DbErrorInfo& info);
    void notify(const QString& dataset);

    std::unique_ptr<platform::DatasetCatalogue> m_catalogue;
    std::map<QString, std::unique_ptr<SqlComponent>> m_components;
    std::map<QString, QString> m_dataSources; // upper-case data source name -> dataset
    MainWindowNotifications* m_mainWindow = nullptr;
    FieldRuleContext m_ruleContext;
    LookupMap m_chambers;
    bool m_connectionLost = false;
    XlsTemplate m_xlsTemplate;
    // The transaction of the live SwitchReadOnce, and the switch's answer once read in it.
    platform::Transaction* m_switchReadIn = nullptr;
    std::optional<bool> m_switchAnswer;
};

// The module's declarations: one per dataset of the catalogue.
std::vector<platform::DatasetDecl> TdmFibCatalogue();
// The data sources: (data source, dataset) pairs.
std::vector<std::pair<QString, QString>> TdmFibDataSources();

// The module the program made (set by whoever creates it); nullptr before.
TdmFib* dmFib();
void setDmFib(TdmFib* module);

// The text shown once when the connection to the database is lost.
QString ConnectionLostText();

} // namespace data
