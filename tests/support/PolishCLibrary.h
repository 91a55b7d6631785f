#pragma once

// The C library as the application object sets it on a Polish desktop (LANG=pl_PL.UTF-8): numbers
// read and written with a decimal comma. Held for as long as the object lives; the locale of the
// test program is given back after.
#include <clocale>
#include <cstdio>
#include <string>

class PolishCLibrary {
public:
    PolishCLibrary() : m_saved(std::setlocale(LC_ALL, nullptr))
    {
        m_set = std::setlocale(LC_ALL, "pl_PL.UTF-8") != nullptr;
    }
    ~PolishCLibrary() { std::setlocale(LC_ALL, m_saved.c_str()); }
    PolishCLibrary(const PolishCLibrary&) = delete;
    PolishCLibrary& operator=(const PolishCLibrary&) = delete;

    // True when the locale exists (Debian's locales-all) and printf now writes 2,50.
    bool active() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 2.5);
        return m_set && std::string(text) == "2,50";
    }

private:
    std::string m_saved;
    bool m_set = false;
};
