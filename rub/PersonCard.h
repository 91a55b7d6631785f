#pragma once

#include "app/TextHelpers.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace data {
class TdmRub;
}

namespace rub {

// What the completeness rule of a person card looks at, as the user typed it (not trimmed).
struct CardTexts {
    QString firstNames, surname, citizenship;
    QString registeredPostcode, registeredTown;
    QString correspondencePostcode, correspondenceTown;
    // The edit window's postcodes are plain edits: a postcode there counts as filled in when it is
    // not empty, so that a foreign one ("10115") is kept as typed.
    bool plainPostcodes = false;
};

using app::TypedDigits;

// A masked postcode counts as filled in only when it is whole ("NN-NNN"): a partly typed one would
// be stored with its blank places.
bool IsPostcodeFilled(const QString& postcode);

// The completeness rule of a person card for a part: 0 names and citizenship, 1 the registered
// address, 2 the correspondence address. Returns the message of the failed part, nothing when the
// part is complete.
std::optional<QString> IsCardPartComplete(const CardTexts& card, int part);

// The first of the parts 0, 1, 2 that fails, as its message.
std::optional<QString> FirstIncompleteCardPart(const CardTexts& card);

// One address of a card: registered (D columns) or correspondence (K columns).
struct CardAddress {
    QString postcode, town, streetPrefix, street, telephone, email;
};

// A new person with both addresses, as the add window stores it.
struct NewPerson {
    QString pesel;
    QString firstNames, surname, familyName, fatherName;
    QDate birthDate;
    QString birthPlace, citizenship, remarks, teryt;
    QVariant title, education; // dictionary keys, or null when nothing is chosen
    int field = 0;             // KIER
    bool candidate = false;
    CardAddress registered, correspondence;
};

// The refusal of OK before anything is written: the PESEL tests and the duplicate test. Empty when
// the person may be stored.
QString PeselRefusal(data::TdmRub& dm, const QString& trimmedPesel);

// Stores the person, then both address rows with its RW_ID and RO_ID, in one transaction; the
// person row stays current in RubRubers. Throws app::ExSynchroDB when the write guard refuses,
// DuplicatePesel when another session stored the PESEL meanwhile, and the database's error
// otherwise; in every failure nothing is stored. Returns the new RW_ID.
int AddPerson(data::TdmRub& dm, const NewPerson& person);

// Posts the person row and the address rows that are in edit or insert state in one transaction;
// an address row without RW_ID or RO_ID takes the person's. A PESEL that another card holds is
// stored too: only a new card is refused for it. Throws app::ExSynchroDB when the write guard
// refuses and the database's error otherwise; on failure nothing is stored and the three rows are
// back in the states they had, with the typed values.
void StoreCardRows(data::TdmRub& dm);

class DuplicatePesel : public std::runtime_error {
public:
    explicit DuplicatePesel(const QString& pesel);
    QString message() const { return m_message; }

private:
    QString m_message;
};

QString DuplicatePeselText(const QString& pesel);

} // namespace rub
