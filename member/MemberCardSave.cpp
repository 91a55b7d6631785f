#include "member/MemberCardSave.h"

#include "app/Settings.h"
#include "app/TextHelpers.h"
#include "data/TdmFib.h"
#include "member/NewMemberInsert.h"
#include "platform/Dataset.h"
#include "platform/DbError.h"
#include "platform/DbSql.h"
#include "platform/SqlStatement.h"
#include "platform/UiService.h"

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

// What a dataset held when the save began, to be put back after a failed unit.
struct Pending {
    Dataset* dataset;
    Dataset::State state;
    std::vector<std::pair<QString, QVariant>> values;
};

Pending remember(Dataset& d)
{
    Pending p{&d, d.state(), {}};
    if (editing(d))
        for (const platform::FieldDef& f : d.fields())
            if (f.kind == platform::FieldKind::Data)
                p.values.emplace_back(f.name, d.value(f.name));
    return p;
}

void restore(const std::vector<Pending>& pending)
{
    for (const Pending& p : pending) {
        Dataset& d = *p.dataset;
        if (p.state != Dataset::State::Edit && p.state != Dataset::State::Insert)
            continue;
        if (!d.isActive())
            d.open();
        d.flushPendingReread();
        if (editing(d))
            d.cancel();
        if (p.state == Dataset::State::Insert)
            d.append();
        else if (d.isEmpty())
            continue;
        else
            d.edit();
        for (const auto& [field, value] : p.values)
            if (d.value(field) != value)
                d.setValue(field, value);
    }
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

} // namespace

bool MarkInsuranceForAcceptance(data::TdmFib& fib, platform::Transaction& transaction)
{
    Dataset& workers = fib[u"IBTWorkers"_s];
    Dataset& ubezp = fib[u"IBTUbezp"_s];
    if (&ubezp.updateTransaction() != &transaction)
        throw std::invalid_argument("IBTUbezp writes in another transaction");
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
    auto filled = [](const Dataset& d, const char* a, const char* b) {
        return !d.text(QString::fromLatin1(a)).isEmpty() && !d.text(QString::fromLatin1(b)).isEmpty();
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
        pending.push_back(remember(*d));
    const bool nameChanged = w.text(u"NAZWISKO"_s) != input.shownSurname || w.text(u"IMIONA"_s) != input.shownFirstNames;

    enum class Ending { Saved, Refused, Clash, Failed } ending = Ending::Failed;
    QString refusal;
    try {
        openFollowingMember(ubezp);
        std::vector<Dataset*> unitDatasets{&ubezp};
        for (Dataset* d : card)
            if (d->isActive())
                unitDatasets.push_back(d);
        platform::MultiRowWrite unit(m_fib.ibTransInsert(), unitDatasets);
        m_fib.CheckWriteAllowed(m_fib.ibTransInsert());

        setIfDifferent(w, u"KONTO_OK"_s, kontoOk);
        setIfDifferent(w, u"KONTO_KR"_s, kontoKr);
        if (w.text(u"MIASTO"_s) != dadr.text(u"POCZTA"_s))
            w.setValue(u"MIASTO"_s, dadr.text(u"POCZTA"_s));
        if (nameChanged)
            MarkInsuranceForAcceptance(m_fib, m_fib.ibTransInsert());
        if (dateOf(w.value(u"DATAURODZENIA"_s)) != input.birthDate)
            w.setValue(u"DATAURODZENIA"_s, input.birthDate.isValid() ? QVariant(input.birthDate.startOfDay()) : QVariant());
        if (dateOf(w.value(u"DATAWNIOSKU"_s)) != input.applicationDate)
            w.setValue(u"DATAWNIOSKU"_s, input.applicationDate.startOfDay());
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
            if (input.workFrom)
                setIfDifferent(padr, u"DATA_OD"_s, *input.workFrom);
            if (input.workTo)
                setIfDifferent(padr, u"DATA_DO"_s, *input.workTo);
        }

        // The details first: posting the member would post whatever of them is still in edit.
        for (Dataset* d : {&dadr, &kadr, &cadr, &limits, &padr})
            postOrCancel(*d);
        postOrCancel(w);
        unit.commit();
        ending = Ending::Saved;
    } catch (const app::ExSynchroDB& e) {
        ending = Ending::Refused;
        refusal = e.Message();
    } catch (const platform::DbError& e) {
        const QString text = (e.info().ibMessage + u' ' + e.info().message).toUpper();
        ending = text.contains(QLatin1String(NationalAccountIndex)) ? Ending::Clash : Ending::Failed;
    } catch (const std::exception&) {
        ending = Ending::Failed;
    }
    if (ending == Ending::Saved) {
        result.outcome = CardSaveResult::Outcome::Saved;
        return result;
    }
    restore(pending);
    switch (ending) {
    case Ending::Refused:
        return show(CardSaveResult::Outcome::WriteRefused, refusal);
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
