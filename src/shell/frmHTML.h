// The game's HTML pages: a window with an embedded browser that shows a page
// file of the package, fills in its placeholders (time, picture name, player
// name, high-score places) and turns clicks on its links and buttons into
// script items for the command handler instead of navigating.
//
// The view is kept safe: it loads only files inside the page folder (links
// and ".." resolved), for the page, its frames and everything they ask for;
// every other request is blocked, WebRTC is off, the page cannot open
// windows, it never navigates or submits a form by itself, and only a click
// or key of the user runs an action. A hidden page is frozen: its timers and
// scripts stop.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/GameWindow.h"
#include "package/uScriptAction.h"
#include "platform/Services.h"

class QScreen;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class THighScore;
class TfrmHTML;
class THtmlRequestFilter;

// A width or height item of the page command that is not a number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The object the page's click handlers report to (through the web channel).
class THTMLEventSink : public QObject {
    Q_OBJECT
public:
    explicit THTMLEventSink(TfrmHTML& Form);

    // One click on an element of the page, as the page script saw it.
    Q_INVOKABLE void click(const QJsonObject& Event);

    // Rewritten at every click: only its number and, where the action says
    // so, its parameter change.
    TScriptItem ScriptItem;

private:
    TfrmHTML& FForm;
};

// The handler that runs the script item of a click (sink, script item).
using TExecuteEvent = std::function<void(THTMLEventSink& Sink, TScriptItem& Item)>;

class TfrmHTML : public QDialog {
public:
    explicit TfrmHTML(QWidget* Parent = nullptr);
    ~TfrmHTML() override;

    // ---- published properties
    THighScore* HighScore = nullptr; // not owned; none: those placeholders stay
    uint8_t Level = 0;
    int32_t TimerCount = 0;
    std::string CurrentBitmapName;
    std::string CurrentName;
    TExecuteEvent CustomExecuteEvent; // replaces DefaultExecute when set
    std::function<void(TfrmHTML&)> OnComplete;
    // The folder pages may load files from (HtmlBaseFolder of the run);
    // empty: the folder of the page that is navigated to.
    std::string PageFolder;

    // Loads a page file; a file that does not exist, or lies outside
    // PageFolder, shows the error page.
    void Navigate(const std::string& Path);

    // Shown and waited for; the modal result (mrOk when a command closed it,
    // mrCancel for the close box).
    TModalResult ShowModal();
    // Shown without waiting.
    void ShowModeless();
    bool InModalLoop() const { return FInModalLoop; }
    // Ends a modal showing with that result; does nothing to a page shown
    // without waiting.
    void SetModalResult(TModalResult Result);
    TModalResult ModalResult() const { return FModalResult; }

    // Command -1 closes the window, any other number runs the script item.
    void DefaultExecute(THTMLEventSink& Sink, TScriptItem& Item);
    // Command 17 closes the window with OK; anything else does nothing.
    void EntryPageExecute(THTMLEventSink& Sink, TScriptItem& Item);

    // The value of the page's first text input named "HIGHSCORE_ENTRY_NAME"
    // when its last click was reported, empty when it has none.
    const std::string& EntryName() const { return FEntryName; }

    // Applies the action table to the text of a clicked link or button
    // (target: a link's target attribute, for "ACT_EXECUTE_APP").
    static void ActionFromText(const std::string& Text, const std::string& Target, TScriptItem& Item);

    // ---- what tests and the page script reach
    QWebEnginePage* Page() const;
    QWebEngineView* View() const { return FView; }
    THTMLEventSink& Sink() { return *FSink; }
    // Requests the view refused to make (not local files).
    QStringList BlockedRequests() const;
    // Runs JavaScript in the page's own world and waits for its result.
    QVariant RunScript(const QString& Script, int TimeoutMs = 10000);

    // Called by the sink for a click; runs an action only right after a
    // click or key of the user in the view.
    void HandleClick(const QJsonObject& Event);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // Notes the user's clicks and keys in the view.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PageLoaded(bool Ok);
    void SetUpPage(uint64_t Generation, const QVariantMap& Measure);
    // Grows the window to what the page needs; returns the body styles to
    // hide scroll bars where the page is smaller than the view.
    void FitWindowToPage(int W, int H, bool& HideX, bool& HideY);
    void Execute(TScriptItem& Item);

    std::unique_ptr<QWebEngineProfile> FProfile;
    std::unique_ptr<THtmlRequestFilter> FFilter;
    std::unique_ptr<THTMLEventSink> FSink;
    std::unique_ptr<QWebChannel> FChannel;
    QWebEngineView* FView = nullptr; // a child of the window
    QWebEnginePage* FPage = nullptr; // a child of the view
    uint64_t FGeneration = 0;        // counts navigations, to drop stale results
    bool FInModalLoop = false;
    TModalResult FModalResult = TModalResult::mrNone;
    std::string FEntryName;
    // The last click or key of the user in the view, until an action uses it.
    bool FUserInput = false;
    QElapsedTimer FUserInputClock;
};

// The window size a package asks for, bounded by the available size of the
// screen and at least 100 by 100.
QSize BoundedPageSize(int32_t Width, int32_t Height, const QScreen* Screen);

// THtmlPageContext (what the page command needs of the game) is the game
// window's.

// The page command: parameter one text value "page[,width,height]". The
// page window is created on first use and kept; shown modally while the
// start-up actions run, else without waiting. EConvertError for a width or
// height that is not a number (the page is then not shown).
void ShowPage(std::unique_ptr<TfrmHTML>& PageWindow, const TScriptParameter& Parameter,
              const THtmlPageContext& Context, bool& CloseHtmlAfterCommand);

// After every command: a visible page window closes (modal result OK) when
// CloseHtmlAfterCommand is set.
void CloseHtmlPageAfterCommand(TfrmHTML* PageWindow, bool CloseHtmlAfterCommand);

// The high-score name typed into an entry page (the page and what it shows
// are the game window's THighScorePage).
struct THtmlEntryRequest : THighScorePage {
    // Called once the window exists, before it is shown (tests drive it).
    std::function<void(TfrmHTML&)> Prepare;
};
// Shows the entry page modally; true with the name when the page was
// submitted, false when the window was closed otherwise.
bool HtmlEntryName(const THtmlEntryRequest& Request, std::string& Name);
