// How the main window looks for its project: an ordinary window over the
// desktop work area with a banner strip on top, a borderless full-screen
// window, or a borderless window cut out of a skin picture with the playing
// surface, image buttons and clock areas placed inside it. Also the banner
// images, the skin choice and dragging a borderless window by its
// background. Works on the members TfrmMain shares with it.
#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "package/Banners.h"
#include "package/uExecData.h"
#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"

class TfrmMain;

// A banner picture: sized to its picture, drawn centred (and, with Stretch,
// scaled to fit when it is given another size), clicked by a left press
// and release over it.
class TBannerImage : public QWidget {
public:
    explicit TBannerImage(QWidget* Parent);

    TBitmap32 Picture;
    bool AutoSize = true;
    bool Center = true;
    bool Stretch = false;
    // Keeps the image centred in its parent when the parent is resized.
    bool CentreInParent = false;
    std::function<void()> OnClick;

    // Takes the new picture's size (with AutoSize) and repaints.
    void PictureChanged();
    // Centres the image in its parent.
    void CentreNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FPressed = false;
};

class TMainLayout {
public:
    explicit TMainLayout(TfrmMain& Main);
    TMainLayout(const TMainLayout&) = delete;
    TMainLayout& operator=(const TMainLayout&) = delete;

    // Lays the window out for the project's WindowMode at every game start.
    void ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex);
    // Layouts 49 and 50: borderless over the whole screen, clock item appended;
    // a framed window over the work area once the user left full screen.
    void FullScreenLayout();
    // F11 and Escape in layouts 49 and 50: leave full screen or go back to it
    // (for the rest of the run).
    void SetFullScreen(bool On);
    bool FullScreen() const { return !FFullScreenLeft; }
    // Layout 19: the skin at Index (the first one when Index is outside).
    void ApplySkin(int32_t Index);
    void BuildSkinButtons(TSkin& Skin);
    void BuildTextAreas(TSkin& Skin);
    // The banner images and their switchers for the layout (SkinID in layout 19).
    void SetUpBanners(TJigsawProject2& Project, uint32_t SkinID);
    // A switcher's switch event: its current banner into its image.
    void ShowBanner(TBannerSwitcher& Switcher);
    // Command 9: the skin dialog and, on a new choice, the new skin.
    void SelectSkin();
    // Dragging the window by ImageBack's background.
    void ImageBackMouseDown(int X, int Y);
    void ImageBackMouseMove(TShiftState Shift);

    // Where the screen and the desktop work area are, in global coordinates
    // (the primary screen's by default; tests give fixed ones).
    std::function<QRect()> ScreenRect;
    std::function<QRect()> WorkArea;

private:
    void SetBorderless(bool On);
    void CentreOnScreen();
    // The window with its frame fills the desktop work area.
    void PlaceOnWorkArea();
    // Lays the widgets out at the window's current size.
    void Relayout();
    // Relayout, and a surface that fills ImageBack takes its size.
    void Settle();
    void ClearBanners();
    void FreeSkinButtons();

    TfrmMain& FMain;
    bool FFullScreenLeft = false;
};
