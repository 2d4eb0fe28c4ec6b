/*
 * Produces periodic ticks from a worker thread that sleeps on a condition variable and has the
 * main thread run each tick. FMutex guards the interval, the priority and the state flags, and
 * setters that must reach a sleeping worker notify FChanged afterwards. A tick travels from
 * Execute through RunAndWait to the owner's Timer, which calls OnTimer. SetEnabled steers the
 * worker with Suspend, SignalWake and Resume; destruction needs Terminate before WaitFor.
 */
#include "framework/uQXThreadTimer.h"

#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------- TTimerThread

TTimerThread::TTimerThread(TQXCustomThreadTimer* owner, IMainThread& mainThread)
    : FOwner(owner), FMainThread(mainThread) {}

TTimerThread::~TTimerThread() {
    Terminate();
    WaitFor();
}

uint32_t TTimerThread::Interval() const {
    std::lock_guard lock(FMutex);
    return FInterval;
}

void TTimerThread::SetInterval(uint32_t ms) {
    std::lock_guard lock(FMutex);
    FInterval = ms;
}

TThreadPriority TTimerThread::Priority() const {
    std::lock_guard lock(FMutex);
    return FPriority;
}

void TTimerThread::SetPriority(TThreadPriority priority) {
    {
        std::lock_guard lock(FMutex);
        if (priority == FPriority) return;
        FPriority = priority;
        // The worker applies the priority itself, at the start of its next round. The notification
        // does not cut short a wait in progress.
        FPriorityChanged = true;
    }
    FChanged.notify_all();
}

void TTimerThread::SignalWake() {
    {
        std::lock_guard lock(FMutex);
        // The flag stays set until the worker uses it, so a signal sent before Resume is not lost.
        FWakeSignalled = true;
    }
    FChanged.notify_all();
}

void TTimerThread::Suspend() {
    {
        std::lock_guard lock(FMutex);
        FSuspended = true;
    }
    FChanged.notify_all();
}

void TTimerThread::Resume() {
    {
        std::lock_guard lock(FMutex);
        FSuspended = false;
        // Made on first use: a timer that is never switched on costs no thread.
        if (!FThread.joinable() && !FTerminated) FThread = std::thread([this] { Execute(); });
    }
    FChanged.notify_all();
}

bool TTimerThread::Suspended() const {
    std::lock_guard lock(FMutex);
    return FSuspended;
}

void TTimerThread::Terminate() {
    {
        std::lock_guard lock(FMutex);
        FTerminated = true;
        FWakeSignalled = true;
        FSuspended = false;
    }
    FChanged.notify_all();
}

void TTimerThread::WaitFor() {
    if (!FThread.joinable()) return;
    // FFinished is atomic because it is polled here without the mutex.
    if (FMainThread.IsMainThread()) FMainThread.ServeUntil([this] { return FFinished.load(); });
    FThread.join();
}

void TTimerThread::ApplyPriority(TThreadPriority priority) {
    // Per-thread nice values; raising above normal needs privileges and
    // quietly stays at what the system allows.
    static const int kNice[] = {19, 10, 5, 0, -5, -10, -15};
    // The table follows the order of TThreadPriority, so tpNormal, at index 3, gives 0. Change
    // both together.
    const int nice = kNice[static_cast<int>(priority)];
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

void TTimerThread::Execute() {
    std::unique_lock lock(FMutex);
    while (!FTerminated) {
        if (FSuspended) {
            // No predicate is needed, since any wake-up goes back to the top and tests the flags
            // again.
            FChanged.wait(lock);
            continue;
        }
        if (FPriorityChanged) {
            FPriorityChanged = false;
            ApplyPriority(FPriority);
        }
        // Counted anew after each tick returns: an interval of 1000 ms with a 300 ms handler ticks
        // about every 1300 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FInterval);
        FChanged.wait_until(lock, deadline, [this] { return FWakeSignalled || FTerminated || FSuspended; });
        if (FTerminated) break;
        if (FWakeSignalled) {
            FWakeSignalled = false; // auto-reset: the signal is used up
            continue;
        }
        // Switched off during the wait: paused, no tick.
        if (FSuspended) continue;
        // Released during the tick because the handler may call SetInterval or SetEnabled, which
        // lock the same mutex.
        lock.unlock();
        try {
            FMainThread.RunAndWait([this] { FOwner->Timer(); });
        } catch (...) {
            // Timer() reports its own errors; this is a main thread that
            // dropped the call on its way down.
        }
        lock.lock();
    }
    FFinished = true;
}

// ---------------------------------------------------------------- TQXCustomThreadTimer

TQXCustomThreadTimer::TQXCustomThreadTimer()
    : FThread(std::make_unique<TTimerThread>(this, Services().MainThread())) {}

TQXCustomThreadTimer::~TQXCustomThreadTimer() {
    // Ends the worker while FEnabled and OnTimer still exist, since a last tick may read them.
    FThread.reset();
}

void TQXCustomThreadTimer::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    if (!value) {
        FThread->Suspend();
        return;
    }
    // With interval 0 and zero not allowed, the timer counts as enabled but its worker stays
    // suspended.
    if (FThread->Interval() > 0 || FAllowZero) {
        // Makes a worker still in its old wait drop it, so that switching off and on quickly
        // starts a full period.
        FThread->SignalWake();
        FThread->Resume();
    }
}

void TQXCustomThreadTimer::SetInterval(uint32_t value) {
    if (value == FThread->Interval()) return;
    const bool wasEnabled = FEnabled;
    // Going off and on lets SetEnabled judge the new interval, zero included, and restart the
    // wait.
    SetEnabled(false);
    FThread->SetInterval(value);
    SetEnabled(wasEnabled);
}

void TQXCustomThreadTimer::Timer() {
    // Tested again because the timer may have been switched off after the worker decided to tick.
    if (!FEnabled || !OnTimer) return;
    try {
        OnTimer(this);
    } catch (...) {
        ShowUnhandledException(std::current_exception());
    }
}
