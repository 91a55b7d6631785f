/*
 * Adds one letter to the correspondence register for the members that SelectionSql picks out. The
 * constructor builds the form and reads the letter kinds, FormShow resets the entries at each
 * showing, and bbOkClick hands date, kind and text to correspondenceForAll and runs the result
 * through runInOneTransaction. SelectionSql has to be set before OK is pressed. A refused or
 * failed run leaves the window open with its entries intact.
 */
#include "register/TfmKorespAddAll.h"

#include "app/Settings.h"
#include "app/TfmGuage.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/TextLimits.h"
#include "platform/UiService.h"
#include "register/GroupCommands.h"
#include "register/ListForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace reg {

// The count takes the place of %1, so 12 members give "(12)" in the question.
QString correspondenceQuestion(int memberCount)
{
    return QStringLiteral("Napewno dodać wszystkie rekordy (%1) do rejestru korepondencji?").arg(memberCount);
}

TfmKorespAddAll::TfmKorespAddAll(platform::Transaction& transaction, QWidget* parent)
    : QDialog(parent), m_transaction(transaction)
{
    setObjectName(QStringLiteral("fmKorespAddAll"));
    setWindowTitle(QStringLiteral("Grupowe dodawanie do rejestru korespondencji"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    dtpData = new platform::DateEdit(QDate::currentDate(), this);
    dtpData->setObjectName(QStringLiteral("dtpData"));
    // Rules out letters dated after the day on which the window was constructed.
    dtpData->setMaximumDate(QDate::currentDate());
    cbRodzaj = new QComboBox(this);
    cbRodzaj->setObjectName(QStringLiteral("cbRodzaj"));
    // The order by kod matters: bbOkClick passes on the position in this box, not the kod, so
    // another order would give the same kind a different number.
    for (platform::Query kinds(transaction, SqlStatement::text(QStringLiteral("select rodzaj from dt_kor_rodzaj order by kod")));
         kinds.next();)
        cbRodzaj->addItem(kinds.value(0).toString());
    // Makes the drop-down long enough to show the kinds without scrolling, with 1 as the floor
    // when the table is empty.
    cbRodzaj->setMaxVisibleItems(qMax(1, cbRodzaj->count()));
    meOpis = new QPlainTextEdit(this);
    platform::LimitPlainTextLength(meOpis, 254); // OPIS of the letters
    meOpis->setObjectName(QStringLiteral("meOpis"));
    form->addRow(QStringLiteral("Data:"), dtpData);
    form->addRow(QStringLiteral("Rodzaj:"), cbRodzaj);
    form->addRow(QStringLiteral("Opis:"), meOpis);
    std::tie(bbOk, bbCancel) = addOkCancel(*this, *layout, QStringLiteral("Cancel"));
    connect(bbOk, &QPushButton::clicked, this, &TfmKorespAddAll::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmKorespAddAll::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Kind and text start afresh at each showing, while the date keeps what was last entered. With no
// kinds the index is -1, which means no selection.
void TfmKorespAddAll::FormShow()
{
    cbRodzaj->setCurrentIndex(cbRodzaj->count() > 0 ? 0 : -1);
    meOpis->clear();
    dtpData->setFocus();
}

void TfmKorespAddAll::bbOkClick()
{
    try {
        std::optional<app::TfmGuage::Run> run;
        if (guage)
            run.emplace(*guage, QStringLiteral("Dodawanie korespondencji\nProszę czekać..."), -1);
        platform::WaitCursor wait;
        // The first kind goes in as 0 and the third as 2; an empty box has index -1, which qMax
        // turns into 0. The text is cut to the same 254 characters that the constructor sets as
        // the limit of meOpis.
        runInOneTransaction(m_transaction,
                            correspondenceForAll(SelectionSql, dtpData->date(), qMax(0, cbRodzaj->currentIndex()),
                                                 meOpis->toPlainText().left(254)),
                            true);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().error(e.Message());
        return;
    } catch (const platform::DbError& e) {
        platform::ui().error(e.message());
        return;
    }
    accept();
}

} // namespace reg
