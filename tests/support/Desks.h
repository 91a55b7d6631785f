#pragma once

#include <QString>

// For the desk programs of the tests with desks in processes of their own.
namespace testsupport {

// A line to standard output at once, its line breaks written as "|".
void sayLine(const QString& line);
// Marks the desk ready in the folder (a file "ready-<desk>") and waits up to a minute until `desks`
// desks are, so that their work starts together; false when they did not come.
bool startTogether(const QString& folder, const QString& desk, int desks);

} // namespace testsupport
