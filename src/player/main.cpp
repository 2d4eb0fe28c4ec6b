// Entry point of the player: the Qt application, the platform services on
// Qt, the main window (which finds the game package, in the executable
// itself or named on the command line, and starts the first game), then
// the event loop until the main window closes.
#include <QApplication>

#include <string>
#include <vector>

#include "package/uPackageContainer.h"
#include "shell/uMain.h"
#include "shell/uQtDialogService.h"
#include "shell/uQtServices.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora Jigsaw");
    // the main window decides when the program ends, also before it is shown
    QApplication::setQuitOnLastWindowClosed(true);

    // argv after Qt has taken its own options; kept as bytes so any file name works
    std::vector<std::string> args(argv + 1, argv + argc);

    TQtDialogService dialogs;
    TQtServices services(dialogs);
    int result = 0;
    {
        TfrmMain main(dialogs, TStartOptions{RunningExecutableLink, std::move(args)});
        main.FormCreate();
        if (!main.TerminateRequested()) {
            main.show();
            result = QApplication::exec();
        }
    }
    return result;
}
