#pragma once

#include "rtf/RepRTF.h"

#include <QString>

#include <vector>

namespace app {
class ConstDB;
}
namespace data {
class TdmRub;
}
namespace platform {
class Dataset;
}

namespace rub {

// "Raport na podstawie szablonu" of the register: fills an RTF template over the register's persons,
// their addresses, qualifications, penalties and documents and the search results, writes
// "outfile.doc" in the working folder (replaced on every run) and opens it.
class RubTemplateReport {
public:
    // The file the result is written to.
    static const QString OutFileName;

    RubTemplateReport(data::TdmRub& dm, const app::ConstDB& system);

    // The datasets a template addresses, in the order of their letters A, B, ...
    std::vector<platform::Dataset*> reportDatasets() const;

    // Runs the template and opens the result. While it runs the details follow the person at
    // once; afterwards they wait for the scrolling to stop again and the persons list is back on
    // the person it was on, also when the engine fails: its error then reaches the caller.
    void run(const QString& templatePath);

    TRepRTF RepRTF;

private:
    void createVariables();

    data::TdmRub& m_dm;
    const app::ConstDB& m_system;
};

} // namespace rub
