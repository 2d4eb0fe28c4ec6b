// The base of the game's layers (the board): a drawn image with a run state
// (stopped, running, paused), a prepared flag and input hooks that the layer
// fills in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/uQXComponent.h"
#include "gui/uQXGUIImage.h"
#include "platform/GuiServices.h"

enum : uint8_t { lsStopped = 0, lsRunning = 1, lsPaused = 2 };

// The buttons a layer tells apart.
enum class TQXLayerButton { lbLeft, lbOther };

class TQXAppControlLayerItem : public TQXGUIImage {
public:
    using TExecuteScriptEvent =
        std::function<void(TObject* Sender, const std::string& Name, const TQXVariant& Params)>;

    const char* ClassName() const override { return "TQXAppControlLayerItem"; }

    void Init() override;
    void Done() override;
    void Resized() override;

    virtual void ExecuteScript(const std::string& Name, const TQXVariant& Params);
    // Id 0 is not an action.
    virtual void RegisterAction(int32_t Id, const std::string& Name);
    // Called by a layer when it starts.
    virtual void Starting();
    // Input hooks; Handled and NeedsRepaint are set by a layer that acted.
    virtual void MouseDown(TQXLayerButton Button, TShiftState Shift, int32_t X, int32_t Y, bool& Handled,
                           bool& NeedsRepaint);
    virtual void MouseUp(TQXLayerButton Button, TShiftState Shift, int32_t X, int32_t Y, bool& Handled,
                         bool& NeedsRepaint);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool& Handled, bool& NeedsRepaint);
    virtual void KeyPress(char Key, bool& Handled, bool& NeedsRepaint);
    virtual void KeyDown(uint16_t Key, TShiftState Shift, bool& Handled, bool& NeedsRepaint);
    // Returns false when the layer cannot be used.
    virtual bool Load();
    virtual void Start();
    virtual void Restart();
    virtual void Stop();
    virtual void Pause();
    virtual void Resume();
    virtual void Unprepare();
    virtual void Unload();
    virtual void Finished();

    bool Loaded() const { return FLoaded; }
    // The layer's State (the name State is the control's paint state).
    uint8_t RunState() const { return FState; }
    bool Prepared() const { return FPrepared; }
    // Lower-case names with their ids, in the order registered.
    const std::vector<std::pair<std::string, int32_t>>& Actions() const { return FActions; }

    TExecuteScriptEvent OnExecuteScript;

protected:
    bool FLoaded = false;
    uint8_t FState = lsStopped;
    bool FPrepared = false;

private:
    std::vector<std::pair<std::string, int32_t>> FActions;
};
