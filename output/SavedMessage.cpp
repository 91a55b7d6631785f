/*
 * Unpacks a mail file into a folder so that its body can be shown as a page with local files.
 * ImportEmlFile parses the whole message, picks the body, writes the other parts under cleaned
 * names while turning "cid:" references into those names, and writes the body last, when its
 * references are settled. Failures leave as exceptions, and files written before one stay in the
 * folder.
 */
#include "output/SavedMessage.h"

#include "output/MailMessage.h"
#include "output/ProgramUpdate.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextDocument>

namespace output {

namespace {

// An empty reason means success; another one becomes the exception's text.
void writeFile(const QString& path, const QByteArray& bytes)
{
    if (const QString reason = platform::writeWholeFile(path, bytes); !reason.isEmpty())
        throw SavedMessageWriteError(platform::fileNotSavedText(path, reason).toStdString());
}

// A text part that has a file name or is marked as an attachment counts as a file, not as the
// message's body.
bool isBodyText(const MailPart& part)
{
    return (part.mimeType == QLatin1String("text/html") || part.mimeType == QLatin1String("text/plain"))
        && part.fileName.isEmpty() && part.disposition != QLatin1String("attachment");
}

// The page declares UTF-8: an existing declaration is rewritten, else one is put in front.
QString declareUtf8(const QString& html)
{
    // The first group keeps the tag up to the charset's value and the second is the old name, so
    // "charset=iso-8859-2" becomes "charset=utf-8" with the rest of the tag unchanged.
    static const QRegularExpression declared(QStringLiteral("(<meta[^>]*charset=[\"']?)([A-Za-z0-9_.:-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (html.contains(declared)) {
        QString text = html;
        return text.replace(declared, QStringLiteral("\\1utf-8"));
    }
    return QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n") + html;
}

} // namespace

QString EmailsFolder()
{
    const QString folder = UpdateFolder() + QStringLiteral("/emails");
    QDir().mkpath(folder);
    return folder;
}

QString SafePartFileName(const QString& name)
{
    QString base = name;
    // With one kind of separator the last section is the base name for both styles of path:
    // "docs\a.txt" gives "a.txt".
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f:*?\"<>|]"));
    base.remove(unsafe);
    base = base.trimmed();
    // Runs after the removals above, which may bring a dot to the front. A name of dots alone ends
    // up empty, and the importer then makes one up.
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    return base;
}

ImportedMessage ImportEmlFile(const QString& emlPath, const QString& folder)
{
    QFile file(emlPath);
    if (!file.open(QIODevice::ReadOnly))
        throw SavedMessageError(QStringLiteral("Nie można odczytać pliku %1.").arg(emlPath).toStdString());
    // Reading and parsing come before the folder is made, so a file that is no message leaves no
    // folder behind.
    const std::optional<ParsedMail> mail = ParseMailMessage(file.readAll());
    if (!mail)
        throw SavedMessageError(QStringLiteral("Plik %1 nie jest wiadomością e-mail (MIME).").arg(emlPath).toStdString());
    if (!QDir().mkpath(folder))
        throw SavedMessageError(QStringLiteral("Nie można utworzyć folderu %1.").arg(folder).toStdString());

    ImportedMessage imported;
    imported.subject = mail->subject;
    QString body;
    bool plain = false;
    // No break here: the last body part wins. Earlier ones are dropped, as the loop below skips
    // body parts too.
    for (const MailPart& part : mail->parts) {
        if (!part.isMultipart && isBodyText(part)) {
            body = part.text;
            plain = part.mimeType == QLatin1String("text/plain");
        }
    }
    static const QMimeDatabase mimeTypes;
    int number = 0;
    for (const MailPart& part : mail->parts) {
        // Counts skipped parts as well, so a made-up name tells the part's place: a nameless PNG
        // after a multipart and an HTML part becomes "part3.png".
        ++number;
        if (part.isMultipart || isBodyText(part))
            continue;
        QString name = SafePartFileName(part.fileName);
        // "email.html" is kept for the body, which would otherwise overwrite a part of that name.
        if (name.isEmpty() || name == QLatin1String("email.html")) {
            const QString suffix = mimeTypes.mimeTypeForName(part.mimeType).preferredSuffix();
            name = QStringLiteral("part%1").arg(number) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        }
        writeFile(folder + QLatin1Char('/') + name, part.content);
        QString id = part.contentId;
        id.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        // Plain text has no page references to redirect, so its body is left as written.
        if (!id.isEmpty() && !plain)
            body.replace(QStringLiteral("cid:") + id, name);
    }
    const QString html = plain ? Qt::convertFromPlainText(body, Qt::WhiteSpaceNormal) : body;
    imported.bodyFile = folder + QStringLiteral("/email.html");
    writeFile(imported.bodyFile, declareUtf8(html).toUtf8() + '\n');
    return imported;
}

} // namespace output
