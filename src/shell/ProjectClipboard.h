// A whole project on the system clipboard, as the bytes of its package under
// a format of our own, so that a game can be copied into another one.
#pragma once

class TJigsawProject2;

// The clipboard format that carries a project.
extern const char* const ProjectClipboardFormat; // "VelmoraPRJX"

// Puts the project on the clipboard. EExecDataError "Unable to copy data to
// clipboard" when the clipboard does not take it.
void CopyProjectToClipboard(TJigsawProject2& Project);
// True when the clipboard holds a project.
bool ClipboardHasProject();
// Loads the project from the clipboard; false (the project unchanged) when
// the clipboard holds none.
bool PasteProjectFromClipboard(TJigsawProject2& Project);
