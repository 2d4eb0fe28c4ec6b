/*
 * Checks the application client's life cycle, game states, error box and project reference, then
 * the control items and their container. The client tests share a fixture in which message boxes
 * and the timer are fakes: a box is recorded instead of shown, and time passes only when a test
 * calls Fire. The client under test logs its creation and destruction hooks and notes the
 * notifications it handles, so the tests compare whole sequences. The control item tests need no
 * fixture and build their containers locally.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/uQXAppControlItems.h"
#include "application/uQXApplicationClient.h"
#include "fakes/FakeServices.h"

namespace {

// V2 is left out, so the tests make no claim about it. The defaulted comparison lets whole vectors
// of notes be compared.
struct TNote {
    int32_t Msg, V1;
    friend bool operator==(const TNote&, const TNote&) = default;
};

// The log belongs to the fixture and must outlive the client, whose BeforeDestroy still writes to
// it.
class TTestClient : public TQXCustomApplicationClient {
public:
    explicit TTestClient(std::vector<std::string>& Log) : FLog(Log) {}
    void AfterCreate() override { FLog.push_back("AfterCreate"); }
    void BeforeDestroy() override { FLog.push_back("BeforeDestroy"); }
    void HandleNotification(int32_t Msg, int32_t& V1, int32_t& V2) override {
        // The base handler runs first, so the note holds V1 as the base left it.
        TQXCustomApplicationClient::HandleNotification(Msg, V1, V2);
        Notes.push_back({Msg, V1});
        // Message 77 is this class's own way to raise an error: V1 becomes the error code.
        if (Msg == 77) SetErrorCode(V1);
    }
    std::vector<TNote> Notes;

private:
    std::vector<std::string>& FLog;
};

// The order of the members matters: the fakes and the log are built before the client and
// destroyed after it, as creating and freeing the client uses them.
class ApplicationClientTest : public ::testing::Test {
protected:
    TFakeServices Fakes;
    std::vector<std::string> Log;
    TQXApplicationPtr<TTestClient> App = TQXCustomApplicationClient::Create<TTestClient>(Log);
    // The cast is unchecked and holds as long as the fake services supply the client's timer.
    TFakeWindowTimer& Timer() { return static_cast<TFakeWindowTimer&>(App->Timer()); }
};

TEST_F(ApplicationClientTest, CreationRunsAfterCreateAndMakesADisabledTenMillisecondTimer) {
    EXPECT_EQ(Log, std::vector<std::string>{"AfterCreate"});
    EXPECT_EQ(Timer().Interval(), 10u);
    EXPECT_FALSE(Timer().Enabled());
    EXPECT_EQ(App->State(), gsStopped);
    // Freed early so that the destruction hook can be seen in the log while the test still runs.
    App.reset();
    EXPECT_EQ(Log, (std::vector<std::string>{"AfterCreate", "BeforeDestroy"}));
}

TEST_F(ApplicationClientTest, StateChangesSwitchTheTimerAndAreNotifiedOnce) {
    App->StartGame();
    App->StartGame();
    EXPECT_TRUE(Timer().Enabled());
    // Two starts leave one note, since the second changes no state. V1 is 1 for running here; the
    // pause and the reset further down add 2 and 0.
    EXPECT_EQ(App->Notes, (std::vector<TNote>{{1024, 1}}));

    Timer().Fire();
    Timer().Fire();
    App->PauseGame();
    EXPECT_FALSE(Timer().Enabled());
    Timer().Fire(); // a disabled timer does not tick
    App->ResumeGame();
    // Two ticks before the pause count and the one during it does not; resuming keeps the count at
    // 2, and the next tick makes 3. A reset takes it back to 0.
    EXPECT_EQ(App->TickCount(), 2u);
    Timer().Fire();
    EXPECT_EQ(App->TickCount(), 3u);

    App->ResetGame();
    EXPECT_FALSE(Timer().Enabled());
    EXPECT_EQ(App->State(), gsStopped);
    EXPECT_EQ(App->TickCount(), 0u);
    EXPECT_EQ(App->Notes, (std::vector<TNote>{{1024, 1}, {1024, 2}, {1024, 1}, {1024, 0}}));
}

TEST_F(ApplicationClientTest, ShowErrorShowsThreeLinesAndEndsTheApplication) {
    int ended = 0;
    App->OnTerminate = [&](TObject* Sender) {
        EXPECT_EQ(Sender, App.get());
        ++ended;
    };
    App->ShowError(7, "a", "b");
    ASSERT_EQ(Fakes.MessageBoxes.Shown.size(), 1u);
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Buttons, TMsgDlgButtons::mbOK);
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Text, "Error : 7\ra\rb");
    // The box and the end of the application come from the one ShowError call; the handler runs
    // exactly once.
    EXPECT_EQ(ended, 1);
}

TEST_F(ApplicationClientTest, ANotificationThatSetsAnErrorCodeEndsInTheErrorBox) {
    int ended = 0;
    App->OnTerminate = [&](TObject*) { ++ended; };
    int32_t v1 = 0, v2 = 0;
    App->SendNotification(77, v1, v2); // code 0: nothing
    EXPECT_TRUE(Fakes.MessageBoxes.Shown.empty());
    v1 = 5;
    App->SendNotification(77, v1, v2);
    ASSERT_EQ(Fakes.MessageBoxes.Shown.size(), 1u);
    // No texts go with a code set by a handler, so both separators remain with nothing after them.
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Text, "Error : 5\r\r");
    EXPECT_EQ(ended, 1);
    // The next handler clears the code first.
    v1 = 0;
    App->SendNotification(1024, v1, v2);
    EXPECT_EQ(App->ErrorCode(), 0);
}

TEST_F(ApplicationClientTest, TheProjectReferenceIsClearedWhenTheProjectGoesAway) {
    auto project = std::make_unique<TQXCustomProject>();
    App->SetProject(project.get());
    EXPECT_EQ(App->Project(), project.get());
    // The link is kept as a named reference, which is how the client learns that a project it does
    // not own has been freed.
    ASSERT_EQ(App->ObjectReferences().size(), 1u);
    EXPECT_EQ(App->ObjectReferences()[0].Name, "project");
    project.reset();
    EXPECT_EQ(App->Project(), nullptr);
}

// ---------------------------------------------------------------- control items

class TRecordingItem : public TQXAppControlItem {
public:
    // The two values are dropped; the tests look at the item and the kind alone.
    void RunItem(TQXAppControlItem* Item, int32_t Kind, int32_t V1, int32_t V2) override {
        Runs.push_back({Item, Kind});
    }
    struct TRun {
        TQXAppControlItem* Item;
        int32_t Kind;
    };
    std::vector<TRun> Runs;
};

TEST(AppControlItemsTest, RunItemRaisesTheScriptOnlyForKindOneAndPassesTheCallOn) {
    TQXAppControlItems items;
    // Declared after the container, so the items are destroyed first.
    TRecordingItem a, b;
    a.SetContainer(&items);
    b.SetContainer(&items);
    a.Script = {"line"};
    std::vector<std::vector<std::string>> scripts;
    items.OnExecuteScript = [&](TObject* Sender, const std::vector<std::string>& Script) {
        EXPECT_EQ(Sender, &items);
        scripts.push_back(Script);
    };
    items.RunItem(&a, 1, 0, 0);
    items.RunItem(&a, 2, 0, 0);
    items.RunItem(&b, 1, 0, 0); // b has no script
    // Of the three runs, the second is of kind 2 and the third is for an item without a script, so
    // one script is raised. All three runs still reach b, including those started for a.
    EXPECT_EQ(scripts, std::vector<std::vector<std::string>>{{"line"}});
    ASSERT_EQ(b.Runs.size(), 3u);
    EXPECT_EQ(b.Runs[0].Item, &a);
    EXPECT_EQ(b.Runs[1].Kind, 2);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(1), &b);
    // An index past the end or below zero gives null, not an exception.
    EXPECT_EQ(items.Item(2), nullptr);
    EXPECT_EQ(items.Item(-1), nullptr);
}

TEST(AppControlItemsTest, ChangesReachCallbacksUnlessLockedAndAGoneRegistrantIsForgotten) {
    TQXAppControlItems items;
    auto registrant = std::make_unique<TComponent>();
    int calls = 0;
    items.AddChangeCallback(registrant.get(), [&](TObject* Sender) {
        EXPECT_EQ(Sender, &items);
        ++calls;
    });
    items.Changed();
    items.LockUpdate();
    items.Changed();
    items.UnlockUpdate();
    // The change made under the lock is dropped, not delivered on unlocking, so the count stays at
    // 1.
    EXPECT_EQ(calls, 1);
    registrant.reset();
    EXPECT_EQ(items.CallbackCount(), 0);
    items.Changed();
    EXPECT_EQ(calls, 1);
}

TEST(AppControlItemsTest, ItemsOutliveTheirContainerWithoutALinkBack) {
    TRecordingItem item;
    {
        TQXAppControlItems items;
        item.SetContainer(&items);
        EXPECT_EQ(item.Container(), &items);
    }
    EXPECT_EQ(item.Container(), nullptr);
}

} // namespace
