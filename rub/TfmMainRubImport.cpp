// The register window's "Import danych" commands: each asks for a file, runs the import with the
// progress window up and tells how it went.
#include "rub/TfmMainRub.h"

#include "app/Application.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/TfmGuage.h"
#include "data/TdmRub.h"
#include "platform/ErrorReport.h"
#include "platform/UiService.h"
#include "register/TfmMainTables.h"
#include "rub/CsvImport.h"
#include "rub/FileChoice.h"

#include <QDir>
#include <QFileDialog>

#include <functional>
#include <optional>

namespace rub {

namespace {

const QString MappingFileName = QStringLiteral("id_mapping.txt");

// The file the user picks in `dlgImportOpen`, or empty when cancelled.
QString askImportFile(QWidget* parent)
{
    return chooseFileToOpen(parent, QStringLiteral("dlgImportOpen"), QStringLiteral("Wskaż plik z danymi"),
                            QStringLiteral("Pliki CSV (*.csv)|*.csv|Wszystkie pliki (*.*)|*.*"), QStringLiteral("csv"));
}

// Asks for a file and runs one import on it with the progress window up; `work` returns the
// closing message. A failure becomes the user's message instead, and the import has written nothing.
void importFromFile(QWidget* parent, data::TdmRub& dm, const QString& info,
                    const std::function<QString(CsvImport&, const QString& path)>& work)
{
    const QString path = askImportFile(parent);
    if (path.isEmpty())
        return;
    QString closing;
    try {
        platform::WaitCursor wait;
        auto* guage = app::instanceOf<app::TfmGuage>("fmGuage");
        std::optional<app::TfmGuage::Run> run;
        if (guage)
            run.emplace(*guage, info, 1000);
        CsvImport import(dm.ibdGalmo());
        // While another desk's import runs, the window says so.
        import.setWaiting([guage, &info](bool waiting) {
            if (!guage)
                return;
            const QString title = info.section(QLatin1Char('\n'), 0, 0);
            guage->SetInfo(waiting ? title + QStringLiteral("\nTrwa import danych na innym stanowisku.\nProszę czekać...") : info);
            guage->ProcessMessages();
        });
        import.setProgress([guage](qint64 done, qint64 total) {
            if (guage && total > 0) {
                guage->SetPosition(int(done * 1000 / total));
                guage->ProcessMessages();
            }
        });
        closing = work(import, path);
    } catch (const ImportLineError& e) {
        platform::ui().error(e.message());
        return;
    } catch (...) {
        // The write guard's refusal, an unreadable file, a database that failed: its own message.
        platform::reportException(std::current_exception(), QStringLiteral("mmiImport"));
        return;
    }
    platform::ui().information(closing);
}

} // namespace

void TfmMainRub::mmiImportRubersClick()
{
    importFromFile(this, m_dm, QStringLiteral("Import kart osobowych\nProszę czekać..."), [this](CsvImport& import, const QString& path) {
        std::vector<std::pair<QString, QString>> pairs;
        const ImportCounts counts = import.importPersons(path, m_session.WorkDate, RubIdMapping(), &pairs);
        const QString mappingPath = QDir::current().absoluteFilePath(MappingFileName);
        if (const QString reason = CsvImport::writeMappingFile(mappingPath, pairs); !reason.isEmpty())
            platform::ui().warning(QStringLiteral("Nie można zapisać pliku „%1”: %2; pary kluczy są zapamiętane tylko w programie.")
                                       .arg(mappingPath, reason));
        return CsvImport::personsMessage(counts);
    });
}

void TfmMainRub::mmiImportDadrClick()
{
    importFromFile(this, m_dm, QStringLiteral("Import danych adresowych\nProszę czekać..."), [](CsvImport& import, const QString& path) {
        return CsvImport::addressesMessage(import.importAddresses(path, RubIdMapping()));
    });
}

void TfmMainRub::mmiImportUprawClick()
{
    importFromFile(this, m_dm, QStringLiteral("Import uprawnień\nProszę czekać..."), [](CsvImport& import, const QString& path) {
        return CsvImport::qualificationsMessage(import.importQualifications(path, RubIdMapping()));
    });
}

void TfmMainRub::mmiImportKeysClick()
{
    // The table is emptied before the dialog: a cancelled dialog leaves it empty.
    RubIdMapping().clear();
    importFromFile(this, m_dm, QStringLiteral("Import mapowań kluczy\nProszę czekać..."), [](CsvImport&, const QString& path) {
        return CsvImport::keysMessage(CsvImport::importKeys(path, RubIdMapping()));
    });
}

} // namespace rub
