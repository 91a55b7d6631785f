#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// E-mail messages as MIME text: the message sent to members and the reading of saved messages.
namespace output {

struct MailContent {
    QString subject;
    QString from;
    QString html;            // the editor's HTML
    QStringList images;      // the pictures' locations as they stand in the HTML
    QStringList imageFiles;  // each picture's file, where it differs from its location (same order)
    QStringList attachments; // files to attach; one that no longer exists is left out
};

// The message with CRLF line ends, ready for SMTP:
//   multipart/alternative
//     multipart/related; type="text/html"
//       text/html; charset=iso-8859-2, quoted-printable (each picture location rewritten to
//         "cid:" + its bare file name; letters outside ISO-8859-2 as character references)
//       one inline part per picture, Content-ID = its bare file name
// With files attached the top is multipart/mixed holding that alternative part, then the files.
// The subject is encoded as RFC 2047 where needed; no To, Cc or Bcc header: every recipient is in
// the envelope only.
QByteArray BuildMailMessage(const MailContent& content);

// The HTML text as ISO-8859-2 bytes, with every character that the charset lacks written as a
// character reference, and the document's own charset declaration naming iso-8859-2.
QByteArray HtmlAsLatin2(const QString& html);

// One part of a parsed message, in depth-first order.
struct MailPart {
    int depth = 0;               // 0 for the message's top part
    QString mimeType;            // lower case, "multipart/related", "text/html"
    QString charset;             // lower case, empty when none is declared
    QString transferEncoding;    // lower case, "quoted-printable", "base64"; empty when none
    QString disposition;         // "inline", "attachment" or empty
    QString contentId;           // without the angle brackets
    QString fileName;            // as the message names it (not safe as a path)
    QString typeParameter;       // the "type" parameter of a multipart/related
    QByteArray content;          // decoded body of a leaf part
    QString text;                // a text/* leaf decoded by its charset
    bool isMultipart = false;
};

struct ParsedMail {
    QString subject;             // decoded
    QString from;
    QByteArray toHeader, ccHeader, bccHeader; // raw header values, empty when absent
    QList<MailPart> parts;
};

// Reads a MIME message; nullopt when the bytes hold none (no headers or no MIME structure).
std::optional<ParsedMail> ParseMailMessage(const QByteArray& bytes);

} // namespace output
