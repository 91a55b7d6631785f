#pragma once

#include "register/SearchCatalogue.h"
#include "register/SqlStatement.h"

#include <QDate>

// The advanced search: up to fifteen criteria rows, the date filters and the ready-made options,
// composed into a join and a condition for the member list. Fields, operators, connectives and
// brackets are taken only by their index in the lists below; every typed value is checked for
// its field's kind and bound.
namespace reg {

inline constexpr int RowCount = 15;

// Items of the rows' boxes, as the window shows them.
const QStringList& leftBracketItems();  // "", "(", "((", "(((", "(((("
const QStringList& rightBracketItems(); // "", ")", "))", ")))", "))))"
const QStringList& operatorItems();     // "=", "<>", ... "puste", "nie puste"
const QStringList& connectiveItems();   // "i", "lub"
const QStringList& ConnectiveWords();   // "and", "or"
// True for "is null", "is not null", "puste" and "nie puste".
bool operatorTakesNoValue(int op);

inline const QString InvalidCriteriaMessage =
    QStringLiteral("Niepoprawne kryteria wyszukiwania. Sprawdź poprawność wprowadzonych danych.");

struct CriteriaRow {
    int leftBracket = 0;  // index in leftBracketItems()
    int field = -1;       // index in the catalogue, -1 for none
    int op = -1;          // index in operatorItems(), -1 for none
    QString value;        // the value box's text
    int valueIndex = -1;  // the chosen listed value, -1 when the text was typed
    int connective = 0;   // index in connectiveItems(); joins the next row's criterion
    int rightBracket = 0; // index in rightBracketItems()
};

struct AdvancedSearchInput {
    QList<CriteriaRow> rows; // at most RowCount
    bool cbFiDataWaznosciOd = false;
    QDate dtpFiDataWaznosciOd;
    bool cbFiDataWaznosciDo = false;
    QDate dtpFiDataWaznosciDo;
    bool cbFiDataUbezpOd = false;
    QDate dtpFiDataUbezpOd;
    bool cbFiDataUbezpDo = false;
    QDate dtpFiDataUbezpDo;
    bool cbFiDataZawieszOd = false;
    QDate dtpFiDataZawieszOd;
    bool cbFiDataZawieszDo = false;
    QDate dtpFiDataZawieszDo;
    bool cbPesel = false;       // "błędny PESEL"
    bool cbZawiesz = false;     // "zawieszeni teraz"
    bool cbUbezpBezSkl = false; // "z OC bez skł. okr."
};

struct AdvancedSearchResult {
    bool ok = true;
    QString message;   // InvalidCriteriaMessage when not ok
    SearchParts parts; // empty when nothing was asked for
};

// The search's parts for the member list of the catalogue's office. Criteria on other tables than
// the member table test them in one correlated "exists", so a member is listed once however many
// rows of those tables match, and each table is named once.
AdvancedSearchResult composeAdvancedSearch(const AdvancedSearchInput& input, const SearchCatalogue& catalogue,
                                           const QDate& today);

// A number as the user may type it ("12", "-3", "12,50", "12.5"), in the form bound to the
// statement; empty when the text is no number.
QString parseSearchNumber(const QString& text);
// A date typed as "YYYY-MM-DD"; invalid when the text is no such date.
QDate parseSearchDate(const QString& text);

} // namespace reg
