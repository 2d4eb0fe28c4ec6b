/*
 * Supplies the building blocks of the small dialogs: fonts, colours, placement, text conversion
 * and scaled pictures. A TGameDialog starts at its design size; each show event then runs
 * FitToContent, which measures the texts in the fonts really in use, widens controls and window,
 * and centres the window again. The text and picture helpers are independent of that and keep no
 * state.
 */
#include "shell/GameDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "framework/uQXFunc.h"
#include "platform/GuiServices.h"
#include "platform/ImageCodec.h"
#include "platform/Windows1252.h"
#include "shell/QtTextRenderer.h"

QFont DialogFont(const char* name, int points, bool bold) {
    QFont font{QString::fromLatin1(name)};
    // For example 10 points give 13.33, rounded to 13 pixels. The lower bound is there because Qt
    // refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0))));
    font.setBold(bold);
    return font;
}

TColor32 WorkspaceColor() {
    return Color32FromColor(clAppWorkSpace);
}

QFont DefaultDialogFont() {
    return DialogFont("Verdana", 8);
}

void ShrinkFontToFit(QLabel* label) {
    QFont font = label->font();
    const int room = label->contentsRect().width() - 4;
    // Goes down a pixel at a time and stops at 6, so a very long text may still be too wide. A
    // font sized in points reports a pixel size of -1 and is left unchanged.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(label->text()) > room)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

void SetBackground(QWidget* widget, TColor32 color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgb(RedComponent(color), GreenComponent(color), BlueComponent(color)));
    widget->setPalette(palette);
    // Without this a child widget would not paint its own background colour.
    widget->setAutoFillBackground(true);
}

int TitleBarWidth(const QString& caption) {
    QFont title = QApplication::font();
    title.setBold(true); // as most window managers draw it
    const QFontMetrics metrics(title);
    // an icon and three buttons of about twice the text's height, and padding
    return metrics.horizontalAdvance(caption) + 8 * metrics.height() + 16;
}

namespace {

// Widens a control to width, keeping the edge its text is aligned to.
void Widen(QWidget* control, int width, Qt::Alignment alignment) {
    // Controls only ever grow. One at x 100, widened from 80 to 100, moves to 80 if right-aligned
    // and to 90 if centred.
    const int grow = width - control->width();
    if (grow <= 0) return;
    int left = control->x();
    if (alignment & Qt::AlignRight)
        left -= grow;
    else if (alignment & Qt::AlignHCenter)
        left -= grow / 2;
    control->setGeometry(left, control->y(), width, control->height());
}

// The width a one-line text needs in a control with this font.
int TextWidth(const QFont& font, const QString& text) {
    // The widest line decides. Ampersands are left out of the measurement because a mnemonic mark
    // takes no room on screen.
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
    return width;
}

} // namespace

void FixClientSize(QWidget* widget, int width, int height) {
    widget->setFixedSize(width, height);
}

void CenterOnScreen(QWidget* widget) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize frame = widget->frameGeometry().size().expandedTo(widget->size());
    // The screen's own offset is added because the primary screen need not begin at 0, 0 on a
    // desktop with several.
    widget->move(area.left() + (area.width() - frame.width()) / 2,
                 area.top() + (area.height() - frame.height()) / 2);
}

void TGameDialog::showEvent(QShowEvent* event) {
    FitToContent();
    QDialog::showEvent(event);
}

void TGameDialog::FitToContent() {
    for (QWidget* w : findChildren<QWidget*>()) {
        // Visibility is asked relative to the dialog, since during the first show the dialog
        // itself may not count as visible yet.
        if (!w->isVisibleTo(this)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Wrapped and rich texts have no single-line width to measure, so they keep their
            // design size.
            if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) continue;
            const int frame = label->width() - label->contentsRect().width();
            Widen(label, TextWidth(label->font(), label->text()) + frame, label->alignment());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            Widen(button, TextWidth(button->font(), button->text()) + 12, Qt::AlignHCenter);
        }
    }
    // every control inside, with the margin the design gives its left side
    int left = 0, right = width();
    const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : controls)
        if (w->isVisibleTo(this)) {
            left = std::min(left, w->x());
            // QRect::right() is the last column inside the rectangle, hence the 1.
            right = std::max(right, w->geometry().right() + 1);
        }
    // Controls reaching from -20 to 310 in a window 300 wide give grow 30 and shift 20. Both
    // bounds start at the window's edges, so the window never shrinks.
    int grow = right - left - width();
    int shift = -left;
    if (!windowFlags().testFlag(Qt::FramelessWindowHint)) {
        // the caption beside the title-bar buttons; the controls stay centred
        const int caption = TitleBarWidth(windowTitle()) - (width() + grow);
        // If the title then needs 400 against those 330, grow becomes 100 and shift 55.
        if (caption > 0) {
            grow += caption;
            shift += caption / 2;
        }
    }
    if (grow <= 0 && shift == 0) return;
    // Taken before the resize, because the loop recognises a full-width panel by the old width.
    const int oldWidth = width();
    FixClientSize(this, width() + grow, height());
    for (QWidget* w : controls) {
        if (w->x() == 0 && w->width() == oldWidth)
            w->resize(width(), w->height()); // a panel across the window stays across it
        else
            w->move(w->x() + shift, w->y());
    }
    CenterOnScreen(this);
}

TGameDialog::TGameDialog(const char* caption, int clientWidth, int clientHeight, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromLatin1(caption));
    setFont(DefaultDialogFont());
    SetBackground(this, kDialogPanelColor);
    FixClientSize(this, clientWidth, clientHeight);
    CenterOnScreen(this);
}

void RoomForText(QPushButton* button) {
    const int text = TextWidth(button->font(), button->text());
    // Leaves 12 pixels on each side and never lowers a minimum that was set before.
    button->setMinimumWidth(std::max(button->minimumWidth(), text + 24));
}

QPushButton* AddResultButton(QDialog* dialog, const QString& caption, TModalResult result, int x, int y,
                             int width, int height) {
    auto* button = new QPushButton(caption, dialog); // owned by the dialog
    button->setGeometry(x, y, width, height);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(int(result)); });
    return button;
}

QString FromWindows1252(const std::string& text) {
    return QStringFromWindows1252(text);
}

std::string ToWindows1252(const QString& text) {
    return Windows1252FromQString(text);
}

QValidator::State TWindows1252Validator::validate(QString& input, int&) const {
    // Invalid, not Intermediate, makes an input field refuse the character at once. Empty text
    // passes.
    for (QChar c : input)
        if (Windows1252OfUnicode(c.unicode()) < 0) return Invalid;
    return Acceptable;
}

QImage ImageFromBitmap(const TBitmap32& bitmap) {
    if (bitmap.Empty()) return QImage();
    // This QImage only borrows the bitmap's pixels; copy() gives the result its own, so it may
    // outlive the bitmap.
    return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                  qsizetype(bitmap.Width()) * 4, QImage::Format_ARGB32)
        .copy();
}

TBitmap32 FitPicture(const TBitmap32& picture, int width, int height, TColor32 back) {
    TBitmap32 box(width, height);
    box.Clear(back);
    if (picture.Empty() || width <= 0 || height <= 0) return box;
    // The tighter side decides: 400 x 200 in a 100 x 100 box scales by 0.25 to 100 x 50, drawn 25
    // pixels down.
    const double scale = std::min(double(width) / picture.Width(), double(height) / picture.Height());
    // Keeps a very thin picture at least one pixel wide or high where rounding would give zero.
    const int w = std::clamp(int(std::lround(picture.Width() * scale)), 1, width);
    const int h = std::clamp(int(std::lround(picture.Height() * scale)), 1, height);
    TBitmap32 scaled;
    // Works on a copy because the resampler is a setting of the bitmap and picture is const.
    TBitmap32 source = picture;
    source.Resampler = TResamplerKind::rkLinear;
    source.ResampleTo(scaled, w, h);
    // merging keeps opaque pixels exact and lets transparent ones show the box
    scaled.DrawMode = TDrawMode::dmBlend;
    box.CombineMode = TCombineMode::cmMerge;
    scaled.DrawTo(box, (width - w) / 2, (height - h) / 2);
    box.CombineMode = TCombineMode::cmBlend;
    return box;
}

TBitmap32 DecodePictureOrEmpty(const TMemoryStream& data) {
    if (data.Size() == 0) return TBitmap32();
    try {
        return DecodeImage(data.Memory(), size_t(data.Size()));
    } catch (const EImageError&) {
        return TBitmap32();
    } catch (const EBitmapError&) {
        return TBitmap32();
    }
}
