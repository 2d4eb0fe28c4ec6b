// The root of the game applications: a project reference, a game state
// (stopped, running, paused), a 10 ms tick with its counter, the single
// notification entry point the game's parts talk through, and a fatal-error
// report.
//
// Applications are made with Create<T>() and held in a TQXApplicationPtr:
// AfterCreate must run once the whole object exists, and BeforeDestroy while
// it still does, which constructors and destructors cannot do for a
// subclass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/uQXComponent.h"
#include "framework/uQXProject.h"
#include "gui/uQXGUIControl.h"
#include "platform/Services.h"

// Game states; the layer items of the control tree share them.
enum : uint8_t { gsStopped = 0, gsRunning = 1, gsPaused = 2 };

class TQXCustomApplicationClient;

struct TQXApplicationDeleter {
    void operator()(TQXCustomApplicationClient* Application) const;
};
template <class T> using TQXApplicationPtr = std::unique_ptr<T, TQXApplicationDeleter>;

class TQXCustomApplicationClient : public TQXComponent, public TQXNotificationReceiver {
public:
    static constexpr uint32_t kTickInterval = 10; // ms

    // Makes a T and runs its AfterCreate.
    template <class T, class... Args> static TQXApplicationPtr<T> Create(Args&&... args) {
        TQXApplicationPtr<T> app(new T(std::forward<Args>(args)...));
        static_cast<TQXCustomApplicationClient*>(app.get())->AfterCreate();
        return app;
    }

    ~TQXCustomApplicationClient() override;

    TQXCustomProject* Project() const { return FProject; }
    IWindowTimer& Timer() const { return *FTimer; }
    uint32_t TickCount() const { return FTickCount; }
    int32_t ErrorCode() const { return FErrorCode; }
    uint8_t State() const { return FState; }

    // Virtual operations, in slot order.
    virtual void SetProject(TQXCustomProject* Project);
    virtual void AfterCreate() = 0;
    virtual void BeforeDestroy() = 0;
    virtual void Tick(TObject* Sender);
    // Shows an error box and ends the application (through OnTerminate).
    virtual void ShowError(int32_t Code, const std::string& Text1, const std::string& Text2);
    virtual void HandleNotification(int32_t Msg, int32_t& Value1, int32_t& Value2);
    virtual void PrepareGame();
    virtual void StartGame();
    virtual void PauseGame();
    virtual void ResumeGame();
    virtual void StopGame();
    virtual void ResetGame();
    // HandleNotification; a handler that set ErrorCode ends in ShowError.
    void SendNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) override;

    // Ends the application after a fatal error; the shell quits its event
    // loop here. Without one the process exits with status 1.
    TNotifyEvent OnTerminate;

protected:
    TQXCustomApplicationClient();

    // Changes State and tells HandleNotification (1024, state) when it changed.
    void SetState(uint8_t S);
    void SetErrorCode(int32_t Code) { FErrorCode = Code; }
    void SetTickCount(uint32_t Count) { FTickCount = Count; }
    bool SetObjectProperty(const std::string& name, TComponent* value) override;

private:
    friend struct TQXApplicationDeleter;

    TQXCustomProject* FProject = nullptr;
    std::unique_ptr<IWindowTimer> FTimer;
    uint32_t FTickCount = 0;
    int32_t FErrorCode = 0;
    uint8_t FState = gsStopped;
    bool FDestroying = false;
};
