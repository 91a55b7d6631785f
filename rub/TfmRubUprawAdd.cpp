/*
 * Adds four qualification choices to the common decision window and carries them between the boxes
 * and three places: the legal-basis picker (basisValues, takeBasis), the columns to write
 * (kindColumns) and a stored row (showKindColumns). The boxes hold the state, while WyksztId and
 * KierId keep two picker values that have no box here and are used only when adding.
 */
#include "rub/TfmRubUprawAdd.h"

#include "platform/Dataset.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFormLayout>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

QualificationDecisionWindow::QualificationDecisionWindow(data::TdmRub& dm, DatasetByName localDictionaries,
                                                         app::SessionState& session, bool editing, QWidget* parent)
    : DecisionWindow(dm, std::move(localDictionaries), session, Kind::Qualification, editing, parent)
{
    cbSpec = lookupBox("cbSpec", true);
    // The correction may pick the second scope itself.
    cbZakrP = lookupBox("cbZakrP", !editing);
    cbZakrO = lookupBox("cbZakrO", true);
    cbSpja = lookupBox("cbSpja", true);
    // Rows 0 to 3 put the choices above the rows already standing in m_description.
    m_description->insertRow(0, u("Specjalność:"), cbSpec);
    m_description->insertRow(1, u("Zakres:"), cbZakrP);
    m_description->insertRow(2, u("Zakres:"), cbZakrO);
    m_description->insertRow(3, u("Specjalizacja:"), cbSpja);
    fillBox(cbSpec, u("DtUprSpec"), u("SPECJALNOSC"));
    fillBox(cbZakrP, u("DtUprZakrP"), u("ZAKRES"));
    fillBox(cbZakrO, u("DtUprZakrO"), u("ZAKRES"));
    fillBox(cbSpja, u("DtUprSpja"), u("SPECJALIZACJA"));
}

LegalBasisValues QualificationDecisionWindow::basisValues() const
{
    // The base fills the shared values first. A box without a choice has a null key, which toInt
    // turns into 0, the picker's own value for "nothing chosen".
    LegalBasisValues v = DecisionWindow::basisValues();
    v.spec = key(cbSpec).toInt();
    v.spja = key(cbSpja).toInt();
    v.zakrO = key(cbZakrO).toInt();
    v.zakrP = key(cbZakrP).toInt();
    if (!m_editing) {
        v.wykszt = WyksztId;
        v.kier = KierId;
    }
    return v;
}

void QualificationDecisionWindow::takeBasis(const LegalBasisValues& values)
{
    setKey(cbSpec, values.spec);
    setKey(cbZakrO, values.zakrO);
    setKey(cbZakrP, values.zakrP);
    if (!m_editing) {
        WyksztId = values.wykszt;
        KierId = values.kier;
    }
    setKey(cbSpja, values.spja);
    DecisionWindow::takeBasis(values);
}

bool QualificationDecisionWindow::kindChecks()
{
    // Only the speciality is demanded; the scopes and the specialisation may stay empty.
    if (key(cbSpec).isNull()) {
        platform::ui().warning(u("Nie wybrano specjalności!"));
        return false;
    }
    return true;
}

// Unlike basisValues, this passes the keys on unconverted, so an empty box gives null and not 0.
// showKindColumns reads the same four names, so a renamed column has to change in both.
void QualificationDecisionWindow::kindColumns(ColumnValues& columns) const
{
    if (!m_editing)
        columns.emplace_back(u("DZIEDZ_ID"), 1);
    columns.emplace_back(u("ZAKRES_O_ID"), key(cbZakrO));
    columns.emplace_back(u("ZAKRES_P_ID"), key(cbZakrP));
    columns.emplace_back(u("SPECCJA_ID"), key(cbSpja));
    columns.emplace_back(u("SPECNOSC_ID"), key(cbSpec));
}

void QualificationDecisionWindow::showKindColumns(const ColumnSource& row)
{
    setKey(cbSpec, row(u("SPECNOSC_ID")));
    setKey(cbSpja, row(u("SPECCJA_ID")));
    setKey(cbZakrO, row(u("ZAKRES_O_ID")));
    setKey(cbZakrP, row(u("ZAKRES_P_ID")));
}

TfmRubUprawAdd::TfmRubUprawAdd(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent)
    : QualificationDecisionWindow(dm, std::move(localDictionaries), session, false, parent)
{
    setObjectName(QStringLiteral("fmRubUprawAdd"));
    setWindowTitle(u("Dodawanie uprawnień"));
}

} // namespace rub
