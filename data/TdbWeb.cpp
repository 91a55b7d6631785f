/*
 * Fetches text from a web service: the constructors settle the address, token and HTTP options
 * once, and WebGet joins them with a method and argument into one GET. A failed request ends in a
 * message to the user and an empty result.
 */
#include "data/TdbWeb.h"

#include "platform/UiService.h"

namespace data {

namespace {

const QString DefaultBaseAddress = QStringLiteral("https://ws.cbd.vostrin.pl/xml");
const QString DefaultAccessToken = QStringLiteral("V0ihj8fMrqHn4494Vezq");
const QString NoConnectionMessage = QStringLiteral("Brak połączenia z sewerem! Spróbuj później.");

platform::HttpOptions httpOptions(const TdbWeb::Options& options)
{
    platform::HttpOptions http = options.http;
    // The environment variable counts only when the caller named no CA file.
    if (http.caFile.isEmpty())
        http.caFile = qEnvironmentVariable("VOSTRIN_CA_FILE");
    return http;
}

} // namespace

TdbWeb::TdbWeb(QObject* parent)
    : TdbWeb(Options{}, parent)
{
}

TdbWeb::TdbWeb(const Options& options, QObject* parent)
    : QObject(parent)
    , IdHTTP1(httpOptions(options))
    , m_baseAddress(options.baseAddress.isEmpty() ? DefaultBaseAddress : options.baseAddress)
    , m_accessToken(options.accessToken.isEmpty() ? DefaultAccessToken : options.accessToken)
{
    setObjectName(QStringLiteral("dbWeb"));
    while (m_baseAddress.endsWith(QLatin1Char('/')))
        m_baseAddress.chop(1);
    IdHTTP1.addSecret(m_accessToken);
}

QString TdbWeb::RequestAddress(const QString& method, const QString& argument) const
{
    // The method goes in as it stands and no slash follows it: "M/" with "5" gives base/M/5/token.
    return m_baseAddress + QLatin1Char('/') + method + platform::HttpClient::encodeComponent(argument)
        + QLatin1Char('/') + platform::HttpClient::encodeComponent(m_accessToken);
}

QString TdbWeb::WebGet(const QString& method, const QString& argument)
{
    platform::HttpResponse response;
    {
        platform::WaitCursor wait;
        response = IdHTTP1.get(RequestAddress(method, argument));
    }
    if (!response.ok()) {
        platform::ui().error(NoConnectionMessage);
        // Callers cannot tell this from a successful answer with an empty body.
        return {};
    }
    return response.text();
}

} // namespace data
