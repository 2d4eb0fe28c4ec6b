/*
 * Creates one QApplication on demand and lets its pending events run.
 */
#include "shell/QtHeadless.h"

#include <QApplication>

#include <memory>

void EnsureHeadlessQtApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
}

void ProcessQtEvents() {
    QApplication::processEvents();
}
