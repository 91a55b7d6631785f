#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {
class Statement;
class Transaction;
}

// Member numbers: PREFIX/BR/NNNN/YY, the short number and the two running-number sequences.
namespace member {

// The branch code of a cross-border member, appended to the branch list.
inline const QString CrossBorderBranch = QStringLiteral("TR");

// PREFIX + "/" + branch + "/" + running number + "/" + year code.
QString ComposeMemberNumber(const QString& prefix, const QString& branch, const QString& running, const QString& yearCode);

// The year code followed by the running number, where the year code "02" is written as "01".
QString ShortNumber(const QString& yearCode, const QString& running);

// The parts of a member number for a chamber code of the given length (3 as a rule, 4 accepted).
struct MemberNumberParts {
    QString branch;  // the 2 characters after the first "/"
    QString running; // 4 characters from position prefixLength + 5
    QString yearCode; // 2 characters from position prefixLength + 10
};
MemberNumberParts SplitMemberNumber(const QString& number, int prefixLength);

// True for the two chambers whose cross-border members are numbered and given accounts specially.
bool IsSpecialNumberingChamber(const QString& chamberCode);

// The running number that follows `highest` (the stored maximum as text; empty or unreadable
// counts as 0), at least 4 digits: "0041" gives "0042", "" gives "0001", "9999" gives "10000".
QString FollowingRunningNumber(const QString& highest);

// The key of the database's unique index of running numbers (WORKERS_UQ_RUNNING_NR): the sequence
// ("0" ordinary, where a member stored before the cross-border flag existed, TRANSGR NULL, belongs;
// "1" cross-border), "/" and the year code, then the four characters of the running number before
// them. Statements that write it in these words are read from that index.
QString RunningNumberKeySql();
// The start of the key shared by the numbers of a year code in a sequence: "0/12".
QString RunningNumberKeyPrefix(const QString& yearCode, bool crossBorder);

// The next free running number of the year code in the ordinary or the cross-border sequence, read
// from the member numbers (NR_IDENT) in the given transaction, whatever their short numbers hold:
// above every running number of the sequence, and above every one of that year held under a branch
// of the sequence (any branch but "TR" for the ordinary one, "TR" for the cross-border one) whatever
// that row's cross-border flag says. A failing query gives "0001" (the re-check before the insert
// catches a clash).
QString NextRunningNumber(platform::Transaction& transaction, const QString& yearCode, bool crossBorder);

// The same lookup kept prepared for as long as the object lives (the new-member dialog asks again
// whenever the year, the branch or the sequence changes): each call still reads what others have
// committed up to it.
class RunningNumberLookup {
public:
    RunningNumberLookup();
    ~RunningNumberLookup();
    QString next(platform::Transaction& transaction, const QString& yearCode, bool crossBorder);

private:
    std::unique_ptr<platform::Statement> m_statement;
};

// The year codes offered to a new member and the one selected, for today's date. In November and
// December next year's code is selected once a number of that year exists (`numbersOfYear` counts
// the stored numbers of a year code).
struct YearCodeChoice {
    QStringList codes;
    int selected = 0;
};
YearCodeChoice YearCodes(const QDate& today, const std::function<int(const QString& yearCode)>& numbersOfYear);
// How many stored member numbers of either sequence end with "/" + year code.
int CountNumbersOfYear(platform::Transaction& transaction, const QString& yearCode);

// The statement of the next running number, for the benchmark's comparison.
QString NextRunningNumberSql();
// The condition, over WORKERS, that a member number carries the cross-border branch "TR".
QString CrossBorderBranchSql();

} // namespace member
