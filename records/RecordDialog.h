#pragma once

#include "platform/Dataset.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QPointer>

#include <functional>

#include <optional>
#include <utility>
#include <vector>

class QBoxLayout;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace platform {
class DbError;
class Transaction;
}

namespace records {

// The entries of a dictionary dataset (KOD and one text column) as (text, KOD) pairs in KOD order.
std::vector<std::pair<QString, QVariant>> dictionaryItems(platform::Dataset& dictionary, const QString& textField,
                                                          const QString& keyField = QStringLiteral("KOD"));

// A drop-down list of a dictionary: every item carries the entry's KOD, the items stand in KOD
// order, and nothing can be typed.
class DictionaryBox : public QComboBox {
    Q_OBJECT
public:
    explicit DictionaryBox(const QString& objectName, QWidget* parent = nullptr);
    // Fills the box from the dictionary (opened when closed); the choice is cleared.
    void fill(platform::Dataset& dictionary, const QString& textField, const QString& keyField = QStringLiteral("KOD"));
    // The chosen entry's KOD; null when no entry is chosen.
    QVariant code() const;
    // Chooses the entry of that KOD; none when there is no such entry.
    void setCode(const QVariant& code);
};

// How a post ended: written, refused by the write guard, refused by a unique index (when the
// dialog names a duplicate message), refused because another desk changed the row, found the row
// deleted by another desk, or failed otherwise.
enum class PostOutcome { Posted, Refused, Duplicate, Conflict, Deleted, Failed };


// Whether the database refused a write because a unique index already holds its key.
bool isUniqueViolation(const platform::DbError& error);

// A side-record dialog that owns the pending insert or edit of one dataset: every close that is not
// a successful OK (Cancel, the close box, Escape, a failed OK that closes) cancels it.
class RecordDialog : public QDialog {
    Q_OBJECT
public:
    RecordDialog(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    // The dataset whose pending insert or edit this showing owns (nullptr: none).
    void ownPending(platform::Dataset* dataset) { m_pending = dataset; }
    platform::Dataset* pending() const { return m_pending; }

    void done(int result) override;

protected:
    // Posts the dataset and tells the user why it did not: the write guard's refusal by its own
    // text, a value the database refused by the error's own text, any other failure by
    // `failureText` (the error's own text when that is empty). The dataset stays as the failure
    // left it.
    PostOutcome postReported(platform::Dataset& dataset, const QString& failureText);
    // Runs the work, reporting a failure as postReported does; true when it ran through.
    template <class Work>
    PostOutcome runReported(const QString& failureText, Work&& work);
    // Cancels the owned pending change, if the dataset is still inserting or editing.
    void cancelPending();
    // The catalogue windows' writes: an insert of a new row filled by `fill` (a failure cancels
    // it); the pending edit of the current row posted (a failure cancels it) or cancelled; the
    // current row deleted and the read transaction committed (a failure rolls it back). Each does
    // nothing unless the dataset accepts that write and, for an edit or delete, holds a row; each
    // but the cancel is true when it wrote.
    bool insertReported(platform::Dataset& dataset, const QString& failureText,
                        const std::function<void(platform::Dataset&)>& fill);
    bool postEditReported(platform::Dataset& dataset, const QString& failureText);
    // Posts the pending edit of the current row, or runs `write` that stores it (a unit of several
    // rows, which on failure may have read the dataset anew). A row another desk changed is told
    // (Conflict) and shown as it now stands with this clerk's changes on it, still in edit, so that
    // the next post stores them; a row another desk deleted is told (Deleted) and leaves the list
    // where the dataset drops vanished rows; any other failure is told as postReported tells it and
    // leaves the edit as the failure left it.
    PostOutcome postEdit(platform::Dataset& dataset, const QString& failureText,
                         const std::function<void()>& write = {});
    // An edit window's OK after its controls went into the row: the pending edit stored as postEdit
    // stores it. True when stored; a row another desk changed is shown again through `showRow` (the
    // controls the dataset does not fill itself) for the next OK; a row another desk deleted closes
    // the window.
    bool storeEdit(platform::Dataset& dataset, const QString& failureText, const std::function<void()>& showRow = {},
                   const std::function<void()>& write = {});
    void cancelEdit(platform::Dataset& dataset);
    bool deleteReported(platform::Dataset& dataset, platform::Transaction& readTransaction, const QString& failureText);
    // The message of a write that a unique index refuses (the same as the dialog's own duplicate
    // check); empty: such a refusal is a failure like any other.
    void setDuplicateText(const QString& text) { m_duplicateText = text; }

    // The dialog's content above the buttons, and the OK and Cancel buttons at its foot.
    QBoxLayout* body() const { return m_body; }
    std::pair<QPushButton*, QPushButton*> addButtons(const QString& okCaption, const QString& cancelCaption,
                                                     const QString& cancelName = QStringLiteral("bbCancel"));

private:
    PostOutcome report(std::exception_ptr error, const QString& failureText);

    QPointer<platform::Dataset> m_pending;
    QString m_duplicateText;
    QBoxLayout* m_body = nullptr;
};

template <class Work>
PostOutcome RecordDialog::runReported(const QString& failureText, Work&& work)
{
    try {
        work();
        return PostOutcome::Posted;
    } catch (...) {
        return report(std::current_exception(), failureText);
    }
}

// Controls as the side-record windows make them: dates shown "yyyy-MM-dd" with a calendar, edits
// and memos that take at most `maxLength` characters.
QDateEdit* newDateEdit(const QString& objectName, QWidget* parent);
QLineEdit* newLineEdit(const QString& objectName, int maxLength, QWidget* parent);
QPlainTextEdit* newMemo(const QString& objectName, int maxLength, QWidget* parent);
// A button that is never the dialog's default.
QPushButton* newButton(const QString& objectName, const QString& caption, QWidget* parent);
// A read-only grid that selects whole rows.
QTableView* newGrid(const QString& objectName, QWidget* parent);

// A grid header that shows one column's title in bold (none at first).
class BoldTitleHeader : public QHeaderView {
public:
    explicit BoldTitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    void setBoldSection(int section);
    int boldSection() const { return m_bold; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int m_bold = -1;
};

// Whether a dataset is open and accepts the writes asked for.
bool acceptsWrites(const platform::Dataset& dataset, bool insert, bool update, bool remove);

// Whether a dataset is inserting or editing a row.
bool isPending(const platform::Dataset& dataset);

} // namespace records
