#include "member/MemberCardSave.h"

#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "data/TdmFib.h"
#include "member/AddressPage.h"
#include "member/NewMemberInsert.h"
#include "platform/ColumnWidths.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/DbSql.h"
#include "platform/ErrorReport.h"
#include "platform/LocalClock.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

#include <algorithm>
#include <vector>

namespace member {

using namespace Qt::StringLiterals;
using platform::Dataset;

namespace {

bool editing(const Dataset& d)
{
    return d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
}

void openFollowingMember(Dataset& d)
{
    if (!d.isActive())
        d.open();
    d.flushPendingReread();
}

// A row begun by the caller counts as changed; an edited row when a stored field differs.
bool modified(const Dataset& d)
{
    if (d.state() == Dataset::State::Insert)
        return true;
    if (d.state() != Dataset::State::Edit)
        return false;
    for (const platform::FieldDef& f : d.fields())
        if (f.kind == platform::FieldKind::Data && d.value(f.name) != d.oldValue(f.name))
            return true;
    return false;
}

void postOrCancel(Dataset& d)
{
    if (!editing(d))
        return;
    if (modified(d))
        d.post();
    else
        d.cancel();
}

// Whether two values of one field are the same; an empty text is no text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const auto blank = [](const QVariant& v) {
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    return platform::sameFieldValue(a, b) || (blank(a) && blank(b));
}

// What this clerk changed on one dataset's row when the save began: each field with the value the
// row was read with (none for a row the card began) and the value typed.
struct Pending {
    Dataset* dataset;
    Dataset::State state;
    bool address = false; // one of the member's addresses: one another desk deleted is begun anew
    struct Change {
        QString field;
        QVariant read, typed;
    };
    std::vector<Change> changes;
};

Pending remember(Dataset& d, bool address)
{
    Pending p{&d, d.state(), address, {}};
    if (!editing(d))
        return p;
    for (const platform::FieldDef& f : d.fields()) {
        if (f.kind != platform::FieldKind::Data)
            continue;
        const QVariant read = d.state() == Dataset::State::Insert ? QVariant() : d.oldValue(f.name);
        const QVariant typed = d.value(f.name);
        if (!sameValue(read, typed))
            p.changes.push_back({f.name, read, typed});
    }
    return p;
}

// Puts one of the card's rows, read again, back into edit with what this clerk changed: each field
// where the other desk left it as it was read. A field both changed keeps the other desk's value, so
// that the clerk sees it before anything overwrites it. A row the card began that another desk stored
// meanwhile is edited as stored; an address another desk deleted is begun anew, holding only what
// this clerk typed into it. Answers whether another desk's work met this clerk's.
bool keepChanges(const Pending& p)
{
    Dataset& d = *p.dataset;
    if (p.state != Dataset::State::Edit && p.state != Dataset::State::Insert)
        return false;
    if (!d.isActive())
        d.open();
    d.flushPendingReread();
    if (editing(d))
        d.cancel();
    bool collided = false;
    if (!d.isEmpty()) {
        collided = p.state == Dataset::State::Insert;
        d.edit();
    } else if (p.state == Dataset::State::Insert || p.address) {
        collided = p.state == Dataset::State::Edit;
        d.append();
    } else {
        return !p.changes.empty();
    }
    const bool fresh = d.state() == Dataset::State::Insert;
    for (const Pending::Change& c : p.changes) {
        const QVariant now = d.value(c.field);
        if (sameValue(now, c.typed))
            continue;
        if (fresh || sameValue(now, c.read))
            d.setValue(c.field, c.typed);
        else
            collided = true;
    }
    return collided;
}

struct ShownAgain {
    bool memberGone = false;
    bool collided = false; // another desk changed a field this clerk changed, or stored or deleted a row of the card
};

// After a failed save the datasets were read again: the member is found by his key (the re-read
// returns to a row position, and another desk's change may have moved him), and each of the card's
// rows goes back into edit with this clerk's changes.
ShownAgain showAgain(Dataset& members, const QVariant& wrkId, const std::vector<Pending>& pending)
{
    ShownAgain result;
    if (!members.isActive())
        members.open();
    if (!members.locate(u"WRK_ID"_s, {wrkId})) {
        result.memberGone = true;
        return result;
    }
    for (const Pending& p : pending)
        result.collided = keepChanges(p) || result.collided;
    return result;
}

// The card was stored but for its workplace: the workplace is read again with this clerk's changes
// kept, the other rows go back into edit as they were stored (so that the next OK writes only what
// is changed from here on), and the clerk is told why the workplace was not stored.
CardSaveResult workplaceAgain(Dataset& padr, const platform::DbError& failure, const QString& cause,
                              const std::vector<Pending>& pending)
{
    bool collided = false;
    for (const Pending& p : pending)
        if (p.dataset == &padr) {
            if (padr.isActive())
                padr.refresh();
            collided = keepChanges(p);
        }
    for (const Pending& p : pending) {
        Dataset& d = *p.dataset;
        if (&d != &padr && (p.state == Dataset::State::Edit || p.state == Dataset::State::Insert) && d.isActive()
            && !d.isEmpty() && !editing(d))
            d.edit();
    }
    const bool conflict = collided || failure.changedMeanwhile();
    CardSaveResult result;
    result.outcome = CardSaveResult::Outcome::WorkplaceFailed;
    result.message = QString::fromUtf8(WorkplaceNotSavedText)
        + (conflict ? QString::fromUtf8(platform::dbtext::conflict) : cause);
    platform::ui().warning(result.message);
    return result;
}

// The card's captions of the columns it writes, for a message that names one; an address column
// is named with its page.
QString fieldCaption(const Dataset& d, const QString& field)
{
    static const std::pair<const char*, const char*> captions[] = {
        {"IMIONA", "Imiona"}, {"NAZWISKO", "Nazwisko"}, {"NRODOWE", "Nazwisko rodowe"}, {"IMIEOJCA", "Imię ojca"},
        {"PESEL", "PESEL"}, {"MIEJSCEURODZENIA", "Miejsce urodzenia"}, {"OBYWATELSTWO", "Obywatelstwo"},
        {"UWAGI", "Uwagi"}, {"KONTO_OK", "Konto okręgowe"}, {"KONTO_KR", "Konto krajowe"}, {"GRUPA", "Grupa"},
        {"MIASTO", "Poczta"}, {"NAZWA", "Nazwa"}, {"KOD", "Kod"}, {"POCZTA", "Poczta"}, {"MIEJSCOWOSC", "Miejsc."},
        {"ULICAPREFIX", "Ulica"}, {"ULICA", "Ulica"}, {"TELEFON", "Telefon"}, {"TELEFON1", "Telefon 1"},
        {"TELEFON2", "Telefon 2"}, {"TELEFONKOM", "Tel.kom"}, {"FAX", "Faks"}, {"EMAIL", "E-mail"},
        {"EMAIL1", "E-mail 2"}, {"NIP", "NIP"}, {"KONTO", "Konto"}, {"STANOWISKO", "Stanowisko"},
        {"OBIEKT", "Obiekt"}, {"ZAKRES", "Zakres"}};
    static const std::pair<const char*, const char*> pages[] = {{"IBTDAdr", "Zameldowanie/zamieszkanie"},
                                                                {"IBTKAdr", "Korespondencja"},
                                                                {"IBTCAdr", "Czasopisma"},
                                                                {"IBTPAdr", "Praca"}};
    QString caption = field;
    for (const auto& [column, text] : captions)
        if (field == QLatin1String(column))
            caption = QString::fromUtf8(text);
    for (const auto& [dataset, page] : pages)
        if (d.name() == QLatin1String(dataset))
            return caption + u" ("_s + QString::fromUtf8(page) + u')';
    return caption;
}

// What a value the database refused is told as: the layer's text (a text too long, or a number out
// of range with the server's words) and, for a text too long, the first field this clerk changed
// that its column cannot hold, with the column's width read from the schema.
QString refusedValueText(const platform::DbError& failure, const std::vector<Pending>& pending)
{
    const QString text = failure.message();
    if (!text.startsWith(QString::fromUtf8(platform::dbtext::tooLong)))
        return text;
    for (const Pending& p : pending)
        for (const Pending::Change& c : p.changes) {
            if (c.typed.typeId() != QMetaType::QString)
                continue;
            // No width when the schema cannot be read: the layer's text alone.
            const int width = platform::textColumnWidth(*p.dataset, c.field);
            if (width > 0 && c.typed.toString().size() > width)
                return text + u'\n' + TooLongFieldText(fieldCaption(*p.dataset, c.field), width);
        }
    return text;
}

void clean(Dataset& d, const char* field)
{
    const QString name = QString::fromLatin1(field);
    if (d.fieldIndex(name) < 0 || !editing(d))
        return;
    const QString before = d.text(name);
    const QString after = app::StripQuotesAndCommas(before);
    if (after != before)
        d.setValue(name, after);
}

void setIfDifferent(Dataset& d, const QString& field, const QVariant& value)
{
    if (d.value(field) != value)
        d.setValue(field, value);
}

QDate dateOf(const QVariant& v)
{
    return v.isNull() ? QDate() : v.toDate();
}

// Holds the member's row until the transaction ends (a member no longer there holds nothing: the
// save's own writes then find him gone).
void holdMember(platform::Transaction& tx, const QVariant& wrkId)
{
    platform::Query row(tx, platform::SqlStatement{u"select wrk_id from workers where wrk_id = ?"_s
                                                       + tx.connection().dialect().rowLock(),
                                                   {wrkId}});
    row.next();
}

} // namespace

bool MarkInsuranceForAcceptance(data::TdmFib& fib, platform::Transaction& transaction)
{
    Dataset& workers = fib[u"IBTWorkers"_s];
    Dataset& ubezp = fib[u"IBTUbezp"_s];
    if (&ubezp.updateTransaction() != &transaction)
        throw std::invalid_argument(
            platform::programFaultText(QStringLiteral("zbiór danych IBTUbezp zapisuje w innej transakcji.")).toStdString());
    openFollowingMember(ubezp);
    if (ubezp.isEmpty())
        return false;
    const QDate to = dateOf(workers.value(u"DATAWAZNOSCI_UBEZP"_s));
    const QDate from = dateOf(workers.value(u"DATAWAZNOSCI_UBEZP_OD"_s));
    ubezp.fetchAll();
    for (int row = 0; row < ubezp.rowCount(); ++row) {
        ubezp.moveTo(row);
        if (dateOf(ubezp.value(u"OKRES_DO"_s)) == to && dateOf(ubezp.value(u"OKRES_OD"_s)) == from
            && ubezp.text(u"VALID"_s).trimmed() == u"1") {
            ubezp.edit();
            ubezp.setValue(u"NARV_AKCPT"_s, u"2"_s);
            ubezp.setValue(u"MODIFIED"_s, 1);
            ubezp.post();
            return true;
        }
    }
    return false;
}

bool MemberCardSave::CheckCardSection(int section)
{
    LastCheckMessage.clear();
    const Dataset& w = m_fib[u"IBTWorkers"_s];
    // The postcode and the post town; a postcode of the mask's hyphen and blank places alone is none.
    auto filled = [](const Dataset& d, const char* kod, const char* poczta) {
        return !app::NoPostcode(d.text(QString::fromLatin1(kod))) && !d.text(QString::fromLatin1(poczta)).isEmpty();
    };
    switch (section) {
    case 0:
        if (w.text(u"NR_IDENT"_s).isEmpty() || w.text(u"IMIONA"_s).isEmpty() || w.text(u"NAZWISKO"_s).isEmpty()
            || w.text(u"OBYWATELSTWO"_s).isEmpty())
            LastCheckMessage = u"Nie podano numeru, imienia, nazwiska lub obywatelstwa"_s;
        break;
    case 1: {
        const Dataset& d = m_fib[u"IBTDAdr"_s];
        const bool abroad = w.value(u"TRANSGR"_s).toInt() == 1 && d.value(u"PANSTWO"_s).toInt() != 130;
        if (!abroad && !filled(d, "KOD", "POCZTA"))
            LastCheckMessage = u"Nie podano adresu zameldowania!"_s;
        break;
    }
    case 2:
        if (!filled(m_fib[u"IBTKAdr"_s], "KOD", "POCZTA"))
            LastCheckMessage = u"Nie podano adresu do korespondencji!"_s;
        break;
    case 3:
        if (!filled(m_fib[u"IBTCAdr"_s], "KOD", "POCZTA"))
            LastCheckMessage = u"Nie podano adresu do wysyłki czasopism!"_s;
        break;
    default:
        break;
    }
    return LastCheckMessage.isEmpty();
}

int MemberCardSave::PartlyTypedPostcode() const
{
    const char* const addresses[] = {"IBTDAdr", "IBTKAdr", "IBTCAdr", "IBTPAdr"};
    for (int address = 0; address < 4; ++address) {
        const Dataset& d = m_fib[QString::fromLatin1(addresses[address])];
        if (!d.isActive() || !editing(d) || d.isNull(u"PANSTWO"_s) || d.value(u"PANSTWO"_s).toInt() != HomeCountry)
            continue;
        const QString kod = d.text(u"KOD"_s);
        if (kod != d.oldValue(u"KOD"_s).toString() && app::PartlyTyped(kod, 5))
            return address;
    }
    return -1;
}

bool MemberCardSave::PartlyTypedPesel() const
{
    const Dataset& w = m_fib[u"IBTWorkers"_s];
    const QString pesel = w.text(u"PESEL"_s);
    return editing(w) && pesel != w.oldValue(u"PESEL"_s).toString() && app::PartlyTyped(pesel, 11);
}

std::pair<int, QString> MemberCardSave::WrongEmail() const
{
    const struct {
        int address;
        const char* dataset;
        const char* field;
    } boxes[] = {{0, "IBTDAdr", "EMAIL"}, {1, "IBTKAdr", "EMAIL"}, {1, "IBTKAdr", "EMAIL1"}, {3, "IBTPAdr", "EMAIL"}};
    for (const auto& box : boxes) {
        const Dataset& d = m_fib[QString::fromLatin1(box.dataset)];
        const QString field = QString::fromLatin1(box.field);
        if (!d.isActive() || !editing(d))
            continue;
        const QString email = d.text(field);
        if (!email.isEmpty() && email != d.oldValue(field).toString() && !app::IsEmailValid(email))
            return {box.address, field};
    }
    return {-1, QString()};
}

platform::SqlStatement AccountClashQuery(const char* column, const QString& account, const QVariant& wrkId)
{
    platform::SqlStatement query = platform::SqlStatement::text(u"select count(*) from workers where "_s
                                                                + platform::checkedIdentifier(QString::fromLatin1(column))
                                                                + u" = "_s);
    query.bind(account).append(u" and wrk_id <> "_s).bind(wrkId).append(u" and transgr = 0"_s);
    return query;
}

bool MemberCardSave::accountTaken(const char* column, const QString& account)
{
    const Dataset& w = m_fib[u"IBTWorkers"_s];
    return m_fib.ibTrans().queryValue(AccountClashQuery(column, account, w.value(u"WRK_ID"_s))).toInt() > 0;
}

void MemberCardSave::RegenerateNationalAccount()
{
    Dataset& w = m_fib[u"IBTWorkers"_s];
    const QString account = app::RemoveSpaces(GenerateNationalAccount(m_fib.ibTrans(), m_accounts, w.text(u"NR_IDENT"_s)));
    if (editing(w) && w.text(u"KONTO_KR"_s) != account)
        w.setValue(u"KONTO_KR"_s, account);
}

void MemberCardSave::RegenerateRegionalAccount()
{
    Dataset& w = m_fib[u"IBTWorkers"_s];
    const QString account = app::RemoveSpaces(GenerateRegionalAccount(m_fib.ibTrans(), m_accounts, w.text(u"NR_IDENT"_s)));
    if (editing(w) && w.text(u"KONTO_OK"_s) != account)
        w.setValue(u"KONTO_OK"_s, account);
}

CardSaveResult MemberCardSave::Save(const CardInput& input)
{
    CardSaveResult result;
    auto show = [&result](CardSaveResult::Outcome outcome, const QString& message) {
        result.outcome = outcome;
        result.message = message;
        platform::ui().warning(message);
        return result;
    };
    Dataset& w = m_fib[u"IBTWorkers"_s];
    Dataset& dadr = m_fib[u"IBTDAdr"_s];
    Dataset& kadr = m_fib[u"IBTKAdr"_s];
    Dataset& cadr = m_fib[u"IBTCAdr"_s];
    Dataset& padr = m_fib[u"IBTPAdr"_s];
    Dataset& limits = m_fib[u"IBTLocalLimits"_s];
    Dataset& ubezp = m_fib[u"IBTUbezp"_s];

    const QString nrIdent = w.text(u"NR_IDENT"_s);
    const QString kontoOk = app::RemoveSpaces(w.text(u"KONTO_OK"_s));
    const QString kontoKr = app::RemoveSpaces(w.text(u"KONTO_KR"_s));
    IsRegionalAccountCurrent(kontoOk, nrIdent); // every stored regional number stays

    for (int section = 0; section < 4; ++section)
        if (!CheckCardSection(section))
            return show(CardSaveResult::Outcome::Incomplete, QString::fromUtf8(IncompleteText) + LastCheckMessage);
    // A PESEL and a postcode are stored whole or not at all; a partial one an older register holds
    // stays as it is. A refusal the box has just told itself is not told again.
    auto refuse = [&](CardSaveResult::Outcome outcome, const char* text, bool told) {
        if (!told)
            return show(outcome, QString::fromUtf8(text));
        result.outcome = outcome;
        result.message = QString::fromUtf8(text);
        return result;
    };
    if (PartlyTypedPesel())
        return refuse(CardSaveResult::Outcome::PeselRefused, PeselRefusedText, input.peselTold);
    if (const int address = PartlyTypedPostcode(); address >= 0) {
        result.address = address;
        return refuse(CardSaveResult::Outcome::PostcodeRefused, PostcodeRefusedText, address == input.postcodeTold);
    }
    if (const auto [address, field] = WrongEmail(); address >= 0) {
        result.address = address;
        result.field = field;
        return refuse(CardSaveResult::Outcome::EmailRefused, EmailRefusedText,
                      address == input.emailToldAddress && field == input.emailToldField);
    }

    const bool crossBorder = w.value(u"TRANSGR"_s).toInt() == 1;
    if (!crossBorder && accountTaken("konto_kr", kontoKr)) {
        show(CardSaveResult::Outcome::NationalAccountTaken,
             u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta krajowego "_s + w.text(u"KONTO_KR"_s)
                 + u", \nzostanie on ponownie wygenerowany!"_s);
        RegenerateNationalAccount();
        return result;
    }
    if (m_accounts.virtualAcc == 1 && input.regionalGenerateEnabled && !crossBorder && accountTaken("konto_ok", kontoOk)) {
        show(CardSaveResult::Outcome::RegionalAccountTaken,
             u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta okręgowego "_s + w.text(u"KONTO_OK"_s)
                 + u", \nzostanie on ponownie wygenerowany!"_s);
        RegenerateRegionalAccount();
        return result;
    }

    const std::vector<Dataset*> card{&w, &dadr, &kadr, &cadr, &padr, &limits};
    std::vector<Pending> pending;
    for (Dataset* d : card)
        pending.push_back(remember(*d, d != &w && d != &limits));
    const bool nameChanged = w.text(u"NAZWISKO"_s) != input.shownSurname || w.text(u"IMIONA"_s) != input.shownFirstNames;
    const QVariant wrkId = w.value(u"WRK_ID"_s);
    // A picker counts only once the clerk has moved it.
    const auto moved = [&input](auto CardDates::*picker, const auto& now) { return !input.shown || (*input.shown).*picker != now; };

    enum class Ending { Saved, Refused, Clash, Conflict, Busy, ValueRefused, Failed } ending = Ending::Failed;
    QString refusal;
    std::optional<platform::DbError> workplaceFailure;
    // The details follow the member once the save is over, not at each write of it.
    auto heldDetails = std::make_unique<Dataset::DetailsHold>(w);
    try {
        // The insurance is written only when the name changes: read it for that alone.
        if (nameChanged)
            openFollowingMember(ubezp);
        std::vector<Dataset*> unitDatasets{&ubezp};
        for (Dataset* d : card)
            if (d->isActive())
                unitDatasets.push_back(d);
        platform::MultiRowWrite unit(m_fib.ibTransInsert(), unitDatasets);
        // One read of the switch answers for the save's every write.
        const data::TdmFib::SwitchReadOnce switchRead(m_fib, m_fib.ibTransInsert());
        m_fib.CheckWriteAllowed(m_fib.ibTransInsert());

        setIfDifferent(w, u"KONTO_OK"_s, kontoOk);
        setIfDifferent(w, u"KONTO_KR"_s, kontoKr);
        if (w.text(u"MIASTO"_s) != dadr.text(u"POCZTA"_s))
            w.setValue(u"MIASTO"_s, dadr.text(u"POCZTA"_s));
        if (moved(&CardDates::birthDate, input.birthDate) && dateOf(w.value(u"DATAURODZENIA"_s)) != input.birthDate)
            w.setValue(u"DATAURODZENIA"_s, input.birthDate.isValid() ? QVariant(platform::dayStart(input.birthDate)) : QVariant());
        // An application date never given is stored as the no-date value the picker shows.
        if (moved(&CardDates::applicationDate, input.applicationDate) ? dateOf(w.value(u"DATAWNIOSKU"_s)) != input.applicationDate
                                                                        : w.isNull(u"DATAWNIOSKU"_s))
            w.setValue(u"DATAWNIOSKU"_s, platform::dayStart(input.applicationDate));
        const int stan = w.value(u"STAN"_s).toInt();
        if (input.resume && crossBorder && stan >= 5 && stan < 9)
            w.setValue(u"STAN"_s, 1);

        for (const char* f : {"ULICA", "POCZTA", "MIEJSCOWOSC"})
            clean(dadr, f);
        for (Dataset* d : {&kadr, &cadr})
            for (const char* f : {"NAZWA", "ULICA", "POCZTA", "MIEJSCOWOSC"})
                clean(*d, f);
        for (const char* f : {"NAZWA", "ULICA", "POCZTA", "MIEJSCOWOSC", "STANOWISKO", "OBIEKT", "ZAKRES"})
            clean(padr, f);
        if (editing(padr)) {
            for (const QString& f : {u"NAZWA"_s, u"KOD"_s, u"ULICA"_s})
                if (padr.text(f).isEmpty())
                    padr.setValue(f, u" "_s);
            if (input.workFrom && moved(&CardDates::workFrom, input.workFrom))
                setIfDifferent(padr, u"DATA_OD"_s, *input.workFrom);
            if (input.workTo && moved(&CardDates::workTo, input.workTo))
                setIfDifferent(padr, u"DATA_DO"_s, *input.workTo);
        }

        // An address row this save begins refers to the member, and the server checks that
        // reference against his row, waiting for a desk that holds it, as his own update does: his
        // row is taken first, so that such a desk is waited for once and told within the bound.
        const auto begun = [](const Dataset* d) { return d->state() == Dataset::State::Insert; };
        if (modified(w) || std::any_of(card.begin(), card.end(), begun))
            holdMember(m_fib.ibTransInsert(), wrkId);
        if (nameChanged)
            MarkInsuranceForAcceptance(m_fib, m_fib.ibTransInsert());

        // The details first: posting the member would post whatever of them is still in edit.
        for (Dataset* d : {&dadr, &kadr, &cadr, &limits})
            postOrCancel(*d);
        // The workplace alone may fail without stopping the save: the rest is stored without it,
        // and the clerk is told and given the workplace again below.
        try {
            postOrCancel(padr);
        } catch (const platform::DbError& e) {
            if (e.connectionLost())
                throw;
            workplaceFailure = e;
            padr.cancel();
        }
        postOrCancel(w);
        unit.commit();
        ending = Ending::Saved;
    } catch (const app::ExSynchroDB& e) {
        ending = Ending::Refused;
        refusal = e.Message();
    } catch (const platform::DbConflict&) {
        ending = Ending::Conflict;
    } catch (const platform::DbError& e) {
        // Where the card's rule has one text for "any other failure" ("Proszę poczekać, trwa
        // synchronizacja baz!"), two failures that are no synchronisation are told as what they are:
        // the server's own update conflict (another desk changed the row meanwhile) with the card's
        // conflict text, as a change found by the card itself; a row another desk held past the bound
        // with the wait's text on a line of its own after the card's. Nothing of the save is kept in
        // either case.
        const QString text = (e.info().ibMessage + u' ' + e.info().message).toUpper();
        if (e.lockTimedOut())
            ending = Ending::Busy;
        else if (e.changedMeanwhile())
            ending = Ending::Conflict;
        else if (e.kind() == platform::DbErrorKind::BadValue) {
            // A text too long or a number out of range is told as what it is, naming the field.
            ending = Ending::ValueRefused;
            refusal = refusedValueText(e, pending);
        } else
            ending = text.contains(QLatin1String(NationalAccountIndex)) ? Ending::Clash : Ending::Failed;
    } catch (const std::exception&) {
        ending = Ending::Failed;
    }
    if (ending == Ending::Saved && !workplaceFailure && m_holdDetailsUntilDone)
        m_heldDetails = std::move(heldDetails);
    // Before any dataset is put back in edit.
    heldDetails.reset();
    if (ending == Ending::Saved && workplaceFailure)
        return workplaceAgain(padr, *workplaceFailure, refusedValueText(*workplaceFailure, pending), pending);
    if (ending == Ending::Saved) {
        result.outcome = CardSaveResult::Outcome::Saved;
        return result;
    }
    const ShownAgain again = showAgain(w, wrkId, pending);
    if (again.memberGone)
        return show(CardSaveResult::Outcome::MemberGone, QString::fromUtf8(MemberGoneText));
    if (ending == Ending::Failed && again.collided)
        ending = Ending::Conflict;
    switch (ending) {
    case Ending::Refused:
        return show(CardSaveResult::Outcome::WriteRefused, refusal);
    case Ending::ValueRefused:
        return show(CardSaveResult::Outcome::ValueRefused, refusal);
    case Ending::Conflict:
        return show(CardSaveResult::Outcome::Conflict, QString::fromUtf8(platform::dbtext::conflict));
    case Ending::Busy:
        return show(CardSaveResult::Outcome::Busy,
                    QString::fromUtf8(CardSaveFailedText) + u'\n' + QString::fromUtf8(platform::dbtext::lockTimeout));
    case Ending::Clash:
        show(CardSaveResult::Outcome::NationalAccountTaken,
             u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta krajowego "_s + kontoKr
                 + u", \nzostanie on ponownie wygenerowany!"_s);
        RegenerateNationalAccount();
        return result;
    default:
        return show(CardSaveResult::Outcome::Failed, QString::fromUtf8(CardSaveFailedText));
    }
}

} // namespace member
