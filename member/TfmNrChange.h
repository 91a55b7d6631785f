#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace data {
class TdmFib;
}

namespace member {

// "Zmiana branży członka": gives the current member another branch in his number.
class TfmNrChange : public QDialog {
    Q_OBJECT
public:
    TfmNrChange(data::TdmFib& fib, QString chamberCode, std::function<void()> requery, QWidget* parent = nullptr);

    // 1: "Anuluj" enabled; 0: the user must choose a branch (no cancel, no close button, no Escape).
    int CanCancel = 1;

    QLineEdit *leOldNr, *leNewNrIzba, *leNewNrRest;
    QComboBox* cbBranza;
    QPushButton *bbOk, *bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void leOldNrChange();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    data::TdmFib& m_fib;
    QString m_chamberCode;
    std::function<void()> m_requery;
    bool m_closing = false;
};

// "Zmiana izby okręgowej": sends the current member to another chamber.
class TfmZmianaIzby : public QDialog {
    Q_OBJECT
public:
    TfmZmianaIzby(data::TdmFib& fib, QDate today, QWidget* parent = nullptr);

    QLineEdit* NrIdent;
    QComboBox* DstIzba;
    QPushButton *bbOk, *bbCancel;

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    QDate m_today;
    bool m_shown = false;
};

} // namespace member
