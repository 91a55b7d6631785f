// Reading expressions: tokens, the rewriting into SYS_ calls, argument lists, format functions and
// function calls, with the oddities that stored templates rely on pinned.

#include "RtfFixture.h"
#include "rtf/RepParser.h"
#include "rtf/RepUDF.h"

#include <gtest/gtest.h>

namespace {

// Exercises the expression side of the rep parser, from reading one token to resolving a function
// call. Two tables of cases drive the parameterised suites, one for ReadOperand and one for
// TranslateExpression, and the plain tests after them cover operand lists, argument splitting,
// format functions, function lookup and quoting. Parser results come back through reference
// arguments as well as return values, so the tests check both, also for input that is refused.
// Exact error messages are compared, so rewording one in the parser breaks a test here.
struct OperandCase {
    const char* text;
    // Decides how a dotted name is read: "A.NAME+1" gives the token A.NAME and class -1 when
    // false, but A:NAME and class -2 when true.
    bool dotAsColon;
    // Expected return value. In the rows with -5 no operand could be read, and there the token is
    // empty and the rest is the whole input.
    int cls;
    const char* token;
    // Text left for the next read, without outer blanks: "  {2012-03-05}+1 " leaves "+1".
    const char* rest;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const OperandCase& c, std::ostream* os) { *os << c.text; }

struct TranslateCase {
    const char* expression;
    bool dotAsColon;
    // Full nested call text. Operands of a binary operator appear right one first, so "a-b-c"
    // becomes SYS_SUB(c,SYS_SUB(b,a)).
    const char* result;
};

void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.expression; }

} // namespace

class RtfReadOperand : public ::testing::TestWithParam<OperandCase> {};

TEST_P(RtfReadOperand, ClassifiesTheFirstToken)
{
    const OperandCase& c = GetParam();
    // The table holds Polish letters and typographic quotes, so the texts have to be decoded as
    // UTF-8 before the parser sees them.
    QString text = QString::fromUtf8(c.text), token, rest;
    EXPECT_EQ(rep::ReadOperand(text, token, c.dotAsColon, rest), c.cls);
    EXPECT_EQ(token, QString::fromUtf8(c.token));
    EXPECT_EQ(rest, QString::fromUtf8(c.rest));
}

// Several rows pin where a token ends. "truename" gives TRUE and leaves "name", as no word
// boundary is needed; "1.5.3" stops at the second point and leaves ".3"; "5." and "1e+" are
// refused whole, not cut back to a shorter number. A blank inside a name is accepted in "Imie
// Nazwisko", but "ab +1", with a blank before an operator, is refused. A bracket inside quotes
// does not close a call, so F(")") is one token.
INSTANTIATE_TEST_SUITE_P(Tokens, RtfReadOperand, ::testing::Values(
    OperandCase{"", false, -5, "", ""},
    OperandCase{")a", false, -5, "", ")a"},
    OperandCase{"  {2012-03-05}+1 ", false, 5, "{2012-03-05}", "+1"},
    OperandCase{"{2012-03-05,10:00:00:000}", false, -5, "", "{2012-03-05,10:00:00:000}"},
    OperandCase{"truename", false, 4, "TRUE", "name"},
    OperandCase{"False", false, 4, "FALSE", ""},
    OperandCase{"5+3", false, 2, "5", "+3"},
    OperandCase{"-5", false, 2, "-5", ""},
    OperandCase{"2e-3", false, 2, "2e-3", ""},
    OperandCase{"1.5.3", false, 2, "1.5", ".3"},
    OperandCase{"5.", false, -5, "", "5."},
    OperandCase{"1e+", false, -5, "", "1e+"},
    OperandCase{"-(1)", false, -13, "", "-(1)"},
    OperandCase{"\"a,b\"+c", false, 3, "\"a,b\"", "+c"},
    OperandCase{"\u201ctekst\u201d", false, 3, "\u201ctekst\u201d", ""},
    OperandCase{"\"unclosed", false, -5, "", "\"unclosed"},
    OperandCase{"Imie Nazwisko", false, 0, "Imie Nazwisko", ""},
    OperandCase{"ab +1", false, -5, "", "ab +1"},
    OperandCase{"zażółć+1", false, 0, "zażółć", "+1"},
    OperandCase{"ROUND(x,2)*3", false, 1, "ROUND(x,2)", "*3"},
    OperandCase{"F(\")\")", false, 1, "F(\")\")", ""},
    OperandCase{"F(1", false, -5, "", "F(1"},
    OperandCase{"A.NAME+1", false, -1, "A.NAME", "+1"},
    OperandCase{"A.NAME+1", true, -2, "A:NAME", "+1"},
    OperandCase{"Workers:Kwota", false, -2, "Workers:Kwota", ""},
    OperandCase{"a:=1", false, 0, "a", ":=1"},
    OperandCase{"A.(3)", true, -2, "A:(3)", ""},
    OperandCase{"A.()", false, -5, "", "A.()"}));

class RtfTranslate : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(RtfTranslate, RewritesIntoCalls)
{
    QString expression = QString::fromUtf8(GetParam().expression);
    EXPECT_EQ(rep::TranslateExpression(expression, GetParam().dotAsColon), QString::fromUtf8(GetParam().result));
}

// The rows fix precedence and grouping. "a+b*2" multiplies first, while && and || share one level
// and group from the left: "a||b&&c" becomes SYS_AND(c,SYS_OR(b,a)). Blanks can matter around a
// minus: "a<= -1" keeps the literal -1, but "a<-1" wraps the 1 in SYS_UMINUS.
INSTANTIATE_TEST_SUITE_P(Operators, RtfTranslate, ::testing::Values(
    TranslateCase{"a+b*2", false, "SYS_ADD(SYS_MULT(2,b),a)"},
    TranslateCase{"x+(a*b+c)*d", false, "SYS_ADD(SYS_MULT(d,SYS_ADD(c,SYS_MULT(b,a))),x)"},
    TranslateCase{"a=b&&c<d", false, "SYS_AND(SYS_LT(d,c),SYS_EQ(b,a))"},
    TranslateCase{"a<b=c", false, "SYS_EQ(c,SYS_LT(b,a))"},
    TranslateCase{"a=>b", false, "SYS_GTEQ(b,a)"},
    TranslateCase{"a-b-c", false, "SYS_SUB(c,SYS_SUB(b,a))"},
    TranslateCase{"a||b&&c", false, "SYS_AND(c,SYS_OR(b,a))"},
    TranslateCase{"!!a", false, "SYS_NOT(SYS_NOT(a))"},
    TranslateCase{"-a*b", false, "SYS_MULT(b,SYS_UMINUS(a))"},
    TranslateCase{"x:=y+1", false, "SYS_LET(SYS_ADD(1,y),x)"},
    TranslateCase{"1+ 2", false, "SYS_ADD(2,1)"},
    TranslateCase{"1+2", false, "SYS_ADD(2,1)"},
    TranslateCase{"a<= -1", false, "SYS_LTEQ(-1,a)"},
    TranslateCase{"a<-1", false, "SYS_LT(SYS_UMINUS(1),a)"},
    TranslateCase{"A.NAME+1", true, "SYS_ADD(1,A:NAME)"},
    TranslateCase{"A.NAME+1", false, "SYS_ADD(1,A.NAME)"},
    TranslateCase{"ROUND(x,2)*3", false, "SYS_MULT(3,ROUND(x,2))"},
    TranslateCase{"a<>b", false, "SYS_NOTEQ(b,a)"},
    TranslateCase{"a!=b", false, "SYS_NOTEQ(b,a)"},
    TranslateCase{"a%b/c", false, "SYS_DIV(c,SYS_PERCENT(b,a))"},
    TranslateCase{"  (a+b)*c  ", false, "SYS_MULT(c,SYS_ADD(b,a))"}));

TEST(RtfExpressionLists, RefuseBooleanOperandsThatAreRequiredButNotAllowedAndBadIndices)
{
    TRepExpression e;
    try {
        e.Add(QStringLiteral("x"), false, 2, true, false, false, 3, 0);
        // Reached only if the call did not throw; without it a missing exception would let the
        // test pass unnoticed.
        FAIL();
    } catch (const ERepException& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("TRepExpression Add  - cannot set AllowBoolArg to false when ReqBoolArg is true"));
    }
    try {
        // Index 0 being invalid also shows that the refused Add above left no operand behind.
        e.GetOperand(0);
        FAIL();
    } catch (const ERepException& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("TRepExpression GetOperand 0 - invalid index of operand"));
    }
    TRepOperationStack s;
    try {
        s.GetOperation(-1);
        FAIL();
    } catch (const ERepException& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("TRepOperationStack GetOperation -1 - invalid index of operation"));
    }
}

TEST(RtfSplitArguments, SplitsAtTopLevelCommasOutsideQuotes)
{
    QStringList list;
    EXPECT_TRUE(rep::SplitArguments(QStringLiteral("a,(b,c),\"d,e\""), list));
    EXPECT_EQ(list, (QStringList{"a", "(b,c)", "\"d,e\""}));
    // Emptied by hand so that each comparison sees only the pieces of its own call.
    list.clear();
    // A surplus closing bracket makes the result false, yet "a" is already in the list, so a
    // caller has to look at the return value and not at the list.
    EXPECT_FALSE(rep::SplitArguments(QStringLiteral("a)"), list));
    EXPECT_EQ(list, QStringList{"a"});
    list.clear();
    EXPECT_FALSE(rep::SplitArguments(QStringLiteral("(a"), list));
    EXPECT_EQ(list, QStringList{"(a"});
    list.clear();
    // Blank text counts as a valid list of no arguments, not as one empty argument.
    EXPECT_TRUE(rep::SplitArguments(QStringLiteral("   "), list));
    EXPECT_TRUE(list.isEmpty());
    // Blanks around an argument are kept, so trimming is left to whoever uses the pieces.
    EXPECT_TRUE(rep::SplitArguments(QStringLiteral(" a , b "), list));
    EXPECT_EQ(list, (QStringList{" a ", " b "}));
}

TEST(RtfFormatFunctions, ParseTheirSpecification)
{
    struct Case {
        const char* text;
        const char* rest;
        int fmtnumber, precision, decimals;
    };
    // 18 and 2 remain where the text sets nothing. A single number means decimals for FNUM, so
    // "FNUM(x,3)" gives 18 and 3, but goes to precision for FIMG, so "FIMG(x,4)" gives 4 and 2. A
    // precision of 0 in "fexp(x,0:4)" ends as 18. Text that is no usable format call keeps
    // fmtnumber 0 and is left unchanged.
    const Case cases[] = {
        {"FNUM(x,12:2)", "x", 3, 12, 2},
        {"FNUM(x,3)", "x", 3, 18, 3},
        {"fexp(x,0:4)", "x", 1, 18, 4},
        {"FCUR(x)", "x", 4, 18, 2},
        {"FIMG(x,4)", "x", 5, 4, 2},
        {"FIMG(x,3:7)", "x", 5, 3, 2},
        {"FIMG(x)", "x", 5, 0, 2},
        {"FBOOL(flag)", "flag", 10, 18, 2},
        {"FNUM()", "FNUM()", 0, 18, 2},
        {"NOFORMAT(x)", "NOFORMAT(x)", 0, 18, 2},
        {"ROUND(x,2)", "ROUND(x,2)", 0, 18, 2},
        {"FNUMR(a+b,1)", "a+b", 8, 18, 1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, because ParseFormatFunction replaces the text with the inner
        // expression.
        QString text = QString::fromUtf8(c.text);
        TRepFieldFormat f;
        rep::ParseFormatFunction(text, f);
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
        EXPECT_EQ(f.fmtnumber, c.fmtnumber) << c.text;
        EXPECT_EQ(f.precision, c.precision) << c.text;
        EXPECT_EQ(f.decimals, c.decimals) << c.text;
    }
    std::int32_t position = 0;
    TRepCommandStream strings(position);
    strings.Create();
    QString text = QStringLiteral("FDTM(x,yyyy)");
    TRepFieldFormat f;
    // With FDTM the pattern is stored in the stream, and precision carries the value by which
    // CommandString finds it again instead of a digit count.
    rep::ParseFormatFunction(text, f, &strings);
    EXPECT_EQ(f.fmtnumber, 9);
    EXPECT_EQ(strings.CommandString(f.precision), QStringLiteral("yyyy"));
}

TEST(RtfFormatFunctions, RefuseBadUse)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FNUM(x,2:)", "Illegal use of format function x - cannot understand argument 2:"},
        {"FNUM(x,:2)", "Illegal use of format function x - cannot understand argument :2"},
        {"FNUM(x,a)", "Illegal use of format function x - cannot understand argument a"},
        {"FDTM(x)", "Illegal format function use: FDTM(x) - number of arguments is less than minimum required"},
        {"FBOOL(x,1)", "Illegal format function use: FBOOL(x,1) - number of arguments is more than maximum allowed"},
        // stored templates rely on this: the whole text is taken as one format call
        {"FNUM(a)+FNUM(b)", "Brackets balance violation in format function FNUM(a)+FNUM(b)"},
        {"FNUM(x,1 2)", "'1 2' is not a valid integer value"},
    };
    for (const auto& [text, message] : cases) {
        QString t = QString::fromUtf8(text);
        TRepFieldFormat f;
        try {
            rep::ParseFormatFunction(t, f);
            // Unlike FAIL, this does not return from the test, so the remaining rows still run.
            ADD_FAILURE() << text;
        } catch (const ERepException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
}

TEST(RtfFunctionCalls, AreFoundAmongTemplateFunctionsFirstThenBuiltins)
{
    TRepUDFList functions;
    functions.Add(QStringLiteral("DatePL"), 1, 2, udfrTRepReportVariable);
    // Shares its name with a builtin on purpose: the same "ROUND(x)" must give id 1 with this list
    // and repfn::ROUND without it.
    functions.Add(QStringLiteral("Round"), 1, 1, udfrTRepReportVariable);
    functions.Add(QStringLiteral("Obraz"), 0, 0, udfrTPicture);
    QStringList args;
    int id = 0;
    // Names match regardless of case, and the id is the position in the list, here 0 for the first
    // function added.
    EXPECT_TRUE(rep::ParseFunctionCall(&functions, QStringLiteral("datepl(a,b)"), args, id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(args, (QStringList{"a", "b"}));
    EXPECT_TRUE(rep::ParseFunctionCall(&functions, QStringLiteral("ROUND(x)"), args, id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(rep::ParseFunctionCall(nullptr, QStringLiteral("ROUND(x)"), args, id));
    EXPECT_EQ(id, repfn::ROUND);
    // Plain brackets are treated as a function of their own with one argument, which is why "(a,
    // b)" further down throws.
    EXPECT_TRUE(rep::ParseFunctionCall(nullptr, QStringLiteral("(a+b)"), args, id));
    EXPECT_EQ(id, repfn::BRACKETS);
    // An unknown name or a name without brackets only returns false; exceptions are kept for calls
    // that are recognised but malformed.
    EXPECT_FALSE(rep::ParseFunctionCall(nullptr, QStringLiteral("NIEMA(x)"), args, id));
    EXPECT_FALSE(rep::ParseFunctionCall(nullptr, QStringLiteral("ROUND"), args, id));
    EXPECT_THROW(rep::ParseFunctionCall(nullptr, QStringLiteral("(a, b)"), args, id), EIllegalFunctionUse);
    try {
        rep::ParseFunctionCall(nullptr, QStringLiteral("ROUND(x))"), args, id);
        FAIL();
    } catch (const EIllegalFunctionUse& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Brackets balance violation in function ROUND(x))"));
    }

    // Numbers 3 and 5 are what FNUM and FIMG produced in the specification table above.
    TRepFieldFormat fnum;
    fnum.fmtnumber = 3;
    TRepFieldFormat fimg;
    fimg.fmtnumber = 5;
    EXPECT_TRUE(rep::FormatAcceptsResult(&functions, 0, fnum));
    // Id 2 is Obraz, which yields a picture: the number format refuses it and the image format
    // takes it. An id means something only together with the list it came from.
    EXPECT_FALSE(rep::FormatAcceptsResult(&functions, 2, fnum));
    EXPECT_TRUE(rep::FormatAcceptsResult(&functions, 2, fimg));
    EXPECT_FALSE(rep::FormatAcceptsResult(nullptr, 0, TRepFieldFormat{}));
    EXPECT_FALSE(rep::FormatAcceptsResult(nullptr, repfn::SET, fnum));
    EXPECT_TRUE(rep::FormatAcceptsResult(nullptr, repfn::SET, TRepFieldFormat{}));
    EXPECT_EQ(rep::FunctionArgMax(nullptr, repfn::VAR), 10000);
    EXPECT_EQ(rep::FunctionResultType(nullptr, repfn::NEXT), 0);
}

TEST(RtfQuotes, PairAsTheWordProcessorWritesThem)
{
    // The opening and closing marks must differ for typographic quotes; two opening marks do not
    // make a pair.
    EXPECT_TRUE(rep::IsQuotedText(QStringLiteral("\u201ctekst\u201d")));
    EXPECT_FALSE(rep::IsQuotedText(QStringLiteral("\u201ctekst\u201c")));
    EXPECT_TRUE(rep::IsQuotedText(QStringLiteral("\u00abtekst\u00bb")));
    EXPECT_TRUE(rep::IsQuotedText(QStringLiteral("~a~")));
    // Quotes with nothing between them are not quoted text, and neither is a text with the same
    // mark again inside, as in the next line.
    EXPECT_FALSE(rep::IsQuotedText(QStringLiteral("\"\"")));
    EXPECT_FALSE(rep::IsQuotedText(QStringLiteral("'a'b'")));
}
