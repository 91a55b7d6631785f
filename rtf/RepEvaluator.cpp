/*
 * Turns template expressions into records in a command stream and runs them as small stack
 * programs against the report's variables and dataset rows. CompileValue classifies a text and
 * writes either one item or an expression whose calls follow their arguments; the
 * TRepExpressionProgram constructor reads those records back into m_code. runGeneral then walks
 * m_code, pushing operands and replacing a call's arguments with its result, while two shortcut
 * methods handle common short forms. Field lookups and result holders live in the instructions and
 * are reused from run to run, so the report's run datasets must be set before the first
 * evaluation. The rep functions at the end do the whole sequence for a single expression.
 */
#include "rtf/RepEvaluator.h"

#include "rtf/RepParser.h"

// --- compiling

void TRepExpressionCompiler::writeItem(int cls, const QString& token, const TRepRowContent& header)
{
    // Starting from the header keeps its format and other settings on the item; only the fields
    // that identify the operand are replaced.
    TRepRowContent item = header;
    item.ftype = rcsimple;
    item.NField = -1;
    item.Defined = false;
    item.DefinedType = rcsimple;
    int kind = cls;
    switch (cls) {
    case repclass::Text:
        // The first and last characters are the delimiters, so a five-character token 'abc' is
        // stored as abc.
        item.Field = token.mid(1, token.size() - 2);
        break;
    case repclass::DotField:
    case repclass::ColonField: {
        // Only the first separator splits the token: a.b.c gives alias a and field b.c.
        const qsizetype at = token.indexOf(cls == repclass::ColonField ? QLatin1Char(':') : QLatin1Char('.'));
        const QString alias = token.left(at);
        // A one-letter alias keeps its case while a longer one is stored in upper case: d stays d,
        // cust becomes CUST. Lookups by Dalias have to expect this form.
        item.Dalias = alias.size() == 1 ? alias : alias.toUpper();
        item.Field = token.mid(at + 1);
        break;
    }
    default:
        item.Field = token;
        break;
    }
    // The class number doubles as the record kind, which is why the program can compare the kinds
    // it reads with repclass values.
    m_cm.WriteItem(kind, item);
}

// On Item the record is already in the stream and the caller has nothing left to write. On Call
// nothing has been written and callText holds the call to parse. On None neither has happened.
TRepExpressionCompiler::Prepared TRepExpressionCompiler::prepare(const QString& trimmed, const TRepRowContent& header,
                                                                  QString& callText)
{
    QString token;
    const int cls = rep::ClassifyValueText(trimmed, m_report.DotAsColon(), token);
    switch (cls) {
    case repclass::Variable: case repclass::Number: case repclass::Text: case repclass::Boolean:
    case repclass::Date: case repclass::DotField: case repclass::ColonField:
        writeItem(cls, token, header);
        return Prepared::Item;
    case repclass::Call:
        callText = trimmed;
        return Prepared::Call;
    // Operators are rewritten as function calls here, so parsing, nesting and evaluation handle a
    // single form.
    case repclass::Expression: {
        QString expression = trimmed;
        callText = rep::TranslateExpression(expression, m_report.DotAsColon());
        return Prepared::Call;
    }
    default:
        return Prepared::None;
    }
}

// A lone operand is written as a bare item, without the expression start and end records.
// NotACommand and CallNotFound are returned before anything is written, so the caller may still
// treat the text in another way.
TRepExpressionCompiler::Result TRepExpressionCompiler::CompileValue(const QString& text, const TRepRowContent& header,
                                                                    bool print, bool condition, int block)
{
    m_block = block;
    const QString trimmed = rep::Trim(text);
    QString callText;
    switch (prepare(trimmed, header, callText)) {
    case Prepared::Item: return Result::Item;
    case Prepared::None: return Result::NotACommand;
    case Prepared::Call: break;
    }
    QStringList args;
    int id = 0;
    if (!rep::ParseFunctionCall(m_report.UDFList(), callText, args, id))
        return Result::CallNotFound;
    // The format is checked against the outermost function's result, and before WriteExpression,
    // so a mismatch leaves no half-written expression in the stream.
    if (!rep::FormatAcceptsResult(m_report.UDFList(), id, header.fmt))
        throw EIllegalFunctionUse(QStringLiteral("Format function ") + rep::FormatFunctionName(header.fmt.fmtnumber)
                                  + QStringLiteral(" doesn't conform to it's expression: ") + trimmed);
    // The header record carries the source text in Field and the outermost function id in NField.
    // The program takes its error text and its result type from these two, and rcdata tells it
    // that call records follow.
    TRepRowContent item = header;
    item.Field = trimmed;
    item.NField = id;
    item.ftype = rcdata;
    m_cm.WriteExpression(item, print, condition, block);
    compileCall(callText, id, args, 0, 0, 0, 0);
    m_cm.WriteExpressionEnd();
    return Result::Expression;
}

// Only a call or an operator expression can be a condition; a bare variable, field or literal ends
// in the exception too. The format is cleared first because a condition prints nothing and must
// not fail the format check in CompileValue.
void TRepExpressionCompiler::CompileCondition(const QString& text, const TRepRowContent& header, int block)
{
    TRepRowContent h = header;
    h.fmt = TRepFieldFormat{};
    const Result result = CompileValue(text, h, false, true, block);
    if (result == Result::Expression)
        return;
    throw EIllegalFunctionUse(QStringLiteral("Function not found: ") + text);
}

// Writes one argument, calling back into compileCall when the argument is itself a call. Plain
// operands carry no note of their enclosing call: their order in the stream alone decides which
// parameter they become.
void TRepExpressionCompiler::compileArgument(const QString& arg, int enclosingId, int position, int enclosingIif,
                                             int depth)
{
    // The format parser works on a copy, since it is run only to detect a format function; the
    // argument itself is compiled from the untouched text.
    QString unformatted = arg;
    TRepFieldFormat format;
    rep::ParseFormatFunction(unformatted, format, nullptr);
    if (format.fmtnumber != 0)
        throw EIllegalFunctionUse(QStringLiteral("Illegal function use: expression ") + arg
                                  + QStringLiteral(" has format function ") + rep::FormatFunctionName(format.fmtnumber)
                                  + QStringLiteral(", which is not allowed within another expression"));
    const QString trimmed = rep::Trim(arg);
    // A fresh item is used instead of the outer header, so the outer value's format does not reach
    // its arguments.
    TRepRowContent item;
    item.stestf = trimmed;
    QString callText;
    switch (prepare(trimmed, item, callText)) {
    case Prepared::Item:
        return;
    case Prepared::None:
        throw EIllegalFunctionUse(QStringLiteral("Cannot use ") + (trimmed.isEmpty() ? QStringLiteral("empty string") : arg)
                                  + QStringLiteral(" as argument for another expression"));
    case Prepared::Call:
        break;
    }
    QStringList args;
    int id = 0;
    if (!rep::ParseFunctionCall(m_report.UDFList(), callText, args, id))
        throw EIllegalFunctionUse(QStringLiteral("Function not found: ") + arg);
    compileCall(callText, id, args, enclosingId, position, enclosingIif, depth + 1);
}

// Writes the arguments first and the call last, the order a stack machine needs. IIF(c, x, y)
// becomes c, IIF_TEST, x, IIF_TRUE, y, IIF_FALSE, IIF; the markers are what let the program pass
// over the branch not taken.
void TRepExpressionCompiler::compileCall(const QString& text, int id, const QStringList& args, int enclosingId,
                                         int position, int enclosingIif, int depth)
{
    // The outermost call has depth 0, so kMaxNesting + 1 calls may be nested before this throws.
    // It also bounds the recursion between compileCall and compileArgument.
    if (depth > rep::kMaxNesting)
        throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + text
                                  + QStringLiteral(" - calls nested deeper than ") + QString::number(rep::kMaxNesting)
                                  + QStringLiteral(" levels"));
    // The number is drawn before the arguments are compiled, so an IIF nested in an argument gets
    // a different one and its markers cannot be mistaken for those of the outer IIF.
    const int iif = id == repfn::IIF ? m_report.NextIifNumber() : 0;
    for (int i = 0; i < args.size(); ++i) {
        compileArgument(args[i], id, i, iif, depth);
        if (id == repfn::IIF && i < 3) {
            static const int markers[3] = {repfn::IIF_TEST, repfn::IIF_TRUE, repfn::IIF_FALSE};
            m_cm.WriteCall(TRepCallRecord{markers[i], 1, id, i, iif});
        }
    }
    // The closing record carries the number of the IIF around this call, not the call's own: for a
    // nested IIF only the three markers bear its own number.
    m_cm.WriteCall(TRepCallRecord{id, int(args.size()), enclosingId, position, enclosingIif});
}

// --- the program

struct TRepExpressionProgram::Instr {
    int kind = 0;   // an item kind, or repkind::Call
    TRepRowContent item;
    TRepCallRecord call;
    std::unique_ptr<TRepReportVariable> variable;   // variable binding, constant, or call result
    std::unique_ptr<TRepReportVariable> noReset;    // the local false that stands for NORESET
    QByteArray bytes;                               // picture or RTF result
    TRepDataSet* dataSet = nullptr;
    int field = -1;
    TRepFieldType fieldType = TRepFieldType::Unknown;   // of a resolved field
    // Set at the first lookup whether or not it succeeded; a null dataSet together with resolved
    // means the field was not found.
    bool resolved = false;
    // of a call of a built-in function: its catalogue entry and result type, which never change
    const rep::TEKBaseFunctionIDs* builtin = nullptr;
    int builtinResultType = 0;
};

// Expects the stream to stand just behind the header record that was passed in. For an expression
// it reads up to and including the end mark; for a single item it reads nothing more. The stream
// is not needed after construction.
TRepExpressionProgram::TRepExpressionProgram(TRepBaseReport& report, TRepCommandStream& cm,
                                             const TRepExpressionRecord& header)
    : m_report(report), m_header(header), m_text(header.item.Field)
{
    // Local variables hold constants and call results. They have no line in the report's variable
    // list, and isNamed rejects them, so they are not looked up by name.
    auto local = [&report]() {
        auto v = std::make_unique<TRepReportVariable>(&report);
        v->SetLocal(true);
        return v;
    };
    auto addItem = [&](int kind, const TRepRowContent& item) {
        Instr in;
        in.kind = kind;
        in.item = item;
        switch (kind) {
        case 0:
            in.variable = std::make_unique<TRepReportVariable>(&report);
            in.variable->SetVarName(item.Field);
            break;
        case 2:
            in.variable = local();
            // The text goes in before the type is set to number, so the literal is held as written
            // and still counts as numeric.
            in.variable->SetAsString(item.Field);
            in.variable->SetDataType(ekdtNumber);
            break;
        case 3:
            in.variable = local();
            in.variable->SetAsString(item.Field);
            break;
        case 4:
            in.variable = local();
            in.variable->SetAsBoolean(item.Field.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
            break;
        case 5:
            in.variable = local();
            // The year is taken from characters 1 to 4, the month from 6 and 7 and the day from 9
            // and 10. The opening character and the separators at 5 and 8 are skipped without
            // being checked.
            in.variable->SetAsDate(rep::EncodeDate(int(rep::TextToInt64(QStringView(item.Field).mid(1, 4))),
                                                   int(rep::TextToInt64(QStringView(item.Field).mid(6, 2))),
                                                   int(rep::TextToInt64(QStringView(item.Field).mid(9, 2)))));
            break;
        default:
            break;
        }
        m_code.push_back(std::move(in));
    };
    // For a single item NField holds the item's kind rather than a function id, so whoever builds
    // the header must store it there.
    if (header.item.ftype == rcsimple) {
        // a single item standing for itself
        addItem(header.item.NField, header.item);
        m_resultType = udfrTRepReportVariable;
        return;
    }
    m_resultType = rep::FunctionResultType(report.UDFList(), header.item.NField);
    for (;;) {
        const int kind = cm.ReadRecordHeader();
        if (repkind::IsItem(kind)) {
            addItem(kind, cm.ReadItem());
        } else if (kind == repkind::Call) {
            Instr in;
            in.kind = repkind::Call;
            in.call = cm.ReadCall();
            // Each call owns its result holder, so the results of nested calls can stand on the
            // stack together without overwriting each other.
            in.variable = local();
            const int id = in.call.functionId;
            // Negative ids are built-in functions, whose catalogue entry can be kept. Ids from 0
            // up index the report's list of user functions and are looked up on each run.
            if (id < 0) {
                in.builtin = rep::BuiltinFunction(id);
                in.builtinResultType = rep::FunctionResultType(nullptr, id);
            }
            if (id == repfn::SUM || id == repfn::CTN || id == repfn::CTS) {
                in.noReset = local();
                in.noReset->SetAsBoolean(false);
            }
            m_code.push_back(std::move(in));
        } else if (kind == repkind::ExpressionEnd) {
            cm.ReadMark();
            break;
        } else {
            throw EIOError(QStringLiteral("Undefined argument in UDF"));
        }
    }
    // An instruction pushes at most one operand, so this capacity covers a whole run without
    // reallocation. Stack entries point at variables and byte arrays owned by m_code, which
    // therefore must not grow or be reordered from here on.
    m_stack.reserve(m_code.size() + 1);
    m_shape = shapeOf(m_code, m_header);
}

TRepExpressionProgram::~TRepExpressionProgram() = default;

// Recognises a field tested by IF, WHILE or ELSIF, and a field added to a named total by a
// two-argument SUM. A SUM with a third argument stays general, and so does one used as a
// condition, because runFieldSum sets no condition result.
TRepExpressionProgram::Shape TRepExpressionProgram::shapeOf(const std::vector<Instr>& code,
                                                            const TRepExpressionRecord& header)
{
    auto isField = [](const Instr& in) { return in.kind == repclass::DotField || in.kind == repclass::ColonField; };
    auto isCall = [](const Instr& in, int argCount) {
        return in.kind == repkind::Call && in.builtin && in.call.argCount == argCount;
    };
    if (code.size() == 2 && isField(code[0]) && isCall(code[1], 1)) {
        const int id = code[1].call.functionId;
        if (id == repfn::IF || id == repfn::WHILE || id == repfn::ELSIF)
            return Shape::FieldCondition;
    }
    // a total named plainly (no blanks around the name), which the general way finds as it is
    if (code.size() == 3 && isField(code[0]) && code[1].kind == repclass::Variable && isCall(code[2], 2)
        && code[2].call.functionId == repfn::SUM && !header.condition) {
        const QString& name = code[1].variable->Name();
        if (!name.isEmpty() && !name.front().isSpace() && !name.back().isSpace())
            return Shape::FieldSum;
    }
    return Shape::General;
}

// Gives the result of a plain field test without using the stack. It returns false, with nothing
// changed, until itemOperand has resolved the field during a general run.
bool TRepExpressionProgram::runFieldCondition(TRepArg& result)
{
    const Instr& f = m_code[0];
    if (!f.dataSet)
        return false;
    // Past the last row the condition is false, and the field is not read.
    const bool value = !f.dataSet->Eof() && f.dataSet->AsBoolean(f.field);
    // what each Boolean reads back as, found again only when the report's texts change
    const QString& trueText = m_report.TrueValue();
    const QString& falseText = m_report.FalseValue();
    // Comparing buffer addresses is cheaper than comparing texts. It is reliable because the
    // copies kept here share the buffers: while they are held, an address cannot be reused for
    // another text, and a change on the report's side must move to a new buffer.
    if (!m_booleanTextsSeen || trueText.constData() != m_trueText.constData()
        || falseText.constData() != m_falseText.constData()) {
        m_trueText = trueText;
        m_falseText = falseText;
        m_readsBack[0] = rep::BooleanReadsBackAs(&m_report, false);
        m_readsBack[1] = rep::BooleanReadsBackAs(&m_report, true);
        m_booleanTextsSeen = true;
    }
    TRepReportVariable* holder = m_code[1].variable.get();
    holder->SetLocalBoolean(value, m_readsBack[value]);
    result = TRepArg{TRepArg::Variable, holder};
    // The outcome is the value as it reads back from its text, not the raw field value, so it
    // agrees with what the holder returns to a reader.
    if (m_header.condition)
        m_conditionResult = m_readsBack[value];
    return true;
}

// Adds the current row's field straight to the total's line in the variable list. False means the
// shortcut did not apply: the field is unresolved, the dataset is at its end, the total has no
// line yet, the block restarts its totals, or the value could not be added as a decimal.
bool TRepExpressionProgram::runFieldSum()
{
    const Instr& f = m_code[0];
    if (!f.dataSet || f.dataSet->Eof())
        return false;
    const TRepReportVariable& total = *m_code[1].variable;
    const int line = total.LineIndex();
    // Creating a total and setting it back to zero are left to declare, which runs only on the
    // general path.
    if (line < 0 || m_report.TotalsRestart(m_header.block))
        return false;
    rep::TRepDecimal value;
    return rep::FieldDecimal(*f.dataSet, f.field, f.fieldType, value)
           && m_report.VarList().AddDecimal(line, total.Name(), value);
}

TRepArg TRepExpressionProgram::itemOperand(Instr& in)
{
    if (in.kind == 0 || (in.kind >= 2 && in.kind <= 5))
        return TRepArg{TRepArg::Variable, in.variable.get()};
    // The lookup is made once per program, even when it fails. Later runs keep the dataset and
    // field index found the first time, so a program does not follow a later change of the
    // report's run datasets.
    if (!in.resolved) {
        in.resolved = true;
        if (rep::ResolveField(m_report, in.item, in.dataSet, in.field))
            in.fieldType = in.dataSet->FieldType(in.field);
    }
    if (!in.dataSet)
        throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + m_text + QStringLiteral(" - dataset field ")
                                  + in.item.Field + QStringLiteral(" not found"));
    TRepArg arg;
    arg.kind = TRepArg::Field;
    arg.dataSet = in.dataSet;
    arg.field = in.field;
    return arg;
}

namespace {

bool isNamed(const TRepArg& a)
{
    if (a.kind != TRepArg::Variable || a.variable->Local())
        return false;
    // a name that is not blank once trimmed
    for (const QChar c : a.variable->Name())
        if (!c.isSpace())
            return true;
    return false;
}

// NORESET arrives as an ordinary variable name, so it is recognised by its text; letter case and
// surrounding blanks do not matter.
bool isNoReset(const TRepArg& a)
{
    return isNamed(a)
           && QStringView(a.variable->Name()).trimmed().compare(QLatin1String("NORESET"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Carries out the side effects that must happen even in a branch that is not evaluated: VAR
// creates variables, and SUM, CTN and CTS create or restart their total. With quiet set, operands
// that are not named variables are passed over, because skipTo supplies empty placeholders for
// everything else.
void TRepExpressionProgram::declare(int id, TRepArg* args, int argc, bool quiet)
{
    if (id == repfn::VAR) {
        for (int i = 0; i < argc; ++i) {
            if (!isNamed(args[i])) {
                if (quiet)
                    continue;
                throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + m_text
                                          + QStringLiteral(" - VAR function may be used only with variable identifiers"));
            }
            const QString name = args[i].variable->Name();
            // A variable that already exists keeps its value, so running VAR again for another row
            // does not clear it.
            if (m_report.VarList().IndexOfName(name.trimmed()) < 0)
                m_report.CreateVar(name, QString());
        }
        return;
    }
    if (id != repfn::SUM && id != repfn::CTN && id != repfn::CTS)
        return;
    if (argc < 2 || !isNamed(args[1]))
        return;
    TRepReportVariable* total = args[1].variable;
    if (!total->LineExists())
        m_report.CreateVar(total->Name(), 0.0);
    // The third argument keeps the total running either as the name NORESET, as skipTo leaves it,
    // or as a local Boolean false, which is what runGeneral puts in its place.
    const bool noReset = argc > 2 && (isNoReset(args[2]) || (args[2].kind == TRepArg::Variable && args[2].variable->Local()
                                                             && args[2].variable->DataType() == ekdtBoolean
                                                             && !args[2].variable->AsBoolean()));
    // The reset comes before the evaluation in runGeneral, so the row that restarts the total is
    // already counted in the new one.
    if (!noReset && m_report.TotalsRestart(m_header.block))
        total->SetAsInteger(0);
}

// Walks over code without evaluating it, but keeps the stack as high as a real run would, with one
// empty operand per result. Named variables stay real so that declare can see them. It returns the
// position behind the marker with that IIF number, or the end of the program when there is none.
size_t TRepExpressionProgram::skipTo(size_t pc, int markerId, int iifNumber)
{
    for (; pc < m_code.size(); ++pc) {
        Instr& in = m_code[pc];
        if (in.kind != repkind::Call) {
            m_stack.push_back(in.kind == 0 ? TRepArg{TRepArg::Variable, in.variable.get()} : TRepArg{});
            continue;
        }
        const int argc = std::min<int>(in.call.argCount, int(m_stack.size()));
        TRepArg* args = m_stack.data() + m_stack.size() - argc;
        if (in.call.functionId < 0)
            declare(in.call.functionId, args, argc, true);
        m_stack.resize(m_stack.size() - argc);
        // The marker leaves a placeholder as well, so the skipped branch still fills its argument
        // position in the closing IIF call.
        m_stack.push_back(TRepArg{});
        if (in.call.functionId == markerId && in.call.iifNumber == iifNumber)
            return pc + 1;
    }
    return pc;
}

// Makes the variables and totals of the whole program known without computing a value, including
// those inside both branches of an IIF. Totals are also set to zero when their block restarts, as
// in a normal run.
void TRepExpressionProgram::Declare()
{
    m_stack.clear();
    skipTo(0, 0, -1);   // no call has id 0 with number -1: the walk passes the whole program
}

// For IIF(c, x, y) with c true, x is evaluated and IIF_TRUE jumps behind IIF_FALSE, leaving c, x
// and a placeholder. With c false, IIF_TEST jumps behind IIF_TRUE and y is evaluated, leaving c, a
// placeholder and y. Either way the closing IIF finds three operands.
TRepArg TRepExpressionProgram::runGeneral()
{
    m_stack.clear();
    m_taken.clear();
    size_t pc = 0;
    while (pc < m_code.size()) {
        Instr& in = m_code[pc];
        if (in.kind != repkind::Call) {
            m_stack.push_back(itemOperand(in));
            ++pc;
            continue;
        }
        const int id = in.call.functionId;
        const int argc = in.call.argCount;
        const rep::TEKBaseFunctionIDs* builtin = id < 0 ? in.builtin : nullptr;
        // The counts come from the stream, so they are checked before args is computed from them;
        // a count larger than the stack would point in front of its first element.
        if (argc < 0 || size_t(argc) > m_stack.size() || (builtin && (argc < builtin->argmin || argc > builtin->argmax)))
            throw EIOError(QStringLiteral("Undefined argument in UDF"));
        if (id == repfn::IIF_TRUE) {
            // the true branch was taken: its value stays, the false branch is passed over
            pc = skipTo(pc + 1, repfn::IIF_FALSE, in.call.iifNumber);
            continue;
        }
        // Reached only after the false branch was evaluated; its value is already on top and stays
        // there.
        if (id == repfn::IIF_FALSE) {
            ++pc;
            continue;
        }
        TRepUDFList* udf = m_report.UDFList();
        const int resultType = id < 0 ? in.builtinResultType : rep::FunctionResultType(udf, id);
        if (resultType > udfrTMemoryStream)
            throw EIllegalFunctionUse(QStringLiteral("Result type defined in function") + rep::FunctionName(udf, id)
                                      + QStringLiteral(" is not supported"));
        TRepReportVariable* holder = nullptr;
        TRepUDFResult udfResult;
        if (resultType == udfrTRepReportVariable) {
            holder = in.variable.get();
            // The holder still has the value of the previous run, which would otherwise show
            // through when a function sets no result.
            holder->ResetLocal();
            udfResult.variable = holder;
        } else if (resultType == udfrTPicture) {
            in.bytes.clear();
            udfResult.picture = &in.bytes;
        } else if (resultType == udfrTMemoryStream) {
            in.bytes.clear();
            udfResult.stream = &in.bytes;
        }
        TRepArg* args = m_stack.data() + m_stack.size() - argc;
        // Swapped before the evaluation so that the built-in receives a Boolean false instead of a
        // variable called NORESET.
        if (in.noReset && argc == 3 && isNoReset(args[2]))
            args[2] = TRepArg{TRepArg::Variable, in.noReset.get()};
        if (id >= 0) {
            for (int i = 0; i < argc; ++i)
                if (isNamed(args[i]) && m_report.VarList().IndexOfName(args[i].variable->Name()) < 0)
                    throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + m_text
                                              + QStringLiteral(" - report variable ") + args[i].variable->Name()
                                              + QStringLiteral(" not found"));
            // Without a handler the call is not an error: the result stays as it was prepared
            // above, a reset variable or empty bytes.
            if (udf && id < udf->Count() && udf->Functions(id).OnCalculate) {
                m_udfArgs.assign(args, args + argc);
                udf->Functions(id).OnCalculate(&m_report, m_udfArgs, argc, udfResult);
            }
        } else {
            if (id == repfn::BRACKETS) {
                if (args[0].kind != TRepArg::Variable)
                    throw EIllegalFunctionUse(QStringLiteral("Illegal brackets use in expression: ") + m_text
                                              + QStringLiteral(" - result type udfrTRepReportVariable expected inside the brackets"));
                if (isNamed(args[0]) && m_report.VarList().IndexOfName(args[0].variable->Name()) < 0)
                    throw EIllegalFunctionUse(QStringLiteral("Illegal expression: ") + m_text + QStringLiteral(" - report variable ")
                                              + args[0].variable->Name() + QStringLiteral(" not found"));
            }
            // Only the first argument has to exist beforehand. The total in the second may be new,
            // since declare creates it just below, before EvaluateBuiltin needs it.
            if ((id == repfn::SUM || id == repfn::CTN || id == repfn::CTS) && isNamed(args[0])
                && m_report.VarList().IndexOfName(args[0].variable->Name()) < 0)
                throw EIllegalFunctionUse(QStringLiteral("Illegal function use: ") + m_text
                                          + QStringLiteral(" - report variable ") + args[0].variable->Name()
                                          + QStringLiteral(" not found"));
            declare(id, args, argc, false);
            rep::EvaluateBuiltin(m_report, id, args, argc, m_text, holder);
        }
        // The operands are dropped only now because args points into the stack; the holder and
        // bytes pushed next belong to the instruction, not to the stack.
        m_stack.resize(m_stack.size() - argc);
        switch (resultType) {
        case udfrTRepReportVariable: m_stack.push_back(TRepArg{TRepArg::Variable, holder}); break;
        case udfrTPicture: m_stack.push_back(TRepArg{TRepArg::Picture, nullptr, nullptr, -1, &in.bytes}); break;
        case udfrTMemoryStream: m_stack.push_back(TRepArg{TRepArg::Stream, nullptr, nullptr, -1, &in.bytes}); break;
        default: m_stack.push_back(TRepArg{}); break;
        }
        ++pc;
        // pc already stands behind the test marker, so a true test simply runs on into the true
        // branch.
        if (id == repfn::IIF_TEST) {
            if (holder->AsBoolean())
                m_taken.push_back(in.call.iifNumber);
            else
                pc = skipTo(pc, repfn::IIF_TRUE, in.call.iifNumber);
        }
    }
    // The result refers to storage owned by the program, or to a field of the dataset's current
    // row. It has to be read before the next run, before the row moves and before the program is
    // destroyed.
    const TRepArg result = m_stack.empty() ? TRepArg{} : m_stack.back();
    // A condition whose result is not a variable counts as false.
    if (m_header.condition)
        m_conditionResult = result.kind == TRepArg::Variable && result.variable->AsBoolean();
    return result;
}

namespace rep {

// Finds the dataset by alias and then the field by name or by number. The outputs are cleared
// first and set only on success, so a failure leaves null and -1.
bool ResolveField(const TRepBaseReport& report, const TRepRowContent& item, TRepDataSet*& dataSet, int& field)
{
    dataSet = nullptr;
    field = -1;
    const int index = report.DataSetIndex(item.Dalias);
    if (index < 0 || index >= report.RunDataSets().size())
        return false;
    TRepDataSet* ds = report.RunDataSets()[index];
    const QString& f = item.Field;
    int found = -1;
    // A field in parentheses is a 0-based index: (2) is the third field. Text that is not a
    // number, or an index beyond FieldCount, means not found; it is not tried as a name.
    if (f.size() > 2 && f.front() == QLatin1Char('(') && f.back() == QLatin1Char(')')) {
        qint64 n = -1;
        if (rep::TryTextToInt64(QStringView(f).mid(1, f.size() - 2), n) && n >= 0 && n < ds->FieldCount())
            found = int(n);
    } else {
        found = ds->FindField(f);
    }
    if (found < 0)
        return false;
    dataSet = ds;
    field = found;
    return true;
}

// Compiles through a temporary stream and reads it back at once. IIF numbers start afresh, as they
// need to be unique only within one program.
std::unique_ptr<TRepExpressionProgram> CompileExpressionProgram(TRepBaseReport& report, const QString& expression)
{
    report.ResetIifNumber();
    std::int32_t position = 0;
    TRepCommandStream cm(position);
    cm.Create();
    cm.WriteStartRecord();
    TRepExpressionCompiler compiler(report, cm);
    TRepRowContent header;
    header.stestf = expression;
    header.Field = expression;
    switch (compiler.CompileValue(expression, header, true, false, 0)) {
    case TRepExpressionCompiler::Result::CallNotFound:
        throw EIllegalFunctionUse(QStringLiteral("Function not found: ") + expression);
    case TRepExpressionCompiler::Result::NotACommand:
        throw EIllegalFunctionUse(QStringLiteral("Cannot process an expression: ") + expression);
    default:
        break;
    }
    cm.WriteEndRecord();
    cm.Rewind();
    // This passes over the start-of-record mark written above; the next header tells whether a
    // whole expression or a single item follows.
    cm.ReadRecordHeader();
    cm.ReadMark();
    const int kind = cm.ReadRecordHeader();
    TRepExpressionRecord record;
    if (kind == repkind::Expression) {
        record = cm.ReadExpression();
    } else {
        record.item = cm.ReadItem();
        // Rebuilds the header form that the program's constructor expects for a single item, with
        // the kind in place of a function id.
        record.item.NField = kind;   // the item's kind
        record.item.ftype = rcsimple;
    }
    return std::make_unique<TRepExpressionProgram>(report, cm, record);
}

// The datasets given here stay set in the report after the call. They are set before the run
// because fields are resolved on first use. A picture or stream result comes back as a default
// value.
TRepValue EvaluateExpression(TRepBaseReport& report, const QString& expression, const QList<TRepDataSet*>& dataSets)
{
    report.SetRunDataSets(dataSets);
    const std::unique_ptr<TRepExpressionProgram> program = CompileExpressionProgram(report, expression);
    const TRepArg result = program->Run();
    TRepValue value;
    if (result.kind == TRepArg::Variable) {
        // Type and text are copied out because the variable belongs to the program, which is
        // destroyed on return.
        value.type = result.variable->DataType();
        value.text = result.variable->ValueText();
    } else if (result.kind == TRepArg::Field) {
        // A field operand has no variable of its own, so its value goes through a local one to get
        // a data type and text in the same form as other results.
        TRepReportVariable copy(&report);
        copy.SetLocal(true);
        CopyArgTyped(report, result, copy);
        value.type = copy.DataType();
        value.text = copy.ValueText();
    }
    return value;
}

} // namespace rep
