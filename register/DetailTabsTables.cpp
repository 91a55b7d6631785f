// The detail tabs as data: controls, grids, buttons, record commands, tab handlers and grid keys.
#include "register/DetailTabs.h"

namespace reg::detail {

namespace {

using K = FieldKind;

// The member list's query holds only the columns of the list: nationally the member tab's other
// fields come from the member's whole row.
constexpr const char* W = "dsWorkersW";

// Address groups repeat the same six fields; the address block is added per group below.
#define ADDRESS(tab, group, src)                                                   \
    {tab, group, "Kod:", nullptr, src, "KOD", K::Edit},                           \
    {tab, group, "Poczta:", nullptr, src, "POCZTA", K::Edit},                     \
    {tab, group, "Ulica:", nullptr, src, "ULICAPREFIX", K::Edit},                 \
    {tab, group, "", nullptr, src, "ULICA", K::Edit},                             \
    {tab, group, "Miejscowość:", nullptr, src, "MIEJSCOWOSC", K::Edit},           \
    {tab, group, "Państwo:", nullptr, src, "dtPanstwo", K::Edit}

// Each row binds one control. A nullptr name means the control gets no object name, so code
// reading the table must allow for null there, while empty texts elsewhere are "". Names are given
// where something else refers to the control: "dbNrIdent" is the `beside` edit of a copy button,
// and a Link such as "dbtDEmail" derives its command from its name. Rows ending in W read
// "dsWorkers" locally but "dsWorkersW" nationally. For example, PESEL comes from the whole row
// there, while NAZWISKO, without W, stays with the central source of "dsWorkers". Leaving W off a
// field the list query lacks would leave it without its column.
const FieldEntry FieldTable[] = {
    // Member data
    {"tsDaneCzlonka", "", "Nazwisko:", "dbNazwisko", "dsWorkers", "NAZWISKO", K::Edit},
    {"tsDaneCzlonka", "", "Imiona:", "dbImiona", "dsWorkers", "IMIONA", K::Edit},
    {"tsDaneCzlonka", "", "Nr:", "dbNrIdent", "dsWorkers", "NR_IDENT", K::Edit},
    {"tsDaneCzlonka", "", "WRK_ID:", "dbeWrkId", "dsWorkers", "WRK_ID", K::Edit},
    {"tsDaneCzlonka", "", "RELV_ID:", "dbeRelvId", "dsWorkers", "RELV_ID", K::Edit},
    // Nationally the validity dates come from the member's whole row, whose rule shows the no-date
    // value as dashes, as the regional member does.
    {"tsDaneCzlonka", "Zaświadczenie", "od:", nullptr, "dsWorkers", "DATAWAZNOSCI_OD", K::Edit, W},
    {"tsDaneCzlonka", "Zaświadczenie", "do:", nullptr, "dsWorkers", "DATAWAZNOSCI", K::Edit, W},
    {"tsDaneCzlonka", "Ubezpieczenie", "od:", nullptr, "dsWorkers", "DATAWAZNOSCI_UBEZP_OD", K::Edit, W},
    {"tsDaneCzlonka", "Ubezpieczenie", "do:", nullptr, "dsWorkers", "DATAWAZNOSCI_UBEZP", K::Edit, W},
    {"tsDaneCzlonka", "Stan członkostwa", "", nullptr, "dsWorkers", "dtStan", K::Edit},
    {"tsDaneCzlonka", "Indywidualne konta bankowe", "Okręgowe:", nullptr, "dsWorkers", "KONTO_OK", K::Edit, W},
    {"tsDaneCzlonka", "Indywidualne konta bankowe", "Krajowe:", nullptr, "dsWorkers", "KONTO_KR", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "Data urodzenia:", nullptr, "dsWorkers", "DATAURODZENIA", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "PESEL:", nullptr, "dsWorkers", "PESEL", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "Obywatelstwo:", nullptr, "dsWorkers", "OBYWATELSTWO", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "Data dodania:", nullptr, "dsWorkers", "DATADODANIA", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "Tytuł:", nullptr, "dsWorkers", "dtTytul", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "Miejsce urodzenia:", nullptr, "dsWorkers", "MIEJSCEURODZENIA", K::Edit, W},
    {"tsDaneCzlonka", "Dane osobowe:", "Miejscowość:", "dbDAdrMiejscowosc", "dsDAdr", "MIEJSCOWOSC", K::Edit},
    {"tsDaneCzlonka", "Dane osobowe:", "Ulica:", "dbDAdrUlica", "dsDAdr", "ULICA", K::Edit},
    {"tsDaneCzlonka", "Pozostałe dane", "Grupa:", nullptr, "dsWorkers", "GRUPA", K::Edit, W},
    {"tsDaneCzlonka", "Pozostałe dane", "Rejon:", nullptr, "dsWorkers", "dtRejon", K::Edit, W},
    {"tsDaneCzlonka", "Pozostałe dane", "Uwagi:", nullptr, "dsWorkers", "UWAGI", K::Edit, W},
    {"tsDaneCzlonka", "Pozostałe dane", "Wydruk zaświadczenia:", nullptr, "dsDataZasw", "DATADRUKU", K::Edit},
    {"tsDaneCzlonka", "Pozostałe dane", "Nr uchwały o przyjęciu:", nullptr, "dsWorkers", "NRUCHWALY", K::Edit, W},
    {"tsDaneCzlonka", "Pozostałe dane", "Zgoda na przetw. danych osobowych:", "cbOchronaDanych", "dsWorkers",
     "OCHRONADANYCH", K::Consent, W},

    // Addresses
    ADDRESS("tsAdres", "Adres zameldowania", "dsDAdr"),
    {"tsAdres", "Adres zameldowania", "Tel. dom. 1", nullptr, "dsDAdr", "TELEFON", K::Edit},
    {"tsAdres", "Adres zameldowania", "Tel. dom. 2", nullptr, "dsDAdr", "TELEFON1", K::Edit},
    {"tsAdres", "Adres zameldowania", "Tel.kom.", nullptr, "dsDAdr", "TELEFONKOM", K::Edit},
    {"tsAdres", "Adres zameldowania", "Faks:", nullptr, "dsDAdr", "FAX", K::Edit},
    {"tsAdres", "Adres zameldowania", "E-mail:", "dbtDEmail", "dsDAdr", "EMAIL", K::Link},
    ADDRESS("tsAdres", "Adres do korespondencji", "dsKAdr"),
    {"tsAdres", "Adres do korespondencji", "Tel.dom.", nullptr, "dsKAdr", "TELEFON", K::Edit},
    {"tsAdres", "Adres do korespondencji", "Tel.kom.", nullptr, "dsKAdr", "TELEFONKOM", K::Edit},
    {"tsAdres", "Adres do korespondencji", "Faks:", nullptr, "dsKAdr", "FAX", K::Edit},
    {"tsAdres", "Adres do korespondencji", "E-mail 1:", "dbtKEmail", "dsKAdr", "EMAIL", K::Link},
    {"tsAdres", "Adres do korespondencji", "E-mail 2:", "dbtKEmail1", "dsKAdr", "EMAIL1", K::Link},
    {"tsAdres", "Adres do korespondencji", "", nullptr, "dsKAdr", "NAZWA", K::Memo},
    ADDRESS("tsAdres", "Miejsce pracy", "dsPAdr"),
    {"tsAdres", "Miejsce pracy", "Tel. 1", nullptr, "dsPAdr", "TELEFON1", K::Edit},
    {"tsAdres", "Miejsce pracy", "Tel. 2", nullptr, "dsPAdr", "TELEFON2", K::Edit},
    {"tsAdres", "Miejsce pracy", "Faks:", nullptr, "dsPAdr", "FAX", K::Edit},
    {"tsAdres", "Miejsce pracy", "NIP:", nullptr, "dsPAdr", "NIP", K::Edit},
    {"tsAdres", "Miejsce pracy", "Konto:", nullptr, "dsPAdr", "KONTO", K::Edit},
    {"tsAdres", "Miejsce pracy", "E-mail:", nullptr, "dsPAdr", "EMAIL", K::Edit},
    {"tsAdres", "Miejsce pracy", "", nullptr, "dsPAdr", "NAZWA", K::Memo},
    ADDRESS("tsAdres", "Adres do wysyłki czasopism", "dsCAdr"),
    {"tsAdres", "Adres do wysyłki czasopism", "", nullptr, "dsCAdr", "NAZWA", K::Memo},

    // Suspensions: the current debt
    {"tsZawieszenia", "Aktualny dług:", "Izba okręgowa:", "dbDlugOk", "dsLocalLimits", "DLUG", K::Edit},
    {"tsZawieszenia", "Aktualny dług:", "Izba krajowa:", "dbDlugK", "dsLocalLimits", "DLUG_K", K::Edit},
};

#undef ADDRESS

// Column and memo texts are split at ";" and then at "|", so neither character can appear inside a
// title. In "dbgZasw" the hidden DATAWYDANIA column still counts: it is the first, which makes NR
// the sixth. Dropping it would move NR to fifth and break the rule that finds "Nr" by position.
// The same row's "UWAGI|Opis:" gives one memo with a caption, where "UWAGI;WYDANEPRZEZ;dtSpja"
// gives three without. Adjacent literals are joined by the language, so the "DLUG|Dług RELV;"
// piece must keep its final ";". Grid names are also the keys of KeyTable, so rename them in both.
const GridEntry GridTable[] = {
    {"tsUprawnienia", "dbgUprawnienia", "dsUprawnienia", "NR|Numer;DATAWYDANIA|Data wydania", "UWAGI;WYDANEPRZEZ;dtSpja"},
    {"tsOsobaUpraw", "dbgOsobaUpraw", "dsRubOsobaUpraw", "", ""},
    {"tsWplatyBufory", "dbgWplatyBufory", "dsWplatyBufory",
     "DATA|Data;OPIS|Opis;KONTO|Konto;KWOTA|Kwota;OKRES_OD|Okres od;OKRES_DO|Okres do;NAZWA|Bufor", ""},
    {"tsUbezpieczenia", "dbgUbezp", "dsUbezp",
     "OKRES_OD|Okres od;OKRES_DO|Okres do;ZAKRES|Zakres;SKLADKI|Składki;WYCIAG|Wyciąg;NARV_AKCPT|Zaakceptowane;VALID|Ważność",
     "UWAGI;UBEZPIECZYCIEL"},
    // The sixth column ("Nr") shows only where certificates are numbered (AUTO_ZASW), which the
    // session decides at login.
    {"tsZasw", "dbgZasw", "dsZasw",
     "DATAWYDANIA|Wydano|hidden;DATADRUKU|Wydrukowano:;DATAWAZNOSCI_OD|Ważne od;DATAWAZNOSCI|Ważne do;KOPIA|Oryginał;NR|Nr",
     "UWAGI|Opis:", "Rejestr wydanych zaświadczeń"},
    {"tsKorespondencja", "dbgKoresp", "dsKoresp",
     "DATAWYSLANIA|Data wysłania;dtRodzaj|Rodzaj;ODEBRANA|Odebrana;DOSTEP|Miejsce rejestracji", "OPIS"},
    {"tsZawieszenia", "dbgZawiesz", "dsZawiesz",
     "dtRodzaj|Powód;DATA_OD|Data od;DATA_DO|Data do;UCHWALA_OD|Uchwała od;UCHWALA_DO|Uchwała do;DLUG|Dług RELV;"
     "DLUG_K|Dług TALV",
     "UWAGI"},
    {"tsSzkolenia", "dbgSzkolenia", "dsSzkol", "dtData|Data;ZAPROSZONY|Zaproszony;OBECNY|Obecny;ZASWIADCZENIE|Zaświadczenie",
     "dtOpis;dtOrganizator"},
    {"tsCzas", "DBGrid2", "dsCzas", "dtCzasName|Tytuł", ""},
    {"tsZatrud", "DBGrid3", "", "", ""},
    {"tsZapomogi", "dgZapomogi", "dsZapomogi",
     "DATA_WYPLATY|Data wypłaty;KWOTA_WYPLATY|Kwota;NUMER_UCHWALY|Numer uchwały;DATA_UCHWALY|Data uchwały", "UWAGI"},
    {"tsHistoria", "dbgHistory", "dsHistory", "F_1|Zdarzenie;OKRES_OD|Okres od;OKRES_DO|Okres do", ""},
    {"tsFunkcje", "dbgFunkcje", "dsFunkcje", "NAZWA|Pełniona funkcja", ""},
};

// The three copy buttons share this text. Their rows have empty captions, so the hint is the only
// wording that tells the user what they do.
constexpr const char* CopyHint = "Kopiuj do pamięci schowka Windows";

// The button name and its handler are separate keys: "bbKalkWp" runs "bbSaldaDetClick", and
// "bbUprAddClick" serves buttons on three tabs, so a change to that command reaches all of them.
// `needs` names either a dialog ("TfmUprAdd") or the click command itself ("bbZaswEditClick") when
// the whole handler is supplied elsewhere. Delete buttons backed by CommandTable leave it empty
// because a question needs no dialog. Flags give only the starting state and combine as bits:
// "bbUbezpAkc" has Hidden | Disabled, 1 + 2 = 3, so showing it does not by itself enable it. The
// last text, given only for copy buttons, places them beside an edit.
const ButtonEntry ButtonTable[] = {
    {"tsDaneCzlonka", "bbFunkcje", "Pełnione funkcje", "bbFunkcjaClick", "", 0, ""},
    {"tsDaneCzlonka", "BitBtn3", "Zmiany branży", "BitBtn3Click", "TfmNumerHist", 0, ""},
    {"tsDaneCzlonka", "bbDataHistory", "Modyfikacje danych", "bbDataHistoryClick", "TfmDataHistory", 0, ""},
    {"tsDaneCzlonka", "bbPortalInfo", "Portal TALV", "bbPortalInfoClick", "TfmPortalInfo", 0, ""},
    {"tsDaneCzlonka", "bbPolaValues", "Dodatkowe pola", "bbPolaValuesClick", "TfmFieldValueEdit", 0, ""},
    {"tsDaneCzlonka", "bbKalkWp", "Kalkulator wpłat", "bbSaldaDetClick", "bbSaldaDetClick", 0, ""},
    {"tsDaneCzlonka", "SpeedButton1", "", "SpeedButton1Click", "", 0, CopyHint, "dbNrIdent"},
    {"tsDaneCzlonka", "sbCopyWrkId", "", "sbCopyWrkIdClick", "", 0, CopyHint, "dbeWrkId"},
    {"tsDaneCzlonka", "sbCopyRelvId", "", "sbCopyRelvIdClick", "", 0, CopyHint, "dbeRelvId"},

    {"tsUprawnienia", "bbUprAdd", "Dodawanie", "bbUprAddClick", "TfmUprAdd", 0, ""},
    {"tsUprawnienia", "bbUprEdit", "Edycja", "bbUprEditClick", "TfmUprEdit", 0, ""},
    {"tsUprawnienia", "bbUprDel", "Usuwanie", "bbUprDelClick", "", 0, ""},
    {"tsUprawnienia", "bbHistoriaUprawnien", "Historia uprawnień", "bbHistoriaUprawnienClick", "TfmHistoriaUprawnien", 0, ""},

    {"tsOsobaUpraw", "bbOsobaUprawAdd", "Dodaj", "bbUprAddClick", "TfmUprAdd", Disabled, ""},
    {"tsOsobaUpraw", "bbOsobaUprawDel", "Usuń", "bbUprDelClick", "", Disabled, ""},
    {"tsOsobaUpraw", "bbUprawDet", "Szczegóły", "bbUprawDetClick", "", 0, ""},

    {"tsWplatyBufory", "BitBtn1", "Edycja", "BitBtn1Click", "BitBtn1Click", 0, ""},

    {"tsUbezpieczenia", "bbUbezpAdd", "Dodawanie", "bbUbezpAddClick", "", 0, ""},
    {"tsUbezpieczenia", "bbUbezpEdit", "Edycja", "bbUbezpEditClick", "", 0, ""},
    {"tsUbezpieczenia", "bbUbezpDel", "Usuwanie", "bbUbezpDelClick", "", 0, ""},
    {"tsUbezpieczenia", "bbUbezpNSynch", "Ubezpieczenia niezsynchronizowane", "bbUbezpNSynchClick", "TfmUbezpNowe", 0, ""},
    {"tsUbezpieczenia", "bbUbezpAkc", "Akceptuj", "bbUbezpAkcClick", "", Hidden | Disabled, ""},
    {"tsUbezpieczenia", "bbUbezpPlik", "Plik wyciągu", "", "", Hidden, ""},

    {"tsZasw", "bbZaswPrint", "Drukuj kopię", "bbZaswPrintClick", "bbZaswPrintClick", 0, ""},
    {"tsZasw", "bbZaswEdit", "Edycja", "bbZaswEditClick", "bbZaswEditClick", 0, ""},
    {"tsZasw", "bbZaswDel", "Usuwanie", "bbZaswDelClick", "bbZaswDelClick", 0, ""},
    {"tsZasw", "bbZaswFill", "Uzupełnij dane", "bbZaswFillClick", "bbZaswFillClick", 0, ""},

    {"tsKorespondencja", "bbKorespEdit", "Edycja", "bbKorespEditClick", "TfmKorespEdit", 0, ""},
    {"tsKorespondencja", "bbKorespAdd", "Dodawanie", "bbKorespAddClick", "TfmKorespAdd", 0, ""},
    {"tsKorespondencja", "bbKorespDel", "Usuwanie", "bbKorespDelClick", "", 0, ""},

    {"tsZawieszenia", "bbZawieszAdd", "Dodawanie", "bbZawieszAddClick", "TfmZawieszAdd", 0, ""},
    {"tsZawieszenia", "bbZawieszEdit", "Edycja", "bbZawieszEditClick", "TfmZawieszEdit", 0, ""},
    {"tsZawieszenia", "bbZawieszDel", "Usuwanie", "bbZawieszDelClick", "", Hidden, ""},
    {"tsZawieszenia", "bbFillData", "Uzupełnij dane", "bbFillDataClick", "bbFillDataClick", 0, ""},
    {"tsZawieszenia", "bbZawieszCancel", "Anulowanie", "bbZawieszCancelClick", "bbZawieszCancelClick", 0, ""},
    {"tsZawieszenia", "bbDlug", "Pobierz dług", "bbDlugClick", "bbDlugClick", 0, ""},

    {"tsSzkolenia", "bbSzkolEdit", "Edycja", "bbSzkolEditClick", "TfmSzkolEdit", 0, ""},
    {"tsSzkolenia", "bbSzkolAdd", "Dodawanie", "bbSzkolAddClick", "TfmSzkolAdd", 0, ""},
    {"tsSzkolenia", "bbSzkolDel", "Usuwanie", "bbSzkolDelClick", "", 0, ""},
    {"tsSzkolenia", "bbSzkolBaza", "Baza szkoleń", "bbSzkolBazaClick", "TfmSzkolBaza", 0, ""},
    {"tsSzkolenia", "bbSzkolFilter", "Filtr szkoleń", "bbSzkolFilterClick", "TfmSzkolFilter", 0, ""},

    {"tsCzas", "bbSubskrAdd", "Dodawanie", "bbSubskrAddClick", "TfmSubskrAdd", 0, ""},
    {"tsCzas", "bbSubskrDel", "Usuwanie", "bbSubskrDelClick", "", 0, ""},
    {"tsCzas", "bbCzasMngt", "Zarządzanie listą czasopism", "bbCzasMngtClick", "TfmCzasBaza", 0, ""},
    {"tsCzas", "bbCzasWysylka", "Listy wysyłkowe", "bbCzasWysylkaClick", "TfmCzasWysylka", 0, ""},

    {"tsZatrud", "bbZatrudAdd", "Dodawanie", "bbUprAddClick", "TfmUprAdd", 0, ""},
    {"tsZatrud", "bbZatrudEdit", "Edycja", "bbUprEditClick", "TfmUprEdit", 0, ""},
    {"tsZatrud", "bbZatrudDel", "Usuwanie", "bbUprDelClick", "", 0, ""},

    {"tsZapomogi", "bbZapomogiAdd", "Dodawanie", "bbZapomogiAddClick", "TfmZapomogiAdd", 0, ""},
    {"tsZapomogi", "bbZapomogiEdit", "Edycja", "bbZapomogiEditClick", "TfmZapomogiEdit", 0, ""},
    {"tsZapomogi", "bbZapomogiDel", "Usuwanie", "bbZapomogiDelClick", "", 0, ""},

    {"tsFunkcje", "bbFunkcjeAdd", "Dodawanie", "bbFunkcjeAddClick", "TfmFunkcjeAdd", 0, ""},
    {"tsFunkcje", "bbFunkcjeDel", "Usuwanie", "bbFunkcjeDelClick", "", 0, ""},
};

// The group text is matched with the one in FieldTable, so the two must agree to the letter,
// including the final colon of "Dane osobowe:". Groups may share a column: on the member tab,
// column 1 holds "Zaświadczenie", "Ubezpieczenie" and "Stan członkostwa". The row with an empty
// group places the fields that stand directly on the tab, such as "Nazwisko:", in column 0
// together with the bank accounts group. "Aktualny dług:" on the suspensions tab has no row here,
// since that tab has a grid and its groups go beside it. A new group on a tab without a grid needs
// a row here.
const GroupEntry GroupTable[] = {
    {"tsDaneCzlonka", "", 0},
    {"tsDaneCzlonka", "Indywidualne konta bankowe", 0},
    {"tsDaneCzlonka", "Zaświadczenie", 1},
    {"tsDaneCzlonka", "Ubezpieczenie", 1},
    {"tsDaneCzlonka", "Stan członkostwa", 1},
    {"tsDaneCzlonka", "Dane osobowe:", 2},
    {"tsDaneCzlonka", "Pozostałe dane", 3},
    {"tsAdres", "Adres zameldowania", 0},
    {"tsAdres", "Adres do korespondencji", 1},
    {"tsAdres", "Miejsce pracy", 2},
    {"tsAdres", "Adres do wysyłki czasopism", 3},
};

// Short names keep the command rows readable; MemberRowAny, NotEditing and CentralInNational are
// spelled out in the few rows that use them. Each guard is its own bit, so a sum can be read back
// without ambiguity: Ins | MR is 1 + 16 = 17, and Ed | WE | Row | NotEditing is 2 + 8 + 64 + 128 =
// 202. The order in which a row writes them has no effect, because the OR keeps only the bits; the
// order of checking is that of the Guard enum.
constexpr unsigned Ins = CanInsert, Ed = CanEdit, Del = CanDelete, WE = WorkersEdit, MR = MemberRow, Row = HasRow;

// Adding asks for a member row (MR), since the new record belongs to a member, while editing and
// deleting ask for a current row in the dataset itself. `target` is read according to the action:
// a dialog's command, or the question for Delete. "bbKorespAddClick" combines 1 + 32 + 256 = 289,
// so nationally the connected central session replaces the local checks. Only adding and editing
// qualifications re-open their dataset after the dialog. Rows with an empty dataset and no guards
// just show their dialog, and a dataset guard there would have nothing to test. Handler names are
// what ButtonTable and KeyTable refer to.
const RecordCommand CommandTable[] = {
    {"bbUprAddClick", "IBTUprawnienia", Ins | MR, Action::Dialog, "TfmUprAdd", true},
    {"bbUprEditClick", "IBTUprawnienia", Ed | Row, Action::EditDialog, "TfmUprEdit", true},
    {"bbUprDelClick", "IBTUprawnienia", Del | Row, Action::Delete, "Usunąć bieżące uprawnienia?", false},
    {"bbKorespAddClick", "IBTKoresp", Ins | MemberRowAny | CentralInNational, Action::Dialog, "TfmKorespAdd", false},
    {"bbKorespEditClick", "IBTKoresp", Ed | Row, Action::EditDialog, "TfmKorespEdit", false},
    {"bbKorespDelClick", "IBTKoresp", Del | Row, Action::Delete, "Usunąć bieżący wpis do rejestru korespondencji?", false},
    {"bbSzkolAddClick", "IBTSzkol", Ins | MR, Action::Dialog, "TfmSzkolAdd", false},
    {"bbSzkolEditClick", "IBTSzkol", Ed | Row, Action::EditDialog, "TfmSzkolEdit", false},
    {"bbSzkolDelClick", "IBTSzkol", Del | Row, Action::Delete, "Usunąć bieżący wpis do rejestru szkoleń?", false},
    {"bbZawieszAddClick", "IBTZawiesz", Ins | WE | MR, Action::Dialog, "TfmZawieszAdd", false},
    {"bbZawieszEditClick", "IBTZawiesz", Ed | WE | Row | NotEditing, Action::EditDialog, "TfmZawieszEdit", false},
    {"bbZawieszDelClick", "IBTZawiesz", Del | WE | Row, Action::Delete, "Usunąć bieżący wpis do rejestru zawieszeń?", false},
    {"bbSubskrAddClick", "", 0, Action::Dialog, "TfmSubskrAdd", false},
    {"bbSubskrDelClick", "IBTCzas", Del | Row, Action::Delete, "Usunąć bieżący wpis do rejestru czasopism?", false},
    {"bbZapomogiAddClick", "IBTZapomogi", Ins | WE | MR, Action::Dialog, "TfmZapomogiAdd", false},
    {"bbZapomogiEditClick", "IBTZapomogi", Ed | WE | Row | NotEditing, Action::EditDialog, "TfmZapomogiEdit", false},
    {"bbZapomogiDelClick", "IBTZapomogi", Del | WE | Row, Action::Delete, "Usunąć bieżący wpis do rejestru zapomóg?", false},
    {"bbFunkcjeAddClick", "IBTFunkcje", Ins | WE | MR, Action::Dialog, "TfmFunkcjeAdd", false},
    {"bbFunkcjeDelClick", "IBTFunkcje", Del | WE | Row, Action::Delete, "Usunąć bieżący wpis do rejestru funkcji?", false},
    {"bbSzkolBazaClick", "", 0, Action::Dialog, "TfmSzkolBaza", false},
    {"bbUbezpNSynchClick", "", 0, Action::Dialog, "TfmUbezpNowe", false},
    {"bbCzasMngtClick", "", 0, Action::Dialog, "TfmCzasBaza", false},
    {"bbCzasWysylkaClick", "", 0, Action::Dialog, "TfmCzasWysylka", false},
    {"BitBtn3Click", "", 0, Action::Dialog, "TfmNumerHist", false},
    {"bbHistoriaUprawnienClick", "", 0, Action::Dialog, "TfmHistoriaUprawnien", false},
    {"bbPortalInfoClick", "IBTPortalInfo", MemberRowAny, Action::Dialog, "TfmPortalInfo", false},
    {"bbPolaValuesClick", "IBTDeffieldsValues", MR, Action::Dialog, "TfmFieldValueEdit", false},
};

// One dataset may belong to two tabs: OraDAdr is listed for both the member and the address tab,
// and OraLocalLimits for both payments and suspensions. Going from one such tab to the other
// therefore keeps the shared dataset open only if the old tab's hide runs before the new tab's
// show. An empty name means no handler from this table: payments has only its hide here, and
// suspensions has only its show, so leaving that tab closes nothing. Dataset names are separated
// by ";" without spaces. A tab without a row opens no central dataset through this table.
const TabHandlers TabTable[] = {
    // The member tab shows the registered address's town and street too.
    {"tsDaneCzlonka", "tsDaneCzlonkaShow", "tsDaneCzlonkaHide", "OraWorkersW;OraTableDtStanWorkers;OraDataZasw;OraDAdr"},
    {"tsAdres", "tsAdresShow", "tsAdresHide", "OraDAdr;OraKAdr;OraPAdr;OraCAdr"},
    {"tsUprawnienia", "tsUprawnieniaShow", "tsUprawnieniaHide", "OraUprawnienia"},
    {"tsWplaty", "", "tsWplatyHide", "OraWplaty;OraWplaty_;OraSaldo;OraSaldoNarv;OraLocalLimits"},
    {"tsUbezpieczenia", "tsUbezpieczeniaShow", "tsUbezpieczeniaHide", "OraUbezp"},
    {"tsZasw", "tsZaswShow", "tsZaswHide", "OraZasw"},
    {"tsKorespondencja", "tsKorespondencjaShow", "tsKorespondencjaHide", "OraTableKoresp"},
    // "Aktualny dług" shows the member's row of the central limits.
    {"tsZawieszenia", "tsZawieszeniaShow", "", "OraZawiesz;OraLocalLimits"},
    {"tsSzkolenia", "tsSzkoleniaShow", "tsSzkoleniaHide", "DT_SZKOL"},
    {"tsCzas", "tsCzasShow", "tsCzasHide", "OraCzas"},
    {"tsHistoria", "tsHistoriaShow", "tsHistoriaHide", "OraQueryHistory"},
};

// The payments tab's controls belong to the payments; their datasets open with the tab all the same.
const TabDatasets TabDatasetTable[] = {
    {"tsWplaty", "IBTWplaty;IBTSaldo;IBTSaldoNarv;FbSD;FbSDNarv;IBTLocalLimits"},
};

// The certificates and journals grids have no keys of their own: a key there must not change the
// correspondence rows, which those tabs do not show.
const GridKeys KeyTable[] = {
    {"dbgUprawnienia", "bbUprDelClick", "bbUprAddClick"},
    {"DBGrid3", "bbUprDelClick", "bbUprAddClick"},
    {"dbgWplatyBufory", "", "bbWplAddClick"},
    {"dbgUbezp", "", "bbUbezpAddClick"},
    {"dbgKoresp", "bbKorespDelClick", "bbKorespAddClick"},
    {"dbgSzkolenia", "bbSzkolDelClick", "bbSzkolAddClick"},
};

} // namespace

// The span points into the constant table without copying it, so it stays valid for the whole run,
// and its length follows the rows by itself.
std::span<const FieldEntry> fields() { return FieldTable; }
// Both a grid's empty source (DBGrid3) and an empty column list (dbgOsobaUpraw) occur, so a caller
// must accept either.
std::span<const GridEntry> grids() { return GridTable; }
// Several rows can carry the same handler, so a search by handler may find more than one button;
// the button name is the distinct key.
std::span<const ButtonEntry> buttons() { return ButtonTable; }
// Look a row up by tab and group together, because an empty group is a valid key here.
std::span<const GroupEntry> groups() { return GroupTable; }
// Each handler occurs once, so one command can be registered per row without a clash.
std::span<const RecordCommand> recordCommands() { return CommandTable; }
// Callers must skip empty show or hide names instead of registering a command under an empty name.
std::span<const TabHandlers> tabHandlers() { return TabTable; }
// The two keys are independent: "dbgUbezp" answers Insert but leaves Delete without a command.
std::span<const GridKeys> gridKeys() { return KeyTable; }
// These names add to the datasets found through a tab's fields and grids; they do not replace
// them.
std::span<const TabDatasets> tabDatasets() { return TabDatasetTable; }

} // namespace reg::detail
