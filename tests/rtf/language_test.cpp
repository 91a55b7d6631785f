// The template language end to end: one expression compiled into the command stream, loaded and
// run against the fixture's variables and datasets, giving a typed value or the exact message.

#include "RtfFixture.h"

#include "rtf/RepParser.h"


namespace {

// Both texts are UTF-8 literals that the test decodes with fromUtf8, so Polish letters can stand
// directly in the tables. The type is kept next to the text because the text alone is ambiguous:
// STR(12345,2) and the number 12345 both read "12345".
struct ValueCase {
    const char* expression;
    TRepDataType type;
    const char* text;   // as a report variable stores it
};

// The message is compared whole, including the expression that the engine echoes at its end, so
// changing an expression in a table usually means changing its message too.
struct ErrorCase {
    const char* expression;
    const char* message;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// case types; otherwise a failing case is printed as raw bytes. The expression alone is enough to
// find the row.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.expression; }
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.expression; }

} // namespace

// GoogleTest builds a new fixture object for each case, so SetUp recreates the variables and
// datasets and no case sees what another one assigned or where it left a cursor.
class RtfLanguageValues : public RtfFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RtfLanguageValues, GivesTypedValue)
{
    const ValueCase& c = GetParam();
    // An exception of the engine is not caught here, so an expression that is refused fails its
    // case instead of giving an empty value.
    const rep::TRepValue v = eval(QString::fromUtf8(c.expression));
    EXPECT_EQ(v.text, QString::fromUtf8(c.text));
    // The types are compared through their texts so that a mismatch shows up readably in the
    // failure output.
    EXPECT_EQ(DataTypeText(v.type), DataTypeText(c.type));
}

// Computed numbers keep 15 significant digits, so 2/3 ends in 7 and 123456789012345678+0 becomes
// 1.23456789012346E17. A lone literal is handed back as written ("+4"), while "+4+0" is computed
// and gives "4". || and && have equal rank and run left to right: TRUE||FALSE&&FALSE is
// (TRUE||FALSE)&&FALSE, so False. The remainder takes the sign of the dividend. Dates count days
// from 1899-12-30, which is why a difference of one day reads as 1899-12-31.
INSTANTIATE_TEST_SUITE_P(Operators, RtfLanguageValues, ::testing::Values(
    ValueCase{"1+2", ekdtNumber, "3"},
    ValueCase{"2+3*4", ekdtNumber, "14"},
    ValueCase{"10-4-3", ekdtNumber, "3"},
    ValueCase{"2*(3+4)", ekdtNumber, "14"},
    ValueCase{"-2*3", ekdtNumber, "-6"},
    ValueCase{"-(2+3)", ekdtNumber, "-5"},
    ValueCase{"+4", ekdtNumber, "+4"},
    ValueCase{"+4+0", ekdtNumber, "4"},
    ValueCase{"7/2", ekdtNumber, "3.5"},
    ValueCase{"1/3", ekdtNumber, "0.333333333333333"},
    ValueCase{"2/3", ekdtNumber, "0.666666666666667"},
    ValueCase{"7.5%2", ekdtNumber, "1.5"},
    ValueCase{"-7%2", ekdtNumber, "-1"},
    ValueCase{"1E20*10", ekdtNumber, "1E21"},
    ValueCase{"0.00001+0", ekdtNumber, "1E-5"},
    ValueCase{"0.0001+0", ekdtNumber, "0.0001"},
    ValueCase{"123456789012345678+0", ekdtNumber, "1.23456789012346E17"},
    ValueCase{"0.1+0.2=0.3", ekdtBoolean, "True"},
    ValueCase{"1+ 2", ekdtNumber, "3"},
    ValueCase{"Kwota<= -1", ekdtBoolean, "False"},
    ValueCase{"Kwota<-1", ekdtBoolean, "False"},
    ValueCase{"\"ab\"+\"cd\"", ekdtString, "abcd"},
    ValueCase{"\"abc\"<\"abd\"", ekdtBoolean, "True"},
    ValueCase{"\"B\"<\"a\"", ekdtBoolean, "True"},
    ValueCase{"\"a\"<>\"A\"", ekdtBoolean, "True"},
    ValueCase{"TRUE>FALSE", ekdtBoolean, "True"},
    ValueCase{"!TRUE", ekdtBoolean, "False"},
    ValueCase{"!!TRUE", ekdtBoolean, "True"},
    ValueCase{"TRUE||FALSE&&FALSE", ekdtBoolean, "False"},
    ValueCase{"1<2&&2<3", ekdtBoolean, "True"},
    ValueCase{"2=>2", ekdtBoolean, "True"},
    ValueCase{"1!=1", ekdtBoolean, "False"},
    ValueCase{"{2012-01-31}+1", ekdtDateTime, "{2012-02-01,00:00:00:000}"},
    ValueCase{"1+{2012-01-31}", ekdtDateTime, "{2012-02-01,00:00:00:000}"},
    ValueCase{"{2012-02-01}-{2012-01-31}", ekdtDateTime, "{1899-12-31,00:00:00:000}"},
    ValueCase{"{2012-03-01}-1", ekdtDateTime, "{2012-02-29,00:00:00:000}"},
    ValueCase{"{2012-03-01}>{2012-02-29}", ekdtBoolean, "True"}));

// Variable names ignore case. A literal standing alone keeps its text: {2012-03-05} gets no time
// part and 123456789012345678 keeps all 18 digits, whereas any arithmetic rewrites the value, as
// Dzien+1 shows with its full time part.
INSTANTIATE_TEST_SUITE_P(Variables, RtfLanguageValues, ::testing::Values(
    ValueCase{"Kwota", ekdtNumber, "12.5"},
    ValueCase{"kwota*2", ekdtNumber, "25"},
    ValueCase{"Imie+\" \"+Nazwisko", ekdtString, "Jan Kowalski"},
    ValueCase{"Flaga&&TRUE", ekdtBoolean, "True"},
    ValueCase{"Dzien+1", ekdtDateTime, "{2012-03-06,00:00:00:000}"},
    ValueCase{"\"tekst\"", ekdtString, "tekst"},
    ValueCase{"{2012-03-05}", ekdtDateTime, "{2012-03-05}"},
    ValueCase{"123456789012345678", ekdtNumber, "123456789012345678"},
    ValueCase{"truE", ekdtBoolean, "True"}));

// Letters name the datasets by their place in dataSets(): A is Workers and B is DAdr, and the
// dataset's own name works as well, in any case, with a dot or a colon before the field. The
// cursor starts on the first row, so A.KWOTA*2 is 10.5*2 = 21. A.(0) picks a column by an index
// counted from zero. EOF(B) is True at once because DAdr has no rows.
INSTANTIATE_TEST_SUITE_P(Fields, RtfLanguageValues, ::testing::Values(
    ValueCase{"A.KWOTA*2", ekdtNumber, "21"},
    ValueCase{"Workers.KWOTA+1", ekdtNumber, "11.5"},
    ValueCase{"workers:ilosc+1", ekdtNumber, "4"},
    ValueCase{"A.STAWKA+0", ekdtNumber, "1234.5678"},
    ValueCase{"A.AKTYWNY&&TRUE", ekdtBoolean, "True"},
    ValueCase{"A.DATA+1", ekdtDateTime, "{2012-02-01,00:00:00:000}"},
    ValueCase{"A.(0)", ekdtString, "Nowak"},
    ValueCase{"A.NAZWISKO+\"!\"", ekdtString, "Nowak!"},
    ValueCase{"EOF(A)", ekdtBoolean, "False"},
    ValueCase{"BOF(Workers)", ekdtBoolean, "True"},
    ValueCase{"EOF(B)", ekdtBoolean, "True"}));

// Text positions count from 1, so MID("abcdef",3) starts at "c"; a start of 0 gives nothing from
// MID without a length, yet SUBSTR with a length of 2 gives "ab". The width in STR only pads and
// never cuts a number: STR(12345,2) keeps five digits. STR turns 2.5 into "2", while ROUND gives
// 3. A FORMATFLOAT mask is written with a dot and a comma whatever the locale, and the separators
// in the result come from the format settings. IIF takes the type of the branch it chose.
INSTANTIATE_TEST_SUITE_P(TextFunctions, RtfLanguageValues, ::testing::Values(
    ValueCase{"MID(\"abcdef\",3)", ekdtString, "cdef"},
    ValueCase{"MID(\"abcdef\",0)", ekdtString, ""},
    ValueCase{"MID(\"abcdef\",7)", ekdtString, ""},
    ValueCase{"SUBSTR(\"abcdef\",0,2)", ekdtString, "ab"},
    ValueCase{"COPY(\"abcdef\",5,10)", ekdtString, "ef"},
    ValueCase{"COPY(\"abcdef\",2,-1)", ekdtString, ""},
    ValueCase{"POS(\"b\",\"abc\")", ekdtNumber, "2"},
    ValueCase{"POS(\"B\",\"abc\")", ekdtNumber, "0"},
    ValueCase{"POS(\"\",\"abc\")", ekdtNumber, "0"},
    ValueCase{"STR(3.14159)", ekdtString, "3.14159"},
    ValueCase{"STR(3.7,5)", ekdtString, "    4"},
    ValueCase{"STR(3.14159,8,2)", ekdtString, "    3.14"},
    ValueCase{"STR(3.14159,0,2)", ekdtString, "3.14"},
    ValueCase{"STR(12345,2)", ekdtString, "12345"},
    ValueCase{"STR(2.5,1)", ekdtString, "2"},
    ValueCase{"VAL(\"abc\")", ekdtNumber, "0"},
    ValueCase{"VAL(\"12,5\")", ekdtNumber, "12.5"},
    ValueCase{"VAL(\"12.5\")", ekdtNumber, "12.5"},
    ValueCase{"VAL(\" -2e3\")", ekdtNumber, "-2000"},
    ValueCase{"TRIM(\"  ab  \")", ekdtString, "ab"},
    ValueCase{"UPPER(\"zażółć\")", ekdtString, "ZAŻÓŁĆ"},
    ValueCase{"LOWER(\"ŁÓDŹ\")", ekdtString, "łódź"},
    ValueCase{"FORMATFLOAT(\"0.00\",3.14159)", ekdtString, "3,14"},
    ValueCase{"FORMATFLOAT(\"#,##0.00\",1234567.891)", ekdtString, "1\u00a0234\u00a0567,89"},
    ValueCase{"FORMATFLOAT(\"0.00;(0.00)\",-2.5)", ekdtString, "(2,50)"},
    ValueCase{"FORMATFLOAT(\"0.00E+00\",1234)", ekdtString, "1,23E+03"},
    ValueCase{"IIF(1>0,\"plus\",\"minus\")", ekdtString, "plus"},
    ValueCase{"IIF(1<0,\"plus\",\"minus\")", ekdtString, "minus"},
    ValueCase{"IIF(TRUE,IIF(FALSE,\"a\",\"b\"),\"c\")", ekdtString, "b"},
    ValueCase{"IIF(FALSE,\"a\",IIF(TRUE,1+1,2))", ekdtNumber, "2"}));

// ROUND takes halves away from zero, and negative digits round to the left of the point: 1250 with
// -2 is 12.5 hundreds, so 1300. The 1.005 cases matter because the nearest double lies just below
// 1.005, and naive rounding would give 1. INT cuts toward zero and FRAC keeps the sign. The square
// root of 2 at 15 digits is 1.41421356237310, and its last zero is dropped.
INSTANTIATE_TEST_SUITE_P(NumberFunctions, RtfLanguageValues, ::testing::Values(
    ValueCase{"ROUND(2.5)", ekdtNumber, "3"},
    ValueCase{"ROUND(-2.5)", ekdtNumber, "-3"},
    ValueCase{"ROUND(2.4999)", ekdtNumber, "2"},
    ValueCase{"ROUND(1234.5678,2)", ekdtNumber, "1234.57"},
    ValueCase{"ROUND(1250,-2)", ekdtNumber, "1300"},
    ValueCase{"ROUND(1.005,2)", ekdtNumber, "1.01"},
    ValueCase{"ROUND(-1.005,2)", ekdtNumber, "-1.01"},
    ValueCase{"ROUND(123456789.125,2)", ekdtNumber, "123456789.13"},
    ValueCase{"ROUND(98765432109.5)", ekdtNumber, "98765432110"},
    ValueCase{"INT(-2.7)", ekdtNumber, "-2"},
    ValueCase{"FRAC(-2.7)", ekdtNumber, "-0.7"},
    ValueCase{"POWER(2,10)", ekdtNumber, "1024"},
    ValueCase{"POWER(2,0.5)", ekdtNumber, "1.4142135623731"},
    ValueCase{"POWER(0,2)", ekdtNumber, "0"},
    ValueCase{"POWER(5,0)", ekdtNumber, "1"},
    ValueCase{"INTPOWER(2,-2)", ekdtNumber, "0.25"},
    ValueCase{"INTPOWER(3,3)", ekdtNumber, "27"}));

// SYEAR, SMONTH and SDAY give text padded with zeros ("03"), while YEAR, MONTH and DAY give plain
// numbers (3). Fractions of a day are times, so +0.5 is noon and +0.75 is 18:00. DATETIMETOSTR
// leaves out a midnight time. STRTOTIME has no date to work with and puts its time on day zero,
// 1899-12-30.
INSTANTIATE_TEST_SUITE_P(DateFunctions, RtfLanguageValues, ::testing::Values(
    ValueCase{"DTOS({2012-03-05})", ekdtString, "20120305"},
    ValueCase{"SYEAR({2012-03-05})", ekdtString, "2012"},
    ValueCase{"SMONTH({2012-03-05})", ekdtString, "03"},
    ValueCase{"SDAY({2012-03-05})", ekdtString, "05"},
    ValueCase{"YEAR({2012-03-05})", ekdtNumber, "2012"},
    ValueCase{"MONTH({2012-03-05})", ekdtNumber, "3"},
    ValueCase{"DAY({2012-03-05})", ekdtNumber, "5"},
    ValueCase{"DATETOSTR({2012-03-05})", ekdtString, "2012-03-05"},
    ValueCase{"DATETIMETOSTR({2012-03-05}+0.5)", ekdtString, "2012-03-05 12:00:00"},
    ValueCase{"DATETIMETOSTR({2012-03-05})", ekdtString, "2012-03-05"},
    ValueCase{"TIMETOSTR({2012-03-05}+0.75)", ekdtString, "18:00:00"},
    ValueCase{"STOD(\"20120305\")", ekdtDateTime, "{2012-03-05}"},
    ValueCase{"STRTODATE(\"2012-03-05\")", ekdtDateTime, "{2012-03-05}"},
    ValueCase{"STRTODATETIME(\"2012-03-05 13:45:10\")", ekdtDateTime, "{2012-03-05,13:45:10:000}"},
    ValueCase{"STRTOTIME(\"13:45\")", ekdtDateTime, "{1899-12-30,13:45:00:000}"},
    ValueCase{"DTOS(STOD(\"20120305\"))", ekdtString, "20120305"}));

class RtfLanguageErrors : public RtfFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RtfLanguageErrors, GivesExactMessage)
{
    // When an expression unexpectedly succeeds, errorOf returns "no error: " with the value, so
    // the case fails and shows what was computed.
    EXPECT_EQ(errorOf(QString::fromUtf8(GetParam().expression)), QString::fromUtf8(GetParam().message));
}

// Bez has no type tag and KOD is a BCD column, and both count as operands of unknown type. Which
// message they raise depends on the operator: A.KOD+1 says unknown, A.KOD=1 says mismatch, and <>
// between two unknown operands says unknown again. MID, COPY and SUBSTR share messages that name
// all three. A number can pass the type check and still fail later, as 2.5 does where an integer
// is needed. STOD checks the length first, then the digits, then the calendar: seven characters,
// "ab" as a month and month 13 give three different messages.
INSTANTIATE_TEST_SUITE_P(Types, RtfLanguageErrors, ::testing::Values(
    ErrorCase{"1=\"1\"", "Operator/operand type mismatch. Operation \"=\", expression 1=\"1\""},
    ErrorCase{"\"ab\"-\"a\"", "Operator/operand type mismatch. Operation \"-\", expression \"ab\"-\"a\""},
    ErrorCase{"TRUE&&1", "Operator/operand type mismatch. Operation \"&&\", expression TRUE&&1"},
    ErrorCase{"1||TRUE", "Operator/operand type mismatch. Operation \"||\", expression 1||TRUE"},
    ErrorCase{"!1", "Operator/operand type mismatch. Operation not \"!\", expression !1"},
    ErrorCase{"-\"a\"", "Operator/operand type mismatch. Operation unary \"-\", expression -\"a\""},
    ErrorCase{"\"a\"*2", "Operator/operand type mismatch. Operation \"*\", expression \"a\"*2"},
    ErrorCase{"{2012-01-01}<1", "Operator/operand type mismatch. Operation \"<\", expression {2012-01-01}<1"},
    ErrorCase{"Bez+1", "Operand type unknown. Operation \"+\", expression Bez+1"},
    ErrorCase{"A.KOD+1", "Operand type unknown. Operation \"+\", expression A.KOD+1"},
    ErrorCase{"A.KOD=1", "Operator/operand type mismatch. Operation \"=\", expression A.KOD=1"},
    ErrorCase{"A.KOD<>A.KOD", "Operand type unknown. Operation \"not equal\", expression A.KOD<>A.KOD"},
    ErrorCase{"7/0", "Division by zero. Operation \"/\", expression 7/0"},
    ErrorCase{"7%0", "Division by zero. Operation \"%\", expression 7%0"},
    ErrorCase{"TRIM(1)", "Operand of string type expected. Function \"TRIM\", expression TRIM(1)"},
    ErrorCase{"UPPER(A.KOD)", "Operand of string type expected. Function \"UPPER\", expression UPPER(A.KOD)"},
    ErrorCase{"MID(1,1)", "First operand of string type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression MID(1,1)"},
    ErrorCase{"MID(\"a\",\"1\")", "Second operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression MID(\"a\",\"1\")"},
    ErrorCase{"COPY(\"a\",1,TRUE)", "Third operand of numeric type expected in functions \"MID\", \"COPY\", \"SUBSTR\", expression COPY(\"a\",1,TRUE)"},
    ErrorCase{"MID(\"abcdef\",2.5)", "'2.5' is not a valid integer value"},
    ErrorCase{"POS(1,\"a\")", "First operand of string type expected in function \"POS\", expression POS(1,\"a\")"},
    ErrorCase{"POS(\"a\",1)", "Second operand of string type expected in functions \"POS\", expression POS(\"a\",1)"},
    ErrorCase{"STR(\"1\")", "First operand of numeric type expected in function \"STR\", expression STR(\"1\")"},
    ErrorCase{"STR(1,\"5\")", "Second operand of numeric type expected in functions \"STR\", expression STR(1,\"5\")"},
    ErrorCase{"VAL(1)", "Operand of string type expected. Function \"VAL\", expression VAL(1)"},
    ErrorCase{"FORMATFLOAT(1,1)", "First operand of string type expected in function \"FLOATFORMAT\", expression FORMATFLOAT(1,1)"},
    ErrorCase{"FORMATFLOAT(\"0\",\"1\")", "Second operand of numeric type expected in functions \"FLOATFORMAT\", expression FORMATFLOAT(\"0\",\"1\")"},
    ErrorCase{"INT(\"1\")", "Operand of numeric type expected. Function \"INT\", expression INT(\"1\")"},
    ErrorCase{"FRAC(TRUE)", "Operand of numeric type expected. Function \"FRAC\", expression FRAC(TRUE)"},
    ErrorCase{"ROUND(\"1\")", "First operand of numeric type expected in function \"ROUND\", expression ROUND(\"1\")"},
    ErrorCase{"ROUND(1,\"2\")", "Second operand of numeric type expected in functions \"ROUND\", expression ROUND(1,\"2\")"},
    ErrorCase{"POWER(\"2\",2)", "First operand of numeric type expected in function \"POWER\", expression POWER(\"2\",2)"},
    ErrorCase{"INTPOWER(2,\"2\")", "Second operand of integer numeric type expected in functions \"INTPOWER\", expression INTPOWER(2,\"2\")"},
    ErrorCase{"INTPOWER(2,1.5)", "'1.5' is not a valid integer value"},
    ErrorCase{"YEAR(1)", "Operand of date/time type expected. Function \"YEAR\", expression YEAR(1)"},
    ErrorCase{"DTOS(\"x\")", "Operand of date/time type expected. Function \"DTOS\", expression DTOS(\"x\")"},
    ErrorCase{"STRTODATE(1)", "Operand of string type expected. Function \"STRTODATE\", expression STRTODATE(1)"},
    ErrorCase{"STRTODATE(\"05.03.2012\")", "'05.03.2012' is not a valid date"},
    ErrorCase{"STOD(\"2012035\")", "Operand of string type YYYYMMDD expected. Function \"STOD\", expression STOD(\"2012035\")"},
    ErrorCase{"STOD(\"20121305\")", "Invalid argument to date encode"},
    ErrorCase{"STOD(\"2012ab05\")", "'ab' is not a valid integer value"},
    ErrorCase{"IIF(1,\"a\",\"b\")", "First operand of boolean type expected in function \"IIF\", expression IIF(1,\"a\",\"b\")"},
    ErrorCase{"IIF(A.KOD,\"a\",\"b\")", "First operand of boolean type expected in function \"IIF\", expression IIF(A.KOD,\"a\",\"b\")"}));

// 10 to the power 5000 and the product 1E8000 exceed even an 80-bit extended, which ends near
// 1.2E4932. The root of -8 has no real value and is reported as invalid, while 0 to the power -1
// is reported as an overflow, not as a division by zero.
INSTANTIATE_TEST_SUITE_P(NumberRange, RtfLanguageErrors, ::testing::Values(
    // a result that cannot be held as a number is an error, never stored as text
    ErrorCase{"INTPOWER(10,5000)", "Floating point overflow"},
    ErrorCase{"1E4000*1E4000", "Floating point overflow"},
    ErrorCase{"POWER(-8,0.5)", "Invalid floating point operation"},
    ErrorCase{"INTPOWER(0,-1)", "Floating point overflow"}));

// Neither := nor SET creates a variable; only an existing one can be assigned. The left side is
// judged by kind: a literal gives "variable identifier expected" and a field gives "variable
// expected". With two datasets only A and B are valid letters, so EOF(Z) reports a missing alias,
// but Z.KWOTA reports a missing field. Workers has seven columns, numbered 0 to 6, so (9) is out
// of range.
INSTANTIATE_TEST_SUITE_P(VariablesAndDataSets, RtfLanguageErrors, ::testing::Values(
    ErrorCase{"x:=5", "Set variable: report variable not found: x"},
    ErrorCase{"brak+1", "Get variable: report variable not found: brak"},
    ErrorCase{"5:=Kwota", "Illegal expression: 5:=Kwota - variable identifier expected as a left argument of operation \":=\""},
    ErrorCase{"A.KWOTA:=1", "Illegal expression: A.KWOTA:=1 - variable expected as a left argument of operation \":=\""},
    ErrorCase{"Kwota:=A.KOD", "Right argument type unknown. Operation \":=\", expression Kwota:=A.KOD"},
    ErrorCase{"SET(\"x\",5)", "Illegal function use: SET(\"x\",5) - variable identifier expected as a first argument of function \"SET\""},
    ErrorCase{"SET(A.KWOTA,5)", "Illegal function use: SET(A.KWOTA,5) - variable expected as a first argument of function \"SET\""},
    ErrorCase{"SET(Kwota,A.KOD)", "Operand type unknown. Function \"SET\", expression SET(Kwota,A.KOD)"},
    ErrorCase{"SET(Kwota,Bez)", "Operand type unknown. Function \"SET\", expression SET(Kwota,Bez)"},
    ErrorCase{"EOF(Z)", "Illegal function use: EOF(Z) - dataset alias not found: Z"},
    ErrorCase{"NEXT(Nieznany)", "Illegal function use: NEXT(Nieznany) - dataset alias not found: Nieznany"},
    ErrorCase{"EOF(\"A\")", "Illegal function use: EOF(\"A\") - dataset identifier expected as a first argument of function \"EOF\""},
    ErrorCase{"BOF(A.KWOTA)", "Illegal function use: BOF(A.KWOTA) - dataset identifier expected as argument of function \"BOF\""},
    ErrorCase{"A.NIEMA+1", "Illegal function use: A.NIEMA+1 - dataset field NIEMA not found"},
    ErrorCase{"A.(9)+1", "Illegal function use: A.(9)+1 - dataset field (9) not found"},
    ErrorCase{"Z.KWOTA+1", "Illegal function use: Z.KWOTA+1 - dataset field KWOTA not found"},
    ErrorCase{"SUM(brak,suma)", "Illegal function use: SUM(brak,suma) - report variable brak not found"},
    ErrorCase{"VAR(\"x\")", "Illegal function use: VAR(\"x\") - VAR function may be used only with variable identifiers"}));

// A space is accepted after an operator but not before it, so "1 + 2" fails while "1+ 2" works in
// the Operators table. Likewise "<=-1" is refused and needs the space of "<= -1". TRUE is
// recognised as a prefix, which makes a name such as truename unusable. Brackets around a single
// operand are an error because they hold no operation. FNUM, a format function, may not be nested
// in another expression.
INSTANTIATE_TEST_SUITE_P(Syntax, RtfLanguageErrors, ::testing::Values(
    ErrorCase{"1 + 2", "Cannot process an expression: 1 + 2 error after 1 operation expected"},
    ErrorCase{"a<=-1", "Cannot process an expression: a<=-1 error after a \"-\" not expected"},
    ErrorCase{"truename", "Cannot process an expression: truename error after TRUE operation expected"},
    ErrorCase{"(Kwota)", "Operation or function name missed in expression: (Kwota), operand: Kwota"},
    ErrorCase{"(Kwota", "Cannot process an expression: (Kwota \")\" expected"},
    ErrorCase{"Kwota)", "Cannot process an expression: Kwota) - number of \")\" is more than number of \"(\" brackets"},
    ErrorCase{"Kwota+", "Unexpected end of expression: Kwota+"},
    ErrorCase{"((1+2)", "Cannot process an expression: ((1+2) \")\" expected"},
    ErrorCase{"1+2)", "Cannot process an expression: 1+2) - number of \")\" is more than number of \"(\" brackets"},
    ErrorCase{"1+*2", "Cannot process an expression: 1+*2 error after 1 \"*\" not expected"},
    ErrorCase{"1&2", "Cannot process an expression: 1&2 error after 1"},
    ErrorCase{"\"abc", "Cannot process an expression: \"abc"},
    ErrorCase{"TRIM(\"abc)", "Cannot process an expression: TRIM(\"abc)"},
    ErrorCase{"TRIM(\"abc\"", "Cannot process an expression: TRIM(\"abc\""},
    ErrorCase{"FOO(1)", "Function not found: FOO(1)"},
    ErrorCase{"1+FOO(1)", "Function not found: FOO(1)"},
    ErrorCase{"MID(\"a\")", "Illegal function use: MID(\"a\") - number of arguments is less than minimum required"},
    ErrorCase{"NOW(1)", "Illegal function use: NOW(1) - number of arguments is more than maximum allowed"},
    ErrorCase{"IIF(TRUE,1)", "Illegal function use: IIF(TRUE,1) - number of arguments is less than minimum required"},
    ErrorCase{"TRIM(FNUM(Kwota,2))", "Illegal function use: expression FNUM(Kwota,2) has format function FNUM, which is not allowed within another expression"},
    ErrorCase{"TRIM(,)", "Illegal function use: TRIM(,) - number of arguments is more than maximum allowed"},
    ErrorCase{"MID(,1)", "Cannot use empty string as argument for another expression"},
    ErrorCase{"MID(<,1)", "Cannot use < as argument for another expression"},
    ErrorCase{"", "Cannot process an expression: "},
    ErrorCase{"*", "Cannot process an expression: *"}));

TEST_F(RtfFixture, AssignmentWritesTheVariableWithTheValuesType)
{
    // An assignment yields no value of its own, hence the unknown type.
    EXPECT_EQ(eval("Kwota:=\"tekst\"").type, ekdtUnknown);
    // Index 0 is Kwota because SetUp creates it first; creating another variable before it would
    // break these checks. A line holds "name=value", and the type lives in the line's tag.
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("Kwota=tekst"));
    EXPECT_EQ(report.VarList().Tag(0), ekdtString);
    eval("SET(kwota,2*3)");
    // The variable is found without regard to case, but its line takes the spelling used in the
    // assignment, so it now reads "kwota".
    EXPECT_EQ(report.VarList().Strings(0), QStringLiteral("kwota=6"));
    EXPECT_EQ(report.VarList().Tag(0), ekdtNumber);
    eval("SET(Imie,{2012-03-05})");
    // Storing a date through SET writes the full form with the time, although the same literal
    // evaluated alone stays {2012-03-05}.
    EXPECT_EQ(report.VarByName("Imie").ValueText(), QStringLiteral("{2012-03-05,00:00:00:000}"));
    EXPECT_EQ(report.VarByName("Imie").DataType(), ekdtDateTime);
}

TEST_F(RtfFixture, VarDeclaresOnlyMissingVariablesAsEmptyText)
{
    // Kwota already exists with the value 12.5, so VAR must leave it alone; clearing it here would
    // wipe values set before the template runs.
    eval("VAR(Nowa,Kwota)");
    EXPECT_EQ(report.VarByName("Nowa").DataType(), ekdtString);
    EXPECT_EQ(report.VarByName("Nowa").ValueText(), QString());
    EXPECT_EQ(report.VarByName("Kwota").ValueText(), QStringLiteral("12.5"));
}

TEST_F(RtfFixture, DataSetFunctionsMoveTheDataSetThatLaterFieldsSee)
{
    // Each eval compiles its own expression, but all of them work on the same dataset objects, so
    // the cursor position carries over from one call to the next.
    eval("NEXT(A)");
    EXPECT_EQ(eval("A.NAZWISKO").text, QStringLiteral("Łukasz"));
    // Moving by the name Workers and reading through A proves that both reach the same cursor. The
    // last row holds 4.0, which is written as "4".
    eval("LAST(Workers)");
    EXPECT_EQ(eval("A.KWOTA").text, QStringLiteral("4"));
    // Stepping on from the last row is what sets EOF; standing on the last row is not yet the end.
    eval("NEXT(A)");
    EXPECT_EQ(eval("EOF(A)").text, QStringLiteral("True"));
    eval("FIRST(A)");
    // On the first row PRIOR has nowhere to go, and BOF reads True afterwards.
    eval("PRIOR(A)");
    EXPECT_EQ(eval("BOF(A)").text, QStringLiteral("True"));
}

TEST_F(RtfFixture, RunningTotalsRestartOutsideBlocksUnlessNoReset)
{
    // SUM gives no value itself; it creates the variable named in its second argument when that is
    // missing, and the total is read from there.
    EXPECT_EQ(eval("SUM(A.KWOTA,suma)").type, ekdtUnknown);
    EXPECT_EQ(eval("suma").text, QStringLiteral("10.5"));
    eval("SUM(A.KWOTA,suma)");
    EXPECT_EQ(eval("suma").text, QStringLiteral("10.5"));   // restarted: outside every block

    for (int i = 0; i < 4; ++i) {   // the last pass is at the end of the data and adds nothing
        // The reset word is accepted in either case, and each of the three totals writes to its
        // own variable, so they can share one pass over the rows.
        eval("SUM(A.KWOTA,razem,noreset)");
        eval("CTS(A.NAZWISKO,niepuste,NORESET)");
        eval("CTN(A.ILOSC,niezerowe,NORESET)");
        eval("NEXT(A)");
    }
    // The three rows add up to 10.5 + 0.25 + 4 = 14.75; a fourth addition at the end of the data
    // would show up here.
    EXPECT_EQ(eval("razem").text, QStringLiteral("14.75"));
    // CTS skips blank text: Nowak and Łukasz count, the name made of one space does not.
    EXPECT_EQ(eval("niepuste").text, QStringLiteral("2"));
    // CTN skips zeros: of 3, 0 and 5 only two count.
    EXPECT_EQ(eval("niezerowe").text, QStringLiteral("2"));
    // The source here is a variable, not a field, so the dataset standing at its end does not stop
    // the addition: 12.5 is added twice and gives 25.
    eval("SUM(Kwota,zmienna,NORESET)");
    eval("SUM(Kwota,zmienna,NORESET)");
    EXPECT_EQ(eval("zmienna").text, QStringLiteral("25"));
}

TEST_F(RtfFixture, IifRunsOnlyTheChosenBranch)
{
    TRepUDFList functions;
    int calls = 0;
    // The two zeros are the least and the greatest number of arguments. With
    // udfrTRepReportVariable the handler returns its value by filling result.variable, and the
    // counter shows whether it ran.
    functions.Add(QStringLiteral("Licznik"), 0, 0, udfrTRepReportVariable,
                  [&calls](TRepBaseReport*, const TRepUDFArgs&, int, TRepUDFResult& result) {
                      ++calls;
                      result.variable->SetAsString(QStringLiteral("wywołana"));
                  });
    report.SetUDFList(&functions);
    EXPECT_EQ(eval("IIF(1>0,\"plus\",Licznik())").text, QStringLiteral("plus"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(eval("IIF(1<0,Licznik(),\"minus\")").text, QStringLiteral("minus"));
    EXPECT_EQ(calls, 0);
    // The exact count of 1 also shows that the chosen branch is not evaluated twice, which would
    // matter for functions with side effects.
    EXPECT_EQ(eval("IIF(1<0,\"plus\",Licznik())").text, QStringLiteral("wywołana"));
    EXPECT_EQ(calls, 1);
    // a skipped branch still declares its variables
    eval("IIF(TRUE,1,VAR(zadeklarowana))");
    EXPECT_GT(report.GetVarNumber("zadeklarowana"), 0);
}

TEST_F(RtfFixture, DeclaringStepAloneCreatesVariablesAndTotalsWithoutRunning)
{
    TRepUDFList functions;
    int calls = 0;
    functions.Add(QStringLiteral("Licznik"), 0, 1, udfrTRepReportVariable,
                  [&calls](TRepBaseReport*, const TRepUDFArgs&, int, TRepUDFResult&) { ++calls; });
    report.SetUDFList(&functions);
    // This test compiles the program itself instead of calling eval, so it must hand over the
    // datasets first for A to be resolved.
    report.SetRunDataSets(dataSets());
    // The starting value 5 makes the reset visible: a total that was left untouched would still
    // read 5.
    report.CreateVar(QStringLiteral("stara"), 5.0);
    // The plus signs only hold three calls in one expression. SUM yields no typed value, so this
    // program is meant for the declaring step and is not run here.
    const auto program = rep::CompileExpressionProgram(
        report, QStringLiteral("Licznik(VAR(nowa))+SUM(A.KWOTA,stara)+CTN(A.KWOTA,stala,NORESET)"));
    program->Declare();
    EXPECT_EQ(calls, 0);
    // VAR stands inside the argument of a function that was never called, so declaring must reach
    // into nested calls.
    EXPECT_EQ(report.VarByName("nowa").DataType(), ekdtString);
    // Without NORESET an existing total is set back to 0 at declaration; with NORESET, as for
    // stala, a missing one is created at 0.
    EXPECT_EQ(report.VarByName("stara").ValueText(), QStringLiteral("0"));
    EXPECT_EQ(report.VarByName("stala").ValueText(), QStringLiteral("0"));
}

TEST_F(RtfFixture, TemplateFunctionsGetTheirArgumentsAndOverrideBuiltins)
{
    TRepUDFList functions;
    functions.Add(QStringLiteral("addDays"), 2, 2, udfrTRepReportVariable,
                  [](TRepBaseReport* sender, const TRepUDFArgs& args, int count, TRepUDFResult& result) {
                      // ASSERT_EQ returns from the enclosing function on failure, so it needs a
                      // lambda without a result, and it leaves only the handler, not the test.
                      ASSERT_EQ(count, 2);
                      TRepReportVariable date(sender);
                      date.SetLocal(true);
                      // The first argument may be a dataset field (A.DATA) or a report variable
                      // (Dzien); copying it with its type into one variable lets the handler read
                      // both in the same way.
                      rep::CopyArgTyped(*sender, args[0], date);
                      result.variable->SetAsDate(date.AsDateTime() + args[1].variable->AsFloat());
                  });
    // The name matches the built-in TRIM regardless of case. The handler returns a fixed word, so
    // a result of "x" would reveal that the built-in ran instead.
    functions.Add(QStringLiteral("Trim"), 1, 1, udfrTRepReportVariable,
                  [](TRepBaseReport*, const TRepUDFArgs&, int, TRepUDFResult& result) {
                      result.variable->SetAsString(QStringLiteral("własna"));
                  });
    // udfrNil marks a function without a result, so its value has the unknown type and using it as
    // an operand of + fails.
    functions.Add(QStringLiteral("Pusta"), 0, 0, udfrNil, {});
    report.SetUDFList(&functions);
    // The date 2012-01-31 plus two days is 2012-02-02. SetAsDate stores the short form, so no time
    // part follows, unlike in A.DATA+1.
    EXPECT_EQ(eval("ADDDAYS(A.DATA,2)").text, QStringLiteral("{2012-02-02}"));
    EXPECT_EQ(eval("addDays(Dzien,1)").text, QStringLiteral("{2012-03-06}"));
    EXPECT_EQ(eval("TRIM(\"x\")").text, QStringLiteral("własna"));
    EXPECT_EQ(eval("Pusta()").type, ekdtUnknown);
    EXPECT_EQ(errorOf("addDays(brak,1)"), QStringLiteral("Illegal function use: addDays(brak,1) - report variable brak not found"));
    // Added functions go through the same check of the argument count as the built-in ones, using
    // the limits given to Add.
    EXPECT_EQ(errorOf("addDays(1)"), QStringLiteral("Illegal function use: addDays(1) - number of arguments is less than minimum required"));
    EXPECT_EQ(errorOf("Pusta()+1"), QStringLiteral("Operand type unknown. Operation \"+\", expression Pusta()+1"));
}

TEST_F(RtfFixture, NowDateAndTimeTakeNoArguments)
{
    const rep::TRepValue now = eval("NOW()");
    EXPECT_EQ(now.type, ekdtDateTime);
    // The clock changes between runs, so only the shape is checked: {yyyy-mm-dd,hh:mm:ss:zzz} is
    // 10 characters of date, 12 of time, a comma and two braces, 25 in all.
    EXPECT_EQ(now.text.size(), 25);
    EXPECT_TRUE(eval("DATE()").text.endsWith(QStringLiteral(",00:00:00:000}")));
    EXPECT_TRUE(eval("TIME()").text.startsWith(QStringLiteral("{1899-12-30,")));
}

TEST_F(RtfFixture, NumbersFollowTheLocaleWhenReadAsText)
{
    // RepFormat is shared by all reports in the process; the fixture saves it in SetUp and puts it
    // back in TearDown, so the change does not leak into other tests.
    RepFormat().decimalSeparator = QLatin1Char('.');
    // With a dot as the separator, "12,5" is no longer a number, and VAL answers 0 rather than
    // raising an error.
    EXPECT_EQ(eval("VAL(\"12,5\")").text, QStringLiteral("0"));
    EXPECT_EQ(eval("VAL(\"12.5\")").text, QStringLiteral("12.5"));
    EXPECT_EQ(eval("FORMATFLOAT(\"0.00\",3.14159)").text, QStringLiteral("3.14"));
}

// Long and deep input ends with a value or a clear message, never a crash or a hang.
TEST_F(RtfFixture, LongAndDeepExpressionsEndWithAMessage)
{
    const QString longText = QString(10000, QLatin1Char('x'));
    EXPECT_EQ(eval(QLatin1Char('"') + longText + QStringLiteral("\"+\"y\"")).text, longText + QLatin1Char('y'));

    QString sum = QStringLiteral("1");
    while (sum.size() < 10000)
        sum += QStringLiteral("+1");
    // Every + wraps the result so far as an argument, so a flat chain of 5000 additions counts as
    // 5000 nested calls.
    EXPECT_TRUE(errorOf(sum).endsWith(QStringLiteral(" - calls nested deeper than 256 levels")));

    QString brackets = QString(10000, QLatin1Char('(')) + QLatin1Char('1') + QString(10000, QLatin1Char(')'));
    // Brackets have a limit and a message of their own, apart from the one for calls.
    EXPECT_TRUE(errorOf(brackets).endsWith(QStringLiteral(" - brackets nested deeper than 256 levels")));

    QString calls = QStringLiteral("\"a\"");
    for (int i = 0; i < 10000; ++i)
        calls = QStringLiteral("TRIM(") + calls + QLatin1Char(')');
    EXPECT_TRUE(errorOf(calls).endsWith(QStringLiteral(" - calls nested deeper than 256 levels")));

    const QString nots = QString(10000, QLatin1Char('!')) + QStringLiteral("TRUE");
    // Each ! counts as one call, so a row of them meets the same limit as nested functions.
    EXPECT_TRUE(errorOf(nots).endsWith(QStringLiteral(" - calls nested deeper than 256 levels")));

    // wide numbers and fields are written whole, a field wider than 255 is cut to 255
    const QString wide = eval(QStringLiteral("STR(1E300,0,2)")).text;
    // 1E300 has 301 digits before the point, and ".00" adds three. The cut at 255 applies to the
    // requested width, not to the digits of the number.
    EXPECT_EQ(wide.size(), 304);
    EXPECT_TRUE(wide.startsWith(QStringLiteral("10000000000000000")) && wide.endsWith(QStringLiteral(".00")));
    EXPECT_EQ(eval(QStringLiteral("STR(1,100000)")).text.size(), 255);

    const QString unbalanced = QString(10000, QLatin1Char('(')) + QLatin1Char('1');
    // Both the missing brackets and the depth could be reported first, so the test asks only for
    // some error.
    EXPECT_FALSE(errorOf(unbalanced).startsWith(QStringLiteral("no error")));

    // nesting within the limit works
    QString deep = QStringLiteral("1");
    // Every round adds one bracket and one addition, 200 of each, which stays under 256 on both
    // counts; the value is 1 plus 200 ones, so 201.
    for (int i = 0; i < 200; ++i)
        deep = QStringLiteral("(") + deep + QStringLiteral("+1)");
    EXPECT_EQ(eval(deep).text, QStringLiteral("201"));
}
