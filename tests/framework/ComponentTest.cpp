/*
 * Exercises component ownership, name lookup and removal notices by comparing a log of strings
 * with the exact sequence expected. The probes append to a log that each test declares before
 * them, since their destructors still write to it. Tests clear the log after building a tree, so
 * that the insert notices of the setup do not mix with what is being checked.
 */
#include "framework/Component.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Logs its own destruction and every notification it receives.
class TProbe : public TComponent {
public:
    TProbe(std::string name, std::vector<std::string>& log) : FLog(log) { SetName(name); }
    // This body runs before the base destructor frees the owned components, so an owner's line
    // comes ahead of its children's.
    ~TProbe() override { FLog.push_back("free " + Name()); }

protected:
    // The base call passes the notice down first, so a component logs after everything it owns.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        FLog.push_back(Name() + (operation == TOperation::opInsert ? " +" : " -") + component->Name());
    }

private:
    std::vector<std::string>& FLog;
};

TEST(Component, OwnerFreesWhatItOwnsLastFirst) {
    std::vector<std::string> log;
    {
        TProbe owner("owner", log);
        TProbe* a = CreateComponent<TProbe>(owner, "a", log);
        CreateComponent<TProbe>(*a, "a1", log);
        CreateComponent<TProbe>(owner, "b", log);
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(a->Owner(), &owner);
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free b", "free a", "free a1"}));
}

TEST(Component, InsertAndRemoveAreAnnouncedThroughTheTree) {
    std::vector<std::string> log;
    TProbe owner("owner", log);
    TProbe* a = CreateComponent<TProbe>(owner, "a", log);
    TProbe* b = CreateComponent<TProbe>(owner, "b", log);
    TProbe* a1 = CreateComponent<TProbe>(*a, "a1", log);
    log.clear();
    // b is told of its own removal while still alive; "free b" comes last.
    owner.FreeComponent(b);
    // the owner, then its components last first, each passing it down
    EXPECT_EQ(log, (std::vector<std::string>{"b -b", "a1 -b", "a -b", "owner -b", "free b"}));
    EXPECT_EQ(owner.ComponentCount(), 1);

    log.clear();
    // Ownership comes back to the caller here, so a1 stays valid while it has no owner.
    std::unique_ptr<TComponent> back = a->RemoveComponent(a1);
    ASSERT_EQ(back.get(), a1);
    EXPECT_EQ(a1->Owner(), nullptr);
    EXPECT_EQ(a->ComponentCount(), 0);
    EXPECT_EQ(a->RemoveComponent(a1), nullptr); // not owned any more
    owner.InsertComponent(std::move(back));
    EXPECT_EQ(a1->Owner(), &owner);
    EXPECT_EQ(log.back(), "owner +a1");
}

TEST(Component, FindComponentIgnoresCase) {
    std::vector<std::string> log;
    TProbe owner("owner", log);
    TProbe* timer = CreateComponent<TProbe>(owner, "AnimTimer", log);
    EXPECT_EQ(owner.FindComponent("animtimer"), timer);
    EXPECT_EQ(owner.FindComponent("ANIMTIMER"), timer);
    EXPECT_EQ(owner.FindComponent("Anim"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

TEST(Component, FreeNotificationOutsideTheTree) {
    std::vector<std::string> log;
    auto watcher = std::make_unique<TProbe>("watcher", log);
    {
        TProbe project("project", log);
        watcher->FreeNotification(&project);
        watcher->FreeNotification(&project); // once is enough
    }
    // The watcher can still read the project's name, although the TProbe part of the project is
    // already destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"free project", "watcher -project"}));

    // the watcher going first leaves nothing behind to call it
    log.clear();
    auto project = std::make_unique<TProbe>("project", log);
    watcher->FreeNotification(project.get());
    watcher.reset();
    project.reset();
    // The link works both ways: the project hears of the watcher's end too.
    EXPECT_EQ(log, (std::vector<std::string>{"free watcher", "project -watcher", "free project"}));
}

TEST(Component, CannotOwnItsOwner) {
    std::vector<std::string> log;
    auto top = std::make_unique<TProbe>("top", log);
    TProbe* child = CreateComponent<TProbe>(*top, "child", log);
    // top already owns child, so accepting this would make a cycle in which each keeps the other
    // alive.
    EXPECT_THROW(child->InsertComponent(std::move(top)), std::logic_error);
}

} // namespace
