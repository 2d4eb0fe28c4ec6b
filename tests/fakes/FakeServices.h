// Test doubles for the platform services: window timers fired by hand,
// message boxes with scripted answers, a settable clock and a main-loop
// stand-in that runs posted calls on the test's own thread.
//
//   TFakeServices fake;                         // installed until it goes away
//   fake.MessageBoxes.Answers.push_back(TModalResult::mrYes);
//   fake.WindowTimers.Last()->Fire();
//   fake.MainLoop.RunUntil([&] { return ticks >= 3; });
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"

// Runs posted calls on the thread that made it (the test's thread).
class TFakeMainLoop : public TMainThreadQueue {
public:
    // Serves posted calls until pred holds or timeoutMs passes; true if pred held.
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            WaitAndRunPending(1);
        }
        return true;
    }
    // Serves posted calls for the given time.
    void RunFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            WaitAndRunPending(1);
    }
};

class TFakeWindowTimerFactory;

// Never fires by itself: Fire() delivers one tick, Elapse() lets time pass.
class TFakeWindowTimer : public IWindowTimer {
public:
    explicit TFakeWindowTimer(TFakeWindowTimerFactory* factory) : FFactory(factory) {}
    ~TFakeWindowTimer() override;

    void SetInterval(uint32_t ms) override {
        FInterval = ms;
        FElapsed = 0;
    }
    uint32_t Interval() const override { return FInterval; }
    void SetEnabled(bool on) override {
        if (on != FEnabled) FElapsed = 0;
        FEnabled = on;
    }
    bool Enabled() const override { return FEnabled; }

    // One tick, as the main loop would deliver it (nothing when disabled).
    void Fire() {
        if (FEnabled && OnTimer) OnTimer();
    }
    // Lets ms pass, firing once per whole interval completed; returns the ticks.
    int Elapse(uint32_t ms) {
        int fired = 0;
        if (!FEnabled || FInterval == 0) return 0;
        FElapsed += ms;
        while (FEnabled && FInterval > 0 && FElapsed >= FInterval) {
            FElapsed -= FInterval;
            ++fired;
            if (OnTimer) OnTimer();
        }
        return fired;
    }

private:
    friend class TFakeWindowTimerFactory;
    TFakeWindowTimerFactory* FFactory;
    uint32_t FInterval = 1000;
    bool FEnabled = false;
    uint64_t FElapsed = 0;
};

class TFakeWindowTimerFactory : public IWindowTimerFactory {
public:
    ~TFakeWindowTimerFactory() override {
        for (TFakeWindowTimer* t : FTimers)
            t->FFactory = nullptr;
    }
    std::unique_ptr<IWindowTimer> CreateWindowTimer() override {
        auto timer = std::make_unique<TFakeWindowTimer>(this);
        FTimers.push_back(timer.get());
        ++Created;
        return timer;
    }
    // Timers still alive, oldest first.
    const std::vector<TFakeWindowTimer*>& Timers() const { return FTimers; }
    TFakeWindowTimer* Last() const { return FTimers.empty() ? nullptr : FTimers.back(); }
    // Lets ms pass on every live timer.
    void ElapseAll(uint32_t ms) {
        for (TFakeWindowTimer* t : std::vector<TFakeWindowTimer*>(FTimers))
            if (std::find(FTimers.begin(), FTimers.end(), t) != FTimers.end()) t->Elapse(ms);
    }

    int Created = 0;

private:
    friend class TFakeWindowTimer;
    std::vector<TFakeWindowTimer*> FTimers;
};

inline TFakeWindowTimer::~TFakeWindowTimer() {
    if (FFactory) std::erase(FFactory->FTimers, this);
}

// Records every box; answers from Answers in order, then DefaultAnswer
// (mrNone meaning: the box's first button).
class TFakeMessageBoxes : public IMessageBoxes {
public:
    struct TShown {
        TMsgDlgType Type;
        std::string Caption;
        std::string Text;
        TMsgDlgButtons Buttons;
    };

    TModalResult Show(TMsgDlgType type, const std::string& caption, const std::string& text,
                      TMsgDlgButtons buttons) override {
        Shown.push_back({type, caption, text, buttons});
        if (!Answers.empty()) {
            const TModalResult answer = Answers.front();
            Answers.pop_front();
            return answer;
        }
        if (DefaultAnswer != TModalResult::mrNone) return DefaultAnswer;
        return buttons == TMsgDlgButtons::mbYesNo || buttons == TMsgDlgButtons::mbYesNoCancel
                   ? TModalResult::mrYes
                   : TModalResult::mrOk;
    }

    std::vector<TShown> Shown;
    std::deque<TModalResult> Answers;
    TModalResult DefaultAnswer = TModalResult::mrNone;
};

// Time moves only when the test moves it; seeds count up from NextSeed.
class TFakeClock : public IClock {
public:
    int64_t NowMs() override { return Now; }
    uint64_t Seed() override { return NextSeed++; }

    int64_t Now = 0;
    uint64_t NextSeed = 1;
};

// All four fakes, installed while this object lives. Make it on the test's
// thread: that thread becomes the main thread.
class TFakeServices {
public:
    TFakeServices() : FScope(TServiceSet{&MainLoop, &WindowTimers, &MessageBoxes, &Clock}) {}

    TFakeMainLoop MainLoop;
    TFakeWindowTimerFactory WindowTimers;
    TFakeMessageBoxes MessageBoxes;
    TFakeClock Clock;

private:
    TScopedServices FScope;
};
