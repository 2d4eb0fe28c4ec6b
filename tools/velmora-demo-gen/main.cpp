// velmora-demo-gen: writes the demo games. Each is a bare package in the
// package folder and, when a player is given, a self-contained game
// executable (the player with the package appended) in the executable
// folder. With --photo-look it writes the package photo puzzles play in.
//
//   velmora-demo-gen --templates all.qxjc [--packages DIR [--player PLAYER --executables DIR]]
//                    [--photo-look FILE]
//   velmora-demo-gen --media DIR   (the rendered pictures and sounds as files, to look at)
#include <cstdio>
#include <stdexcept>
#include <string>

#include "DemoPackages.h"

int main(int argc, char** argv) {
    std::string templates, packages, player, executables, mediaDir, photoLook;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--templates")
                templates = value();
            else if (a == "--packages")
                packages = value();
            else if (a == "--player")
                player = value();
            else if (a == "--executables")
                executables = value();
            else if (a == "--media")
                mediaDir = value();
            else if (a == "--photo-look")
                photoLook = value();
            else
                throw std::runtime_error("unknown argument \"" + a + "\"");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-demo-gen: %s\n", e.what());
            return 2;
        }
    }
    if (!mediaDir.empty()) {
        try {
            WriteDemoMedia(RenderDemoMedia(), mediaDir);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-demo-gen: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (templates.empty() || (packages.empty() && photoLook.empty()) ||
        player.empty() != executables.empty() || (!player.empty() && packages.empty())) {
        std::fprintf(stderr, "usage: velmora-demo-gen --templates all.qxjc [--packages DIR "
                             "[--player PLAYER --executables DIR]] [--photo-look FILE]\n");
        return 2;
    }
    try {
        if (!packages.empty()) WriteDemoGames(templates, packages, player, executables);
        if (!photoLook.empty()) WritePhotoLook(templates, photoLook);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-demo-gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
