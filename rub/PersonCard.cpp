/*
 * Checks the texts of a person's card and stores the person with the registered and correspondence
 * address rows as one unit. The checks answer with a message for the user, or with nothing when
 * the card may go on. Adding a person and storing edited rows both post inside a MultiRowWrite on
 * the person dataset's update transaction, and the rows count as stored only after its commit. The
 * address rows belong to the person through RW_ID and RO_ID, so the person is posted first.
 */
#include "rub/PersonCard.h"

#include "app/CheckDigits.h"
#include "app/TextHelpers.h"
#include "data/TdmRub.h"
#include "platform/Dataset.h"
#include "platform/DbConnection.h"

namespace rub {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

QVariant textOrNull(const QString& text)
{
    // An empty box is stored as NULL, not as an empty text.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

bool peselTaken(platform::Transaction& transaction, const QString& pesel)
{
    return transaction.queryValue(u("select count(*) from rub_rubers where pesel = :P"), {{u("P"), pesel}}).toInt() > 0;
}

// The prefix completes the column names: "D" gives DKOD and DMIASTO, "K" gives KKOD and KMIASTO.
// The row is posted here but not committed, which is left to the caller's write.
void writeAddress(platform::Dataset& ds, const QString& prefix, const QVariant& rwId, const QVariant& roId,
                  const CardAddress& a)
{
    ds.append();
    ds.setValue(u("RW_ID"), rwId);
    ds.setValue(u("RO_ID"), roId);
    ds.setValue(prefix + u("KOD"), textOrNull(a.postcode));
    ds.setValue(prefix + u("MIASTO"), textOrNull(a.town));
    ds.setValue(prefix + u("ULICAPREFIX"), textOrNull(a.streetPrefix));
    ds.setValue(prefix + u("ULICA"), textOrNull(a.street));
    ds.setValue(prefix + u("TELEFON"), textOrNull(a.telephone));
    ds.setValue(prefix + u("EMAIL"), textOrNull(a.email));
    ds.post();
}

} // namespace

bool IsPostcodeFilled(const QString& postcode)
{
    // Length alone does not tell a filled box from an empty mask, as "__-___" has six characters
    // too.
    return postcode.size() == 6 && app::IsPostcodeValid(postcode);
}

namespace {

bool postcodeGiven(const CardTexts& card, const QString& postcode)
{
    // A plain postcode is given unless it holds only what an empty masked box leaves ("-", "__-___").
    return card.plainPostcodes ? !app::NoPostcode(postcode) : IsPostcodeFilled(postcode);
}

} // namespace

// Part 0 is the names and citizenship, 1 the registered address, 2 the correspondence address. No
// value means complete, which is also the answer for a part number outside these.
std::optional<QString> IsCardPartComplete(const CardTexts& card, int part)
{
    switch (part) {
    case 0:
        if (card.firstNames.isEmpty() || card.surname.isEmpty() || card.citizenship.isEmpty())
            return u("Nie podano imienia, nazwiska lub obywatelstwa");
        break;
    case 1:
        if (!postcodeGiven(card, card.registeredPostcode) || card.registeredTown.isEmpty())
            return u("Nie podano adresu zameldowania!");
        break;
    case 2:
        if (!postcodeGiven(card, card.correspondencePostcode) || card.correspondenceTown.isEmpty())
            return u("Nie podano adresu do korespondencji!");
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<QString> FirstIncompleteCardPart(const CardTexts& card)
{
    // The parts are tried in order and the first message wins, so a card lacking both a surname
    // and a town reports the surname. A new case in IsCardPartComplete needs this bound raised.
    for (int part = 0; part < 3; ++part)
        if (auto error = IsCardPartComplete(card, part))
            return error;
    return std::nullopt;
}

QString DuplicatePeselText(const QString& pesel)
{
    return u("Osoba o numerze PESEL ") + pesel + u(" już istnieje w bazie!");
}

// The text is kept twice: what() gives it as UTF-8 bytes, m_message as a QString ready to show.
DuplicatePesel::DuplicatePesel(const QString& pesel)
    : std::runtime_error(DuplicatePeselText(pesel).toStdString()), m_message(DuplicatePeselText(pesel))
{
}

// Expects the number already trimmed. The tests on the text come first, so the database is asked
// only about a number that is well formed. An empty result means no objection at this moment;
// AddPerson asks again.
QString PeselRefusal(data::TdmRub& dm, const QString& trimmedPesel)
{
    if (trimmedPesel.isEmpty())
        return u("Nie podano numeru PESEL!");
    if (trimmedPesel.size() < 11 || !app::IsPeselValid(trimmedPesel))
        return u("Niepoprawny nr PESEL!");
    if (peselTaken(dm.ibdGalmo().transaction(u("ibTrans")), trimmedPesel))
        return DuplicatePeselText(trimmedPesel);
    return {};
}

int AddPerson(data::TdmRub& dm, const NewPerson& p)
{
    platform::Dataset& person = *dm.RubRubers;
    // The rows are appended to these datasets, so each one that is still closed is opened before
    // the write begins.
    for (platform::Dataset* ds : {dm.RubRubers, dm.RubDadr, dm.RubKadr})
        if (!ds->isActive())
            ds->open();
    platform::MultiRowWrite write(person.updateTransaction(), {dm.RubRubers, dm.RubDadr, dm.RubKadr});
    // Checked again where the row is written, against what others stored since the first test.
    if (peselTaken(person.updateTransaction(), p.pesel))
        throw DuplicatePesel(p.pesel);
    person.append();
    person.setValue(u("PESEL"), p.pesel);
    person.setValue(u("IMIONA"), p.firstNames);
    person.setValue(u("NAZWISKO"), p.surname);
    person.setValue(u("NRODOWE"), textOrNull(p.familyName));
    person.setValue(u("IMIEOJCA"), textOrNull(p.fatherName));
    person.setValue(u("DATAURODZENIA"), p.birthDate.isValid() ? QVariant(p.birthDate) : QVariant());
    person.setValue(u("MIEJSCEURODZENIA"), textOrNull(p.birthPlace));
    person.setValue(u("OBYWATELSTWO"), p.citizenship);
    person.setValue(u("DATADODANIA"), QDate::currentDate());
    person.setValue(u("UWAGI"), textOrNull(p.remarks));
    // 9 is the state that personsCondition looks for when only candidates are wanted.
    person.setValue(u("RSTAN"), p.candidate ? 9 : 0);
    // A title or education that was not chosen is stored as 0, not as NULL.
    person.setValue(u("TYTUL"), p.title.isNull() ? QVariant(0) : p.title);
    person.setValue(u("WYKSZT"), p.education.isNull() ? QVariant(0) : p.education);
    person.setValue(u("KIER"), p.field);
    person.setValue(u("VALID"), u("1"));
    person.setValue(u("PASZPORT"), QVariant());
    person.setValue(u("TERYT"), textOrNull(p.teryt));
    person.post();
    // The keys are not set in this function, so they are read from the posted row, and both
    // address rows take them from here.
    const QVariant rwId = person.value(u("RW_ID"));
    const QVariant roId = person.value(u("RO_ID"));
    writeAddress(*dm.RubDadr, u("D"), rwId, roId, p.registered);
    writeAddress(*dm.RubKadr, u("K"), rwId, roId, p.correspondence);
    write.commit();
    return rwId.toInt();
}

namespace {

// A row in edit or insert state with what was typed into it, to be put back after a failed write.
struct PendingRow {
    platform::Dataset* dataset;
    platform::Dataset::State state;
    std::vector<std::pair<QString, QVariant>> values;
};

PendingRow pending(platform::Dataset& ds)
{
    PendingRow row{&ds, ds.state(), {}};
    // A dataset that is only browsing gives a row without values, and putBack leaves it alone.
    if (ds.state() == platform::Dataset::State::Edit || ds.state() == platform::Dataset::State::Insert)
        for (const platform::FieldDef& f : ds.fields())
            if (f.kind == platform::FieldKind::Data)
                row.values.emplace_back(f.name, ds.value(f.name));
    return row;
}

void putBack(const PendingRow& row, const QVariant& rwId, const QVariant& roId)
{
    platform::Dataset& ds = *row.dataset;
    if (row.state == platform::Dataset::State::Edit) {
        // Only a dataset without a master is moved to the person's row by key. The person stands
        // first in the list that is put back, ahead of the address rows.
        if (ds.master() == nullptr)
            ds.locate(u("RW_ID;RO_ID"), {rwId, roId});
        ds.edit();
    } else if (row.state == platform::Dataset::State::Insert) {
        ds.append();
    } else {
        return;
    }
    // Fields that already hold the typed value are not set again.
    for (const auto& [field, value] : row.values)
        if (!platform::sameFieldValue(ds.value(field), value))
            ds.setValue(field, value);
}

bool pendingWrite(const platform::Dataset& ds)
{
    return ds.state() == platform::Dataset::State::Edit || ds.state() == platform::Dataset::State::Insert;
}

} // namespace

void StoreCardRows(data::TdmRub& dm)
{
    platform::Dataset& person = *dm.RubRubers;
    const QVariant rwId = person.value(u("RW_ID"));
    const QVariant roId = person.value(u("RO_ID"));
    // Copied before the write starts, because a failure cancels the rows and the typed values
    // could no longer be read from them.
    const std::vector<PendingRow> rows{pending(person), pending(*dm.RubDadr), pending(*dm.RubKadr)};
    try {
        // Declared inside the try block so that it is destroyed, and its rollback done, before the
        // handler below puts the values back.
        platform::MultiRowWrite write(person.updateTransaction(), {dm.RubRubers, dm.RubDadr, dm.RubKadr});
        if (pendingWrite(person))
            person.post();
        for (platform::Dataset* address : {dm.RubDadr, dm.RubKadr}) {
            if (!pendingWrite(*address))
                continue;
            // Only a missing key is filled in, as in a newly inserted address row; a key already
            // there is kept.
            if (address->isNull(u("RW_ID")))
                address->setValue(u("RW_ID"), rwId);
            if (address->isNull(u("RO_ID")))
                address->setValue(u("RO_ID"), roId);
            address->post();
        }
        write.commit();
    } catch (...) {
        // The write is rolled back and its rows cancelled and re-read; the user's typing comes back.
        for (const PendingRow& row : rows)
            putBack(row, rwId, roId);
        // Passed on so that the caller learns of the failure, with the rows open for editing
        // again.
        throw;
    }
}

} // namespace rub
