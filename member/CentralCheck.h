#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform {
class Dataset;
class HttpClient;
}

// The check of a new member against the own register (members and candidates with the same PESEL,
// or without a PESEL and with the same names) and against the central register over HTTP.
namespace member {

class TfmPeselWrk;

// One person of the central register's answer.
struct CentralPerson {
    QString nr_ident, pesel, imiona, nazwisko, stan_txt;
    int stan = 100;
};

// The status code of a person: the text as a decimal integer, 100 when it is empty or not one.
int CentralStatusCode(const QString& text);
// True when a person is a current member or a candidate somewhere (status below 5, or 9).
bool BlocksAddition(const std::vector<CentralPerson>& persons);

// The persons of an answer, decoded by its declared charset (the Content-Type's, else the XML
// declaration's), else as Windows-1250; no value when the answer is not XML or has no document
// element.
std::optional<std::vector<CentralPerson>> ParseCentralAnswer(const QByteArray& body, const QString& headerCharset);

// One value of the request, percent-encoded from its Windows-1250 bytes (as the script reads it).
QString EncodeCentralValue(const QString& value);
// The addresses of the two requests; the host may carry a port.
QString CentralPeselUrl(const QString& host, const QString& peselText);
QString CentralNameUrl(const QString& host, const QString& surname, const QString& names);

// How a request to the central register ended.
struct CentralFetch {
    enum class Result { Ok, NoConnection, Unintelligible } result = Result::NoConnection;
    std::vector<CentralPerson> persons;
};
// Time-outs of the check's own: a silent server must not hold the office for long.
inline constexpr int CentralConnectTimeoutMs = 5000;
inline constexpr int CentralTotalTimeoutMs = 15000;
// An answer larger than this is not a list of persons.
inline constexpr qsizetype CentralMaxAnswerBytes = 1024 * 1024;
CentralFetch FetchCentral(const platform::HttpClient& http, const QString& url);

inline constexpr const char* NoConnectionText =
    "Brak połączenia z serwerem sprawdzania kartotek członków w bazie centralnej TALV!\nPrzyczyną może być problem z "
    "siecią Internet.\nNie można kontynuować dodawania, bo nie można sprawdzić, czy osoba jest w innej izbie.";
inline constexpr const char* UnintelligiblePeselText =
    "Niezrozumiała odpowiedź serwera sprawdzania kartotek członków w bazie centralnej TALV!\nPrzyczyną może być "
    "problem z siecią Internet.\nNie można kontynuować dodawania, bo nie można sprawdzić, czy osoba jest w innej izbie.";
inline constexpr const char* NoConnectionNameQuestion =
    "Brak połączenia z serwerem sprawdzania kartotek członków w bazie centralnej TALV!\nPrzyczyną może być problem z "
    "siecią Internet.\nCzy chcesz kontynuować dodawanie członka?";
inline constexpr const char* UnintelligibleNameText =
    "Niezrozumiała odpowiedź serwera sprawdzania kartotek członków w bazie centralnej TALV!\nPrzyczyną może być "
    "problem z siecią Internet.\nProszę spróbować póżniej.";
inline constexpr const char* AlreadyMemberText =
    "Osoba o podanym numerze PESEL już jest członkiem TALV.\n Proszę skontaktować się z izbą macierzystą o skreślenie "
    "z powodu przeniesienia.";

// What the check reads of the new-member dialog.
struct CentralCheckInput {
    QString peselText; // the PESEL box's text, unfilled positions as blanks
    QString names;     // as typed
    QString surname;   // as typed
    bool crossBorder = false;
    QString host;      // CbdServerHost
};

// The local duplicate search over the given dataset (IBTPeselWrk): members whose PESEL starts with the
// typed one, or, without a PESEL of their own, whose names start with the typed names. An empty PESEL
// is sent as no value, so that it matches no PESEL. True when it found anyone.
bool SearchLocalDuplicates(platform::Dataset& peselWrk, const CentralCheckInput& input);

// Runs both stages; true when the addition may go on. Messages, questions and the result window go
// through the UI service; nothing is written.
class CentralCheck {
public:
    CentralCheck(platform::Dataset& peselWrk, TfmPeselWrk& window, const platform::HttpClient& http)
        : m_peselWrk(peselWrk), m_window(window), m_http(http)
    {
    }
    bool Run(const CentralCheckInput& input);

private:
    platform::Dataset& m_peselWrk;
    TfmPeselWrk& m_window;
    const platform::HttpClient& m_http;
};

} // namespace member
