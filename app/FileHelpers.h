#pragma once

#include <QString>

namespace app {

// Size of the file in bytes; 0 when it cannot be opened for reading.
qint64 FileSizeOf(const QString& fileName);

// Opens files and addresses ("mailto:…") with the desktop's default action. The user-interface
// service implements it and registers it at start-up; tests register one that records the calls.
class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // True when the desktop accepted the request.
    virtual bool openWithDefaultAction(const QString& file, const QString& parameters,
                                       const QString& directory, int showCommand) = 0;
};

// The opener ShellOpen hands its calls to (not owned); nullptr removes it.
void SetShellOpener(ShellOpener* opener);

// The shell's default action on the file, with its parameters, working folder and window show
// command. Texts of any length are handed over whole. False when no opener is registered or the
// opener refuses.
bool ShellOpen(const QString& file, const QString& parameters, const QString& directory, int showCommand);

} // namespace app
