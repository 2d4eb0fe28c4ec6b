// The component base of the project and the application objects: change
// notifications bracketed by BeginUpdate/EndUpdate, and object references
// that are cleared when the component they name goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "framework/Component.h"

// The value passed with a single property change.
using TQXVariant =
    std::variant<std::monostate, bool, int32_t, uint32_t, int64_t, double, std::string, TComponent*>;

using TQXPropertyChangedEvent =
    std::function<void(TObject* Sender, const std::string& PropertyName, const TQXVariant& Value)>;

// One line of ObjectReferences: a lower-case property name and the
// component it refers to.
struct TQXObjectReference {
    std::string Name;
    TComponent* Component = nullptr;
};

class TQXComponent : public TComponent {
public:
    TQXComponent() = default;

    TNotifyEvent OnPropertiesChanged;
    TQXPropertyChangedEvent OnPropertyChanged;

    const std::vector<TQXObjectReference>& ObjectReferences() const { return FObjectReferences; }
    int32_t UpdateCount() const { return FUpdateCount; }
    bool NotifyOnEndUpdate() const { return FNotifyOnEndUpdate; }
    void SetNotifyOnEndUpdate(bool value) { FNotifyOnEndUpdate = value; }

    // Fires OnPropertyChanged unless an update bracket is open (then the
    // change is dropped, not queued).
    virtual void DoPropertyChanged(const std::string& PropertyName, const TQXVariant& Value);
    virtual void DoPropertiesChanged(TObject* Sender);
    // Remembers component under the lower-cased name (the first one given for
    // a name stays while it lives) and asks to be told when it goes away.
    virtual void RegisterObjectReference(TComponent* component, const std::string& PropertyName);
    virtual void BeginUpdate();
    // Closes a bracket; at depth 0 (never below) fires OnPropertiesChanged
    // when NotifyOnEndUpdate is on.
    virtual void EndUpdate();

protected:
    // Sets the object property of that lower-case name, as run-time property
    // access would. Subclasses map the names of their references here; the
    // base knows none and returns false.
    virtual bool SetObjectProperty(const std::string& name, TComponent* value);

    // After the inherited handling, a removed component clears every object
    // property registered for it; the lines stay, without the component.
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::vector<TQXObjectReference> FObjectReferences;
    int32_t FUpdateCount = 0;
    bool FNotifyOnEndUpdate = true;
};
