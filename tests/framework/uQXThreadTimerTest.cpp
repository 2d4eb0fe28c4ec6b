#include "framework/uQXThreadTimer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

#include "fakes/FakeServices.h"

// These run a real main loop on the test's thread. Timing is only ever
// checked from below (a wait never ends early) or with bounds far beyond any
// load, so a busy machine makes them slower, not red.

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class ThreadTimer : public testing::Test {
protected:
    TFakeServices Fake; // before the timer: it takes the main thread from here
    std::unique_ptr<TQXThreadTimer> Timer = std::make_unique<TQXThreadTimer>();
    int Ticks = 0;
    std::thread::id TickThread;

    void CountTicks() {
        Timer->OnTimer = [this](TObject* sender) {
            EXPECT_EQ(sender, Timer.get());
            TickThread = std::this_thread::get_id();
            ++Ticks;
        };
    }
};

TEST_F(ThreadTimer, Defaults) {
    EXPECT_FALSE(Timer->Enabled());
    EXPECT_FALSE(Timer->AllowZero());
    EXPECT_EQ(Timer->Interval(), 1000u);
    EXPECT_EQ(Timer->ThreadPriority(), TThreadPriority::tpNormal);
    EXPECT_TRUE(Timer->Thread().Suspended());
    EXPECT_EQ(Timer->Thread().Owner(), Timer.get());
    Timer->SetThreadPriority(TThreadPriority::tpIdle);
    EXPECT_EQ(Timer->ThreadPriority(), TThreadPriority::tpIdle);
}

TEST_F(ThreadTimer, FirstTickComesOneFullIntervalAfterSwitchingOn) {
    CountTicks();
    Timer->SetInterval(150);
    Fake.MainLoop.RunFor(200);
    EXPECT_EQ(Ticks, 0); // created off

    const auto on = Clock::now();
    Timer->SetEnabled(true);
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 1; }));
    EXPECT_GE(MsSince(on), 150);
    EXPECT_EQ(TickThread, std::this_thread::get_id());

    // later ticks keep coming, each at least one interval apart
    const auto first = Clock::now();
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 3; }));
    EXPECT_GE(MsSince(first), 300);
}

TEST_F(ThreadTimer, SwitchingOnAgainDoesNotRestartThePeriod) {
    CountTicks();
    Timer->SetInterval(300);
    Timer->SetEnabled(true);
    // If each call restarted the period, no tick could ever arrive.
    const bool ticked = Fake.MainLoop.RunUntil(
        [&] {
            Timer->SetEnabled(true);
            return Ticks >= 1;
        },
        30000);
    EXPECT_TRUE(ticked);
}

TEST_F(ThreadTimer, ChangingTheIntervalRestartsThePeriod) {
    CountTicks();
    Timer->SetInterval(1000);
    Timer->SetEnabled(true);
    const auto start = Clock::now();
    auto lastChange = start;
    uint32_t interval = 1000;
    while (MsSince(start) < 1500) {
        interval = interval == 1000 ? 1001 : 1000;
        Timer->SetInterval(interval);
        lastChange = Clock::now();
        Fake.MainLoop.RunFor(20);
    }
    EXPECT_EQ(Ticks, 0);
    EXPECT_TRUE(Timer->Enabled());
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 1; }));
    EXPECT_GE(MsSince(lastChange), 1000);

    // an unchanged interval changes nothing
    Timer->SetEnabled(false);
    Timer->SetInterval(interval);
    EXPECT_FALSE(Timer->Enabled());
}

TEST_F(ThreadTimer, OffMeansNoTicks) {
    CountTicks();
    Timer->SetInterval(5);
    Timer->SetEnabled(true);
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 2; }));
    Timer->SetEnabled(false);
    Fake.MainLoop.RunFor(20); // a tick already on its way finds the timer off
    const int seen = Ticks;
    Fake.MainLoop.RunFor(150);
    EXPECT_EQ(Ticks, seen);
    EXPECT_FALSE(Fake.MainLoop.HasPending());

    Timer->SetEnabled(true);
    EXPECT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= seen + 2; }));
}

TEST_F(ThreadTimer, AHandlerThatSwitchesItsTimerOffGetsNoMoreTicks) {
    Timer->OnTimer = [this](TObject*) {
        ++Ticks;
        Timer->SetEnabled(false);
    };
    Timer->SetInterval(1);
    Timer->SetEnabled(true);
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 1; }));
    Fake.MainLoop.RunFor(150);
    EXPECT_EQ(Ticks, 1);
}

TEST_F(ThreadTimer, IntervalZero) {
    CountTicks();
    Timer->SetInterval(0);
    Timer->SetEnabled(true);
    Fake.MainLoop.RunFor(100);
    EXPECT_EQ(Ticks, 0); // not allowed: idle

    Timer->SetEnabled(false);
    Timer->SetAllowZero(true);
    Timer->SetEnabled(true);
    // as fast as the main loop takes them: far more than a 1 ms timer could give
    const auto start = Clock::now();
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 500; }, 30000));
    EXPECT_LT(MsSince(start), 30000);
}

TEST_F(ThreadTimer, DestroyingARunningTimerEndsItsThread) {
    bool alive = true;
    Timer->OnTimer = [&](TObject*) {
        EXPECT_TRUE(alive);
        ++Ticks;
    };
    Timer->SetAllowZero(true);
    Timer->SetInterval(0);
    Timer->SetEnabled(true);
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 20; }));
    // The worker is handing a tick over right now; the join has to serve it.
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!Fake.MainLoop.HasPending() && Clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(Fake.MainLoop.HasPending());
    Timer.reset();
    alive = false;
    const int seen = Ticks;
    Fake.MainLoop.RunFor(100);
    EXPECT_EQ(Ticks, seen);
    EXPECT_FALSE(Fake.MainLoop.HasPending());
}

TEST_F(ThreadTimer, DestroyingIdleTimers) {
    Timer.reset(); // never switched on: no thread to end
    auto paused = std::make_unique<TQXThreadTimer>();
    paused->SetInterval(1);
    paused->SetEnabled(true);
    Fake.MainLoop.RunFor(20);
    paused->SetEnabled(false);
    paused.reset();
    EXPECT_FALSE(Fake.MainLoop.HasPending());
}

TEST_F(ThreadTimer, OwnedByAComponent) {
    TComponent board;
    TQXThreadTimer* timer = CreateComponent<TQXThreadTimer>(board);
    timer->SetInterval(1);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    timer->SetEnabled(true);
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return ticks >= 3; }));
}

TEST_F(ThreadTimer, AnErrorInTheHandlerIsReportedAndTicksGoOn) {
    Timer->OnTimer = [this](TObject*) {
        if (++Ticks == 1) throw std::runtime_error("Error");
    };
    Timer->SetInterval(2);
    Timer->SetEnabled(true);
    ASSERT_TRUE(Fake.MainLoop.RunUntil([&] { return Ticks >= 3; }));
    ASSERT_EQ(Fake.MessageBoxes.Shown.size(), 1u);
    EXPECT_EQ(Fake.MessageBoxes.Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Fake.MessageBoxes.Shown[0].Text, "Error");
}

} // namespace
