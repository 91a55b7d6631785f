#pragma once

#include "records/RecordDialog.h"

namespace data {
class TdmFib;
}

namespace records {

// "Dodaj zawód": the profession of the row that TfmWorkersQuest started; OK writes it unless the
// member has it already.
class TfmZawodAdd : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmZawodAdd(data::TdmFib& fib, QWidget* parent = nullptr);
    DictionaryBox* cbZawod;

public slots:
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TdmFib& m_fib;
};

// "Dodaj język obcy" and "Edytuj język obcy": a language with its level; the edit changes only the level.
class TfmJezykAdd : public RecordDialog {
    Q_OBJECT
public:
    explicit TfmJezykAdd(data::TdmFib& fib, QWidget* parent = nullptr, bool editing = false);
    DictionaryBox *cbJezyk, *cbJezykPoziom;

public slots:
    void bbOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the row back into insert (a new row with the chosen codes) or edit state.
    void restart();
    bool m_editing;
    data::TdmFib& m_fib;
};

class TfmJezykEdit : public TfmJezykAdd {
    Q_OBJECT
public:
    explicit TfmJezykEdit(data::TdmFib& fib, QWidget* parent = nullptr) : TfmJezykAdd(fib, parent, true) {}
};

inline const QString NoProfessionText = QStringLiteral("Nie wybrano zawodu!");
inline const QString DuplicateProfessionText = QStringLiteral("Członek już ma przydzielony ten zawód!");
inline const QString NoLanguageText = QStringLiteral("Nie wybrano języka!");
inline const QString NoLevelText = QStringLiteral("Nie wybrano poziomu znajomości języka!");
inline const QString DuplicateLanguageText = QStringLiteral("Członek już ma zdefiniowaną znajomość tego języka!");

} // namespace records
