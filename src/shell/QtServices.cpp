/*
 * Connects the program's service interfaces to Qt. A TQtServices object installs its three members
 * as the current services and puts the previous set back when destroyed; queued calls and timer
 * ticks then run from the event loop.
 */
#include "shell/QtServices.h"

#include <QCoreApplication>
#include <QMetaObject>

TQtMainThreadQueue::TQtMainThreadQueue() : FReceiver(std::make_unique<QObject>()) {
    BindToCurrentThread();
}

TQtMainThreadQueue::~TQtMainThreadQueue() {
    // calls still queued would find no receiver; they are dropped with it
    FReceiver.reset();
}

void TQtMainThreadQueue::Wake() {
    // Posting is thread-safe; the call runs on the receiver's thread.
    QObject* receiver = FReceiver.get();
    if (!receiver) return;
    QMetaObject::invokeMethod(
        receiver, [this] { RunPending(); }, Qt::QueuedConnection);
}

TQtWindowTimer::TQtWindowTimer() : FTimer(std::make_unique<QTimer>()) {
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (!OnTimer) return;
        // Qt does not support exceptions passing through its event loop, so they are caught and
        // shown here.
        try {
            OnTimer();
        } catch (...) {
            ShowUnhandledException(std::current_exception());
        }
    });
}

void TQtWindowTimer::SetInterval(uint32_t ms) {
    FInterval = ms;
    Restart();
}

void TQtWindowTimer::SetEnabled(bool on) {
    FEnabled = on;
    Restart();
}

void TQtWindowTimer::Restart() {
    FTimer->stop();
    // A zero interval means stopped here, whereas a QTimer given 0 would fire on each pass of the
    // event loop.
    if (FEnabled && FInterval > 0) FTimer->start(int(FInterval));
}

TQtServices::TQtServices(IDialogService& Dialogs) : MessageBoxes(Dialogs) {
    TServiceSet set;
    set.MainThread = &MainThread;
    set.WindowTimers = &WindowTimers;
    set.MessageBoxes = &MessageBoxes;
    FPrevious = SetServices(set);
}

TQtServices::~TQtServices() {
    SetServices(FPrevious);
}
