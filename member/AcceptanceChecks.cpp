#include "member/AcceptanceChecks.h"

#include "member/MemberNumbers.h"
#include "platform/DbConnection.h"
#include "register/SqlStatement.h"

namespace member {

using namespace Qt::StringLiterals;

namespace {

CheckFailure fail(const char* text, const char* page = "", const char* focus = "")
{
    return {QString::fromUtf8(text), QString::fromLatin1(page), QString::fromLatin1(focus), Regenerate::None};
}

} // namespace

bool CheckRequiredData(const NewMemberForm& form, int kind, QString* missing)
{
    QString reason;
    switch (kind) {
    case 0:
        if (form.running.size() != 4 || form.names.isEmpty() || form.surname.isEmpty() || form.citizenship.isEmpty())
            reason = u"Nie podano numeru, imienia, nazwiska lub obywatelstwa"_s;
        break;
    case 1:
        if (form.dPoczta.isEmpty())
            reason = u"Nie podano adresu zameldowania!"_s;
        break;
    case 2:
        if (form.kPoczta.isEmpty())
            reason = u"Nie podano adresu do korespondencji!"_s;
        break;
    case 3:
        if (form.cPoczta.isEmpty())
            reason = u"Nie podano adresu do wysyłki czasopism!"_s;
        break;
    default: break;
    }
    if (missing)
        *missing = reason;
    return reason.isEmpty();
}

std::optional<CheckFailure> RunAcceptanceChecks(const NewMemberForm& f, const AcceptanceServices& s)
{
    if (!f.crossBorder && f.peselText.trimmed().isEmpty())
        return fail("Nie podano numeru PESEL!");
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
    if (s.centralCheck && !s.centralCheck())
        return CheckFailure{};
    if (s.numberTaken && s.numberTaken(f.running, f.yearCode, f.crossBorder))
        return CheckFailure{NumberTakenText(f.running, f.yearCode), {}, {}, Regenerate::RunningNumber};
    if (const QString kr = f.kontoKr.trimmed(); !kr.isEmpty() && s.nationalAccountTaken && s.nationalAccountTaken(kr))
        return CheckFailure{NationalAccountTakenText(kr), {}, {}, Regenerate::NationalAccount};
    if (const QString ok = f.kontoOk.trimmed();
        s.virtualAcc == 1 && !ok.isEmpty() && s.regionalAccountTaken && s.regionalAccountTaken(ok))
        return CheckFailure{RegionalAccountTakenText(ok), {}, {}, Regenerate::RegionalAccount};
    for (int kind = 0; kind < 4; ++kind) {
        QString missing;
        if (!CheckRequiredData(f, kind, &missing))
            return CheckFailure{u"Niekompletne dane!\n"_s + missing, {}, {}, Regenerate::None};
    }
    if (!f.crossBorder)
        return std::nullopt;
    if (f.pNazwa.isEmpty())
        return fail("Nie podano nazwy miejsca pracy (wymagane dla transgranicznych)!", "tsPAdr", "mePNazwa");
    if (!f.dataOdTicked)
        return fail("Nie podano daty początkowej okresu pracy (wymagane dla transgranicznych)!", "tsTransgr", "cbDataOd");
    if (!f.dataDoTicked)
        return fail("Nie podano daty końcowej okresu pracy (wymagane dla transgranicznych)!", "tsTransgr", "cbDataDo");
    if (f.dataDo <= f.dataOd)
        return fail("Data początku okresu pracy musi być wcześniejsza niż data końca!", "tsTransgr", "dtpDataDo");
    if (f.dataOd.daysTo(f.dataDo) > 365)
        return fail("Okres pracy nie może być dłuższy niż rok!", "tsTransgr", "dtpDataDo");
    if (f.obiekt.trimmed().isEmpty())
        return fail("Nie podano obiektu, na którym osoba wykonuje usługi (wymagane dla transgranicznych)!", "tsTransgr",
                    "leObiekt");
    if (f.zakres.trimmed().isEmpty())
        return fail("Nie podano zakresu usług (wymagane dla transgranicznych)!", "tsTransgr", "leZakres");
    return std::nullopt;
}

bool MemberNumberTaken(platform::Transaction& transaction, const QString& running, const QString& yearCode, bool crossBorder)
{
    // A member stored before the cross-border flag existed (TRANSGR NULL) is an ordinary one. A
    // number of the usual widths is looked up through the running-number index's key.
    const QString pattern = u"%/__/"_s + reg::escapeLike(running) + u'/' + reg::escapeLike(yearCode);
    platform::SqlParams params{{u"PATTERN"_s, pattern}, {u"TRANSGR"_s, crossBorder ? 1 : 0}};
    QString sql = u"SELECT COUNT(*) FROM WORKERS WHERE NR_IDENT LIKE :PATTERN"_s + reg::likeEscapeClause()
        + u" AND COALESCE(TRANSGR, 0) = :TRANSGR"_s;
    if (running.size() == 4 && yearCode.size() == 2) {
        sql += u" AND "_s + RunningNumberKeySql() + u" = :RUNNING_KEY"_s;
        params.push_back({u"RUNNING_KEY"_s, RunningNumberKeyPrefix(yearCode, crossBorder) + running});
    }
    return transaction.queryValue(sql, params).toInt() > 0;
}

namespace {

// An ordinary member holding the account in the column (KONTO_KR or KONTO_OK).
bool accountTaken(platform::Transaction& transaction, const QString& column, const QString& account)
{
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
