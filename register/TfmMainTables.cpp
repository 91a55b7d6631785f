/*
 * Fixed tables describe the main window's frame: tool buttons, menus, tab pages, operation
 * buttons, file dialogs and icons. Accessor functions hand them out as read-only views or string
 * lists, so this code creates no widgets itself. Rows refer to their commands by handler name, to
 * their pictures by a number that frameImage() turns into an icon, and to their controls by object
 * name. The national office's lists repeat those object names, so a renamed control has to be
 * renamed there too. Apart from the one-time set-up of the icon theme, nothing here changes state
 * after it is built.
 */
#include "register/TfmMainTables.h"

#include <QIcon>
#include <QStandardPaths>


namespace reg::frame {

namespace {

// One-letter aliases keep the table rows short. They are bit flags and are joined with |, as in H
// | D for a control that starts both hidden and disabled; 0 means a plain visible entry.
constexpr unsigned H = Hidden;
constexpr unsigned D = Disabled;
constexpr unsigned S = Separator;
constexpr unsigned M = Submenu;

// Tool buttons from left to right: object name, caption, hint, image number, command, flags. A
// separator has image -1 and a null command. Five rows share their command with a row of the main
// menu (report, WWW, XLS and CSV export, record count); as the window keeps one action per
// command, both rows carry the same image and flags and should be changed together. By contrast,
// tbExit and mmiExit name two different commands.
const ToolEntry ToolTable[] = {
    {"tbExit", "", "", 15, "tbExitClick", 0},
    {"ToolButton1", "", "", -1, nullptr, S},
    {"tbAdd", "", "Dodawanie nowego członka", 0, "tbAddClick", 0},
    {"tbEdit", "", "Edycja danych członka", 1, "tbEditClick", 0},
    {"tbDel", "", "Usuwanie członka", 2, "tbDelClick", 0},
    {"tbQuest", "", "Dodatkowe informacje o członku", 18, "tbQuestClick", 0},
    {"tbSep1", "", "", -1, nullptr, S},
    {"tbToPrintAdd", "Zaznacz do wydruku", "Dodaj do bufora wydruku", 3, "tbToPrintAddClick", 0},
    {"tbToPrintDel", "Odznacz do wydruku", "Usuń z bufora wydruku", 4, "tbToPrintDelClick", 0},
    {"tbToPrintAddAll", "Dodaj wszystkie do wydruku", "Dodaj wszystkich do bufora wydruku", 10, "tbToPrintAddAllClick", 0},
    {"tbToPrintDelAll", "Odznacz wszystkie do wydruku", "Wyczyść bufor wydruku", 5, "tbToPrintDelAllClick", 0},
    {"tbSep2", "", "", -1, nullptr, S},
    {"tbReport", "Raport na podstawie szablonu", "Raport na podstawie szablonu", 6, "mmiRepTemplClick", 0},
    {"tbExportWWW", "Eksport do strony WWW", "Eksport danych do strony www TALV", 8, "mmiExportWWWClick", H},
    {"tbExportXLS", "Eksport do XLS", "Eksport danych do pliku MS Excel", 7, "mmiExportXLSClick", 0},
    {"tbExportCSV", "Eksport do CSV", "Eksport danych do pliku CSV", 14, "mmiExportCSVClick", 0},
    {"tbSep3", "", "", -1, nullptr, S},
    {"tbRecCount", "Liczba rekordów", "Liczba rekordów", 9, "mmiRecCountClick", 0},
    {"tbSep4", "", "", -1, nullptr, S},
    {"tbKorespAddAll", "Grupowe dodawanie do rejestru korespondencji",
     "Dadaj wszystkie rekordy do rejestru korespondencji", 11, "tbKorespAddAllClick", 0},
    {"tbEMailAll", "", "Wyślij wiadomość e-mail", 24, "tbEMailAllClick", 0},
    {"tbGrupa", "Grupowa zmiana grupy", "Zmiana grupy i stanu dla wszystkich rekordów", 12, "tbGrupaClick", 0},
    {"tbZawieszAddAll", "Grupowe dodawanie do rejestru skreśleń i zawieszeń",
     "Dadaj wszystkie rekordy do rejestru skreśleń i zawieszeń", 13, "tbZawieszAddAllClick", 0},
    {"tbSubskrAddAll", "", "Dodaj czasopismo dla wybranych członków", 16, "tbSubskrAddAllClick", 0},
    {"tbSubskrDelAll", "", "Usuń czasopismo wybranym członkom", 17, "tbSubskrDelAllClick", 0},
    {"tbSzkolAddAll", "", "Dodaj wszystkich do szkolenia", 25, "tbSzkolAddAllClick", 0},
    {"tbFunkcjaAddAll", "Dodawanie funkcji", "Dodawanie funkcji", 26, "tbFunkcjaAddAllClick", 0},
    // A plain button among the tool buttons; shown by the ini key ServiceButton.
    {"bService", "bService", "", -1, "bServiceClick", H | D},
    {"ToolButton2", "", "", -1, nullptr, S},
    {"tbWydruk", "", "Zaznacz do wydruku zaświadczenia", 3, "tbWydrukClick", 0},
    {"tbWydrukOut", "", "Odznacz drukowanie zaświadczenia", 4, "tbWydrukOutClick", 0},
    {"tbWydrukOutAll", "", "", 5, "tbWydrukOutAllClick", 0},
    {"ToolButton3", "", "", -1, nullptr, S},
    {"tbListAdd", "", "Dodaj członka do listy", 19, "tbListAddClick", 0},
    {"tbListDel", "", "Usuń członka z listy", 21, "tbListDelClick", 0},
    {"tbListAddAll", "", "Dodaj wszystkich do listy", 20, "tbListAddAllClick", 0},
    {"tbListDelAll", "", "Usuń wszystkich z listy", 22, "tbListDelAllClick", 0},
};

// The leading number is the depth, and the tree follows from the row order: an entry belongs to
// the nearest row above it that is one level shallower. So mmiTrimKonta (2) goes into mmiSpecial
// (1), which goes into mmiDB (0), and the next row, mmiWorkersAkc (1), is back in mmiDB. Moving a
// row can therefore put it, and the deeper rows after it, under another menu. A top-level entry
// with a command, such as mmiStats, is a plain item without a submenu.
const MenuEntry MainMenuTable[] = {
    {0, "Program1", "Program", -1, nullptr, M},
    {1, "mmiLogout", "Wyloguj się", -1, "mmiLogoutClick", 0},
    {1, "mmiPasswdChange", "Zmiana hasła", -1, "mmiPasswdChangeClick", 0},
    {1, "mmiWebUpdate", "Aktualizacja przez internet", -1, "mmiWebUpdateClick", 0},
    {1, "mmiSep4", "", -1, nullptr, S},
    {1, "mmiExit", "Koniec", 15, "mmiExitClick", 0},
    {0, "mmiDB", "Baza danych", -1, nullptr, M},
    {1, "mmiCheckOsoba", "Sprawdź osobę w innej izbie", -1, "mmiCheckOsobaClick", H},
    {1, "mmiRecCount", "Liczba rekordów", 9, "mmiRecCountClick", 0},
    {1, "mmiNrChange", "Zmiana branży członka", -1, "mmiNrChangeClick", 0},
    {1, "mmiZmianaIzby", "Zmiana izby", -1, "mmiZmianaIzbyClick", 0},
    {1, "mmiKontaKr", "Import numerów kont KR", -1, nullptr, H},
    {1, "mmiSpecial", "Specjalne", -1, nullptr, M},
    {2, "mmiTrimKonta", "Usuń spacje z numerów kont", -1, "mmiTrimKontaClick", 0},
    {1, "mmiWorkersAkc", "Uchwała przyjęcia", -1, "mmiWorkersAkcClick", 0},
    {0, "mmiUstawienia", "Ustawienia", -1, nullptr, M},
    {1, "mmiTaskSettings", "Ustawienia zadań", -1, "mmiTaskSettingsClick", 0},
    {1, "mmiStateColorSettings", "Ustawienia koloru stanu", -1, "mmiStateColorSettingsClick", 0},
    {0, "mmiReports", "Raporty", -1, nullptr, M},
    {1, "mmiExportWWW", "Eksport do strony WWW", 8, "mmiExportWWWClick", H},
    {1, "mmiExportXLS", "Eksport do MS Excell", 7, "mmiExportXLSClick", 0},
    {1, "mmiExportCSV", "Eksport do CSV", 14, "mmiExportCSVClick", 0},
    {1, "mmiSepExport", "", -1, nullptr, S},
    {1, "mmiRepTempl", "Raport na podstawie szablonu", 6, "mmiRepTemplClick", 0},
    {0, "Buforwydruku1", "Bufor wydruku", -1, nullptr, M},
    {1, "mmiPrintBufferClear", "Wyczyść", 5, "mmiPrintBufferClearClick", 0},
    {1, "mmiPrintBufferDel", "Usuń rekord", 4, "mmiPrintBufferDelClick", 0},
    {1, "mmiPrintBufferAdd", "Dodaj rekord", 3, "mmiPrintBufferAddClick", 0},
    {1, "mmiPrintBufferAddAll", "Dodaj wszystkie", 10, "mmiPrintBufferAddAllClick", 0},
    {1, "mmiSepPrint", "", -1, nullptr, S},
    {1, "mmiPrintBufferTemplate", "Drukuj na podstawie szablonu", 6, "mmiPrintBufferTemplateClick", 0},
    {0, "mmiListy", "Listy", -1, nullptr, M},
    {1, "mmiListClear", "Wyczyść listę", 22, "mmiListClearClick", 0},
    {1, "mmiListDel", "Usuń z listy", 21, "mmiListDelClick", 0},
    {1, "mmiListAdd", "Dodaj do listy", 19, "mmiListAddClick", 0},
    {1, "mmiListAddAll", "Dodaj wszystkich", 20, "mmiListAddAllClick", 0},
    {1, "N2", "", -1, nullptr, S},
    {1, "mmiListyZ", "Zarządzanie listami", 23, "mmiListyZClick", 0},
    {0, "mmiStats", "Statystyki", -1, "mmiStatsClick", 0},
    {0, "mmiAdminPanel", "Panel administracyjny", -1, "mmiAdminPanelClick", 0},
    {0, "mmiHelp", "Pomoc", -1, nullptr, M},
    {1, "mmiNews", "Aktualności", -1, "mmiNewsClick", 0},
    {1, "mmihelpOnLine", "Pomoc on-line", -1, "mmihelpOnLineClick", 0},
    {1, "mmiSep2", "", -1, nullptr, S},
    {1, "mmiAbout", "O programie", -1, "mmiAboutClick", 0},
    {0, "mmiMonitor", "Monitor", -1, "mmiMonitorClick", H},
    {0, "mmiIniFile", "Plik INI", -1, nullptr, 0},
};

// The fixed part of the member grid's column menu, all at depth 0. Its four commands are run by
// the window itself and so appear in frameCommands() too. pmiModif has neither a caption nor a
// command.
const MenuEntry MemberGridMenuTable[] = {
    {0, "pmiModif", "", -1, nullptr, 0},
    {0, "N3", "", -1, nullptr, S},
    {0, "pmiSaveCol", "Zapisz uklad kolumn", -1, "pmiSaveColClick", 0},
    {0, "pmiLoadCol", "Wczytaj układ kolumn", -1, "pmiLoadColClick", 0},
    {0, "pmiSep1", "", -1, nullptr, S},
    {0, "pmiDefaultCol", "Domyślny układ kolumn", -1, "pmiDefaultColClick", 0},
    {0, "pmiAllCol", "Wszystkie kolumny", -1, "pmiAllColClick", 0},
    {0, "N1", "", -1, nullptr, S},
};

// Each row names the tab widget that owns the page, the page, its title, the commands for showing
// and hiding it, and its flags. A null command means nothing is run at that moment: tsZawieszenia,
// for instance, has a command for showing but none for hiding. The owner names equal the names of
// the window's four QTabWidget members, and rows of one owner stand together.
const TabEntry TabTable[] = {
    {"pControl", "tsEwidencja", "Ewidencja członków TALV", nullptr, nullptr, 0},
    {"pControl", "tsRub", "Rejestr Uprawnień Budowlanych", "tsRubShow", nullptr, 0},
    {"PageControl1", "tsFind", "Parametry wyszukiwania", "tsFindShow", nullptr, 0},
    {"PageControl1", "tsLists", "Listy członków", "tsListsShow", nullptr, H | D},
    {"PageControl1", "tsOperacje", "Operacje", nullptr, nullptr, 0},
    {"MainPageControl", "tWorkers", "Lista członków", "tWorkersShow", nullptr, 0},
    {"MainPageControl", "tPrintBuffer", "Bufor wydruku", nullptr, nullptr, 0},
    {"MainPageControl", "tTasks", "Bieżące zadania", "tTasksShow", nullptr, 0},
    {"PageControl", "tsDaneCzlonka", "Dane członka", "tsDaneCzlonkaShow", "tsDaneCzlonkaHide", 0},
    {"PageControl", "tsAdres", "Dane adresowe", "tsAdresShow", "tsAdresHide", 0},
    {"PageControl", "tsUprawnienia", "Uprawnienia", "tsUprawnieniaShow", "tsUprawnieniaHide", 0},
    {"PageControl", "tsOsobaUpraw", "Upr. bud.", nullptr, nullptr, H},
    {"PageControl", "tsWplaty", "Wpłaty", "tsWplatyShow", "tsWplatyHide", 0},
    {"PageControl", "tsWplatyBufory", "Wpłaty - bufory", nullptr, nullptr, 0},
    {"PageControl", "tsUbezpieczenia", "Ubezpieczenia", "tsUbezpieczeniaShow", "tsUbezpieczeniaHide", 0},
    {"PageControl", "tsZasw", "Zaświadczenia", "tsZaswShow", "tsZaswHide", 0},
    {"PageControl", "tsKorespondencja", "Korespondencja", "tsKorespondencjaShow", "tsKorespondencjaHide", 0},
    {"PageControl", "tsZawieszenia", "Zawieszenia i skr.", "tsZawieszeniaShow", nullptr, 0},
    {"PageControl", "tsSzkolenia", "Szkolenia", "tsSzkoleniaShow", "tsSzkoleniaHide", 0},
    {"PageControl", "tsCzas", "Czasopisma", "tsCzasShow", "tsCzasHide", 0},
    {"PageControl", "tsZatrud", "Zatrudnienie", nullptr, nullptr, H},
    {"PageControl", "tsZapomogi", "Zapomogi", nullptr, nullptr, 0},
    {"PageControl", "tsHistoria", "Historia", "tsHistoriaShow", "tsHistoriaHide", 0},
    {"PageControl", "tsFunkcje", "Funkcje", nullptr, nullptr, 0},
};

// A control's name does not always give its command: bbMore1 runs bbMoreClick. Take the command
// from its own column instead of adding "Click" to the name. The CheckBox flag turns a row into a
// check box; the others are push buttons.
const OperationEntry OperationTable[] = {
    {"bbWczytajWyciag", "Wczytaj wpłaty", "bbWczytajWyciagClick", 0, false},
    {"bbMore1", "Więcej...", "bbMoreClick", 0, false},
    {"bbDodajOsobe", "Dodaj osobę", "bbDodajOsobeClick", 0, false},
    {"bbDodajTransgr", "Dodaj transgr.", "bbDodajTransgrClick", 0, false},
    {"bbDrukujZasw", "Drukuj zaświadczenia", "bbDrukujZaswClick", 0, false},
    {"bbListaZdarzen", "Lista zdarzeń", "bbListaZdarzenClick", 0, false},
    {"cbSingle1", "Pojedynczo na wydruku", "cbSingle1Click", CheckBox, false},
    {"cbListyOperacji", "Wyświetl osoby z listy operacji", "cbListyOperacjiClick", CheckBox, true},
    {"bbOperacjaCommit", "Zatwierdź", "bbOperacjaCommitClick", 0, true},
    {"bbOperacjaNew", "Nowa operacja", "bbOperacjaNewClick", 0, true},
};

// Name, title, filter, default extension and two switches, the first of which is true just for the
// dialogs that save. The filter is a single string of description and pattern pairs separated by
// bars, a form Qt's dialogs don't take; nameFilters() converts it.
const FileDialogEntry FileDialogTable[] = {
    {"dlgRepOpen", "Wskaż szablon raportu", "Pliki raportów (*.RTF)|*.rtf|Wszystkie pliki (*.*)|*.*", "rtf", false, false},
    {"dlgSaveWWW", "Wskaż plik do eksportu", "Pliki tekstowe (*.txt)|*.txt|Wszystkie pliki (*.*)|*.*", "txt", true, false},
    {"dlgSaveXLS", "Wskaż plik do eksportu", "Pliki MS Excel (*.xlsx)|*.xlsx", "xlsx", true, true},
    {"dlgOpenCSV", "Wskaż plik do importu", "Pliki CSV (*.CSV)|*.csv|Wszystkie pliki (*.*)|*.*", "csv", false, false},
    {"dlgSaveCSV", "Wskaż plik do eksportu", "Pliki CSV (*.csv)|*.csv", "csv", true, true},
    {"dlgOpenIni", "Wskaż plik do importu", "Pliki INI (*.ini)|*.ini|Wszystkie pliki (*.*)|*.*", "ini", false, false},
};

// The image list: a short mark on a coloured tile per image number.
// The images of the toolbar's and menus' image list, by number: names of the freedesktop icon theme,
// the first one the theme has is taken.
struct ImageEntry {
    // Split at single blanks by frameImage(), so the order of the names is the order in which they
    // are tried.
    const char* names; // blank-separated, best first
};
// The position in the array is the image number the other tables use. Add new images at the end: a
// row inserted in the middle would shift the pictures of all later numbers. The numbers at the row
// ends are only comments and are not checked.
const ImageEntry ImageTable[] = {
    {"list-add"},                                  // 0 new member
    {"document-edit"},                             // 1 edit member
    {"edit-delete"},                               // 2 delete member
    {"document-print"},                            // 3 into the print buffer
    {"list-remove"},                               // 4 out of the print buffer
    {"edit-clear"},                                // 5 print buffer cleared
    {"x-office-document"},                         // 6 report from a template
    {"x-office-spreadsheet"},                      // 7 export to XLS
    {"text-html"},                                 // 8 export to the web page
    {"accessories-calculator"},                    // 9 record count
    {"edit-select-all"},                           // 10 all into the print buffer
    {"mail-message-new document-new"},             // 11 correspondence for all
    {"system-users"},                              // 12 group change
    {"appointment-new"},                           // 13 suspensions for all
    {"text-csv text-x-generic"},                   // 14 export to CSV
    {"application-exit"},                          // 15 end
    {"bookmark-new"},                              // 16 journal for the chosen
    {"bookmark-remove list-remove"},               // 17 journal taken away
    {"dialog-information help-about"},             // 18 more about the member
    {"list-add-user list-add"},                    // 19 member onto a list
    {"user-group-new list-add"},                   // 20 all onto a list
    {"list-remove-user list-remove"},              // 21 member off a list
    {"user-group-delete edit-clear"},              // 22 all off a list
    {"view-list-details view-list-text"},          // 23 lists
    {"mail-send"},                                 // 24 e-mail
    {"x-office-presentation appointment-new"},     // 25 training for all
    {"contact-new"},                               // 26 function for all
};


} // namespace

// The views point straight into the constant arrays, which live as long as the program, so callers
// may keep them. Their length comes from the array type; a new row needs no count adjusted.
std::span<const ToolEntry> toolbar() { return ToolTable; }
std::span<const MenuEntry> mainMenu() { return MainMenuTable; }
std::span<const MenuEntry> memberGridMenu() { return MemberGridMenuTable; }
std::span<const TabEntry> tabs() { return TabTable; }
std::span<const OperationEntry> operations() { return OperationTable; }
std::span<const FileDialogEntry> fileDialogs() { return FileDialogTable; }

// Handler names, unlike the control names in the national lists below. Each one is also a slot of
// TfmMain; a command missing here has to come from the CommandRegistry, or its controls stay
// disabled.
const QStringList& frameCommands()
{
    // Built at the first call and then shared, so the returned reference stays valid. The other
    // lists below work the same way.
    static const QStringList commands = {
        "tbExitClick", "mmiExitClick", "bServiceClick", "pmiSaveColClick", "pmiLoadColClick", "pmiDefaultColClick", "pmiAllColClick",
    };
    return commands;
}

// Object names of controls, not of handlers. bbCzasMngt and bbCzasWysylka are also in
// nationalDisabled(), so for these two it matters which list is applied last.
const QStringList& nationalCommandsEnabledBeforeLogin()
{
    static const QStringList controls = {
        "bbUbezpAdd", "bbUbezpEdit", "bbUbezpDel",
        "bbKorespAdd", "bbKorespEdit", "bbKorespDel",
        "bbWplAdd", "bbWplEdit", "bbWplDel", "bbWplPrzek", "bbWplZwrot", "bbCompute", "bbWplBank",
        "bbCzasMngt", "bbCzasWysylka", "bbSaveList",
    };
    return controls;
}

// Mixes tool buttons, menu items, whole menus, buttons and a tab page, since the window switches
// all of them by object name. A name without a control is ignored, so a misspelt entry goes
// unnoticed and its control stays as it was.
const QStringList& nationalDisabled()
{
    // Listing an item also affects the tool button that shares its action. mmiRecCount is left out
    // although its menu mmiDB is listed: naming it would disable tbRecCount as well, because both
    // run mmiRecCountClick.
    static const QStringList controls = {
        "tbAdd", "tbEdit", "tbDel",
        "bbDodajOsobe", "bbDodajTransgr", "bbDrukujZasw",
        "tbGrupa", "tbZawieszAddAll", "tbFunkcjaAddAll",
        "tbWydruk", "tbWydrukOut", "tbWydrukOutAll",
        "mmiDB",
        // what works on the regional database only: the branch and chamber changes, the training
        // catalogue, the journal catalogue, subscriptions and mailing lists,
        "mmiZmianaIzby", "mmiNrChange", "bbSzkolBaza", "bbCzasMngt", "bbCzasWysylka", "bbSubskrAdd", "bbSubskrDel",
        // the suspensions, their completion and cancel, and the collection of a debt; the member's
        // qualifications, trainings and aid, which the chamber keeps
        "bbZawieszAdd", "bbZawieszEdit", "bbFillData", "bbZawieszCancel", "bbDlug", "bbUprAdd", "bbUprEdit", "bbUprDel",
        "bbSzkolAdd", "bbSzkolEdit", "bbSzkolDel", "bbSzkolFilter", "bbZapomogiAdd", "bbZapomogiEdit", "bbZapomogiDel",
        "Buforwydruku1", "mmiPrintBufferClear", "mmiPrintBufferDel", "mmiPrintBufferAdd", "mmiPrintBufferAddAll",
        "mmiPrintBufferTemplate", "tbToPrintAdd", "tbToPrintDel", "tbToPrintAddAll", "tbToPrintDelAll", "tPrintBuffer",
        // the certificates and the return of a payment to its buffer, which the chamber keeps; the
        // CSV export of the regional list; the histories of data and qualifications, which follow
        // the regional member
        "bbZaswPrint", "bbZaswEdit", "bbZaswDel", "bbZaswFill", "bbZwrotBufor", "mmiExportCSV", "tbExportCSV",
        "bbDataHistory", "bbHistoriaUprawnien",
        // the cash report, which lists the regional office's own payments
        "bbRaportKasowy",
        // the logout offers the login window, which logs in to a regional database only
        "mmiLogout",
    };
    return controls;
}

// Hiding is separate from disabling: tsFunkcje and tsRub are tab pages of TabTable and appear
// here, not in nationalDisabled().
const QStringList& nationalHidden()
{
    static const QStringList controls = {"tsFunkcje", "bbFunkcje", "bbPolaValues", "tsRub", "bbUbezpNSynch"};
    return controls;
}

// Both names are also in the list enabled before the login and are absent from nationalDisabled().
// Keep it so, or the two lists would contradict each other.
const QStringList& nationalEnabled()
{
    static const QStringList controls = {"bbUbezpDel", "bbUbezpEdit"};
    return controls;
}

// These are column titles of the member grid, not object names, so they have to match the titles
// the grid's layout uses.
const QStringList& nationalHiddenColumnTitles()
{
    static const QStringList titles = {"GRUPA", "WYDRUK"};
    return titles;
}

// Turns a bar-separated filter into Qt's name filters, one per pair. "Pliki raportów
// (*.RTF)|*.rtf|Wszystkie pliki (*.*)|*.*" gives "Pliki raportów (*.rtf)" and "Wszystkie pliki
// (*.*)".
QStringList nameFilters(const QString& vclFilter)
{
    const QStringList parts = vclFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes two parts at a time. The bound i + 1 drops a last description that has no pattern, and
    // an empty filter, which splits into one empty part, gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // The description often shows a pattern of its own; the pattern after it is the one that applies.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // Only a bracket that closes the description is cut off, so one in the middle of the text
        // stays. With open > 0, a description that is nothing but a bracket is kept, as cutting it
        // would leave no text.
        if (open > 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        // Qt separates the patterns of one filter by blanks, hence "*.htm;*.html" becomes "(*.htm
        // *.html)". The part is copied first because replace() changes the string it is called on
        // and the list is const.
        filters.append(description + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                       + QLatin1Char(')'));
    }
    return filters;
}

// Gives the icon for an image number, or a null icon when the number is out of range or no theme
// has any of its names. Callers can thus pass the tables' -1 for "no image" without a check of
// their own.
QIcon frameImage(int index)
{
    // ImageTable has 27 rows, so 0 to 26 pass and 27 is refused. The cast to int avoids comparing
    // a signed with an unsigned number, where -1 would count as a huge value.
    if (index < 0 || index >= int(std::size(ImageTable)))
        return {};
    // The desktop's own theme first; where it lacks an icon (or there is no desktop), the theme the
    // program is installed with, looked for in the system's icon folders.
    static const bool themeReady = [] {
        QStringList paths = QIcon::themeSearchPaths();
        // On Linux these are folders such as /usr/share, whose icons subfolder holds the installed
        // themes. They are appended, so the paths Qt already had are searched first, and a folder
        // already present is not added twice.
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            if (!paths.contains(data + QStringLiteral("/icons")))
                paths.append(data + QStringLiteral("/icons"));
        QIcon::setThemeSearchPaths(paths);
        // An empty name means that the platform supplied no theme. A theme the desktop did choose
        // is left alone.
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(FallbackIconTheme);
        // Hicolor is the base theme of the freedesktop specification and often lacks action icons,
        // so it counts here as no fallback at all. Any other fallback already set is kept.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(FallbackIconTheme);
        // The value carries no information; it exists so that the static's initialiser runs the
        // set-up exactly once, at the first call with a valid number and before the first icon is
        // looked up.
        return true;
    }();
    Q_UNUSED(themeReady);
    // For image 11 this tries "mail-message-new" and, if that yields nothing, "document-new".
    for (const QString& name : QString::fromLatin1(ImageTable[index].names).split(u' ')) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace reg::frame
