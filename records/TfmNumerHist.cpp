/*
 * Lists the current member's earlier numbers and lets a regional user start a branch change. The
 * constructor ties the grid to the central or the local history; showing the dialog runs FormShow,
 * which decides whether the change button is usable, queries the central history again for the
 * current member and refreshes the grid. The change itself is left to a callback of the host.
 */
#include "records/TfmNumerHist.h"

#include "app/Services.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/DataBinding.h"
#include "records/RecordDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace records {

using platform::Dataset;

TfmNumerHist::TfmNumerHist(data::TdmFib& fib, data::Tdb* central, Host host, QWidget* parent)
    : QDialog(parent), m_central(central), m_host(std::move(host)), m_national(app::IsNationalOffice() && central),
      m_binding(new platform::DataBinding(this))
{
    setObjectName(QStringLiteral("fmNumerHist"));
    setWindowTitle(QStringLiteral("Historia zmian branży"));
    auto* layout = new QVBoxLayout(this);
    DBGrid1 = newGrid(QStringLiteral("DBGrid1"), this);
    layout->addWidget(DBGrid1);
    auto* buttons = new QHBoxLayout;
    bbNrChange = newButton(QStringLiteral("bbNrChange"), QStringLiteral("Zmiana branży"), this);
    bbOk = new QPushButton(QStringLiteral("OK"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    buttons->addWidget(bbNrChange);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    layout->addLayout(buttons);
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbNrChange, &QPushButton::clicked, this, &TfmNumerHist::bbNrChangeClick);

    // The two sources name their columns differently, but the user sees the same captions.
    if (m_national)
        m_binding->bindGrid(DBGrid1, (*central)[QStringLiteral("OraNumHist")],
                            {{QStringLiteral("DATA"), QStringLiteral("Data zmiany")},
                             {QStringLiteral("NR_IDENT"), QStringLiteral("Poprzedni numer")}});
    else
        m_binding->bindGrid(DBGrid1, fib[QStringLiteral("IBTNumHist")],
                            {{QStringLiteral("RDATA"), QStringLiteral("Data zmiany")},
                             {QStringLiteral("RNR_IDENT"), QStringLiteral("Poprzedni numer")}});
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    resize(420, 300);
}

void TfmNumerHist::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmNumerHist::FormShow()
{
    // A host without the privilege callback counts as having no privilege, so the button stays
    // disabled.
    const auto may = [this](const char* privilege) {
        return m_host.hasPrivilege && m_host.hasPrivilege(QString::fromLatin1(privilege));
    };
    // This asks for the office itself and not m_national, so a national office without a central
    // register gets no branch change either.
    bbNrChange->setEnabled(!app::IsNationalOffice() && may("DANE_R") && may("DANE_E"));
    if (m_national) {
        const Dataset& member = (*m_central)[QStringLiteral("OraWorkers")];
        Dataset& history = (*m_central)[QStringLiteral("OraNumHist")];
        // The query is closed before its parameter changes and opened afterwards, so the rows
        // belong to the member current at this show. Without a current member the parameter is
        // null.
        history.close();
        history.setParam(QStringLiteral("NR_IDENT"),
                         member.isActive() && member.rowCount() > 0 ? member.value(QStringLiteral("NR_IDENT")) : QVariant());
        history.open();
    }
    m_binding->refreshAll();
}

// Without a callback the click does nothing.
void TfmNumerHist::bbNrChangeClick()
{
    if (m_host.changeBranch)
        m_host.changeBranch();
}

} // namespace records
