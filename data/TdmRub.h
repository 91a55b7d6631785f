#pragma once

#include "platform/DatasetCatalogue.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace data {

// The declarations of the building-qualifications register's datasets (TdmRubCatalogue.cpp).
std::vector<platform::DatasetDecl> rubCatalogue();

// The data module of the register of building qualifications. It owns no connection: its datasets
// read through the local module's `ibTrans` and write through its `ibTransInsert`, on the local
// module's connection `ibdGalmo`, and its lookups into `DT_TYTUL`, `DT_KIER` and `DT_ORGAN` find
// the local module's dictionaries through the resolver given here. It opens nothing itself.
class TdmRub {
public:
    using LookupResolver = std::function<platform::Dataset*(const QString&)>;

    // `localDictionaries` answers the local module's datasets by name (nullptr when unknown).
    TdmRub(platform::Connection& ibdGalmo, LookupResolver localDictionaries);
    ~TdmRub();
    TdmRub(const TdmRub&) = delete;
    TdmRub& operator=(const TdmRub&) = delete;

    platform::Connection& ibdGalmo() const { return m_connection; }
    // The dataset of that name, or nullptr.
    platform::Dataset* find(const QString& name) const { return m_catalogue->find(name); }
    // The dataset of that name; throws std::out_of_range when there is none.
    platform::Dataset& operator[](const QString& name) const { return (*m_catalogue)[name]; }
    const platform::DatasetCatalogue& catalogue() const { return *m_catalogue; }
    void closeAll() { m_catalogue->closeAll(); }

    // The write guard of the person, address, decision, penalty and document datasets: the
    // synchronisation switch `USE_MODIFIED`.`SWITCHER`, read in the transaction that is about to
    // write (so that inside a multi-row write the check and the writes share one transaction).
    // 0 means the databases are being synchronised or administered. A failure to read it reaches
    // the caller, and the write is not done.
    static bool IsWriteAllowed(platform::Transaction& transaction);
    // Throws app::ExSynchroDB when the switch is 0; the dataset stays in its insert or edit state.
    static void WriteGuard(platform::Dataset& dataset);

    // Persons and addresses
    platform::Dataset *RubRubers, *RubDadr, *RubKadr;
    // Qualification decisions
    platform::Dataset *RubUpraw, *RubOsobaUpraw, *RubUprawPodstawa;
    // Penalties
    platform::Dataset *RubKary, *RubOsobaKary, *RubKaryPodstawa;
    // Scanned documents
    platform::Dataset *RubMedia, *RubOsobaMedia;
    // Legal acts and their link tables
    platform::Dataset *DtAktyPrawneQuery, *DtRubAktySpec, *DtRubAktySpecSpja, *DtRubAktySKWZ, *DtRubAktyKara;
    // Dictionaries
    platform::Dataset *DtUprSpec, *DtUprSpja, *DtUprRodz, *DtUprZakrO, *DtUprZakrP, *DtWykszt;
    platform::Dataset *DtUprStatus, *DtRzeczStatus, *DtKaraStatus, *DtKaraRodz, *DtDziedzina;
    // Administrative division (TERYT); the caller binds the parameter D
    platform::Dataset *RubTerytWoj, *RubTerytPow, *RubTerytGmi, *RubTerytMiej;
    // Named lists and the scratch query (a select the caller sets; other statements run on
    // ibdGalmo().transaction("ibTrans").exec(), each committing by itself)
    platform::Dataset *RubZdefListy, *RubListMembers, *OraTmpQuery;

private:
    platform::Connection& m_connection;
    std::unique_ptr<platform::DatasetCatalogue> m_catalogue;
};

// The program's building-qualifications module; nullptr until whoever creates it sets it.
TdmRub* dmRub();
void setDmRub(TdmRub* module);

} // namespace data
