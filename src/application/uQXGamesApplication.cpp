/*
 * Sits between a paint box and a drawn control tree. Attach swaps the control's event handlers for
 * hooks that route input into FWorkspace, and Detach puts the old handlers back. State changes and
 * requests from the game's parts meet in HandleNotification, which turns them into sounds, a
 * cursor change or a close request. AfterCreate makes the control items and the sound collection,
 * so it must have run before PrepareGame, which also needs a client area.
 */
#include "application/uQXGamesApplication.h"

#include <cstdint>
#include <stdexcept>

#include "gui/uQXAppControlLayer.h"

// Bits without a routed counterpart are dropped: ssShift together with ssLeft gives gssShift
// alone. The pressed button travels separately, see RoutedButton.
int32_t RoutedShift(TShiftState Shift) {
    int32_t bits = 0;
    if (Shift & ssShift) bits |= gssShift;
    if (Shift & ssCtrl) bits |= gssCtrl;
    if (Shift & ssAlt) bits |= gssAlt;
    return bits;
}

int32_t RoutedButton(TMouseButton Button) {
    return Button == TMouseButton::mbLeft ? gmbLeft : gmbOther;
}

TQXCustomGamesApplication::~TQXCustomGamesApplication() {
    Detach();
}

// ---------------------------------------------------------------- client area

void TQXCustomGamesApplication::SetClientArea(IPaintBox* Control) {
    if (Control == FClientArea) return;
    // The old control must be released before the new one is attached, because FSaved holds the
    // handlers of one control only. Passing nullptr ends after this step and fires no property
    // change.
    Detach();
    if (!Control) return;
    Attach(*Control);
    DoPropertyChanged("ClientArea", int64_t(reinterpret_cast<intptr_t>(Control)));
}

// Expects that nothing is attached. Attaching twice to the same control would save these hooks as
// its own handlers, and each hook would then call itself without end.
void TQXCustomGamesApplication::Attach(IPaintBox& Control) {
    FClientArea = &Control;
    TControlEvents& e = Control.Events();
    FSaved.OnMouseDown = e.OnMouseDown;
    FSaved.OnMouseUp = e.OnMouseUp;
    FSaved.OnMouseMove = e.OnMouseMove;
    FSaved.OnKeyPress = e.OnKeyPress;
    FSaved.OnKeyDown = e.OnKeyDown;
    FSaved.OnMouseEnter = e.OnMouseEnter;
    FSaved.OnMouseLeave = e.OnMouseLeave;
    FSaved.OnMouseWheel = e.OnMouseWheel;
    FSaved.OnZoomGesture = e.OnZoomGesture;
    FSaved.OnScroll = e.OnScroll;
    e.OnMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) { HookMouseDown(B, S, X, Y); };
    e.OnMouseUp = [this](TMouseButton B, TShiftState S, int X, int Y) { HookMouseUp(B, S, X, Y); };
    e.OnMouseMove = [this](TShiftState S, int X, int Y) { HookMouseMove(S, X, Y); };
    e.OnKeyPress = [this](char& Key) { HookKeyPress(Key); };
    e.OnKeyDown = [this](uint16_t& Key, TShiftState S) { HookKeyDown(Key, S); };
    e.OnMouseEnter = [this] { HookMouseEnter(); };
    e.OnMouseLeave = [this] { HookMouseLeave(); };
    e.OnMouseWheel = [this](TShiftState S, int X, int Y, int Delta) {
        // Copied first for the same reason as in the Hook methods: MouseWheel is virtual, and an
        // override may change the client area and with it FSaved.
        auto saved = FSaved.OnMouseWheel;
        MouseWheel(S, X, Y, Delta);
        if (saved) saved(S, X, Y, Delta);
    };
    e.OnZoomGesture = [this](int X, int Y, double Factor) {
        auto saved = FSaved.OnZoomGesture;
        ZoomGesture(X, Y, Factor);
        if (saved) saved(X, Y, Factor);
    };
    e.OnScroll = [this](bool Vertical, int Position) {
        auto saved = FSaved.OnScroll;
        Scroll(Vertical, Position);
        if (saved) saved(Vertical, Position);
    };
}

// Does nothing without a client area, so BeforeDestroy and the destructor can both call it.
// Handlers that someone else put on the control after Attach are overwritten here.
void TQXCustomGamesApplication::Detach() {
    if (!FClientArea) return;
    TControlEvents& e = FClientArea->Events();
    e.OnMouseDown = std::move(FSaved.OnMouseDown);
    e.OnMouseUp = std::move(FSaved.OnMouseUp);
    e.OnMouseMove = std::move(FSaved.OnMouseMove);
    e.OnKeyPress = std::move(FSaved.OnKeyPress);
    e.OnKeyDown = std::move(FSaved.OnKeyDown);
    e.OnMouseEnter = std::move(FSaved.OnMouseEnter);
    e.OnMouseLeave = std::move(FSaved.OnMouseLeave);
    e.OnMouseWheel = std::move(FSaved.OnMouseWheel);
    e.OnZoomGesture = std::move(FSaved.OnZoomGesture);
    e.OnScroll = std::move(FSaved.OnScroll);
    // A moved-from std::function has no specified content, so the slots are emptied explicitly.
    FSaved = TControlEvents{};
    FClientArea = nullptr;
}

// The saved handlers are called through copies: a routed event may replace
// the client area (and so the saved slots) while it runs.

void TQXCustomGamesApplication::HookMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    auto saved = FSaved.OnMouseDown;
    if (FWorkspace)
        FWorkspace->DispatchMouse(TPoint{X, Y}, gmkPress, RoutedShift(Shift), RoutedButton(Button));
    if (saved) saved(Button, Shift, X, Y);
}

void TQXCustomGamesApplication::HookMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    auto saved = FSaved.OnMouseUp;
    if (FWorkspace)
        FWorkspace->DispatchMouse(TPoint{X, Y}, gmkRelease, RoutedShift(Shift), RoutedButton(Button));
    if (saved) saved(Button, Shift, X, Y);
}

// Handlers see the move first and can hold it back by changing x. If a move to (40, 25) comes back
// as (-1, 25), nothing is dispatched; if it comes back as (40, 30), the tree gets the move at y
// 30. The saved handler is given the original X and Y in either case.
void TQXCustomGamesApplication::HookMouseMove(TShiftState Shift, int X, int Y) {
    auto saved = FSaved.OnMouseMove;
    if (FWorkspace) {
        int32_t x = X, y = Y;
        HandleNotification(QXM_MOUSEMOVE, x, y);
        // FWorkspace is tested again because the notification may have released it.
        if (x == X && FWorkspace) {
            // A move has no button of its own, so it is read from the shift state. Left wins when
            // both buttons are held, and 0 means neither of the two is down.
            const int32_t button = (Shift & ssLeft) ? gmbLeft : (Shift & ssRight) ? gmbOther : 0;
            FWorkspace->DispatchMouse(TPoint{x, y}, gmkMove, RoutedShift(Shift), button);
        }
    }
    if (saved) saved(Shift, X, Y);
}

void TQXCustomGamesApplication::HookKeyPress(char& Key) {
    auto saved = FSaved.OnKeyPress;
    if (FWorkspace) {
        FControlItems->KeyPress(Key);
        // The control items see the key first and receive it by reference, so the tree gets the
        // key as they left it. The cast through uint8_t keeps codes above 127 positive where char
        // is signed: byte 0xE9 arrives as 233, not -23.
        if (FWorkspace) FWorkspace->DispatchKey(int32_t(uint8_t(Key)), gkkChar, 0);
    }
    if (saved) saved(Key);
}

void TQXCustomGamesApplication::HookKeyDown(uint16_t& Key, TShiftState Shift) {
    auto saved = FSaved.OnKeyDown;
    if (FWorkspace) FWorkspace->DispatchKey(Key, gkkKeyDown, RoutedShift(Shift));
    if (saved) saved(Key, Shift);
}

void TQXCustomGamesApplication::MouseWheel(TShiftState, int, int, int) {}
void TQXCustomGamesApplication::ZoomGesture(int, int, double) {}
void TQXCustomGamesApplication::Scroll(bool, int) {}

void TQXCustomGamesApplication::HookMouseEnter() {
    // The platform event brings no position, so a point outside the client area is passed.
    if (FWorkspace) FWorkspace->DispatchMouse(TPoint{-1, -1}, gmkEnter, 0, 0);
}

void TQXCustomGamesApplication::HookMouseLeave() {
    if (FWorkspace) FWorkspace->DispatchMouse(TPoint{-1, -1}, gmkLeave, 0, 0);
}

// ---------------------------------------------------------------- sounds

void TQXCustomGamesApplication::SetMainWindow(TObject* Window) {
    FMainWindow = Window;
    if (FSoundEvents) FSoundEvents->SetOwnerControl(Window);
}

void TQXCustomGamesApplication::AddSound(int32_t Event, TStream& Data, TQXSoundFormat Format) {
    if (FSoundEvents) FSoundEvents->AddSound(uint16_t(Event), Data, Format);
}

void TQXCustomGamesApplication::PlaySound(int32_t Event, int32_t Mode) {
    if (FSoundEvents) FSoundEvents->Play(Event, Mode);
}

void TQXCustomGamesApplication::ClearSounds() {
    if (FSoundEvents) FSoundEvents->Clear();
}

void TQXCustomGamesApplication::StopAllSounds() {
    if (FSoundEvents) FSoundEvents->StopAll();
}

void TQXCustomGamesApplication::SetSoundOn(bool On) {
    // The choice is kept even before AfterCreate has made the collection, and ResumeGame and the
    // pause notification read it later.
    FSoundOn = On;
    if (!FSoundEvents) return;
    // Enabling comes before resuming and before the music is started again.
    FSoundEvents->SetEnabled(On);
    if (On) {
        FSoundEvents->ResumeAll();
        // -1 names no sound (the collection would read it as "the last one").
        if (FMusicEvent >= 0) {
            TQXSoundEventItem* music = FSoundEvents->FindSound(FMusicEvent);
            if (music && !music->Playing()) PlaySound(FMusicEvent, -1);
        }
    } else {
        FSoundEvents->StopAll();
    }
}

// ---------------------------------------------------------------- lifecycle

void TQXCustomGamesApplication::AfterCreate() {
    FControlItems = CreateComponent<TQXAppControlItems>(*this);
    FSoundEvents = std::make_unique<TQXSoundEventCollection>();
    // Picks up a main window set before the collection existed; later changes are passed on by
    // SetMainWindow.
    FSoundEvents->SetOwnerControl(FMainWindow);
}

void TQXCustomGamesApplication::BeforeDestroy() {
    // The collection may still be missing when AfterCreate failed or an override threw before
    // calling it.
    if (FSoundEvents) FSoundEvents->Clear();
    Detach();
}

void TQXCustomGamesApplication::HandleNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) {
    // The inherited call clears the error code, so it has to stay ahead of anything that could set
    // one. SetState also ends up here, with the new state in Value1.
    TQXCustomApplicationClient::HandleNotification(Msg, Value1, Value2);
    if (Msg != QXM_NOTIFY) return;
    switch (Value1) {
    case qxnStopped:
        StopAllSounds();
        break;
    case qxnRunning:
        PlaySound(1, -1);
        break;
    case qxnPaused:
        if (!FSoundEvents) break;
        // Paused sounds can be picked up again by ResumeGame. With sound off it resumes nothing,
        // so they are stopped instead.
        if (FSoundOn)
            FSoundEvents->PauseAll();
        else
            FSoundEvents->StopAll();
        break;
    case qxnSetCursor:
        if (FClientArea) FClientArea->SetCursor(Value2);
        break;
    case qxnCloseMainWindow:
        if (OnCloseRequest) OnCloseRequest(this);
        break;
    case qxnPlayLooping:
        PlaySound(Value2, -1);
        break;
    case qxnPlayOnce:
        PlaySound(Value2, 1);
        break;
    default:
        break;
    }
}

// Throws without a client area, before any item, layer or sound has been prepared. The workspace
// is optional.
void TQXCustomGamesApplication::PrepareGame() {
    TQXCustomApplicationClient::PrepareGame();
    if (!FClientArea) throw std::runtime_error("ClientArea not defined");
    FControlItems->PrepareAll();
    if (FWorkspace)
        for (int i = 0; i < FWorkspace->ChildCount(); ++i) {
            TQXGUIObject* child = FWorkspace->Child(i);
            // The application is set before Start, so a child that is both a control and a layer
            // can already reach it while starting.
            if (auto* control = GUICast<TQXGUIControl>(child)) control->SetApplication(this);
            if (auto* layer = GUICast<TQXAppControlLayerItem>(child)) layer->Start();
        }
    if (FSoundEvents) FSoundEvents->PrepareAll();
}

void TQXCustomGamesApplication::StartGame() {
    // The timer is enabled and the running state announced before the layers restart, so handlers
    // of that notification see the layers as they were.
    TQXCustomApplicationClient::StartGame();
    if (FClientArea) FClientArea->SetFocus();
    if (FWorkspace)
        for (int i = 0; i < FWorkspace->ChildCount(); ++i)
            if (auto* layer = GUICast<TQXAppControlLayerItem>(FWorkspace->Child(i))) layer->Restart();
}

void TQXCustomGamesApplication::ResumeGame() {
    TQXCustomApplicationClient::ResumeGame();
    if (FSoundOn && FSoundEvents) FSoundEvents->ResumeAll();
}

void TQXCustomGamesApplication::StopGame() {
    TQXCustomApplicationClient::StopGame();
    // SetState sends nothing when the game is already stopped, so the sounds are silenced here
    // whether or not the state changed.
    StopAllSounds();
}

void TQXCustomGamesApplication::ResetGame() {
    // The inherited method calls the virtual StopGame, so the sounds are stopped before they are
    // cleared. Sounds have to be added again before the next game.
    TQXCustomApplicationClient::ResetGame();
    ClearSounds();
    FSoundOn = true;
    if (FSoundEvents) FSoundEvents->SetEnabled(true);
    FMusicEvent = -1;
}

// ---------------------------------------------------------------- progress

void TQXCustomGamesApplication::ProgressBegin(const std::string& Message) {
    if (OnProgress) OnProgress(this, pkBegin, Message, {TQXVariant{}, TQXVariant{}}, 0);
}

// Percent is passed on without clamping; the begin and end reports use fixed positions of 0 and
// 100.
void TQXCustomGamesApplication::ProgressStep(const std::string& Message, int32_t Percent) {
    if (OnProgress) OnProgress(this, pkStep, Message, {TQXVariant{}, TQXVariant{}}, Percent);
}

void TQXCustomGamesApplication::ProgressEnd(const std::string& Message) {
    if (OnProgress) OnProgress(this, pkEnd, Message, {TQXVariant{}, TQXVariant{}}, 100);
}
