#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace records {

// One version of a record as the central register's data-history service answers it: the texts of
// the record's elements by name; a missing element reads as empty text.
class HistoryRecord {
public:
    QString value(const QString& name) const { return m_values.value(name); }
    void set(const QString& name, const QString& text) { m_values.insert(name, text); }

private:
    QHash<QString, QString> m_values;
};

// How a request to the service ended.
enum class HistoryOutcome { Ok, NoConnection, BadXml };

struct HistoryAnswer {
    HistoryOutcome outcome = HistoryOutcome::NoConnection;
    HistoryRecord record;
};

// The answer's record: the first child of the document element. The bytes are Windows-1250 whatever
// the answer's header or XML declaration says. Not XML, or a document element without a child:
// BadXml.
HistoryAnswer parseHistoryAnswer(const QByteArray& body);

// "2012-03-04 10:11:12, user": the first 19 characters of the time, then the user; the system's own
// changes (user "SYSDBA") read "zmiana systemowa".
QString historyChangeLine(const QString& beginTime, const QString& user);
// The version shown between "wersja (" and ")": 0 for the newest, "-2" two versions back.
QString historyVersionText(int version);
// The date part of a date-and-time text.
QString historyDate(const QString& text);

// The client of the data-history service on the update server's host.
class HistoryClient {
public:
    explicit HistoryClient(QString updateUrl, int port = 8085, platform::HttpOptions options = {});

    // The service's address: the update address less its last six characters (scheme and host),
    // then the port.
    QString serviceAddress() const;
    QString dataHistoryUrl(const QString& wrkId, const QString& chamberId, int w, int k, int d, int p) const;
    QString qualificationHistoryUrl(const QString& qualificationId, const QString& chamberId, int u) const;

    HistoryAnswer get(const QString& url) const;

private:
    QString m_updateUrl;
    int m_port;
    platform::HttpClient m_http;
};

inline const QString HistoryNoConnectionText = QStringLiteral("Brak połączenia z sewerem! Spróbuj później.");
inline const QString HistoryBadXmlText = QStringLiteral("Brak połączenia strumienia XML! Spróbuj później.");

} // namespace records
