/*
 * Provides a layer's default behaviour: a stopped, running or paused state, separate loaded and
 * prepared flags, and input hooks that do nothing until overridden. Init resets the state and
 * calls the virtual Load; Done unloads before the base class is torn down.
 */
#include "gui/uQXAppControlLayer.h"

#include <cctype>
#include <exception>

void TQXAppControlLayerItem::Init() {
    TQXGUIImage::Init();
    FState = lsStopped;
    FPrepared = false;
    // A Load that throws a standard exception counts as one that returned false, so Init still
    // completes.
    try {
        FLoaded = Load();
    } catch (const std::exception&) {
        FLoaded = false;
    }
}

void TQXAppControlLayerItem::Done() {
    Unload();
    TQXGUIImage::Done();
}

void TQXAppControlLayerItem::Resized() {
    TQXGUIImage::Resized();
    Invalidate();
}

void TQXAppControlLayerItem::ExecuteScript(const std::string& Name, const TQXVariant& Params) {
    if (OnExecuteScript) OnExecuteScript(this, Name, Params);
}

void TQXAppControlLayerItem::RegisterAction(int32_t Id, const std::string& Name) {
    if (Id == 0) return;
    std::string lower = Name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The first registration of a name wins, whatever its case: "Save" with 5, then "SAVE" with 7,
    // keeps 5.
    for (const auto& action : FActions)
        if (action.first == lower) return;
    FActions.emplace_back(lower, Id);
}

void TQXAppControlLayerItem::Starting() {}
void TQXAppControlLayerItem::MouseDown(TQXLayerButton, TShiftState, int32_t, int32_t, bool&, bool&) {}
void TQXAppControlLayerItem::MouseUp(TQXLayerButton, TShiftState, int32_t, int32_t, bool&, bool&) {}
void TQXAppControlLayerItem::MouseMove(TShiftState, int32_t, int32_t, bool&, bool&) {}
void TQXAppControlLayerItem::KeyPress(char, bool&, bool&) {}
void TQXAppControlLayerItem::KeyDown(uint16_t, TShiftState, bool&, bool&) {}
bool TQXAppControlLayerItem::Load() {
    return true;
}
// Only marks the layer prepared; Restart or Resume sets it running.
void TQXAppControlLayerItem::Start() {
    FPrepared = true;
}

// Goes through the virtual Stop, so a derived layer's own stopping work runs first.
void TQXAppControlLayerItem::Restart() {
    Stop();
    FState = lsRunning;
}

void TQXAppControlLayerItem::Stop() {
    FState = lsStopped;
}
void TQXAppControlLayerItem::Pause() {
    FState = lsPaused;
}
void TQXAppControlLayerItem::Resume() {
    FState = lsRunning;
}
void TQXAppControlLayerItem::Unprepare() {
    FPrepared = false;
}

void TQXAppControlLayerItem::Unload() {
    FState = lsStopped;
    FLoaded = false;
}

void TQXAppControlLayerItem::Finished() {}
