/*
 * Gives a command number its display text and its shortcut keys. A caption comes from the
 * project's menu tree if an entry there runs the same command, otherwise from a fixed table. That
 * table also decides which numbers count as commands: an empty text there ends the lookup before
 * the menus are read. Shortcuts come from a separate switch, and no state is kept between calls.
 */
#include "shell/CommandCaptions.h"

#include <iterator>

#include "package/uExecData.h"
#include "package/uScriptAction.h"

namespace {

// Order counts: items are compared pairwise by kind and data. The count check comes first so that
// the loop cannot index past the end of B.
bool SameParameter(const TScriptParameter& A, const TScriptParameter& B) {
    if (A.Count() != B.Count()) return false;
    for (int32_t i = 0; i < A.Count(); ++i)
        if (A.Items(i).Kind != B.Items(i).Kind || A.Items(i).Data != B.Items(i).Data) return false;
    return true;
}

// Searches depth first, so an entry's whole subtree comes before its next sibling. The result
// points into Entries and is valid only as long as that entry lives.
const TMenuEntry* FindEntry(const TMenuList& Entries, uint8_t Kind, int32_t Command,
                            const TScriptParameter& Parameter) {
    for (const auto& entry : Entries) {
        // An entry of another kind is skipped together with its children.
        if (!entry || entry->Kind != Kind) continue;
        // Separators and entries without caption and name cannot name a command, so the search
        // goes on, into their children too.
        if (entry->Caption != "-" && entry->Script && entry->Script->ID == Command &&
            SameParameter(entry->Script->Parameter(), Parameter) &&
            !(entry->Caption.empty() && entry->Name.empty()))
            return entry.get();
        if (const TMenuEntry* found = FindEntry(entry->Children, Kind, Command, Parameter)) return found;
    }
    return nullptr;
}

} // namespace

std::string WithoutAccessKeys(const std::string& Caption) {
    std::string out;
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != '&') {
            out += Caption[i];
        } else if (i + 1 < Caption.size() && Caption[i + 1] == '&') {
            out += '&';
            // Steps over the second "&", which would otherwise start a pair or mark of its own:
            // "&&&x" must give "&x".
            ++i;
        }
    }
    return out;
}

std::string BuiltInCommandCaption(int32_t Command) {
    // indexed by command number
    static const char* const kCaptions[] = {
        "",
        "Open a saved game",
        "Save the game",
        "Exit",
        "Help",
        "About",
        "Show or hide the preview",
        "Solve the puzzle",
        "Sound on or off",
        "Select a skin",
        "Solve one piece",
        "Open",
        "High scores",
        "Show a page",
        "Play a picture",
        "New game",
        "Exit",
        "Open",
        "",
        "Solve the puzzle",
        "Stop or restart the clock",
        "Save the playing surface as a picture",
        "Make a game executable",
        "Change the difficulty",
        "Pause or resume",
        "Mark all pieces",
        "Unmark all pieces",
        "Show or hide the guide",
        "Edge pieces only",
        "New puzzle from picture",
        "Puzzles",
        "Zoom in",
        "Zoom out",
        "Fit all",
        "Close-up or overview",
        "Undo",
        "Redo",
        "Edge pieces to the border",
        "Gather the marked pieces",
        "Scatter the loose pieces",
        "Settings",
        "Send the marked pieces to a tray",
        "New tray",
    };
    // The table holds numbers 0 to 42, and its order is the numbering, so a text inserted in the
    // middle would rename every later command. The sign is tested before the cast, which would
    // turn a negative number into a huge one.
    if (Command < 0 || size_t(Command) >= std::size(kCaptions)) return "";
    return kCaptions[Command];
}

std::string CommandCaption(const TJigsawProject2* Project, int32_t Command,
                           const TScriptParameter& Parameter) {
    // a number that does nothing says nothing, whatever entry carries it
    if (BuiltInCommandCaption(Command).empty()) return "";
    // All menus are searched for kind 0 before kind 1 gets a turn. Without a project the table
    // answers.
    if (Project)
        for (uint8_t kind : {uint8_t(0), uint8_t(1)})
            if (const TMenuEntry* entry = FindEntry(Project->Menus, kind, Command, Parameter)) {
                std::string caption =
                    WithoutAccessKeys(entry->Caption.empty() ? entry->Name : entry->Caption);
                // "Difficulty..." promises a dialog in a menu; a tooltip just names it
                if (caption.size() > 3 && caption.ends_with("...")) caption.resize(caption.size() - 3);
                return caption;
            }
    return BuiltInCommandCaption(Command);
}

QList<QKeySequence> StandardShortcuts(int32_t Command, int32_t Number) {
    switch (Command) {
    case cmdSendToTray:
        // Qt's digit keys have consecutive codes, so Number 3 gives Key_3. Zero, the default, gets
        // no key.
        if (Number >= 1 && Number <= 9) return {QKeySequence(Qt::Key(Qt::Key_0 + Number))};
        return {};
    case cmdOpenGame:
        return {QKeySequence(Qt::CTRL | Qt::Key_O)};
    case cmdSaveGame:
        return {QKeySequence(Qt::CTRL | Qt::Key_S)};
    case cmdExit:
    case cmdExitNow:
        return {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    case cmdHelp:
        return {QKeySequence(Qt::Key_F1)};
    case cmdNewGame:
    case cmdNewPhotoPuzzle:
        return {QKeySequence(Qt::CTRL | Qt::Key_N)};
    case cmdZoomIn:
        // "+" is a shifted key on many layouts: Ctrl+= zooms in as well
        return {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)};
    case cmdZoomOut:
        return {QKeySequence(Qt::CTRL | Qt::Key_Minus)};
    case cmdZoomFit:
        return {QKeySequence(Qt::CTRL | Qt::Key_0)};
    case cmdUndo:
        return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
    case cmdRedo:
        return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    default:
        return {};
    }
}
