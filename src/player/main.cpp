// Entry point of the player: the Qt application, the platform services on
// Qt, the main window (which finds the game package, in the executable
// itself or named on the command line, and starts the first game - or a
// photo puzzle, or the puzzle library), then the event loop until the main
// window closes.
#include <QApplication>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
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
        std::printf("usage: velmora-jigsaw [PACKAGE-FILE [SWITCH [REFERENCE-FILE]]]\n"
                    "       velmora-jigsaw PICTURE [--pieces N] [--rotation | --no-rotation]\n"
                    "       velmora-jigsaw --puzzles\n\n"
                    "Plays a Velmora Jigsaw game: the package appended to this executable, or else\n"
                    "PACKAGE-FILE. Without either it ends at once. PACKAGE-FILE may also be a saved\n"
                    "game (*.jsw): it opens in the game it was saved from.\n\n"
                    "  SWITCH          -T: delete PACKAGE-FILE once it has been read (never a saved game)\n"
                    "  REFERENCE-FILE  when all three are given, the game's HTML pages are looked\n"
                    "                  up in this file's folder instead of PACKAGE-FILE's\n\n"
                    "A PICTURE (JPEG, PNG, WebP, BMP or GIF, known by its content) becomes a photo\n"
                    "puzzle, saved after every move in the puzzle library; without --pieces a\n"
                    "chooser shows the cut.\n\n"
                    "  --pieces N      cut into about N pieces (4 to 10000), as the picture allows\n"
                    "  --rotation      pieces are dealt turned and can be turned (--no-rotation: not)\n"
                    "  --puzzles       the puzzle library: resume, remove or restart a puzzle\n\n"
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
    TStartOptions options{RunningExecutableLink, std::vector<std::string>(argv + 1, argv + argc)};
    std::string error;
    if (!ParsePhotoArguments(options.Args, options.Photo, error)) {
        std::fprintf(stderr, "velmora-jigsaw: %s\nTry 'velmora-jigsaw --help'.\n", error.c_str());
        return 2;
    }

    int result = 0;
    {
        TfrmMain main(std::move(options));
        // A photo puzzle in play is written before the program ends, however
        // it ends: a signal, the session's end, a lost display (Qt exits).
        static TfrmMain* running = nullptr;
        running = &main;
        std::atexit([] {
            if (running) running->Game().SavePhotoPuzzle();
        });
        termination.OnArrived = [&main] { main.Game().SavePhotoPuzzle(); };
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &main,
                         [&main](QSessionManager&) { main.Game().SavePhotoPuzzle(); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &main,
                         [&main] { main.Game().SavePhotoPuzzle(); });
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
        termination.OnArrived = nullptr;
        running = nullptr;
    }
    return result;
}
