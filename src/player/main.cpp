// Entry point of the player: the Qt application, the platform services on
// Qt, the main window (which finds the game package, in the executable
// itself or named on the command line, and starts the first game), then
// the event loop until the main window closes.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package/PackageSource.h"
#include "platform/Services.h"
#include "shell/QtDialogService.h"
#include "shell/QtServices.h"
#include "shell/TerminationSignals.h"
#include "shell/frmMain.h"
#include "sound/SdlMediaDevice.h"
#include "sound/uQXTemporaryFile.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    // answered before Qt starts, so that they need no display
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: velmora-jigsaw [PACKAGE-FILE [SWITCH [REFERENCE-FILE]]]\n\n"
                    "Plays a Velmora Jigsaw game: the package appended to this executable, or else\n"
                    "PACKAGE-FILE. Without either it ends at once. PACKAGE-FILE may also be a saved\n"
                    "game (*.jsw): it opens in the game it was saved from.\n\n"
                    "  SWITCH          -T: delete PACKAGE-FILE once it has been read (never a saved game)\n"
                    "  REFERENCE-FILE  when all three are given, the game's HTML pages are looked\n"
                    "                  up in this file's folder instead of PACKAGE-FILE's\n\n"
                    "  velmora-jigsaw --help | --version\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velmora-jigsaw %s\n", VELMORA_VERSION);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora Jigsaw");
    // the sounds play through SDL2_mixer
    SetMediaDeviceFactory(&SdlMediaDeviceFactory());
    // the main window decides when the program ends, also before it is shown
    QApplication::setQuitOnLastWindowClosed(true);

    // a logout or Ctrl+C leaves no sound files behind; those of runs killed
    // outright go at the next start
    TTerminationSignals termination;
    RemoveStaleTemporaryFiles();

    // argv after Qt has taken its own options; kept as bytes so any file name works
    std::vector<std::string> args(argv + 1, argv + argc);

    int result = 0;
    {
        TfrmMain main(TStartOptions{RunningExecutableLink, std::move(args)});
        // the dialogs stay above the main window and centre on it
        TQtDialogService dialogs(&main);
        TQtServices services(dialogs);
        main.SetDialogs(dialogs);
        try {
            main.FormCreate();
        } catch (...) {
            // the window opens with what was set up
            ShowUnhandledException(std::current_exception());
        }
        if (!main.TerminateRequested()) {
            main.show();
            result = QApplication::exec();
        }
        // the window goes first (its exit actions still use the services)
        main.Release();
    }
    return result;
}
