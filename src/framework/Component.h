// The component model the game's objects are built on: an owner tree (an
// owner frees what it owns), a name, and notification of components that go
// away, so references to them can be cleared instead of left dangling.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Root of everything that can be an event's Sender.
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
    TComponent() = default;
    // Tells everyone who asked for a free notification, then frees the owned
    // components (last first). This runs after the derived destructors: a
    // class whose owned components call back into it (a timer's handler)
    // calls DestroyComponents() in its own destructor.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)).get(); }
    // Case-insensitive; nullptr when no owned component has that name.
    TComponent* FindComponent(const std::string& name) const;

    // Takes ownership of component (removing it from a previous owner) and
    // announces the insertion to this owner's tree. Returns the component.
    template <class T> T* InsertComponent(std::unique_ptr<T> component) {
        T* raw = component.get();
        InsertOwned(std::unique_ptr<TComponent>(std::move(component)));
        return raw;
    }
    // Hands an owned component back to the caller, announcing its removal.
    std::unique_ptr<TComponent> RemoveComponent(TComponent* component);
    // Frees an owned component now (its removal is announced first).
    void FreeComponent(TComponent* component);
    // Frees every owned component, last first, without removal notices.
    void DestroyComponents();

    // Asks that this component's Notification be called with opRemove when
    // component goes away (and the other way round).
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

protected:
    // Told of insertions into and removals from the owner tree, and of
    // free-notified components going away. The base passes it on to every
    // owned component; overrides call it first.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void InsertOwned(std::unique_ptr<TComponent> component);
    std::unique_ptr<TComponent> TakeOwned(TComponent* component);

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::vector<TComponent*> FFreeNotifies;
};

// Makes a T owned by owner: CreateComponent<TQXThreadTimer>(board).
template <class T, class... Args> T* CreateComponent(TComponent& owner, Args&&... args) {
    return owner.InsertComponent(std::make_unique<T>(std::forward<Args>(args)...));
}
