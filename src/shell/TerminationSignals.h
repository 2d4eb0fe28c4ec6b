// The end of a run by SIGTERM, SIGINT or SIGHUP (a logout, Ctrl+C, a closed
// terminal): the handler only writes the signal to a pipe; the main loop
// then runs OnArrived, deletes the temporary files and ends the process by
// that signal, as it would have ended without a handler. A signal that was
// ignored when the player started stays ignored.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TTerminationSignals : public QObject {
public:
    // One per process, made once the application object exists.
    TTerminationSignals();
    ~TTerminationSignals() override;

    // Runs on the main loop when a signal arrived, before the process ends
    // (what must not be lost is written here).
    std::function<void()> OnArrived;

private:
    void Arrived();

    std::unique_ptr<QSocketNotifier> FNotifier;
};
