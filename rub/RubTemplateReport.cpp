/*
 * Runs an RTF template over the register's datasets and opens the result. The constructor sets the
 * engine's fixed options once; run() then switches the details to immediate following, renews the
 * variables and hands the dataset list to the engine. While the engine walks through the persons,
 * the details must already show the rows of the current one, which is why the scope object
 * surrounds the whole run.
 */
#include "rub/RubTemplateReport.h"

#include "app/ConstDB.h"
#include "data/ReportDataSet.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/LocalClock.h"

#include <QDateTime>

#include <utility>

namespace rub {

namespace {

// The details and search results follow their masters at once for as long as it lives; then each
// takes back its own way and the persons list its row, whatever the run did.
class FollowingScope {
public:
    // Remembers each detail's own setting before overriding it, and the persons' row as an index.
    FollowingScope(platform::Dataset& persons, const std::vector<platform::Dataset*>& details)
        : m_persons(persons), m_row(persons.currentRow())
    {
        for (platform::Dataset* ds : details) {
            m_waits.emplace_back(ds, ds->waitsForScrolling());
            ds->setWaitsForScrolling(false);
        }
    }
    ~FollowingScope()
    {
        // The settings go back first, so the move to the old row already happens with the details'
        // usual waiting. The row is checked because the list may have been closed or become
        // shorter during the run; -1, no row at the start, moves nothing.
        for (const auto& [ds, waits] : m_waits)
            ds->setWaitsForScrolling(waits);
        if (m_persons.isActive() && m_row >= 0 && m_row < m_persons.rowCount())
            m_persons.moveTo(m_row);
    }
    FollowingScope(const FollowingScope&) = delete;
    FollowingScope& operator=(const FollowingScope&) = delete;

private:
    platform::Dataset& m_persons;
    int m_row;
    std::vector<std::pair<platform::Dataset*, bool>> m_waits;
};

// The show command of a document opened normally.
const int ShowNormal = 5;

} // namespace

const QString RubTemplateReport::OutFileName = QStringLiteral("outfile.doc");

RubTemplateReport::RubTemplateReport(data::TdmRub& dm, const app::ConstDB& system) : m_dm(dm), m_system(system)
{
    RepRTF.SetOutFile(OutFileName);
    RepRTF.SetTrueValue(QStringLiteral("True"));
    RepRTF.SetFalseValue(QStringLiteral("False"));
    RepRTF.SetCharset(238);
    RepRTF.SetLang(1045);
    RepRTF.SetOptions(eoGraphicsBinary | eoDotAsColon);
    RepRTF.SetShellOpener(data::DesktopDocumentOpener());
}

// The position in this list decides the letter a template uses, so inserting or reordering entries
// breaks existing templates. run() also relies on the persons being first.
std::vector<platform::Dataset*> RubTemplateReport::reportDatasets() const
{
    return {m_dm.RubRubers, m_dm.RubDadr,          m_dm.RubKadr, m_dm.RubOsobaUpraw,   m_dm.RubOsobaKary, m_dm.RubOsobaMedia,
            m_dm.RubUpraw,  m_dm.RubUprawPodstawa, m_dm.RubKary, m_dm.RubKaryPodstawa, m_dm.RubMedia};
}

void RubTemplateReport::createVariables()
{
    // The engine object is kept between runs, so the old variables go before the new ones are
    // created.
    RepRTF.ClearVars();
    RepRTF.CreateVar(QStringLiteral("City"), m_system.CITY);
    RepRTF.CreateVar(QStringLiteral("ShortCompanyName"), m_system.SHORTCOMPANYNAME);
    RepRTF.CreateVar(QStringLiteral("FullCompanyName"), m_system.FULLCOMPANYNAME);
    RepRTF.CreateVar(QStringLiteral("Date"), data::ReportDayNumber(platform::dayStart(QDate::currentDate())), true);
    RepRTF.CreateVar(QStringLiteral("SEX"), QString());
    RepRTF.CreateVar(QStringLiteral("zaswiadczenie"), 0);
    const platform::Dataset& persons = *m_dm.RubRubers;
    const QString names = persons.isActive() && persons.currentRow() >= 0 ? persons.text(QStringLiteral("IMIONA")).trimmed()
                                                                          : QString();
    // SEX is the last letter of the first names, in upper case: "Anna" gives "A", "Jan" gives "N",
    // and with several names only the last one counts. No current person gives an empty text.
    RepRTF.VarByName(QStringLiteral("SEX")).SetAsString(names.right(1).toUpper());
}

void RubTemplateReport::run(const QString& templatePath)
{
    std::vector<platform::Dataset*> datasets = reportDatasets();
    // The persons are left out: they are the master, and their row is restored instead.
    const std::vector<platform::Dataset*> following(datasets.begin() + 1, datasets.end());
    FollowingScope scope(*m_dm.RubRubers, following);
    createVariables();
    RepRTF.SetInFile(templatePath);
    const data::ReportDataSetList list(datasets);
    RepRTF.ExecuteOpen(list.list(), ShowNormal);
}

} // namespace rub
