/*
 * Adds change events and named object references to the component base. A reference is stored
 * under its lower-case name and linked by FreeNotification; when its component goes, Notification
 * empties the line and has SetObjectProperty clear the matching property.
 */
#include "framework/uQXComponent.h"

#include <algorithm>

#include "framework/uQXFunc.h"

void TQXComponent::DoPropertyChanged(const std::string& PropertyName, const TQXVariant& Value) {
    if (FUpdateCount == 0 && OnPropertyChanged) OnPropertyChanged(this, PropertyName, Value);
}

void TQXComponent::DoPropertiesChanged(TObject* Sender) {
    if (OnPropertiesChanged) OnPropertiesChanged(Sender);
}

void TQXComponent::RegisterObjectReference(TComponent* component, const std::string& PropertyName) {
    if (!component) return;
    // SetObjectProperty compares lower-case names: "Project" is stored as "project", the name the
    // application client tests for.
    const std::string name = StandardFunc().LowerCase(PropertyName);
    auto it = std::find_if(FObjectReferences.begin(), FObjectReferences.end(),
                           [&](const TQXObjectReference& r) { return r.Name == name; });
    if (it == FObjectReferences.end())
        FObjectReferences.push_back({name, component});
    else if (!it->Component)
        it->Component = component; // the first one has gone; a line never keeps a freed component
    else
        return;
    // Not only siblings in the owner tree: any referenced component tells us
    // when it goes, so the property never dangles.
    FreeNotification(component);
}

void TQXComponent::BeginUpdate() {
    ++FUpdateCount;
}

// Brackets nest: after two BeginUpdate calls the first EndUpdate leaves depth 1 and stays silent,
// the second reaches 0 and fires.
void TQXComponent::EndUpdate() {
    --FUpdateCount;
    if (FNotifyOnEndUpdate && FUpdateCount <= 0) {
        FUpdateCount = 0;
        DoPropertiesChanged(this);
    }
}

bool TQXComponent::SetObjectProperty(const std::string& name, TComponent* value) {
    return false;
}

void TQXComponent::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove || !component) return;
    // One component can stand under several names, so the loop does not stop at the first match.
    // SetObjectProperty must not register references here, as a growing vector would invalidate
    // the loop.
    for (TQXObjectReference& r : FObjectReferences)
        if (r.Component == component) {
            r.Component = nullptr;
            SetObjectProperty(r.Name, nullptr);
        }
}
