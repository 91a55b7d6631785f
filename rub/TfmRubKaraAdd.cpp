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
    cbRodzaj = lookupBox(editing ? "cbRodzaj" : "cbKaraRodzaj", true);
    dtpEgz1 = new OptionalDateEdit(this, u("dtpEgz1"));
    dtpEgz2 = new OptionalDateEdit(this, u("dtpEgz2"));
    dtpDataUpl = new OptionalDateEdit(this, u("dtpDataUpl"));
    edDotyczy = new QLineEdit(this);
    edDotyczy->setObjectName(editing ? u("dbedDotyczy") : u("edDotyczy"));
    edDotyczy->setMaxLength(30);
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
    if (!m_editing)
        for (OptionalDateEdit* d : {dtpEgz1, dtpEgz2, dtpDataUpl})
            d->setValue(m_session.WorkDate);
}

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

void PenaltyDecisionWindow::writeKindColumns(platform::Dataset& row)
{
    row.setValue(u("FUNKCJA_ID"), 0);
    row.setValue(u("EGZ1"), dtpEgz1->storedValue());
    row.setValue(u("EGZ2"), dtpEgz2->storedValue());
    row.setValue(u("DATAUPL"), dtpDataUpl->storedValue());
    row.setValue(u("RODZAJ_ID"), key(cbRodzaj));
    const QString concerns = edDotyczy->text().trimmed();
    row.setValue(u("DOTYCZY"), concerns.isEmpty() ? QVariant() : QVariant(concerns));
}

void PenaltyDecisionWindow::showKindColumns(const platform::Dataset& row)
{
    setKey(cbRodzaj, row.value(u("RODZAJ_ID")));
    dtpEgz1->setValue(row.date(u("EGZ1")));
    dtpEgz2->setValue(row.date(u("EGZ2")));
    dtpDataUpl->setValue(row.date(u("DATAUPL")));
    edDotyczy->setText(row.text(u("DOTYCZY")));
}

TfmRubKaraAdd::TfmRubKaraAdd(data::TdmRub& dm, DatasetByName localDictionaries, app::SessionState& session, QWidget* parent)
    : PenaltyDecisionWindow(dm, std::move(localDictionaries), session, false, parent)
{
    setObjectName(QStringLiteral("fmRubKaraAdd"));
    setWindowTitle(u("Dodawanie kary"));
}

} // namespace rub
