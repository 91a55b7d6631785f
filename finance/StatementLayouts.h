#pragma once

#include "platform/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The bank statement layouts of the regional chambers: each reads the 8-bit lines of a statement
// file and says, line by line, what the import has to do. No database and no window here.
namespace finance {

using platform::Money;

// One thing a layout asks of the import, in file order.
struct StatementEvent {
    enum class Kind {
        Store,      // a record read: store it as a statement line (counted)
        Listed,     // a record that cannot be stored: `text` goes into the error list (counted)
        Counted,    // a line counted as a record and skipped without an entry in the list
        Message,    // show `text` to the clerk
        Unreadable, // a date or amount that cannot be read: `text` says which; the import stops
    };
    Kind kind = Kind::Store;
    int lineNumber = 0;  // 1-based line of the file
    QByteArray line;     // the line as read (what identifies the record)
    QDate date;          // Store: the payment date
    QString description; // Store: OPIS
    QString account;     // Store: KONTO
    Money amount;        // Store: KWOTA
    QString text;        // Listed, Message, Unreadable
    // Store: whether a failed store is announced at once with "Błąd dodawania rekordu do bazy".
    bool announceStoreFailure = true;
};

// The file as the import hands it over: every line (without its line break) in Windows-1250, the
// lines of a UTF-8 file turned into it, and the probe line, the one the probe of the first lines
// stopped at (index into `lines`).
struct StatementFile {
    QList<QByteArray> lines;
    int probeIndex = 0;
    QByteArray probeLine() const { return probeIndex < lines.size() ? lines[probeIndex] : QByteArray(); }
};

struct StatementContext {
    QString bankAccountPrefix; // BANK_ACC of the own chamber
    QDate today;               // the statement date put in when a header has none
};

using StatementEvents = std::vector<StatementEvent>;
using StatementLayout = StatementEvents (*)(const StatementFile&, const StatementContext&);

// The layout of a chamber code (SHORTNRPREFIX, compared exactly), or nullptr when it has none.
StatementLayout LayoutForChamber(const QString& code);

StatementEvents ReadQev(const StatementFile& file, const StatementContext& context);
StatementEvents ReadTrx(const StatementFile& file, const StatementContext& context);
StatementEvents ReadFyh(const StatementFile& file, const StatementContext& context);
StatementEvents ReadNoj(const StatementFile& file, const StatementContext& context);
StatementEvents ReadBvt(const StatementFile& file, const StatementContext& context);
StatementEvents ReadCyl(const StatementFile& file, const StatementContext& context);
StatementEvents ReadKyt(const StatementFile& file, const StatementContext& context);
StatementEvents ReadYiw(const StatementFile& file, const StatementContext& context);
StatementEvents ReadJox(const StatementFile& file, const StatementContext& context);
StatementEvents ReadVag(const StatementFile& file, const StatementContext& context);

// The member's virtual account: the check digits of prefix + digits, then prefix + digits.
QString VirtualAccountOf(const QString& prefix, const QString& digits);

// The readers of statement texts, shared with the national import. Each gives no value for a text
// that is not exactly of its form.
namespace statementtext {
// "YYYY-MM-DD" naming a real calendar date.
std::optional<QDate> isoDate(const QByteArray& text);
// YYYYMMDD when the text has eight characters, otherwise as isoDate.
std::optional<QDate> compactOrIsoDate(const QByteArray& text);
// An optional sign and digits: a whole number of grosze.
std::optional<Money> grosze(const QByteArray& text);
// An optional sign, digits, and optionally "," with up to four decimals.
std::optional<Money> decimalComma(const QByteArray& text);
// Whole złoty (sign and digits) and exactly two digits of grosze.
std::optional<Money> zlotyAndGrosze(const QByteArray& zloty, const QByteArray& grosze);
// The number without its leading zeros, padded on the left with "0" to at least six characters;
// empty when no digit but zeros is left.
QByteArray memberNumber(const QByteArray& field);
// The message of a date or amount that cannot be read.
QString unreadableDateText(int lineNumber, const QByteArray& text);
QString unreadableAmountText(int lineNumber, const QByteArray& text);
} // namespace statementtext

} // namespace finance
