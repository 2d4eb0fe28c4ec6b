/*
 * Plays one sound at a time through a device made by the media device factory, and follows that
 * device by its notifications. Opening, playing and stopping are requests to the device;
 * DeviceNotify then reads the device's mode, updates the open and playing flags, restarts a
 * looping sound and reports the end through OnFinished. While looping is on, a timer also watches
 * for the position reaching the length.
 */
#include "sound/uQXMediaPlayer.h"

#include <sys/stat.h>

namespace {

bool FileExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TQXMediaPlayer::TQXMediaPlayer() : FLoopTimer(std::make_unique<TQXThreadTimer>()) {
    FLoopTimer->SetInterval(10);
    FLoopTimer->OnTimer = [this](TObject* sender) { LoopCheck(sender); };
}

TQXMediaPlayer::~TQXMediaPlayer() {
    // The timer's handler uses the device: the timer goes first.
    FLoopTimer->SetEnabled(false);
    FLoopTimer.reset();
    FDevice.reset();
}

void TQXMediaPlayer::SetParent(TObject* value) {
    FParent = value;
    if (FDevice) FDevice->SetParent(value);
}

// The name is kept even if no such file exists, but then the current device stays as it is.
void TQXMediaPlayer::SetFilename(const std::string& value) {
    FFilename = value;
    if (FileExists(value)) OpenFile(value);
}

void TQXMediaPlayer::SetContinue(bool value) {
    FContinue = value;
    FLoopTimer->SetEnabled(value);
}

// For other formats Position and Length both read 0, which LoopCheck and DeviceNotify have to
// reckon with.
bool TQXMediaPlayer::ReportsPosition() const {
    return FSoundFormat == TSoundFormat::sfMIDI || FSoundFormat == TSoundFormat::sfMP3 ||
           FSoundFormat == TSoundFormat::sfWMA;
}

int32_t TQXMediaPlayer::Position() const {
    return ReportsPosition() && FDevice ? FDevice->Position() : 0;
}

int32_t TQXMediaPlayer::Length() const {
    return ReportsPosition() && FDevice ? FDevice->Length() : 0;
}

std::unique_ptr<TSimpleMediaPlayer> TQXMediaPlayer::NewDevice() {
    std::unique_ptr<TSimpleMediaPlayer> device = MediaDeviceFactory().CreateMediaDevice();
    device->SetParent(FParent);
    device->SetWait(false);
    device->SetNotify(true);
    device->OnNotify = [this](TObject* sender) { DeviceNotify(sender); };
    return device;
}

void TQXMediaPlayer::OpenFile(const std::string& name) {
    // A player has one device: the one it had before goes, so no sound of an
    // earlier file keeps playing unheard of.
    FDevice.reset();
    FDevice = NewDevice();
    FDevice->SetFileName(name);
    FDevice->Open();
}

void TQXMediaPlayer::Open() {
    if (!FDevice) {
        FDevice = NewDevice();
        FDevice->Close();
    }
    // A device without a parent is not opened, so SetParent has to come first.
    if (FDevice && !FIsOpen && FDevice->Parent()) {
        FDevice->Open();
        FIsOpen = true;
    }
}

void TQXMediaPlayer::Close() {
    Stop();
    if (!FDevice) return;
    const bool wait = FDevice->Wait();
    // Wait is turned on just for this Close; the previous setting is put back afterwards.
    FDevice->SetWait(true);
    FDevice->Close();
    FIsOpen = false;
    FDevice->SetWait(wait);
}

void TQXMediaPlayer::Play() {
    Stop();
    if (FIsOpen && FDevice) FDevice->Play();
    // Set after Stop, which clears it. FIsPlaying is left to DeviceNotify, which sets it at the
    // first playing notification.
    FPlayRequested = true;
}

void TQXMediaPlayer::Stop() {
    FPlayRequested = false;
    if (FDevice && FIsOpen) FDevice->Stop();
    FIsPlaying = false;
}

void TQXMediaPlayer::Pause() {
    if (FIsOpen && FDevice) FDevice->Pause();
}

void TQXMediaPlayer::Resume() {
    if (FIsOpen && FDevice) FDevice->Resume();
}

void TQXMediaPlayer::DeviceNotify(TObject* sender) {
    // A notification from a device other than the current one is ignored.
    if (!FDevice || sender != FDevice.get()) return;
    bool finished = false;
    switch (FDevice->Mode()) {
    case TMPModes::mpNotReady:
        FIsOpen = false;
        break;
    case TMPModes::mpStopped:
        FIsPlaying = false;
        // Stop clears FPlayRequested before it stops the device, so a sound that was stopped on
        // purpose does not start again. OnFinished is called in both cases, at the end of each
        // round too.
        if (FPlayRequested && FContinue) {
            FDevice->Rewind();
            FDevice->Play();
            FIsPlaying = true;
            FPlayRequested = true;
        }
        finished = true;
        break;
    case TMPModes::mpPlaying:
        // The first playing notification only sets the flag; a later one compares the position
        // with the length to see whether the sound has ended.
        if (FIsPlaying) {
            const int32_t p = Position();
            const int32_t l = Length();
            FIsPlaying = p < l;
            if (p >= l) {
                if (FContinue)
                    FDevice->Play();
                else
                    finished = true;
            }
        } else {
            FIsPlaying = true;
        }
        break;
    case TMPModes::mpPaused:
        FIsPlaying = false;
        break;
    case TMPModes::mpOpen:
        FIsOpen = true;
        break;
    case TMPModes::mpRecording:
    case TMPModes::mpSeeking:
        break;
    }
    // Has to come before the handler, after which the device may be gone.
    FDevice->SetNotify(true);
    // Last, from a copy: a handler may free this player.
    if (finished && OnFinished) {
        TNotifyEvent handler = OnFinished;
        handler(this);
    }
}

void TQXMediaPlayer::LoopCheck(TObject*) {
    // WAV is left out because its position and length both read 0 and would match on every tick,
    // sending the sound back to its start.
    if (FContinue && FIsOpen && FDevice && Position() == Length() && FSoundFormat != TSoundFormat::sfWAV)
        FDevice->SetPosition(0);
}
