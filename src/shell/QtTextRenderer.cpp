#include "shell/QtTextRenderer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

QString QStringFromWindows1252(const std::string& text) {
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(qsizetype(text.size()));
    for (unsigned char c : text)
        out.append(QChar(c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t(c)));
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
    QImage view(reinterpret_cast<uchar*>(target.Bits()), target.Width(), target.Height(),
                qsizetype(target.Width()) * 4, QImage::Format_ARGB32);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const QFont f = FontOf(font);
    painter.setFont(f);
    const uint32_t c = uint32_t(ColorToRGB(font.Color));
    painter.setPen(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    painter.drawText(QPoint(x, y + QFontMetrics(f).ascent()), QStringFromWindows1252(text));
}

TTextExtent QtTextRenderer::TextExtent(const std::string& text, const TFontSpec& font) {
    if (text.empty()) return TTextExtent{};
    const QFontMetrics metrics(FontOf(font));
    return TTextExtent{metrics.horizontalAdvance(QStringFromWindows1252(text)), metrics.height()};
}
