#pragma once

#include "app/AdminBackend.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

// "Edycja składek": the amount of one year in a central fee table (EditMode 0 adds a year, 1 changes
// the current row of FeeTable).
class TfSkladkaEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfSkladkaEdit(AdminBackend& backend, QWidget* parent = nullptr);

    int EditMode = 0;
    QString FeeTable; // the fee dataset, e.g. "OraTableSkladkiNARV"

    QComboBox* SkladkaYear;
    QLineEdit* SkladkaVal;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

public slots:
    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AdminBackend& m_backend;
};

// "Edycja parametru": one global parameter (EditMode 0 adds, 1 changes the current row of ParamTable).
class TfParamEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfParamEdit(AdminBackend& backend, QWidget* parent = nullptr);

    int EditMode = 0;
    QString ParamTable = QStringLiteral("OraTableGlobalParams");

    QLineEdit* Param;
    QLineEdit* Val;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

public slots:
    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AdminBackend& m_backend;
};

} // namespace app
