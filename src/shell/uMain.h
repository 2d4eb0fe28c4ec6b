// The player's main window: it opens the game package, leads the user
// through its pictures (choosing, launching, winning, losing, playing on),
// carries the numbered command set that menus, skin buttons, banners and
// scripts reach, and owns everything that lives for the whole run.
//
// One class in several sources: uMain.cpp (state, creation, destruction),
// uMainFlow.cpp (the game flow), uMainCommands.cpp (commands and menus),
// uMainScores.cpp (the high-score entry). Window layouts and skins live in
// TMainLayout (uMainLayout), which works on the members listed under
// "shared with the layout code". The main window expects of it:
//   explicit TMainLayout(TfrmMain& Main);
//   void ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex); // each launch
//   void FullScreenLayout();
//   void ApplySkin(int32_t Index);
//   void SetUpBanners(TJigsawProject2& Project, uint32_t SkinID);
//   void SelectSkin();                                             // command 9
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

#include "framework/TComponent.h"
#include "jigsaw/uQXJigsawApplication.h"
#include "package/uBanners.h"
#include "package/uExecData.h"
#include "package/uHighScore.h"
#include "package/uLoadSave.h"
#include "package/uScriptAction.h"
#include "platform/GuiServices.h"
#include "platform/TBitmap32.h"
#include "shell/QXPaintBox.h"
#include "shell/uDialogService.h"

class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class QLabel;
class TfrmMain;
class TMainLayout;
class TfrmHTML;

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

// How the player was started (the arguments of LocatePackage). Argument 1 may
// also be a saved game; its package is then the player's own or the one the
// saved game names.
struct TStartOptions {
    std::string ExePath;           // the file that may carry an embedded package
    std::vector<std::string> Args; // command-line arguments without the program name
};

// The largest rectangle of Source's proportions centred in Target;
// Unchanged when Source has no area.
TRect FitRect(const TRect& Source, const TRect& Target, const TRect& Unchanged);

class TfrmMain : public QMainWindow, public TObject {
public:
    // dialogs is not owned and must outlive the window. Creation builds the
    // widgets only; FormCreate opens the package and starts the first game.
    TfrmMain(IDialogService& Dialogs, TStartOptions Options);
    // The dialogs are given with SetDialogs before FormCreate (so that they
    // can be owned by this window).
    explicit TfrmMain(TStartOptions Options);
    void SetDialogs(IDialogService& Dialogs) { FDialogs = &Dialogs; }
    // The destruction steps (exit actions, the high scores saved, the game
    // released) ahead of the destructor, while the services still exist.
    void Release() { FormDestroy(); }
    ~TfrmMain() override;

    static TfrmMain* Instance() { return FInstance; }

    // ---- creation (the start-up steps, once)
    void FormCreate();
    void OpenPackage();
    void LoadProject(TStream* Stream, const std::string& FileName, bool FromStream, TMemoryStream* Extra);
    void BuildPlayableList();

    // ---- the game flow
    void NewGame();
    int32_t ChoosePicture();
    void RestartGame();
    void DropGame();
    void RunActionItem(const TActionItem* Item);
    void LaunchGame(bool FromSaved, TJigsawFile* Saved, int32_t Index);
    uint8_t ComputeLevel(uint32_t PictureID) const;
    // The level at which the current picture is cut into Columns x Rows
    // pieces; Otherwise when no level gives that grid.
    uint8_t LevelForGrid(int32_t Columns, int32_t Rows, uint8_t Otherwise) const;
    void PieceProgress(uint8_t Kind, const std::string& Text, int32_t Percent);
    void ClockTick();
    void GameWon();
    void GameLost();
    void AskPlayAgain(const std::string& Question);
    void ClearPlayArea();
    void PlayPictureNumber(const TScriptParameter& Parameter);
    void ChangeDifficulty();
    void tbxSaveClick();
    void tbxOpenFromProjectClick();
    void OpenSavedGame(const std::string& FileName);
    void SavePicture();
    void PrintPicture();
    void ShowWinDialog(uint8_t Level);
    void EnterHighScore();
    // The path the high scores are read from and written to ("" when the
    // project names no file).
    std::string HighScorePath() const;

    // ---- commands and menus
    void ExecuteCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter);
    void BuildMenu(uint8_t Kind, QMenu* TargetMenu, QMenuBar* TargetBar, const TMenuList& Entries);
    void SetMenuVisible(bool Visible);
    // The menu bar is shown while it has a visible item (never on a skin window).
    void UpdateMenuBar();
    void BuildPopupMenu(const TMenuList& Entries);
    void SetUpMenus(TJigsawProject2& Project);
    void Exit(bool Ask);
    void tbxHelpContentClick();
    void tbxAboutClick();
    // The screen rectangle the About window is centred on: the window's
    // place with the current skin's size; none without a skin.
    std::optional<TRect> PositionAbout() const;

    // Answers to the platform's requests to end the program (from the flow).
    void Terminate();
    bool TerminateRequested() const { return FTerminateRequested; }

    IDialogService& Dialogs() { return *FDialogs; }
    TMainLayout* Layout() const { return FLayout.get(); }

    // ---- main window state
    std::unique_ptr<TJigsawProject2> Project;
    TQXApplicationPtr<TQXJigsawApplication> GameApp;
    std::unique_ptr<THighScore> HighScores;
    QMenu* PopupMenu = nullptr; // owned by the window
    uint32_t PictureID = 0;
    int32_t PictureIndex = 0;
    std::vector<TPictureRecord*> PlayableList;
    int32_t SequenceIndex = 0;
    int32_t CheatCount = 0;
    uint8_t ScoreLevel = 0;
    std::string PlayerName;
    // The application's title ("Quit " + title + "?").
    std::string AppTitle = "Velmora Jigsaw";
    // The project's window position mode (4, centred on the screen, by default).
    uint8_t PositionMode = 4;
    bool PackageEmbedded = false;
    bool StartingUp = true;
    bool InStartActions = false;
    bool ExitRequested = false;
    bool CloseWithoutConfirm = false;
    bool CloseHtmlAfterCommand = false;
    bool AboutFromPopup = false;
    // The window of the page command, made on first use and kept.
    std::unique_ptr<TfrmHTML> PageWindow;
    // The folder relative page names are found in.
    std::string HtmlBase() const;
    // Hides a page shown without waiting when a game starts outside the
    // start-up actions.
    void HidePageWindow();
    // Called with the high-score entry page before it is shown (tests drive it).
    std::function<void(TfrmHTML&)> HtmlEntryPrepare;
    // Where PrintPicture prints: empty for the default printer, else a PDF file.
    std::string PrintOutputFile;
    // Opens an address that commands 11 and 17 allowed (a URL); replaceable in tests.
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
    int32_t SkinIndex = 0;
    std::vector<std::unique_ptr<TSkinButtonRecord>> SkinButtons;
    std::vector<std::unique_ptr<TTextAreaRecord>> TextAreas;
    std::unique_ptr<TBannerSwitcherManager> BannerSwitchers;
    // The banner image controls (children of pnlBanner or ImageBack).
    std::vector<std::unique_ptr<QWidget>> BannerImages;
    std::unique_ptr<TBannerContainer> BannerContainer;
    TPoint DragOrigin;
    // Skin buttons of kinds 1, 9, 14, 15 and 23 call these directly.
    void SelectSkin();

    // Sets the text of a status panel (0..3).
    void SetStatusText(int Panel, const std::string& Text);
    // Lays the widgets out now, also while the window is hidden, and sizes a
    // surface that fills ImageBack to it (called after every layout change).
    void SettleLayout();
    // The window's client area below the menu bar (what the layouts size).
    QWidget* ClientWidget() const { return FClient; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The error guard around launching a game.
    void LaunchGameGuarded(bool FromSaved, TJigsawFile* Saved, int32_t Index);
    void LoadPicture(int32_t Index);
    // Index in the project's pictures of the picture with this ID, or -1.
    int32_t PictureIndexOf(uint32_t ID) const;
    bool Playing() const;
    TQXJigsawBoard* Board() const;
    bool FormCloseQuery();
    void FormDestroy();
    void SetSenderChecked(void* Sender, bool Checked);
    // The standard keys (and F11 and Escape in full-screen layouts) for the
    // commands the menus carry; after every menu build.
    void AssignShortcuts();
    void ShowSplash();
    void CloseMainWindow();
    // Closes every page window that is still shown.
    void ClosePageWindows();

    static TfrmMain* FInstance;
    IDialogService* FDialogs = nullptr;
    TStartOptions FOptions;
    std::unique_ptr<TMainLayout> FLayout;
    QWidget* FClient = nullptr;
    std::unique_ptr<QXPaintBoxParent> FPaintBoxParent;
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
    bool FTerminateRequested = false;
    bool FDestroyed = false;
    bool FSplashShown = false;
    // The saved game the current game was rebuilt from.
    std::unique_ptr<TJigsawFile> FSavedGame;
    // Argument 1 when it is a saved game: restored in place of the first game.
    std::string FStartSavedGame;
    // The absolute path of the file the package was read from (a game
    // executable or a package file): what a saved game records to find it again.
    std::string FPackageFile;
    // Loads the package a saved game names, when the player carries none.
    void OpenPackageOfSavedGame(const std::string& SavedGame);
    // Restores FStartSavedGame as the first game; a new game when it cannot be.
    void StartSavedGame();
};
