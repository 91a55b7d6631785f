#pragma once

#include "rub/DecisionWindow.h"

namespace rub {

// A qualification decision: its speciality, both scopes and specialisation, all set by the
// legal-basis picker.
class QualificationDecisionWindow : public DecisionWindow {
    Q_OBJECT
public:
    QualificationDecisionWindow(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, bool editing,
                                QWidget* parent = nullptr);

    QComboBox *cbSpec, *cbZakrP, *cbZakrO, *cbSpja;
    // The education and field of study last chosen in the picker; only the picker reads them.
    int WyksztId = 0, KierId = 0;

protected:
    LegalBasisValues basisValues() const override;
    void takeBasis(const LegalBasisValues& values) override;
    bool kindChecks() override;
    void kindColumns(ColumnValues& columns) const override;
    void showKindColumns(const ColumnSource& row) override;
};

// "Dodawanie uprawnień": adds a qualification decision with its legal basis.
class TfmRubUprawAdd : public QualificationDecisionWindow {
    Q_OBJECT
public:
    TfmRubUprawAdd(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent = nullptr);
};

} // namespace rub
