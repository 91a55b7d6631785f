#pragma once

#include "platform/Dataset.h"

#include <QStringList>

namespace fibtest {

// The parameter list the login composes for SYSDBA on an embedded database.
inline QStringList localParams()
{
    return {QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey")};
}

// Opens the dataset after its masters, with its delayed re-read done.
inline void openWithMasters(platform::Dataset& ds)
{
    if (platform::Dataset* m = ds.master(); m && !m->isActive())
        openWithMasters(*m);
    if (!ds.isActive())
        ds.open();
    ds.flushPendingReread();
}

} // namespace fibtest
