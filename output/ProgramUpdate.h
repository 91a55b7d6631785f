#pragma once

#include "app/Services.h"
#include "platform/HttpClient.h"

#include <QString>

#include <functional>

// The program's update over HTTP from the update server.
namespace output {

// Whether the server's version text is newer than the program's: it sorts after it when both are
// compared byte by byte as Windows-1250 texts (no numeric reading: "2.99" is newer than "2.100",
// "10.0" is not).
bool IsNewerVersion(const QString& offered, const QString& own);

// The folder that receives webupdate.ini and setup.exe: the program's folder when it can be
// written, else the user's data folder (made when missing).
QString UpdateFolder();

struct UpdateSettings {
    QString base; // ends with "/"; the file names are appended unchanged
    QString fallbackBase = QStringLiteral("http://127.0.0.1:8081/");
    QString programVersion;
    QString folder;
};

enum class UpdateOutcome {
    Busy,             // another check was still running
    ConnectionFailed, // neither base gave the descriptor, or the installer failed
    NoNewerVersion,
    Installed,        // the installer was started and the main window closed
};

// Downloads the descriptor, compares versions and, for a newer one, downloads, checks, starts the
// installer and closes the main window. Every message goes through the UI service.
class ProgramUpdate : public app::ProgramUpdate {
public:
    using SettingsSource = std::function<UpdateSettings()>;
    // Starts the installer; false when it could not be started.
    using Launcher = std::function<bool(const QString& path)>;
    using CloseMain = std::function<void()>;

    ProgramUpdate(SettingsSource settings, Launcher launcher, CloseMain closeMain,
                  platform::HttpOptions http = {});

    // silent: a start by the show handler or the timer, which says nothing when there is no
    // newer version.
    void RunProgramUpdate(bool silent) override;
    UpdateOutcome Run(bool silent);

private:
    UpdateOutcome check(bool silent);

    SettingsSource m_settings;
    Launcher m_launcher;
    CloseMain m_closeMain;
    platform::HttpClient m_http;
    bool m_busy = false;
};

} // namespace output
