#pragma once

#include "app/Passwords.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace platform {
class Dataset;
}

namespace app {

// The own chamber's parameters: the one row of the system table DT_SYSTEM. In the national office
// only the password policy is filled (from the national chamber's row of the central table).
class ConstDB {
public:
    QString SHORTCOMPANYNAME;
    QString FULLCOMPANYNAME;
    QString CITY;
    QString DB_VERSION;
    QString SHORTNRPREFIX;
    QString WEBUPDATEURL;
    QString WEBSITEURL;
    int DefaultPeriodMonths = 0;
    QString BANK_ACC;
    QString BANK_OK;
    QString RELV_ID_;
    int BANK_DAYS = 0;
    int VIRTUAL_ACC = 0;
    int PASSWORD_VALIDITY = 0;
    int PASSWORD_MIN_LENGTH = 0;
    int PASSWORD_MAX_SPECIAL_CHARS = 0;
    QString PASSWD_SPECIAL_CHARS;
    // The folder of the installed Firebird server (a setting here, the registry on Windows).
    QString FirebirdDir;

    // Reads a column of the row by name; throws when the column is missing.
    using ColumnReader = std::function<QVariant(const QString& column)>;

    // Fills the fields from the system table's row (the dataset open, on its first row). A missing
    // column or a value that is not a number in the password policy throws to the caller; any such
    // failure among the other fields shows "Błąd odczytu tabeli systemowej - DT_SYSTEM" and asks the
    // program to end (the fields read so far keep their values). Returns false in that case.
    bool LoadSystemParameters(platform::Dataset& systemTable);
    bool LoadSystemParameters(const ColumnReader& column);

    // Fills only the password policy (the national office's row).
    void LoadPasswordPolicy(const ColumnReader& column);

    PasswordPolicy policy() const;
};

inline const QString SystemTableErrorText = QStringLiteral("Błąd odczytu tabeli systemowej - DT_SYSTEM");

// A whole number read from a column: an empty value is 0, anything that is not a whole number
// throws std::invalid_argument naming the column.
int columnInteger(const QVariant& value, const QString& column);

} // namespace app
