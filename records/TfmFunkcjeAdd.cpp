/*
 * Lets the user pick a function from a dictionary and either adds it to the member or, with
 * SelectOnly, just leaves it in the SelectedFunkcja fields for the caller. The caller must set
 * SelectOnly before each such use, since bbOkClick clears it.
 */
#include "records/TfmFunkcjeAdd.h"

#include "app/Services.h"
#include "data/TdmFib.h"
#include "platform/UiService.h"

#include <QLabel>
#include <QPushButton>

namespace records {

using platform::Dataset;

TfmFunkcjeAdd::TfmFunkcjeAdd(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmFunkcjeAdd"), QStringLiteral("Dodawanie funkcji"), parent), m_fib(fib)
{
    body()->addWidget(new QLabel(QStringLiteral("Wybierz funkcję:"), this));
    dbcbFunkcje = new DictionaryBox(QStringLiteral("dbcbFunkcje"), this);
    body()->addWidget(dbcbFunkcje);
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Anuluj"), QStringLiteral("bbAnuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmFunkcjeAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    dbcbFunkcje->fill(fib[QStringLiteral("DT_FUNKCJE")], QStringLiteral("NAZWA"), QStringLiteral("ID"));
    resize(380, 130);
}

void TfmFunkcjeAdd::bbOkClick()
{
    const int chosen = dbcbFunkcje->code().toInt();
    // A missing or non-numeric code becomes 0, and negative codes are treated alike, so 0 alone
    // means no choice.
    SelectedFunkcjaId = chosen > 0 ? chosen : 0;
    if (SelectedFunkcjaId == 0) {
        platform::ui().warning(NoFunctionText);
        return;
    }
    SelectedFunkcjaText = dbcbFunkcje->currentText();
    if (SelectOnly) {
        SelectOnly = false;
        accept();
        return;
    }
    Dataset& functions = m_fib[QStringLiteral("IBTFunkcje")];
    const PostOutcome outcome = runReported(QStringLiteral("Błąd dodawania do rejestru funkcji!"), [&] {
        // Reopening gives the append a freshly read list.
        functions.close();
        functions.open();
        functions.append();
        functions.setValue(QStringLiteral("ID_FUNKCJA"), SelectedFunkcjaId);
        functions.post();
    });
    if (outcome != PostOutcome::Posted) {
        // A row left unposted would otherwise stay pending in the shared dataset.
        if (isPending(functions))
            functions.cancel();
        // The details are reread, as the database may differ from what is shown.
        if (outcome == PostOutcome::Failed || outcome == PostOutcome::Conflict)
            app::RefreshMemberDetails();
        return;
    }
    app::RefreshMemberDetails();
    accept();
    // Read again so the list shows the row as stored.
    functions.close();
    functions.open();
}

} // namespace records
