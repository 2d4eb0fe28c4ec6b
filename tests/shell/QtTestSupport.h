#pragma once
// The one Qt application object of the shell tests, and event-loop waits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "sound/SdlMediaDevice.h"

// The application goes before the program's statics do: gtest tears its
// environments down at the end of the run.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        App.reset();
        std::error_code ec;
        if (!ConfigFolder.empty()) std::filesystem::remove_all(ConfigFolder, ec);
    }
    std::unique_ptr<QApplication> App;
    std::filesystem::path ConfigFolder;
};

// One application object for every test of the executable, whoever asks
// first. A run outside CTest gets the same headless settings CTest gives.
inline void EnsureQtApplication() {
    if (QApplication::instance()) return;
    // the real sound device, as the player installs it
    SetMediaDeviceFactory(&SdlMediaDeviceFactory());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // WebEngine refuses to start as root with its sandbox on
    if (getuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static int argc = 1;
    static char name[] = "velmora-tests-shell";
    static char* argv[] = {name, nullptr};
    auto* environment = new QtApplicationEnvironment; // gtest owns environments
    ::testing::AddGlobalTestEnvironment(environment);
    // the player's settings (the chooser's remembered choice among them) in
    // a folder of this run, never in the user's own: set before the first
    // QSettings, which fixes its folder once
    environment->ConfigFolder =
        std::filesystem::temp_directory_path() / ("velmora-tests-shell-config-" + std::to_string(getpid()));
    std::filesystem::remove_all(environment->ConfigFolder);
    std::filesystem::create_directories(environment->ConfigFolder);
    setenv("XDG_CONFIG_HOME", environment->ConfigFolder.c_str(), 1);
    environment->App = std::make_unique<QApplication>(argc, argv);
}

// Serves the event loop until pred holds; false on time-out. The default is
// generous: the tests run in parallel on a loaded machine.
inline bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs act on the modal window once one is up (a dialog shown with exec).
inline void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(5);
}

// Serves the event loop for ms milliseconds.
inline void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A fresh folder of its own for one test, named after prefix, the process
// and a count, with the documents folder of the desktop session in it.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
    static int counter = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "documents");
    setenv("XDG_DOCUMENTS_DIR", (dir / "documents").c_str(), 1);
    return dir;
}
