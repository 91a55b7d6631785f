#pragma once

// Template functions supplied by the application: a list of named functions with argument counts,
// a result type and a handler.

#include "rtf/RepCore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TRepBaseReport;
class TRepDataSet;
class TRepReportVariable;

// What a function yields: 0 nothing, 1 a report variable, 2 a picture, 3 a memory stream of RTF.
enum TRepUDFResultType : std::uint8_t {
    udfrNil = 0,
    udfrTRepReportVariable = 1,
    udfrTPicture = 2,
    udfrTMemoryStream = 3,
};

// One argument of a call: a report variable (named or local), a dataset field, a picture or stream
// result, or nothing (the place of a skipped conditional branch).
struct TRepArg {
    enum Kind : std::uint8_t { None, Variable, Field, Picture, Stream };
    Kind kind = None;
    TRepReportVariable* variable = nullptr;
    TRepDataSet* dataSet = nullptr;
    int field = -1;
    QByteArray* bytes = nullptr;   // picture file bytes or RTF
};
using TRepUDFArgs = std::vector<TRepArg>;

// The holder a handler fills, made by the function's result type.
struct TRepUDFResult {
    TRepReportVariable* variable = nullptr;   // type 1
    QByteArray* picture = nullptr;            // type 2: the picture's file bytes
    QByteArray* stream = nullptr;             // type 3: RTF
};

using TRepUDFOnCalculate =
    std::function<void(TRepBaseReport* sender, const TRepUDFArgs& args, int argCount, TRepUDFResult& result)>;

class TRepUDFList;

class TRepUDF {
public:
    explicit TRepUDF(TRepUDFList* list = nullptr) : m_list(list) {}

    TRepUDFOnCalculate OnCalculate;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name);   // EIllegalFunctionUse on a duplicate or illegal name
    int ArgMinCount() const { return m_argMin; }
    void SetArgMinCount(int count);
    int ArgMaxCount() const { return m_argMax; }
    void SetArgMaxCount(int count);
    std::uint8_t ResultType() const { return m_resultType; }
    void SetResultType(std::uint8_t type) { m_resultType = type; }
    void Assign(const TRepUDF& source);
    QString GetDisplayName() const;

private:
    TRepUDFList* m_list;
    QString m_name;
    std::uint16_t m_argMin = 0;
    std::uint16_t m_argMax = 0;
    std::uint8_t m_resultType = udfrTRepReportVariable;
};

class TRepUDFList : public QObject {
public:
    explicit TRepUDFList(QObject* parent = nullptr) : QObject(parent) {}

    static constexpr int Version = 309;

    int Count() const { return int(m_functions.size()); }
    TRepUDF& Functions(int index) { return *m_functions[size_t(index)]; }
    const TRepUDF& Functions(int index) const { return *m_functions[size_t(index)]; }
    TRepUDF& Add();
    // Adds a function with its name, counts, result type and handler.
    TRepUDF& Add(const QString& name, int argMin, int argMax, std::uint8_t resultType,
                 TRepUDFOnCalculate handler = {});
    void SetFunctions(const TRepUDFList& other);
    // Index of the function of that name (trimmed, any case), -1 when none.
    int FindFunction(const QString& name) const;

private:
    std::vector<std::unique_ptr<TRepUDF>> m_functions;
};
