#pragma once

#include "platform/Dataset.h"

#include <map>
#include <memory>
#include <vector>

namespace platform {

// The datasets of one data module, made from its catalogue of declarations on one connection.
// Masters and lookup sources are found by name, so a catalogue is one table of declarations:
//
//   DatasetCatalogue cat(connection, {
//       DatasetDecl("IBTWorkers").select(...).table("WORKERS").key("WRK_ID"),
//       DatasetDecl("IBTDAdr").select(...).table("DADR").key("WRK_ID").master("IBTWorkers").waitsForScrolling(),
//   });
//   cat["IBTDAdr"].open();
class DatasetCatalogue {
public:
    DatasetCatalogue(Connection& connection, std::vector<DatasetDecl> declarations);
    ~DatasetCatalogue();
    DatasetCatalogue(const DatasetCatalogue&) = delete;
    DatasetCatalogue& operator=(const DatasetCatalogue&) = delete;

    // The dataset of that name, or nullptr.
    Dataset* find(const QString& name) const;
    // The dataset of that name; throws std::out_of_range when the catalogue has none.
    Dataset& operator[](const QString& name) const;
    const std::vector<std::unique_ptr<Dataset>>& datasets() const { return m_datasets; }
    // Closes every dataset (details first).
    void closeAll();

private:
    std::vector<std::unique_ptr<Dataset>> m_datasets;
    std::map<QString, Dataset*> m_byName;
};

} // namespace platform
