#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

// What kind of failure a database error is, read from the server's error codes (Firebird's SQLCODE
// and status vector, PostgreSQL's SQLSTATE and connection status), never from its words.
enum class DbErrorKind {
    Other,          // any other refusal
    ConnectionLost, // the server or the connection is gone: nothing more can be done on it
    Conflict,       // another user's transaction holds or changed the row (see DbError::lockTimedOut)
    Constraint,     // a key, a reference, a NOT NULL or a CHECK refused the row
    BadValue,       // a value the column cannot take (too long, too large, a character outside the set)
};

// The SQL code an error carries when the server refused a new link because it is shutting down.
inline constexpr char ServerShuttingDownState[] = "SQLSTATE 57P03";

// What the connection knows about one database error. The error hook of the connection receives it
// before the error is raised to the caller.
struct DbErrorInfo {
    QString message;    // the text shown to the user (Polish where the layer knows the case)
    QString ibMessage;  // the server's own text (Firebird's status vector, PostgreSQL's message)
    QString sqlMessage; // the SQL code as text (Firebird's SQLCODE, PostgreSQL's SQLSTATE)
    QString statement;  // the statement that failed, when there was one
    DbErrorKind kind = DbErrorKind::Other;
    // The statement waited for a row another user's transaction holds until the bound ran out
    // (kind Conflict): the row did not change, and nothing of the statement was written.
    bool lockTimeout = false;
    // Set by an error hook that has told the user already (a lost connection says so once): the
    // error reporter then only logs it.
    bool shownToUser = false;
    // A value held this character, which the database cannot store: it was refused before it was sent.
    std::optional<char32_t> refusedCharacter = std::nullopt;
};

// A database error raised to the caller after it passed the connection's error hook.
class DbError : public std::runtime_error {
public:
    explicit DbError(DbErrorInfo info);
    const DbErrorInfo& info() const { return m_info; }
    // The user's message as a QString (what() holds it as UTF-8).
    QString message() const { return m_info.message; }
    DbErrorKind kind() const { return m_info.kind; }
    // The connection is gone: a loop stops here, it does not go on with its next row.
    bool connectionLost() const { return m_info.kind == DbErrorKind::ConnectionLost; }
    // Another user's transaction held the row for longer than the bound: tried again at once, it
    // would wait as long again. A conflict of its own kind, to be told, never retried in silence.
    bool lockTimedOut() const { return m_info.lockTimeout; }
    // A conflict that another try can settle: the row was changed meanwhile, not held.
    bool changedMeanwhile() const { return m_info.kind == DbErrorKind::Conflict && !m_info.lockTimeout; }
    // The server refused a new link because it is shutting down (PostgreSQL's SQLSTATE 57P03).
    bool serverShuttingDown() const { return m_info.sqlMessage == QLatin1StringView(ServerShuttingDownState); }

private:
    DbErrorInfo m_info;
};

// An update or delete found that another user had changed the row since it was read.
// Not a database error: it does not pass the error hook.
class DbConflict : public DbError {
public:
    explicit DbConflict(DbErrorInfo info) : DbError(withConflictKind(std::move(info))) {}
    // A write from a window's copy found the row changed since the window read it: nothing was
    // written, and the user is told with the conflict text.
    static DbConflict changed();

private:
    static DbErrorInfo withConflictKind(DbErrorInfo info)
    {
        info.kind = DbErrorKind::Conflict;
        return info;
    }
};

// A write from a window's copy found the row gone: another user deleted it (or, for a row that
// lives on as cancelled, cancelled it). Nothing was written; the message says so.
class DbRowGone : public DbConflict {
public:
    // The deleted-row text, or the caller's own.
    explicit DbRowGone(const QString& message = {});
};

// The user-facing texts the layer raises.
namespace dbtext {
inline const char* const conflict =
    "Rekord został zmieniony przez innego użytkownika. Odśwież dane i spróbuj ponownie.";
inline const char* const lockTimeout =
    "Rekord jest właśnie zmieniany przez innego użytkownika. Spróbuj ponownie za chwilę.";
// Said after the lock time-out of one statement over many rows (all members), which was undone whole.
inline const char* const nothingStored = "Żadna zmiana nie została zapisana.";
inline const char* const deleted = "Rekord został usunięty przez innego użytkownika. Zmiany nie zostały zapisane.";
inline const char* const outsideCharset =
    "Tekst zawiera znaki, których baza danych nie przyjmuje (spoza polskiego zestawu znaków). "
    "Usuń je i spróbuj ponownie.";
inline const char* const tooLong = "Wpisany tekst jest dłuższy, niż pozwala pole w bazie danych. Skróć go i spróbuj ponownie.";
inline const char* const duplicate = "Taki rekord już istnieje w bazie danych.";
inline const char* const cannotOpen = "Nie można otworzyć bazy danych:";
inline const char* const notConnected = "Brak połączenia z bazą danych.";
inline const char* const connectionLost = "Utracono połączenie z bazą danych.";
inline const char* const constraint =
    "Baza danych nie przyjęła zapisu: dane naruszają jej reguły (brak wymaganej wartości lub powiązanego rekordu).";
inline const char* const badValue = "Wartość nie mieści się w polu bazy danych. Popraw ją i spróbuj ponownie.";
inline const char* const refused = "Baza danych odrzuciła polecenie.";
inline const char* const noRights = "Brak stosownych uprawnień!";
inline const char* const notANumber = "Wpisana wartość nie jest liczbą. Popraw ją i spróbuj ponownie.";
// %1: the database; the connection is refused.
inline const char* const noCentralSchema =
    "Baza danych %1 nie jest bazą centralną: brak schematu drav lub rozszerzenia orafce (schemat oracle). "
    "Połączenie zostało odrzucone.";
} // namespace dbtext

// A refusal for want of a privilege (Firebird's SQLCODE -551, PostgreSQL's SQLSTATE 42501) in the
// clerk's words: dbtext::noRights and, on the next line, what was refused ("Odmówiono dopisania
// danych do tabeli BUFOR_WYDRUKU."), or the server's words where the object cannot be named. Empty
// for any other error. `code` is the driver's native code, `statement` what was sent.
QString privilegeRefusedText(const QString& code, const QString& serverWords, const QString& statement);

// A failure's message, followed on a line of its own by the wait's text when the failure was a
// wait for another desk's row that ran out.
inline QString withLockWaitText(const QString& text, const std::exception& failure)
{
    const auto* db = dynamic_cast<const DbError*>(&failure);
    return db && db->lockTimedOut() ? text + u'\n' + QString::fromUtf8(dbtext::lockTimeout) : text;
}

// The lock time-out of a statement over many rows: the wait's text, and that nothing was stored.
inline QString wholeRunHeldText()
{
    return QString::fromUtf8(dbtext::lockTimeout) + u'\n' + QString::fromUtf8(dbtext::nothingStored);
}

} // namespace platform
