#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/SqlStatement.h"

namespace data {
class TdmFib;
}
namespace platform {
class Dataset;
}
namespace reg {
class TfmMain;
struct MemberQuery;
}

namespace output {

class MainReport;
class PrintBufferModel;

// One buffer row for the user per row of the member list's whole selection (a member listed twice
// is queued twice), in one statement.
platform::SqlStatement AddAllStatement(const reg::MemberQuery& selection, const QString& login);

// Each user's print buffer: the members queued for a template print, kept in BUFOR_WYDRUKU of the
// local database under the user's login and shown in the grid dbgPrintBuffer of the tab
// "Bufor wydruku". Every statement takes the login and the member ids as bound values.
class PrintBuffer : public QObject {
    Q_OBJECT
public:
    PrintBuffer(reg::TfmMain& main, data::TdmFib& fib, MainReport& report, QObject* parent = nullptr);

    // The five menu commands; the toolbar's buttons run them through the main report's forwarding.
    void mmiPrintBufferClearClick();
    void mmiPrintBufferAddClick();
    void mmiPrintBufferAddAllClick();
    void mmiPrintBufferDelClick();
    void mmiPrintBufferTemplateClick();
    // Sorts the buffer by the clicked column (not in the national office).
    void dbgPrintBufferTitleClick(int column);

    void RegisterCommands();

    // The buffer works in a regional office on a connected local database only.
    bool available() const;
    QString login() const;
    platform::Dataset& buffer() const;
    // The grid column whose title is bold (-1: none).
    int boldColumn() const;

private:
    void reopen(int position);

    reg::TfmMain& m_main;
    data::TdmFib& m_fib;
    MainReport& m_report;
    QPointer<PrintBufferModel> m_model;
};

} // namespace output
