/*
 * Keeps the ownership tree: a node holds its children in an ordered list of owning pointers and a
 * plain pointer back to its parent. Freeing goes through DestroyTree, which frees the children and
 * calls Done before the destructor runs, while overrides can still be reached. Removing one child
 * reports to ChildRemoved, but FreeChildren does not.
 */
#include "gui/uQXGUIObject.h"

#include <algorithm>

#include "gui/uQXGUIControl.h"

void TQXGUIDeleter::operator()(TQXGUIObject* Object) const {
    if (!Object) return;
    Object->DestroyTree();
    delete Object;
}

TQXGUIObject::~TQXGUIObject() = default;

void TQXGUIObject::Link(TQXGUIControl* Parent) {
    FFreedByParent = false;
    FParent = Parent;
}

void TQXGUIObject::Free() {
    if (FParent) FParent->RemoveChild(this);
}

TQXGUIObject* TQXGUIObject::Child(int Index) const {
    if (Index < 0 || Index >= ChildCount()) return nullptr;
    return FChildren[size_t(Index)].get();
}

int TQXGUIObject::IndexOfChild(const TQXGUIObject* Child) const {
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == Child) return int(i);
    return -1;
}

void TQXGUIObject::AddChild(TQXGUIPtr<TQXGUIObject> Child) {
    if (!Child || IndexOfChild(Child.get()) >= 0) {
        // Released, not freed: the list already owns this node through another pointer, which
        // would be left dangling.
        Child.release(); // already ours
        return;
    }
    TQXGUIObject* child = Child.get();
    FChildren.push_back(std::move(Child));
    ChildAdded(ChildCount() - 1, child);
}

void TQXGUIObject::RemoveChild(TQXGUIObject* Child) {
    const int index = IndexOfChild(Child);
    if (index < 0) return;
    // Taken out of the list first, so Done and ChildRemoved see it without the child, and index is
    // the former position. FParent stays set until both have run.
    TQXGUIPtr<TQXGUIObject> owned = std::move(FChildren[size_t(index)]);
    FChildren.erase(FChildren.begin() + index);
    // The child is torn down (children, Done) while it is still whole, then
    // the list forgets it, then it is freed.
    owned->DestroyTree();
    ChildRemoved(index, owned.get());
    owned->FParent = nullptr;
}

void TQXGUIObject::ChildAdded(int, TQXGUIObject*) {}
void TQXGUIObject::ChildRemoved(int, TQXGUIObject*) {}

void TQXGUIObject::BringChildToFront(int Index) {
    if (Index <= 0 || Index >= ChildCount()) return;
    // Moves one child and keeps the order of the rest: A, B, C with Index 2 becomes C, A, B.
    std::rotate(FChildren.begin(), FChildren.begin() + Index, FChildren.begin() + Index + 1);
}

void TQXGUIObject::SendChildToBack(int Index) {
    if (Index < 0 || Index >= ChildCount() - 1) return;
    // The reverse move: A, B, C with Index 0 becomes B, C, A.
    std::rotate(FChildren.begin() + Index, FChildren.begin() + Index + 1, FChildren.end());
}

void TQXGUIObject::Init() {}
void TQXGUIObject::Done() {}

void TQXGUIObject::DestroyTree() {
    if (FDestroyed) return;
    // Set before the teardown, since the deleter calls DestroyTree again on nodes already torn
    // down and Done must run once.
    FDestroyed = true;
    FreeChildren();
    Done();
}

void TQXGUIObject::FreeChildren() {
    // Front to back, each unlinked before it goes so that the parent never
    // holds a child that is half freed.
    while (!FChildren.empty()) {
        TQXGUIPtr<TQXGUIObject> child = std::move(FChildren.front());
        FChildren.erase(FChildren.begin());
        child->FFreedByParent = true;
        child->DestroyTree();
    }
}
