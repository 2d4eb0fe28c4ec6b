// Entry point of the player: finds the game package (in the executable itself
// or named on the command line) and hands it on.
#include "package/uPackageContainer.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora Jigsaw");

    // argv after Qt has taken its own options; kept as bytes so any file name works
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        TPackageSource source = LocatePackage(RunningExecutableLink, args);
        if (source.Kind == TPackageKind::None) return 0;
        if (source.Kind == TPackageKind::CommandLineFile) {
            TMemoryStream package;
            package.LoadFromFile(source.FileName);
            // only a package that was read whole may be deleted
            if (source.DeleteAfterLoad && std::remove(source.FileName.c_str()) != 0)
                std::perror(source.FileName.c_str());
        }
    } catch (const EStreamError& e) {
        std::fprintf(stderr, "velmora-jigsaw: %s\n", e.what());
        return 1;
    }
    return 0;
}
