/*
 * Covers two services of the component base: change events that are held back inside BeginUpdate
 * and EndUpdate, and object references by name that are cleared when the component they point to
 * is freed. TEvents turns events into strings, so one list shows both their order and their
 * absence. TClient stands for a component with such references: on removal the base calls its
 * SetObjectProperty with each affected name, and the tests look at the pointers it holds
 * afterwards.
 */
#include "framework/uQXComponent.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A component with two object properties reachable by name.
class TClient : public TQXComponent {
public:
    TComponent* Project = nullptr;
    TComponent* Skin = nullptr;
    std::vector<std::string> Cleared;

protected:
    // Names arrive in lower case, as the reference list stores them. Each is logged before it is
    // matched, so unknown names show up in Cleared as well; false means the name is not known.
    bool SetObjectProperty(const std::string& name, TComponent* value) override {
        Cleared.push_back(name);
        if (name == "project")
            Project = value;
        else if (name == "skin")
            Skin = value;
        else
            return false;
        return true;
    }
};

struct TEvents {
    std::vector<std::string> Log;
    // The handlers capture this and c by reference, so the TEvents must stay in place while c can
    // raise events.
    void Attach(TQXComponent& c) {
        c.OnPropertyChanged = [this, &c](TObject* sender, const std::string& name, const TQXVariant& value) {
            EXPECT_EQ(sender, &c);
            std::string v;
            // A value of another type, such as std::monostate, leaves v empty.
            if (auto i = std::get_if<int32_t>(&value)) v = std::to_string(*i);
            if (auto s = std::get_if<std::string>(&value)) v = *s;
            if (auto b = std::get_if<bool>(&value)) v = *b ? "true" : "false";
            Log.push_back(name + "=" + v);
        };
        c.OnPropertiesChanged = [this, &c](TObject* sender) {
            EXPECT_EQ(sender, &c);
            Log.push_back("changed");
        };
    }
};

TEST(QXComponent, SinglePropertyChangesAreDroppedInsideABracket) {
    TQXComponent c;
    TEvents e;
    e.Attach(c);
    c.DoPropertyChanged("Level", 3);
    c.DoPropertyChanged("Title", std::string("Velmora"));
    c.DoPropertyChanged("Rotate", true);
    c.BeginUpdate();
    c.BeginUpdate();
    c.DoPropertyChanged("Level", 4);
    // The count goes from 2 to 1, so the bracket is still open: no event yet, and Level 5 is
    // dropped like Level 4. The outer EndUpdate reaches 0 and raises a single "changed" for both.
    c.EndUpdate();
    EXPECT_EQ(c.UpdateCount(), 1);
    c.DoPropertyChanged("Level", 5);
    c.EndUpdate();
    EXPECT_EQ(e.Log, (std::vector<std::string>{"Level=3", "Title=Velmora", "Rotate=true", "changed"}));
}

TEST(QXComponent, UnbalancedEndUpdate) {
    TQXComponent c;
    TEvents e;
    e.Attach(c);
    // Without a BeginUpdate the count would fall to -1; it is set back to 0 and the event is still
    // raised, so later single changes get through.
    c.EndUpdate();
    EXPECT_EQ(c.UpdateCount(), 0);
    EXPECT_EQ(e.Log, (std::vector<std::string>{"changed"}));
    c.DoPropertyChanged("Level", 1);
    EXPECT_EQ(e.Log.back(), "Level=1");

    // with notifications off the count is left as it is
    c.SetNotifyOnEndUpdate(false);
    c.EndUpdate();
    EXPECT_EQ(c.UpdateCount(), -1);
    EXPECT_EQ(e.Log.size(), 2u);
}

TEST(QXComponent, EventsAreOptional) {
    TQXComponent c;
    // None of these calls may try to run a handler that is not set.
    c.DoPropertyChanged("x", std::monostate{});
    c.BeginUpdate();
    c.EndUpdate();
    c.DoPropertiesChanged(&c);
}

TEST(QXComponent, RegisterObjectReferenceKeepsTheFirstComponentPerName) {
    TClient client;
    TQXComponent a, b;
    client.RegisterObjectReference(nullptr, "Project");
    EXPECT_TRUE(client.ObjectReferences().empty());
    client.RegisterObjectReference(&a, "Project");
    // Names are compared without regard to case, and a stays because it is still alive; a null
    // component, as above, adds no line.
    client.RegisterObjectReference(&b, "PROJECT");
    client.RegisterObjectReference(&b, "Skin");
    ASSERT_EQ(client.ObjectReferences().size(), 2u);
    EXPECT_EQ(client.ObjectReferences()[0].Name, "project");
    EXPECT_EQ(client.ObjectReferences()[0].Component, &a);
    EXPECT_EQ(client.ObjectReferences()[1].Name, "skin");
}

TEST(QXComponent, RemovalClearsTheNamedPropertiesOfThatComponent) {
    TQXComponent owner;
    TClient* client = CreateComponent<TClient>(owner);
    TQXComponent* project = CreateComponent<TQXComponent>(owner);
    TQXComponent* skin = CreateComponent<TQXComponent>(owner);
    client->Project = project;
    client->Skin = skin;
    client->RegisterObjectReference(project, "Project");
    client->RegisterObjectReference(skin, "Skin");
    client->RegisterObjectReference(project, "Backup"); // a name the client does not know

    owner.FreeComponent(project);
    EXPECT_EQ(client->Project, nullptr);
    EXPECT_EQ(client->Skin, skin);
    // Both names registered for the project are cleared in order of registration, and the unknown
    // one does not stop the loop. Skin is missing because its line points to another component.
    EXPECT_EQ(client->Cleared, (std::vector<std::string>{"project", "backup"}));
    // the lines stay
    ASSERT_EQ(client->ObjectReferences().size(), 3u);
    EXPECT_EQ(client->ObjectReferences()[0].Name, "project");
    EXPECT_EQ(client->ObjectReferences()[0].Component, nullptr);
}

TEST(QXComponent, ReferencesOutsideTheOwnerTreeAreClearedToo) {
    TClient client;
    auto project = std::make_unique<TQXComponent>();
    client.Project = project.get();
    client.RegisterObjectReference(project.get(), "Project");
    // The two share no owner, so the news cannot come through a tree.
    project.reset();
    EXPECT_EQ(client.Project, nullptr);

    // a new project under the same name is tracked once the old one is gone
    auto next = std::make_unique<TQXComponent>();
    client.Project = next.get();
    client.RegisterObjectReference(next.get(), "Project");
    // The old line is filled again rather than a second one added, so index 0 now holds the new
    // project.
    EXPECT_EQ(client.ObjectReferences()[0].Component, next.get());
    next.reset();
    EXPECT_EQ(client.Project, nullptr);
}

TEST(QXComponent, ReferrerFreedFirst) {
    auto project = std::make_unique<TQXComponent>();
    {
        TClient client;
        client.RegisterObjectReference(project.get(), "Project");
    }
    project.reset(); // must not reach the freed client
}

TEST(QXComponent, VariantTakesTheNaturalAlternative) {
    EXPECT_TRUE(std::holds_alternative<std::string>(TQXVariant(std::string("a"))));
    // The type matters to handlers that read with get_if, as TEvents does: a plain 5 has to arrive
    // as int32_t, not as bool or double.
    EXPECT_TRUE(std::holds_alternative<int32_t>(TQXVariant(5)));
    EXPECT_TRUE(std::holds_alternative<uint32_t>(TQXVariant(5u)));
    EXPECT_TRUE(std::holds_alternative<bool>(TQXVariant(false)));
    EXPECT_TRUE(std::holds_alternative<double>(TQXVariant(0.5)));
}

} // namespace
