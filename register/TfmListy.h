#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace platform {
class Dataset;
class Transaction;
} // namespace platform

namespace reg {

class ListFormDialog;
struct ListTables;

// "Listy członków": the user's own and the global lists. OpenMode "1" chooses a list to add
// members to (Ok), "2" manages them (Wczytaj, Usuń, Edycja); OpenMode is "0" once the window closes.
class TfmListy : public QDialog {
    Q_OBJECT
public:
    // `lists` is IBTZdefListy, `count` IBTListMembers; `transaction` runs the deletes.
    // `tables` names the family of lists the deletion works on (the member lists when null).
    TfmListy(platform::Dataset& lists, platform::Dataset& count, platform::Transaction& transaction,
             QWidget* parent = nullptr, const ListTables* tables = nullptr);
    ~TfmListy() override;

    QString SelectedListId;
    QString OpenMode = QStringLiteral("0");
    QString Login;
    // "Wczytaj": shows the list's members in the member list (ticks cbListSearch, sets its key,
    // re-queries).
    std::function<void(int listId)> loadList;

    QTableView* dbgListy;
    QLineEdit* edNazwa;
    QPlainTextEdit* meOpis;
    QLabel* laCount;
    QPushButton* bbWczytaj;
    QPushButton* bbUsun;
    QPushButton* bbEdycja;
    QPushButton* bbOk;
    QPushButton* bbUtworz;
    QPushButton* bbZamknij;

public slots:
    void FormShow();
    void bbOkClick();
    void bbWczytajClick();
    void bbUtworzClick();
    void bbEdycjaClick();
    void bbUsunClick();
    void bbZamknijClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // The windows of "Utwórz" and "Edycja" on the list dataset.
    virtual std::unique_ptr<ListFormDialog> makeAddWindow();
    virtual std::unique_ptr<ListFormDialog> makeEditWindow();

protected:
    void showCurrent();
    bool haveLists();
    int currentId() const;

    platform::Dataset& m_lists;
    platform::Dataset& m_count;
    platform::Transaction& m_transaction;
    const ListTables& m_tables;
};

} // namespace reg
