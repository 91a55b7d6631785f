#pragma once

#include <QCoreApplication>

namespace platform {

// Installs one event filter of this kind on the application, owned by it; later calls leave it as it
// is. True when this call installed it.
template <class Filter>
bool InstallApplicationFilterOnce()
{
    static Filter* filter = nullptr;
    if (filter)
        return false;
    filter = new Filter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    return true;
}

} // namespace platform
