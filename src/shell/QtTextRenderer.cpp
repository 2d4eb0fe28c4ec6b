/*
 * Draws and measures text in the game's 8-bit character set with Qt. Both operations build their
 * font through FontOf and convert the text to a QString first, so a measured extent matches what
 * is drawn.
 */
#include "shell/QtTextRenderer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "platform/Windows1252.h"

QString QStringFromWindows1252(const std::string& text) {
    QString out;
    out.reserve(qsizetype(text.size()));
    for (unsigned char c : text)
        out.append(QChar(UnicodeOfWindows1252(c)));
    return out;
}

std::string Windows1252FromQString(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        const int byte = Windows1252OfUnicode(c.unicode());
        // A negative result means that no byte exists for the character.
        out += byte < 0 ? '?' : char(byte);
    }
    return out;
}

QFont QtTextRenderer::FontOf(const TFontSpec& font) {
    QFont f(QString::fromStdString(font.Name));
    // Points at 96 pixels per inch, whatever the screen says.
    f.setPixelSize(std::max(1, int(std::lround(font.Size * 96.0 / 72.0))));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void QtTextRenderer::TextOut(TBitmap32& target, int x, int y, const std::string& text,
                             const TFontSpec& font) {
    if (text.empty() || target.Empty()) return;
    // The image copies nothing: the painter writes straight into the target's pixels, four bytes
    // each.
    QImage view(reinterpret_cast<uchar*>(target.Bits()), target.Width(), target.Height(),
                qsizetype(target.Width()) * 4, QImage::Format_ARGB32);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const QFont f = FontOf(font);
    painter.setFont(f);
    const uint32_t c = uint32_t(ColorToRGB(font.Color));
    // Red is the low byte of the colour value, so 0x00FF8000 gives red 0, green 128, blue 255.
    painter.setPen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    // drawText expects the baseline, while y is the top of the text, hence the added ascent.
    painter.drawText(QPoint(x, y + QFontMetrics(f).ascent()), QStringFromWindows1252(text));
}

TTextExtent QtTextRenderer::TextExtent(const std::string& text, const TFontSpec& font) {
    // Empty text gets a default extent, not the font's line height.
    if (text.empty()) return TTextExtent{};
    const QFontMetrics metrics(FontOf(font));
    return TTextExtent{metrics.horizontalAdvance(QStringFromWindows1252(text)), metrics.height()};
}
