#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace testsupport {

// Runs this process on the clock of the given time zone ("Europe/Warsaw") until it ends, then on
// the clock it had: local date-times, date editors and a new database session follow it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_before(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_before;
    bool m_wasSet = false;
};

// The zones a date is tried in: the offices' own, one west of Greenwich and UTC. A date held as a
// moment moves back a day in the one, forward in the other.
inline const char* const TriedTimeZones[] = {"Europe/Warsaw", "America/New_York", "UTC"};

} // namespace testsupport
