#pragma once

#include "platform/SqlStatement.h"
#include "register/GroupCommands.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class QIODevice;

namespace platform {
class Dataset;
class Transaction;
}

namespace records {

// ---- Journal catalogue and subscriptions

inline const QString NoJournalText = QStringLiteral("Nie wybrano żadnego czasopisma!");
using reg::NationalAccess;

// How many times the member already receives the journal (ID, DOSTEP).
platform::SqlStatement subscriptionCount(qint64 wrkId, qint64 journalId, const QString& access);
// The message for a journal the member already receives.
QString duplicateSubscriptionText(const QString& memberNumber, const QString& title);
using reg::JournalGoneText;
using reg::lockJournal;

// ---- Journal mailing lists

inline const QString NoSavedListText = QStringLiteral("Brak zapisanej wcześniej listy wysyłkowej do wczytania!");
inline const QString ListNameMissingText = QStringLiteral("Nie podano nazwy listy!");
inline const QString ListDateMissingText = QStringLiteral("Nie podano daty generacji listy!");
inline const QString ListNumberMissingText = QStringLiteral("Nie podano numeru wysyłanego czasopisma!");
inline const QString ListNumberInvalidText =
    QStringLiteral("Numer wysyłanego czasopisma musi być liczbą całkowitą od 0 do 32767!");
inline const QString ListDateInvalidText = QStringLiteral("Data generacji listy musi mieć postać RRRR-MM-DD!");

// Which subscribers a search leaves out.
struct SubscriberOptions {
    bool consentOnly = false;     // only members who agreed to the processing of their data
    bool skipSuspended = true;    // states 2-4
    bool skipStruckOff = true;    // states 5-8
    bool skipCandidates = true;   // state 9
    bool skipTransferred = true;  // state 11
};

// The subscribers of the journal (ID, DOSTEP) with their journal mailing address.
platform::SqlStatement subscriberSearch(qint64 journalId, const QString& access, const SubscriberOptions& options);
// The members of a saved list with their current journal mailing address.
platform::SqlStatement savedListMembers(qint64 listId);
// The number of rows a select returns, counted by the database.
platform::SqlStatement rowCountOf(const platform::SqlStatement& select);
// The select with its order: by SHORT_NR when no column was chosen.
platform::SqlStatement orderedBy(const platform::SqlStatement& select, const QString& sortField);

// A mailing list as the window's fields give it.
struct MailingListInput {
    QString name;
    QString remarks;
    QString date;    // YYYY-MM-DD
    QString number;  // the issue number
};
struct MailingList {
    QString name;
    QString remarks;
    QDate date;
    int number = 0;
};
// The checks of a list before it is saved, in their order: the first failing check's message, else
// the list.
std::variant<QString, MailingList> checkMailingList(const MailingListInput& input);

// Saves the list of the journal (ID, DOSTEP) with one row per member given (the WRK_IDs of the rows
// the window shows, in their order) in one transaction of its own; returns the new list's ID. On a
// failure nothing is saved and the error reaches the caller.
qint64 saveMailingList(platform::Transaction& transaction, qint64 journalId, const QString& access,
                       const MailingList& list, const QList<qint64>& members);
// The WRK_IDs of the rows a list dataset holds, every row fetched, in the order shown.
QList<qint64> shownMembers(platform::Dataset& rows);
// Deletes a saved list and its members.
void deleteMailingList(platform::Transaction& transaction, qint64 listId);

// The field a title click of the list grid sorts by (NR_IDENT sorts by SHORT_NR), and the fields
// the rows are sorted on in memory.
QString sortFieldFor(const QString& clickedField);
QStringList sortKeysFor(const QString& clickedField);

// ---- Files of a mailing list

// The columns of a mailing house's CSV line, in order.
inline const QStringList CsvFields{QStringLiteral("NR_IDENT"), QStringLiteral("IMIONA"), QStringLiteral("NAZWISKO"),
                                   QStringLiteral("KOD"), QStringLiteral("POCZTA"), QStringLiteral("MIEJSCOWOSC"),
                                   QStringLiteral("ULICAPREFIX"), QStringLiteral("ULICA")};
// One CSV line (without its end): the values joined by ";", no quoting; a ";" inside a value
// becomes "," so that the columns stay in place, and a line break a blank.
QString csvLine(const QStringList& values);

// Called every hundred rows and at the end with the rows written so far.
using ExportProgress = std::function<void(int written)>;

// Writes the dataset's fetched rows in the order shown as CSV lines in Windows-1250 ending in CR LF
// to a temporary file beside `path`, which then replaces it; returns the number of rows. A failure
// throws std::runtime_error with a Polish text and leaves an existing file as it was.
int writeMailingCsv(const QString& path, const platform::Dataset& rows, const ExportProgress& progress = {});

} // namespace records
