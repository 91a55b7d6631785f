/*
 * Adds letters to a member's correspondence and edits them. The adding window writes either to the
 * central register by a direct insert or to the local IBTKoresp dataset, a choice fixed when it is
 * built. The editing window works on the current local row, with most fields bound to the dataset
 * and the date carried over by hand. Database work runs through runReported or storeEdit, whose
 * result decides whether a window closes.
 */
#include "records/TfmKoresp.h"

#include "app/Services.h"
#include "data/Tdb.h"
#include "data/TdmFib.h"
#include "platform/DbError.h"
#include "platform/DataBinding.h"
#include "platform/DateEdit.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace records {

using platform::Dataset;

namespace {

// The central register has no foreign keys: the letter is written only beside the member's
// current row.
QString insertLetterSql()
{
    return QStringLiteral("insert into koresp_narv (WRK_ID, DATAWYSLANIA, RODZAJ, OPIS, RELV_ID) "
                          "select :WRK_ID, :DATAWYSLANIA, :RODZAJ, :OPIS, :RELV_ID ")
        + data::Tdb::CurrentMemberSource();
}

} // namespace

// Runs in the session's named transaction. The insert selects from the member's current row, so a
// member who is gone gives no error but 0 rows written, which is turned into an exception for the
// caller to report.
void insertCentralLetter(platform::Connection& central, const CentralLetter& letter)
{
    const int written = central.transaction(data::Tdb::SessionName())
                            .exec(insertLetterSql(), {{QStringLiteral("WRK_ID"), letter.wrkId},
                                                      {QStringLiteral("DATAWYSLANIA"), letter.sent},
                                                      {QStringLiteral("RODZAJ"), letter.kind},
                                                      {QStringLiteral("OPIS"), letter.description},
                                                      {QStringLiteral("RELV_ID"), letter.relvId}});
    if (written == 0)
        throw platform::DbRowGone(data::Tdb::MemberGoneText());
}

// National mode needs both the office type and a central database, so m_central may be used
// without a null test wherever m_national is true.
TfmKorespAdd::TfmKorespAdd(data::TdmFib& fib, data::Tdb* central, QWidget* parent)
    : RecordDialog(QStringLiteral("fmKorespAdd"), QStringLiteral("Dodawanie korespondencji"), parent), m_fib(fib),
      m_central(central), m_national(app::IsNationalOffice() && central)
{
    auto* form = new QFormLayout;
    body()->addLayout(form);
    dtpData = newDateEdit(QStringLiteral("dtpData"), this);
    cbRodzaj = new DictionaryBox(QStringLiteral("cbRodzaj"), this);
    meOpis = newMemo(QStringLiteral("meOpis"), 254, this);
    form->addRow(QStringLiteral("Data:"), dtpData);
    form->addRow(QStringLiteral("Rodzaj:"), cbRodzaj);
    form->addRow(QStringLiteral("Opis:"), meOpis);
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmKorespAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The kinds come from the database the letter will be written to.
    Dataset& kinds = m_national ? (*central)[QStringLiteral("DT_KOR_RODZAJ")] : fib[QStringLiteral("DT_KOR_RODZAJ")];
    cbRodzaj->fill(kinds, QStringLiteral("RODZAJ"));
    // The list opens at full length without scrolling; the lower bound of 1 covers an empty
    // dictionary.
    cbRodzaj->setMaxVisibleItems(std::max(1, cbRodzaj->count()));
    dtpData->setDate(QDate::currentDate());
    // A letter can't be dated after the day the window was built.
    dtpData->setMaximumDate(QDate::currentDate());
    // Only the local path leaves a row pending in a dataset; the central one writes by its own
    // statement.
    if (!m_national)
        ownPending(&fib[QStringLiteral("IBTKoresp")]);
    resize(460, 240);
}

void TfmKorespAdd::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

// Clears the last description and returns to the first kind, but keeps the date, which helps when
// several letters of one day are entered.
void TfmKorespAdd::FormShow()
{
    if (cbRodzaj->count() > 0)
        cbRodzaj->setCurrentIndex(0);
    meOpis->clear();
    dtpData->setFocus();
}

void TfmKorespAdd::bbOkClick()
{
    // A null code means no kind is chosen, as when the dictionary is empty.
    const QVariant kind = cbRodzaj->code();
    if (kind.isNull()) {
        platform::ui().warning(NoLetterKindText);
        return;
    }
    const QString description = meOpis->toPlainText();
    if (description.isEmpty()) {
        platform::ui().warning(NoLetterDescriptionText);
        return;
    }
    if (m_national) {
        // The letter is listed at once; the dialog stays for the next one.
        addCentral(kind, description);
        return;
    }
    if (addLocal(kind, description))
        accept();
}

// Writes the letter for the member in the current row of OraWorkers; without such a row it warns
// and stops before touching the database.
bool TfmKorespAdd::addCentral(const QVariant& kind, const QString& description)
{
    const Dataset& member = (*m_central)[QStringLiteral("OraWorkers")];
    if (!member.isActive() || member.rowCount() == 0) {
        platform::ui().warning(LetterAddFailedText);
        return false;
    }
    // The picked day is joined with the present time of day, while addLocal stores the start of
    // the day.
    CentralLetter letter{member.value(QStringLiteral("WRK_ID")), member.value(QStringLiteral("RELV_ID")),
                         platform::localDateTime(dtpData->date(), QTime::currentTime().addMSecs(-QTime::currentTime().msec())),
                         kind, description};
    // The insert and the rereading of the list share one report, so true means that both
    // succeeded.
    const PostOutcome outcome = runReported(LetterAddFailedText, [&] {
        insertCentralLetter(m_central->dbBud(), letter);
        Dataset& letters = (*m_central)[QStringLiteral("OraTableKoresp")];
        letters.close();
        letters.open();
    });
    return outcome == PostOutcome::Posted;
}

// Appends the letter through the dataset and puts the list back on the row that was current
// before.
bool TfmKorespAdd::addLocal(const QVariant& kind, const QString& description)
{
    Dataset& letters = m_fib[QStringLiteral("IBTKoresp")];
    // Remembered before the append, because adding and reopening both move the current row.
    const QVariant current = letters.rowCount() > 0 ? letters.value(QStringLiteral("ID")) : QVariant();
    const PostOutcome outcome = runReported(LetterAddFailedText, [&] {
        // An unfinished row from earlier must go before a new one is started.
        if (isPending(letters))
            letters.cancel();
        letters.append();
        letters.setValue(QStringLiteral("DATAWYSLANIA"), platform::dayStart(dtpData->date()));
        letters.setValue(QStringLiteral("RODZAJ"), kind);
        // A new letter starts as not received; the editing window's check box uses the same 1 and
        // 0.
        letters.setValue(QStringLiteral("ODEBRANA"), 0);
        letters.setValue(QStringLiteral("OPIS"), description);
        letters.post();
    });
    if (outcome != PostOutcome::Posted) {
        // Takes back the appended row, so a retry starts from a clean dataset.
        if (isPending(letters))
            letters.cancel();
        return false;
    }
    // The list is reread in full before the old row is looked up by its ID; an empty list had no
    // such row, and the search is skipped.
    letters.close();
    letters.open();
    letters.fetchAll();
    if (!current.isNull())
        letters.locate(QStringLiteral("ID"), {current});
    return true;
}

// Binds the kind, description and received mark to the current letter. The date is left unbound so
// that bbOkClick can keep its time of day, which the date field doesn't show.
TfmKorespEdit::TfmKorespEdit(data::TdmFib& fib, QWidget* parent)
    : RecordDialog(QStringLiteral("fmKorespEdit"), QStringLiteral("Edycja korespondencji"), parent), m_fib(fib),
      m_binding(new platform::DataBinding(this))
{
    Dataset& letters = fib[QStringLiteral("IBTKoresp")];
    ownPending(&letters);
    auto* form = new QFormLayout;
    body()->addLayout(form);
    dbeData = new platform::OptionalDateEdit(this, QStringLiteral("dbeData"));
    dbcbRodzaj = new QComboBox(this);
    dbcbRodzaj->setObjectName(QStringLiteral("dbcbRodzaj"));
    dbmeOpis = newMemo(QStringLiteral("dbmeOpis"), 254, this);
    DBCheckBox1 = new QCheckBox(QStringLiteral("korespondencja została odebrana"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    form->addRow(QStringLiteral("Data:"), dbeData);
    form->addRow(QStringLiteral("Rodzaj:"), dbcbRodzaj);
    form->addRow(QStringLiteral("Opis:"), dbmeOpis);
    form->addRow(QString(), DBCheckBox1);
    const auto [ok, cancel] = addButtons(QStringLiteral("Ok"), QStringLiteral("Anuluj"));
    connect(ok, &QPushButton::clicked, this, &TfmKorespEdit::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    Dataset& kinds = fib[QStringLiteral("DT_KOR_RODZAJ")];
    const auto items = dictionaryItems(kinds, QStringLiteral("RODZAJ"));
    m_binding->bindCombo(dbcbRodzaj, letters, QStringLiteral("RODZAJ"), items, false);
    dbcbRodzaj->setMaxVisibleItems(std::max(1, int(items.size())));
    m_binding->bindMemo(dbmeOpis, letters, QStringLiteral("OPIS"), false);
    m_binding->bindCheck(DBCheckBox1, letters, QStringLiteral("ODEBRANA"), 1, 0, false);
    resize(460, 260);
}

void TfmKorespEdit::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    // The unbound date must be loaded by hand at each show; refreshAll covers only the bound
    // fields.
    dbeData->setValue(m_fib[QStringLiteral("IBTKoresp")].date(QStringLiteral("DATAWYSLANIA")));
    m_binding->refreshAll();
    dbeData->setFocus();
}

// Puts the date into the dataset first, then lets storeEdit store the row. If storeEdit shows a
// changed letter again, the function passed to it reloads the date, since the binding doesn't.
void TfmKorespEdit::bbOkClick()
{
    Dataset& letters = m_fib[QStringLiteral("IBTKoresp")];
    const PostOutcome picked = runReported(QString(), [&] {
        if (letters.state() != Dataset::State::Edit)
            letters.edit();
        // A day picked keeps the time of day the letter was sent at; none picked stays none.
        const QVariant before = letters.value(QStringLiteral("DATAWYSLANIA"));
        // With 3 May 14:20 stored, picking 5 May gives 5 May 14:20. The same day changes nothing,
        // a cleared day stores null, and a day given to an undated letter starts at 0:00.
        const QDate day = dbeData->value();
        if (day != before.toDate())
            letters.setValue(QStringLiteral("DATAWYSLANIA"),
                             day.isValid() ? QVariant(platform::localDateTime(day, before.isNull() ? QTime(0, 0)
                                                                                                   : before.toDateTime().time()))
                                           : QVariant());
    });
    // If the edit couldn't begin or the date couldn't be set, the window stays open and nothing is
    // sent to be stored.
    if (picked != PostOutcome::Posted)
        return;
    // A letter another desk changed is shown as it now stands, for the next OK; one another desk
    // deleted closes the window with nothing stored.
    if (storeEdit(letters, QString(), [&] { dbeData->setValue(letters.date(QStringLiteral("DATAWYSLANIA"))); }))
        accept();
}

} // namespace records
