/*
 * Sizes pictures and writes pictures and hyperlinks as RTF groups. TRepImageFormat keeps pixels,
 * millimetres and percent for both axes; its setters apply one factor to the three values, so they
 * move together. PreparePicture turns raw bytes into PNG or JPEG data with a pixel size.
 * PictureGroup then takes the stored size from those pixels and the shown size from the format's
 * millimetres, so changes to the format must come before it.
 */
#include "rtf/RepPicture.h"

#include "rtf/RepBaseRTFReport.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, a half to the even neighbour.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// Rounds first and clamps after, so a negative value becomes 0 and 70000 becomes 65535 instead of
// wrapping round in 16 bits.
std::uint16_t toWord(double v)
{
    return std::uint16_t(std::clamp(roundEven(v), 0, 65535));
}

} // namespace

TRepImageFormat::TRepImageFormat(int x, int y)
{
    SetSizeXY(x, y);
}

void TRepImageFormat::SetSizeXY(int x, int y)
{
    FSizeX = toWord(x);
    FSizeY = toWord(y);
    FScaleX = FScaleY = 100;
    FSizeXmm = x * MmPerPixel;
    FSizeYmm = y * MmPerPixel;
}

// The factor is relative to the present scale, so calls do not pile up: from 100 %, 50 halves a
// size of 200 to 100, and a later 100 doubles it back. A scale of 0 is taken as 1, which keeps the
// size from collapsing to nothing.
void TRepImageFormat::setScale(Axis own, Axis other, int v)
{
    if (v == 0)
        v = 1;
    const double factor = double(v) / std::max<int>(*own.scale, 1);
    *own.scale = toWord(v);
    *own.size = toWord(*own.size * factor);
    *own.mm *= factor;
    if (!FProportional)
        return;
    *other.scale = toWord(factor * *other.scale);
    *other.size = toWord(*other.size * factor);
    *other.mm *= factor;
}

// Zero, negative and NaN sizes fail the first test and change nothing. When proportional, the
// other axis is rounded to whole millimetres: with 10 by 7.4 mm, a new width of 15 gives the
// factor 1.5 and a height of 11, from 11.1.
void TRepImageFormat::setSizeMm(Axis own, Axis other, double v)
{
    if (!(v > 0) || v == *own.mm)
        return;
    const double factor = *own.mm > 0 ? v / *own.mm : 1.0;
    *own.mm = v;
    *own.size = toWord(*own.size * factor);
    *own.scale = toWord(factor * *own.scale);
    if (!FProportional)
        return;
    *other.mm = roundEven(factor * *other.mm);
    *other.size = toWord(*other.size * factor);
    *other.scale = toWord(factor * *other.scale);
}

void TRepImageFormat::SetScaleX(int v) { setScale(axisX(), axisY(), v); }
void TRepImageFormat::SetScaleY(int v) { setScale(axisY(), axisX(), v); }
void TRepImageFormat::SetSizeXmm(double v) { setSizeMm(axisX(), axisY(), v); }
void TRepImageFormat::SetSizeYmm(double v) { setSizeMm(axisY(), axisX(), v); }

// The percentage is taken against the present pixel size, and setScale divides it by the present
// scale. At scale 100, a width of 200 fitted to 100 gives 50 %.
void TRepImageFormat::FitScaleToX(int x)
{
    if (FSizeX > 0)
        SetScaleX(roundEven(double(x == 0 ? 1 : x) / FSizeX * 100));
}

void TRepImageFormat::FitScaleToY(int y)
{
    if (FSizeY > 0)
        SetScaleY(roundEven(double(y == 0 ? 1 : y) / FSizeY * 100));
}

// The width is capped at 3.5 points, so at most 70 twips are stored. A width that rounds to 0
// twips removes the border, whatever type was asked for.
void TRepImageFormat::SetBorderType(TRepImageBorderType type, double width, int colorIndex)
{
    FBorder.BrType = type <= ibHairline ? type : ibNone;
    FBorder.Width = float(width);
    FBorder.ColorIndex = std::uint16_t(std::clamp(colorIndex, 0, 65535));
    FBorderTwips = std::uint8_t(std::clamp(roundEven(std::min(width, 3.5) * 20), 0, 75));
    if (FBorderTwips == 0)
        FBorder.BrType = ibNone;
}

namespace rep {

namespace {

int bigEndian16(const QByteArray& b, qsizetype at)
{
    return uchar(b[at]) << 8 | uchar(b[at + 1]);
}

// The size in a JPEG's frame header; false when the markers end before one.
bool jpegSize(const QByteArray& b, int& width, int& height)
{
    // Starts after the two bytes of the start-of-image marker, which PreparePicture has matched.
    qsizetype p = 2;
    while (p + 4 <= b.size()) {
        if (uchar(b[p]) != 0xFF)
            return false;
        const uchar marker = uchar(b[p + 1]);
        if (marker == 0xFF) {   // fill byte
            ++p;
            continue;
        }
        // TEM and the restart markers stand alone, without a length field to step over.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            p += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        const int length = bigEndian16(b, p + 2);
        // C4, C8 and CC lie in the frame range but are no frame headers, so they are passed over
        // like other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (p + 9 > b.size())
                return false;
            // After the marker come a two-byte length and one byte of sample precision, then
            // height before width; hence offsets 5 and 7 and the need for nine bytes.
            height = bigEndian16(b, p + 5);
            width = bigEndian16(b, p + 7);
            return width > 0 && height > 0;
        }
        // The length counts its own two bytes, so a smaller value cannot be a segment and would
        // break the stepping.
        if (length < 2)
            return false;
        p += 2 + length;
    }
    return false;
}

} // namespace

bool PreparePicture(const QByteArray& raw, TRepPictureData& out)
{
    out = TRepPictureData{};
    if (raw.startsWith("\x89PNG\r\n\x1a\n") && raw.size() >= 24 && raw.mid(12, 4) == "IHDR") {
        const qint64 w = qint64(bigEndian16(raw, 16)) << 16 | bigEndian16(raw, 18);
        const qint64 h = qint64(bigEndian16(raw, 20)) << 16 | bigEndian16(raw, 22);
        // TRepImageFormat holds sizes in 16 bits, so a larger PNG is refused here instead of being
        // clamped there.
        if (w > 0 && h > 0 && w <= 65535 && h <= 65535) {
            out = {raw, false, int(w), int(h)};
            return true;
        }
        return false;
    }
    if (raw.startsWith("\xFF\xD8\xFF")) {
        int w = 0, h = 0;
        if (!jpegSize(raw, w, h))
            return false;
        out = {raw, true, w, h};
        return true;
    }
    // anything else Qt reads (GIF, BMP ...) goes in as PNG
    const QImage image = QImage::fromData(raw);
    if (image.isNull())
        return false;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    out.width = image.width();
    out.height = image.height();
    return true;
}

QByteArray PictureGroup(const TRepPictureData& picture, const TRepImageFormat& format, int borderColorNumber,
                        bool binary)
{
    // \picw and \pich: the picture's own size in hundredths of a millimetre; \picwgoal and
    // \pichgoal: the size it is shown at, in twips; the scale is already in the shown size
    constexpr double hundredthsPerPixel = TRepImageFormat::MmPerPixel * 100;
    constexpr double twipsPerMm = 1440 / 25.4;
    QByteArray g = "{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0";
    // A picture 100 pixels wide gives 2646, from 2645.97 hundredths of a millimetre.
    g += "\\picw" + QByteArray::number(roundEven(picture.width * hundredthsPerPixel));
    g += "\\pich" + QByteArray::number(roundEven(picture.height * hundredthsPerPixel));
    g += "\\picwgoal" + QByteArray::number(roundEven(format.SizeXmm() * twipsPerMm));
    g += "\\pichgoal" + QByteArray::number(roundEven(format.SizeYmm() * twipsPerMm));
    g += picture.jpeg ? "\\jpegblip" : "\\pngblip";
    static const char* const borders[] = {"", "\\brdrs", "\\brdrdb", "\\brdrth", "\\brdrsh", "\\brdrdot", "\\brdrhair"};
    const TRepImageBorderType type = format.Border().BrType;
    if (type != ibNone) {
        g += borders[type];
        g += "\\brdrw" + QByteArray::number(format.BorderTwips()) + "\\brdrcf" + QByteArray::number(borderColorNumber);
    }
    if (binary) {
        // The reader takes exactly this many raw bytes after the single blank, so nothing may come
        // between them.
        g += "\\bin" + QByteArray::number(picture.bytes.size()) + ' ';
        g += picture.bytes;
    } else {
        g += ' ';
        g += picture.bytes.toHex().toUpper();
    }
    g += "\r}";
    return g;
}

QByteArray HyperlinkField(const QString& text, int lang)
{
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    QString address = text, caption = text;
    // A bar in first place means no address, and then the caption is dropped too. A missing bar
    // uses the text for both, and "address|" falls back to the address.
    if (bar == 0) {
        address.clear();
        caption.clear();
    } else if (bar > 0) {
        address = text.left(bar);
        caption = text.mid(bar + 1);
        if (caption.isEmpty())
            caption = address;
    }
    const QByteArray language = QByteArray::number(lang);
    QByteArray f = "{\\field{\\*\\fldinst {\\lang" + language + " HYPERLINK \"";
    TRepBaseRTFReport::AppendRtfText(f, address);
    f += "\" }}{\\fldrslt \\lang" + language + ' ';
    TRepBaseRTFReport::AppendRtfText(f, caption);
    f += "}}";
    return f;
}

} // namespace rep
