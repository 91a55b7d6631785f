#pragma once

#include <QString>

namespace benchsupport {

// A fresh copy of the template local database in a temporary folder that lives as long as the
// benchmark program.
QString freshLocalDatabase();

} // namespace benchsupport
