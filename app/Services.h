#pragma once

#include <QString>

#include <functional>

namespace platform {
class Dataset;
}

class QWidget;

namespace platform {
class Connection;
struct SqlStatement;
}

namespace app {

class SessionState;
class TfmGuage;
struct FormPlacement;

// The back end the commands that serve both offices use: true exactly when AppType is "BK".
bool IsNationalOffice();

// The synchronisation switch (SWITCHER of USE_MODIFIED's first row) on a connection; a table
// without rows or an empty switch reads 0.
int ReadSyncSwitch(platform::Connection& connection);
// Whether member data may be written: the switch of the active back end is not 0. Without the
// back end's module the answer is yes; a failure to read the switch reaches the caller.
bool IsWriteAllowed();
// The central switch; the chamber id is not consulted.
bool IsWriteAllowedCentral(const QString& chamberId);

// The active back end's connection (local in a regional office, central in the national one), or
// nullptr when that module is not there.
platform::Connection* ActiveConnection();
// One composed statement, with its values, on the active back end; database errors reach the
// caller. Not committed here: the active connection's default transaction decides.
void ExecSqlActive(const platform::SqlStatement& statement);
// One value of the first row on the active back end: regional, the column of that number (empty
// without a row); national, the first column, or the number as text without a row.
QString QueryValueActive(const platform::SqlStatement& statement, int number);

// Re-reads the current member's details of the local module (the refresh timer, the refresh
// button, dialogs after they wrote): the member and registered address rows, the insurance (at the
// same position), the payments (at the same row by ID and DOSTEP, else the first), the balances
// and the suspensions. A dataset being edited is left alone; nothing happens while the local
// database is not connected.
void RefreshMemberDetails();

// Replaces log.sql in the working folder with the text (Windows-1250, CR LF). A file that cannot
// be written is skipped silently.
void LogSql(const QString& sql, const QString& folder = QString());

inline const QString CloseQuestionText = QStringLiteral("Zakończyć pracę z programem?");
inline const QString ClosingInfoText = QStringLiteral("Zamykanie bazy danych \nProszę czekać...");

// The hint of a detail grid naming who last changed its current row (field "uname"); the central
// schema's owner shows as "system". Nothing in the national office.
QString ModifiedByHint(const QString& uname);
void ShowModifiedByHint(QWidget& control, const QString& uname);
// The same from the dataset's current row; nothing when it has no row or no such field.
void ShowModifiedByHint(QWidget& control, const platform::Dataset* dataset);

// The menu command "Zmiana hasła": the password window modally.
void mmiPasswdChangeClick();

// The question before the program ends; true on yes.
bool FormCloseQuery();

// What the main window's close handler does: the progress window, the settings written back to
// the ini file (task thresholds, colours and switches, the window's placement, templates), the
// temporary report file deleted, then `closeSession`, whatever failed before it. A file that cannot
// be written gives a message naming it and the program still closes (at a signal the message goes
// to the log instead of a box). Returns false in that case.
bool FormCloseWork(SessionState& session, const FormPlacement& placement, TfmGuage* guage,
                   const QString& reportOutputFile, const std::function<void()>& closeSession);

// The message when the settings cannot be written back.
QString SettingsNotSavedText(const QString& path, const QString& reason);

// The program update, supplied by the printing subsystem.
class ProgramUpdate {
public:
    virtual ~ProgramUpdate() = default;
    // `silent`: say nothing when there is no newer version (the timer's run).
    virtual void RunProgramUpdate(bool silent) = 0;
};
void setProgramUpdate(ProgramUpdate* update);
ProgramUpdate* programUpdate();

// The update timer's tick (every ten minutes): the silent program update when AutoUpdate is 1.
void updateTimerTimer(const SessionState& session);

} // namespace app
