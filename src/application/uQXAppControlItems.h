// Application-control items: controls of a game screen that carry a script,
// and the container a games application keeps them in. The container does
// not own its items; it tells listeners when it changes and runs an item's
// script through its OnExecuteScript hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/uQXComponent.h"
#include "platform/GuiServices.h"

class TQXAppControlItems;
class TQXAppControlItem;

// A plain pointer list that knows the container it belongs to.
class TQXList {
public:
    explicit TQXList(TQXAppControlItems& Owner) : FOwner(Owner) {}
    TQXAppControlItems& Owner() const { return FOwner; }

    int Count() const { return int(FItems.size()); }
    TQXAppControlItem* operator[](int Index) const { return FItems[size_t(Index)]; }
    void Add(TQXAppControlItem* Item) { FItems.push_back(Item); }
    void Remove(TQXAppControlItem* Item) { std::erase(FItems, Item); }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    TQXAppControlItems& FOwner;
    std::vector<TQXAppControlItem*> FItems;
};

class TQXAppControlItem : public TQXComponent {
public:
    ~TQXAppControlItem() override;

    // The lines of the item's script; empty: none.
    std::vector<std::string> Script;

    TQXAppControlItems* Container() const { return FContainer; }
    // Joins a container (leaving the previous one); nullptr leaves it.
    void SetContainer(TQXAppControlItems* Container);

    // What a container passes on to every item.
    virtual void RunItem(TQXAppControlItem* Item, int32_t Kind, int32_t Value1, int32_t Value2) {}
    virtual void Prepare() {}
    virtual void KeyPress(char& Key) {}

private:
    friend class TQXAppControlItems;
    TQXAppControlItems* FContainer = nullptr;
};

using TQXItemExecuteScriptEvent =
    std::function<void(TObject* Sender, const std::vector<std::string>& Script)>;

// A callback and the component that registered it.
struct TQXEventCollectionItem {
    TNotifyEvent Callback;
    TComponent* Registrant = nullptr;
};

class TQXAppControlItems : public TQXComponent {
public:
    TQXAppControlItems();
    ~TQXAppControlItems() override;

    static constexpr const char* ClassName() { return "TQXAppControlItems"; }

    TQXList& Items() { return FItems; }
    const TQXList& Items() const { return FItems; }
    int32_t Count() const { return FItems.Count(); }
    // nullptr outside 0..Count-1.
    TQXAppControlItem* Item(int Index) const;

    // Kind 1 runs the item's script through OnExecuteScript; then the call
    // goes on to every item.
    virtual void RunItem(TQXAppControlItem* Item, int32_t Kind, int32_t Value1, int32_t Value2);
    void PrepareAll();
    void KeyPress(char& Key);

    // Repainted after each change (not owned; removed by hand).
    void AddListener(IPaintBox* Control);
    void RemoveListener(IPaintBox* Control);
    // Called after each change with the container as Sender; forgotten when
    // the registrant goes away.
    void AddChangeCallback(TComponent* Registrant, TNotifyEvent Callback);
    int ListenerCount() const { return int(FListeners.size()); }
    int CallbackCount() const { return int(FCallbacks.size()); }

    // Unless locked: the change event, every listener repainted, every
    // callback called.
    void Changed();
    void LockUpdate() { ++FUpdateLock; }
    void UnlockUpdate() { --FUpdateLock; }
    int32_t UpdateLock() const { return FUpdateLock; }

    TQXItemExecuteScriptEvent OnExecuteScript;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TQXList FItems;
    std::vector<IPaintBox*> FListeners;
    std::vector<TQXEventCollectionItem> FCallbacks;
    int32_t FUpdateLock = 0;
};
