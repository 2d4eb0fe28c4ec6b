// Periodic ticks from a worker thread that only waits: each tick is handed
// to the main thread and run there while the worker blocks, so handlers
// never run beside input or painting and a slow handler delays the next
// tick instead of piling ticks up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "framework/Component.h"
#include "platform/Services.h"

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TQXCustomThreadTimer;

// The worker. It starts suspended; WakeEvent is an auto-reset event: a
// signal ends the wait in progress without a tick.
class TTimerThread {
public:
    TTimerThread(TQXCustomThreadTimer* owner, IMainThread& mainThread);
    // Terminates and waits for the worker (see WaitFor).
    ~TTimerThread();
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    TQXCustomThreadTimer* Owner() const { return FOwner; }
    uint32_t Interval() const;
    void SetInterval(uint32_t ms);
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority priority);

    void SignalWake();
    void Suspend();
    void Resume();
    bool Suspended() const;
    void Terminate();
    // Waits for the worker to end. On the main thread it keeps serving the
    // calls handed to it meanwhile, so a tick in flight cannot deadlock it.
    void WaitFor();

private:
    void Execute();
    void ApplyPriority(TThreadPriority priority);

    TQXCustomThreadTimer* FOwner;
    IMainThread& FMainThread;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    uint32_t FInterval = 1000;
    TThreadPriority FPriority = TThreadPriority::tpNormal;
    bool FPriorityChanged = false;
    bool FWakeSignalled = false;
    bool FSuspended = true;
    bool FTerminated = false;
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};

class TQXCustomThreadTimer : public TComponent {
public:
    TQXCustomThreadTimer();
    // Ends the worker first; a tick it is handing over meanwhile still runs
    // OnTimer when enabled, so owners switch the timer off before freeing
    // what the handler uses.
    ~TQXCustomThreadTimer() override;

    bool AllowZero() const { return FAllowZero; }
    void SetAllowZero(bool value) { FAllowZero = value; }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool value);
    uint32_t Interval() const { return FThread->Interval(); }
    // A running timer starts a fresh period with the new interval.
    virtual void SetInterval(uint32_t value);
    TThreadPriority ThreadPriority() const { return FThread->Priority(); }
    void SetThreadPriority(TThreadPriority value) { FThread->SetPriority(value); }

    TNotifyEvent OnTimer;

    TTimerThread& Thread() { return *FThread; }

protected:
    friend class TTimerThread;
    // One tick, on the main thread.
    virtual void Timer();

private:
    bool FAllowZero = false;
    bool FEnabled = false;
    std::unique_ptr<TTimerThread> FThread;
};

class TQXThreadTimer : public TQXCustomThreadTimer {
public:
    using TQXCustomThreadTimer::TQXCustomThreadTimer;
};
