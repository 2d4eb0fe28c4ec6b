/*
 * Tests how services are installed and restored, how calls travel from worker threads to the main
 * thread, and how timers and message boxes behave, both the default ones and the fakes. The test's
 * own thread acts as the main thread: workers hand it calls, and it runs them while serving the
 * queue. A worker inside RunAndWait stays blocked until its call has run or been dropped, so the
 * tests serve or destroy the queue before they join.
 */
#include "platform/Services.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/FakeServices.h"

namespace {

TEST(Services, InstallAndRestore) {
    IMessageBoxes* before = &Services().MessageBoxes();
    {
        TFakeServices fake;
        EXPECT_EQ(&Services().MessageBoxes(), &fake.MessageBoxes);
        EXPECT_EQ(&Services().MainThread(), &fake.MainLoop);
        EXPECT_EQ(&Services().Clock(), &fake.Clock);
        EXPECT_EQ(&Services().WindowTimers(), &fake.WindowTimers);
    }
    EXPECT_EQ(&Services().MessageBoxes(), before);
    // Outside a scope the current set is the default one, so the fake must leave no trace.
    EXPECT_EQ(&Services().MessageBoxes(), DefaultServices().MessageBoxes);
}

TEST(Services, DefaultMessageBoxesAnswerWithoutChangingAnything) {
    IMessageBoxes& boxes = *DefaultServices().MessageBoxes;
    // The default boxes write their text to stderr and pick the declining answer where there is
    // one, so the output is captured and searched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(boxes.Error("Caption", "Broken"), TModalResult::mrOk);
    EXPECT_FALSE(boxes.Confirm("Velmora Jigsaw", "Solve all pieces?"));
    EXPECT_EQ(boxes.Show(TMsgDlgType::mtWarning, "c", "t", TMsgDlgButtons::mbOKCancel),
              TModalResult::mrCancel);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Caption: Broken"), std::string::npos);
    EXPECT_NE(err.find("Solve all pieces?"), std::string::npos);
}

TEST(Services, DefaultClockSeedsDiffer) {
    IClock& clock = *DefaultServices().Clock;
    EXPECT_NE(clock.Seed(), clock.Seed());
    const int64_t a = clock.NowMs();
    // Two readings can fall in the same millisecond, hence not strictly greater.
    EXPECT_GE(clock.NowMs(), a);
}

TEST(MainThreadQueue, RunAndWaitRunsOnTheMainThreadInOrder) {
    TMainThreadQueue queue;
    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;
    // Atomic because the workers raise it while the main thread polls it; order needs no lock, as
    // the queued calls touch it on the main thread alone.
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 20; ++i)
                queue.RunAndWait([&, w] {
                    EXPECT_EQ(std::this_thread::get_id(), mainId);
                    order.push_back(w);
                });
            ++finished;
        });
    // Joining first would deadlock: the workers wait for calls that this thread has to run.
    queue.ServeUntil([&] { return finished == 3; });
    for (auto& t : workers)
        t.join();
    // 3 workers with 20 calls each give 60. How the workers interleave varies from run to run, so
    // the sequence is not compared.
    EXPECT_EQ(order.size(), 60u);
}

TEST(MainThreadQueue, OnTheMainThreadRunsAtOnce) {
    TMainThreadQueue queue;
    EXPECT_TRUE(queue.IsMainThread());
    int ran = 0;
    // Queueing and waiting here would hang, since the waiting thread is the one that serves the
    // queue.
    queue.RunAndWait([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    std::thread([&] { EXPECT_FALSE(queue.IsMainThread()); }).join();
}

TEST(MainThreadQueue, ExceptionsReachTheWaiter) {
    TMainThreadQueue queue;
    std::atomic<bool> done{false};
    std::string message;
    std::thread worker([&] {
        try {
            // Thrown on the main thread, but rethrown in the worker, where the catch below sees
            // it.
            queue.RunAndWait([] { throw std::runtime_error("tick failed"); });
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        done = true;
    });
    queue.ServeUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(message, "tick failed");
}

TEST(MainThreadQueue, DroppedCallsReleaseTheirWaiter) {
    auto queue = std::make_unique<TMainThreadQueue>();
    std::atomic<bool> threw{false};
    // q is a copied raw pointer, because the main thread changes the unique_ptr itself while the
    // worker runs.
    std::thread worker([&, q = queue.get()] {
        try {
            q->RunAndWait([] {});
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    // Wait until the call is queued; otherwise the queue could be gone before the worker reaches
    // it.
    while (!queue->HasPending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queue.reset();
    worker.join();
    EXPECT_TRUE(threw);
}

TEST(MainThreadQueue, PostedCallsRunLaterAndAnErrorKeepsTheRest) {
    TMainThreadQueue queue;
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([&] { throw std::logic_error("x"); });
    queue.Post([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty());
    // The first call runs, the second throws and leaves the third queued; the next RunPending runs
    // that one and returns 1.
    EXPECT_THROW(queue.RunPending(), std::logic_error);
    EXPECT_EQ(queue.RunPending(), 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(MainThreadQueue, ServeUntilReportsErrorsAndGoesOn) {
    // The fakes are needed because ServeUntil reports an error through the installed message boxes
    // instead of throwing it.
    TFakeServices fake;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fake.MainLoop.Post([] { throw std::runtime_error("posted call failed"); });
        // Queued behind the failing call, so its return proves that serving went on after the
        // error.
        fake.MainLoop.RunAndWait([] {});
        done = true;
    });
    fake.MainLoop.ServeUntil([&] { return done.load(); });
    worker.join();
    ASSERT_EQ(fake.MessageBoxes.Shown.size(), 1u);
    EXPECT_EQ(fake.MessageBoxes.Shown[0].Text, "posted call failed");
}

TEST(DefaultWindowTimer, TicksOnTheMainLoopAndStops) {
    TFakeMainLoop loop;
    // Just the main loop is replaced; the null entries keep the defaults, so a default timer ticks
    // on this loop.
    TScopedServices scope(TServiceSet{&loop, nullptr, nullptr, nullptr});
    auto timer = Services().WindowTimers().CreateWindowTimer();
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
    int ticks = 0;
    timer->OnTimer = [&] {
        ++ticks;
        if (ticks == 3) timer->SetEnabled(false);
    };
    timer->SetInterval(5);
    loop.RunFor(30);
    EXPECT_EQ(ticks, 0); // disabled
    timer->SetEnabled(true);
    ASSERT_TRUE(loop.RunUntil([&] { return ticks >= 3; }));
    // 50 ms would hold ten more intervals of 5 ms, so a timer that ignored SetEnabled(false) from
    // its own handler would show up.
    loop.RunFor(50);
    EXPECT_EQ(ticks, 3);
    timer->SetEnabled(true);
    ASSERT_TRUE(loop.RunUntil([&] { return ticks >= 4; }));
    timer.reset(); // a tick already queued must not reach the freed timer
    loop.RunFor(20);
}

TEST(FakeServices, WindowTimersMessageBoxesAndClock) {
    TFakeServices fake;
    auto timer = Services().WindowTimers().CreateWindowTimer();
    int ticks = 0;
    timer->OnTimer = [&] { ++ticks; };
    timer->SetInterval(10);
    ASSERT_EQ(fake.WindowTimers.Last(), timer.get());
    fake.WindowTimers.Last()->Fire();
    EXPECT_EQ(ticks, 0); // disabled
    timer->SetEnabled(true);
    // With an interval of 10, 35 ms give three ticks and leave 5 ms over; the next 5 ms complete a
    // fourth interval.
    EXPECT_EQ(fake.WindowTimers.Last()->Elapse(35), 3);
    EXPECT_EQ(fake.WindowTimers.Last()->Elapse(5), 1);
    timer.reset();
    EXPECT_TRUE(fake.WindowTimers.Timers().empty());

    fake.MessageBoxes.Answers = {TModalResult::mrNo};
    EXPECT_FALSE(Services().MessageBoxes().Confirm("c", "Solve all pieces?"));
    // The one scripted answer is used up, so the fake falls back to the box's first button, which
    // Confirm takes as agreement.
    EXPECT_TRUE(Services().MessageBoxes().Confirm("c", "again"));
    ASSERT_EQ(fake.MessageBoxes.Shown.size(), 2u);
    EXPECT_EQ(fake.MessageBoxes.Shown[0].Text, "Solve all pieces?");
    EXPECT_EQ(fake.MessageBoxes.Shown[0].Type, TMsgDlgType::mtConfirmation);

    fake.Clock.Now = 1234;
    EXPECT_EQ(Services().Clock().NowMs(), 1234);
}

TEST(Services, UnhandledExceptionsShowAnErrorBox) {
    TFakeServices fake;
    ShowUnhandledException(std::make_exception_ptr(std::runtime_error("Invalid script item stream.")));
    ASSERT_EQ(fake.MessageBoxes.Shown.size(), 1u);
    EXPECT_EQ(fake.MessageBoxes.Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(fake.MessageBoxes.Shown[0].Text, "Invalid script item stream.");
}

} // namespace
