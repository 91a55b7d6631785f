/*
 * Builds, fills and lays out the Qt controls of person cards. The factories give each control its
 * parent and object name, so the parent destroys it. Dictionary rows become text and key pairs
 * that addItems puts in a combo box and selectByKey later looks up by key. The two layOut
 * functions add captioned rows to a form the caller supplies.
 */
#pragma once

// Small helpers the person-card windows share to build their controls.
#include "platform/Dataset.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <utility>
#include <vector>

namespace rub::card {

// A `maxLength` of zero or less leaves QLineEdit's own default limit in place.
inline QLineEdit* edit(QWidget* parent, const QString& name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The length limit needs an editable box: lineEdit() is null otherwise, so `maxLength` is ignored
// for a plain drop-down.
inline QComboBox* combo(QWidget* parent, const QString& name, bool editable, int maxLength = 0)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    if (editable && maxLength > 0)
        c->lineEdit()->setMaxLength(maxLength);
    return c;
}

inline QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QString& hint = {})
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

// findData gives -1 for a key that is not listed; the box then shows no selection instead of
// keeping the previous one.
inline void selectByKey(QComboBox* box, const QVariant& key)
{
    const int i = box->findData(key);
    box->setCurrentIndex(i >= 0 ? i : -1);
}

// The texts and keys of a dictionary in its order; "N/O" entries left out when asked.
inline std::vector<std::pair<QString, QVariant>> dictionaryItems(const std::function<platform::Dataset*(const QString&)>& find,
                                                                 const QString& dataset, const QString& keyField,
                                                                 const QString& textField, bool skipNotApplicable)
{
    // An empty `find` or an unknown dataset gives an empty list, not an error.
    std::vector<std::pair<QString, QVariant>> items;
    platform::Dataset* ds = find ? find(dataset) : nullptr;
    if (!ds)
        return items;
    // A dataset opened here stays open for later callers.
    if (!ds->isActive())
        ds->open();
    for (int row = 0; row < ds->rowCount(); ++row) {
        const QString text = ds->valueAt(row, ds->fieldIndex(textField)).toString();
        if (skipNotApplicable && text == QLatin1String("N/O"))
            continue;
        // The key stays a QVariant, so the box can hold it as item data for selectByKey to match.
        items.emplace_back(text, ds->valueAt(row, ds->fieldIndex(keyField)));
    }
    return items;
}

// Appends after the items already there; a caller that refills a box has to clear it first.
inline void addItems(QComboBox* box, const std::vector<std::pair<QString, QVariant>>& items)
{
    for (const auto& [text, key] : items)
        box->addItem(text, key);
}

// The earliest and latest birth date the picker offers: 150 and 15 years back.
inline QDate earliestBirthDate() { return QDate::currentDate().addDays(-54750); }
// Years count as 365 days: 15 * 365 = 5475 and 150 * 365 = 54750. Leap days are left out, so each
// limit falls somewhat later than the same calendar day that many years ago.
inline QDate latestBirthDate() { return QDate::currentDate().addDays(-5475); }

// The controls of one address group of a card.
struct AddressControls {
    QLineEdit* kod;
    QComboBox *miasto, *pref, *panstwo;
    QLineEdit *ulica, *tel, *email;
};

// The rows of a card's personal group, in the order both windows show them; `date` holds the
// birth date with its two conversion buttons.
struct PersonalRows {
    // birthDate, toPesel and toDate share one form line; each other widget gets its own.
    QWidget *title, *education, *field, *names, *surname, *familyName, *fatherName;
    QWidget *birthDate, *toPesel, *toDate, *pesel, *birthPlace, *citizenship, *added, *remarks, *candidate;
};

inline void layOutPersonal(QFormLayout* f, const PersonalRows& r)
{
    const std::pair<const char*, QWidget*> before[] = {{"Tytuł:", r.title},         {"Wykształcenie:", r.education},
                                                       {"Kierunek:", r.field},       {"Imiona:", r.names},
                                                       {"Nazwisko:", r.surname},     {"Nazwisko rodowe:", r.familyName},
                                                       {"Imię ojca:", r.fatherName}};
    for (const auto& [caption, w] : before)
        f->addRow(QString::fromUtf8(caption), w);
    auto* dateRow = new QHBoxLayout;
    // The stretch of 1 gives the date field the spare width, so the two buttons stay at their
    // natural size.
    dateRow->addWidget(r.birthDate, 1);
    dateRow->addWidget(r.toPesel);
    dateRow->addWidget(r.toDate);
    f->addRow(QStringLiteral("Data urodzenia:"), dateRow);
    const std::pair<const char*, QWidget*> after[] = {{"PESEL:", r.pesel}, {"Miejsce urodzenia:", r.birthPlace},
                                                      {"Obywatelstwo:", r.citizenship},
                                                      {"Data dodania do bazy:", r.added}, {"Uwagi:", r.remarks}};
    for (const auto& [caption, w] : after)
        f->addRow(QString::fromUtf8(caption), w);
    // The empty caption keeps the widget in the field column; addRow without a caption would span
    // both columns.
    f->addRow(QString(), r.candidate);
}

// The rows of an address group.
inline void layOutAddress(QFormLayout* f, QWidget* postcode, QWidget* town, QWidget* prefix, QWidget* street,
                          QWidget* country, QWidget* telephone, QWidget* email)
{
    f->addRow(QStringLiteral("Kod:"), postcode);
    f->addRow(QString::fromUtf8("Miejscowość:"), town);
    // Prefix and street share one line under one caption, with the spare width going to the
    // street.
    auto* row = new QHBoxLayout;
    row->addWidget(prefix);
    row->addWidget(street, 1);
    f->addRow(QStringLiteral("Ulica:"), row);
    f->addRow(QString::fromUtf8("Państwo:"), country);
    f->addRow(QStringLiteral("Telefon:"), telephone);
    f->addRow(QStringLiteral("E-mail:"), email);
}

} // namespace rub::card
