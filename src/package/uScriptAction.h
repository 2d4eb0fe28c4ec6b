// Scripts: a command number with typed parameters, the named actions that
// run scripts in order, and the groups that hold actions. Every menu entry,
// skin button, banner click, page link and start/exit/win reaction of a
// package is one of these; the main window gives the command numbers their
// meaning through the script executor hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Streams.h"

class EScriptParamErr : public std::runtime_error {
public:
    EScriptParamErr() : std::runtime_error("Invalid script parameter stream.") {}
};

class EScriptItemErr : public std::runtime_error {
public:
    EScriptItemErr() : std::runtime_error("Invalid script item stream.") {}
};

class EActionItemErr : public std::runtime_error {
public:
    EActionItemErr() : std::runtime_error("Invalid action item stream.") {}
};

// Chunk-list tags of the four script objects.
namespace ScriptTags {
constexpr uint32_t ParamMarker = 0xDEEDEE, ParamEntry = 0xDEEDEF, ParamEnd = 0xDEEDE0;
constexpr uint32_t ItemMarker = 0xBEEBEE, ItemContent = 0xBEEBEF, ItemEnd = 0xBEEBE0;
constexpr uint32_t ActionMarker = 0xAEEAEE, ActionHeader = 0xAEEAED, ActionScript = 0xAEEAEF,
                   ActionEnd = 0xAEEAE0;
constexpr uint32_t GroupMarker = 0xCEECEE, GroupAction = 0xCEECEF, GroupCaption = 0xCEECED,
                   GroupEnd = 0xCEECE0;
} // namespace ScriptTags

// Parameter kinds in use.
constexpr int32_t spkInteger = 1; // 32-bit little-endian integer, Size 4
constexpr int32_t spkText = 2;    // 8-bit text without terminator

struct TScriptParameterEntry {
    int32_t Kind = 0;
    std::vector<uint8_t> Data;

    int32_t Size() const { return static_cast<int32_t>(Data.size()); }
    // The entry read as a kind-1 value (0 when it holds fewer than 4 bytes).
    int32_t AsInteger() const;
    // The entry's bytes as text.
    std::string AsText() const { return std::string(Data.begin(), Data.end()); }
};

class TScriptParameter {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

    // Appends an entry holding a private copy of size bytes.
    void Add(int32_t kind, int32_t size, const void* data);
    void AddText(const std::string& text);
    void AddInteger(int32_t value);
    const TScriptParameterEntry& Items(int32_t index) const; // std::out_of_range outside 0..Count-1
    void Delete(int32_t index);
    void Clear();

    void Assign(const TScriptParameter& source);
    void AssignTo(TScriptParameter& dest) const { dest.Assign(*this); }

    void SaveToStream(TStream& stream) const;
    // Appends the entries read to those already held.
    void LoadFromStream(TStream& stream);

private:
    std::vector<TScriptParameterEntry> FItems;
};

class TActionItem;
class TActionGroup;

// The commands a script item runs: its ID. The numbers are stored in
// packages (menus, skin buttons, banners, actions, pages) and never change.
enum TCommand : int32_t {
    cmdNone = 0,
    cmdOpenGame = 1,
    cmdSaveGame = 2,
    cmdExit = 3, // asks first
    cmdHelp = 4,
    cmdAbout = 5,
    cmdPreview = 6,
    cmdSolveAllAsked = 7, // asks first
    cmdSound = 8,
    cmdSelectSkin = 9,
    cmdSolveOnePiece = 10,
    cmdOpenDocument = 11,
    cmdHighScores = 12,
    cmdShowPage = 13,
    cmdPlayPicture = 14,
    cmdNewGame = 15,
    cmdExitNow = 16,
    cmdOpenDocumentShown = 17,
    cmdPlayAgain = 18, // a win action: the play-again question
    cmdSolveAll = 19,
    cmdStopClock = 20,
    cmdSavePicture = 21,
    cmdMakeGameExecutable = 22,
    cmdDifficulty = 23,
    cmdPause = 24,
    cmdMarkAll = 25,
    cmdUnmarkAll = 26,
    cmdGuide = 27,
    cmdEdgesOnly = 28,
    // photo puzzles (menus of the photo look; package games may use them too)
    cmdNewPhotoPuzzle = 29, // "New puzzle from picture...": file dialog, chooser
    cmdPhotoLibrary = 30,   // the puzzle library
    cmdZoomIn = 31,
    cmdZoomOut = 32,
    cmdZoomFit = 33,    // the whole board in the window
    cmdZoomToggle = 34, // close-up and overview at the pointer
    cmdUndo = 35,
    cmdRedo = 36,
    cmdEdgesToBorder = 37, // loose edge pieces to a ring along the board's border
    cmdGatherMarked = 38,  // the marked pieces in a grid at the pointer
    cmdScatterLoose = 39,  // the loose pieces spread without overlap
    cmdSettings = 40,      // "Settings" of photo puzzles
    cmdSendToTray = 41,    // the marked pieces to the tray numbered by the parameter (made when missing)
    cmdNewTray = 42,       // a new tray, holding the marked pieces
    cmdRemoveTray = 43,    // the tray numbered by the parameter removed, its pieces back on the board
};

// The process-wide script executor: (sender, command number, parameters).
// It is filled in by the shell's command handler and cleared when that goes
// away; while it is empty, executing a script does nothing.
using TScriptExecutor = std::function<void(void* sender, int32_t command, const TScriptParameter& parameter)>;
void SetScriptExecutor(TScriptExecutor executor);
const TScriptExecutor& ScriptExecutor();

class TScriptItem {
public:
    explicit TScriptItem(TActionItem* actionOwner = nullptr) : FActionOwner(actionOwner) {}
    TScriptItem(const TScriptItem&) = delete;
    TScriptItem& operator=(const TScriptItem&) = delete;

    // The control or menu item that triggered the script (not owned); the
    // shell sets it when it binds the script and reads it back in the hook.
    void* ActualSender = nullptr;
    int32_t ID = 0;

    TScriptParameter& Parameter() { return FParameter; }
    const TScriptParameter& Parameter() const { return FParameter; }
    TActionItem* ActionOwner() const { return FActionOwner; }
    void SetActionOwner(TActionItem* owner) { FActionOwner = owner; }
    void AddText(const std::string& text) { FParameter.AddText(text); }

    // Hands ID and Parameter to the executor hook, if one is installed.
    void Execute() const;

    // ID and a deep copy of the parameters; sender and owner stay.
    void Assign(const TScriptItem& source);
    void AssignTo(TScriptItem& dest) const { dest.Assign(*this); }

    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    TScriptParameter FParameter;
    TActionItem* FActionOwner = nullptr;
};

class TActionItem {
public:
    TActionItem() = default;
    TActionItem(const TActionItem&) = delete;
    TActionItem& operator=(const TActionItem&) = delete;

    std::string Caption;

    int32_t ID() const { return FID; }
    // Restores a stored ID (readers of older forms that carry it apart).
    void SetID(int32_t id) { FID = id; }

    TScriptItem& AddScript();
    TScriptItem& Scripts(int32_t index) const; // std::out_of_range outside 0..ScriptCount-1
    void DeleteScript(int32_t index);
    void ClearScripts();
    int32_t ScriptCount() const { return static_cast<int32_t>(FScripts.size()); }
    // Executes every script in order.
    void Run() const;

    TActionGroup* ActionGroup() const { return FActionGroup; }
    // Joining a group for the first time draws an ID unique in that group.
    void SetActionGroup(TActionGroup* group);

    // Copies of the scripts and the caption; the ID stays.
    void Assign(const TActionItem& source);
    void AssignTo(TActionItem& dest) const { dest.Assign(*this); }

    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    int32_t FID = 0;
    std::vector<std::unique_ptr<TScriptItem>> FScripts;
    TActionGroup* FActionGroup = nullptr;
};

class TActionGroup {
public:
    TActionGroup() = default;
    TActionGroup(const TActionGroup&) = delete;
    TActionGroup& operator=(const TActionGroup&) = delete;

    std::string Caption;

    TActionItem& AddAction();
    TActionItem& Actions(int32_t index) const; // std::out_of_range outside 0..ActionCount-1
    void DeleteAction(int32_t index);
    void ClearActions();
    int32_t ActionCount() const { return static_cast<int32_t>(FActions.size()); }

    void SaveToStream(TStream& stream) const;
    // A stream that does not start with the group marker loads nothing.
    void LoadFromStream(TStream& stream);

private:
    std::vector<std::unique_ptr<TActionItem>> FActions;
};
