#pragma once

#include "member/GroupSuspension.h"
#include "member/TfmZawieszAdd.h"

namespace app {
class TfmGuage;
}

namespace member {

// "Grupowe dodawanie do rejestru skreśleń i zawieszeń": one suspension or strike-off entry for
// every member of the current search, each member's entry stored on its own.
class TfmZawieszAddAll : public SuspensionDialog {
    Q_OBJECT
public:
    // `admitted`: the admission of the member current when the window opens, the earliest start.
    TfmZawieszAddAll(TfmZawieszAdd::Context context, const QDate& admitted, QWidget* parent = nullptr);

    platform::SqlStatement SelectionSql;  // the member keys of the whole current search
    app::TfmGuage* guage = nullptr;

    void bbOkClick();

    QComboBox*& cbPowod{m_form.reason};
    QLineEdit*& edUchwalaOd{m_form.numberFrom};
    QLineEdit*& edUchwalaDo{m_form.numberTo};
    QPlainTextEdit*& meUwagi{m_form.remarks};

    GroupEntryOutcome Outcome;  // of the last run

private:
    void FormShow(const QDate& admitted);
    void resolutionNumberChanged();
    void reasonChanged();

    TfmZawieszAdd::Context m_context;
    bool m_systemAllowsEntryFee = false;
};

// The group command "tbZawieszAddAllClick" over the whole current search.
void RegisterGroupSuspensionCommand(reg::CommandRegistry& commands, std::function<TfmZawieszAdd::Context()> context,
                                    std::function<QWidget*()> parent);

} // namespace member
