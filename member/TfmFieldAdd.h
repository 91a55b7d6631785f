#pragma once

#include "member/UserFields.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace data {
class TdmFib;
}

namespace member {

// "Dodawanie pola": defines a member field or renames and moves the current one.
class TfmFieldAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfmFieldAdd(data::TdmFib& fib, QWidget* parent = nullptr);

    // 0: a new field; 1: the current row of DEFFIELDS. Set before showing.
    int EditMode = 0;

    QLineEdit* edName;
    QComboBox* cbTyp;
    QSpinBox* edPos;
    QPushButton *bbOk, *bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
};

// "Dodatkowe pola - wartości": one row per defined field for the current member.
class TfmFieldValueEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfmFieldValueEdit(data::TdmFib& fib, QWidget* parent = nullptr);

    int RowCount = 0;
    QScrollArea* ScrollBox1;
    std::vector<QLabel*> RowLabels;
    std::vector<QLineEdit*> TextEditors;
    std::vector<QLineEdit*> IntegerEditors;
    std::vector<QLineEdit*> DecimalEditors;
    std::vector<QDateEdit*> DateEditors;
    std::vector<QComboBox*> YesNoEditors;
    std::vector<QCheckBox*> ActiveBoxes;
    QPushButton *bbOk, *bbCancel;

    // The editor of the row's type, or nullptr.
    QWidget* editorOf(int row) const;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void FormClose();
    void ActiveBoxClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The row's box and editor as they now stand.
    UserFieldValue editorState(int row) const;
    // Why the value typed in the row cannot be stored, or nothing.
    QString valueProblem(int row) const;
    // Shows a stored value (or none) in the row.
    void showValue(int row, const UserFieldValue& value);
    // After another desk's change: the rows that desk changed show what it stored; the clerk's
    // other changes stay.
    void showAgain();

    data::TdmFib& m_fib;
    QWidget* m_rows = nullptr;
    std::vector<UserField> m_fields;
    std::vector<UserFieldValue> m_read;  // each row's value as last read
    std::vector<UserFieldValue> m_shown; // each row's box and editor as shown for it
};

} // namespace member
