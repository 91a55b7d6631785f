/*
 * Checks a candidate against the local database and a central register before he is added as a
 * member. CentralCheck::Run leads the process: with a PESEL it searches both places and may stop
 * there, then it searches the register by name. Each register query goes from URL building through
 * FetchCentral to ParseCentralAnswer, which turns the XML answer into persons for the window.
 * Local matches reach the window through the peselWrk dataset, which therefore has to be reopened
 * or closed for each candidate.
 */
#include "member/CentralCheck.h"

#include "member/TfmPeselWrk.h"
#include "platform/Dataset.h"
#include "platform/HttpClient.h"
#include "platform/TextCodec.h"
#include "platform/UiService.h"

#include <QDialog>
#include <QDomDocument>
#include <QRegularExpression>

namespace member {

using namespace Qt::StringLiterals;
namespace codec = platform::textcodec;

// Unreadable text becomes 100, a code that BlocksAddition lets pass. The limit of nine digits
// keeps the value within int.
int CentralStatusCode(const QString& text)
{
    // Leading blanks are read over, anything after the digits makes the text unreadable.
    static const QRegularExpression integer(u"^\\s*[+-]?\\d{1,9}$"_s);
    if (!integer.match(text).hasMatch())
        return 100;
    return text.trimmed().toInt();
}

// One blocking person is enough: codes 4 and 9 block, 5 to 8 and the unreadable 100 do not. An
// empty list blocks nothing.
bool BlocksAddition(const std::vector<CentralPerson>& persons)
{
    for (const CentralPerson& p : persons)
        if (p.stan < 5 || p.stan == 9)
            return true;
    return false;
}

namespace {

QString declaredXmlEncoding(const QByteArray& body)
{
    static const QRegularExpression prolog(u"^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"_s);
    // Latin-1 maps every byte to a character, so the declaration can be searched before the
    // encoding is known; it is expected within the first 200 bytes.
    const QRegularExpressionMatch m = prolog.match(QString::fromLatin1(body.left(200)));
    return m.hasMatch() ? m.captured(1) : QString();
}

// A missing child gives empty text, which for the status turns into 100.
QString childText(const QDomElement& person, const QString& name)
{
    return person.firstChildElement(name).text();
}

} // namespace

// Returns nullopt when the answer is not usable XML, but an empty list when the root has no child
// elements. Callers need the difference: the first is an error, the second means nobody was found.
std::optional<std::vector<CentralPerson>> ParseCentralAnswer(const QByteArray& body, const QString& headerCharset)
{
    codec::Encoding encoding = codec::Encoding::Windows1250;
    // The HTTP header's charset wins over the XML declaration; Windows-1250 is used when neither
    // names a known encoding.
    if (!codec::encodingForCharset(headerCharset, &encoding) && !codec::encodingForCharset(declaredXmlEncoding(body), &encoding))
        encoding = codec::Encoding::Windows1250;
    QString text = codec::decode(body, encoding);
    // The text is decoded already: the declaration must not make the parser decode it again.
    static const QRegularExpression declaration(u"^\\s*<\\?xml[^>]*\\?>"_s);
    text.remove(declaration);
    QDomDocument document;
    if (text.trimmed().isEmpty() || !document.setContent(text))
        return std::nullopt;
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return std::nullopt;
    std::vector<CentralPerson> persons;
    // Every child element of the root is taken as a person, whatever its tag name.
    for (QDomElement node = root.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        CentralPerson p;
        p.nr_ident = childText(node, u"nr_ident"_s);
        p.pesel = childText(node, u"pesel"_s);
        p.imiona = childText(node, u"imiona"_s);
        p.nazwisko = childText(node, u"nazwisko"_s);
        p.stan_txt = childText(node, u"stan_txt"_s);
        p.stan = CentralStatusCode(childText(node, u"stan"_s));
        persons.push_back(std::move(p));
    }
    return persons;
}

// The value is escaped from its Windows-1250 bytes, so "Ł" is sent as %A3 and not as the UTF-8
// pair %C5%81.
QString EncodeCentralValue(const QString& value)
{
    return QString::fromLatin1(codec::toWindows1250(value).toPercentEncoding());
}

namespace {

QString scriptUrl(const QString& host)
{
    // A host given with a scheme keeps it; a bare one gets http.
    const QString base = host.contains(u"://"_s) ? host : u"http://"_s + host;
    return base + u"/talv.php?mode=check"_s;
}

} // namespace

QString CentralPeselUrl(const QString& host, const QString& peselText)
{
    return scriptUrl(host) + u"&sOptions[Pesel]="_s + EncodeCentralValue(peselText);
}

QString CentralNameUrl(const QString& host, const QString& surname, const QString& names)
{
    return scriptUrl(host) + u"&sOptions[Nazwisko]="_s + EncodeCentralValue(surname) + u"&sOptions[Imie]="_s
        + EncodeCentralValue(names);
}

CentralFetch FetchCentral(const platform::HttpClient& http, const QString& url)
{
    CentralFetch fetch;
    // An empty address sends no request and returns the same default result as a failed one.
    if (url.trimmed().isEmpty())
        return fetch;
    const platform::HttpResponse response = http.get(url);
    if (!response.ok())
        return fetch;
    // Checked before parsing, so an oversized answer is never decoded or built into a document.
    if (response.body.size() > CentralMaxAnswerBytes) {
        fetch.result = CentralFetch::Result::Unintelligible;
        return fetch;
    }
    auto persons = ParseCentralAnswer(response.body, response.charset());
    if (!persons) {
        fetch.result = CentralFetch::Result::Unintelligible;
        return fetch;
    }
    fetch.result = CentralFetch::Result::Ok;
    fetch.persons = std::move(*persons);
    return fetch;
}

bool SearchLocalDuplicates(platform::Dataset& peselWrk, const CentralCheckInput& input)
{
    // "starting with ''" would match every PESEL.
    const QString pesel = input.peselText.trimmed();
    peselWrk.setParam(u"pesel"_s, pesel.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(pesel));
    peselWrk.setParam(u"nazwisko"_s, input.surname.trimmed().toUpper());
    peselWrk.setParam(u"imiona"_s, input.names.trimmed().toUpper());
    // Closing first makes the query run again with the new parameters. The dataset stays open
    // afterwards, as the window shows its rows.
    peselWrk.close();
    peselWrk.open();
    return !peselWrk.isEmpty();
}

// True means the addition may go on. A PESEL search that ends well is still followed by the name
// search; a cross-border candidate or an empty PESEL goes straight to the latter.
bool CentralCheck::Run(const CentralCheckInput& input)
{
    // Held in an optional so that the wait cursor can be ended before a message or dialog needs
    // the user.
    std::optional<platform::WaitCursor> wait;
    wait.emplace();
    const QString pesel = input.peselText.trimmed();
    if (!input.crossBorder && !pesel.isEmpty()) {
        const bool foundLocally = SearchLocalDuplicates(m_peselWrk, input);
        // An empty host is passed on as an empty URL, since the URL builder would otherwise make a
        // non-empty address out of it.
        const CentralFetch fetch = FetchCentral(m_http, input.host.isEmpty() ? QString() : CentralPeselUrl(input.host, input.peselText));
        wait.reset();
        if (fetch.result == CentralFetch::Result::NoConnection) {
            platform::ui().warning(QString::fromUtf8(NoConnectionText));
            return false;
        }
        if (fetch.result == CentralFetch::Result::Unintelligible) {
            platform::ui().warning(QString::fromUtf8(UnintelligiblePeselText));
            return false;
        }
        // Called for an empty list too, because the window may open for local matches alone.
        m_window.showCentralPersons(fetch.persons);
        if (foundLocally || !fetch.persons.empty()) {
            if (platform::ui().execDialog(m_window) != QDialog::Accepted)
                return false;
            // Accepting the window does not override this: a blocking status in the register still
            // ends the check.
            if (BlocksAddition(fetch.persons)) {
                platform::ui().warning(QString::fromUtf8(AlreadyMemberText));
                return false;
            }
        }
    } else {
        // A cross-border member gets no local search: the window must not show another
        // candidate's matches of an earlier search.
        m_peselWrk.close();
        wait.reset();
    }

    const CentralFetch fetch =
        FetchCentral(m_http, input.host.isEmpty() ? QString() : CentralNameUrl(input.host, input.surname, input.names));
    // Unlike in the PESEL search, a missing connection leaves the decision to the user here.
    if (fetch.result == CentralFetch::Result::NoConnection)
        return platform::ui().askYesNo(QString::fromUtf8(NoConnectionNameQuestion));
    if (fetch.result == CentralFetch::Result::Unintelligible) {
        platform::ui().warning(QString::fromUtf8(UnintelligibleNameText));
        return false;
    }
    m_window.showCentralPersons(fetch.persons);
    // Name matches need only the user's acceptance; their status codes are not tested, as a shared
    // name does not prove the same person.
    if (!fetch.persons.empty() && platform::ui().execDialog(m_window) != QDialog::Accepted)
        return false;
    return true;
}

} // namespace member
