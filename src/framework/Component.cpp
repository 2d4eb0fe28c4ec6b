/*
 * Implements the owner tree and the two-way links that announce a component's end. Owned
 * components live in FComponents and are freed from the back. Links in FFreeNotifies are held on
 * both sides, so whichever component goes first can tell the other and take itself off the other's
 * list. Removal is announced while the component is still owned; only then is it taken out.
 */
#include "framework/Component.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Folds only A to Z, so "Board" equals "bOARD" while other bytes must match exactly. The size test
// keeps std::equal from reading past the end of b.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

} // namespace

TComponent::~TComponent() {
    // Everyone who asked is told, newest first; each link is dropped before
    // the call so a handler may do anything to its own list.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        std::erase(other->FFreeNotifies, this);
        // The derived parts of this object are already destroyed, so the receiver may compare the
        // pointer but must not use it as its former class.
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& c : FComponents)
        if (SameText(c->FName, name)) return c.get();
    return nullptr;
}

void TComponent::InsertOwned(std::unique_ptr<TComponent> component) {
    if (!component) return;
    TComponent* raw = component.get();
    if (raw == this) throw std::logic_error("A component cannot own itself");
    // Walks up the owners: if A owns B, inserting A into B throws, since the ring would never be
    // freed.
    for (TComponent* o = this; o; o = o->FOwner)
        if (o == raw) throw std::logic_error("A component cannot own its owner");
    FComponents.push_back(std::move(component));
    raw->FOwner = this;
    Notification(raw, TOperation::opInsert);
}

std::unique_ptr<TComponent> TComponent::TakeOwned(TComponent* component) {
    // Compares addresses only, so it yields nullptr even when a removal handler has already freed
    // the component.
    auto it = std::find_if(FComponents.begin(), FComponents.end(),
                           [&](const std::unique_ptr<TComponent>& c) { return c.get() == component; });
    if (it == FComponents.end()) return nullptr;
    std::unique_ptr<TComponent> owned = std::move(*it);
    FComponents.erase(it);
    owned->FOwner = nullptr;
    return owned;
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->FOwner != this) return nullptr;
    Notification(component, TOperation::opRemove);
    return TakeOwned(component);
}

void TComponent::FreeComponent(TComponent* component) {
    RemoveComponent(component).reset();
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        std::unique_ptr<TComponent> last = std::move(FComponents.back());
        // Taken off the list before it is freed, so its destructor cannot find itself among the
        // owned components.
        FComponents.pop_back();
        last->FOwner = nullptr;
        last.reset();
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
        component->FFreeNotifies.end())
        component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    std::erase(FFreeNotifies, component);
    std::erase(component->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove) RemoveFreeNotification(component);
    // By index from the end, re-checked each step: a handler may free siblings.
    for (size_t i = FComponents.size(); i-- > 0;) {
        // If five components shrink to three during the call for index 4, index 3 is skipped and
        // the walk goes on at 2.
        if (i >= FComponents.size()) continue;
        FComponents[i]->Notification(component, operation);
    }
}
