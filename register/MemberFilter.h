#pragma once

#include <QString>

// The state of the member list's filter panel, one field per control, as the main window reads
// it before every query. The window fills it; the query builder turns it into SQL.
namespace reg {

enum class TriState { Unchecked, Checked, Grey };

// Items of the panel's lists, by index.
enum MemberTypeItem { MembersItem = 0, CrossBorderMembersItem = 1 };
enum PaymentItem { AllPaymentsItem = 0, PaidItem = 1, UnpaidItem = 2 };

// Lengths the panel's edits allow.
inline constexpr int NumberMaxLength = 15;
inline constexpr int NameMaxLength = 35;
inline constexpr int PeselMaxLength = 11;
inline constexpr int GroupMaxLength = 5;
inline constexpr int CityMaxLength = 40;

struct MemberFilter {
    QString leFiNr;                  // "Nr członkowski"
    bool cbFiRok = false;            // "Rok:"
    QString cbFiRokList;             // "01+02", "01", "02", ...
    QString leFiNazwisko;            // "Nazwisko:"
    QString leFiImiona;              // "Imię:"
    QString leFiPesel;               // "PESEL:"
    int cbFiTypCzlonka = MembersItem;
    bool cbFiIzba = false;           // "Izba:" (national office)
    QString cbFiIzbaList;            // the chosen chamber's short code (SKROT)
    bool cbFiSkresleni = false;      // "Pokazuj skreślonych"
    TriState cbFiWydruk = TriState::Grey; // "Zaznaczeni do wydruku"
    bool cbFiZaswWaiting = false;    // "Zaśw. czeka na wydruk"
    int cbFiWplatyList = AllPaymentsItem;
    QString leFiGrupa;               // "Grupa:" (regional office)
    QString leFiMiasto;              // "Miejscowość:"
    bool cbFiStan = false;           // "Stan:"
    int cbFiStanList = 0;            // item of the state list, "N/O" .. "przeniesiony"
    bool cbFiFunkcja = false;        // "Funkcja:"
    int cbFiFunkcjaList = 0;         // key of the chosen function, 0 for none
    bool cbListSearch = false;       // "Listy członków"
    int dbcbListSearch = 0;          // key of the chosen list, 0 for none
    bool cbAdSearch = false;         // "Wyszukiwanie zaaw."
    bool cbSingle = false;           // "Pojedynczo na wydruku"
    bool cbPaging = true;            // "Stronicowanie wyników"
};

} // namespace reg
