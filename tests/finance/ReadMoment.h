#pragma once

// What the writing desk of the read-moment test commits, over and over: a fee payment booked with
// its balance row (and the national balance it was moved from), then both taken back; or an amount
// moved from one row of T_MOVES to another.
namespace readmoment {

inline const char* const Book[] = {
    "INSERT INTO WPLATY (ID, WRK_ID, DATAWPLATY, KWOTA, OKRES_OD, OKRES_DO, RODZAJ, DOSTEP, VALID, DW) VALUES "
    "(9001, 1, CURRENT_DATE, 2720, CURRENT_DATE, DATEADD(1 YEAR TO CURRENT_DATE), 2, '1', '1', '0')",
    "UPDATE SALDO SET KWOTA = KWOTA + 100 WHERE WRK_ID = 1",
    "UPDATE SALDO_NARV SET KWOTA = KWOTA - 50 WHERE WRK_ID = 1",
};

inline const char* const TakeBack[] = {
    "DELETE FROM WPLATY WHERE ID = 9001",
    "UPDATE SALDO SET KWOTA = KWOTA - 100 WHERE WRK_ID = 1",
    "UPDATE SALDO_NARV SET KWOTA = KWOTA + 50 WHERE WRK_ID = 1",
};

// The rows of T_MOVES, each holding 100 at first.
constexpr int MoveRows = 20000;

} // namespace readmoment
