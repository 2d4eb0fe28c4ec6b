// What the game's small dialog windows share: their fonts and colours, the
// modal results of their buttons, placement, 8-bit text at the widget
// boundary and pictures shown scaled into a fixed box.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QString>
#include <QValidator>

#include <string>

#include "platform/Bitmap32.h"
#include "platform/Services.h"
#include "platform/Streams.h"

class QLabel;
class QPushButton;
class QWidget;

// The dialogs' panel colour (15263976: RGB 232, 232, 232).
constexpr TColor32 kDialogPanelColor = Color32(232, 232, 232);

// A font as the dialogs ask for it: points at 96 pixels per inch, so that
// 8 pt is 11 pixels high whatever the screen reports. A Windows font name is
// asked for as is and left to fontconfig to substitute.
QFont DialogFont(const char* name, int points, bool bold = false);
// The application-workspace system colour as a pixel.
TColor32 WorkspaceColor();
// Verdana 8 pt, the dialogs' own font.
QFont DefaultDialogFont();

// Makes the label's font smaller, if need be, until its text fits the
// label's width: a substitute for a Windows font can run wider.
void ShrinkFontToFit(QLabel* label);

// The window width a caption needs in the title bar: its advance in the
// desktop's title font (the application font stands in for it) and room for
// the window manager's icon and buttons.
int TitleBarWidth(const QString& caption);

// Gives the window one background colour (its panels included).
void SetBackground(QWidget* widget, TColor32 color);
// The window's client area fixed at width x height.
void FixClientSize(QWidget* widget, int width, int height);
// Moves the window so that its frame is centred on the primary screen.
void CenterOnScreen(QWidget* widget);

// The frame every game dialog shares: its caption, the fixed client size
// and border, the dialog font and panel colour, centred on the screen.
// Closing it from the title bar or by Escape ends it with mrCancel, as a
// Cancel button would.
class TGameDialog : public QDialog {
public:
    TGameDialog(const char* caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);

    TModalResult ModalResult() const { return TModalResult(result()); }
    void reject() override { done(int(TModalResult::mrCancel)); }

protected:
    // Before the window first shows (and again when texts changed), the
    // design sizes give way to the fonts at hand: a label or button whose
    // text does not fit grows (on the side its alignment leaves free) and
    // the window grows to hold its controls and its caption.
    void showEvent(QShowEvent* event) override;
    void FitToContent();
};

// A button at least as wide as its text with some padding on each side
// (the styles at hand differ in how much they give).
void RoomForText(QPushButton* button);

// A button that ends the dialog with result when clicked.
QPushButton* AddResultButton(QDialog* dialog, const QString& caption, TModalResult result, int x, int y,
                             int width, int height);

// The game's 8-bit text (Windows-1252) and back; characters without a
// Windows-1252 code become '?'.
QString FromWindows1252(const std::string& text);
std::string ToWindows1252(const QString& text);
// Accepts only text that Windows-1252 can hold, so typed names survive the
// round trip.
class TWindows1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Straight ARGB pixels as an image (a copy).
QImage ImageFromBitmap(const TBitmap32& bitmap);
// The picture scaled with linear resampling to fit width x height (larger
// or smaller), aspect kept, centred on a box of that size filled with back.
TBitmap32 FitPicture(const TBitmap32& picture, int width, int height, TColor32 back);
// A picture file from its first byte (BMP, JPEG or GIF); empty when the
// bytes are not a picture we can read.
TBitmap32 DecodePictureOrEmpty(const TMemoryStream& data);
