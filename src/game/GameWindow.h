// What the game flow asks of the window it plays in. The shell's main window
// implements it with Qt widgets; the flow's tests implement it with a fake
// that records the calls. It names no Qt type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/uExecData.h"
#include "platform/Bitmap32.h"

class TJigsawProject2;
class THighScore;

// What the page command shows a page with.
struct THtmlPageContext {
    THighScore* HighScores = nullptr;
    int32_t Time = 0;
    std::string PictureName;
    std::string PlayerName;
    uint8_t ScoreLevel = 0;
    std::string BaseFolder; // HtmlBaseFolder of the run
    bool InStartActions = false;
};

// The high-score entry page a project may give instead of the name dialog.
struct THighScorePage {
    std::string PagePath;   // resolved
    std::string PageFolder; // HtmlBaseFolder of the run
    int32_t Width = 0, Height = 0;
    std::string CurrentName;
    std::string CurrentBitmapName;
    int32_t TimerCount = 0;
};

class IGameWindow {
public:
    virtual ~IGameWindow() = default;

    // ---- title, icon, menus
    virtual void SetTitle(const std::string& Title) = 0;
    // The bytes of an icon file; an icon that cannot be read is left out.
    virtual void SetIcon(const std::vector<uint8_t>& Bytes) = 0;
    // The main menu (from the project's entries), the window's frame and
    // status bar for its window mode, and the popup menu's About item.
    virtual void SetUpMenus(TJigsawProject2& Project) = 0;
    virtual void BuildPopupMenu(const TMenuList& Entries) = 0;
    // Sets the check mark of a menu item that ran a command (Sender as the
    // script gave it); anything that is not a menu item is left alone.
    virtual void CheckSender(void* Sender, bool Checked) = 0;

    // ---- status and clock
    virtual void SetStatusText(int Panel, const std::string& Text) = 0;
    // The running time in the skin's clock areas, the status bar and the
    // menu bar's clock.
    virtual void ShowClock(const std::string& Text) = 0;
    // The board's state told again to assistive technology (the keyboard
    // cursor moved); a window that tells none does nothing.
    virtual void BoardStateChanged() {}

    // ---- layout and skin
    // The project's window layout with this skin, settled at once (the
    // pieces are dealt over the surface's size before the window is shown).
    virtual void ApplyLayout(TJigsawProject2& Project, int32_t SkinIndex) = 0;
    virtual void SelectSkin() = 0;
    // The window's top-left corner on the screen.
    virtual TPoint Position() const = 0;
    // The playing surface: skin and banner state cleared, the text renderer
    // set and the graphic engine attached to the window's paint box.
    virtual void AttachSurface() = 0;
    // Skin buttons, clock areas and banners released.
    virtual void ReleaseLayout() = 0;
    virtual void DetachSurface() = 0;
    // A point of the surface in screen coordinates (where the board's menu opens).
    virtual TPoint ClientToScreen(TPoint Point) const = 0;

    // ---- show, hide, close
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // Asks the window to close (the flow's CloseQuery decides).
    virtual void CloseWindow() = 0;
    // Ends the event loop.
    virtual void Quit() = 0;
    // Runs Call once the current event's handlers have returned.
    virtual void Post(std::function<void()> Call) = 0;

    // ---- documents and pages
    // Commands 11 and 17: a web or mail address or a file of the page folder;
    // anything else is refused without a word.
    virtual void OpenAddress(const std::string& Target, const std::string& PageFolder, bool Shown) = 0;
    // The package's help file in the desktop's viewer; false when the
    // desktop has none for it.
    virtual bool OpenHelpFile(const std::string& Path) = 0;
    // The page command; a size that is not a number is told in an error box.
    virtual void ShowPage(const TScriptParameter& Parameter, const THtmlPageContext& Context,
                          bool& CloseHtmlAfterCommand) = 0;
    // After every command: closes the page window when the command asks so.
    virtual void AfterCommand(bool CloseHtmlAfterCommand) = 0;
    // Hides a page shown without waiting.
    virtual void HidePage() = 0;
    // Gives a shown page the focus back; false when no page is shown.
    virtual bool RefocusPage() = 0;
    // Shows the entry page modally; true with the name when it was submitted.
    virtual bool EnterNameOnPage(const THighScorePage& Page, std::string& Name) = 0;

    // ---- printing and new games
    // Prints the picture fitted to the page; std::exception with the reason.
    virtual void PrintPicture(const TBitmap32& Picture) = 0;
    // The new-game-executable command; std::exception with the reason.
    virtual void WriteGameExecutable(TJigsawProject2& Project) = 0;

    // ---- photo puzzles
    // The trays or the pieces in them may have changed (after every change
    // of the puzzle): the window shows them again.
    virtual void TraysChanged() {}
};
