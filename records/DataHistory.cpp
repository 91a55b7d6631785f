/*
 * Fetches one historical record from an HTTP service and prepares its values for display. The two
 * URL builders start from serviceAddress(); get() requests the finished URL and hands a successful
 * body to parseHistoryAnswer(), which turns it into field names and texts. The remaining functions
 * are plain text formatting and need no client.
 */
#include "records/DataHistory.h"

#include "platform/TextCodec.h"

#include <QDomDocument>

namespace records {

HistoryAnswer parseHistoryAnswer(const QByteArray& body)
{
    HistoryAnswer answer;
    // Set before parsing, so that each early return below reports BadXml; Ok is set only after the
    // fields are read.
    answer.outcome = HistoryOutcome::BadXml;
    QDomDocument document;
    if (body.isEmpty() || !document.setContent(platform::textcodec::fromWindows1250(body)))
        return answer;
    const QDomNode record = document.documentElement().firstChild();
    if (record.isNull())
        return answer;
    // Text directly between the fields, such as line breaks, is skipped; a field without content
    // is stored as empty text.
    for (QDomNode n = record.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement())
            answer.record.set(n.nodeName(), n.toElement().text());
    answer.outcome = HistoryOutcome::Ok;
    return answer;
}

QString historyChangeLine(const QString& beginTime, const QString& user)
{
    // 19 characters hold "2012-11-07 10:15:30"; a fraction after the seconds is dropped.
    return beginTime.left(19) + QStringLiteral(", ")
           + (user == QLatin1String("SYSDBA") ? QStringLiteral("zmiana systemowa") : user);
}

QString historyVersionText(int version)
{
    // 3 gives "-3"; 0 stays "0" and -2 stays "-2", so no second minus appears.
    return version < 1 ? QString::number(version) : QLatin1Char('-') + QString::number(version);
}

QString historyDate(const QString& text)
{
    return text.left(10);
}

HistoryClient::HistoryClient(QString updateUrl, int port, platform::HttpOptions options)
    : m_updateUrl(std::move(updateUrl)), m_port(port), m_http(std::move(options))
{
}

QString HistoryClient::serviceAddress() const
{
    // chopped() must not remove more characters than there are, hence the size test; with six or
    // fewer the base is empty.
    const QString base = m_updateUrl.size() > 6 ? m_updateUrl.chopped(6) : QString();
    return base + QLatin1Char(':') + QString::number(m_port);
}

QString HistoryClient::dataHistoryUrl(const QString& wrkId, const QString& chamberId, int w, int k, int d, int p) const
{
    using platform::HttpClient;
    return serviceAddress() + QStringLiteral("/talv/dane_osobowe?wid=") + HttpClient::encodeComponent(wrkId)
           + QStringLiteral("&oid=") + HttpClient::encodeComponent(chamberId) + QStringLiteral("&w_ver=")
           + QString::number(w) + QStringLiteral("&k_ver=") + QString::number(k) + QStringLiteral("&d_ver=")
           + QString::number(d) + QStringLiteral("&p_ver=") + QString::number(p);
}

QString HistoryClient::qualificationHistoryUrl(const QString& qualificationId, const QString& chamberId, int u) const
{
    using platform::HttpClient;
    return serviceAddress() + QStringLiteral("/talv/uprawnienie?uid=") + HttpClient::encodeComponent(qualificationId)
           + QStringLiteral("&oid=") + HttpClient::encodeComponent(chamberId) + QStringLiteral("&u_ver=")
           + QString::number(u);
}

HistoryAnswer HistoryClient::get(const QString& url) const
{
    const platform::HttpResponse response = m_http.get(url);
    // A failed request returns a default answer, without trying to parse its body.
    if (!response.ok())
        return {};
    return parseHistoryAnswer(response.body);
}

} // namespace records
