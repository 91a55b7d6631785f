#pragma once

#include <clocale>
#include <locale.h>

namespace platform {

// The C library reads and writes numbers (printf's %f, %e and %g, strtod) in the notation of
// LC_NUMERIC, which the application object takes from the environment: under a Polish desktop it
// writes 45,67 and reads "45.67" as 45. Files, SQL and the report engine's stored values keep a
// point whatever the desktop says, so their conversions go through the "C" locale:
// CNumbers() for the functions that take a locale (strtold_l), CNumericScope for those that have
// no such form (snprintf) and for the libraries that convert through the C library.

// The "C" locale, made once and kept for the life of the process.
inline locale_t CNumbers()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// While it lives, the calling thread converts numbers in the "C" locale; the process's locale and
// the other threads are left alone. Cheap enough to be made around every conversion.
class CNumericScope {
public:
    CNumericScope() : m_previous(uselocale(CNumbers())) {}
    ~CNumericScope() { uselocale(m_previous); }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t m_previous;
};

} // namespace platform
