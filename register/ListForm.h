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
// IBTZdefListy row, which the caller put into insert or edit state. OK writes them (of a list being
// corrected, only those the clerk changed) and posts; a name is required. A list another desk
// changed meanwhile is shown as it now stands with this clerk's changes where that desk left the
// field alone (a field both changed shows the other desk's value), for the next OK; one another
// desk deleted is told and the window closes.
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

public:
    void setVisible(bool visible) override;

public slots:
    virtual void FormShow();
    void bbOkClick();
    void bbCancelClick();

protected:
    ListFormDialog(platform::Dataset& lists, const QString& privateCaption, QWidget* parent);
    // The USERNAME the row gets.
    virtual QString owner() const = 0;

    platform::Dataset& m_lists;

private:
    // What the window shows: the name, the description and whether the list is global.
    struct Shown {
        QString name, description;
        bool global = true;
    };
    Shown shownNow() const;
    Shown m_shown; // as the window showed the row

};

// Widens a list's name edit so that the name it holds shows whole, within the screen; the window
// grows with it.
void WidenToShowName(QLineEdit& name);

} // namespace reg
