#pragma once

#include "rub/DecisionWindow.h"

namespace rub {

// A penalty decision: its kind (set by the legal-basis picker), the two examination dates, the
// date it lapses and what it concerns.
class PenaltyDecisionWindow : public DecisionWindow {
    Q_OBJECT
public:
    PenaltyDecisionWindow(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, bool editing,
                          QWidget* parent = nullptr);

    QComboBox* cbRodzaj; // "cbKaraRodzaj" in the add window
    platform::OptionalDateEdit *dtpEgz1, *dtpEgz2, *dtpDataUpl;
    QLineEdit* edDotyczy;

protected:
    void FormShow() override;
    LegalBasisValues basisValues() const override;
    void takeBasis(const LegalBasisValues& values) override;
    void kindColumns(ColumnValues& columns) const override;
    void showKindColumns(const ColumnSource& row) override;
};

// "Dodawanie kary": adds a penalty with its legal basis.
class TfmRubKaraAdd : public PenaltyDecisionWindow {
    Q_OBJECT
public:
    TfmRubKaraAdd(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent = nullptr);
};

} // namespace rub
