/*
 * Keeps a two-way link between items and the container they sit in: the container lists its items,
 * and each item points back. SetContainer is the one way in or out, and it updates both sides and
 * announces the change through Changed. Calls made on the container are handed on to the items in
 * list order.
 */
#include "application/uQXAppControlItems.h"

#include <algorithm>

TQXAppControlItem::~TQXAppControlItem() {
    SetContainer(nullptr);
}

// Moving from one container to another fires Changed on both. During the first call the item is
// already off the old list, but Container() still returns the old container.
void TQXAppControlItem::SetContainer(TQXAppControlItems* Container) {
    if (Container == FContainer) return;
    if (FContainer) {
        FContainer->Items().Remove(this);
        FContainer->Changed();
    }
    FContainer = Container;
    if (FContainer) {
        FContainer->Items().Add(this);
        FContainer->Changed();
    }
}

TQXAppControlItems::TQXAppControlItems() : FItems(*this) {}

TQXAppControlItems::~TQXAppControlItems() {
    // Clears the back pointers directly, since SetContainer would erase from the list during this
    // loop and fire Changed.
    for (TQXAppControlItem* item : FItems)
        item->FContainer = nullptr;
    FItems.Clear();
    FListeners.clear();
    for (TQXEventCollectionItem& c : FCallbacks)
        if (c.Registrant) RemoveFreeNotification(c.Registrant);
    FCallbacks.clear();
}

TQXAppControlItem* TQXAppControlItems::Item(int Index) const {
    if (Index < 0 || Index >= FItems.Count()) return nullptr;
    return FItems[Index];
}

// The script runs before the list is copied, so items it adds or removes are already accounted
// for. A null Item skips the script but is still passed on.
void TQXAppControlItems::RunItem(TQXAppControlItem* Item, int32_t Kind, int32_t Value1, int32_t Value2) {
    if (Item && Kind == 1 && !Item->Script.empty() && OnExecuteScript) OnExecuteScript(this, Item->Script);
    // A copy: an item may leave the container while it runs.
    const std::vector<TQXAppControlItem*> items(FItems.begin(), FItems.end());
    for (TQXAppControlItem* item : items)
        item->RunItem(Item, Kind, Value1, Value2);
}

void TQXAppControlItems::PrepareAll() {
    const std::vector<TQXAppControlItem*> items(FItems.begin(), FItems.end());
    for (TQXAppControlItem* item : items)
        item->Prepare();
}

// Key is shared by reference, so a later item sees what an earlier one made of it.
void TQXAppControlItems::KeyPress(char& Key) {
    const std::vector<TQXAppControlItem*> items(FItems.begin(), FItems.end());
    for (TQXAppControlItem* item : items)
        item->KeyPress(Key);
}

void TQXAppControlItems::AddListener(IPaintBox* Control) {
    if (Control && std::find(FListeners.begin(), FListeners.end(), Control) == FListeners.end())
        FListeners.push_back(Control);
}

void TQXAppControlItems::RemoveListener(IPaintBox* Control) {
    std::erase(FListeners, Control);
}

void TQXAppControlItems::AddChangeCallback(TComponent* Registrant, TNotifyEvent Callback) {
    FCallbacks.push_back({std::move(Callback), Registrant});
    if (Registrant) FreeNotification(Registrant);
}

void TQXAppControlItems::Changed() {
    // Changes made under a lock are dropped, not queued: UnlockUpdate only lowers the count.
    if (FUpdateLock != 0) return;
    DoPropertiesChanged(this);
    for (IPaintBox* control : std::vector<IPaintBox*>(FListeners))
        control->Invalidate(TRect{0, 0, control->Width(), control->Height()});
    for (const TQXEventCollectionItem& c : std::vector<TQXEventCollectionItem>(FCallbacks))
        if (c.Callback) c.Callback(this);
}

void TQXAppControlItems::Notification(TComponent* component, TOperation operation) {
    TQXComponent::Notification(component, operation);
    if (operation != TOperation::opRemove || !component) return;
    auto it = std::find_if(FCallbacks.begin(), FCallbacks.end(),
                           [&](const TQXEventCollectionItem& c) { return c.Registrant == component; });
    if (it != FCallbacks.end()) FCallbacks.erase(it);
}
