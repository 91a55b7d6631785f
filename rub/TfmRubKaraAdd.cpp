/*
 * Adds the penalty's own fields to the common decision window and moves them between the controls
 * and the table's columns. The `editing` flag picks the control names and decides where the dates
 * start: from the session's work date when adding, from the stored row when editing. kindColumns
 * and showKindColumns are a pair and must name the same columns for a value to survive saving and
 * reopening.
 */
#include "rub/TfmRubKaraAdd.h"

#include "app/Session.h"
#include "platform/Dataset.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

PenaltyDecisionWindow::PenaltyDecisionWindow(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session,
                                             bool editing, QWidget* parent)
    : DecisionWindow(dm, std::move(localDictionaries), session, Kind::Penalty, editing, parent)
{
    // The control names differ between the add and edit windows, so code that finds them by name
    // must know the mode.
    cbRodzaj = lookupBox(editing ? "cbRodzaj" : "cbKaraRodzaj", true);
    dtpEgz1 = new platform::OptionalDateEdit(this, u("dtpEgz1"));
    dtpEgz2 = new platform::OptionalDateEdit(this, u("dtpEgz2"));
    dtpDataUpl = new platform::OptionalDateEdit(this, u("dtpDataUpl"));
    edDotyczy = new QLineEdit(this);
    edDotyczy->setObjectName(editing ? u("dbedDotyczy") : u("edDotyczy"));
    edDotyczy->setMaxLength(30);
    // Rows 0 to 4 go in front of those the base class has already placed in the form.
    m_description->insertRow(0, u("Rodzaj kary:"), cbRodzaj);
    m_description->insertRow(1, u("Termin egz. I:"), dtpEgz1);
    m_description->insertRow(2, u("Termin egz. II:"), dtpEgz2);
    m_description->insertRow(3, u("Data upływu:"), dtpDataUpl);
    m_description->insertRow(4, u("Dotyczy:"), edDotyczy);
    fillBox(cbRodzaj, u("DtKaraRodz"), u("RODZAJ"));
}

void PenaltyDecisionWindow::FormShow()
{
    DecisionWindow::FormShow();
    // Runs after the base class. An edited penalty is left alone here, so its stored dates are not
    // replaced by today's work date.
    if (!m_editing)
        for (platform::OptionalDateEdit* d : {dtpEgz1, dtpEgz2, dtpDataUpl})
            d->setValue(m_session.WorkDate);
}

// Extends the base values with the penalty's kind; takeBasis is the way back and must cover the
// same field.
LegalBasisValues PenaltyDecisionWindow::basisValues() const
{
    LegalBasisValues v = DecisionWindow::basisValues();
    v.karaRodzaj = key(cbRodzaj).toInt();
    return v;
}

void PenaltyDecisionWindow::takeBasis(const LegalBasisValues& values)
{
    setKey(cbRodzaj, values.karaRodzaj);
    DecisionWindow::takeBasis(values);
}

void PenaltyDecisionWindow::kindColumns(ColumnValues& columns) const
{
    columns.emplace_back(u("FUNKCJA_ID"), 0);
    columns.emplace_back(u("EGZ1"), dtpEgz1->storedValue());
    columns.emplace_back(u("EGZ2"), dtpEgz2->storedValue());
    columns.emplace_back(u("DATAUPL"), dtpDataUpl->storedValue());
    columns.emplace_back(u("RODZAJ_ID"), key(cbRodzaj));
    // Blank text is stored as null, so "  " and "" give the same result.
    const QString concerns = edDotyczy->text().trimmed();
    columns.emplace_back(u("DOTYCZY"), concerns.isEmpty() ? QVariant() : QVariant(concerns));
}

// A null column becomes an invalid date or an empty text through QVariant's conversions.
void PenaltyDecisionWindow::showKindColumns(const ColumnSource& row)
{
    setKey(cbRodzaj, row(u("RODZAJ_ID")));
    dtpEgz1->setValue(row(u("EGZ1")).toDate());
    dtpEgz2->setValue(row(u("EGZ2")).toDate());
    dtpDataUpl->setValue(row(u("DATAUPL")).toDate());
    edDotyczy->setText(row(u("DOTYCZY")).toString());
}

TfmRubKaraAdd::TfmRubKaraAdd(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent)
    : PenaltyDecisionWindow(dm, std::move(localDictionaries), session, false, parent)
{
    setObjectName(QStringLiteral("fmRubKaraAdd"));
    setWindowTitle(u("Dodawanie kary"));
}

} // namespace rub
