/*
 * Builds the outgoing message and reads saved ones, both through GMime. Building goes inside out:
 * the HTML is rewritten and encoded, joined with its pictures, wrapped as an alternative, set
 * beside any attachments and written to memory with CRLF. Parsing runs the other way: GMime
 * constructs the message from the bytes and a recursive walk flattens its parts into a list with
 * their depth. Both entry points initialise GMime first. GMime objects are reference counted, so a
 * container holds its own reference to what is added and the local one is dropped here.
 */
#include "output/MailMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

// GLib's headers use "signals" as a member name, which Qt defines as a keyword.
#undef signals
#include <gmime/gmime.h>
// Restores Qt's macro, so code after this point can use the keyword again.
#define signals Q_SIGNALS

#include <mutex>

namespace output {

namespace {

// Must run before the first GMime call. The flag lets several threads enter at once: one
// initialises, the others wait for it to finish.
void initGMimeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Holds one GObject reference.
template <typename T>
struct Ref {
    // Null when the creating call gave no object, as when parsing fails; the destructor then does
    // nothing.
    T* p = nullptr;
    explicit Ref(T* object = nullptr) : p(object) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    // A copy would release the same reference a second time.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p; }
};

// The caller owns the returned wrapper and must release it. The stream's local reference is
// dropped here because the wrapper holds one of its own.
GMimeDataWrapper* wrap(const QByteArray& bytes)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    // DEFAULT says that these bytes are not encoded yet; the part's own transfer encoding is
    // applied when the message is written.
    GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_object_unref(stream);
    return wrapper;
}

// A leaf part holding the bytes, of the MIME type the file name's extension gives.
GMimePart* filePart(const QString& path, const QByteArray& bytes)
{
    static const QMimeDatabase mimeTypes;
    // Matching by extension alone never looks into the file, so the path may be a picture's
    // location in the HTML rather than a file on disk.
    const QString mime = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    const qsizetype slash = mime.indexOf(QLatin1Char('/'));
    // "image/png" has its slash at 5 and splits into "image" and "png"; a name without a usable
    // slash falls back to application/octet-stream.
    const QByteArray type = slash > 0 ? mime.first(slash).toUtf8() : QByteArray("application");
    const QByteArray subtype = slash > 0 ? mime.sliced(slash + 1).toUtf8() : QByteArray("octet-stream");
    GMimePart* part = g_mime_part_new_with_type(type.constData(), subtype.constData());
    GMimeDataWrapper* content = wrap(bytes);
    g_mime_part_set_content(part, content);
    // The part keeps its own reference to the content.
    g_object_unref(content);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_part_set_filename(part, QFileInfo(path).fileName().toUtf8().constData());
    return part;
}

// An absent result means the file could not be opened; an empty file gives an empty array and
// still becomes a part.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// GMime returns null for a value that is absent; here it becomes an empty string.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QByteArray header(GMimeObject* object, const char* name)
{
    // A null pointer gives an empty array, which is how an absent header reaches the caller.
    return QByteArray(g_mime_object_get_header(object, name));
}

// Appends a part before its children, so the list order and the depths are enough to rebuild the
// tree. A message built here with one picture and no files gives depths 0 (alternative), 1
// (related), 2 (HTML) and 2 (picture).
void collectParts(GMimeObject* object, int depth, QList<MailPart>& parts)
{
    MailPart part;
    part.depth = depth;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (type) {
        char* mime = g_mime_content_type_get_mime_type(type);
        part.mimeType = fromUtf8(mime).toLower();
        // This string was allocated for the caller, unlike the parameter values below, which
        // belong to the content type and must not be freed.
        g_free(mime);
        part.charset = fromUtf8(g_mime_content_type_get_parameter(type, "charset")).toLower();
        part.typeParameter = fromUtf8(g_mime_content_type_get_parameter(type, "type"));
    }
    part.disposition = fromUtf8(g_mime_object_get_disposition(object)).toLower();
    part.contentId = fromUtf8(g_mime_object_get_content_id(object));
    if (GMIME_IS_MULTIPART(object)) {
        part.isMultipart = true;
        // Appended before the recursion, which keeps the parent ahead of its children.
        parts.append(part);
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            collectParts(g_mime_multipart_get_part(multipart, i), depth + 1, parts);
        return;
    }
    if (!GMIME_IS_PART(object)) {
        parts.append(part); // an enclosed message: listed, not opened
        return;
    }
    GMimePart* leaf = GMIME_PART(object);
    part.fileName = fromUtf8(g_mime_part_get_filename(leaf));
    const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(leaf);
    // DEFAULT means that the part declares no encoding, so the field stays empty.
    if (encoding != GMIME_CONTENT_ENCODING_DEFAULT)
        part.transferEncoding = fromUtf8(g_mime_content_encoding_to_string(encoding)).toLower();
    if (GMimeDataWrapper* content = g_mime_part_get_content(leaf)) {
        Ref<GMimeStream> out(g_mime_stream_mem_new());
        // Writing the wrapper out undoes the transfer encoding: base64 or quoted-printable goes
        // in, the plain bytes come out.
        g_mime_data_wrapper_write_to_stream(content, out.get());
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
        // Copied, because the array belongs to the stream and goes with it at the end of this
        // block.
        part.content = QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
    }
    // Text is kept in both forms: the bytes above stay in the declared charset, while this string
    // has been converted to UTF-8 by GMime and is ours to free.
    if (GMIME_IS_TEXT_PART(object)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        part.text = fromUtf8(text);
        g_free(text);
    }
    parts.append(part);
}

} // namespace

QByteArray HtmlAsLatin2(const QString& html)
{
    // The letters of ISO-8859-2 above ASCII, once.
    static const QSet<char32_t> latin2 = [] {
        QByteArray high;
        // The 96 codes 0xA0 to 0xFF are decoded with the charset itself, so the set needs no table
        // written by hand.
        for (int c = 0xA0; c <= 0xFF; ++c)
            high.append(static_cast<char>(c));
        QStringDecoder decode("ISO-8859-2");
        QSet<char32_t> letters;
        for (const char32_t c : QString(decode(high)).toUcs4())
            letters.insert(c);
        return letters;
    }();
    QString text = html;
    // The first group keeps everything up to the charset's name, an opening quote included, so
    // only the name changes: charset="utf-8" becomes charset="iso-8859-2". Without this the
    // document would contradict its own bytes.
    static const QRegularExpression declared(QStringLiteral("(<meta[^>]*charset=[\"']?)([A-Za-z0-9_.:-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    text.replace(declared, QStringLiteral("\\1iso-8859-2"));
    QString safe;
    safe.reserve(text.size());
    // Walks whole code points, not UTF-16 units, so a character outside the basic plane gives one
    // reference and not two halves. "ł" is in the set and stays; "€" (U+20AC) becomes "&#8364;".
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 || latin2.contains(c))
            safe.append(QString::fromUcs4(&c, 1));
        else
            safe.append(QStringLiteral("&#%1;").arg(static_cast<uint>(c)));
    }
    // Each character left in the text now has a code in the charset, so the encoder has nothing to
    // replace.
    QStringEncoder encode("ISO-8859-2");
    return encode(safe);
}

QByteArray BuildMailMessage(const MailContent& content)
{
    initGMimeOnce();
    Ref<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* top = GMIME_OBJECT(message.get());
    // The text is handed over as UTF-8; the charset named is the one for its encoded words.
    g_mime_message_set_subject(message.get(), content.subject.toUtf8().constData(), "iso-8859-2");
    // Without a sender the message gets no From address.
    if (!content.from.isEmpty()) {
        InternetAddress* from = internet_address_mailbox_new(nullptr, content.from.toUtf8().constData());
        internet_address_list_add(g_mime_message_get_from(message.get()), from);
        g_object_unref(from);
    }
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    const QString domain = content.from.section(QLatin1Char('@'), 1);
    char* messageId = g_mime_utils_generate_message_id(domain.isEmpty() ? nullptr : domain.toUtf8().constData());
    g_mime_message_set_message_id(message.get(), messageId);
    g_free(messageId);
    g_mime_object_set_header(top, "MIME-Version", "1.0", nullptr);

    // The HTML, its pictures pointed at by content id.
    QString html = content.html;
    // The name after "cid:" must equal the content id set on the picture's part below; change both
    // together.
    for (const QString& image : content.images)
        html.replace(image, QStringLiteral("cid:") + QFileInfo(image).fileName());
    Ref<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(related.get()), "type", "text/html");
    {
        Ref<GMimePart> body(g_mime_part_new_with_type("text", "html"));
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(body.get()), "charset", "iso-8859-2");
        // Letters above ASCII are single bytes over 0x7F; quoted-printable carries them as ASCII,
        // "ą" (0xB1) as "=B1".
        g_mime_part_set_content_encoding(body.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        GMimeDataWrapper* bytes = wrap(HtmlAsLatin2(html));
        g_mime_part_set_content(body.get(), bytes);
        g_object_unref(bytes);
        g_mime_multipart_add(related.get(), GMIME_OBJECT(body.get()));
    }
    for (qsizetype i = 0; i < content.images.size(); ++i) {
        const QString& image = content.images[i];
        // The file list may be shorter than the picture list; a picture without an entry is read
        // from its location.
        const std::optional<QByteArray> bytes = readFile(content.imageFiles.value(i, image));
        if (!bytes)
            continue;
        // Type and file name come from the location in the HTML, even when the bytes were read
        // from another file.
        Ref<GMimePart> picture(filePart(image, *bytes));
        g_mime_object_set_disposition(GMIME_OBJECT(picture.get()), GMIME_DISPOSITION_INLINE);
        g_mime_object_set_content_id(GMIME_OBJECT(picture.get()), QFileInfo(image).fileName().toUtf8().constData());
        g_mime_multipart_add(related.get(), GMIME_OBJECT(picture.get()));
    }
    Ref<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
    g_mime_multipart_add(alternative.get(), GMIME_OBJECT(related.get()));

    // Files ride beside the body, not as one of its alternatives, which readers may hide.
    Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    // Set only once a file has really been read, so a message whose attachments are all gone keeps
    // the plain alternative structure.
    bool withFiles = false;
    for (const QString& path : content.attachments) {
        const std::optional<QByteArray> bytes = readFile(path);
        if (!bytes)
            continue;
        Ref<GMimePart> file(filePart(path, *bytes));
        g_mime_object_set_disposition(GMIME_OBJECT(file.get()), GMIME_DISPOSITION_ATTACHMENT);
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(file.get()));
        withFiles = true;
    }
    if (withFiles) {
        // The files are already in the container, so the body is inserted at index 0 to come
        // first.
        g_mime_multipart_insert(mixed.get(), 0, GMIME_OBJECT(alternative.get()));
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    } else {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(alternative.get()));
    }

    GMimeFormatOptions* options = g_mime_format_options_new();
    // Mail is sent with CRLF line ends, whereas GMime writes bare LF by default on Unix.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(top, options, out.get());
    g_mime_format_options_free(options);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The copy is made before the stream, which owns the array, is released on return.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

std::optional<ParsedMail> ParseMailMessage(const QByteArray& bytes)
{
    initGMimeOnce();
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    // The early returns need no clean-up: the Ref objects release the parser, stream and message.
    if (!message.get())
        return std::nullopt;
    GMimeObject* top = GMIME_OBJECT(message.get());
    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    // Text without a header block is no message.
    if (!body || g_mime_header_list_get_count(g_mime_object_get_header_list(top)) == 0)
        return std::nullopt;
    ParsedMail mail;
    mail.subject = fromUtf8(g_mime_message_get_subject(message.get()));
    if (InternetAddressList* from = g_mime_message_get_from(message.get())) {
        // FALSE asks for readable text instead of encoded words; the string is ours to free.
        char* text = internet_address_list_to_string(from, nullptr, FALSE);
        mail.from = fromUtf8(text);
        g_free(text);
    }
    mail.toHeader = header(top, "To");
    mail.ccHeader = header(top, "Cc");
    mail.bccHeader = header(top, "Bcc");
    // The walk starts at the body, so depth 0 is the top MIME part and not the message around it.
    collectParts(body, 0, mail.parts);
    return mail;
}

} // namespace output
