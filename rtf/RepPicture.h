#pragma once

// Pictures and hyperlinks in the filled document: the size, scale and border of a picture that the
// report's OnImageFormat event may change, the picture data as RTF reads it (PNG or JPEG), and the
// RTF groups of a picture and of a hyperlink field.

#include <QByteArray>
#include <QString>
#include <cstdint>

enum TRepImageBorderType : std::uint8_t {
    ibNone = 0, ibSingle = 1, ibDouble = 2, ibThick = 3, ibShadowed = 4, ibDotted = 5, ibHairline = 6,
};

struct TRepImageBorder {
    TRepImageBorderType BrType = ibNone;
    float Width = 0;               // points
    std::uint16_t ColorIndex = 0;  // into the report's 16 standard colours
};

class TRepImageFormat {
public:
    // x by y pixels at 96 per inch, scale 100 %, proportional, no border.
    TRepImageFormat(int x, int y);

    void SetSizeXY(int x, int y);

    std::uint16_t SizeX() const { return FSizeX; }
    std::uint16_t SizeY() const { return FSizeY; }
    std::uint16_t ScaleX() const { return FScaleX; }
    std::uint16_t ScaleY() const { return FScaleY; }
    double SizeXmm() const { return FSizeXmm; }
    double SizeYmm() const { return FSizeYmm; }
    void SetScaleX(int v);
    void SetScaleY(int v);
    void SetSizeXmm(double v);
    void SetSizeYmm(double v);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool on) { FProportional = on; }
    void FitScaleToX(int x);
    void FitScaleToY(int y);

    const TRepImageBorder& Border() const { return FBorder; }
    std::uint8_t BorderTwips() const { return FBorderTwips; }
    void SetBorderType(TRepImageBorderType type, double width, int colorIndex);
    // Used by the writer when the colour index lies beyond the colour table.
    void ResetBorderColor() { FBorder.ColorIndex = 0; }

    static constexpr double MmPerPixel = 0.264596930676;

private:
    // One axis: its own size and scale change by the factor, the other axis too when proportional.
    struct Axis {
        double* mm;
        std::uint16_t* size;
        std::uint16_t* scale;
    };
    void setScale(Axis own, Axis other, int v);
    void setSizeMm(Axis own, Axis other, double v);
    Axis axisX() { return {&FSizeXmm, &FSizeX, &FScaleX}; }
    Axis axisY() { return {&FSizeYmm, &FSizeY, &FScaleY}; }

    double FSizeXmm = 0, FSizeYmm = 0;
    std::uint16_t FSizeX = 0, FSizeY = 0;
    std::uint16_t FScaleX = 100, FScaleY = 100;
    TRepImageBorder FBorder;
    std::uint8_t FBorderTwips = 0;
    bool FProportional = true;
};

namespace rep {

// A picture as an RTF reader takes it: PNG or JPEG bytes and the size in pixels.
struct TRepPictureData {
    QByteArray bytes;
    bool jpeg = false;
    int width = 0;
    int height = 0;
};

// Takes the picture type from the bytes: a PNG or a JPEG (with or without JFIF) is kept as it is,
// any other picture Qt can read (GIF, BMP ...) is converted to PNG. False when it is no picture.
bool PreparePicture(const QByteArray& raw, TRepPictureData& out);

// The picture group: size and scale from the format, the border's control words with the
// document colour number of its colour, the data in binary ("\bin") or hexadecimal form.
QByteArray PictureGroup(const TRepPictureData& picture, const TRepImageFormat& format, int borderColorNumber,
                        bool binary);

// A hyperlink field from "address|caption" (the caption defaults to the address).
QByteArray HyperlinkField(const QString& text, int lang);

} // namespace rep
