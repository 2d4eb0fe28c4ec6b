// One sound file in one hidden media device: play once or in a loop, pause,
// resume, stop, and track from the device's notifications whether it is open
// and playing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/Component.h"
#include "framework/uQXThreadTimer.h"
#include "sound/MediaDevice.h"

// Note MP3 before WMA, unlike the sound engine's enumeration.
enum class TSoundFormat { sfUnknown, sfWAV, sfMIDI, sfMP3, sfWMA };

class TQXMediaPlayer : public TComponent {
public:
    TQXMediaPlayer();
    ~TQXMediaPlayer() override;

    // Raised when a play ends, also when a loop restarts the sound.
    TNotifyEvent OnFinished;

    TObject* Parent() const { return FParent; }
    void SetParent(TObject* value);
    const std::string& Filename() const { return FFilename; }
    // Opens the file in a new device when a file of that name exists.
    void SetFilename(const std::string& value);
    TSoundFormat SoundFormat() const { return FSoundFormat; }
    void SetSoundFormat(TSoundFormat value) { FSoundFormat = value; }
    bool Continue() const { return FContinue; }
    // Also switches the loop check on or off.
    void SetContinue(bool value);
    bool isPlaying() const { return FIsPlaying; }
    bool isOpen() const { return FIsOpen; }
    // The device's, for MIDI, MP3 and WMA; 0 otherwise.
    int32_t Position() const;
    int32_t Length() const;

    void OpenFile(const std::string& name);
    void Open();
    void Close();
    void Play();
    void Stop();
    void Pause();
    void Resume();

    TSimpleMediaPlayer* Device() const { return FDevice.get(); }
    TQXThreadTimer& LoopTimer() const { return *FLoopTimer; }
    bool PlayRequested() const { return FPlayRequested; }

private:
    std::unique_ptr<TSimpleMediaPlayer> NewDevice();
    void DeviceNotify(TObject* sender);
    void LoopCheck(TObject* sender);
    bool ReportsPosition() const;

    TObject* FParent = nullptr;
    std::string FFilename;
    TSoundFormat FSoundFormat = TSoundFormat::sfUnknown;
    bool FContinue = false;
    bool FIsPlaying = false;
    bool FIsOpen = false;
    bool FPlayRequested = false;
    std::unique_ptr<TSimpleMediaPlayer> FDevice;
    std::unique_ptr<TQXThreadTimer> FLoopTimer;
};
