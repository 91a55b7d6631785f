#pragma once

#include "records/RecordDialog.h"

#include <QDateTime>

class QCheckBox;

namespace data {
class TdmFib;
class Tdb;
}
namespace platform {
class Connection;
class DataBinding;
class OptionalDateEdit;
}

namespace records {

// A letter of the national chamber to one member, for the central table koresp_narv.
struct CentralLetter {
    QVariant wrkId;
    QVariant relvId;
    QDateTime sent;
    QVariant kind; // KOD of DT_KOR_RODZAJ
    QString description;
};

// Inserts the letter into koresp_narv, every value bound; database errors reach the caller, and a
// member whose row is gone throws platform::DbRowGone with data::Tdb::MemberGoneText().
void insertCentralLetter(platform::Connection& central, const CentralLetter& letter);

// "Dodawanie korespondencji": a letter to the current member; the regional office writes it into
// IBTKoresp and closes, the national office into the central register for the current central
// member and stays open for the next letter.
class TfmKorespAdd : public RecordDialog {
    Q_OBJECT
public:
    TfmKorespAdd(data::TdmFib& fib, data::Tdb* central, QWidget* parent = nullptr);

    QDateEdit* dtpData;
    DictionaryBox* cbRodzaj;
    QPlainTextEdit* meOpis;

public slots:
    void FormShow();
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool addCentral(const QVariant& kind, const QString& description);
    bool addLocal(const QVariant& kind, const QString& description);

    data::TdmFib& m_fib;
    data::Tdb* m_central;
    bool m_national;
};

// "Edycja korespondencji": the current local letter, which the caller has put into edit state.
class TfmKorespEdit : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmKorespEdit(data::TdmFib& fib, QWidget* parent = nullptr);

    // A letter without a send date shows none and keeps none unless the clerk picks a day.
    platform::OptionalDateEdit* dbeData;
    QComboBox* dbcbRodzaj;
    QPlainTextEdit* dbmeOpis;
    QCheckBox* DBCheckBox1;

public slots:
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
    platform::DataBinding* m_binding;
};

inline const QString NoLetterKindText = QStringLiteral("Nie wybrano rodzaju korespondencji!");
inline const QString NoLetterDescriptionText = QStringLiteral("Nie podano opisu!");
inline const QString LetterAddFailedText = QStringLiteral("Błąd dodawania korespondencji!");

} // namespace records
