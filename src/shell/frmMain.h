// The player's main window: the widgets the game is shown in (menus, status
// bar, banner strip, the surface's parent, pages) and the Qt side of the game
// window the flow plays in. The game flow itself is TGameFlow (src/game);
// the window owns it and turns Qt events into its calls.
//
// One class in a few sources: frmMain.cpp (widgets, creation, the game-window
// calls), frmMainCommands.cpp (menus and keys). Window layouts and skins live
// in TMainLayout (MainLayout), which works on the members listed under
// "shared with the layout code". The main window expects of it:
//   explicit TMainLayout(TfrmMain& Main);
//   void ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex); // each launch
//   void FullScreenLayout();
//   void ApplySkin(int32_t Index);
//   void SetUpBanners(TJigsawProject2& Project, uint32_t SkinID);
//   void SelectSkin();                                             // the skin command
//   void ImageBackMouseDown(int X, int Y);                         // window dragging
//   void ImageBackMouseMove(TShiftState Shift);
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/Component.h"
#include "game/DialogService.h"
#include "game/GameFlow.h"
#include "game/GameWindow.h"
#include "package/Banners.h"
#include "package/uExecData.h"
#include "package/uScriptAction.h"
#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"
#include "shell/QXPaintBox.h"

class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class QLabel;
class TfrmMain;
class TMainLayout;
class TfrmHTML;
class TTrayDock;
struct TTrayDockHost;

// The control under the banner strip that carries the playing surface: it
// draws Bitmap (a skin picture, say) at its top-left over its colour, parents
// the graphic engine's paint box and reports presses and moves on its own
// background (used to drag a borderless window).
class TImageBack : public QWidget {
public:
    explicit TImageBack(QWidget* Parent);

    TBitmap32 Bitmap;
    // Client coordinates of ImageBack; Buttons as TShiftState bits.
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(TShiftState Shift, int X, int Y)> OnMouseMove;

    // Repaints after Bitmap changed.
    void BitmapChanged() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// An image button of a skin, with its command.
struct TSkinButtonRecord {
    uint32_t ID = 0;
    uint32_t Kind = 0;               // the definition's command number
    std::unique_ptr<QWidget> Button; // a child of ImageBack
    TScriptItem* Script = nullptr;   // the project's, not owned
};

// A clock area of a skin: ClockTick restores Background at (Left, Top)
// before it draws the time in Font.
struct TTextAreaRecord {
    uint32_t ID = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    TBitmap32 Background;
    TFontSpec Font;
    TColor BrushColor = clBtnFace;
};

// What the board's accessible description says: "412 of 997 joined", and
// the clock's time after a comma when one is shown.
std::string BoardStateText(int32_t Joined, int32_t Pieces, const std::string& Clock);

// The largest rectangle of Source's proportions centred in Target;
// Unchanged when Source has no area.
TRect FitRect(const TRect& Source, const TRect& Target, const TRect& Unchanged);

class TfrmMain : public QMainWindow, public TObject, public IGameWindow {
public:
    // dialogs is not owned and must outlive the window. Creation builds the
    // widgets only; FormCreate opens the package and starts the first game.
    TfrmMain(IDialogService& Dialogs, TStartOptions Options);
    // The dialogs are given with SetDialogs before FormCreate (so that they
    // can be owned by this window).
    explicit TfrmMain(TStartOptions Options);
    void SetDialogs(IDialogService& Dialogs) {
        FDialogs = &Dialogs;
        FGame->SetDialogs(Dialogs);
    }
    // The destruction steps (exit actions, the high scores saved, the game
    // released) ahead of the destructor, while the services still exist.
    void Release() { FGame->FormDestroy(); }
    ~TfrmMain() override;

    // The game flow this window shows.
    TGameFlow& Game() const { return *FGame; }
    void FormCreate() { FGame->FormCreate(); }
    bool TerminateRequested() const { return FGame->TerminateRequested(); }
    void ExecuteCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter) {
        FGame->ExecuteCommand(Sender, Command, Parameter);
    }

    // ---- menus
    void BuildMenu(uint8_t Kind, QMenu* TargetMenu, QMenuBar* TargetBar, const TMenuList& Entries);
    void SetMenuVisible(bool Visible);
    // The menu bar is shown while it has a visible item (never on a skin window).
    void UpdateMenuBar();

    IDialogService& Dialogs() { return *FDialogs; }
    TMainLayout* Layout() const { return FLayout.get(); }

    // ---- the window's own state
    QMenu* PopupMenu = nullptr; // owned by the window
    // The window of the page command, made on first use and kept.
    std::unique_ptr<TfrmHTML> PageWindow;
    // Called with the high-score entry page before it is shown (tests drive it).
    std::function<void(TfrmHTML&)> HtmlEntryPrepare;
    // Where PrintPicture prints: empty for the default printer, else a PDF file.
    std::string PrintOutputFile;
    // Opens an address that the open commands allowed (a URL); replaceable in tests.
    std::function<bool(const std::string& Target, bool Shown)> OpenDocument;
    // Whether the desktop has a program for this local file (the help file);
    // replaceable in tests.
    std::function<bool(const std::string& Path)> CanShowDocument;

    // ---- shared with the layout code (TMainLayout)
    QStatusBar* StatusBar1 = nullptr; // four panels: StatusPanels[0..3]
    QLabel* StatusPanels[4] = {};
    QWidget* pnlBanner = nullptr;     // the banner strip, 74 high, on top
    TImageBack* ImageBack = nullptr;  // fills the rest of the client area
    QAction* ClockMenuItem = nullptr; // the clock in the menu bar (layout 49)
    std::vector<std::unique_ptr<TSkinButtonRecord>> SkinButtons;
    std::vector<std::unique_ptr<TTextAreaRecord>> TextAreas;
    std::unique_ptr<TBannerSwitcherManager> BannerSwitchers;
    // The banner image controls (children of pnlBanner or ImageBack).
    std::vector<std::unique_ptr<QWidget>> BannerImages;
    std::unique_ptr<TBannerContainer> BannerContainer;
    TPoint DragOrigin;

    // Lays the widgets out now, also while the window is hidden, and sizes a
    // surface that fills ImageBack to it (called after every layout change).
    void SettleLayout();
    // The window's client area below the menu bar (what the layouts size).
    QWidget* ClientWidget() const { return FClient; }

    // ---- the game window
    void SetTitle(const std::string& Title) override;
    void TraysChanged() override;
    // The docks of the photo puzzle's trays (none for package games).
    const std::vector<TTrayDock*>& TrayDocks() const { return FTrayDocks; }
    void SetIcon(const std::vector<uint8_t>& Bytes) override;
    void SetUpMenus(TJigsawProject2& Project) override;
    void BuildPopupMenu(const TMenuList& Entries) override;
    void CheckSender(void* Sender, bool Checked) override;
    void SetStatusText(int Panel, const std::string& Text) override;
    // The paint box's accessible description from the board: the pieces
    // joined and the clock (after every clock tick, the clock's end and
    // every title change), and the piece under the keyboard cursor.
    void ShowBoardState();
    void BoardStateChanged() override { ShowBoardState(); }
    void ShowClock(const std::string& Text) override;
    void ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex) override;
    void SelectSkin() override;
    TPoint Position() const override;
    void AttachSurface() override;
    void ReleaseLayout() override;
    void DetachSurface() override;
    TPoint ClientToScreen(TPoint Point) const override;
    void ShowWindow() override { show(); }
    void HideWindow() override { hide(); }
    void CloseWindow() override { close(); }
    void Quit() override;
    void Post(std::function<void()> Call) override;
    void OpenAddress(const std::string& Target, const std::string& PageFolder, bool Shown) override;
    bool OpenHelpFile(const std::string& Path) override;
    void ShowPage(const TScriptParameter& Parameter, const THtmlPageContext& Context,
                  bool& CloseHtmlAfterCommand) override;
    void AfterCommand(bool CloseHtmlAfterCommand) override;
    void HidePage() override;
    bool RefocusPage() override;
    bool EnterNameOnPage(const THighScorePage& Page, std::string& Name) override;
    void PrintPicture(const TBitmap32& Picture) override;
    void WriteGameExecutable(TJigsawProject2& Project) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A picture dropped on a photo puzzle's window starts a new puzzle.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The standard keys (and F11 and Escape in full-screen layouts) for the
    // commands the menus carry; after every menu build.
    void AssignShortcuts();
    // Closes every page window that is still shown.
    void ClosePageWindows();

    IDialogService* FDialogs = nullptr;
    std::string FClockText; // the clock as last shown
    std::unique_ptr<TGameFlow> FGame;
    std::unique_ptr<TMainLayout> FLayout;
    QWidget* FClient = nullptr;
    std::unique_ptr<QXPaintBoxParent> FPaintBoxParent;
    // frmMainTrays.cpp: the trays' docks, and a carried piece dropped over one.
    std::unique_ptr<TTrayDockHost> FTrayHost;
    std::vector<TTrayDock*> FTrayDocks;
    std::unique_ptr<QObject> FTrayDropFilter;
    void SetUpTrayHost();
    TTrayDock* TrayDockAt(QPoint Global) const;
    std::unique_ptr<QXPopupMenu> FPopupMenuHook;
    std::unique_ptr<class QtTextRenderer> FTextRenderer;
    // Menu items that can be a command's sender (check marks).
    std::set<void*> FMenuActions;
    // Menu items that may take a standard key, by menu kind, in build order.
    struct TShortcutCarrier {
        QPointer<QAction> Item;
        TScriptItem* Script = nullptr;
        uint8_t Kind = 0;
    };
    std::vector<TShortcutCarrier> FShortcutCarriers;
    // The window's own actions that take the keys (shown by the menu items).
    std::vector<std::unique_ptr<QAction>> FKeyActions;
};
