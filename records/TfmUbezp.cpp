/*
 * Adds and edits a member's insurance periods in the central database, and holds the date and
 * amount rules both dialogs rely on. An add runs from typed text through checkInsuranceEntry into
 * addInsurancePeriod, and an edit runs from controls bound to the row into saveInsurancePeriod.
 * Both writes work on the shared OraWorkers and OraUbezp datasets, so whichever row is current
 * there decides whose period is touched. Inside one unit they post the period, recompute the
 * member and then commit, in that order. The add dialog reads the list again after the commit, and
 * a failure there no longer affects what is stored.
 */
#include "records/TfmUbezp.h"

#include "app/DateHelpers.h"
#include "app/Session.h"
#include "data/Tdb.h"
#include "platform/AmountRange.h"
#include "platform/DataBinding.h"
#include "platform/DbError.h"
#include "platform/LocalClock.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <tuple>

namespace records {

using platform::Dataset;
using platform::Money;

namespace {

// Both date boxes of the add dialog start on this day and keep it when no start can be proposed
// for the member.
const QDate NoProposalDate(2003, 12, 6);

// Gives the shared dataset itself, not a copy of the row: if its current row moves, the caller
// reads another member's keys. A closed or empty list throws, so callers need no check of their
// own.
Dataset& currentMember(data::Tdb& central)
{
    Dataset& workers = central[QStringLiteral("OraWorkers")];
    if (!workers.isActive() || workers.rowCount() == 0)
        throw std::runtime_error(QStringLiteral("Nie wybrano członka.").toStdString());
    return workers;
}

// Recomputes the member's derived dates and limits after an insurance write.
void recomputeMember(data::Tdb& central, const Dataset& member)
{
    // Both writers call this after post and before commit, so the derived dates are worked out
    // with the new period in place and stand or fall with it.
    Dataset& proc = central[QStringLiteral("OraSetWorkers")];
    proc.setParam(QStringLiteral("WID"), member.value(QStringLiteral("WRK_ID")).toString());
    proc.setParam(QStringLiteral("OID"), member.value(QStringLiteral("RELV_ID")).toString());
    central.ExecProc(QStringLiteral("OraSetWorkers"));
}

// Period bounds go to the database as the start of the day, both in the duplicate check and in the
// written row. The two must use the same form, or equal periods would not compare as equal.
QVariant midnight(const QDate& date)
{
    return platform::dayStart(date);
}

// The flag columns hold text, and FormShow of the edit dialog compares them with "1" in the same
// form.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Unreadable text, zero and negative amounts all come back as nullopt, so "0" and "-5" are refused
// just like "abc". A caller may dereference the result only after checkInsuranceEntry has passed
// the same text.
std::optional<Money> positiveAmount(const QString& text)
{
    const auto amount = platform::ParseTypedAmount(text);
    if (!amount || amount->isZero() || amount->isNegative())
        return std::nullopt;
    return amount;
}

// Whether any field of the pending row differs from the row as read.
bool rowModified(const Dataset& dataset)
{
    // Compares values, not keystrokes: a field typed over and then set back to what was read does
    // not count as a change.
    for (const platform::FieldDef& f : dataset.fields())
        if (dataset.value(f.name) != dataset.oldValue(f.name))
            return true;
    return false;
}

// An amount box keeps every key typed: OK reads the text and refuses what is no amount.
QLineEdit* amountEdit(const QString& name, QWidget* parent)
{
    return newLineEdit(name, 30, parent);
}

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// The period box above the dialog's fields.
std::pair<QDateEdit*, QDateEdit*> addPeriodGroup(QBoxLayout* body, QWidget* parent)
{
    auto* period = new QGroupBox(QStringLiteral("Okres ubezpieczenia"), parent);
    auto* periodForm = new QFormLayout(period);
    QDateEdit* from = newDateEdit(QStringLiteral("dtpOd"), period);
    QDateEdit* to = newDateEdit(QStringLiteral("dtpDo"), period);
    periodForm->addRow(QStringLiteral("od dnia:"), from);
    periodForm->addRow(QStringLiteral("do dnia:"), to);
    body->addWidget(period);
    return {from, to};
}

// The fields of a period under their captions, the same in both dialogs.
void addPeriodFields(QBoxLayout* body, QWidget* scope, QWidget* premium, QPlainTextEdit* insurer, QComboBox* kind,
                     QPlainTextEdit* remarks, QWidget* statement, std::initializer_list<QCheckBox*> boxes)
{
    // The labels and their order live here for both dialogs. Check boxes carry their own captions,
    // so their rows get an empty label and follow the order of the list passed in.
    auto* form = new QFormLayout;
    body->addLayout(form);
    insurer->setMaximumHeight(60);
    remarks->setMaximumHeight(60);
    form->addRow(QStringLiteral("Zakres ubezpieczenia:"), scope);
    form->addRow(QStringLiteral("Składki:"), premium);
    form->addRow(QStringLiteral("Ubezpieczyciel:"), insurer);
    form->addRow(QStringLiteral("Rodzaj ubezpieczenia:"), kind);
    form->addRow(QStringLiteral("Uwagi:"), remarks);
    form->addRow(QStringLiteral("Wyciąg:"), statement);
    for (QCheckBox* box : boxes)
        form->addRow(QString(), box);
}

} // namespace

QDate insuranceEnd(const QDate& start)
{
    // A start of 2024-03-15 moves to 2025-02-15 and ends on 2025-02-28; a start of 2024-01-01 ends
    // on 2024-12-31. The day within the start month does not affect the result, since only the
    // year and month of the moved date are used. An invalid start gives an invalid end.
    const QDate moved = start.addMonths(11);
    return QDate(moved.year(), moved.month(), moved.daysInMonth());
}

QString plainAmountText(const Money& amount)
{
    // Four decimals are written first and then trimmed: 1234.5 goes from "1234.5000" to "1234.5",
    // and 300 from "300.0000" to "300.". Trimming halts at the point, which keeps the zeros of 300
    // itself.
    QString text = amount.toPlainString(4);
    while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // Runs after the zeros are gone, because a whole amount then ends in a bare point.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

InsuranceDefaults readInsuranceDefaults(platform::Connection& central, int year)
{
    // A null parameter becomes empty text, so the dialog opens with an empty box instead of
    // failing.
    const auto param = [&central](const QString& name) {
        const QVariant v = central.transaction(data::Tdb::SessionName())
                               .queryValue(QStringLiteral("select val from global_params where param = :PARAM"),
                                           {{QStringLiteral("PARAM"), name}});
        return v.isNull() ? QString() : v.toString();
    };
    // Amounts come as the database writes them ("300.0000"); the user sees them plainly.
    const auto amount = [](const QString& text) {
        // Text that does not parse as an amount is handed on unchanged, so the user sees the
        // stored value and checkInsuranceEntry judges it on OK.
        const auto value = Money::parse(text);
        return value ? plainAmountText(*value) : text;
    };
    // The year matters for the premium alone; the insurer and the sum insured are read without it.
    return {param(QStringLiteral("UBEZP_TU")), amount(param(QStringLiteral("UBEZP_ZAKRES"))),
            amount(app::feeReaderOn(central)(QStringLiteral("skladki_ubezp"), year))};
}

// With a validity of 2024-12-31 and a member added on 2023-05-10 the proposal is 2025-01-01. With
// both dates equal, or no validity at all, there is no earlier insurance to continue.
std::optional<QDate> proposedInsuranceStart(const QDate& validity, const QDate& added)
{
    if (!validity.isValid() || validity == added)
        return std::nullopt;
    return validity.addDays(1);
}

std::optional<QDate> proposedInsuranceStart(platform::Connection& central, const QVariant& wrkId, const QVariant& relvId)
{
    // Reads the two dates straight from the table instead of the open member list, whose row may
    // be older than the stored one. A null validity turns into an invalid date, which the other
    // overload answers with nullopt.
    platform::Transaction& tx = central.transaction(data::Tdb::SessionName());
    const platform::SqlParams keys{{QStringLiteral("WRK_ID"), wrkId}, {QStringLiteral("RELV_ID"), relvId}};
    const QVariant validity = tx.queryValue(
        QStringLiteral("select DATAWAZNOSCI_UBEZP from workers_ where wrk_id = :WRK_ID and relv_id = :RELV_ID"), keys);
    const QVariant added = tx.queryValue(
        QStringLiteral("select DATADODANIA from workers_ where wrk_id = :WRK_ID and relv_id = :RELV_ID"), keys);
    return proposedInsuranceStart(validity.toDate(), added.toDate());
}

QString checkInsuranceEntry(const InsuranceEntry& entry)
{
    // The order of the tests decides which message is shown when several things are wrong: a
    // missing insurer comes first, even if the amounts are bad too. An insurer of blanks counts as
    // missing.
    if (entry.insurer.trimmed().isEmpty())
        return NoInsurerText;
    // An amount that is too large has a message of its own, so it must be recognised before the
    // general test below, which has one text for all bad amounts and dates.
    for (const QString& typed : {entry.premiumText, entry.scopeText})
        if (platform::ReadTypedAmount(typed).status == platform::TypedAmount::Status::OutOfRange)
            return platform::AmountOutOfRangeText();
    // Equal dates pass, making a period of one day; an end before the start does not.
    if (!positiveAmount(entry.premiumText) || !positiveAmount(entry.scopeText) || !entry.from.isValid()
        || !entry.to.isValid() || entry.from > entry.to)
        return BadInsuranceText;
    return {};
}

QVariant addInsurancePeriod(data::Tdb& central, const InsuranceEntry& entry)
{
    // The dialog has already run this check, but it is repeated for other callers: the amounts are
    // dereferenced further down without another test.
    const QString problem = checkInsuranceEntry(entry);
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    Dataset& member = currentMember(central);
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    if (!ubezp.isActive())
        ubezp.open();
    // The unit is opened before the duplicate check, so that the check and the insert belong to
    // the same transaction. An exception on the way leaves the function without reaching commit.
    platform::Transaction& tx = central.dbBud().transaction(data::Tdb::SessionName());
    platform::MultiRowWrite unit(tx, {&ubezp});
    // Another desk may be adding the same period for this member right now: the check waits for it
    // and then sees what it stored.
    const QVariant stored = tx.queryValue(
        QStringLiteral("select drav.insurance_period_stored(:WRK_ID, :RELV_ID, :RODZAJ, :OKRES_OD, :OKRES_DO)"),
        {{QStringLiteral("WRK_ID"), member.value(QStringLiteral("WRK_ID"))},
         {QStringLiteral("RELV_ID"), member.value(QStringLiteral("RELV_ID"))},
         {QStringLiteral("RODZAJ"), entry.kind},
         {QStringLiteral("OKRES_OD"), midnight(entry.from)},
         {QStringLiteral("OKRES_DO"), midnight(entry.to)}});
    if (stored.toBool())
        throw std::runtime_error(QStringLiteral("Członek ma już ten okres ubezpieczenia.").toStdString());
    // OraUbezp is shared and may still hold an unposted row from elsewhere; it is dropped so that
    // the append starts from a clean state.
    if (isPending(ubezp))
        ubezp.cancel();
    ubezp.append();
    ubezp.setValue(QStringLiteral("WRK_ID"), member.value(QStringLiteral("WRK_ID")));
    ubezp.setValue(QStringLiteral("RELV_ID"), member.value(QStringLiteral("RELV_ID")));
    ubezp.setValue(QStringLiteral("RODZAJ"), entry.kind);
    ubezp.setValue(QStringLiteral("OKRES_OD"), midnight(entry.from));
    ubezp.setValue(QStringLiteral("OKRES_DO"), midnight(entry.to));
    ubezp.setValue(QStringLiteral("ZAKRES"), QVariant::fromValue(*positiveAmount(entry.scopeText)));
    ubezp.setValue(QStringLiteral("SKLADKI"), QVariant::fromValue(*positiveAmount(entry.premiumText)));
    ubezp.setValue(QStringLiteral("UBEZPIECZYCIEL"), entry.insurer);
    ubezp.setValue(QStringLiteral("UWAGI"), entry.remarks);
    ubezp.setValue(QStringLiteral("WYCIAG"), entry.statement);
    ubezp.setValue(QStringLiteral("NARV_AKCPT"), flag(entry.accepted));
    ubezp.setValue(QStringLiteral("IND"), flag(entry.individual));
    // Text "0" is not empty, and saveInsurancePeriod tests this column for emptiness: a row still
    // holding it is versioned when it is changed.
    ubezp.setValue(QStringLiteral("LISTA"), QStringLiteral("0"));
    ubezp.setValue(QStringLiteral("VALID"), QStringLiteral("1"));
    ubezp.post();
    // The ID is not among the values set above, so it is read from the row once post has gone
    // through. The dialog needs it to find the period again.
    const QVariant id = ubezp.value(QStringLiteral("ID"));
    recomputeMember(central, member);
    unit.commit();
    return id;
}

void showStoredInsurance(data::Tdb& central, const QVariant& periodId)
{
    Dataset& member = central[QStringLiteral("OraWorkers")];
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    // The member's row with his new validity; the periods hanging on it follow a changed row.
    if (member.isActive() && member.rowCount() > 0)
        member.refreshCurrentRow();
    // With the period list closed there is nothing to position, and the member's row has already
    // been refreshed.
    if (!ubezp.isActive())
        return;
    // Refreshing the member may have left a postponed re-read of his periods. Running that one now
    // avoids reading the list twice and keeps it from moving the cursor after the search below.
    if (ubezp.hasPendingReread())
        ubezp.flushPendingReread();
    else
        ubezp.refresh();
    // The search comes after all rows are loaded, so a period far down the list can be found as
    // well.
    ubezp.fetchAll();
    ubezp.locate(QStringLiteral("ID;RELV_ID"), {periodId, member.value(QStringLiteral("RELV_ID"))});
}

void saveInsurancePeriod(data::Tdb& central, const InsuranceEdit& edit)
{
    // Saves whatever period is current, with the member's keys taken from OraWorkers; the caller
    // must have both datasets on the matching rows.
    Dataset& member = currentMember(central);
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    if (!ubezp.isActive() || ubezp.rowCount() == 0)
        throw std::runtime_error(QStringLiteral("Nie wybrano okresu ubezpieczenia.").toStdString());
    platform::MultiRowWrite unit(central.dbBud().transaction(data::Tdb::SessionName()), {&ubezp});
    // The dialog normally arrives with the row already in edit, holding the values typed into its
    // bound controls. Entering edit is left to callers that come without it.
    if (ubezp.state() != Dataset::State::Edit)
        ubezp.edit();
    // Bound fields are found by rowModified, while the dates arrive in the edit structure and are
    // compared here. A different accepted or individual flag does not count: on its own it is
    // written into the existing row without a new version.
    const bool changed = rowModified(ubezp) || ubezp.date(QStringLiteral("OKRES_OD")) != edit.from
                         || ubezp.date(QStringLiteral("OKRES_DO")) != edit.to || edit.toNewList;
    // Read before the branch below clears the column, because the old row must keep it as
    // LISTA_OLD.
    const QString list = ubezp.text(QStringLiteral("LISTA"));
    if (changed && !list.isEmpty()) {
        // The listed version stays as it was reported; the change goes on in a new version.
        static const QStringList carried = {QStringLiteral("RODZAJ"),         QStringLiteral("ZAKRES"),
                                            QStringLiteral("SKLADKI"),         QStringLiteral("UBEZPIECZYCIEL"),
                                            QStringLiteral("UWAGI"),           QStringLiteral("WYCIAG")};
        // Collected before post and append, since after the append the current row is the new one
        // and these values could no longer be read from it.
        std::vector<QVariant> values;
        for (const QString& field : carried)
            values.push_back(ubezp.value(field));
        // Take a period on list "7" whose end moves from 2024-12-31 to 2024-11-30: the old row
        // gets "3", VALID "0", LISTA_OLD "7" and a null LISTA, and keeps its end date. The new row
        // gets VALID "1" and the end 2024-11-30.
        ubezp.setValue(QStringLiteral("NARV_AKCPT"), QStringLiteral("3"));
        ubezp.setValue(QStringLiteral("VALID"), QStringLiteral("0"));
        ubezp.setValue(QStringLiteral("LISTA_OLD"), list);
        ubezp.setValue(QStringLiteral("LISTA"), QVariant());
        ubezp.post();
        // From here on setValue writes to the new version. The old one has to be posted first, or
        // its closing values would not be stored.
        ubezp.append();
        for (int i = 0; i < carried.size(); ++i)
            ubezp.setValue(carried[i], values[size_t(i)]);
        ubezp.setValue(QStringLiteral("VALID"), QStringLiteral("1"));
    }
    // Shared by both paths: the target is the row in edit, or the appended version, which has no
    // member keys until these lines set them.
    ubezp.setValue(QStringLiteral("WRK_ID"), member.value(QStringLiteral("WRK_ID")));
    ubezp.setValue(QStringLiteral("RELV_ID"), member.value(QStringLiteral("RELV_ID")));
    ubezp.setValue(QStringLiteral("OKRES_OD"), midnight(edit.from));
    ubezp.setValue(QStringLiteral("OKRES_DO"), midnight(edit.to));
    ubezp.setValue(QStringLiteral("NARV_AKCPT"), flag(edit.accepted));
    ubezp.setValue(QStringLiteral("IND"), flag(edit.individual));
    ubezp.post();
    recomputeMember(central, member);
    unit.commit();
}

// ---- the add dialog ----

TfmUbezpAdd::TfmUbezpAdd(data::Tdb& central, QWidget* parent)
    : RecordDialog(QStringLiteral("fmUbezpAdd"), QStringLiteral("Dodawanie ubezpieczenia"), parent), m_central(central)
{
    std::tie(dtpOd, dtpDo) = addPeriodGroup(body(), this);
    // Set before dateChanged is connected, so the end date is not worked out from this placeholder
    // and both boxes show the same day.
    dtpOd->setDate(NoProposalDate);
    dtpDo->setDate(NoProposalDate);
    edZakres = amountEdit(QStringLiteral("edZakres"), this);
    edSkladki = amountEdit(QStringLiteral("edSkladki"), this);
    meUbezp = newMemo(QStringLiteral("meUbezp"), 254, this);
    cbRodzaj = new DictionaryBox(QStringLiteral("cbRodzaj"), this);
    meUwagi = newMemo(QStringLiteral("meUwagi"), 254, this);
    edWyciag = newLineEdit(QStringLiteral("edWyciag"), 15, this);
    cbInd = checkBox(QStringLiteral("cbInd"), QStringLiteral("Indywidualne"), this);
    NarvAkcpt = checkBox(QStringLiteral("NarvAkcpt"), QStringLiteral("Akceptuj"), this);
    // The user cannot tick this box and it starts unticked, so unless other code sets it a new
    // period is stored with NARV_AKCPT "0".
    NarvAkcpt->setEnabled(false);
    addPeriodFields(body(), edZakres, edSkladki, meUbezp, cbRodzaj, meUwagi, edWyciag, {cbInd, NarvAkcpt});
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TfmUbezpAdd::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dtpOd, &QDateEdit::dateChanged, this, &TfmUbezpAdd::dtpOdChange);
    cbRodzaj->fill(central[QStringLiteral("DT_UBEZP_RODZAJ")], QStringLiteral("RODZAJ"));
    resize(480, 480);
}

void TfmUbezpAdd::showEvent(QShowEvent* event)
{
    // The proposals are loaded on show and not in the constructor, so a dialog shown again works
    // with the member who is current at that moment.
    RecordDialog::showEvent(event);
    FormShow();
}

void TfmUbezpAdd::FormShow()
{
    // The defaults are filled in before the member is looked up: if that lookup fails, the boxes
    // already hold usable values. Remarks and statement are not reset here.
    try {
        const InsuranceDefaults defaults = readInsuranceDefaults(m_central.dbBud(), app::CurrentYear());
        meUbezp->setPlainText(defaults.insurer);
        edZakres->setText(defaults.scope);
        edSkladki->setText(defaults.premium);
        cbRodzaj->setCode(1);
        const Dataset& member = currentMember(m_central);
        if (const auto start = proposedInsuranceStart(m_central.dbBud(), member.value(QStringLiteral("WRK_ID")),
                                                      member.value(QStringLiteral("RELV_ID")))) {
            // setDate signals only a real change. Showing the dialog again with the same start
            // would leave an end typed earlier, hence the explicit call that follows.
            dtpOd->setDate(*start);
            dtpOdChange();
        }
    } catch (const platform::DbError& e) {
        // A database error is shown with its own message; anything else, including a missing
        // current member, is reported as a failed read. The dialog stays open in both cases.
        platform::ui().error(e.message());
    } catch (const std::exception&) {
        platform::ui().error(data::Tdb::ReadErrorText());
    }
    cbInd->setChecked(false);
    cbInd->setEnabled(true);
    dtpOd->setFocus();
}

void TfmUbezpAdd::dtpOdChange()
{
    // Runs on each change of the start and overwrites an end the user has typed, so a different
    // end must be entered after the start.
    dtpDo->setDate(insuranceEnd(dtpOd->date()));
}

void TfmUbezpAdd::bbOkClick()
{
    InsuranceEntry entry{cbRodzaj->code(),           dtpOd->date(),          dtpDo->date(),
                         edZakres->text(),           edSkladki->text(),      meUbezp->toPlainText(),
                         meUwagi->toPlainText(),     edWyciag->text(),       NarvAkcpt->isChecked(),
                         cbInd->isChecked()};
    // Checked before the wait cursor and the write, so bad input costs no database work and leaves
    // the typed text in place for correction.
    const QString problem = checkInsuranceEntry(entry);
    if (!problem.isEmpty()) {
        platform::ui().warning(problem);
        return;
    }
    platform::WaitCursor wait;
    QVariant id;
    // The error is reported to the user there; with any outcome but Posted the dialog stays open
    // with its contents, ready for another OK.
    if (runReported(InsuranceFailedText, [&] { id = addInsurancePeriod(m_central, entry); }) != PostOutcome::Posted)
        return;
    // The commit is already done, so a failed re-read must not look like a failed add: staying
    // open would invite a second OK for the same period.
    try {
        showStoredInsurance(m_central, id);
    } catch (const std::exception&) {
        // The period is stored; the member's next move shows it.
    }
    accept();
}

// ---- the edit dialog ----

TfmUbezpEdit::TfmUbezpEdit(data::Tdb& central, QWidget* parent)
    : RecordDialog(QStringLiteral("fmUbezpEdit"), QStringLiteral("Edycja ubezpieczenia"), parent), m_central(central),
      m_binding(new platform::DataBinding(this))
{
    Dataset& ubezp = central[QStringLiteral("OraUbezp")];
    ownPending(&ubezp);
    std::tie(dtpOd, dtpDo) = addPeriodGroup(body(), this);
    // The dates can be seen but not edited, so OK hands back the dates FormShow loaded from the
    // row.
    dtpOd->setEnabled(false);
    dtpDo->setEnabled(false);
    dbeZakres = newLineEdit(QStringLiteral("dbeZakres"), 20, this);
    dbeSkladki = newLineEdit(QStringLiteral("dbeSkladki"), 20, this);
    // The period's amounts are shown here, not changed.
    dbeZakres->setReadOnly(true);
    dbeSkladki->setReadOnly(true);
    dbmeUbezp = newMemo(QStringLiteral("dbmeUbezp"), 254, this);
    dbcbRodzaj = new QComboBox(this);
    dbcbRodzaj->setObjectName(QStringLiteral("dbcbRodzaj"));
    dbmeUwagi = newMemo(QStringLiteral("dbmeUwagi"), 254, this);
    dbeWyciag = newLineEdit(QStringLiteral("dbeWyciag"), 15, this);
    cbInd = checkBox(QStringLiteral("cbInd"), QStringLiteral("Indywidualne"), this);
    cbListaNowych = checkBox(QStringLiteral("cbListaNowych"), QStringLiteral("Do listy nowych"), this);
    NarvAkcpt = checkBox(QStringLiteral("NarvAkcpt"), QStringLiteral("Akceptuj"), this);
    // Ticks are loaded from the row or left off, and the user cannot change them; bbOkClick still
    // reads all three when it builds the edit.
    for (QCheckBox* box : {cbInd, cbListaNowych, NarvAkcpt})
        box->setEnabled(false);
    addPeriodFields(body(), dbeZakres, dbeSkladki, dbmeUbezp, dbcbRodzaj, dbmeUwagi, dbeWyciag,
                    {cbInd, cbListaNowych, NarvAkcpt});
    const auto [ok, cancel] = addButtons(QStringLiteral("OK"), QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TfmUbezpEdit::bbOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Bound controls work on the row of OraUbezp itself, which is how rowModified can see their
    // changes. Dates and flags are not bound and travel in InsuranceEdit.
    m_binding->bindMemo(dbmeUbezp, ubezp, QStringLiteral("UBEZPIECZYCIEL"));
    m_binding->bindEdit(dbeZakres, ubezp, QStringLiteral("ZAKRES"));
    m_binding->bindEdit(dbeSkladki, ubezp, QStringLiteral("SKLADKI"));
    m_binding->bindMemo(dbmeUwagi, ubezp, QStringLiteral("UWAGI"));
    m_binding->bindEdit(dbeWyciag, ubezp, QStringLiteral("WYCIAG"));
    m_binding->bindCombo(dbcbRodzaj, ubezp, QStringLiteral("RODZAJ"),
                         dictionaryItems(central[QStringLiteral("DT_UBEZP_RODZAJ")], QStringLiteral("RODZAJ")));
    resize(480, 500);
}

void TfmUbezpEdit::showEvent(QShowEvent* event)
{
    RecordDialog::showEvent(event);
    FormShow();
}

void TfmUbezpEdit::FormShow()
{
    // Also the callback storeEdit receives for showing a period as it now stands, so it must fill
    // both the bound and the unbound controls.
    const Dataset& ubezp = m_central[QStringLiteral("OraUbezp")];
    m_binding->refreshAll();
    dtpOd->setDate(ubezp.date(QStringLiteral("OKRES_OD")));
    dtpDo->setDate(ubezp.date(QStringLiteral("OKRES_DO")));
    // Any value but "1" shows as unticked, and saving then writes "0".
    NarvAkcpt->setChecked(ubezp.text(QStringLiteral("NARV_AKCPT")) == QLatin1String("1"));
    cbInd->setChecked(ubezp.text(QStringLiteral("IND")) == QLatin1String("1"));
    dbmeUbezp->setFocus();
}

void TfmUbezpEdit::bbOkClick()
{
    Dataset& ubezp = m_central[QStringLiteral("OraUbezp")];
    InsuranceEdit edit{dtpOd->date(), dtpDo->date(), NarvAkcpt->isChecked(), cbInd->isChecked(), false};
    // The question appears only when the box is ticked; a "no" saves the period without forcing a
    // new version.
    edit.toNewList = cbListaNowych->isChecked() && platform::ui().askYesNo(ToNewListQuestion);
    platform::WaitCursor wait;
    // The row may have left edit since the dialog opened, for instance after a failed attempt. If
    // it cannot be put back, the error is reported and nothing is saved.
    if (ubezp.state() != Dataset::State::Edit && runReported(InsuranceFailedText, [&] { ubezp.edit(); }) != PostOutcome::Posted)
        return;
    // A period another desk changed is shown as it now stands, for the next OK; one that is gone
    // closes the window with nothing stored.
    const QVariantList key{ubezp.value(QStringLiteral("ID")), ubezp.value(QStringLiteral("RELV_ID"))};
    // The key is taken before this call, because a failed save can leave the dataset on another
    // row.
    const bool stored = storeEdit(ubezp, InsuranceFailedText, [this] { FormShow(); },
                                  [&] { saveInsurancePeriod(m_central, edit); });
    // A window that is no longer visible has finished its work, so the row must not be put into
    // edit again behind it.
    if (!isVisible())
        return;
    if (!stored && !isPending(ubezp) && ubezp.locate(QStringLiteral("ID;RELV_ID"), key)) {
        // The period is back in edit, as the dialog received it.
        try {
            // A failure here stays silent because the next OK tries the same edit again and
            // reports it then.
            ubezp.edit();
        } catch (const std::exception&) {
        }
    }
    m_binding->refreshAll();
}

} // namespace records
