#pragma once

// Compiled expressions: value commands and conditions compiled into command stream records,
// loaded once into a program, and run for every record of a scan without compiling again.

#include "rtf/RepBaseReport.h"
#include "rtf/RepCommandStream.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

// Compiles value commands into the command stream.
class TRepExpressionCompiler {
public:
    enum class Result { Item, Expression, CallNotFound, NotACommand };

    TRepExpressionCompiler(TRepBaseReport& report, TRepCommandStream& stream) : m_report(report), m_cm(stream) {}

    // A value command (its format function already split off): an item record for a variable,
    // constant or field; an expression record, its argument records and an end record for a call
    // or an expression. CallNotFound and NotACommand write nothing: the caller copies the text.
    Result CompileValue(const QString& text, const TRepRowContent& header, bool print, bool condition, int block);

    // A function call or an expression (rewritten into calls first) as an expression record.
    // EIllegalFunctionUse when it is neither.
    void CompileCondition(const QString& text, const TRepRowContent& header, int block);

private:
    enum class Prepared { Item, Call, None };
    // Classifies a value text: writes the item record of a variable, constant or field, or gives
    // the call text of a function call or expression (rewritten into calls).
    Prepared prepare(const QString& trimmed, const TRepRowContent& header, QString& callText);
    void writeItem(int cls, const QString& token, const TRepRowContent& header);
    void compileCall(const QString& text, int id, const QStringList& args, int enclosingId, int position,
                     int enclosingIif, int depth);
    void compileArgument(const QString& arg, int enclosingId, int position, int enclosingIif, int depth);

    TRepBaseReport& m_report;
    TRepCommandStream& m_cm;
    int m_block = 0;
};

// The operands of a running program, kept in room made once for the program.
class TRepOperandStack {
public:
    void reserve(size_t count) { m_slots.resize(count); }
    void clear() { m_top = 0; }
    bool empty() const { return m_top == 0; }
    size_t size() const { return m_top; }
    TRepArg* data() { return m_slots.data(); }
    const TRepArg& back() const { return m_slots[m_top - 1]; }
    void push_back(const TRepArg& arg)
    {
        if (m_top == m_slots.size()) [[unlikely]]
            m_slots.resize(m_top + 1);
        m_slots[m_top++] = arg;
    }
    // Drops the operands above the given count.
    void resize(size_t count) { m_top = std::min(count, m_top); }

private:
    std::vector<TRepArg> m_slots;
    size_t m_top = 0;
};

// An expression record loaded from the command stream, ready to run any number of times. Its
// dataset fields are resolved on the first run against the report's run datasets and kept.
class TRepExpressionProgram {
public:
    // Reads the records after an expression header up to and including its end record.
    TRepExpressionProgram(TRepBaseReport& report, TRepCommandStream& stream, const TRepExpressionRecord& header);
    ~TRepExpressionProgram();

    const TRepExpressionRecord& Header() const { return m_header; }
    int ResultType() const { return m_resultType; }

    // Runs the expression; the result stays valid until the next run. A condition's value is
    // also in ConditionResult().
    TRepArg Run()
    {
        if (m_shape == Shape::FieldSum) {
            if (runFieldSum())
                return TRepArg{};
        } else if (m_shape == Shape::FieldCondition) {
            if (TRepArg result; runFieldCondition(result))
                return result;
        }
        return runGeneral();
    }
    bool ConditionResult() const { return m_conditionResult; }
    // Runs only the declaring step of the calls (VAR creates its variables, SUM, CTN and CTS
    // create and reset their totals), as for an expression inside a block that is skipped.
    void Declare();

private:
    struct Instr;
    // Programs of a common form that run without the general call path, with the same result.
    enum class Shape : std::uint8_t {
        General,
        FieldCondition,   // IF, WHILE or ELSIF of one dataset field
        FieldSum,         // SUM of a dataset field into a named total
    };

    TRepArg itemOperand(Instr& in);
    static Shape shapeOf(const std::vector<Instr>& code, const TRepExpressionRecord& header);
    // The shortcuts: false where the general path must run (a field not resolved yet, the end of
    // the data, a total to restart or one that integers do not decide), nothing done then.
    bool runFieldCondition(TRepArg& result);
    bool runFieldSum();
    TRepArg runGeneral();
    void call(size_t pc);
    size_t skipTo(size_t pc, int markerId, int iifNumber);
    void declare(int id, TRepArg* args, int argc, bool quiet);

    TRepBaseReport& m_report;
    TRepExpressionRecord m_header;
    QString m_text;   // the expression as written, for messages
    std::vector<Instr> m_code;
    TRepOperandStack m_stack;
    std::vector<int> m_taken;
    TRepUDFArgs m_udfArgs;
    int m_resultType = 0;
    bool m_conditionResult = false;
    Shape m_shape = Shape::General;
    // the report's true and false texts as last seen, and what false and true read back as under them
    QString m_trueText, m_falseText;
    bool m_readsBack[2] = {false, true};
    bool m_booleanTextsSeen = false;
};

namespace rep {

// Evaluation of a built-in function once its arguments are there: args in the order written
// (operators: right operand first), the expression text for messages, the result holder.
void EvaluateBuiltin(TRepBaseReport& report, int id, TRepArg* args, int argc, const QString& expression,
                     TRepReportVariable* result);

// The dataset and field a field item names among the report's run datasets (an index "(N)" or a
// name in any case); false when there is none.
bool ResolveField(const TRepBaseReport& report, const TRepRowContent& item, TRepDataSet*& dataSet, int& field);

// The data type of an argument (unknown for anything but a field or a report variable).
TRepDataType ArgDataType(const TRepArg& arg);

// Copies a field or variable into the target with the writer of its own type; false (target
// untouched) for an unknown type.
bool CopyArgTyped(TRepBaseReport& report, const TRepArg& arg, TRepReportVariable& target);

// The number a field gives as an operand, as its exact decimal, read from the field's typed value:
// whole numbers and currency as they are, a double through DecimalOfDouble. False where the
// operand's number has no such decimal or the field is not of a number type.
bool FieldDecimal(const TRepDataSet& dataSet, int field, TRepFieldType type, TRepDecimal& decimal);

// A value as text with its type, as a report variable would hold it.
struct TRepValue {
    TRepDataType type = ekdtUnknown;
    QString text;
    bool operator==(const TRepValue&) const = default;
};

// Compiles one expression (or a variable, constant or field) into a program that can be run for
// every record of the report's run datasets.
std::unique_ptr<TRepExpressionProgram> CompileExpressionProgram(TRepBaseReport& report, const QString& expression);

// Compiles one expression (or variable, constant or field) and runs it once against the given
// datasets and the report's variables.
TRepValue EvaluateExpression(TRepBaseReport& report, const QString& expression,
                             const QList<TRepDataSet*>& dataSets = {});

} // namespace rep
