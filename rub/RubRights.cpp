/*
 * Holds the rights of the register as a table of rules and evaluates them. Privilege and control
 * lists are written as space-separated text, which names() splits. The caller supplies the test
 * for a single privilege, so nothing here depends on a user or a window.
 */
#include "rub/RubRights.h"

namespace rub {

namespace {

// An empty text gives an empty list, which is how an omitted condition is stored.
QStringList names(const char* list)
{
    return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

const std::vector<RightRule>& RubRightsTable()
{
    static const std::vector<RightRule> table = [] {
        std::vector<RightRule> t;
        auto add = [&t](const char* controls, bool visibility, const char* allOf, const char* anyOf = "") {
            // One call makes a rule for each control: "tsUpraw tsOsobaUpraw" becomes two rules
            // with the same condition.
            for (const QString& c : names(controls))
                t.push_back({c, visibility, names(allOf), names(anyOf)});
        };
        add("tsOsoby", true, "RUB_DANE_R");
        add("tsUpraw tsOsobaUpraw", true, "RUB_UPRAW_R");
        add("bbUprAdd bbUprEdit bbUprDel", false, "RUB_UPRAW_R RUB_UPRAW_E");
        add("tsKary tsOsobaKary", true, "RUB_KARY_R");
        add("bbKaraAdd bbKaraEdit bbKaraDel", false, "RUB_KARY_R RUB_KARY_E");
        add("tsMedia tsOsobaMedia", true, "RUB_MEDIA_R");
        add("bbScan bbView bbMediaDel", false, "RUB_MEDIA_R RUB_MEDIA_E");
        add("mmiAktyPrawne", true, "RUB_AKTY_E");
        add("mmiSlowniki", true, "RUB_DICT_E");
        add("PageControl", true, "", "RUB_DANE_R RUB_UPRAW_R RUB_MEDIA_R RUB_KARY_R");
        return t;
    }();
    return table;
}

// Both conditions must hold, and an empty list demands nothing. PageControl has an empty allOf, so
// RUB_KARY_R alone is enough for it; with none of its four privileges it fails.
bool rulePasses(const RightRule& rule, const std::function<bool(const QString&)>& has)
{
    for (const QString& p : rule.allOf) {
        if (!has(p))
            return false;
    }
    if (rule.anyOf.isEmpty())
        return true;
    for (const QString& p : rule.anyOf) {
        if (has(p))
            return true;
    }
    return false;
}

QStringList tabCommandRights(const QString& tab)
{
    if (tab == QLatin1String("tsOsoby"))
        return names("RUB_DANE_R RUB_DANE_E");
    if (tab == QLatin1String("tsUpraw"))
        return names("RUB_UPRAW_R RUB_UPRAW_E");
    if (tab == QLatin1String("tsKary"))
        return names("RUB_KARY_R RUB_KARY_E");
    return {};
}

} // namespace rub
