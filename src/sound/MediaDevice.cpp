/*
 * Keeps the notification count for media devices and the pointer to the installed device factory.
 * Commands and finished plays only add to the count; the OnNotify handler runs later, from
 * DeliverNotifications, once per counted notification.
 */
#include "sound/MediaDevice.h"

#include "platform/EAssertionFailed.h"

TSimpleMediaPlayer::TSimpleMediaPlayer() : FAlive(std::make_shared<bool>(true)) {}

TSimpleMediaPlayer::~TSimpleMediaPlayer() {
    *FAlive = false;
}

// The interrupted play is counted first, even if Notify has since been turned off. Play then Stop,
// both with Notify on, queues two: one for the play, one for the stop.
void TSimpleMediaPlayer::CommandIssued(bool interruptsPlay, bool isPlay) {
    if (interruptsPlay && FPlayPending) {
        FPlayPending = false;
        ++FQueued;
    }
    if (!FNotify) return;
    if (isPlay)
        FPlayPending = true;
    else
        ++FQueued;
}

void TSimpleMediaPlayer::PlayCompleted() {
    if (!FPlayPending) return;
    FPlayPending = false;
    ++FQueued;
}

void TSimpleMediaPlayer::DeliverNotifications() {
    // A handler's own commands queue further notifications: those wait for
    // the next round, as posted messages would.
    if (FDelivering) return;
    int count = FQueued;
    std::shared_ptr<bool> alive = FAlive;
    FDelivering = true;
    while (count-- > 0 && FQueued > 0) {
        --FQueued;
        if (OnNotify) {
            // A copy, so the handler survives replacing OnNotify or freeing the device while it
            // runs.
            TNotifyEvent handler = OnNotify;
            try {
                handler(this);
            } catch (...) {
                if (*alive) FDelivering = false;
                throw;
            }
            // After the handler freed the device no member may be touched, not even FDelivering.
            if (!*alive) return;
        }
    }
    FDelivering = false;
}

// ---------------------------------------------------------------- factory

namespace {
IMediaDeviceFactory* gFactory = nullptr;
}

IMediaDeviceFactory& MediaDeviceFactory() {
    // the program chooses its device where it is assembled (the player: SDL2_mixer)
    if (!gFactory) throw EAssertionFailed("No media device factory installed", "MediaDevice");
    return *gFactory;
}

IMediaDeviceFactory* SetMediaDeviceFactory(IMediaDeviceFactory* factory) {
    IMediaDeviceFactory* previous = gFactory;
    gFactory = factory;
    return previous;
}
