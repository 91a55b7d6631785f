/*
 * Turns a fixed table of search fields, the dictionaries' rows and the user-defined fields into
 * one sorted list of SearchCriteria. A caller first asks searchDictionaries which dictionaries the
 * office needs, loads their rows, and passes them to buildSearchCatalogue under the dataset names.
 * That function settles the office's table names, fills in the placeholders and attaches the
 * listed values. Nothing here reads the database, so the result depends on the arguments and the
 * table alone.
 */
#include "register/SearchCatalogue.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace reg {

namespace {

// {M} stands for the member table and {S} for the suspension table of the office, {T} in a guard for
// the field's own table. The national office searches current rows only: its member tables keep
// old versions, and the views whose names end in "_" show the current ones.
struct FixedField {
    const char* caption;
    const char* column;
    const char* localTable;
    const char* centralTable; // nullptr: the same as localTable
    FieldKind kind;
    const char* dictionary = nullptr; // "DT_TYTUL|kod|tytul", or fixed values "=1|Tak|0|Nie"
    const char* guard = nullptr;
    bool regionalList = false; // the dictionary is listed in a regional office only
};

using K = FieldKind;

// The order here does not matter, since the catalogue is sorted by caption at the end.
// FixedFieldCount has to follow the number of rows: one row more than it does not compile, while
// one row fewer compiles and leaves an entry with null texts.
const FixedField kFixedFields[FixedFieldCount] = {
    {"aktywne konto internetowe", "act", "portal_users", nullptr, K::Number, "=1|Tak|0|Nie"},
    {"nazwisko", "nazwisko", "{M}", nullptr, K::String},
    {"imię", "imiona", "{M}", nullptr, K::String},
    {"nadpłata RELV", "kwota", "saldo", "saldo_relv", K::Number},
    {"nadpłata NARV", "kwota", "saldo_narv", nullptr, K::Number},
    {"zaświadczenie od", "datawaznosci_od", "zasw", "zasw_", K::Date},
    {"zaświadczenie do", "datawaznosci", "zasw", "zasw_", K::Date},
    {"ubezpieczenie od", "okres_od", "ubezp", "ubezp_", K::Date, nullptr, "{T}.valid='1'"},
    {"ubezpieczenie do", "okres_do", "ubezp", "ubezp_", K::Date, nullptr, "{T}.valid='1'"},
    {"zawieszenie od (aktualne)", "data_od", "{S}", nullptr, K::Date, nullptr,
     "{S}.data_do=date '2002-12-31' and {M}.STAN>1 and {M}.STAN<5"},
    {"zawieszenie do (aktualne)", "data_do", "{S}", nullptr, K::Date, nullptr,
     "{S}.data_do={M}.datazaw_do and {M}.STAN>1 and {M}.STAN<5"},
    {"data przyjęcia do izby", "dataprzyjecia", "{M}", nullptr, K::Date},
    {"data złożenia wniosku", "datawniosku", "{M}", nullptr, K::Date},
    {"data urodzenia", "dataurodzenia", "{M}", nullptr, K::Date},
    {"miejsce urodzenia", "miejsceurodzenia", "{M}", nullptr, K::String},
    {"tytuł", "tytul", "{M}", nullptr, K::Number, "DT_TYTUL|kod|tytul"},
    {"specjalizacja uprawnień", "specjalizacja", "uprawnienia", "uprawnienia_", K::Number, "DT_UPR_SPJA|kod|specjalizacja"},
    {"specjalność uprawnień", "specjalnosc", "uprawnienia", "uprawnienia_", K::Number, "DT_UPR_SPEC|kod|specjalnosc"},
    {"rodzaj uprawnień", "rodzaj", "uprawnienia", "uprawnienia_", K::Number, "DT_UPR_RODZ|kod|rodzaj"},
    {"zakres uprawnień", "zakres", "uprawnienia", "uprawnienia_", K::Number, "DT_UPR_ZAKR|kod|zakres"},
    {"numer skrócony", "short_nr", "{M}", nullptr, K::Number},
    {"zgoda na przetw.d.o.", "ochronadanych", "{M}", nullptr, K::Number, "=0|Tak|1|Nie"},
    {"wrk_id", "wrk_id", "{M}", nullptr, K::Number},
    {"nr członka", "nr_ident", "{M}", nullptr, K::String},
    {"język obcy", "jezyk", "jezyki", "jezyki_", K::Number, "DT_JEZYK|kod|jezyk"},
    {"znajomość języka", "poziom", "jezyki", "jezyki_", K::Number, "DT_JEZYK_POZIOM|kod|poziom"},
    {"wykonywany zawód", "zawod", "zawod", "zawod_", K::Number, "DT_ZAWOD|kod|zawod"},
    {"typ rekordu uprawnień", "typ", "uprawnienia", "uprawnienia_", K::Number, "DT_UPR_TYP|kod|typ"},
    {"konto bankowe okręgowe", "konto_ok", "{M}", nullptr, K::String},
    {"konto bankowe krajowe", "konto_kr", "{M}", nullptr, K::String},
    {"data wydruku zaśw.", "datadruku", "zasw", "zasw_", K::Date},
    {"data wpłaty", "datawplaty", "wplaty", "wplaty_", K::Date},
    {"tytuł czasopisma", "cz_id", "czas", "czas_", K::Number, "DT_CZAS|id|tytul"},
    {"adres e-mail prywatny", "email", "dadr", "dadr_", K::String},
    {"adres e-mail koresp. 1", "email", "kadr", "kadr_", K::String},
    {"adres e-mail koresp. 34", "email1", "kadr", "kadr_", K::String},
    {"adres e-mail służbowy", "email", "padr", "padr_", K::String},
    {"PESEL", "pesel", "{M}", nullptr, K::String},
    {"kod pocztowy (adres zam.)", "kod", "dadr", "dadr_", K::String},
    {"miejscowość (adres zam.)", "miejscowosc", "dadr", "dadr_", K::String},
    {"ulica (adres zam.)", "ulica", "dadr", "dadr_", K::String},
    {"dług RELV", "dlug", "locallimits", nullptr, K::Number},
    {"dług TALV", "dlug_k", "locallimits", nullptr, K::Number},
    {"niedopłata RELV", "niedop", "locallimits", nullptr, K::Number},
    {"niedopłata TALV", "niedop_k", "locallimits", nullptr, K::Number},
    {"saldo RELV", "saldo", "locallimits", nullptr, K::Number},
    {"saldo TALV", "saldo_k", "locallimits", nullptr, K::Number},
    {"pełniona funkcja", "id_funkcja", "pelnionafunkcja", nullptr, K::Number, "DT_FUNKCJE|id|nazwa", nullptr, true},
    {"okręg wyborczy", "obwod", "{M}", nullptr, K::Number, "DT_OBWOD|id|nazwa", nullptr, true},
    {"rejon", "rejon", "{M}", nullptr, K::Number, "DT_REJON|kod|rejon"},
    // A number column: compared as a number, so that a typed code and "puste" work too.
    {"typ zaśw.", "kopia", "zasw", "zasw_", K::Number, "=0|Oryginał|1|Duplikat"},
    {"ost. zaświadczenie do", "datawaznosci", "{M}", nullptr, K::Date},
    {"ost. ubezp. do", "datawaznosci_ubezp", "{M}", nullptr, K::Date},
    {"stan", "stan", "{M}", nullptr, K::Number, "DT_STAN|kod|stan"},
    {"miasto (poczta adres zam.)", "poczta", "dadr", "dadr_", K::String},
    {"skreślenie od (aktualne)", "data_od", "{S}", nullptr, K::Date, nullptr,
     "{S}.rodzaj={M}.stan and {M}.STAN>4 and {M}.STAN<9"},
    {"data szkolenia", "id", "szkol", "szkol_", K::Number, "DT_SZKOL|ID|data"},
    {"ubezpieczenie od (aktualne)", "datawaznosci_ubezp_od", "{M}", nullptr, K::Date},
    {"ubezpieczenie do (aktualne)", "datawaznosci_ubezp", "{M}", nullptr, K::Date},
    {"uprawnienia - data wydania", "datawydania", "uprawnienia", "uprawnienia_", K::Date},
};

// A null spec means a field without listed values; a leading "=" marks values written in the table
// itself, which need no dataset.
bool isDictionary(const char* spec) { return spec && spec[0] != '='; }

DictionaryRef dictionaryOf(const char* spec)
{
    // "DT_TYTUL|kod|tytul" gives dataset DT_TYTUL, code field kod and caption field tytul; a part
    // that is missing becomes an empty string.
    const QStringList parts = QString::fromUtf8(spec).split(u'|');
    return {parts.value(0), parts.value(1), parts.value(2)};
}

} // namespace

QList<DictionaryRef> searchDictionaries(bool national)
{
    QList<DictionaryRef> refs;
    // The condition has to match the one in buildSearchCatalogue, or that function would look for
    // rows nobody was asked to load. For the national office it leaves out DT_FUNKCJE and
    // DT_OBWOD.
    for (const FixedField& field : kFixedFields)
        if (isDictionary(field.dictionary) && !(national && field.regionalList))
            refs.append(dictionaryOf(field.dictionary));
    return refs;
}

SearchCatalogue buildSearchCatalogue(bool national, const DictionaryRows& dictionaries,
                                     const QList<UserFieldRow>& userFields)
{
    SearchCatalogue catalogue;
    catalogue.national = national;
    catalogue.memberTable = national ? QStringLiteral("workers_") : QStringLiteral("workers");
    catalogue.suspensionTable = national ? QStringLiteral("zawiesz_") : QStringLiteral("zawiesz");
    // The lambda reads the table names from the catalogue, so they are set before its first use.
    // For the national office "{S}.data_do={M}.datazaw_do" becomes
    // "zawiesz_.data_do=workers_.datazaw_do".
    auto officeNames = [&catalogue](const char* text) {
        return QString::fromUtf8(text)
            .replace(QLatin1String("{M}"), catalogue.memberTable)
            .replace(QLatin1String("{S}"), catalogue.suspensionTable);
    };

    for (const FixedField& field : kFixedFields) {
        SearchCriteria d;
        d.Caption = QString::fromUtf8(field.caption);
        d.Column = QString::fromUtf8(field.column);
        // The national office reads "zasw_" where a regional one reads "zasw"; a field without a
        // central table, such as the one on saldo_narv, keeps its local name in both.
        d.TableName = officeNames(national && field.centralTable ? field.centralTable : field.localTable);
        d.Kind = field.kind;
        // {T} is filled from TableName, which therefore has to be set already: the insurance guard
        // becomes "ubezp_.valid='1'" in the national office and "ubezp.valid='1'" elsewhere.
        if (field.guard)
            d.Guard = officeNames(field.guard).replace(QLatin1String("{T}"), d.TableName);
        if (field.dictionary && !isDictionary(field.dictionary)) {
            // The "=" is skipped and the rest read in pairs: "=1|Tak|0|Nie" gives codes 1 and 0
            // with captions Tak and Nie. A last code without a caption is dropped, so both lists
            // stay equally long.
            const QStringList pairs = QString::fromUtf8(field.dictionary + 1).split(u'|');
            for (int i = 0; i + 1 < pairs.size(); i += 2) {
                d.ValueCodes.append(pairs.at(i));
                d.ValueCaptions.append(pairs.at(i + 1));
            }
        } else if (isDictionary(field.dictionary) && !(national && field.regionalList)) {
            // Rows are found by dataset name alone, so two fields that name the same dataset share
            // its codes and captions. A dataset without rows in the hash gives an empty list, and
            // the field is still offered, just without values to pick.
            for (const DictionaryEntry& entry : dictionaries.value(dictionaryOf(field.dictionary).dataset)) {
                d.ValueCodes.append(entry.code);
                d.ValueCaptions.append(entry.caption);
            }
        }
        catalogue.Catalogue.append(d);
    }

    if (!national) {
        // The position is the field type less one: type 1 is val_txt, type 4 is val_date. Booleans
        // are compared as numbers, with 1 and 0 as their codes.
        static const struct { const char* column; FieldKind kind; } kTypes[] = {
            {"val_txt", K::String}, {"val_int", K::Number}, {"val_dec", K::Number},
            {"val_date", K::Date}, {"val_bool", K::Number},
        };
        for (const UserFieldRow& row : userFields) {
            SearchCriteria d;
            d.Caption = row.name;
            d.TableName = QStringLiteral("deffields_values");
            // The range check protects the array index. A row with another type is still listed,
            // with an empty column and kind None.
            if (row.fType >= 1 && row.fType <= 5) {
                d.Column = QString::fromLatin1(kTypes[row.fType - 1].column);
                d.Kind = kTypes[row.fType - 1].kind;
            }
            if (row.fType == 5) {
                d.ValueCodes = {QStringLiteral("1"), QStringLiteral("0")};
                d.ValueCaptions = {QStringLiteral("Tak"), QStringLiteral("Nie")};
            }
            // Each user-defined field has its own rows in the value table.
            d.Alias = QStringLiteral("dfv%1").arg(row.id);
            // Field 7 gets the alias "dfv7" and the guard "dfv7.id_field=7", so two user-defined
            // fields in one search each compare their own rows of deffields_values.
            d.Guard = QStringLiteral("%1.id_field=%2").arg(d.Alias).arg(row.id);
            catalogue.Catalogue.append(d);
        }
    }

    // Comparing by character codes would put letters such as "ś" or "ż" after "z"; the Polish
    // collator puts them in their alphabetical places.
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Captions that compare equal keep the order they were appended in: a user-defined field named
    // "Rejon" comes after the fixed "rejon".
    std::stable_sort(catalogue.Catalogue.begin(), catalogue.Catalogue.end(),
                     [&collator](const SearchCriteria& a, const SearchCriteria& b) {
                         return collator.compare(a.Caption, b.Caption) < 0;
                     });
    return catalogue;
}

} // namespace reg
