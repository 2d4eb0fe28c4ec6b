// Services the lower layers ask of the platform: running code on the main
// thread, window timers, message boxes and the clock. The shell installs Qt
// implementations at start-up; tests install fakes; without either, plain
// C++ defaults work headless (message boxes go to stderr).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// ---------------------------------------------------------------- main thread

class IMainThread {
public:
    virtual ~IMainThread() = default;

    virtual bool IsMainThread() const = 0;
    // Runs call on the main thread and returns once it has run; an exception
    // escaping call is rethrown here. On the main thread itself call runs at once.
    virtual void RunAndWait(std::function<void()> call) = 0;
    // Queues call for the main thread and returns at once.
    virtual void Post(std::function<void()> call) = 0;
    // Main thread only: keeps running posted calls until done() holds. Used
    // while joining a worker that may be handing a call over, so the join
    // cannot deadlock. done() is checked after every call and at least every
    // millisecond. Errors of the calls are reported (ShowUnhandledException),
    // not thrown.
    virtual void ServeUntil(const std::function<bool()>& done) = 0;
};

// A thread-safe queue of calls for one thread (the thread that made it, or
// the one given to BindToCurrentThread). Whoever runs that thread's loop calls
// RunPending; Wake is called after every post so an event loop can schedule
// that (the Qt shell overrides it). Used as is, it is the headless default.
class TMainThreadQueue : public IMainThread {
public:
    TMainThreadQueue();
    ~TMainThreadQueue() override;

    bool IsMainThread() const override;
    void RunAndWait(std::function<void()> call) override;
    void Post(std::function<void()> call) override;
    void ServeUntil(const std::function<bool()>& done) override;

    // Runs every call queued so far (and those they queue); returns how many ran.
    int RunPending();
    // Waits up to timeoutMs for a call to be queued, then runs what is there.
    int WaitAndRunPending(int timeoutMs);
    bool HasPending() const;
    void BindToCurrentThread();

protected:
    // Called with the queue locked after every post: it may only schedule a
    // later RunPending (an event-loop post), never run calls itself.
    virtual void Wake() {}

private:
    std::thread::id FThreadId;
    mutable std::mutex FMutex;
    std::condition_variable FPosted;
    std::deque<std::function<void()>> FQueue;
};

// ---------------------------------------------------------------- window timers

// A message-driven timer whose OnTimer runs on the main thread. A new timer
// is disabled with an interval of 1000 ms; an interval of 0 never fires;
// changing the interval or switching it on starts a fresh period. Ticks are
// not queued up: a slow main thread gets fewer of them.
class IWindowTimer {
public:
    virtual ~IWindowTimer() = default;

    virtual void SetInterval(uint32_t ms) = 0;
    virtual uint32_t Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;

    std::function<void()> OnTimer;
};

class IWindowTimerFactory {
public:
    virtual ~IWindowTimerFactory() = default;
    virtual std::unique_ptr<IWindowTimer> CreateWindowTimer() = 0;
};

// ---------------------------------------------------------------- message boxes

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };
// Values as the platform's modal results, so they can be stored as numbers.
enum class TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a modal box and returns the button chosen.
    virtual TModalResult Show(TMsgDlgType type, const std::string& caption, const std::string& text,
                              TMsgDlgButtons buttons) = 0;

    TModalResult Error(const std::string& caption, const std::string& text) {
        return Show(TMsgDlgType::mtError, caption, text, TMsgDlgButtons::mbOK);
    }
    TModalResult Warning(const std::string& caption, const std::string& text) {
        return Show(TMsgDlgType::mtWarning, caption, text, TMsgDlgButtons::mbOK);
    }
    TModalResult Information(const std::string& caption, const std::string& text) {
        return Show(TMsgDlgType::mtInformation, caption, text, TMsgDlgButtons::mbOK);
    }
    // Yes and No; true for Yes.
    bool Confirm(const std::string& caption, const std::string& text) {
        return Show(TMsgDlgType::mtConfirmation, caption, text, TMsgDlgButtons::mbYesNo) ==
               TModalResult::mrYes;
    }
};

// ---------------------------------------------------------------- clock

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds of a monotonic clock.
    virtual int64_t NowMs() = 0;
    // A fresh seed for the random generator, different on every call.
    virtual uint64_t Seed() = 0;
};

// ---------------------------------------------------------------- accessor

// What a shell or test installs; null members keep the defaults. The
// services are not owned and must outlive their use.
struct TServiceSet {
    IMainThread* MainThread = nullptr;
    IWindowTimerFactory* WindowTimers = nullptr;
    IMessageBoxes* MessageBoxes = nullptr;
    IClock* Clock = nullptr;
};

class TServices {
public:
    IMainThread& MainThread() const;
    IWindowTimerFactory& WindowTimers() const;
    IMessageBoxes& MessageBoxes() const;
    IClock& Clock() const;
};

// The installed services (defaults where none are installed).
TServices& Services();
// Installs set (on the main thread, while no worker uses the services) and
// returns what was installed before, for restoring.
TServiceSet SetServices(const TServiceSet& set);
// The default implementations, whatever is installed.
TServiceSet DefaultServices();

// Installs a set for the lifetime of a scope and restores the previous one.
class TScopedServices {
public:
    explicit TScopedServices(const TServiceSet& set) : FPrevious(SetServices(set)) {}
    ~TScopedServices() { SetServices(FPrevious); }
    TScopedServices(const TScopedServices&) = delete;
    TScopedServices& operator=(const TScopedServices&) = delete;

private:
    TServiceSet FPrevious;
};

// The default error report for an exception nobody handled (a tick handler's,
// say): an error box with the exception's message.
void ShowUnhandledException(std::exception_ptr error);
