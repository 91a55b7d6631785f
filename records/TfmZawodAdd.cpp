/*
 * Runs the dialogs that give a member a profession or a foreign language with its level, each
 * working on a row of a dataset held by the shared TdmFib. The constructor fills the choice boxes
 * from dictionary datasets, and showEvent preselects the codes of the row that is already pending.
 * OK checks the choice, looks for a duplicate, then sets and posts the row inside runReported. The
 * returned outcome decides whether the dialog closes or keeps a fresh pending row for another try.
 */
#include "records/TfmZawodAdd.h"

#include "data/TdmFib.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QPushButton>

namespace records {

using platform::Dataset;

namespace {

// Whether the member already holds a row of this code in the table.
bool memberHas(data::TdmFib& fib, const QString& table, const QString& column, const QVariant& code)
{
    // The member is whichever row IBTWorkers currently stands on. Table and column names cannot be
    // bound, so they are spliced into the text and must be fixed names from the code; the chosen
    // code travels as a bind.
    const QVariant wrkId = fib[QStringLiteral("IBTWorkers")].value(QStringLiteral("WRK_ID"));
    return fib.ibTrans()
               .queryValue(QStringLiteral("select count(*) from %1 where wrk_id = :WRK_ID and %2 = :KOD").arg(table, column),
                           {{QStringLiteral("WRK_ID"), wrkId}, {QStringLiteral("KOD"), code}})
               .toInt()
        > 0;
}

// The value of the row the window's command started (a new row, or the row put into edit); none
// when the dialog is shown without one, as before the member's rows were ever read.
QVariant startedValue(const Dataset& rows, const QString& field)
{
    return isPending(rows) ? rows.value(field) : QVariant();
}

} // namespace

TfmZawodAdd::TfmZawodAdd(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmZawodAdd"), QStringLiteral("Dodaj zawód"), parent), m_fib(fib)
{
    ownPending(&fib[QStringLiteral("IBTZawod")]);
    setDuplicateText(DuplicateProfessionText);
    auto* form = new QFormLayout;
    body()->addLayout(form);
    cbZawod = new DictionaryBox(QStringLiteral("cbZawod"), this);
    form->addRow(QStringLiteral("Wykonywany zawód:"), cbZawod);
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmZawodAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    cbZawod->fill(fib[QStringLiteral("DT_ZAWOD")], QStringLiteral("ZAWOD"));
    resize(400, 110);
}

void TfmZawodAdd::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    cbZawod->setCode(startedValue(m_fib[QStringLiteral("IBTZawod")], QStringLiteral("ZAWOD")));
}

void TfmZawodAdd::bbOkClick()
{
    const QVariant code = cbZawod->code();
    if (code.isNull()) {
        platform::ui().warning(NoProfessionText);
        return;
    }
    // The count covers only what the table holds at this moment, so a refusal by the post itself
    // still has to be handled below.
    if (memberHas(m_fib, QStringLiteral("zawod"), QStringLiteral("zawod"), code)) {
        platform::ui().warning(DuplicateProfessionText);
        return;
    }
    Dataset& rows = m_fib[QStringLiteral("IBTZawod")];
    const PostOutcome outcome = runReported(QStringLiteral("Błąd dodawania wykonywanego zawodu!"), [&] {
        // The row started before the dialog opened is reused. Only when the dataset is not in
        // insert state is a new one appended here.
        if (rows.state() != Dataset::State::Insert)
            rows.append();
        rows.setValue(QStringLiteral("ZAWOD"), code);
        rows.post();
    });
    // Every outcome but Posted leaves this dialog open, whereas the language dialog closes on some
    // of them.
    if (outcome != PostOutcome::Posted) {
        // The refused row goes; a new one holds the choice, so that the next OK writes it.
        if (isPending(rows))
            rows.cancel();
        rows.append();
        rows.setValue(QStringLiteral("ZAWOD"), code);
        return;
    }
    // Closing and reopening reads the rows again, and this happens before accept() so that the
    // caller finds the new list when the dialog returns.
    rows.close();
    rows.open();
    rows.fetchAll();
    accept();
}

TfmJezykAdd::TfmJezykAdd(data::TdmFib& fib, QWidget* parent, bool editing)
    : RecordDialog(editing ? QStringLiteral("fmJezykEdit") : QStringLiteral("fmJezykAdd"),
                   editing ? QStringLiteral("Edytuj język obcy") : QStringLiteral("Dodaj język obcy"), parent),
      m_editing(editing), m_fib(fib)
{
    ownPending(&fib[QStringLiteral("IBTJezyki")]);
    // Editing never changes the language, so only the adding form needs a text for a duplicate.
    if (!editing)
        setDuplicateText(DuplicateLanguageText);
    auto* form = new QFormLayout;
    body()->addLayout(form);
    cbJezyk = new DictionaryBox(QStringLiteral("cbJezyk"), this);
    cbJezykPoziom = new DictionaryBox(QStringLiteral("cbJezykPoziom"), this);
    form->addRow(QStringLiteral("Język obcy:"), cbJezyk);
    form->addRow(QStringLiteral("Poziom znajomości:"), cbJezykPoziom);
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmJezykAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    cbJezyk->fill(fib[QStringLiteral("DT_JEZYK")], QStringLiteral("JEZYK"));
    cbJezykPoziom->fill(fib[QStringLiteral("DT_JEZYK_POZIOM")], QStringLiteral("POZIOM"));
    // The language is shown but locked while editing, in step with bbOkClick, which then writes
    // only POZIOM.
    cbJezyk->setEnabled(!editing);
    resize(400, 140);
}

void TfmJezykAdd::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    const Dataset& rows = m_fib[QStringLiteral("IBTJezyki")];
    cbJezyk->setCode(startedValue(rows, QStringLiteral("JEZYK")));
    cbJezykPoziom->setCode(startedValue(rows, QStringLiteral("POZIOM")));
}

void TfmJezykAdd::restart()
{
    // The codes come from the boxes and not from the row, because cancel() drops what the row
    // held. The user's choice therefore survives a refused post.
    Dataset& rows = m_fib[QStringLiteral("IBTJezyki")];
    if (isPending(rows))
        rows.cancel();
    if (m_editing) {
        if (rows.rowCount() > 0)
            rows.edit();
    } else {
        rows.append();
        rows.setValue(QStringLiteral("JEZYK"), cbJezyk->code());
    }
    rows.setValue(QStringLiteral("POZIOM"), cbJezykPoziom->code());
}

void TfmJezykAdd::bbOkClick()
{
    const QVariant language = cbJezyk->code();
    const QVariant level = cbJezykPoziom->code();
    if (language.isNull()) {
        platform::ui().warning(NoLanguageText);
        return;
    }
    if (level.isNull()) {
        platform::ui().warning(NoLevelText);
        return;
    }
    // While editing, the member's own row would be counted and every save would be turned down, so
    // the check is for adding only.
    if (!m_editing && memberHas(m_fib, QStringLiteral("jezyki"), QStringLiteral("jezyk"), language)) {
        platform::ui().warning(DuplicateLanguageText);
        return;
    }
    Dataset& rows = m_fib[QStringLiteral("IBTJezyki")];
    const QString failure = m_editing ? QStringLiteral("Błąd edycji języka obcego!")
                                      : QStringLiteral("Błąd dodawania języka obcego!");
    const PostOutcome outcome = runReported(failure, [&] {
        const Dataset::State wanted = m_editing ? Dataset::State::Edit : Dataset::State::Insert;
        // A row pending in the wrong state is cancelled before the right one is started. If the
        // dataset is merely browsing, OK starts the insert or edit itself.
        if (rows.state() != wanted) {
            if (isPending(rows))
                rows.cancel();
            m_editing ? rows.edit() : rows.append();
        }
        if (!m_editing)
            rows.setValue(QStringLiteral("JEZYK"), language);
        rows.setValue(QStringLiteral("POZIOM"), level);
        rows.post();
    });
    // After Refused or Duplicate the user can choose again, so the dialog stays open with a
    // restarted row. Conflict, Deleted and Failed end it through reject().
    switch (outcome) {
    case PostOutcome::Posted:
        // Only an added row calls for reading the list again; an edit leaves the dataset open as
        // it is.
        if (!m_editing) {
            rows.close();
            rows.open();
            rows.fetchAll();
        }
        accept();
        return;
    case PostOutcome::Refused:
    case PostOutcome::Duplicate:
        restart();
        return;
    case PostOutcome::Conflict:
    case PostOutcome::Deleted:
    case PostOutcome::Failed:
        reject();
        return;
    }
}

} // namespace records
