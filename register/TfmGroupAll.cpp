/*
 * Sets one group on the members that SelectionSql picks out. The constructor builds a tick box, a
 * group field and the two buttons; bbOkClick checks the tick, asks for confirmation and sends the
 * statement from groupChangeForAll through runInOneTransaction. The caller fills SelectionSql, and
 * guage and requery where wanted, before the user can press OK. The dialog result tells the caller
 * the outcome: accepted after a successful change, rejected when nothing was ticked or confirmed.
 */
#include "register/TfmGroupAll.h"

#include "app/Settings.h"
#include "app/TfmGuage.h"
#include "platform/DbError.h"
#include "platform/UiService.h"
#include "register/GroupCommands.h"
#include "register/ListForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace reg {

TfmGroupAll::TfmGroupAll(platform::Transaction& transaction, QWidget* parent)
    : QDialog(parent), m_transaction(transaction)
{
    setObjectName(QStringLiteral("fmGroupAll"));
    setWindowTitle(QStringLiteral("Zmian grupy i stanu"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Zmiana grupy"), this);
    auto* groupLayout = new QHBoxLayout(group);
    CheckGrupa = new QCheckBox(QStringLiteral("Zmień grupę dla wszystkich wybranych członków na:"), group);
    CheckGrupa->setObjectName(QStringLiteral("CheckGrupa"));
    edGrupa = new QLineEdit(group);
    edGrupa->setObjectName(QStringLiteral("edGrupa"));
    edGrupa->setMaxLength(5);
    groupLayout->addWidget(CheckGrupa);
    groupLayout->addWidget(edGrupa);
    layout->addWidget(group);
    // std::tie stores both returned buttons in the members, so this has to come before the
    // connects that use them.
    std::tie(bbOk, bbCancel) = addOkCancel(*this, *layout, QStringLiteral("Cancel"));
    connect(bbOk, &QPushButton::clicked, this, &TfmGroupAll::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmGroupAll::bbOkClick()
{
    if (!CheckGrupa->isChecked()) {
        platform::ui().information(QStringLiteral("Nic nie zmieniono!"));
        reject();
        return;
    }
    if (!platform::ui().askYesNo(QStringLiteral("Czy na pewno wprowadzić zmiany dla wszystkich wybranych członków?"))) {
        reject();
        return;
    }
    try {
        // Both run and wait live inside the try block, so they are destroyed before a handler
        // opens its message box. Without a guage, run stays empty and the change goes ahead with
        // the wait cursor alone.
        std::optional<app::TfmGuage::Run> run;
        if (guage)
            run.emplace(*guage, QStringLiteral("Zmiana grupy\nProszę czekać..."), -1);
        platform::WaitCursor wait;
        runInOneTransaction(m_transaction, groupChangeForAll(SelectionSql, edGrupa->text()), true);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().error(e.Message());
        return; // the window stays open
    } catch (const platform::DbError& e) {
        if (e.lockTimedOut()) {
            // A member's row held by another desk past the bound: nothing was changed, and the
            // window stays open for another try, as after the write guard's refusal.
            platform::ui().error(platform::wholeRunHeldText());
            return;
        }
        platform::ui().error(QStringLiteral("Błąd aktualizacji danych"));
        reject();
        return;
    } catch (const std::exception&) {
        platform::ui().error(QStringLiteral("Błąd aktualizacji danych"));
        reject();
        return;
    }
    // Reached after a successful run, outside the try block, so an exception from requery is not
    // reported as a failed update.
    if (requery)
        requery();
    accept();
}

} // namespace reg
