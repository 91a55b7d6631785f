/*
 * Builds the datasets in two passes: first each one is created and indexed, then masters and
 * lookups are linked by name, so a master is found wherever it stands in the list. The vector owns
 * the datasets; the map only points to them under upper-cased names, which makes every search
 * ignore case. Closing and destruction both run from the last declared to the first.
 */
#include "platform/DatasetCatalogue.h"

#include "platform/ErrorReport.h"

#include <stdexcept>

namespace platform {

DatasetCatalogue::DatasetCatalogue(Connection& connection, std::vector<DatasetDecl> declarations)
{
    for (DatasetDecl& decl : declarations) {
        auto ds = std::make_unique<Dataset>(connection, std::move(decl));
        // The raw pointer is taken before the move below empties ds. For names equal but for case,
        // the later dataset answers find().
        m_byName[ds->name().toUpper()] = ds.get();
        m_datasets.push_back(std::move(ds));
    }
    for (const auto& ds : m_datasets) {
        if (!ds->declaration().masterName.isEmpty()) {
            Dataset* master = find(ds->declaration().masterName);
            if (!master)
                throw std::invalid_argument(programFaultText(QStringLiteral("zbiór danych %1 wskazuje nieznany zbiór nadrzędny %2.")
                                                                .arg(ds->name(), ds->declaration().masterName))
                                                .toStdString());
            ds->setMaster(master);
        }
        // The resolver keeps this, so the catalogue must stay at its address while its datasets
        // live.
        ds->setLookupResolver([this](const QString& name) { return find(name); });
    }
}

DatasetCatalogue::~DatasetCatalogue()
{
    // Details go before their masters.
    for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it)
        it->reset();
}

Dataset* DatasetCatalogue::find(const QString& name) const
{
    const auto it = m_byName.find(name.toUpper());
    return it == m_byName.end() ? nullptr : it->second;
}

Dataset& DatasetCatalogue::operator[](const QString& name) const
{
    Dataset* ds = find(name);
    if (!ds)
        throw std::out_of_range(noDatasetText(name).toStdString());
    return *ds;
}

void DatasetCatalogue::closeAll()
{
    for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it)
        (*it)->close();
}

} // namespace platform
