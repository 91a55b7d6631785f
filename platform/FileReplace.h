#pragma once

#include <QString>

#include <sys/types.h>

namespace platform {

// The mode a new file gets under the process's umask (0666 less the umask's bits).
mode_t defaultFileMode();

// Puts a finished temporary file in place of the target in one step (both in one folder). The
// file gets the mode the target had, or the user's default mode for a new target: temporary files
// are created private, the files a user writes should not stay so. Returns an empty text on
// success, else the system's reason; the temporary file is left for the caller then.
QString replaceFile(const QString& temporary, const QString& target);

} // namespace platform
