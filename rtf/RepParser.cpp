/*
 * Turns the text of report expressions into tokens, nested SYS_ call text and checked argument
 * lists. TranslateExpression runs ReadOperand and ReadOperator over the shrinking rest of the
 * text, reorders the tokens into postfix with TRepExpression and TRepOperationStack, then builds
 * the call. SplitArguments cuts up the inside of a call for both ParseFormatFunction and
 * ParseFunctionCall. Function ids tie the lookup helpers together: zero and above index the user
 * function list, negative ids index the built-in table. The only data kept at file scope is
 * constant tables, so no call leaves state behind for the next.
 */
#include "rtf/RepParser.h"

#include "rtf/RepUDF.h"

namespace rep {

// Accepts ASCII letters only. ParseFormatFunction relies on this to find where a function name
// stops; names in expressions go through the wider NameChar.
bool Letter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool Digit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Codes from 192 up count as name characters, which lets accented and non-Latin names through
// without a Unicode category lookup.
bool NameChar(QChar c)
{
    return Letter(c) || Digit(c) || c == QLatin1Char('_') || c.unicode() >= 192;
}

bool IsQuoteChar(QChar c)
{
    switch (c.unicode()) {
    case '"': case '\'': case '`': case '~': case 0x00AB: case 0x00BB: case 0x201C: case 0x201D:
        return true;
    default:
        return false;
    }
}

// The closing quote depends on the opening one. Straight quotes, the backtick and the tilde close
// with themselves, while either guillemet closes with the right one (0x00BB) and either curly
// quote with the right one (0x201D).
bool IsClosingQuote(QChar open, QChar c)
{
    switch (open.unicode()) {
    case '"': case '\'': case '`': case '~':
        return c == open;
    case 0x00AB: case 0x00BB:
        return c.unicode() == 0x00BB;
    case 0x201C: case 0x201D:
        return c.unicode() == 0x201D;
    default:
        return false;
    }
}

// True only for a single quoted string with at least one character inside. An inner closing quote
// rules the text out, so 'a'+'b' is not taken for one string although it starts and ends with a
// quote.
bool IsQuotedText(const QString& s)
{
    if (s.size() <= 2 || !IsQuoteChar(s[0]) || !IsClosingQuote(s[0], s[s.size() - 1]))
        return false;
    for (qsizetype i = 1; i < s.size() - 1; ++i)
        if (IsClosingQuote(s[0], s[i]))
            return false;
    return true;
}

// Strips every code up to 32 at both ends, control characters included. Blank text gives an empty
// string, because b runs up to e and the second loop then has nothing to do.
QString Trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

namespace {

// Scans a number token from the start of the text; returns its length, or 0 when the text does not
// begin with a valid number.
qsizetype scanNumber(const QString& t)
{
    const qsizetype n = t.size();
    // The state covers the characters before i. Example "12.5e+3": dot is set at the 5, expStarted
    // at the plus and expSign at the 3, so all 7 characters are taken. A dot or an E is let
    // through first and judged one step later by what follows it.
    bool dot = false, expStarted = false, expDigit = false, expSign = false;
    for (qsizetype i = 1; i < n; ++i) {
        const QChar c = t[i], p = t[i - 1];
        bool go = false;
        if (!expStarted) {
            // The i == 1 test lets a leading sign or dot stand where a digit would otherwise have
            // to precede c. The caller has already made sure that the first character is a digit,
            // a dot or a sign.
            if ((Digit(p) || i == 1) && !dot) {
                go = Digit(c) || c == QLatin1Char('.') || c == QLatin1Char('E') || c == QLatin1Char('e');
            } else if ((Digit(p) || i == 1) && dot) {
                go = Digit(c) || c == QLatin1Char('E') || c == QLatin1Char('e');
            } else if (p == QLatin1Char('.') && !dot && Digit(c)) {
                dot = true;
                go = true;
            } else if ((p == QLatin1Char('E') || p == QLatin1Char('e'))
                       && (Digit(c) || c == QLatin1Char('+') || c == QLatin1Char('-'))) {
                expStarted = true;
                go = true;
            }
        } else {
            if (Digit(p) && Digit(c)) {
                expDigit = true;
                go = true;
            } else if (!expDigit && !expSign && (p == QLatin1Char('+') || p == QLatin1Char('-')) && Digit(c)) {
                expSign = true;
                go = true;
            }
        }
        // The number ends before the first character that does not fit, but only if the last
        // accepted one is a digit: "5+3" gives 1, while "5.)" gives 0.
        if (!go)
            return Digit(p) ? i : 0;
    }
    return Digit(t[n - 1]) ? n : 0;
}

// Matches the shape {dddd-dd-dd} in the first 12 characters, such as {2024-01-15}. More text may
// follow, and only digits and dashes are checked, not the calendar.
bool isDateConstant(const QString& t)
{
    if (t.size() < 12 || t[0] != QLatin1Char('{') || t[11] != QLatin1Char('}'))
        return false;
    for (int i : {1, 2, 3, 4, 6, 7, 9, 10})
        if (!Digit(t[i]))
            return false;
    return t[5] == QLatin1Char('-') && t[8] == QLatin1Char('-');
}

// Changes the class and the token together so that they stay in step: with dotAsColon set,
// "tbl.col" of class DotField becomes "tbl:col" of class ColonField. Other classes pass through
// untouched.
void convertDot(QString& token, int& cls, bool dotAsColon)
{
    if (cls == repclass::DotField && dotAsColon) {
        cls = repclass::ColonField;
        const qsizetype dot = token.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            token[dot] = QLatin1Char(':');
    }
}

} // namespace

// Takes one operand off the front of text and returns its class, with the operand in token and the
// remainder in rest. The text is trimmed in place. For Expression and NotToken the token stays
// empty and rest holds the whole trimmed text, so the caller can read it again as an operator.
// text and rest must be different strings, because t refers to text while rest is assigned.
int ReadOperand(QString& text, QString& token, bool dotAsColon, QString& rest)
{
    text = Trim(text);
    token.clear();
    rest = text;
    const QString& t = text;
    const qsizetype n = t.size();
    if (n < 1 || QStringView(u"):<>=*/%").contains(t[0]))
        return repclass::NotToken;
    if (isDateConstant(t)) {
        token = t.left(12);
        rest = t.mid(12);
        return repclass::Date;
    }
    if (QStringView(t).left(4).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
        token = QStringLiteral("TRUE");
        rest = t.mid(4);
        return repclass::Boolean;
    }
    if (QStringView(t).left(5).compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        token = QStringLiteral("FALSE");
        rest = t.mid(5);
        return repclass::Boolean;
    }
    const QChar first = t[0];
    // A leading sign belongs to the number when digits follow, so "-5+2" yields "-5". For "-a" the
    // scan returns 0 and the text reaches the Expression test at the end.
    if (first == QLatin1Char('.') || first == QLatin1Char('+') || first == QLatin1Char('-') || Digit(first)) {
        const qsizetype len = scanNumber(t);
        if (len > 0) {
            token = t.left(len);
            rest = t.mid(len);
            return repclass::Number;
        }
    }
    if (n > 1 && IsQuoteChar(first)) {
        for (qsizetype j = 1; j < n; ++j)
            if (IsClosingQuote(first, t[j])) {
                token = t.left(j + 1);
                rest = t.mid(j + 1);
                return repclass::Text;
            }
    }
    if (Letter(first) || first.unicode() >= 192 || first == QLatin1Char('_')) {
        // Spaces are accepted inside names, so "net price" is one variable. The character that
        // stops the scan then decides between a variable, a call and a field.
        qsizetype i = 1;
        while (i < n && (NameChar(t[i]) || t[i] == QLatin1Char(' ')))
            ++i;
        if (i == n) {
            token = t;
            rest.clear();
            return repclass::Variable;
        }
        const QChar s = t[i], before = t[i - 1];
        const bool special = s == QLatin1Char('(') || s == QLatin1Char(':') || s == QLatin1Char('.');
        if (!special && before != QLatin1Char(' ')) {
            token = t.left(i);
            rest = t.mid(i);
            return repclass::Variable;
        }
        if (s == QLatin1Char('(') && i + 1 < n && NameChar(before)) {
            // Looks for the bracket that closes the call and skips brackets inside quotes; a null
            // quote means the scan is outside quoted text. The call is kept whole, so "F(a+b)*2"
            // gives the token "F(a+b)" and leaves "*2".
            int depth = 1;
            QChar quote;
            for (qsizetype j = i + 1; j < n; ++j) {
                const QChar c = t[j];
                if (!quote.isNull()) {
                    if (IsClosingQuote(quote, c))
                        quote = QChar();
                } else if (IsQuoteChar(c)) {
                    quote = c;
                } else if (c == QLatin1Char('(')) {
                    ++depth;
                } else if (c == QLatin1Char(')') && --depth == 0) {
                    token = t.left(j + 1);
                    rest = t.mid(j + 1);
                    return repclass::Call;
                }
            }
        } else if ((s == QLatin1Char(':') || s == QLatin1Char('.')) && NameChar(before)) {
            int cls = s == QLatin1Char(':') ? repclass::ColonField : repclass::DotField;
            if (i + 1 < n && NameChar(t[i + 1])) {
                qsizetype k = i + 1;
                while (k < n && (NameChar(t[k]) || t[k] == QLatin1Char(' ')))
                    ++k;
                token = t.left(k);
                rest = t.mid(k);
                convertDot(token, cls, dotAsColon);
                return cls;
            }
            // A colon followed by "=" is an assignment, not a field separator: "x:=5" gives the
            // variable "x" and leaves ":=5" for ReadOperator.
            if (i + 2 < n && t[i + 1] == QLatin1Char('=')) {
                token = t.left(i);
                rest = t.mid(i);
                return repclass::Variable;
            }
            // A field may also be given as digits in brackets, as in "tbl:(12)". At least one
            // digit and the closing bracket are required.
            if (i + 1 < n && t[i + 1] == QLatin1Char('(')) {
                qsizetype k = i + 2;
                while (k < n && Digit(t[k]))
                    ++k;
                if (k > i + 2 && k < n && t[k] == QLatin1Char(')')) {
                    token = t.left(k + 1);
                    rest = t.mid(k + 1);
                    convertDot(token, cls, dotAsColon);
                    return cls;
                }
            }
        }
    }
    // No operand starts here, but an expression may. The caller gets the class alone and reads the
    // bracket or prefix operator with ReadOperator.
    if (first == QLatin1Char('(') || first == QLatin1Char('-') || first == QLatin1Char('+')
        || first == QLatin1Char('!'))
        return repclass::Expression;
    return repclass::NotToken;
}

// Takes one operator off the front of text. The caller says through unary whether a plus or minus
// at this place is a sign; such a sign comes back as "u+" or "u-". On false, token and rest keep
// their old values.
bool ReadOperator(QString& text, QString& token, bool unary, QString& rest)
{
    text = Trim(text);
    if (text.isEmpty())
        return false;
    if (text.size() >= 2) {
        const QStringView two = QStringView(text).left(2);
        // Two-character operators must be tried before single ones, or "<=" would be read as "<"
        // and leave a stray "=". A lone "&", "|" or ":" is in neither list and is refused.
        for (const char* op : {":=", "&&", "||", "<=", ">=", "=>", "<>", "!="})
            if (two == QLatin1String(op)) {
                token = two.toString();
                rest = text.mid(2);
                return true;
            }
    }
    const QChar c = text[0];
    if (!QStringView(u"!%()*+-/<=>").contains(c))
        return false;
    token = c;
    if (unary && (c == QLatin1Char('+') || c == QLatin1Char('-')))
        token = QLatin1Char('u') + token;
    rest = text.mid(1);
    return true;
}

} // namespace rep

void TRepExpression::Add(const QString& text, bool isOperand, int argsNeed, bool reqBoolArg,
                         bool allowBoolArg, bool retBoolRes, int priority, int fldnum)
{
    Add(TRepOperand{text, isOperand, argsNeed, reqBoolArg, allowBoolArg, retBoolRes, priority, fldnum});
}

void TRepExpression::Add(const TRepOperand& operand)
{
    // Keeps the rule that an operand which requires boolean arguments also allows them. An item
    // that breaks it is refused before it is stored.
    if (operand.ReqBoolArg && !operand.AllowBoolArg)
        throw ERepException(
            QStringLiteral("TRepExpression Add  - cannot set AllowBoolArg to false when ReqBoolArg is true"));
    m_items.push_back(operand);
}

TRepOperand TRepExpression::GetOperand(int index) const
{
    if (index < 0 || index >= Count())
        throw ERepException(QStringLiteral("TRepExpression GetOperand ") + QString::number(index)
                            + QStringLiteral(" - invalid index of operand"));
    return m_items[size_t(index)];
}

TRepOperand TRepOperationStack::Pop()
{
    // An empty stack throws instead of reaching back() on an empty container, which would be
    // undefined behaviour.
    if (m_items.empty())
        throw ERepException(QStringLiteral("TRepOperationStack GetOperation -1 - invalid index of operation"));
    TRepOperand top = std::move(m_items.back());
    m_items.pop_back();
    return top;
}

TRepOperand TRepOperationStack::GetOperation(int index) const
{
    if (index < 0 || index >= Count())
        throw ERepException(QStringLiteral("TRepOperationStack GetOperation ") + QString::number(index)
                            + QStringLiteral(" - invalid index of operation"));
    return m_items[size_t(index)];
}

namespace rep {

namespace {

struct OperatorInfo {
    const char* symbol;
    const char* function;
    int argsNeed;
    int priority;
    bool reqBool, allowBool, retBool;
};

// A higher priority binds tighter. The opening bracket has 0, below everything else, so no
// operator pops it from the stack. The closing bracket has 1, so it pops every operator down to
// the opening one.
const OperatorInfo kOperators[] = {
    {"u-", "SYS_UMINUS", 1, 8, false, false, false}, {"u+", "SYS_UPLUS", 1, 8, false, false, false},
    {"!", "SYS_NOT", 1, 8, true, true, true},        {"*", "SYS_MULT", 2, 7, false, false, false},
    {"/", "SYS_DIV", 2, 7, false, false, false},     {"%", "SYS_PERCENT", 2, 7, false, false, false},
    {"+", "SYS_ADD", 2, 6, false, false, false},     {"-", "SYS_SUB", 2, 6, false, false, false},
    {"<", "SYS_LT", 2, 5, false, false, true},       {">", "SYS_GT", 2, 5, false, false, true},
    {"<=", "SYS_LTEQ", 2, 5, false, false, true},    {">=", "SYS_GTEQ", 2, 5, false, false, true},
    {"=>", "SYS_GTEQ", 2, 5, false, false, true},    {"=", "SYS_EQ", 2, 4, false, true, true},
    {"<>", "SYS_NOTEQ", 2, 4, false, true, true},    {"!=", "SYS_NOTEQ", 2, 4, false, true, true},
    {"&&", "SYS_AND", 2, 3, true, true, true},       {"||", "SYS_OR", 2, 3, true, true, true},
    {":=", "SYS_LET", 2, 2, false, true, false},     {"(", "", 0, 0, false, false, false},
    {")", "", 0, 1, false, false, false},
};

const OperatorInfo& operatorInfo(const QString& symbol)
{
    for (const OperatorInfo& op : kOperators)
        if (symbol == QLatin1String(op.symbol))
            return op;
    // An unknown symbol gets the last row, the closing bracket. Its argsNeed of 0 makes the
    // call-building step of TranslateExpression refuse it, so that row has to stay last.
    return kOperators[std::size(kOperators) - 1];
}

bool isOneOf(const QString& s, std::initializer_list<const char*> list)
{
    for (const char* item : list)
        if (s == QLatin1String(item))
            return true;
    return false;
}

// Whether `next` may follow the operator `previous` (no operand between them).
bool operatorMayFollow(const QString& previous, const QString& next)
{
    if (isOneOf(previous, {"+", "-", "*", "/", "%", "<", ">", "=", "<=", ">=", "=>", "<>", "!=", ":="}))
        return isOneOf(next, {"(", "u+", "u-"});
    // After a logical operator only a negation or a bracket may follow directly, so a signed
    // operand there needs brackets: "a&&(-b)".
    if (isOneOf(previous, {"&&", "||"}))
        return isOneOf(next, {"!", "("});
    if (isOneOf(previous, {"u+", "u-"}))
        return next == QLatin1String("(");
    if (previous == QLatin1String("!"))
        return isOneOf(next, {"!", "("});
    if (previous == QLatin1String("("))
        return isOneOf(next, {"u+", "u-", "!", "("});
    // A closing bracket acts as the end of an operand, so it takes binary operators and further
    // closing brackets but nothing that starts a new operand.
    if (previous == QLatin1String(")"))
        return !isOneOf(next, {"u+", "u-", "!", "("});
    return isOneOf(next, {"u+", "u-", "!", "("});   // the first operator
}

[[noreturn]] void cannotProcess(const QString& expression, const QString& tail = QString())
{
    throw EIllegalFunctionUse(QStringLiteral("Cannot process an expression: ") + expression + tail);
}

} // namespace

// Rewrites an infix expression as nested SYS_ calls: tokens first, then postfix order, then text.
// Example "a+b*2": the postfix is a b 2 * + and the result is SYS_ADD(SYS_MULT(2,b),a). The
// expression is trimmed in place, and at least one operator is required. Malformed input throws
// EIllegalFunctionUse.
QString TranslateExpression(QString& expression, bool dotAsColon)
{
    expression = Trim(expression);
    const QString& expr = expression;
    TRepExpression tokens;
    QString readText;
    // A blank stands for "no operator yet" and leads operatorMayFollow to its last rule, for the
    // first operator.
    QString previousOperator = QStringLiteral(" ");
    bool lastWasOperand = false;
    bool unary = true;
    int depth = 0;

    // Refuses two operands in a row, and an operand straight after a closing bracket. The operand
    // class travels in the last field of the token.
    auto addOperand = [&](const QString& token, int cls) {
        if (lastWasOperand || previousOperator == QLatin1String(")"))
            cannotProcess(expr, QStringLiteral(" error after ") + readText + QStringLiteral(" operation expected"));
        readText += token;
        tokens.Add(token, true, 0, false, false, false, 0, cls);
        lastWasOperand = true;
        unary = false;
    };
    auto addOperator = [&](const QString& op) {
        // After an operand only "!" and "(" are out of place, since both would start a new
        // operand. Otherwise the pair of neighbouring operators decides.
        const bool refused = lastWasOperand ? isOneOf(op, {"!", "("}) : !operatorMayFollow(previousOperator, op);
        if (refused)
            cannotProcess(expr, QStringLiteral(" error after ") + readText + QStringLiteral(" \"") + op
                                    + QStringLiteral("\" not expected"));
        const OperatorInfo& info = operatorInfo(op);
        tokens.Add(op, false, info.argsNeed, info.reqBool, info.allowBool, info.retBool, info.priority, 0);
        // Settles how the next plus or minus is read. After "*" it is a sign, so "2*-3" yields
        // "u-" and ends as SYS_MULT(SYS_UMINUS(3),2).
        unary = isOneOf(op, {"+", "-", "*", "/", "%", "(", "<", ">", "="});
        if (op == QLatin1String("(")) {
            // Only brackets between operands count towards the limit; those inside a call are part
            // of one operand token and never get here.
            if (++depth > kMaxNesting)
                cannotProcess(expr, QStringLiteral(" - brackets nested deeper than ") + QString::number(kMaxNesting)
                                        + QStringLiteral(" levels"));
        } else if (op == QLatin1String(")")) {
            // The depth must not drop below zero at any point, so ")a(" is refused although its
            // totals match. The test after the loop catches brackets left open.
            if (--depth < 0)
                cannotProcess(expr, QStringLiteral(" - number of \")\" is more than number of \"(\" brackets"));
        }
        previousOperator = op;
        lastWasOperand = false;
    };

    // Step 1: the tokens.
    QString text = expr, token, rest;
    // The first token goes through ReadOperand even if it starts with a sign, so "-5+2" begins
    // with the number -5. Inside the loop, text that starts with a sign goes to ReadOperator
    // instead.
    const int firstClass = ReadOperand(text, token, dotAsColon, rest);
    if (firstClass == repclass::NotToken)
        cannotProcess(expr);
    if (firstClass == repclass::Expression) {
        if (!ReadOperator(text, token, true, rest) || !isOneOf(token, {"u+", "u-", "!", "("}))
            cannotProcess(expr);
        addOperator(token);
    } else {
        addOperand(token, firstClass);
    }
    while (!rest.isEmpty()) {
        text = rest;
        if (QStringView(u"!%&()*+-/:<=>|").contains(text[0])) {
            if (!ReadOperator(text, token, unary, rest))
                cannotProcess(expr, QStringLiteral(" error after ") + readText);
            addOperator(token);
        } else {
            const int cls = ReadOperand(text, token, dotAsColon, rest);
            if (cls == repclass::NotToken)
                cannotProcess(expr, QStringLiteral(" error after ") + readText);
            addOperand(cls == repclass::Expression ? QString() : token, cls);
        }
    }
    if (depth > 0)
        cannotProcess(expr, QStringLiteral(" \")\" expected"));
    // One token has been added by now in either branch, so the index is valid. The expression must
    // end in an operand or a closing bracket, which rules out "a+".
    const TRepOperand last = tokens.GetOperand(tokens.Count() - 1);
    if (!last.IsOperand && last.Text != QLatin1String(")"))
        throw EIllegalFunctionUse(QStringLiteral("Unexpected end of expression: ") + expr);

    // Step 2: postfix order.
    TRepOperationStack stack;
    std::vector<TRepOperand> postfix;
    for (int i = 0; i < tokens.Count(); ++i) {
        const TRepOperand t = tokens.GetOperand(i);
        const bool isOpen = t.Text == QLatin1String("("), isClose = t.Text == QLatin1String(")");
        if (t.IsOperand) {
            // Operands go straight to the output and keep their order; only operators wait on the
            // stack.
            postfix.push_back(t);
        } else if (isClose && stack.Count() > 0 && stack.Top().Text == QLatin1String("(")) {
            // The bracket pair holds no waiting operator, as in "(5)", so both brackets simply
            // disappear.
            stack.Pop();
        } else if (isOpen || isOneOf(t.Text, {"u-", "u+", "!"})) {
            // Prefix operators and opening brackets are pushed without popping anything, because
            // their operand has not been read yet and earlier operators still wait for it.
            stack.Push(t);
        } else if (stack.Count() == 0 || stack.Top().Priority < t.Priority) {
            stack.Push(t);
        } else {
            // Popping on equal priority makes operators group from the left: "a-b-c" becomes a b -
            // c -. With ">" alone it would turn into a-(b-c).
            while (stack.Count() > 0 && stack.Top().Priority >= t.Priority)
                postfix.push_back(stack.Pop());
            if (isClose) {
                // The loop above stopped at the opening bracket because its priority is 0. The
                // pair is dropped here, so no bracket reaches the postfix list.
                if (stack.Count() > 0 && stack.Top().Text == QLatin1String("("))
                    stack.Pop();
            } else {
                stack.Push(t);
            }
        }
    }
    while (stack.Count() > 0)
        postfix.push_back(stack.Pop());
    if (postfix.empty())
        cannotProcess(expr);
    // Postfix order ends with an operator unless there was none at all. A lone value such as "5"
    // or "(5)" is therefore refused here.
    if (postfix.back().IsOperand)
        throw EIllegalFunctionUse(QStringLiteral("Operation or function name missed in expression: ") + expr
                                  + QStringLiteral(", operand: ") + postfix.back().Text);

    // Step 3: call text.
    std::vector<QString> texts;
    for (const TRepOperand& t : postfix) {
        if (t.IsOperand) {
            texts.push_back(t.Text);
            continue;
        }
        const OperatorInfo& info = operatorInfo(t.Text);
        // Guards the pops below: taking more texts than there are would read past the start of the
        // vector.
        if (info.argsNeed == 0 || int(texts.size()) < info.argsNeed)
            cannotProcess(expr);
        QString call = QLatin1String(info.function) + QLatin1Char('(');
        // Arguments come off the end, so the right operand is written first: "a-b" becomes
        // SYS_SUB(b,a). Code that evaluates these calls has to expect that order.
        for (int k = 0; k < info.argsNeed; ++k) {
            if (k > 0)
                call += QLatin1Char(',');
            call += texts.back();
            texts.pop_back();
        }
        call += QLatin1Char(')');
        texts.push_back(std::move(call));
    }
    // A well-formed expression folds down to exactly one text. More than one means that operands
    // were left without an operator to join them.
    if (texts.size() != 1)
        cannotProcess(expr);
    return texts.back();
}

// Gives the operand class only if one operand fills the whole text. "5" is a Number, but "5+3"
// leaves "+3" and so counts as Expression, with token holding just the "5".
int ClassifyValueText(const QString& text, bool dotAsColon, QString& token)
{
    QString t = text, rest;
    const int cls = ReadOperand(t, token, dotAsColon, rest);
    if (cls != repclass::NotToken && !rest.isEmpty())
        return repclass::Expression;
    return cls;
}

// Splits at commas outside quotes and brackets: "a,F(b,c)" gives "a" and "F(b,c)". Pieces are
// appended to list as they stand, neither trimmed nor unquoted, and earlier entries are kept, so
// callers pass an empty list. Blank input adds nothing and returns true; unbalanced brackets
// return false.
bool SplitArguments(const QString& s, QStringList& list)
{
    if (Trim(s).isEmpty())
        return true;
    // The added comma closes the last argument through the same branch as the others, so no
    // separate step is needed after the loop.
    const QString text = s + QLatin1Char(',');
    int depth = 0;
    QChar quote;
    QString current;
    for (const QChar c : text) {
        // Commas and brackets inside quotes are plain text: 'a,b',c splits into 'a,b' and c.
        if (!quote.isNull()) {
            current += c;
            if (IsClosingQuote(quote, c))
                quote = QChar();
            continue;
        }
        if (IsQuoteChar(c)) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            current += c;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0) {
                list.append(current);
                return false;
            }
            current += c;
        } else if (c == QLatin1Char(',') && depth == 0) {
            list.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (depth > 0) {
        if (quote.isNull())
            list.append(current.chopped(1));   // without the comma added above
        return false;
    }
    return true;
}

namespace {

struct FormatRow {
    const char* name;
    int argMin, argMax;
    bool numeric;
    bool acceptsPicture;
};

// The row index is the format number itself, and ParseFormatFunction switches on it. Moving a row
// would change the meaning of each number after it.
const FormatRow kFormats[12] = {
    {"NOFORMAT", 1, 1, false, true}, {"FEXP", 1, 2, true, false},  {"FFIX", 1, 2, true, false},
    {"FNUM", 1, 2, true, false},     {"FCUR", 1, 2, true, false},  {"FIMG", 1, 2, false, true},
    {"FLNK", 1, 1, false, false},    {"FFIXR", 1, 2, true, false}, {"FNUMR", 1, 2, true, false},
    {"FDTM", 2, 2, false, false},    {"FBOOL", 1, 1, false, false}, {"FRTF", 1, 1, false, false},
};

} // namespace

// A number outside the table comes back as its decimal text, so the result is still usable in a
// message.
QString FormatFunctionName(int fmtnumber)
{
    return fmtnumber >= 0 && fmtnumber < 12 ? QLatin1String(kFormats[fmtnumber].name) : QString::number(fmtnumber);
}

bool IsNumericFormat(int fmtnumber)
{
    return fmtnumber >= 0 && fmtnumber < 12 && kFormats[fmtnumber].numeric;
}

// Recognises a format call such as "FNUM(x,8:2)", replaces text with its first argument and fills
// format. Text that is not a format call stays as it is, with format at its defaults. The argument
// checks all throw before text is replaced.
void ParseFormatFunction(QString& text, TRepFieldFormat& format, TRepCommandStream* strings)
{
    format = TRepFieldFormat{};
    if (text.isEmpty())
        return;
    qsizetype nameLength = 0;
    while (nameLength < text.size() && Letter(text[nameLength]))
        ++nameLength;
    // a name, "(", at least one character, and ")" as the last character
    if (nameLength == 0 || nameLength + 2 >= text.size() || text[nameLength] != QLatin1Char('(')
        || text.back() != QLatin1Char(')'))
        return;
    const QString name = text.left(nameLength).toUpper();
    int row = -1;
    // The search starts at 1, so the name in row 0 is not recognised as a call; that row is what
    // format number 0 stands for.
    for (int i = 1; i < 12; ++i)
        if (name == QLatin1String(kFormats[i].name))
            row = i;
    if (row < 0)
        return;
    QStringList args;
    if (!SplitArguments(text.mid(nameLength + 1, text.size() - nameLength - 2), args))
        throw EIllegalFunctionUse(QStringLiteral("Brackets balance violation in format function ") + text);
    // Each row has a minimum of at least one argument, so this test also makes the later access to
    // args[0] valid.
    if (args.size() < kFormats[row].argMin)
        throw EIllegalFunctionUse(QStringLiteral("Illegal format function use: ") + text
                                  + QStringLiteral(" - number of arguments is less than minimum required"));
    if (args.size() > kFormats[row].argMax)
        throw EIllegalFunctionUse(QStringLiteral("Illegal format function use: ") + text
                                  + QStringLiteral(" - number of arguments is more than maximum allowed"));
    const QString first = args[0];
    const bool hasSpec = args.size() > 1;
    const QString spec = hasSpec ? args[1] : QString();
    int m = 0, n = 0;
    bool pair = false;
    if (hasSpec && (kFormats[row].numeric || row == 5)) {
        for (qsizetype i = 0; i < spec.size(); ++i) {
            const QChar c = spec[i];
            // A colon counts only with something on both sides. ":2" and "8:" are refused with the
            // same message as letters.
            const bool innerColon = c == QLatin1Char(':') && i > 0 && i < spec.size() - 1;
            if (!Digit(c) && c != QLatin1Char(' ') && !innerColon)
                throw EIllegalFunctionUse(QStringLiteral("Illegal use of format function ") + first
                                          + QStringLiteral(" - cannot understand argument ") + spec);
        }
        // One number is the second value alone, and a pair fills both: "2" gives n = 2, while
        // "8:2" gives m = 8 and n = 2.
        const qsizetype colon = spec.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            n = int(TextToInt64(spec));
        } else {
            pair = true;
            m = int(TextToInt64(spec.left(colon)));
            n = int(TextToInt64(spec.mid(colon + 1)));
        }
    }
    format.fmtnumber = row;
    text = first;
    switch (row) {
    case 1: case 2: case 3: case 4: case 7: case 8:
        // With "8:2" the decimals become 2 and the precision 8. A first value of 0 leaves the
        // precision at its default.
        if (hasSpec) {
            format.decimals = n;
            if (pair && m > 0)
                format.precision = m;
        } else if (row == 4) {
            // The currency format without a second argument takes its decimals from the shared
            // RepFormat settings.
            format.decimals = RepFormat().currencyDecimals;
        }
        break;
    case 5:
        format.precision = 0;
        // This format keeps one number, in precision: the first of a pair if it is above zero,
        // otherwise the second. "100:50" gives 100 and "40" gives 40.
        if (hasSpec)
            format.precision = pair && m > 0 ? m : n;
        break;
    case 9:
        // The second argument is stored in the command stream, and precision carries the value
        // returned for it. Without a stream it is -1.
        format.precision = strings ? strings->AddCommandString(spec) : -1;
        break;
    default:
        break;
    }
}

namespace {

// Entry i must have the id -(i + 1), because BuiltinFunction computes the index from the id
// instead of searching. A new function goes at the end, and the array size and the -68 limit there
// have to grow with it.
const TEKBaseFunctionIDs kBuiltins[68] = {
    {-1, "SUM", 2, 3, 0},        {-2, "CTN", 2, 3, 0},          {-3, "CTS", 2, 3, 0},
    {-4, "VAR", 1, 10000, 0},    {-5, "SYS_AND", 2, 2, 1},      {-6, "SYS_OR", 2, 2, 1},
    {-7, "SYS_LTEQ", 2, 2, 1},   {-8, "SYS_GTEQ", 2, 2, 1},     {-9, "SYS_NOTEQ", 2, 2, 1},
    {-10, "SYS_UMINUS", 1, 1, 1}, {-11, "SYS_UPLUS", 1, 1, 1},  {-12, "SYS_NOT", 1, 1, 1},
    {-13, "SYS_MULT", 2, 2, 1},  {-14, "SYS_DIV", 2, 2, 1},     {-15, "SYS_PERCENT", 2, 2, 1},
    {-16, "SYS_ADD", 2, 2, 1},   {-17, "SYS_SUB", 2, 2, 1},     {-18, "SYS_GT", 2, 2, 1},
    {-19, "SYS_LT", 2, 2, 1},    {-20, "IF", 1, 1, 1},          {-21, "WHILE", 1, 1, 1},
    {-22, "", 1, 1, 1},          {-23, "SYS_EQ", 2, 2, 1},      {-24, "SET", 2, 2, 0},
    {-25, "TRIM", 1, 1, 1},      {-26, "MID", 2, 3, 1},         {-27, "SUBSTR", 2, 3, 1},
    {-28, "COPY", 2, 3, 1},      {-29, "UPPER", 1, 1, 1},       {-30, "LOWER", 1, 1, 1},
    {-31, "STR", 1, 3, 1},       {-32, "VAL", 1, 1, 1},         {-33, "EOF", 1, 1, 1},
    {-34, "BOF", 1, 1, 1},       {-35, "NEXT", 1, 1, 0},        {-36, "PRIOR", 1, 1, 0},
    {-37, "FIRST", 1, 1, 0},     {-38, "LAST", 1, 1, 0},        {-39, "INT", 1, 1, 1},
    {-40, "FRAC", 1, 1, 1},      {-41, "ROUND", 1, 2, 1},       {-42, "NOW", 0, 0, 1},
    {-43, "DATE", 0, 0, 1},      {-44, "TIME", 0, 0, 1},        {-45, "DATETOSTR", 1, 1, 1},
    {-46, "DATETIMETOSTR", 1, 1, 1}, {-47, "TIMETOSTR", 1, 1, 1}, {-48, "STRTODATE", 1, 1, 1},
    {-49, "STRTODATETIME", 1, 1, 1}, {-50, "STRTOTIME", 1, 1, 1}, {-51, "YEAR", 1, 1, 1},
    {-52, "MONTH", 1, 1, 1},     {-53, "DAY", 1, 1, 1},         {-54, "SYEAR", 1, 1, 1},
    {-55, "SMONTH", 1, 1, 1},    {-56, "SDAY", 1, 1, 1},        {-57, "DTOS", 1, 1, 1},
    {-58, "STOD", 1, 1, 1},      {-59, "FORMATFLOAT", 2, 2, 1}, {-60, "POWER", 2, 2, 1},
    {-61, "INTPOWER", 2, 2, 1},  {-62, "IIF", 3, 3, 1},         {-63, "ELSIF", 1, 1, 1},
    {-64, "POS", 2, 2, 1},       {-65, "SYS_LET", 2, 2, 0},     {-66, "SYS_IIF_TEST", 1, 1, 1},
    {-67, "SYS_IIF_TRUE", 1, 1, 1}, {-68, "SYS_IIF_FALSE", 1, 1, 1},
};

bool hasFunctions(const TRepUDFList* udfList)
{
    return udfList && udfList->Count() > 0;
}

} // namespace

const TEKBaseFunctionIDs* BuiltinFunction(int id)
{
    // Id -1 maps to entry 0 and id -68 to entry 67. Anything else gives null, which the callers
    // below turn into 0 or an empty name.
    return id <= -1 && id >= -68 ? &kBuiltins[-id - 1] : nullptr;
}

// The user list is searched first, so a user function hides a built-in one of the same name. The
// sign of id tells later calls which list it belongs to. On false, id is not changed.
bool LookupFunction(const TRepUDFList* udfList, const QString& name, int& id)
{
    if (hasFunctions(udfList)) {
        const int index = udfList->FindFunction(name);
        if (index >= 0) {
            id = index;
            return true;
        }
    }
    const QString wanted = Trim(name.toUpper());
    for (const TEKBaseFunctionIDs& f : kBuiltins)
        if (wanted == QLatin1String(f.name)) {
            id = f.id;
            return true;
        }
    return false;
}

// An id that is in neither list, or a user id without a list, counts as taking 0 arguments.
// FunctionArgMax follows the same rule.
int FunctionArgMin(const TRepUDFList* udfList, int id)
{
    if (id >= 0)
        return udfList && id < udfList->Count() ? udfList->Functions(id).ArgMinCount() : 0;
    const TEKBaseFunctionIDs* f = BuiltinFunction(id);
    return f ? f->argmin : 0;
}

int FunctionArgMax(const TRepUDFList* udfList, int id)
{
    if (id >= 0)
        return udfList && id < udfList->Count() ? udfList->Functions(id).ArgMaxCount() : 0;
    const TEKBaseFunctionIDs* f = BuiltinFunction(id);
    return f ? f->argmax : 0;
}

int FunctionResultType(const TRepUDFList* udfList, int id)
{
    if (id >= 0)
        return udfList && id < udfList->Count() ? udfList->Functions(id).ResultType() : 0;
    const TEKBaseFunctionIDs* f = BuiltinFunction(id);
    return f ? f->ResultType : 0;
}

QString FunctionName(const TRepUDFList* udfList, int id)
{
    if (id >= 0)
        return udfList && id < udfList->Count() ? udfList->Functions(id).Name() : QString();
    const TEKBaseFunctionIDs* f = BuiltinFunction(id);
    return f ? QLatin1String(f->name) : QString();
}

// Format 0 fits any result type. A function of type 1 takes every format in the table, one of type
// 2 only the rows marked acceptsPicture, and other types none. SUM has type 0, so only format 0 is
// accepted for it.
bool FormatAcceptsResult(const TRepUDFList* udfList, int id, const TRepFieldFormat& format)
{
    if (id >= 0 && !udfList)
        return false;
    // This test has to come before the type test, since functions of type 0 would otherwise be
    // refused even without a format.
    if (format.fmtnumber == 0)
        return true;
    const int type = FunctionResultType(udfList, id);
    if (format.fmtnumber < 0 || format.fmtnumber >= 12)
        return false;
    return type == 1 || (type == 2 && kFormats[format.fmtnumber].acceptsPicture);
}

// Splits a call into function id and arguments. It returns false when the text does not have the
// form of a call or the name is unknown, and throws when the name is known but brackets or
// argument count are wrong. On false, args is not changed.
bool ParseFunctionCall(const TRepUDFList* udfList, const QString& text, QStringList& args, int& id)
{
    QString inner, name;
    // Text wrapped in brackets has no name in front, so name stays empty and the lookup below runs
    // with that empty name.
    if (text.size() >= 3 && text.front() == QLatin1Char('(') && text.back() == QLatin1Char(')')) {
        inner = text.mid(1, text.size() - 2);
    } else {
        const qsizetype open = text.indexOf(QLatin1Char('('));
        // The opening bracket must come before the last character, which has to be the closing
        // one. "NOW()" passes with an empty inside and so with no arguments.
        if (open < 0 || open >= text.size() - 1 || text.back() != QLatin1Char(')'))
            return false;
        name = Trim(text.left(open).toUpper());
        inner = text.mid(open + 1, text.size() - open - 2);
    }
    if (!LookupFunction(udfList, name, id))
        return false;
    args.clear();
    if (!SplitArguments(inner, args))
        throw EIllegalFunctionUse(QStringLiteral("Brackets balance violation in function ") + text);
    if (args.size() < FunctionArgMin(udfList, id))
        throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + text
                                  + QStringLiteral(" - number of arguments is less than minimum required"));
    if (args.size() > FunctionArgMax(udfList, id))
        throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + text
                                  + QStringLiteral(" - number of arguments is more than maximum allowed"));
    return true;
}

} // namespace rep
