#pragma once

// Reading template expressions: tokens, operators, the rewriting of operator syntax into nested
// calls of the SYS_ functions, argument lists, format functions and function calls.

#include "rtf/RepCommandStream.h"
#include "rtf/RepCore.h"

#include <QString>
#include <QStringList>
#include <vector>

class TRepUDFList;

namespace rep {

// Bracket and call nesting beyond this depth is refused with a clear error.
constexpr int kMaxNesting = 256;

bool Letter(QChar c);
bool Digit(QChar c);
bool NameChar(QChar c);
bool IsQuoteChar(QChar c);
bool IsClosingQuote(QChar open, QChar c);
bool IsQuotedText(const QString& s);
// Removes characters of code 32 and below from both ends.
QString Trim(const QString& s);

} // namespace rep

// Token classes of ReadOperand.
namespace repclass {
constexpr int Variable = 0;
constexpr int Call = 1;
constexpr int Number = 2;
constexpr int Text = 3;
constexpr int Boolean = 4;
constexpr int Date = 5;
constexpr int DotField = -1;
constexpr int ColonField = -2;
constexpr int NotToken = -5;
constexpr int Expression = -13;
} // namespace repclass

struct TRepOperand {
    QString Text;
    bool IsOperand = false;
    int ArgsNeed = 0;
    bool ReqBoolArg = false;
    bool AllowBoolArg = false;
    bool RetBoolRes = false;
    int Priority = 0;
    int Fldnum = 0;
};

class TRepExpression {
public:
    void Add(const QString& text, bool isOperand, int argsNeed, bool reqBoolArg, bool allowBoolArg,
             bool retBoolRes, int priority, int fldnum);
    void Add(const TRepOperand& operand);
    TRepOperand GetOperand(int index) const;
    int Count() const { return int(m_items.size()); }

private:
    std::vector<TRepOperand> m_items;
};

class TRepOperationStack {
public:
    void Push(const TRepOperand& operand) { m_items.push_back(operand); }
    TRepOperand Pop();
    TRepOperand GetOperation(int index) const;
    const TRepOperand& Top() const { return m_items.back(); }
    int Count() const { return int(m_items.size()); }

private:
    std::vector<TRepOperand> m_items;
};

namespace rep {

// The first token of the (trimmed in place) text and its class; Rest is everything after it.
int ReadOperand(QString& text, QString& token, bool dotAsColon, QString& rest);
// One operator or bracket at the start of the (trimmed in place) text.
bool ReadOperator(QString& text, QString& token, bool unary, QString& rest);
// Rewrites an expression with operators into nested SYS_ calls; EIllegalFunctionUse on bad syntax.
QString TranslateExpression(QString& expression, bool dotAsColon);

// Class of a value command or argument text: the first token's class, or Expression when text
// follows the token.
int ClassifyValueText(const QString& text, bool dotAsColon, QString& token);

// Adds the top-level, comma-separated arguments of s to the list; false when brackets do not balance.
bool SplitArguments(const QString& s, QStringList& list);

// Format functions: names and the result types each accepts.
QString FormatFunctionName(int fmtnumber);
bool IsNumericFormat(int fmtnumber);
// When the text is a format function call, replaces it by its first argument and fills the format.
// An FDTM format text goes to the command stream's string table (when one is given).
void ParseFormatFunction(QString& text, TRepFieldFormat& format, TRepCommandStream* strings = nullptr);

// The built-in function catalogue.
struct TEKBaseFunctionIDs {
    int id;
    const char* name;
    int argmin;
    int argmax;
    int ResultType;
};
const TEKBaseFunctionIDs* BuiltinFunction(int id);   // nullptr outside -68..-1
bool LookupFunction(const TRepUDFList* udfList, const QString& name, int& id);
int FunctionArgMin(const TRepUDFList* udfList, int id);
int FunctionArgMax(const TRepUDFList* udfList, int id);
int FunctionResultType(const TRepUDFList* udfList, int id);
QString FunctionName(const TRepUDFList* udfList, int id);
bool FormatAcceptsResult(const TRepUDFList* udfList, int id, const TRepFieldFormat& format);
// Recognises a function call, fills its arguments and id and checks the argument count.
bool ParseFunctionCall(const TRepUDFList* udfList, const QString& text, QStringList& args, int& id);

} // namespace rep

namespace repfn {
constexpr int SUM = -1, CTN = -2, CTS = -3, VAR = -4, AND = -5, OR = -6, LTEQ = -7, GTEQ = -8,
              NOTEQ = -9, UMINUS = -10, UPLUS = -11, NOT = -12, MULT = -13, DIV = -14, PERCENT = -15,
              ADD = -16, SUB = -17, GT = -18, LT = -19, IF = -20, WHILE = -21, BRACKETS = -22, EQ = -23,
              SET = -24, TRIM = -25, MID = -26, SUBSTR = -27, COPY = -28, UPPER = -29, LOWER = -30,
              STR = -31, VAL = -32, EOF_ = -33, BOF_ = -34, NEXT = -35, PRIOR = -36, FIRST = -37,
              LAST = -38, INT = -39, FRAC = -40, ROUND = -41, NOW = -42, DATE = -43, TIME = -44,
              DATETOSTR = -45, DATETIMETOSTR = -46, TIMETOSTR = -47, STRTODATE = -48,
              STRTODATETIME = -49, STRTOTIME = -50, YEAR = -51, MONTH = -52, DAY = -53, SYEAR = -54,
              SMONTH = -55, SDAY = -56, DTOS = -57, STOD = -58, FORMATFLOAT = -59, POWER = -60,
              INTPOWER = -61, IIF = -62, ELSIF = -63, POS = -64, LET = -65, IIF_TEST = -66,
              IIF_TRUE = -67, IIF_FALSE = -68;
} // namespace repfn
