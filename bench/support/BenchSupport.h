#pragma once

#include <QString>

namespace benchsupport {

// A fresh copy of the template local database in a temporary folder that lives as long as the
// benchmark program.
QString freshLocalDatabase();

// A database made from the template and filled with a generated register of `members` members
// (db/local/demo/fill), kept in the build folder between runs: it is made only the first time.
// Open it for reading only, or copy it first.
QString cachedRegisterDatabase(int members);

} // namespace benchsupport
