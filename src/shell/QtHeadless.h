// A Qt application for programs that use the shell's windows without
// showing any (the benchmarks): the offscreen platform unless the caller's
// environment chose one. Made once, on first use, and kept.
#pragma once

void EnsureHeadlessQtApplication();
// Runs what is pending in the Qt event loop (paints among them).
void ProcessQtEvents();
