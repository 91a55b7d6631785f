/*
 * Holds an application's named template functions and guards their names and argument counts.
 * SetName trims a name, then checks it against the owning list and the identifier rule before
 * storing it, so a throw leaves the old name in place. The list appends an empty function first
 * and fills it afterwards, because the duplicate check needs a function that knows its list.
 */
#include "rtf/RepUDF.h"

namespace {

// Accepts ASCII letters, digits and underscores with no digit in front: "_x1" passes, "1x" does
// not. An empty name would pass too, since the loop never runs.
bool validFunctionName(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

} // namespace

void TRepUDF::SetName(const QString& name)
{
    if (name == m_name)
        return;
    const QString trimmed = name.trimmed();
    if (m_list && m_list->FindFunction(trimmed) >= 0)
        throw EIllegalFunctionUse(QStringLiteral("User defined function with name ") + trimmed
                                  + QStringLiteral(" already exists"));
    if (!trimmed.isEmpty() && !validFunctionName(trimmed))
        throw EIllegalFunctionUse(QStringLiteral("Illegal function name ") + trimmed);
    m_name = trimmed;
}

void TRepUDF::SetArgMinCount(int count)
{
    m_argMin = std::uint16_t(count);
    // The bound set last wins and drags the other along: a minimum of 3 over a maximum of 1 gives
    // 3 and 3.
    if (m_argMax < m_argMin)
        m_argMax = m_argMin;
}

void TRepUDF::SetArgMaxCount(int count)
{
    m_argMax = std::uint16_t(count);
    if (m_argMin > m_argMax)
        m_argMin = m_argMax;
}

void TRepUDF::Assign(const TRepUDF& source)
{
    OnCalculate = source.OnCalculate;
    m_name = source.m_name;
    m_argMin = source.m_argMin;
    m_argMax = source.m_argMax;
    m_resultType = source.m_resultType;
}

QString TRepUDF::GetDisplayName() const
{
    return m_name.isEmpty() ? QStringLiteral("TRepUDF") : m_name;
}

TRepUDF& TRepUDFList::Add()
{
    m_functions.push_back(std::make_unique<TRepUDF>(this));
    return *m_functions.back();
}

TRepUDF& TRepUDFList::Add(const QString& name, int argMin, int argMax, std::uint8_t resultType,
                          TRepUDFOnCalculate handler)
{
    TRepUDF& f = Add();
    try {
        f.SetName(name);
    } catch (...) {
        // The entry was appended before its name was checked, so a refused name must take it out
        // again.
        m_functions.pop_back();
        throw;
    }
    f.SetArgMaxCount(argMax);
    // Set after the maximum, so with contradictory counts the minimum prevails.
    f.SetArgMinCount(argMin);
    f.SetResultType(resultType);
    f.OnCalculate = std::move(handler);
    return f;
}

void TRepUDFList::SetFunctions(const TRepUDFList& other)
{
    m_functions.clear();
    // Each copy is created by this list and so belongs to it; Assign leaves the owner alone and
    // skips the name checks.
    for (const auto& f : other.m_functions)
        Add().Assign(*f);
}

int TRepUDFList::FindFunction(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (size_t i = 0; i < m_functions.size(); ++i)
        if (m_functions[i]->Name().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}
