#include "tests/program/Settle.h"

#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/Dataset.h"
#include "platform/FirebirdReads.h"

#include <QApplication>

namespace testsupport {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        if (data::dmFib())
            for (const auto& ds : data::dmFib()->catalogue().datasets())
                ds->flushPendingReread();
        if (data::db())
            for (const auto& ds : data::db()->catalogue().datasets())
                ds->flushPendingReread();
    }
    QApplication::processEvents();
    // The desk waits for the clerk: its event loop would go idle here.
    platform::firebirdreads::endReadSnapshots();
}

} // namespace testsupport
