/*
 * Turns the one row of the system table into typed fields. Values come through a ColumnReader, so
 * the same loading code serves an open dataset or a plain function. The password policy is read
 * first and under stricter rules than the rest; policy() then hands its four fields on as one
 * value.
 */
#include "app/ConstDB.h"

#include "app/Application.h"
#include "app/TextHelpers.h"
#include "platform/Dataset.h"
#include "platform/UiService.h"

#include <limits>
#include <stdexcept>

namespace app {

int columnInteger(const QVariant& value, const QString& column)
{
    if (value.isNull())
        return 0;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    // A NUMERIC column reads "90.0000": the number it holds counts, not how it is written.
    const std::optional<qint64> n = WholeNumberOf(value);
    // The range is tested on the 64-bit number before it is narrowed: 2147483648 throws here
    // instead of wrapping round to a negative int.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw std::invalid_argument(QStringLiteral("%1: \"%2\" nie jest liczbą całkowitą").arg(column, text).toStdString());
    return int(*n);
}

namespace {

int integerColumn(const ConstDB::ColumnReader& column, const char* name)
{
    const QString c = QString::fromLatin1(name);
    return columnInteger(column(c), c);
}

} // namespace

void ConstDB::LoadPasswordPolicy(const ColumnReader& column)
{
    const auto integer = [&](const char* name) { return integerColumn(column, name); };
    PASSWORD_VALIDITY = integer("PASSWORD_VALIDITY");
    PASSWORD_MIN_LENGTH = integer("PASSWORD_MIN_LENGTH");
    PASSWORD_MAX_SPECIAL_CHARS = integer("PASSWORD_MAX_SPECIAL_CHARS");
    PASSWD_SPECIAL_CHARS = column(QStringLiteral("PASSWD_SPECIAL_CHARS")).toString();
}

bool ConstDB::LoadSystemParameters(platform::Dataset& systemTable)
{
    // The reader goes back to the first row before each value, so the result does not depend on
    // where the dataset stood.
    return LoadSystemParameters([&systemTable](const QString& name) {
        systemTable.first();
        return systemTable.value(name);
    });
}

bool ConstDB::LoadSystemParameters(const ColumnReader& column)
{
    // Kept outside the try: a failure here leaves the method before the defaults below are set,
    // with no message and no request to end.
    LoadPasswordPolicy(column);

    // These values stand if a later read fails: when VIRTUAL_ACC cannot be read, BANK_DAYS stays
    // 60. An empty BANK_DAYS column is no failure and gives 0. DefaultPeriodMonths is read from no
    // column.
    DefaultPeriodMonths = 12;
    BANK_ACC.clear();
    BANK_OK.clear();
    VIRTUAL_ACC = 0;
    BANK_DAYS = 60;

    try {
        const auto text = [&](const char* name) { return column(QString::fromLatin1(name)).toString(); };
        const auto integer = [&](const char* name) { return integerColumn(column, name); };
        WEBUPDATEURL = text("WEBUPDATEURL");
        WEBSITEURL = text("WEBSITEURL");
        SHORTNRPREFIX = text("SHORTNRPREFIX");
        SHORTCOMPANYNAME = text("SHORTCOMPANYNAME");
        FULLCOMPANYNAME = text("FULLCOMPANYNAME");
        CITY = text("CITY");
        DB_VERSION = text("DB_VERSION");
        RELV_ID_ = text("RELV_ID_");
        VIRTUAL_ACC = integer("VIRTUAL_ACC");
        BANK_ACC = text("BANK_ACC");
        BANK_DAYS = integer("BANK_DAYS");
        BANK_OK = text("BANK_OK");
    } catch (const std::exception&) {
        platform::ui().error(SystemTableErrorText);
        Application::instance().Terminate();
        return false;
    }
    return true;
}

PasswordPolicy ConstDB::policy() const
{
    return {PASSWORD_VALIDITY, PASSWORD_MIN_LENGTH, PASSWORD_MAX_SPECIAL_CHARS, PASSWD_SPECIAL_CHARS};
}

} // namespace app
