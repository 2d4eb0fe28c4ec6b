// A node of the drawn control tree: a parent and an ordered list of owned
// children, index 0 being the front-most.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Component.h"

class TQXGUIObject;
class TQXGUIControl;

// Frees a node the way the tree does: its children first, then Done, while
// the node is still whole, then the memory.
struct TQXGUIDeleter {
    void operator()(TQXGUIObject* Object) const;
};
template <class T> using TQXGUIPtr = std::unique_ptr<T, TQXGUIDeleter>;

class TQXGUIObject : public TObject {
public:
    ~TQXGUIObject() override;
    TQXGUIObject(const TQXGUIObject&) = delete;
    TQXGUIObject& operator=(const TQXGUIObject&) = delete;

    // Makes a T under Parent, which owns it (Parent must not be nullptr);
    // Init runs last.
    template <class T, class... Args> static T* Create(TQXGUIControl* Parent, Args&&... args);
    // Makes a T without a parent, owned by the caller.
    template <class T, class... Args> static TQXGUIPtr<T> CreateRoot(Args&&... args);

    // Frees this node: with a parent, the parent drops and frees it;
    // without one nothing happens (the owner of a root resets its pointer).
    void Free();

    virtual const char* ClassName() const { return "TQXGUIObject"; }

    TQXGUIControl* Parent() const { return FParent; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }
    bool FreedByParent() const { return FFreedByParent; }

    int ChildCount() const { return int(FChildren.size()); }
    // nullptr outside 0..ChildCount-1.
    TQXGUIObject* Child(int Index) const;
    int IndexOfChild(const TQXGUIObject* Child) const;

    // Takes ownership and appends (nothing when already a child).
    void AddChild(TQXGUIPtr<TQXGUIObject> Child);
    // Drops Child from the list and frees it.
    void RemoveChild(TQXGUIObject* Child);

    virtual void ChildAdded(int Index, TQXGUIObject* Child);
    virtual void ChildRemoved(int Index, TQXGUIObject* Child);
    virtual void BringChildToFront(int Index);
    virtual void SendChildToBack(int Index);
    virtual void Init();
    virtual void Done();

protected:
    TQXGUIObject() = default;
    // Frees the children (each marked FreedByParent), then Done. Runs once.
    void DestroyTree();
    // Removes every child, freeing each.
    void FreeChildren();

    std::string FName;

private:
    friend struct TQXGUIDeleter;
    void Link(TQXGUIControl* Parent);

    TQXGUIControl* FParent = nullptr;
    std::vector<TQXGUIPtr<TQXGUIObject>> FChildren;
    bool FFreedByParent = false;
    bool FDestroyed = false;
};

template <class T, class... Args> TQXGUIPtr<T> TQXGUIObject::CreateRoot(Args&&... args) {
    TQXGUIPtr<T> node(new T(std::forward<Args>(args)...));
    node->Init();
    return node;
}
