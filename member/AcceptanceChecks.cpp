/*
 * Decides whether a new member may be written and holds the queries behind some of those
 * decisions. RunAcceptanceChecks goes from the plain fields through the service calls to the
 * required addresses and, for cross-border members, the work period, and stops at the first
 * failure. That failure tells the dialog what to say, where to put the focus and which value to
 * generate again. The service calls arrive as functions, and one left empty skips its step. The
 * queries further down have matching parameters once a transaction is bound to them.
 */
#include "member/AcceptanceChecks.h"

#include "app/TextHelpers.h"
#include "member/MemberNumbers.h"
#include "platform/DbConnection.h"
#include "register/SqlStatement.h"

namespace member {

using namespace Qt::StringLiterals;

namespace {

// Messages hold Polish letters and are decoded as UTF-8; page and control names are plain ASCII.
CheckFailure fail(const char* text, const char* page = "", const char* focus = "")
{
    return {QString::fromUtf8(text), QString::fromLatin1(page), QString::fromLatin1(focus), Regenerate::None};
}

// The address of a required-data kind (1 to 3): its postcode, page and postcode box.
struct RequiredAddress {
    const PostcodeBox* postcode;
    const char* page;
    const char* box;
};

// The postcode pointer refers into the form, so it is valid only as long as the form is. Any kind
// outside 1 to 3 gives null, which the caller has to test.
RequiredAddress requiredAddress(const NewMemberForm& form, int kind)
{
    switch (kind) {
    case 1: return {&form.dKod, "tsDAdr", "meDKod"};
    case 2: return {&form.kKod, "tsKAdr", "meKKod"};
    case 3: return {&form.cKod, "tsCAdr", "meCKod"};
    default: return {nullptr, "", ""};
    }
}

} // namespace

bool PostcodePartlyTyped(const PostcodeBox& postcode)
{
    // Only home postcodes have the fixed five places: three typed digits count as partly typed,
    // none or all five do not. Foreign ones pass with any text.
    return postcode.home && app::PartlyTyped(postcode.text, 5);
}

bool CheckRequiredData(const NewMemberForm& form, int kind, QString* missing)
{
    QString reason;
    switch (kind) {
    case 0:
        // The running number must have exactly four characters, so "12" fails even when the names
        // are filled in.
        if (form.running.size() != 4 || form.names.isEmpty() || form.surname.isEmpty() || form.citizenship.isEmpty())
            reason = u"Nie podano numeru, imienia, nazwiska lub obywatelstwa"_s;
        break;
    case 1:
        // The post office alone stands for the whole address here; the street and town are not
        // part of the form. An empty postcode passes, a half-typed one does not.
        if (form.dPoczta.isEmpty() || PostcodePartlyTyped(form.dKod))
            reason = u"Nie podano adresu zameldowania!"_s;
        break;
    case 2:
        if (form.kPoczta.isEmpty() || PostcodePartlyTyped(form.kKod))
            reason = u"Nie podano adresu do korespondencji!"_s;
        break;
    case 3:
        if (form.cPoczta.isEmpty() || PostcodePartlyTyped(form.cKod))
            reason = u"Nie podano adresu do wysyłki czasopism!"_s;
        break;
    // An unknown kind sets no reason and therefore counts as complete.
    default: break;
    }
    // The caller may pass null; otherwise its text is overwritten on success too, with an empty
    // string.
    if (missing)
        *missing = reason;
    return reason.isEmpty();
}

std::optional<CheckFailure> RunAcceptanceChecks(const NewMemberForm& f, const AcceptanceServices& s)
{
    // Trimming is needed because the unfilled positions of the box arrive as blanks.
    if (!f.crossBorder && f.peselText.trimmed().isEmpty())
        return fail("Nie podano numeru PESEL!");
    // A PESEL is stored whole or not at all, for every member.
    if (app::PartlyTyped(f.peselText, 11))
        return fail("Nie podano pełnego numeru PESEL!", "", "mePesel");
    if (f.branch.isEmpty())
        return fail("Nie wybrano branży!");
    if (f.names.trimmed().isEmpty())
        return fail("Nie podano imienia!");
    if (f.surname.trimmed().isEmpty())
        return fail("Nie podano nazwiska!");
    if (f.kontoOk.isEmpty() && !f.crossBorder)
        return fail("Nie wygenerowano konta OK!");
    if (f.kontoKr.isEmpty() && !f.crossBorder)
        return fail("Nie wygenerowano konta KR!");
    // From here the services are asked, after the fields above, so a form lacking those never
    // causes a query. The empty failure stops the acceptance without a second message.
    if (s.centralCheck && !s.centralCheck())
        return CheckFailure{};
    if (s.numberTaken && s.numberTaken(f.number, f.running, f.yearCode, f.crossBorder))
        return CheckFailure{NumberTakenText(f.running, f.yearCode), {}, {}, Regenerate::RunningNumber};
    // A blank account is not looked up, since cross-border members may have none.
    if (const QString kr = f.kontoKr.trimmed(); !kr.isEmpty() && s.nationalAccountTaken && s.nationalAccountTaken(kr))
        return CheckFailure{NationalAccountTakenText(kr), {}, {}, Regenerate::NationalAccount};
    // The regional account is asked about only when virtualAcc is 1.
    if (const QString ok = f.kontoOk.trimmed();
        s.virtualAcc == 1 && !ok.isEmpty() && s.regionalAccountTaken && s.regionalAccountTaken(ok))
        return CheckFailure{RegionalAccountTakenText(ok), {}, {}, Regenerate::RegionalAccount};
    for (int kind = 0; kind < 4; ++kind) {
        QString missing;
        if (CheckRequiredData(f, kind, &missing))
            continue;
        // Only the first incomplete kind is reported, in the order number and names, then the
        // three addresses.
        CheckFailure failure{u"Niekompletne dane!\n"_s + missing, {}, {}, Regenerate::None};
        // A partly typed postcode is shown where it is to be completed.
        if (const RequiredAddress address = requiredAddress(f, kind); address.postcode && PostcodePartlyTyped(*address.postcode)) {
            failure.page = QString::fromLatin1(address.page);
            failure.focus = QString::fromLatin1(address.box);
        }
        return failure;
    }
    // The workplace is no required address, but its postcode too is stored whole or not at all.
    if (PostcodePartlyTyped(f.pKod))
        return fail("Niepoprawny kod!", "tsPAdr", "mePKod");
    // Ordinary members are finished here; everything below applies to cross-border ones.
    if (!f.crossBorder)
        return std::nullopt;
    if (f.pNazwa.isEmpty())
        return fail("Nie podano nazwy miejsca pracy (wymagane dla transgranicznych)!", "tsPAdr", "mePNazwa");
    if (!f.dataOdTicked)
        return fail("Nie podano daty początkowej okresu pracy (wymagane dla transgranicznych)!", "tsTransgr", "cbDataOd");
    if (!f.dataDoTicked)
        return fail("Nie podano daty końcowej okresu pracy (wymagane dla transgranicznych)!", "tsTransgr", "cbDataDo");
    // Both dates are known to be ticked by now. Equal dates are refused as well.
    if (f.dataDo <= f.dataOd)
        return fail("Data początku okresu pracy musi być wcześniejsza niż data końca!", "tsTransgr", "dtpDataDo");
    // From 1 March to 1 March of the next year is 365 days when no 29 February lies between, and
    // passes; one day more is refused.
    if (f.dataOd.daysTo(f.dataDo) > 365)
        return fail("Okres pracy nie może być dłuższy niż rok!", "tsTransgr", "dtpDataDo");
    if (f.obiekt.trimmed().isEmpty())
        return fail("Nie podano obiektu, na którym osoba wykonuje usługi (wymagane dla transgranicznych)!", "tsTransgr",
                    "leObiekt");
    if (f.zakres.trimmed().isEmpty())
        return fail("Nie podano zakresu usług (wymagane dla transgranicznych)!", "tsTransgr", "leZakres");
    return std::nullopt;
}

bool MemberNumberTaken(platform::Transaction& transaction, const QString& number, const QString& running,
                       const QString& yearCode, bool crossBorder)
{
    // A member stored before the cross-border flag existed (TRANSGR NULL) is an ordinary one. The
    // whole number counts whatever the flag of the row holding it. A number of the usual widths is
    // looked up through the running-number index's keys: a row holding it has one of the two.
    const QString pattern = u"%/__/"_s + reg::escapeLike(running) + u'/' + reg::escapeLike(yearCode);
    platform::SqlParams params{{u"NUMBER"_s, number}, {u"PATTERN"_s, pattern}, {u"TRANSGR"_s, crossBorder ? 1 : 0}};
    // The outer parentheses hold the OR together, so that the key condition appended below
    // restricts both alternatives.
    QString sql = u"SELECT COUNT(*) FROM WORKERS WHERE (NR_IDENT = :NUMBER OR (NR_IDENT LIKE :PATTERN"_s
        + reg::likeEscapeClause() + u" AND COALESCE(TRANSGR, 0) = :TRANSGR))"_s;
    // Both keys are needed because the whole number may sit in a row of the other kind. With other
    // widths the condition is left out, and the query relies on the number and pattern alone.
    if (running.size() == 4 && yearCode.size() == 2) {
        sql += u" AND "_s + RunningNumberKeySql() + u" IN (:ORDINARY_KEY, :CROSS_BORDER_KEY)"_s;
        params.push_back({u"ORDINARY_KEY"_s, RunningNumberKeyPrefix(yearCode, false) + running});
        params.push_back({u"CROSS_BORDER_KEY"_s, RunningNumberKeyPrefix(yearCode, true) + running});
    }
    return transaction.queryValue(sql, params).toInt() > 0;
}

namespace {

// An ordinary member holding the account in the column (KONTO_KR or KONTO_OK).
bool accountTaken(platform::Transaction& transaction, const QString& column, const QString& account)
{
    // A column name cannot be a bound parameter, so it goes through checkedIdentifier into the
    // text, while the account is bound.
    return transaction
               .queryValue(u"SELECT COUNT(*) FROM WORKERS WHERE "_s + platform::checkedIdentifier(column)
                               + u" = :KONTO AND TRANSGR = 0"_s,
                           {{u"KONTO"_s, account}})
               .toInt()
        > 0;
}

} // namespace

bool NationalAccountTaken(platform::Transaction& transaction, const QString& account)
{
    return accountTaken(transaction, u"KONTO_KR"_s, account);
}

bool RegionalAccountTaken(platform::Transaction& transaction, const QString& account)
{
    return accountTaken(transaction, u"KONTO_OK"_s, account);
}

QString NumberTakenText(const QString& running, const QString& yearCode)
{
    return u"W czasie wprowadzania danych dodano do bazy osobę o numerze "_s + running + u'/' + yearCode
        + u", zostanie on ponownie wygenerowany!"_s;
}

QString NationalAccountTakenText(const QString& account)
{
    return u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta krajowego "_s + account
        + u", \nzostanie on ponownie wygenerowany!"_s;
}

QString RegionalAccountTakenText(const QString& account)
{
    return u"W czasie wprowadzania danych dodano do bazy osobę o numerze konta okręgowego "_s + account
        + u", \nzostanie on ponownie wygenerowany!"_s;
}

} // namespace member
