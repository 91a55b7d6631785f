#include "data/LoginAdapters.h"

#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"

#include <QSet>

namespace data {

namespace {

QStringList names(const char* list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

// Datasets whose select names the logged-in user.
bool takesUserName(const QString& name)
{
    return name == QLatin1String("IBTWorkersPrint") || name == QLatin1String("IBTZdefListy")
        || name == QLatin1String("IBTZdefListyOp") || name == QLatin1String("OraZdefListy");
}

// Opens the session's datasets. A detail of a dataset not open yet (the member list, which opens
// after them, or a window's own list) opens with its master, reading once, for the row it then
// stands on.
// What was open before is read again; a dictionary an earlier one of the list opened for its lookups
// has just been read and stays as it is.
void openAll(const QStringList& list, const QString& login, const std::function<platform::Dataset*(const QString&)>& find)
{
    QSet<const platform::Dataset*> openBefore;
    for (const QString& name : list)
        if (const platform::Dataset* ds = find(name); ds && ds->isActive())
            openBefore.insert(ds);
    for (const QString& name : list) {
        platform::Dataset* ds = find(name);
        if (!ds)
            continue;
        if (takesUserName(name))
            ds->setParam(QStringLiteral("USERNAME"), login);
        if (ds->isActive() && !openBefore.contains(ds) && !takesUserName(name))
            continue;
        if (ds->isActive())
            ds->close();
        ds->openWithMaster();
        if (name.startsWith(QLatin1String("IBTZdefListy")))
            ds->fetchAll();
    }
}

} // namespace

const QStringList& LocalSessionAdapter::SessionDatasets()
{
    static const QStringList list = names(
        "DT_CZAS DT_CZAS_RODZAJ DT_SZKOL DT_SYSTEM DT_REJON DT_POWIAT DT_FUNKCJA DT_TYTUL IBTGlobalParams IBTUbezpNowe "
        "IBTWorkersPrint DT_IZBY DT_KOR_RODZAJ DT_UPR_RODZ DT_UPR_SPJA DT_UPR_SPEC DT_UPR_ZAKR DT_WPL_RODZAJ "
        "DT_WPL_RODZAJ_CB DT_UBEZP_RODZAJ DT_BRANZA DT_STAN_ZAW IBTBankLocalLimits IBTPrzekLocalLimits DT_JEZYK "
        "DT_JEZYK_POZIOM DT_ZAWOD DT_PANSTWO DT_UPR_TYP DEFFIELDS IBTZdefListy IBTZdefListyOp IBTBuforyWplat DT_FUNKCJE "
        "DT_OBWOD");
    return list;
}

const QStringList& LocalSessionAdapter::FirstUseDatasets()
{
    static const QStringList list = names("IBTPortalInfo FbSD FbSDNarv IBTLocalLimits IBTSaldo IBTDeffieldsValues IBTFunkcje");
    return list;
}

platform::Connection& LocalSessionAdapter::connection()
{
    return m_module.ibdGalmo;
}

void LocalSessionAdapter::open()
{
    // The module connects from the parameter list: the one the login composed.
    const platform::ConnectionParams p = m_module.ibdGalmo.params();
    QStringList items{QStringLiteral("lc_ctype=") + p.lcCtype, QStringLiteral("user_name=") + p.userName,
                      QStringLiteral("password=") + p.password};
    if (!p.role.isEmpty())
        items << QStringLiteral("sql_role_name=") + p.role;
    m_module.Connect(p.databaseName, items);
}

void LocalSessionAdapter::close()
{
    m_module.Disconnect();
}

void LocalSessionAdapter::openSessionDatasets(const QString& login)
{
    // The session writes through ibTransInsert from its first card or payment on: its link opens
    // with the session, so that the first write does not wait for it.
    m_module.ibTransInsert().openNow();
    openAll(SessionDatasets(), login, [this](const QString& name) { return m_module.findDataset(name); });
    if (data::MainWindowNotifications* window = m_module.mainWindow())
        window->SessionDatasetsOpened();
}

void LocalSessionAdapter::closeSessionDatasets()
{
    for (const QString& name : m_module.datasetNames()) {
        if (platform::Dataset* ds = m_module.findDataset(name); ds && ds->isActive())
            ds->close();
    }
}

platform::Dataset& LocalSessionAdapter::systemTable()
{
    platform::Dataset& ds = m_module.dataset(QStringLiteral("DT_SYSTEM"));
    if (!ds.isActive())
        ds.open();
    return ds;
}

platform::Dataset* LocalSessionAdapter::dataset(const QString& name)
{
    return m_module.findDataset(name);
}

const QStringList& CentralSessionAdapter::SessionDatasets()
{
    static const QStringList list = names(
        "DT_IZBY DT_SYSTEM DT_STAN DT_CZAS OraTableDtFunkcja OraTableDtStanWorkers DtUprZakr DtUprSpec DtUprSpja DtUprRodz "
        "DT_UPR_ZAKR DT_UPR_SPEC DT_UPR_SPJA DT_UPR_RODZ DT_UPR_TYP DT_PANSTWO DT_JEZYK DT_JEZYK_POZIOM DT_ZAWOD DT_TYTUL "
        "DT_KOR_RODZAJ DT_UBEZP_RODZAJ OraTableDtZawiesz DT_CZAS_RODZ OraRoles OraTableDtWplRodzaj OraTableDtWplRodzaj1 "
        "DT_WPL_RODZAJ_CB OraTableDtTytul DtPanstwo OraTableZapomogi DT_WYKSZT DT_KIER DT_ORGAN DT_SZKOL");
    return list;
}

const QStringList& CentralSessionAdapter::MemberDataDatasets()
{
    static const QStringList list = names("OraNumHist OraDataZasw OraZdefListy OraListMembers");
    return list;
}

platform::Connection& CentralSessionAdapter::connection()
{
    return m_module.dbBud();
}

void CentralSessionAdapter::open()
{
    m_module.Connect();
}

void CentralSessionAdapter::close()
{
    m_module.Disconnect();
}

void CentralSessionAdapter::setConnectString(const QString& connectString)
{
    m_module.SetConnectString(connectString);
}

void CentralSessionAdapter::openSessionDatasets(const QString& login, const app::Role& role)
{
    const auto find = [this](const QString& name) { return m_module.find(name); };
    openAll(SessionDatasets(), login, find);
    if (role.HasPrivilege(QStringLiteral("DANE_R")))
        openAll(MemberDataDatasets(), login, find);
}

} // namespace data
