// Text drawn into a TBitmap32 with Qt, without anti-aliasing: a QPainter on
// a QImage view of the bitmap's own pixels.
#pragma once

#include <QFont>
#include <QString>

#include "platform/GuiServices.h"

class QtTextRenderer : public ITextRenderer {
public:
    void TextOut(TBitmap32& target, int x, int y, const std::string& text, const TFontSpec& font) override;
    TTextExtent TextExtent(const std::string& text, const TFontSpec& font) override;

    static QFont FontOf(const TFontSpec& font);
};

// The game's 8-bit text (Windows-1252) as a QString, and back; a character
// without a Windows-1252 byte becomes '?'.
QString QStringFromWindows1252(const std::string& text);
std::string Windows1252FromQString(const QString& text);
