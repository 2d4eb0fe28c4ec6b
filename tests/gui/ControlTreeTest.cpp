/*
 * Drives a tree of GUI controls and checks who receives mouse and key events, where focus and
 * hover end up, in what order controls are freed, and what is painted and how often. The input
 * tests mostly share one screen layout whose recording controls write into a single log, so
 * comparing the log checks receivers and order together. Events go in with workspace coordinates
 * and are logged as the receiver saw them. The painting tests attach an engine with a pixel buffer
 * and a box that records invalidations, which is emptied after setup so that the counts start from
 * a known point.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/uQXAppControlLayer.h"
#include "gui/uQXGUIAnimatedImage.h"
#include "gui/uQXGUIButton.h"
#include "gui/uQXGUIForm.h"
#include "gui/uQXGUIImage.h"
#include "gui/uQXGUIShapeControl.h"
#include "gui/uQXGUIWorkspace.h"
#include "gui/uQXSkinEngine.h"

namespace {

using TLog = std::vector<std::string>;

// Makes one log line, for example "board mouse k2 50,100" for a move. In the expected logs k0 is a
// press, k2 a move, k5 an enter and k6 a leave; a negative kind leaves out both kind and point.
std::string Ev(const std::string& who, const char* what, TPoint p = TPoint{}, int kind = -1) {
    std::string s = who + " " + what;
    if (kind >= 0) s += " k" + std::to_string(kind) + " " + std::to_string(p.X) + "," + std::to_string(p.Y);
    return s;
}

// A control that writes what reaches it into a log.
class TRecorder : public TQXGUIControl {
public:
    // Stays null until a test sets it, and nothing is written before that.
    TLog* Log = nullptr;
    // The base is not called, so a press on a recorder is logged and sets off none of the base
    // control's own handling.
    void MouseEvent(TPoint p, int32_t kind, int32_t, int32_t) override {
        if (Log) Log->push_back(Ev(Name(), "mouse", p, kind));
    }
    void KeyEvent(int32_t key, int32_t kind, int32_t) override {
        if (Log) Log->push_back(Name() + " key " + std::to_string(key) + " k" + std::to_string(kind));
    }
    void MouseEnter() override {
        // The base runs first so that its own work on entering still happens; the hover tests need
        // the real behaviour as well as the log line.
        TQXGUIControl::MouseEnter();
        if (Log) Log->push_back(Name() + " enter");
    }
    void MouseLeave() override {
        TQXGUIControl::MouseLeave();
        if (Log) Log->push_back(Name() + " leave");
    }
    void Focused() override {
        if (Log) Log->push_back(Name() + " focused");
    }
};

// Logs what the workspace handles itself, which is how a test sees that no child took an event.
// The dispatch calls are left as they are; just the final handlers are replaced.
class TRecordingWorkspace : public TQXGUIWorkspace {
public:
    TLog* Log = nullptr;
    void MouseEvent(TPoint p, int32_t kind, int32_t, int32_t) override {
        if (Log) Log->push_back(Ev("workspace", "mouse", p, kind));
    }
    void KeyEvent(int32_t key, int32_t kind, int32_t) override {
        if (Log) Log->push_back("workspace key " + std::to_string(key) + " k" + std::to_string(kind));
    }
};

class TRecordingForm : public TQXGUIForm {
public:
    TLog* Log = nullptr;
    // Unlike the plain recorder this one passes the event on, because the drag tests need the
    // form's real handling. Logging comes first, so the line stands before anything the event
    // causes.
    void MouseEvent(TPoint p, int32_t kind, int32_t shift, int32_t button) override {
        if (Log) Log->push_back(Ev("preview", "mouse", p, kind));
        TQXGUIForm::MouseEvent(p, kind, shift, button);
    }
    void MouseEnter() override {
        TQXGUIForm::MouseEnter();
        if (Log) Log->push_back("preview enter");
    }
    void MouseLeave() override {
        TQXGUIForm::MouseLeave();
        if (Log) Log->push_back("preview leave");
    }
};

struct TReceiver : TQXNotificationReceiver {
    // One entry of message, first value and second value for each notice. The two values arrive by
    // reference and are left unchanged.
    std::vector<std::vector<int32_t>> Got;
    void SendNotification(int32_t Msg, int32_t& V1, int32_t& V2) override { Got.push_back({Msg, V1, V2}); }
};

// The game's screen: background image at the back, the guide, the board
// (right half) and the preview window in front.
struct TGameTree {
    // Declared before the workspace so that it is destroyed after it: members go in reverse order,
    // and the controls hold a pointer to this log while they are torn down.
    TLog Log;
    TQXGUIPtr<TRecordingWorkspace> Workspace = TQXGUIObject::CreateRoot<TRecordingWorkspace>();
    // These are plain pointers into the tree, which owns the controls; they hold as long as the
    // workspace lives and the child is not freed.
    TQXGUIImage* Background = nullptr;
    TQXGUIImage* Guide = nullptr;
    TRecorder* Board = nullptr;
    TRecordingForm* Preview = nullptr;

    TGameTree() {
        TRecordingWorkspace& ws = *Workspace;
        ws.Log = &Log;
        ws.SetSize(400, 300);
        Background = TQXGUIObject::Create<TQXGUIImage>(&ws);
        Background->SetSize(400, 300);
        Background->SendToBack();
        Guide = TQXGUIObject::Create<TQXGUIImage>(&ws);
        Guide->SetPosition(100, 100);
        Guide->SetSize(100, 100);
        Guide->BringToFront();
        Board = TQXGUIObject::Create<TRecorder>(&ws);
        Board->SetName("board");
        Board->Log = &Log;
        Board->SetPosition(200, 0);
        Board->SetSize(200, 300);
        Board->BringToFront();
        Preview = TQXGUIObject::Create<TRecordingForm>(&ws);
        Preview->Log = &Log;
        Preview->SetPosition(20, 20);
        Preview->SetSize(128, 126);
        Preview->BringToFront();
        // A workspace starts disabled and would ignore all mouse events. The log is emptied last
        // because building the tree can already have written focus lines.
        ws.SetEnabled(true);
        Log.clear();
    }
    // Coordinates are relative to the workspace and no shift key is held. The left button is the
    // default for moves too, so a plain move counts as one with the button down.
    void Mouse(int x, int y, int kind, int button = gmbLeft) {
        Workspace->DispatchMouse(TPoint{x, y}, kind, 0, button);
    }
    // Focus is stored as a child index, not a pointer, so the expected value has to be looked up
    // in the order the children have at that moment.
    int FocusOf(const TQXGUIObject* child) const { return Workspace->IndexOfChild(child); }
};

TEST(ControlTree, GameTreeOrderPutsTheLastBroughtToFrontAtIndexZero) {
    TGameTree t;
    EXPECT_EQ(t.Workspace->Child(0), t.Preview);
    EXPECT_EQ(t.Workspace->Child(1), t.Board);
    EXPECT_EQ(t.Workspace->Child(2), t.Guide);
    EXPECT_EQ(t.Workspace->Child(3), t.Background);
    // Flags of 0 keep an image out of hit testing, so a press over the guide or the background
    // ends up at the workspace.
    EXPECT_EQ(t.Background->InputFlags, 0);
    EXPECT_EQ(t.Board->InputFlags, 3);
}

TEST(ControlTree, PressOnEmptyWorkspaceClearsFocusAndMovesAreHitTestedAgain) {
    TGameTree t;
    t.Mouse(150, 250, gmkPress); // over nothing that takes input: the guide is an image
    EXPECT_EQ(t.Workspace->Focus(), -1);
    t.Mouse(250, 100, gmkMove);
    t.Mouse(30, 30, gmkMove);
    t.Mouse(150, 150, gmkMove); // over the guide image only
    // Without a focused child each move is hit-tested afresh. The board lies at 200,0, so 250,100
    // reaches it as 50,100, and going from one control to another logs the leave before the enter.
    const TLog expected = {
        "workspace mouse k0 150,250",
        "board enter",
        "board mouse k2 50,100",
        "board leave",
        "preview enter", // the move itself goes to the close button, the form's focused child
        "preview leave",
        "workspace mouse k2 150,150",
    };
    EXPECT_EQ(t.Log, expected);
    // The last move hit no child, and the workspace does not count itself as hovered.
    EXPECT_EQ(t.Workspace->Hover(), nullptr);
}

TEST(ControlTree, AfterAPressOnTheBoardMovesStayWithItUntilAPressElsewhere) {
    TGameTree t;
    t.Mouse(250, 100, gmkPress);
    EXPECT_EQ(t.Workspace->Focus(), t.FocusOf(t.Board));
    // The focused board gets this move although the pointer is outside it, so the point turns
    // negative: 30 - 200 = -170. The move back at 390,10 arrives as 190,10.
    t.Mouse(30, 30, gmkMove);  // over the preview window
    t.Mouse(390, 10, gmkMove); // and back over the board
    t.Mouse(150, 250, gmkPress);
    t.Mouse(30, 30, gmkMove);
    // There is no "board enter": moves sent straight to the focused child do not touch the hover.
    // The press on empty space drops the focus, and the next move is hit-tested again and enters
    // the preview.
    const TLog expected = {
        "board focused",         "board mouse k0 50,100",      "board mouse k2 -170,30",
        "board mouse k2 190,10", "workspace mouse k0 150,250", "preview enter",
    };
    EXPECT_EQ(t.Log, expected);
}

TEST(ControlTree, AHiddenFocusedChildLosesTheFocus) {
    TGameTree t;
    t.Mouse(250, 100, gmkPress);
    // Hiding gives the focus to the first visible, enabled child at once...
    t.Board->SetVisible(false);
    // The preview is at index 0 and visible, so it is the first candidate.
    EXPECT_EQ(t.Workspace->Focus(), t.FocusOf(t.Preview));

    // ...and a hidden child that holds the focus anyway loses it at the
    // next mouse event.
    t.Preview->SetVisible(false);
    // Focus is put on the hidden board by hand, since hiding it has already moved the focus away.
    // This logs "board focused", which is why the log is cleared next.
    t.Workspace->SetFocus(t.FocusOf(t.Board));
    t.Log.clear();
    t.Mouse(300, 100, gmkMove);
    // Preview and board are hidden, which leaves index 2. The search looks at visible and enabled,
    // not at the input flags, so even an image can get the focus.
    EXPECT_EQ(t.Workspace->Focus(), t.FocusOf(t.Guide)) << "the first visible, enabled child, an image";
    EXPECT_EQ(t.Log, TLog{}) << "the image takes the move and ignores it";
}

TEST(ControlTree, HitTestIncludesTheRightAndBottomEdges) {
    TGameTree t;
    struct {
        int x, y;
        bool hits;
    } cases[] = {{200, 0, true}, {400, 300, true}, {401, 300, false}, {400, 301, false}, {199, 10, false}};
    // The board covers 200 to 400 across and 0 to 300 down, both ends included: 400,300 hits while
    // 401,300 and 400,301 do not. Points beyond the workspace's own edge still reach the
    // workspace.
    for (const auto& c : cases) {
        EXPECT_EQ(t.Board->HitTest(TPoint{c.x, c.y}), c.hits) << c.x << "," << c.y;
        t.Log.clear();
        // With a focused child the event could go there without a hit test, so the focus is
        // dropped in each round.
        t.Workspace->SetFocus(-1);
        // A release is used because a press would also move the focus and add a second log line.
        t.Mouse(c.x, c.y, gmkRelease);
        ASSERT_EQ(t.Log.size(), 1u);
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix.
        EXPECT_EQ(t.Log[0].rfind(c.hits ? "board" : "workspace", 0), 0u) << t.Log[0];
    }
}

TEST(ControlTree, EnterAndLeaveKindsGoToTheFirstNotHotOrHotChild) {
    TGameTree t;
    t.Workspace->SetFocus(-1);
    // Nothing lies at -1,-1, so the target is found by state: the preview is the first child that
    // is not hot. The point is passed on unconverted, and the kind arrives through MouseEvent,
    // without a call to MouseEnter.
    t.Mouse(-1, -1, gmkEnter);
    t.Mouse(250, 100, gmkMove); // board becomes hot
    // The leave goes to the board because the move before it made the board hot, although the
    // preview stands ahead of it in the list.
    t.Mouse(-1, -1, gmkLeave);
    const TLog expected = {"preview mouse k5 -1,-1", "board enter", "board mouse k2 50,100",
                           "board mouse k6 -1,-1"};
    EXPECT_EQ(t.Log, expected);
}

TEST(ControlTree, ADisabledControlTakesNoMouseEvents) {
    TGameTree t;
    // Switching off the workspace silences the children too, so the log stays empty.
    t.Workspace->SetEnabled(false);
    t.Mouse(250, 100, gmkPress);
    t.Mouse(250, 100, gmkMove);
    EXPECT_TRUE(t.Log.empty());
    t.Workspace->SetEnabled(true);
    // A disabled child is passed over by the hit test, and the press falls through to the
    // workspace behind it.
    t.Board->SetEnabled(false);
    t.Workspace->SetFocus(-1);
    t.Mouse(250, 100, gmkPress);
    EXPECT_EQ(t.Log, TLog{"workspace mouse k0 250,100"});
}

TEST(ControlTree, KeysGoToTheFocusedChildAloneOrToTheControlAndOnKey) {
    TGameTree t;
    std::vector<std::string> onKey;
    t.Workspace->OnKey = [&](TObject* sender, int32_t key, int32_t shift, int32_t kind) {
        onKey.push_back((sender == t.Workspace.get() ? "ws " : "? ") + std::to_string(key) + " " +
                        std::to_string(shift) + " " + std::to_string(kind));
    };
    // The focused board takes the first key alone: neither the workspace's own handler nor OnKey
    // sees it. With the focus at -1 the second key reaches both, which is why onKey ends up with
    // one entry.
    t.Workspace->SetFocus(t.FocusOf(t.Board));
    t.Workspace->DispatchKey(65, gkkKeyDown, gssCtrl);
    t.Workspace->SetFocus(-1);
    t.Workspace->DispatchKey(97, gkkChar, 0);
    EXPECT_EQ(t.Log, (TLog{"board focused", "board key 65 k0", "workspace key 97 k2"}));
    EXPECT_EQ(onKey, std::vector<std::string>{"ws 97 0 2"});
}

TEST(ControlTree, EscOnTheFocusedPreviewAsksTheApplicationToClose) {
    TGameTree t;
    TReceiver app;
    // Stands in for the application, so that the request to close can be read back as numbers.
    t.Preview->SetApplication(&app);
    t.Workspace->SetFocus(t.FocusOf(t.Preview));
    t.Workspace->DispatchKey(13, gkkKeyDown, 0);
    t.Workspace->DispatchKey(27, gkkChar, 0);
    EXPECT_TRUE(app.Got.empty()) << "only Esc, and only as a key-down";
    t.Workspace->DispatchKey(27, gkkKeyDown, 0);
    // A single entry also shows that one key-down sends one notice.
    EXPECT_EQ(app.Got, (std::vector<std::vector<int32_t>>{{1024, 16, 27}}));
}

TEST(ControlTree, DraggingThePreviewByItsBodyMovesIt) {
    TGameTree t;
    t.Workspace->SetFocus(-1);
    t.Mouse(60, 80, gmkMove); // hover first, as the pointer arrives
    // The press takes hold of the window 40 to the right of and 60 below its corner, since 60 - 20
    // = 40 and 80 - 20 = 60. Later moves keep that distance: 70,95 gives 30,35 and 65,90 gives
    // 25,30.
    t.Mouse(60, 80, gmkPress);
    EXPECT_TRUE(t.Preview->Dragging());
    t.Mouse(70, 95, gmkMove, gmbLeft);
    EXPECT_EQ(t.Preview->Left(), 30);
    EXPECT_EQ(t.Preview->Top(), 35);
    t.Mouse(72, 95, gmkMove, gmbOther); // only with the left button
    EXPECT_EQ(t.Preview->Left(), 30);
    t.Mouse(65, 90, gmkMove, gmbLeft);
    EXPECT_EQ(t.Preview->Left(), 25);
    EXPECT_EQ(t.Preview->Top(), 30);
    t.Mouse(65, 90, gmkRelease);
    EXPECT_FALSE(t.Preview->Dragging());
    t.Mouse(80, 100, gmkMove, gmbLeft);
    EXPECT_EQ(t.Preview->Left(), 25) << "released: no more dragging";

    // Leaving or entering ends a drag.
    t.Mouse(65, 90, gmkPress);
    t.Preview->MouseLeave();
    EXPECT_FALSE(t.Preview->Dragging());
}

TEST(ControlTree, APressOnThePreviewWhileTheBoardHoversEndsTheDragAtTheFirstMove) {
    // The first move after the press changes the hover from the board to
    // the preview, and entering ends the drag before it moves.
    TGameTree t;
    t.Mouse(250, 100, gmkPress);
    t.Mouse(260, 100, gmkMove);
    // The press gave the board the focus, and its moves then skip the hover. Dropping the focus
    // lets the next move be hit-tested and make the board the hovered child.
    t.Workspace->SetFocus(-1);
    t.Mouse(300, 100, gmkMove); // hit-tested: board hovers
    t.Mouse(60, 80, gmkPress);
    t.Mouse(70, 90, gmkMove, gmbLeft);
    EXPECT_EQ(t.Preview->Left(), 20);
    // The preview is now hovered, so no enter comes between this press and the move. The drag
    // holds and the window goes from 20 to 30.
    t.Mouse(70, 90, gmkPress);
    t.Mouse(80, 100, gmkMove, gmbLeft);
    EXPECT_EQ(t.Preview->Left(), 30);
}

TEST(ControlTree, TheCloseButtonHidesThePreviewAndFocusMovesOn) {
    TGameTree t;
    TQXGUIButton* close = t.Preview->CloseButton();
    ASSERT_NE(close, nullptr);
    // The button keeps its left edge 27 in from the form's right edge, whatever the width.
    EXPECT_EQ(close->Left(), 128 - 27);
    t.Workspace->SetFocus(-1);
    // Window corner, plus the button's place in the window, plus 5 to land inside it. The button
    // acts on the press, so no release is sent.
    t.Mouse(20 + 101 + 5, 20 + 4 + 5, gmkPress);
    EXPECT_FALSE(t.Preview->Visible());
    // The board is the first visible, enabled child once the preview is hidden; Show later takes
    // the focus back.
    EXPECT_EQ(t.Workspace->Focus(), t.FocusOf(t.Board));
    t.Preview->Show();
    EXPECT_TRUE(t.Preview->Visible());
    EXPECT_EQ(t.Workspace->Focus(), t.FocusOf(t.Preview));
}

TEST(ControlTree, FormAndButtonStartWithTheirGeometry) {
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    EXPECT_FALSE(ws->Enabled()) << "the workspace starts disabled";
    TQXGUIForm* form = TQXGUIObject::Create<TQXGUIForm>(ws.get());
    EXPECT_EQ(form->BoundsRect(), (TRect{0, 0, 300, 210}));
    EXPECT_EQ(form->SkinName(), "window");
    EXPECT_EQ(form->Caption(), "TQXGUIForm");
    EXPECT_EQ(form->Name(), "TQXGUIForm");
    TQXGUIButton* close = form->CloseButton();
    ASSERT_EQ(form->Child(0), close);
    // The left edge is 300 - 27 = 273 and the button is 19 x 19. After the form narrows to 200 it
    // moves to 173.
    EXPECT_EQ(close->BoundsRect(), (TRect{273, 4, 292, 23}));
    EXPECT_EQ(close->SkinName(), "window_buttons");
    EXPECT_EQ(close->Caption(), "");
    form->SetSize(200, 100);
    EXPECT_EQ(close->Left(), 173);
    EXPECT_EQ(close->ScreenRect(), (TRect{173, 4, 192, 23}));
    form->SetPosition(10, 20);
    // The screen rectangle adds the form's position to the button's own: 173 + 10 = 183 and 4 + 20
    // = 24.
    EXPECT_EQ(close->ScreenRect(), (TRect{183, 24, 202, 43}));

    TQXGUIButton* button = TQXGUIObject::Create<TQXGUIButton>(ws.get());
    EXPECT_EQ(button->SkinName(), "@button");
    EXPECT_EQ(button->Width(), 64);
    EXPECT_EQ(button->Height(), 28);
    int clicks = 0;
    // Adds 1 when the sender is this button and 0 otherwise, so a wrong sender would show up as a
    // lower count.
    button->OnClick = [&](TObject* sender) { clicks += sender == button; };
    // The release comes first and must not count; the press alone makes the single click.
    button->MouseEvent(TPoint{1, 1}, gmkRelease, 0, gmbLeft);
    button->MouseEvent(TPoint{1, 1}, gmkPress, 0, gmbLeft);
    EXPECT_EQ(clicks, 1);
}

// ------------------------------------------------------------ focus bookkeeping

TEST(ControlTree, FocusFollowsItsChildThroughAddsRemovalsAndReorders) {
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    auto* a = TQXGUIObject::Create<TQXGUIControl>(ws.get());
    auto* b = TQXGUIObject::Create<TQXGUIControl>(ws.get());
    auto* c = TQXGUIObject::Create<TQXGUIControl>(ws.get());
    EXPECT_EQ(ws->Focus(), 0) << "the first child added takes the focus";
    // New children are appended, so the order is a, b, c and index 2 is c. The steps below move
    // children around c while the index is adjusted to keep pointing at it.
    ws->SetFocus(2);
    EXPECT_EQ(ws->FocusedControl(), c);
    c->BringToFront();
    EXPECT_EQ(ws->Focus(), 0);
    EXPECT_EQ(ws->FocusedControl(), c);
    a->BringToFront(); // a, c, b
    EXPECT_EQ(ws->FocusedControl(), c);
    a->SendToBack(); // c, b, a
    EXPECT_EQ(ws->FocusedControl(), c);
    c->SendToBack(); // b, a, c
    EXPECT_EQ(ws->Focus(), 2);
    // The order is b, a, c here, so removing b shifts c from index 2 to 1; an index left alone
    // would point past the end.
    b->Free();
    EXPECT_EQ(ws->FocusedControl(), c) << "removing another child keeps the focus where it was";
    c->Free();
    EXPECT_EQ(ws->FocusedControl(), a) << "removing the focused child focuses the first focusable one";

    // The hover child going away leaves no dangling hover.
    ws->SetEnabled(true);
    // The child needs an area to be hit, and the focus must be off, or the move would go to the
    // focused child without setting the hover.
    a->SetSize(10, 10);
    ws->SetFocus(-1);
    ws->DispatchMouse(TPoint{5, 5}, gmkMove, 0, 0);
    EXPECT_EQ(ws->Hover(), a);
    // This was the last child, so there is nothing left to take the focus and it becomes -1.
    a->Free();
    EXPECT_EQ(ws->Hover(), nullptr);
    EXPECT_EQ(ws->Focus(), -1);

    TQXGUIObject::Create<TQXGUIControl>(ws.get());
    ws->Clear();
    EXPECT_EQ(ws->ChildCount(), 0);
    EXPECT_EQ(ws->Focus(), -1);
}

TEST(ControlTree, ActivateSetsTheFocusUpToTheRoot) {
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    // Takes index 0 in the workspace, as the close button does in the form. Both parents therefore
    // start with focus 0, and a 1 on both levels shows that Activate changed them.
    TQXGUIObject::Create<TQXGUIControl>(ws.get());
    auto* form = TQXGUIObject::Create<TQXGUIForm>(ws.get());
    auto* inner = TQXGUIObject::Create<TQXGUIControl>(form);
    inner->Activate();
    EXPECT_EQ(form->Focus(), 1);
    EXPECT_EQ(ws->Focus(), 1);
}

// ------------------------------------------------------------ life cycle

class TLifeLogger : public TQXGUIControl {
public:
    // Null until the test sets it after Create has returned, so earlier calls write nothing.
    TLog* Log = nullptr;
    std::string Tag;
    void Init() override {
        TQXGUIControl::Init();
        if (Log) Log->push_back(Tag + " init");
    }
    void Done() override {
        // Written before the base Done runs, while the control still knows whether its parent is
        // freeing it.
        if (Log) Log->push_back(Tag + " done" + (FreedByParent() ? " by parent" : ""));
        TQXGUIControl::Done();
    }
    void ChildRemoved(int index, TQXGUIObject* child) override {
        if (Log) Log->push_back(Tag + " removed " + std::to_string(index));
        TQXGUIControl::ChildRemoved(index, child);
    }
};

TEST(ControlTree, ChildrenAreFreedBeforeTheirParentAndUnlinkOnlyWhenFreedAlone) {
    // Declared before the root so that it outlives the tree, whose controls write into it while
    // being freed.
    TLog log;
    auto root = TQXGUIObject::CreateRoot<TLifeLogger>();
    root->Log = &log;
    root->Tag = "root";
    auto make = [&](TQXGUIControl* parent, const char* tag) {
        // Log and tag are set before Init by constructing through a lambda-free path.
        auto* c = TQXGUIObject::Create<TLifeLogger>(parent);
        c->Log = &log;
        c->Tag = tag;
        return c;
    };
    auto* a = make(root.get(), "a");
    make(a, "a1");
    make(root.get(), "b");
    log.clear();
    a->Free();
    // The child goes first and, being freed by its parent, causes no "a removed" line. Only a,
    // which was freed alone, is taken out of its parent's list, at index 0.
    EXPECT_EQ(log, (TLog{"a1 done by parent", "a done", "root removed 0"}));
    log.clear();
    root.reset();
    // Freeing the root frees b on the way, again without a removal line.
    EXPECT_EQ(log, (TLog{"b done by parent", "root done"}));
    // Create needs a parent; a control without one has to come from CreateRoot.
    EXPECT_THROW(TQXGUIObject::Create<TQXGUIControl>(nullptr), std::invalid_argument);
}

// Fails while loading. Creating it must still give a usable control, with Loaded false, and not
// pass the exception on to the caller.
class TFailingLayer : public TQXAppControlLayerItem {
public:
    bool Load() override { throw std::runtime_error("no"); }
};

class TCountingLayer : public TQXAppControlLayerItem {
public:
    // Points at a counter owned by the test, which must live at least until the layer is freed;
    // null means that nothing is counted.
    int* Unloads = nullptr;
    void Unload() override {
        TQXAppControlLayerItem::Unload();
        if (Unloads) ++*Unloads;
    }
};

TEST(ControlTree, LayerItemRunStateAndActions) {
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    auto* layer = TQXGUIObject::Create<TCountingLayer>(ws.get());
    EXPECT_TRUE(layer->Loaded());
    EXPECT_FALSE(layer->Prepared());
    EXPECT_EQ(layer->InputFlags, 0) << "a layer is an image until it says otherwise";
    // Start prepares the layer but leaves it stopped; it takes Restart to get it running.
    layer->Start();
    EXPECT_TRUE(layer->Prepared());
    EXPECT_EQ(layer->RunState(), lsStopped);
    layer->Restart();
    EXPECT_EQ(layer->RunState(), lsRunning);
    layer->Pause();
    EXPECT_EQ(layer->RunState(), lsPaused);
    layer->Resume();
    EXPECT_EQ(layer->RunState(), lsRunning);
    layer->Unprepare();
    EXPECT_FALSE(layer->Prepared());

    // Names are stored in lower case, so "SOLVE" is a repeat of "Solve" and the first code, 3, is
    // kept. A code of 0 is not registered at all.
    layer->RegisterAction(3, "Solve");
    layer->RegisterAction(4, "SOLVE");
    layer->RegisterAction(0, "nothing");
    layer->RegisterAction(5, "Mark");
    EXPECT_EQ(layer->Actions(), (std::vector<std::pair<std::string, int32_t>>{{"solve", 3}, {"mark", 5}}));

    std::string ran;
    layer->OnExecuteScript = [&](TObject*, const std::string& name, const TQXVariant& params) {
        // Reading the variant throws unless it holds exactly an int32_t, which is why the caller
        // below spells out the type.
        ran = name + std::to_string(std::get<int32_t>(params));
    };
    layer->ExecuteScript("go", TQXVariant{int32_t(7)});
    EXPECT_EQ(ran, "go7");

    layer->SetSize(30, 20);
    EXPECT_EQ(layer->Image.Width(), 30);

    int unloads = 0;
    // Connected just before Free, so the count of 1 belongs to the freeing alone.
    layer->Unloads = &unloads;
    layer->Free();
    EXPECT_EQ(unloads, 1) << "freeing a layer unloads it";

    auto* failing = TQXGUIObject::Create<TFailingLayer>(ws.get());
    EXPECT_FALSE(failing->Loaded());
}

// ------------------------------------------------------------ painting

class TThrowingControl : public TQXGUIControl {
public:
    void Paint() override { throw std::runtime_error("paint failed"); }
};

TEST(ControlTree, IndexZeroIsPaintedLastAndTheTreeReachesTheScreenOnce) {
    TAttachedEngine e(20, 10);
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(20, 10);
    auto* back = TQXGUIObject::Create<TQXGUIShapeControl>(ws.get());
    back->SetSize(20, 10);
    back->BackgroundColor = Color32(1, 2, 3);
    auto* front = TQXGUIObject::Create<TQXGUIShapeControl>(ws.get());
    front->SetPosition(5, 2);
    front->SetSize(6, 6);
    front->BackgroundColor = Color32(200, 100, 50);
    // Moves the small box to index 0, which is drawn last and so ends up over the large one. The
    // pixel at 7,4 lies in both and must show the small box's colour.
    front->BringToFront();
    auto* hidden = TQXGUIObject::Create<TQXGUIShapeControl>(ws.get());
    hidden->SetSize(20, 10);
    hidden->BackgroundColor = Color32(9, 9, 9);
    hidden->SetVisible(false);
    // Creating and sizing the controls may have invalidated the box, so counting starts after
    // setup.
    e.Box->Invalidations.clear();

    ws->PaintAll();
    ASSERT_EQ(e.Box->Invalidations.size(), 1u);
    EXPECT_EQ(e.Box->Invalidations[0], (TRect{0, 0, 20, 10}));
    EXPECT_EQ(e.Buffer().Pixel(7, 4), Color32(200, 100, 50));
    EXPECT_EQ(e.Buffer().Pixel(1, 1), Color32(1, 2, 3));
    EXPECT_EQ(e.Buffer().Pixel(0, 0), Color32(1, 2, 3)) << "the frame line has the box's colour";

    // Any invalidation repaints the whole tree from the root, once.
    front->Invalidate();
    EXPECT_EQ(e.Box->Invalidations.size(), 2u);
    // Zero although the control sits at x 5, so its own Left is not part of this value.
    EXPECT_EQ(front->ScreenX(), 0);

    // A failing paint still closes the update it opened.
    auto* bad = TQXGUIObject::Create<TThrowingControl>(ws.get());
    e.Box->Invalidations.clear();
    EXPECT_THROW(ws->PaintAll(), std::runtime_error);
    // The exception leaves PaintAll, but the update count is back at 0. A count left open would
    // hold back later screen updates; the one invalidation shows that closing it still reached the
    // box.
    EXPECT_EQ(GraphicEngine().UpdateCount(), 0);
    EXPECT_EQ(e.Box->Invalidations.size(), 1u);
    // The failing control has to go before the tree can be painted again.
    bad->Free();
    ws->PaintAll();
    EXPECT_EQ(e.Box->Invalidations.size(), 2u);
}

// Repaints asked for while deferred, whole or in part, become one whole
// repaint when the outermost deferral ends; none asked for, none made.
TEST(ControlTree, DeferredRepaintsAreMadeOnceAtTheEnd) {
    TAttachedEngine e(20, 10);
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(20, 10);
    auto* shape = TQXGUIObject::Create<TQXGUIShapeControl>(ws.get());
    shape->SetSize(20, 10);
    shape->BackgroundColor = Color32(1, 2, 3);
    e.Box->Invalidations.clear();

    // The deferral is shared by the whole tree: one is opened on the child and one on the root,
    // and they are closed in the order they were opened. Just the count matters, not which control
    // closes last.
    shape->BeginDeferredPaint();
    ws->BeginDeferredPaint();
    shape->Invalidate();
    shape->InvalidateRect(TRect{2, 2, 4, 4});
    // The colour changes between two requests, and the single repaint at the end shows the final
    // value.
    shape->BackgroundColor = Color32(7, 8, 9);
    ws->Invalidate();
    shape->EndDeferredPaint();
    EXPECT_TRUE(e.Box->Invalidations.empty()) << "still deferred";
    ws->EndDeferredPaint();
    ASSERT_EQ(e.Box->Invalidations.size(), 1u);
    // The partial request for 2,2 to 4,4 has been widened to the whole tree.
    EXPECT_EQ(e.Box->Invalidations[0], (TRect{0, 0, 20, 10}));
    EXPECT_EQ(e.Buffer().Pixel(3, 3), Color32(7, 8, 9));

    ws->BeginDeferredPaint();
    ws->EndDeferredPaint();
    // The surplus call must not push the count below zero; the next Invalidate is expected to
    // paint at once.
    ws->EndDeferredPaint(); // unbalanced: ignored
    EXPECT_EQ(e.Box->Invalidations.size(), 1u);
    shape->Invalidate();
    EXPECT_EQ(e.Box->Invalidations.size(), 2u) << "no longer deferred";
}

TEST(ControlTree, ShapeFillsItsSourceRectWithItsColourAndAlpha) {
    TAttachedEngine e(10, 10);
    e.Buffer().Clear(Color32(0, 0, 200));
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(10, 10);
    auto* shape = TQXGUIObject::Create<TQXGUIShapeControl>(ws.get());
    shape->SetPosition(1, 1);
    shape->SetSize(6, 6);
    shape->BackgroundColor = Color32(255, 0, 0, 64);
    EXPECT_EQ(shape->SourceRect(), (TRect{1, 1, 7, 7}));
    ws->PaintAll();
    // The corner is on the frame line, which is drawn opaque although the box's colour has alpha
    // 64; the inside at 3,3 is blended with the blue beneath.
    EXPECT_EQ(e.Buffer().Pixel(1, 1), Color32(255, 0, 0));
    EXPECT_EQ(e.Buffer().Pixel(3, 3), BlendReg(Color32(255, 0, 0, 64), Color32(0, 0, 200)));
    // The rectangle runs from 1 to 7 and painting leaves out the right and bottom edges, unlike
    // the hit test, which includes them.
    EXPECT_EQ(e.Buffer().Pixel(7, 7), Color32(0, 0, 200));
}

TEST(ControlTree, ButtonAndFormTextPlacement) {
    TAttachedEngine e(400, 300);
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(400, 300);
    auto* form = TQXGUIObject::Create<TQXGUIForm>(ws.get());
    form->SetPosition(20, 30);
    form->SetCaption("Preview");
    auto* button = TQXGUIObject::Create<TQXGUIButton>(form);
    button->SetPosition(10, 50);
    button->SetCaption("OK");
    e.Text.Calls.clear();
    ws->PaintAll();
    std::vector<std::string> calls;
    // Turns each recorded text call into one string, text@x,y#colour, so that order, place and
    // colour are compared together.
    for (const auto& c : e.Text.Calls)
        calls.push_back(c.Text + "@" + std::to_string(c.X) + "," + std::to_string(c.Y) + "#" +
                        std::to_string(c.Font.Color));
    // The button lies at (30, 80) on the screen; "OK" is 12 wide.
    const std::vector<std::string> expected = {"Preview@35,38#0", "Preview@34,37#16777215",
                                               "OK@" + std::to_string(30 + (64 - 12) / 2 + 1) + ",87#0"};
    // The form's caption is drawn twice: first in colour 0 one pixel lower and to the right, then
    // in white over it. The button's text is drawn once, centred in its 64 width: 30 + 26 + 1 =
    // 57.
    EXPECT_EQ(calls, expected);
}

TEST(ControlTree, FormAndCloseButtonAreDrawnFromTheGlobalSkin) {
    // This skin is global and shared with the other tests, so whatever is added here has to be
    // taken out again.
    TQXThemeBitmapCollection& themes = GamesSkin().Themes;
    TQXThemeBitmapItem& top = themes.Add();
    top.SkinName = "window_top";
    top.Left = 48;
    top.Right = 23;
    top.Bottom = 28;
    top.Width = 97;
    top.Height = 56;
    top.Bitmap.SetSize(97, 56);
    top.Bitmap.Clear(Color32(100, 0, 0));
    TQXThemeBitmapItem& buttons = themes.Add();
    buttons.SkinName = "window_buttons";
    buttons.SplitType = 5;
    buttons.Width = 19;
    buttons.Height = 20;
    buttons.Bitmap.SetSize(109, 106);
    buttons.Bitmap.Clear(Color32(0, 100, 0));

    TAttachedEngine e(400, 300);
    e.Buffer().Clear(Color32(1, 1, 1));
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(400, 300);
    auto* form = TQXGUIObject::Create<TQXGUIForm>(ws.get());
    form->SetPosition(10, 10);
    ws->PaintAll();
    // Emptied as soon as painting is done; the checks below need just the pixels in the buffer.
    themes.Clear();
    // The mask drops the alpha byte so that the colours alone are compared.
    EXPECT_EQ(e.Buffer().Pixel(10, 10) & 0xFFFFFF, Color32(100, 0, 0) & 0xFFFFFF);
    // The last pixel of the top strip: 10 + 300 - 1 across and 10 + 28 - 1 down. The row below it,
    // at y 38, already shows the untouched background.
    EXPECT_EQ(e.Buffer().Pixel(309, 37) & 0xFFFFFF, Color32(100, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(e.Buffer().Pixel(10, 38), Color32(1, 1, 1)) << "no left column in this skin";
    EXPECT_EQ(e.Buffer().Pixel(10 + 273, 14) & 0xFFFFFF, Color32(0, 100, 0) & 0xFFFFFF);
    // The far corner of the 19 x 19 close button, whose own corner is at 10 + 273 and 10 + 4.
    EXPECT_EQ(e.Buffer().Pixel(10 + 273 + 18, 14 + 18) & 0xFFFFFF, Color32(0, 100, 0) & 0xFFFFFF);
    EXPECT_EQ(e.Buffer().Pixel(10 + 273 + 19, 40), Color32(1, 1, 1));
}

// ------------------------------------------------------------ images

TEST(ControlTree, ImageSourceRectAndStretchedCopy) {
    TAttachedEngine e(10, 10);
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    ws->SetSize(10, 10);
    auto* image = TQXGUIObject::Create<TQXGUIImage>(ws.get());
    image->SetSize(4, 4);
    image->Image.SetSize(2, 2);
    image->Image.Clear(Color32(10, 20, 30));
    // The source follows the control's size of 4 x 4 until the whole bitmap is asked for; then it
    // is the bitmap's own 2 x 2.
    EXPECT_EQ(image->SourceRect(), (TRect{0, 0, 4, 4}));
    image->SetWholeBitmap(true);
    EXPECT_EQ(image->SourceRect(), (TRect{0, 0, 2, 2}));
    image->SetStretched(true);
    // The stretched copy has the size of the control, not that of the picture.
    EXPECT_EQ(image->StretchedImage.Width(), 4);
    EXPECT_EQ(image->StretchedImage.Height(), 4);
    EXPECT_EQ(image->StretchedImage.DrawMode, TDrawMode::dmBlend);
    image->SetOpacity(128);
    // The opacity has to reach both bitmaps, since either one may be the one that is drawn.
    EXPECT_EQ(image->Image.MasterAlpha, 128);
    EXPECT_EQ(image->StretchedImage.MasterAlpha, 128);
}

// Adds a frame filled with one colour and returns the stored item, so that a caller can still
// change single pixels of it.
TQXCustomBitmapItem& AddFrame(TQXGUIAnimatedImage& image, int delay, TColor32 colour, int w, int h, int x = 0,
                              int y = 0) {
    TQXCustomBitmapItem& item = image.Frames.Items().Add();
    item.Delay = delay;
    item.Bitmap.SetSize(w, h);
    item.Bitmap.Clear(colour);
    item.OffsetLeft = x;
    item.OffsetTop = y;
    return item;
}

TEST(ControlTree, AnimatedImageStepsThroughFramesByTheirDelays) {
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    auto* anim = TQXGUIObject::Create<TQXGUIAnimatedImage>(ws.get());
    anim->Frames.SetLogicalSize(4, 4);
    // Red is in the low byte of this colour value, which is why the cleared pixel is expected to
    // be 255, 0, 0 further down.
    anim->Frames.SetBackgroundColor(0x0000FF);
    const TColor32 c0 = Color32(0, 100, 0), c1 = Color32(0, 0, 100);
    // The pointer is kept while a second frame is added, so the test relies on items staying where
    // they are.
    const TQXCustomBitmapItem* f0 = &AddFrame(*anim, 2, c0, 2, 2);
    const TQXCustomBitmapItem* f1 = &AddFrame(*anim, 3, c1, 2, 2, 2, 2);

    // The delays add up to 5, and the tick runs from 0 to 5 before it wraps. Ticks 1 and 2 belong
    // to the first frame, 3 to 5 to the second, and at 0 the second is still showing.
    struct {
        int tick;
        const TQXCustomBitmapItem* frame;
    } steps[] = {{1, f0}, {2, f0}, {3, f1}, {4, f1}, {5, f1}, {0, f1}, {1, f0}};
    for (const auto& s : steps) {
        anim->NextFrame();
        EXPECT_EQ(anim->Tick(), s.tick);
        EXPECT_EQ(anim->CurrentFrame(), s.frame) << "tick " << s.tick;
    }
    // Back at the start of the cycle: the frame was cleared to the opaque
    // background colour, then frame 0 drawn at its offset.
    EXPECT_EQ(anim->FrameBitmap.Pixel(0, 0), c0);
    EXPECT_EQ(anim->FrameBitmap.Pixel(3, 3), Color32(255, 0, 0));

    // A disabled image ignores the step, so the tick stays where it was.
    anim->SetEnabled(false);
    anim->NextFrame();
    EXPECT_EQ(anim->Tick(), 1);
}

TEST(ControlTree, AnimatedImageWithOneFrameDrawsItOnceOnTransparent) {
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    auto* anim = TQXGUIObject::Create<TQXGUIAnimatedImage>(ws.get());
    anim->NextFrame();
    EXPECT_EQ(anim->Tick(), 0) << "no frames, no step";
    anim->Frames.SetLogicalSize(3, 3);
    AddFrame(*anim, 100, Color32(5, 6, 7), 2, 2);
    anim->NextFrame();
    anim->NextFrame();
    // Two calls but one step: a single frame is drawn once and the tick then rests at 1. The part
    // it does not cover stays 0, not the background colour used with several frames.
    EXPECT_EQ(anim->Tick(), 1);
    EXPECT_EQ(anim->FrameBitmap.Pixel(1, 1), Color32(5, 6, 7));
    EXPECT_EQ(anim->FrameBitmap.Pixel(2, 2), 0u);

    // another picture put in its place (a background chosen) is drawn once
    // more, though the first was drawn already
    anim->Frames.Items().Clear();
    AddFrame(*anim, 100, Color32(9, 8, 7), 3, 3);
    // Tells the image that its frames were replaced, so that the next step draws the new picture.
    anim->FramesChanged();
    anim->NextFrame();
    EXPECT_EQ(anim->FrameBitmap.Pixel(2, 2), Color32(9, 8, 7));
}

TEST(ControlTree, AnimatedImageLayouts) {
    const TColor32 grey = Color32(127, 127, 127);
    const TColor32 a = Color32(10, 0, 0), b = Color32(0, 10, 0);
    // The image is 5 x 4 and the frame 2 x 1. Centred, it starts at (5 - 2) / 2 = 1 and (4 - 1) /
    // 2 = 1; tiled, even columns show the first colour and odd ones the second. Grey marks what no
    // frame covers.
    struct {
        uint8_t layout;
        std::vector<std::pair<TPoint, TColor32>> expect;
    } cases[] = {
        {alTopLeft, {{{0, 0}, a}, {{1, 0}, b}, {{2, 0}, grey}, {{4, 3}, grey}}},
        {alCentered, {{{0, 0}, grey}, {{1, 1}, a}, {{2, 1}, b}, {{3, 1}, grey}}},
        {alTiled, {{{0, 0}, a}, {{1, 0}, b}, {{2, 0}, a}, {{3, 3}, b}, {{4, 3}, a}}},
    };
    for (const auto& c : cases) {
        // A new tree for each layout, so that no frame or tick carries over from the case before.
        TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
        auto* anim = TQXGUIObject::Create<TQXGUIAnimatedImage>(ws.get());
        anim->SetSize(5, 4);
        anim->SetLayout(c.layout);
        anim->Frames.SetLogicalSize(2, 1);
        TQXCustomBitmapItem& frame = AddFrame(*anim, 100, a, 2, 1);
        frame.Bitmap.SetPixel(1, 0, b);
        anim->Compose();
        EXPECT_TRUE(anim->Image.Empty() || anim->Image.Pixel(0, 0) == 0) << "nothing before a frame exists";
        anim->NextFrame();
        anim->Compose();
        for (const auto& [p, colour] : c.expect)
            EXPECT_EQ(anim->Image.Pixel(p.X, p.Y), colour)
                << "layout " << int(c.layout) << " at " << p.X << "," << p.Y;
    }

    // Stretched: the frame covers all of the image, its left part on the
    // left.
    TQXGUIPtr<TQXGUIWorkspace> ws = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    auto* anim = TQXGUIObject::Create<TQXGUIAnimatedImage>(ws.get());
    anim->SetSize(5, 4);
    anim->SetLayout(alStretched);
    anim->Frames.SetLogicalSize(2, 1);
    // Left pixel red, right pixel green, so that the direction of the stretch can be seen.
    AddFrame(*anim, 100, Color32(120, 0, 0), 2, 1).Bitmap.SetPixel(1, 0, Color32(0, 120, 0));
    anim->NextFrame();
    anim->Compose();
    for (int y = 0; y < 4; ++y) {
        // Stretching may mix the two colours, so the outer columns are compared by which colour is
        // stronger and not by exact value.
        EXPECT_GT(RedComponent(anim->Image.Pixel(0, y)), GreenComponent(anim->Image.Pixel(0, y)));
        EXPECT_GT(GreenComponent(anim->Image.Pixel(4, y)), RedComponent(anim->Image.Pixel(4, y)));
        for (int x = 0; x < 5; ++x)
            EXPECT_NE(anim->Image.Pixel(x, y), Color32(127, 127, 127));
    }
}

} // namespace
