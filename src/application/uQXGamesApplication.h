// The host of a drawn game screen: it takes over the mouse and key events of
// one window control (the client area, the paint box the graphic engine
// shows), routes them into the drawn control tree, answers the notification
// table of the game's parts, owns the game's sound events and reports the
// progress of long operations to its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/uQXAppControlItems.h"
#include "application/uQXApplicationClient.h"
#include "gui/uQXGUIWorkspace.h"
#include "platform/GuiServices.h"
#include "sound/uQXSoundEngine.h"

// The message sent before a mouse move is routed, with X and Y.
constexpr int32_t QXM_MOUSEMOVE = 512;

// Progress kinds.
enum : uint8_t { pkBegin = 0, pkStep = 1, pkEnd = 2 };

using TQXProgressEvent = std::function<void(TObject* Sender, uint8_t Kind, const std::string& Message,
                                            const std::vector<TQXVariant>& Args, int32_t Position)>;

class TQXCustomGamesApplication : public TQXCustomApplicationClient {
public:
    ~TQXCustomGamesApplication() override;

    // The control whose input is taken over (not owned). Its saved handlers
    // still run after the routed event; a replaced control, or nullptr,
    // gets its own handlers back. It must outlive the application or be
    // released with SetClientArea(nullptr) first.
    IPaintBox* ClientArea() const { return FClientArea; }
    void SetClientArea(IPaintBox* Control);
    // The handlers found on the client area when it was attached.
    const TControlEvents& SavedEvents() const { return FSaved; }

    TObject* MainWindow() const { return FMainWindow; }
    // Also the parent window of the sound players.
    void SetMainWindow(TObject* Window);

    TQXAppControlItems* ControlItems() const { return FControlItems; }
    TQXSoundEventCollection* SoundEvents() const { return FSoundEvents.get(); }
    TQXGUIWorkspace* Workspace() const { return FWorkspace.get(); }
    bool SoundOn() const { return FSoundOn; }
    int32_t MusicEvent() const { return FMusicEvent; }
    void SetMusicEvent(int32_t Event) { FMusicEvent = Event; }

    // The first sound added for an event stays.
    void AddSound(int32_t Event, TStream& Data, TQXSoundFormat Format);
    // Mode -1 loops, 1 plays once.
    void PlaySound(int32_t Event, int32_t Mode);
    void ClearSounds();
    void StopAllSounds();
    // On: paused sounds resume and the music plays again when it is not
    // playing; off: every sound stops.
    void SetSoundOn(bool On);

    void AfterCreate() override;
    void BeforeDestroy() override;
    void HandleNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) override;
    void PrepareGame() override;
    void StartGame() override;
    void ResumeGame() override;
    void StopGame() override;
    void ResetGame() override;

    virtual void ProgressBegin(const std::string& Message);
    virtual void ProgressStep(const std::string& Message, int32_t Percent);
    virtual void ProgressEnd(const std::string& Message);
    // The wheel and a pinch over the client area (client coordinates); the
    // game that zooms takes them, others leave them.
    virtual void MouseWheel(TShiftState Shift, int X, int Y, int Delta);
    virtual void ZoomGesture(int X, int Y, double Factor);
    // A scroll bar of the client area moved by the user.
    virtual void Scroll(bool Vertical, int Position);

    TQXProgressEvent OnProgress;
    // Notification (1024, 16): the main window is asked to close.
    TNotifyEvent OnCloseRequest;

protected:
    TQXCustomGamesApplication() = default;

    // The screen, made by the subclass.
    TQXGUIPtr<TQXGUIWorkspace> FWorkspace;

private:
    void Attach(IPaintBox& Control);
    void Detach();

    void HookMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void HookMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void HookMouseMove(TShiftState Shift, int X, int Y);
    void HookKeyPress(char& Key);
    void HookKeyDown(uint16_t& Key, TShiftState Shift);
    void HookMouseEnter();
    void HookMouseLeave();

    IPaintBox* FClientArea = nullptr;
    TControlEvents FSaved;
    TObject* FMainWindow = nullptr;
    TQXAppControlItems* FControlItems = nullptr; // owned as a component
    std::unique_ptr<TQXSoundEventCollection> FSoundEvents;
    bool FSoundOn = true;
    int32_t FMusicEvent = -1;
};

// Platform shift state to the shift bits of routed events.
int32_t RoutedShift(TShiftState Shift);
// Left is 1, any other button 2.
int32_t RoutedButton(TMouseButton Button);
