/*
 * Works out a member's two bank account numbers as a digit body with check digits in front. The
 * regional body follows the chamber's rule, which either takes digits from the member number or
 * continues the highest stored sequence; the national body continues the highest stored part
 * within the chamber's range. Callers fill AccountSettings from the session first and pass it
 * along with the transaction used for the lookups. An empty result means no account was produced.
 * Nothing is stored or reserved here, so saving the number is left to the caller.
 */
#include "member/BankAccounts.h"

#include "app/Session.h"

#include "app/CheckDigits.h"
#include "member/MemberNumbers.h"
#include "platform/DbConnection.h"
#include "platform/UiService.h"

namespace member {

using namespace Qt::StringLiterals;

namespace {

enum class Rule { RunningYear, Sequence, Jox, Noj, Bej, Qev, Trx };

struct ChamberRule {
    const char* code; // UTF-8
    Rule rule;
};

// The codes here are three characters long, and GenerateRegionalAccount relies on that when it
// cuts the branch and running number out at fixed positions. A longer code would shift them.
const ChamberRule ChamberRules[] = {
    {"FYH", Rule::RunningYear}, {"BVT", Rule::RunningYear}, {"CYŁ", Rule::RunningYear}, {"ZIF", Rule::RunningYear},
    {"KYT", Rule::Sequence},    {"YIW", Rule::Sequence},    {"VAG", Rule::Sequence},    {"JOX", Rule::Jox},
    {"NOJ", Rule::Noj},         {"BEJ", Rule::Bej},         {"QEV", Rule::Qev},         {"TRX", Rule::Trx},
};

struct BranchRow {
    const char* branch;
    BranchDigits digits;
};

const BranchRow BranchTable[] = {
    {"BD", {u"1"_s, u"222"_s, u"6"_s}}, {"BO", {u"2"_s, u"111"_s, u"1"_s}}, {"BM", {u"3"_s, u"333"_s, u"2"_s}},
    {"IE", {u"4"_s, u"444"_s, u"5"_s}}, {"IS", {u"5"_s, u"555"_s, u"4"_s}}, {"WM", {u"6"_s, u"666"_s, u"3"_s}},
    {"BK", {u"7"_s, u"777"_s, u"7"_s}}, {"BW", {u"8"_s, u"888"_s, u"8"_s}}, {"BT", {u"9"_s, u"999"_s, u"9"_s}},
};

// The pointer leads into the static table, so it stays valid; null means the chamber has no
// regional numbering.
const Rule* ruleOf(const QString& chamberCode)
{
    for (const ChamberRule& r : ChamberRules)
        if (chamberCode == QString::fromUtf8(r.code))
            return &r.rule;
    return nullptr;
}

QString withCheckDigits(const QString& body)
{
    return app::NrbCheckDigits(body) + body;
}

// The highest stored value as an integer: only numbers of full length made of digits count, so a
// number typed by hand in another form neither stops nor misleads the generator.
long long highestStored(platform::Transaction& transaction, const QString& sql)
{
    // MAX over no matching rows yields NULL, which counts as 0, so a sequence then begins at 1.
    const QVariant v = transaction.queryValue(sql);
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const long long value = v.toString().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

bool crossBorderOutsideSpecialChambers(const AccountSettings& settings, const QString& memberNumber)
{
    return SplitMemberNumber(memberNumber, int(settings.chamberCode.size())).branch == CrossBorderBranch
        && !IsSpecialNumberingChamber(settings.chamberCode);
}

} // namespace

// Ignores letter case. An unknown branch gets zeros of the same widths as the table's entries, so
// the account keeps its length.
BranchDigits BranchDigitsFor(const QString& branch)
{
    const QString upper = branch.toUpper();
    for (const BranchRow& row : BranchTable)
        if (upper == QLatin1String(row.branch))
            return row.digits;
    return {u"0"_s, u"000"_s, u"0"_s};
}

QString HighestRegionalSequenceSql()
{
    // Positions 21 to 26 are the last six of the 26 digits. They have equal width, so the text
    // maximum is also the numeric one.
    return u"SELECT MAX(SUBSTRING(KONTO_OK FROM 21 FOR 6)) FROM WORKERS "
           "WHERE CHAR_LENGTH(KONTO_OK) = 26 AND KONTO_OK SIMILAR TO '[0-9]{26}'"_s;
}

QString HighestNationalPartSql()
{
    // The last eight digits, behind 2 check digits and 16 digits of bank part.
    return u"SELECT MAX(SUBSTRING(KONTO_KR FROM 19 FOR 8)) FROM WORKERS "
           "WHERE CHAR_LENGTH(KONTO_KR) = 26 AND KONTO_KR SIMILAR TO '[0-9]{26}'"_s;
}

QString GenerateRegionalAccount(platform::Transaction& transaction, const AccountSettings& settings,
                                const QString& memberNumber)
{
    if (crossBorderOutsideSpecialChambers(settings, memberNumber))
        return {};
    const Rule* rule = ruleOf(settings.chamberCode);
    if (!rule)
        return {};
    // Comes before the checks on the member number, so the common account is returned even for a
    // number that is too short.
    if (*rule == Rule::Trx && settings.virtualAcc == 0)
        return settings.bankOk;

    const QString failed = QString::fromUtf8(AccountFailedText);
    // The account of these chambers does not depend on the member number: a highest stored 41
    // gives bankAcc followed by 000042.
    if (*rule == Rule::Sequence) {
        if (settings.bankAcc.isEmpty()) {
            platform::ui().warning(failed);
            return {};
        }
        const long long next = highestStored(transaction, HighestRegionalSequenceSql()) + 1;
        return withCheckDigits(settings.bankAcc + QString::number(next).rightJustified(6, u'0'));
    }
    // The shortest full form, such as QEV/BD/0007/12, has 14 characters; the cuts below need that
    // length. When both conditions fail, the message names the member number.
    if (memberNumber.size() < 14 || settings.bankAcc.isEmpty()) {
        platform::ui().warning(failed + QString::fromUtf8(memberNumber.size() < 14 ? BadMemberNumberText : AccountErrorText));
        return {};
    }
    const MemberNumberParts parts = SplitMemberNumber(memberNumber, int(settings.chamberCode.size()));
    const QString runningYear = parts.running + parts.yearCode;
    const BranchDigits digits = BranchDigitsFor(memberNumber.mid(4, 2));
    // A cross-border member gets a body of his own through the changed last digit; only the Qev
    // and Trx rules use it.
    const QString ownBody = parts.branch == CrossBorderBranch ? app::IncrementLastDigit(settings.bankAcc) : settings.bankAcc;
    QString body;
    // For branch BD, running number 0007 and year code 12, the digits after the bank part are
    // 000712 for RunningYear and Qev, 9110007 for Jox, 222000712 for Noj, 6000712 for Bej and
    // 120007 for Trx.
    switch (*rule) {
    case Rule::RunningYear: body = settings.bankAcc + runningYear; break;
    case Rule::Jox: body = settings.bankAcc + u'9' + digits.d1 + u'1' + memberNumber.mid(7, 4); break;
    case Rule::Noj: body = settings.bankAcc + digits.g3 + runningYear; break;
    case Rule::Bej: body = settings.bankAcc + digits.d2 + runningYear; break;
    case Rule::Qev: body = ownBody + runningYear; break;
    case Rule::Trx: body = ownBody + parts.yearCode + parts.running; break;
    // Already returned above; listed so that the switch covers the whole enum.
    case Rule::Sequence: break;
    }
    return withCheckDigits(body);
}

// With a range of 100 to 199, a highest of 50 gives 100, 150 gives 151, and 199 or more gives -1.
// Without a range, a highest of 0 gives 1 and anything else gives -1.
long long NextNationalPart(long long highest, bool hasRange, long long first, long long last)
{
    if (!hasRange)
        return highest == 0 ? 1 : -1;
    if (highest < first)
        return first;
    if (highest < last)
        return highest + 1;
    return -1;
}

QString GenerateNationalAccount(platform::Transaction& transaction, const AccountSettings& settings,
                                const QString& memberNumber)
{
    if (crossBorderOutsideSpecialChambers(settings, memberNumber))
        return {};
    // The maximum is taken over all of WORKERS, not just the numbers inside this chamber's range.
    const long long highest = highestStored(transaction, HighestNationalPartSql());
    const platform::SqlParams chamber{{u"RELV_ID"_s, settings.relvId}};
    const QVariant first = transaction.queryValue(u"SELECT FIRST FROM KONTA_KR_ZAKRESY WHERE RELV_ID = :RELV_ID"_s, chamber);
    const QVariant last = transaction.queryValue(u"SELECT LAST FROM KONTA_KR_ZAKRESY WHERE RELV_ID = :RELV_ID"_s, chamber);
    // An invalid first value is taken as the chamber having no range row.
    const long long part = NextNationalPart(highest, first.isValid(), first.toLongLong(), last.toLongLong());
    if (part < 0) {
        platform::ui().warning(QString::fromUtf8(NoFreeNationalAccountText));
        return {};
    }
    const QString bankKr =
        transaction.queryValue(u"SELECT VAL FROM GLOBAL_PARAMS WHERE PARAM = :PARAM"_s, {{u"PARAM"_s, u"BANK_KR"_s}}).toString();
    // Padding to eight digits matches the width that HighestNationalPartSql reads back, so part 57
    // is stored as 00000057.
    return withCheckDigits(bankKr + QString::number(part).rightJustified(8, u'0'));
}

bool IsRegionalAccountCurrent(const QString&, const QString&)
{
    return true;
}

AccountSettings AccountSettingsOf(const app::SessionState* s)
{
    AccountSettings a;
    // Without a session the chamber code stays empty, which matches no rule, so the regional
    // generator returns nothing and shows no message.
    if (!s)
        return a;
    const app::SessionState& session = *s;
    a.chamberCode = session.system.SHORTNRPREFIX;
    a.bankAcc = session.system.BANK_ACC;
    a.bankOk = session.system.BANK_OK;
    a.virtualAcc = session.system.VIRTUAL_ACC;
    a.relvId = session.system.RELV_ID_;
    return a;
}

} // namespace member
