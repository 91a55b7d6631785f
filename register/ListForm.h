#pragma once

#include <QDialog>

class QBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace platform {
class Dataset;
}

namespace reg {

// "OK" and the cancel button at the right of a new row of the layout, named bbOk and bbCancel.
std::pair<QPushButton*, QPushButton*> addOkCancel(QDialog& dialog, QBoxLayout& layout, const QString& cancelCaption);

// What the new-list and list-edit windows share: the name, description and owner of the current
// IBTZdefListy row, which the caller put into insert or edit state. OK writes them and posts; a
// name is required.
class ListFormDialog : public QDialog {
    Q_OBJECT
public:
    QString Login; // the logged-in user's login

    QLineEdit* edNazwa;
    QPlainTextEdit* meOpis;
    QRadioButton* rbGlobalna;
    QRadioButton* rbPrywatna;
    QPushButton* bbOk;
    QPushButton* bbCancel;

    static inline const QString GlobalOwner = QStringLiteral("sysdba");

public slots:
    virtual void FormShow();
    void bbOkClick();
    void bbCancelClick();

protected:
    ListFormDialog(platform::Dataset& lists, const QString& privateCaption, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // The USERNAME the row gets.
    virtual QString owner() const = 0;

    platform::Dataset& m_lists;
};

// Widens a list's name edit so that the name it holds shows whole, within the screen; the window
// grows with it.
void WidenToShowName(QLineEdit& name);

} // namespace reg
