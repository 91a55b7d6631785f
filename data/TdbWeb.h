#pragma once

#include "platform/HttpClient.h"

#include <QObject>
#include <QString>

namespace data {

// The client of the central register's web service: GET <base>/<method><argument>/<token> over
// HTTPS with the peer verified, answering the body as text.
class TdbWeb : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The scheme, host and path of the service, without a slash at the end; empty: the
        // central register's.
        QString baseAddress;
        // The access token sent as the last path segment; empty: the program's own.
        QString accessToken;
        // Time-outs and the authorities to trust; an empty CA file means the file named by the
        // environment variable VOSTRIN_CA_FILE, if any, else the system's authorities.
        platform::HttpOptions http;
    };

    explicit TdbWeb(QObject* parent = nullptr);
    explicit TdbWeb(const Options& options, QObject* parent = nullptr);

    // Calls a method of the service with one argument (sent as one path segment, percent-encoded)
    // and returns the answer's body, decoded by its charset (without one: UTF-8, else
    // Windows-1250). On any failure (no connection, refused certificate, time-out, an answer
    // other than 2xx) the user is told "Brak połączenia z sewerem! Spróbuj później." and the
    // result is empty. Nothing is retried.
    QString WebGet(const QString& method, const QString& argument);

    // The address WebGet requests (with the token; never show or log it unmasked).
    QString RequestAddress(const QString& method, const QString& argument) const;
    const QString& BaseAddress() const { return m_baseAddress; }

    platform::HttpClient IdHTTP1;

private:
    QString m_baseAddress;
    QString m_accessToken;
};

} // namespace data
