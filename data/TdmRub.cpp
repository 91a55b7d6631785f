#include "data/TdmRub.h"

#include "app/Settings.h"
#include "app/TextHelpers.h"

namespace data {

namespace {

TdmRub* g_dmRub = nullptr;

// The datasets whose posts pass the write guard.
const char* const GuardedDatasets[] = {"RubRubers", "RubDadr", "RubKadr", "RubUpraw", "RubKary", "RubMedia"};

// What a detail's new row takes from its master's current row: its link to the master (the
// selects name the master's key as :MAS_ID, which the layer does not copy by itself) and the
// person's chamber, the second half of the person's key.
struct MasterLink {
    const char* dataset;
    const char* field;
    const char* masterField;
};
const MasterLink MasterLinks[] = {
    {"RubDadr", "RO_ID", "RO_ID"},
    {"RubKadr", "RO_ID", "RO_ID"},
    {"RubOsobaUpraw", "RO_ID", "RO_ID"},
    {"RubOsobaMedia", "RO_ID", "RO_ID"},
    {"RubUprawPodstawa", "ID_UPRAW", "ID"},
    {"RubKaryPodstawa", "ID_KARA", "ID"},
    {"DtRubAktySpec", "ID_AKT", "ID"},
    {"DtRubAktySpecSpja", "ID_AKT", "ID"},
    {"DtRubAktySKWZ", "ID_AKT", "ID"},
    {"DtRubAktyKara", "ID_AKT", "ID"},
};

} // namespace

TdmRub* dmRub()
{
    return g_dmRub;
}

void setDmRub(TdmRub* module)
{
    g_dmRub = module;
}

TdmRub::TdmRub(platform::Connection& ibdGalmo, LookupResolver localDictionaries)
    : m_connection(ibdGalmo)
    , m_catalogue(std::make_unique<platform::DatasetCatalogue>(ibdGalmo, rubCatalogue()))
{
    // Lookups look in this module first, then in the local module's dictionaries.
    const platform::DatasetCatalogue* own = m_catalogue.get();
    for (const auto& ds : m_catalogue->datasets())
        ds->setLookupResolver([own, localDictionaries](const QString& name) -> platform::Dataset* {
            if (platform::Dataset* mine = own->find(name))
                return mine;
            return localDictionaries ? localDictionaries(name) : nullptr;
        });
    for (const char* name : GuardedDatasets)
        (*this)[QString::fromLatin1(name)].events.beforePost = &TdmRub::WriteGuard;
    for (const MasterLink& link : MasterLinks) {
        const QString field = QString::fromLatin1(link.field);
        const QString masterField = QString::fromLatin1(link.masterField);
        (*this)[QString::fromLatin1(link.dataset)].events.onNewRecord = [field, masterField](platform::Dataset& ds) {
            const platform::Dataset* master = ds.master();
            if (master && master->isActive() && master->currentRow() >= 0 && ds.isNull(field))
                ds.setValue(field, master->value(masterField));
        };
    }

    auto named = [this](const char* name) { return &(*this)[QString::fromLatin1(name)]; };
    RubRubers = named("RubRubers");
    RubDadr = named("RubDadr");
    RubKadr = named("RubKadr");
    RubUpraw = named("RubUpraw");
    RubOsobaUpraw = named("RubOsobaUpraw");
    RubUprawPodstawa = named("RubUprawPodstawa");
    RubKary = named("RubKary");
    RubOsobaKary = named("RubOsobaKary");
    RubKaryPodstawa = named("RubKaryPodstawa");
    RubMedia = named("RubMedia");
    RubOsobaMedia = named("RubOsobaMedia");
    DtAktyPrawneQuery = named("DtAktyPrawneQuery");
    DtRubAktySpec = named("DtRubAktySpec");
    DtRubAktySpecSpja = named("DtRubAktySpecSpja");
    DtRubAktySKWZ = named("DtRubAktySKWZ");
    DtRubAktyKara = named("DtRubAktyKara");
    DtUprSpec = named("DtUprSpec");
    DtUprSpja = named("DtUprSpja");
    DtUprRodz = named("DtUprRodz");
    DtUprZakrO = named("DtUprZakrO");
    DtUprZakrP = named("DtUprZakrP");
    DtWykszt = named("DtWykszt");
    DtUprStatus = named("DtUprStatus");
    DtRzeczStatus = named("DtRzeczStatus");
    DtKaraStatus = named("DtKaraStatus");
    DtKaraRodz = named("DtKaraRodz");
    DtDziedzina = named("DtDziedzina");
    RubTerytWoj = named("RubTerytWoj");
    RubTerytPow = named("RubTerytPow");
    RubTerytGmi = named("RubTerytGmi");
    RubTerytMiej = named("RubTerytMiej");
    RubZdefListy = named("RubZdefListy");
    RubListMembers = named("RubListMembers");
    OraTmpQuery = named("OraTmpQuery");
}

TdmRub::~TdmRub()
{
    if (g_dmRub == this)
        g_dmRub = nullptr;
}

bool TdmRub::IsWriteAllowed(platform::Transaction& transaction)
{
    const QVariant switcher = transaction.queryValue(app::SyncSwitchSql(platform::Backend::Firebird));
    // No row, or an empty switch, reads 0 and refuses, as the application's own check does.
    return app::WholeNumberOf(switcher).value_or(0) != 0;
}

void TdmRub::WriteGuard(platform::Dataset& dataset)
{
    if (!IsWriteAllowed(dataset.updateTransaction()))
        throw app::ExSynchroDB();
}

} // namespace data
