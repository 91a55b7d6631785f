#pragma once

#include "app/AdminBackend.h"

#include <QString>

#include <vector>

namespace platform {
class Dataset;
}

namespace app {

// The check of an outgoing mail server text ("host" or "host:port"): the message when the text after
// the first ':' is not a port number, or an empty text. `production` chooses the message.
QString SmtpServerMessage(const QString& server, bool production);

// The checks of the fee editor, in order: the message of the first that fails, or an empty text.
QString FeeInputMessage(const QString& year, const QString& amount);
// The checks of the parameter editor.
QString ParamInputMessage(const QString& name, const QString& value);

// The central table a fee or parameter dataset shows ("OraTableSkladkiNARV" -> "DRAV.SKLADKI_NARV").
QString CentralTableOf(const QString& datasetName);

// Adds (editMode 0) or changes (1) the amount of a year in the central fee table of the dataset,
// then re-reads it. The message when refused, or an empty text. Call after FeeInputMessage.
QString SaveFee(AdminBackend& backend, const QString& feeDataset, int editMode, const QString& year,
                const QString& amount);
// The same for a global parameter.
QString SaveParam(AdminBackend& backend, const QString& paramDataset, int editMode, const QString& name,
                  const QString& value);
// Deletes the current row of a fee or parameter dataset and re-reads it; nothing without a row.
void DeleteCentralRow(AdminBackend& backend, const QString& datasetName);

// One of the two dictionaries of the regional office.
struct Dictionary {
    QString dataset;   // DT_FUNKCJE, DT_OBWOD
    QString usedBySql; // counts the rows that use the entry :ID
    QString existsText(const QString& name) const;
    QString inUseText(qint64 count, const QString& name) const;
    static Dictionary Functions();
    static Dictionary Districts();
};
// Adds the trimmed name; an empty name does nothing. The new ID comes from the dictionary's
// generator, so two workstations never take the same one. The message when refused, or an empty text.
QString AddDictionaryEntry(AdminBackend& backend, const Dictionary& dictionary, const QString& typed);
// Deletes the current entry unless members still use it; the count of its users and the delete run
// in one transaction.
QString DeleteDictionaryEntry(AdminBackend& backend, const Dictionary& dictionary);

// A counter's new value: its dataset (held in edit), its caption and the number typed.
struct CounterValue {
    platform::Dataset* counter;
    QString caption;
    int value;
};
// Posts the counters as one unit and puts them back into edit. When another workstation moved any
// of them since it was read, nothing is written, every counter shows the value now stored and the
// message names the one moved; otherwise the message is empty.
QString PostCounters(const std::vector<CounterValue>& counters);

} // namespace app
