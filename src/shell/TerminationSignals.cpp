/*
 * Turns a termination signal into an ordinary call from the Qt event loop. The handler writes the
 * signal number as one byte to a pipe, a socket notifier watches the read end, and Arrived reads
 * the byte, cleans up and ends the process. The pipe is at file scope because a signal handler
 * gets no object.
 */
#include "shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "sound/uQXTemporaryFile.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gPipe[2] = {-1, -1};

extern "C" void NoteSignal(int Signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals() {
    // An open pipe belongs to an earlier instance; this one then stays without a notifier, and its
    // destructor does nothing. Non-blocking mode keeps a full pipe from hanging the handler.
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Arrived(); });
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        // a signal ignored by whoever started us (nohup, a background job)
        // stays ignored
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
}

TTerminationSignals::~TTerminationSignals() {
    if (!FNotifier) return;
    struct sigaction none {};
    none.sa_handler = SIG_DFL;
    sigemptyset(&none.sa_mask);
    // The handlers are removed before the pipe closes, since NoteSignal writes to it; a handler
    // set by other code is left in place.
    for (int s : kSignals) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == NoteSignal) sigaction(s, &none, nullptr);
    }
    FNotifier.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TTerminationSignals::Arrived() {
    unsigned char byte = 0;
    if (::read(gPipe[0], &byte, 1) != 1) return;
    if (OnArrived) {
        try {
            OnArrived();
        } catch (...) {
            // ending regardless: the signal asked for it
        }
    }
    // Ending by a signal runs no destructors, so the files are deleted beforehand.
    DeleteLiveTemporaryFiles();
    // ended by the signal itself, so whoever waits for the player sees why
    std::signal(byte, SIG_DFL);
    ::raise(byte);
}
