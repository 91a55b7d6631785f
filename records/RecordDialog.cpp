/*
 * Holds the shared parts of the record dialogs: ready-made controls, dictionary combo boxes, and
 * database writes whose failures are told to the user. insertReported, postEditReported and
 * deleteReported first ask acceptsWrites, then run the write and reduce its PostOutcome to a bool.
 * postEdit adds the handling of a row changed or deleted at another desk, and storeEdit turns its
 * outcome into what the dialog does next. report is where an exception becomes a message and an
 * outcome. When the dialog closes unaccepted, an edit or insert still open on m_pending is
 * cancelled.
 */
#include "records/RecordDialog.h"

#include "app/Settings.h"
#include "platform/DateEdit.h"
#include "platform/DbConnection.h"
#include "platform/DbError.h"
#include "platform/ErrorReport.h"
#include "platform/StoredRow.h"
#include "platform/TextLimits.h"
#include "platform/UiService.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace records {

using platform::Dataset;

// Opens the dictionary if need be and leaves it open. A missing text or key field gives an empty
// list rather than an error.
std::vector<std::pair<QString, QVariant>> dictionaryItems(Dataset& dictionary, const QString& textField,
                                                          const QString& keyField)
{
    if (!dictionary.isActive())
        dictionary.open();
    dictionary.fetchAll();
    const int kod = dictionary.fieldIndex(keyField);
    const int text = dictionary.fieldIndex(textField);
    std::vector<std::pair<QString, QVariant>> items;
    if (kod < 0 || text < 0)
        return items;
    for (int row = 0; row < dictionary.rowCount(); ++row)
        items.emplace_back(dictionary.valueAt(row, text).toString(), dictionary.valueAt(row, kod));
    // Codes are numbers in most dictionaries and letters in a few.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // Two numeric codes compare as numbers, so 2 stands before 10; if either is not a number,
        // both compare as text.
        bool numberA = false, numberB = false;
        const qlonglong x = a.second.toLongLong(&numberA), y = b.second.toLongLong(&numberB);
        if (numberA && numberB)
            return x < y;
        return a.second.toString() < b.second.toString();
    });
    return items;
}

DictionaryBox::DictionaryBox(const QString& objectName, QWidget* parent) : QComboBox(parent)
{
    setObjectName(objectName);
    setEditable(false);
}

void DictionaryBox::fill(Dataset& dictionary, const QString& textField, const QString& keyField)
{
    clear();
    for (const auto& [text, kod] : dictionaryItems(dictionary, textField, keyField))
        addItem(text, kod);
    // The list drops down at full length; the floor of 1 covers an empty dictionary.
    setMaxVisibleItems(std::max(1, count()));
    // Adding the first item to an empty box selects it, so the selection is taken back. code()
    // then gives a null value until something is chosen.
    setCurrentIndex(-1);
}

QVariant DictionaryBox::code() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

// Codes compare as text, so an integer 3 finds an item stored as "3". A null or unknown code
// clears the selection, and of equal codes the first wins.
void DictionaryBox::setCode(const QVariant& code)
{
    int found = -1;
    for (int i = 0; !code.isNull() && i < count() && found < 0; ++i)
        if (itemData(i).toString() == code.toString())
            found = i;
    setCurrentIndex(found);
}

QDateEdit* newDateEdit(const QString& objectName, QWidget* parent)
{
    auto* edit = new platform::DateEdit(QDate::currentDate(), parent);
    edit->setObjectName(objectName);
    return edit;
}

QLineEdit* newLineEdit(const QString& objectName, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMaxLength(maxLength);
    return edit;
}

QPlainTextEdit* newMemo(const QString& objectName, int maxLength, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(objectName);
    // Tab moves on to the next control instead of going into the text.
    memo->setTabChangesFocus(true);
    platform::LimitPlainTextLength(memo, maxLength);
    return memo;
}

QPushButton* newButton(const QString& objectName, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    // A push button in a dialog is auto-default and would take over Enter when focused; this
    // leaves Enter to the dialog's default button.
    button->setAutoDefault(false);
    return button;
}

QTableView* newGrid(const QString& objectName, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(objectName);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// The codes are looked for in sqlMessage and the words UNIQUE KEY in the other two texts; one
// match is enough.
bool isUniqueViolation(const platform::DbError& error)
{
    // Firebird's SQLCODE -803, PostgreSQL's SQLSTATE 23505.
    const platform::DbErrorInfo& info = error.info();
    return info.sqlMessage.contains(QLatin1String("-803")) || info.sqlMessage.contains(QLatin1String("23505"))
        || info.ibMessage.contains(QLatin1String("UNIQUE KEY"), Qt::CaseInsensitive)
        || info.message.contains(QLatin1String("UNIQUE KEY"), Qt::CaseInsensitive);
}

void BoldTitleHeader::setBoldSection(int section)
{
    m_bold = section;
    // A header view paints on its viewport, so that is what has to be redrawn.
    viewport()->update();
}

void BoldTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QFont font = painter->font();
    // The font has to be on the painter before the base class draws the section.
    font.setBold(logicalIndex == m_bold);
    painter->setFont(font);
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

// A right is tested only when its flag is set: (false, true, false) asks for an open dataset with
// a table name and canUpdate, whatever the other two rights say.
bool acceptsWrites(const Dataset& dataset, bool insert, bool update, bool remove)
{
    const platform::DatasetDecl& d = dataset.declaration();
    return dataset.isActive() && !d.tableName.isEmpty() && (!insert || d.canInsert) && (!update || d.canUpdate)
        && (!remove || d.canDelete);
}

bool isPending(const Dataset& dataset)
{
    return dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert;
}

RecordDialog::RecordDialog(const QString& objectName, const QString& caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_body = new QVBoxLayout(this);
}

// accept() and reject() both end in done, so this one place covers the Cancel button's reject,
// Escape and closing the window.
void RecordDialog::done(int result)
{
    if (result != QDialog::Accepted)
        cancelPending();
    QDialog::done(result);
}

void RecordDialog::cancelPending()
{
    if (m_pending && isPending(*m_pending))
        m_pending->cancel();
}

// Both buttons come back unconnected, so the caller has to connect the cancel button as well as
// the OK button, or a click does nothing.
std::pair<QPushButton*, QPushButton*> RecordDialog::addButtons(const QString& okCaption, const QString& cancelCaption,
                                                               const QString& cancelName)
{
    auto* box = new QDialogButtonBox(this);
    auto* ok = box->addButton(okCaption, QDialogButtonBox::AcceptRole);
    auto* cancel = box->addButton(cancelCaption, QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("bbOk"));
    cancel->setObjectName(cancelName);
    ok->setDefault(true);
    // The buttons run the handlers the subclasses connect, not the box's accept and reject.
    ok->disconnect(box);
    cancel->disconnect(box);
    m_body->addWidget(box);
    return {ok, cancel};
}

// Adds no cancel of its own after a failure, unlike insertReported, and hands the outcome back as
// it is.
PostOutcome RecordDialog::postReported(Dataset& dataset, const QString& failureText)
{
    return runReported(failureText, [&dataset] { dataset.post(); });
}

// fill runs between append and post, so it sets the fields and leaves the posting to this method.
// After an outcome other than Posted the new row is cancelled, so the dataset does not stay in
// Insert. A dataset that takes no inserts gives false without a message.
bool RecordDialog::insertReported(Dataset& dataset, const QString& failureText,
                                  const std::function<void(Dataset&)>& fill)
{
    if (!acceptsWrites(dataset, true, false, false))
        return false;
    const PostOutcome outcome = runReported(failureText, [&] {
        if (isPending(dataset))
            dataset.cancel();
        dataset.append();
        fill(dataset);
        dataset.post();
    });
    if (outcome != PostOutcome::Posted && isPending(dataset))
        dataset.cancel();
    return outcome == PostOutcome::Posted;
}

bool RecordDialog::postEditReported(Dataset& dataset, const QString& failureText)
{
    // With nothing to store, such as a dataset that is not in Edit, the answer is false without a
    // message.
    if (!acceptsWrites(dataset, false, true, false) || dataset.rowCount() == 0 || dataset.state() != Dataset::State::Edit)
        return false;
    const PostOutcome outcome = postEdit(dataset, failureText);
    // After a conflict postEdit has reopened the row with the clerk's values for another try;
    // cancelling here would throw them away.
    if (outcome != PostOutcome::Posted && outcome != PostOutcome::Conflict && isPending(dataset))
        dataset.cancel();
    return outcome == PostOutcome::Posted;
}

PostOutcome RecordDialog::postEdit(Dataset& dataset, const QString& failureText, const std::function<void()>& write)
{
    // What the clerk changed in the row as it was read, and the row's key.
    std::vector<std::pair<QString, QVariant>> typed;
    // This has to be read before the write, since the cancel after a conflict discards the edited
    // values.
    for (const platform::FieldDef& f : dataset.fields())
        if (f.kind == platform::FieldKind::Data && !platform::sameFieldValue(dataset.value(f.name), dataset.oldValue(f.name)))
            typed.emplace_back(f.name, dataset.value(f.name));
    // Old values are taken so that the row can be found again even if a key field was edited.
    const QStringList& keyFields = dataset.declaration().keyFieldNames;
    QVariantList key;
    for (const QString& field : keyFields)
        key.append(dataset.oldValue(field));
    try {
        if (write)
            write();
        else
            dataset.post();
        return PostOutcome::Posted;
    } catch (const platform::DbConflict&) {
        // Another desk changed the row: it is shown as it now stands with this clerk's changes on
        // it, which the next post stores; a row another desk deleted is told so, and never again
        // offered as changed.
        if (isPending(dataset))
            dataset.cancel();
        // A second failure, while the row is read back, goes to report instead of leaving the
        // method as an exception.
        try {
            // A write that read the dataset anew may have left another row current.
            const bool found = keyFields.isEmpty() || dataset.locate(keyFields.join(u';'), key);
            // The dataset can still hold a row that the database no longer has, so finding it with
            // locate is not enough.
            if (!found || !platform::IsRowStored(dataset)) {
                if (found)
                    dataset.refreshCurrentRow();
                platform::ui().warning(QString::fromUtf8(platform::RowDeletedText));
                return PostOutcome::Deleted;
            }
            // The order matters: the refresh brings the stored values, edit opens the row, and the
            // clerk's values go on top. If another desk changed field A and this clerk field B,
            // the row now shows both changes; if both changed A, the clerk's value stands.
            dataset.refreshCurrentRow();
            dataset.edit();
            for (const auto& [field, value] : typed)
                dataset.setValue(field, value);
        } catch (...) {
            return report(std::current_exception(), failureText);
        }
        platform::ui().warning(QString::fromUtf8(platform::dbtext::conflict));
        return PostOutcome::Conflict;
    } catch (...) {
        return report(std::current_exception(), failureText);
    }
}

// True comes back only when the row was stored. After a refusal, a duplicate or another failure
// the dialog stays open, so the clerk can correct the entry and try again.
bool RecordDialog::storeEdit(Dataset& dataset, const QString& failureText, const std::function<void()>& showRow,
                             const std::function<void()>& write)
{
    switch (postEdit(dataset, failureText, write)) {
    case PostOutcome::Posted:
        return true;
    case PostOutcome::Conflict:
        // The row now differs from what the controls were filled with, so the caller gets the
        // chance to show it anew.
        if (showRow)
            showRow();
        return false;
    case PostOutcome::Deleted:
        // There is no row left to edit, so the dialog closes; done then cancels what is pending.
        reject();
        return false;
    case PostOutcome::Refused:
    case PostOutcome::Duplicate:
    case PostOutcome::Failed:
        return false;
    }
    // Reached only by a value outside the cases above; without it the function could end without a
    // result.
    return false;
}

// Drops an insert as well as an edit, since isPending covers both, but only on a dataset that
// takes updates and has a row.
void RecordDialog::cancelEdit(Dataset& dataset)
{
    if (acceptsWrites(dataset, false, true, false) && dataset.rowCount() > 0 && isPending(dataset))
        dataset.cancel();
}

// An open edit is cancelled before the row is removed. The read transaction is then committed or,
// after a failure, rolled back in the retaining way, which ends the work so far but keeps the
// transaction open.
bool RecordDialog::deleteReported(Dataset& dataset, platform::Transaction& readTransaction, const QString& failureText)
{
    if (!acceptsWrites(dataset, false, false, true) || dataset.rowCount() == 0)
        return false;
    const PostOutcome outcome = runReported(failureText, [&] {
        if (isPending(dataset))
            dataset.cancel();
        dataset.remove();
        if (readTransaction.inTransaction())
            readTransaction.commitRetaining();
    });
    if (outcome == PostOutcome::Posted)
        return true;
    if (readTransaction.inTransaction())
        readTransaction.rollbackRetaining();
    // A row another desk changed is shown as it now stands before it can be deleted.
    if (outcome == PostOutcome::Conflict) {
        // The answer stays false even when the refresh succeeds: the clerk sees the row's new
        // state and has to ask for the deletion again.
        try {
            dataset.refreshCurrentRow();
        } catch (...) {
            report(std::current_exception(), failureText);
        }
    }
    return false;
}

// Rethrowing lets the handlers sort a stored exception by type. They are tried from top to bottom,
// so the special types have to stand above std::exception.
PostOutcome RecordDialog::report(std::exception_ptr error, const QString& failureText)
{
    try {
        std::rethrow_exception(error);
    } catch (const app::ExSynchroDB& e) {
        platform::ui().error(e.Message());
        return PostOutcome::Refused;
    } catch (const platform::DbConflict& e) {
        platform::ui().warning(e.message());
        return PostOutcome::Conflict;
    } catch (const platform::DbError& e) {
        // Without an m_duplicateText a repeated key is told like other database errors and ends as
        // Failed.
        if (!m_duplicateText.isEmpty() && isUniqueViolation(e)) {
            platform::ui().warning(m_duplicateText);
            return PostOutcome::Duplicate;
        }
        // A value the database does not take (a text too long, a number out of range, a character
        // outside its set) is told as what it is.
        platform::ui().error(failureText.isEmpty() || e.kind() == platform::DbErrorKind::BadValue ? e.message() : failureText);
    } catch (const std::exception& e) {
        // A given failureText replaces the exception's own text; an empty one lets it through.
        platform::ui().error(failureText.isEmpty() ? platform::exceptionText(e) : failureText);
    }
    return PostOutcome::Failed;
}

} // namespace records
