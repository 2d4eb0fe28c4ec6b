/*
 * Carries calls from other threads to the main thread and supplies headless defaults for timers,
 * message boxes and the clock. A posted call waits in a mutex-guarded queue until the main thread
 * drains it; a blocking caller sleeps on a small shared state that is released when its queued
 * call is destroyed. The default timer takes the same route: a worker thread measures the interval
 * and posts the tick. The accessors read atomic pointers and fall back to a single set of defaults
 * where a pointer is null.
 */
#include "platform/Services.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

// ---------------------------------------------------------------- TMainThreadQueue

namespace {

// Shared by the waiter in RunAndWait and the queued call, so it lives until both let go. The
// waiter watches Finished rather than Ran, because a dropped call never sets Ran.
struct TWaitState {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    bool Ran = false;
    std::exception_ptr Error;
};

// Marks the wait finished when the last copy of the posted call goes away,
// whether it ran or was dropped with its queue, so no waiter hangs.
struct TDoneGuard {
    std::shared_ptr<TWaitState> State;
    explicit TDoneGuard(std::shared_ptr<TWaitState> state) : State(std::move(state)) {}
    TDoneGuard(const TDoneGuard&) = delete;
    TDoneGuard& operator=(const TDoneGuard&) = delete;
    ~TDoneGuard() {
        std::lock_guard lock(State->Mutex);
        // A call that returned or threw has set Ran by now, so this error is made up just for one
        // destroyed unrun.
        if (!State->Ran && !State->Error)
            State->Error = std::make_exception_ptr(std::runtime_error("Main thread call was dropped"));
        State->Finished = true;
        State->Done.notify_all();
    }
};

} // namespace

TMainThreadQueue::TMainThreadQueue() : FThreadId(std::this_thread::get_id()) {}

// Destroying FQueue destroys the calls left in it, which wakes their waiters with the error set by
// TDoneGuard.
TMainThreadQueue::~TMainThreadQueue() = default;

bool TMainThreadQueue::IsMainThread() const {
    std::lock_guard lock(FMutex);
    return FThreadId == std::this_thread::get_id();
}

void TMainThreadQueue::BindToCurrentThread() {
    std::lock_guard lock(FMutex);
    FThreadId = std::this_thread::get_id();
}

void TMainThreadQueue::Post(std::function<void()> call) {
    // All under the lock, so once a call is seen queued its poster no longer
    // touches the queue.
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(call));
    FPosted.notify_all();
    Wake();
}

bool TMainThreadQueue::HasPending() const {
    std::lock_guard lock(FMutex);
    return !FQueue.empty();
}

void TMainThreadQueue::RunAndWait(std::function<void()> call) {
    // Queueing here would deadlock: the thread would sleep until a queue was drained that it
    // drains itself.
    if (IsMainThread()) {
        call();
        return;
    }
    auto state = std::make_shared<TWaitState>();
    // Held by shared_ptr because std::function needs a copyable callable and TDoneGuard cannot be
    // copied.
    auto guard = std::make_shared<TDoneGuard>(state);
    Post([guard, call = std::move(call)] {
        try {
            call();
        } catch (...) {
            std::lock_guard lock(guard->State->Mutex);
            guard->State->Error = std::current_exception();
        }
        std::lock_guard lock(guard->State->Mutex);
        guard->State->Ran = true;
    });
    // Leaves the queued call as the guard's owner. If this reference were kept, the guard would
    // outlive the wait and Finished would never be set.
    guard.reset();
    std::unique_lock lock(state->Mutex);
    state->Done.wait(lock, [&] { return state->Finished; });
    if (state->Error) std::rethrow_exception(state->Error);
}

int TMainThreadQueue::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(FMutex);
        // Taking the whole queue lets the calls run unlocked, so they may Post themselves. What
        // they post lands in FQueue and waits for the next round.
        batch.swap(FQueue);
    }
    int ran = 0;
    while (!batch.empty()) {
        // Popped before running, so the call (and a waiter's guard) is
        // released as soon as it has run.
        std::function<void()> call = std::move(batch.front());
        batch.pop_front();
        try {
            call();
        } catch (...) {
            // Keep the rest for the next round, in order, and let the loop's
            // owner see the error.
            std::lock_guard lock(FMutex);
            // Goes back to front to keep the order, ahead of calls posted meanwhile. With A, B, C
            // taken, A throwing and D posted by then, C and then B go in front, giving B, C, D. A
            // is not retried.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                FQueue.push_front(std::move(*it));
            throw;
        }
        ++ran;
    }
    return ran;
}

int TMainThreadQueue::WaitAndRunPending(int timeoutMs) {
    {
        std::unique_lock lock(FMutex);
        // The predicate is tested before sleeping, so a call already queued ends the wait at once.
        // The lock must be gone before RunPending, which takes the same mutex.
        FPosted.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                         [&] { return !FQueue.empty(); });
    }
    return RunPending();
}

void TMainThreadQueue::ServeUntil(const std::function<bool()>& done) {
    // Used from destructors: an error of a posted call is reported, not thrown.
    while (!done()) {
        try {
            // The short wait matters because done() can become true without any post to wake the
            // queue.
            WaitAndRunPending(1);
        } catch (...) {
            ShowUnhandledException(std::current_exception());
        }
    }
}

// ---------------------------------------------------------------- default window timer

namespace {

// A worker waits out the interval and posts one tick at a time to the main
// thread; a tick still queued is not doubled, as with message-driven timers.
class TDefaultWindowTimer : public IWindowTimer {
public:
    explicit TDefaultWindowTimer(IMainThread& mainThread)
        : FMainThread(mainThread), FShared(std::make_shared<TShared>()) {}

    ~TDefaultWindowTimer() override {
        // A tick still queued sees this and returns before touching the timer; it holds its own
        // reference to FShared. This relies on the timer being destroyed on the thread that runs
        // the ticks.
        FShared->Alive = false;
        {
            std::lock_guard lock(FShared->Mutex);
            FShared->Stop = true;
        }
        FShared->Changed.notify_all();
        if (FWorker.joinable()) FWorker.join();
    }

    void SetInterval(uint32_t ms) override {
        {
            std::lock_guard lock(FShared->Mutex);
            FShared->Interval = ms;
            // The new number breaks the worker's current wait, so the period restarts even if ms
            // is unchanged.
            ++FShared->Generation;
        }
        FShared->Changed.notify_all();
    }
    uint32_t Interval() const override {
        std::lock_guard lock(FShared->Mutex);
        return FShared->Interval;
    }
    void SetEnabled(bool on) override {
        {
            std::lock_guard lock(FShared->Mutex);
            if (FShared->Enabled == on) return;
            FShared->Enabled = on;
            ++FShared->Generation;
        }
        FShared->Changed.notify_all();
        // The worker starts at the first switch-on and stays until the destructor; while disabled
        // it sleeps on Changed.
        if (on && !FWorker.joinable()) FWorker = std::thread([this] { Execute(); });
    }
    bool Enabled() const override {
        std::lock_guard lock(FShared->Mutex);
        return FShared->Enabled;
    }

private:
    struct TShared {
        mutable std::mutex Mutex;
        std::condition_variable Changed;
        uint32_t Interval = 1000;
        bool Enabled = false;
        bool Stop = false;
        uint64_t Generation = 0;
        std::atomic<bool> TickQueued{false};
        std::atomic<bool> Alive{true};
    };

    void Execute() {
        std::shared_ptr<TShared> s = FShared;
        std::unique_lock lock(s->Mutex);
        while (!s->Stop) {
            if (!s->Enabled || s->Interval == 0) {
                // Needs no predicate: the loop rechecks Stop, Enabled and Interval after any
                // wake-up.
                s->Changed.wait(lock);
                continue;
            }
            const uint64_t generation = s->Generation;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s->Interval);
            // True means stopped or reconfigured, so the loop starts over with a new deadline;
            // false means the interval ran out undisturbed.
            if (s->Changed.wait_until(lock, deadline, [&] { return s->Stop || s->Generation != generation; }))
                continue;
            // The flag is cleared as a tick starts, so at most one more can wait behind a running
            // handler. With a 100 ms interval and a 350 ms handler, the tick at about 100 is
            // queued and those at 200 and 300 are skipped.
            if (s->TickQueued.exchange(true)) continue;
            // The tick and the setters take this mutex too, so it is not held while posting.
            lock.unlock();
            FMainThread.Post([s, this] {
                s->TickQueued = false;
                if (!s->Alive) return;
                bool enabled;
                {
                    std::lock_guard l(s->Mutex);
                    enabled = s->Enabled;
                }
                // The mutex is free again here, so OnTimer may call SetEnabled or SetInterval.
                if (!enabled || !OnTimer) return;
                try {
                    OnTimer();
                } catch (...) {
                    ShowUnhandledException(std::current_exception());
                }
            });
            lock.lock();
        }
    }

    IMainThread& FMainThread;
    std::shared_ptr<TShared> FShared;
    std::thread FWorker;
};

class TDefaultWindowTimerFactory : public IWindowTimerFactory {
public:
    std::unique_ptr<IWindowTimer> CreateWindowTimer() override {
        // The main thread service is looked up at creation; a later SetServices does not redirect
        // existing timers.
        return std::make_unique<TDefaultWindowTimer>(Services().MainThread());
    }
};

// ---------------------------------------------------------------- default message boxes and clock

// Without a user to ask, a question gets the answer that changes nothing.
class TStderrMessageBoxes : public IMessageBoxes {
public:
    TModalResult Show(TMsgDlgType type, const std::string& caption, const std::string& text,
                      TMsgDlgButtons buttons) override {
        // Indexed by TMsgDlgType, so the order must match that enum.
        static const char* const kKinds[] = {"warning", "error", "information", "confirmation"};
        {
            std::lock_guard lock(FMutex);
            std::fprintf(stderr, "[%s] %s: %s\n", kKinds[static_cast<int>(type)], caption.c_str(),
                         text.c_str());
            std::fflush(stderr);
        }
        switch (buttons) {
        case TMsgDlgButtons::mbOK:
            return TModalResult::mrOk;
        case TMsgDlgButtons::mbYesNo:
            return TModalResult::mrNo;
        default:
            return TModalResult::mrCancel;
        }
    }

private:
    std::mutex FMutex;
};

class TSystemClock : public IClock {
public:
    int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    uint64_t Seed() override {
        uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        // The call count times an odd constant differs from call to call, separating seeds taken
        // within one clock tick.
        seed ^= (FCalls.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
        try {
            std::random_device device;
            seed ^= (static_cast<uint64_t>(device()) << 32) | device();
        } catch (...) {
            // the clock alone will do
        }
        return seed;
    }

private:
    std::atomic<uint64_t> FCalls{0};
};

struct TDefaults {
    TMainThreadQueue MainThread;
    TDefaultWindowTimerFactory WindowTimers;
    TStderrMessageBoxes MessageBoxes;
    TSystemClock Clock;
};

// Built on first use, so static initialisers elsewhere can ask for services in any order.
TDefaults& Defaults() {
    static TDefaults defaults;
    return defaults;
}

std::atomic<IMainThread*> GMainThread{nullptr};
std::atomic<IWindowTimerFactory*> GWindowTimers{nullptr};
std::atomic<IMessageBoxes*> GMessageBoxes{nullptr};
std::atomic<IClock*> GClock{nullptr};

// The default main thread is the one that runs static initialisation.
[[maybe_unused]] const bool GDefaultsMade = (Defaults(), true);

} // namespace

// ---------------------------------------------------------------- accessor

IMainThread& TServices::MainThread() const {
    IMainThread* p = GMainThread.load();
    return p ? *p : Defaults().MainThread;
}

IWindowTimerFactory& TServices::WindowTimers() const {
    IWindowTimerFactory* p = GWindowTimers.load();
    return p ? *p : Defaults().WindowTimers;
}

IMessageBoxes& TServices::MessageBoxes() const {
    IMessageBoxes* p = GMessageBoxes.load();
    return p ? *p : Defaults().MessageBoxes;
}

IClock& TServices::Clock() const {
    IClock* p = GClock.load();
    return p ? *p : Defaults().Clock;
}

TServices& Services() {
    static TServices services;
    return services;
}

// Null members in the result mean the default was in use, so passing it back restores exactly
// that. The four exchanges are separate, so a concurrent reader could see a mixed set.
TServiceSet SetServices(const TServiceSet& set) {
    TServiceSet previous;
    previous.MainThread = GMainThread.exchange(set.MainThread);
    previous.WindowTimers = GWindowTimers.exchange(set.WindowTimers);
    previous.MessageBoxes = GMessageBoxes.exchange(set.MessageBoxes);
    previous.Clock = GClock.exchange(set.Clock);
    return previous;
}

TServiceSet DefaultServices() {
    TDefaults& d = Defaults();
    return TServiceSet{&d.MainThread, &d.WindowTimers, &d.MessageBoxes, &d.Clock};
}

void ShowUnhandledException(std::exception_ptr error) {
    if (!error) return;
    std::string text;
    // Rethrowing is how the type and message behind an exception_ptr are reached.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown error";
    }
    Services().MessageBoxes().Error("Error", text);
}
