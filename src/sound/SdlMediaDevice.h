// The real media device: the sound is decoded to PCM once when its file is
// opened, then played as a chunk on a mixer channel of SDL2_mixer. The
// mixer's callbacks (on the audio thread) only count bytes and set flags;
// Poll, on the main thread, turns them into the device's notifications. A
// window timer polls every live device while any of them plays or has
// notifications waiting; PollMediaDevices does the same on demand.
//
// Without an audio device (SDL cannot start one) every Open fails with
// EMCIDeviceError, so the sounds are simply off.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "sound/MediaDevice.h"
#include "sound/SoundDecoder.h"

class TSdlMediaDevice : public TSimpleMediaPlayer {
public:
    TSdlMediaDevice();
    ~TSdlMediaDevice() override;

    void Open() override;
    void Close() override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Rewind() override;
    void SetPosition(int32_t value) override;
    int32_t Position() const override;
    int32_t Length() const override;
    TMPModes Mode() const override { return FMode; }
    void Poll() override;

    // Playing, or notifications still to deliver.
    bool NeedsPoll() const;
    const TPcmSound& Pcm() const { return FPcm; }

private:
    void StartPlayback();
    void EndPlayback();
    int64_t CurrentFrame() const;
    int32_t FramesToMs(int64_t frames) const;

    TMPModes FMode = TMPModes::mpNotReady;
    TPcmSound FPcm;
    // What FPcm was decoded from, so reopening the same file decodes nothing.
    std::string FDecodedName;
    int64_t FDecodedSize = -1;
    timespec FDecodedTime{};
    int64_t FFrame = 0;      // position when not playing
    int64_t FStartFrame = 0; // where the chunk playing now starts
    int FChannel = -1;
    struct Mix_Chunk* FChunk = nullptr;
};

class TSdlMediaDeviceFactory : public IMediaDeviceFactory {
public:
    std::unique_ptr<TSimpleMediaPlayer> CreateMediaDevice() override {
        return std::make_unique<TSdlMediaDevice>();
    }
};

IMediaDeviceFactory& SdlMediaDeviceFactory();

// Main thread: polls every live SDL device.
void PollMediaDevices();
// Starts the mixer if it is not running; false when no audio device can be had.
bool SdlAudioAvailable();
// What the decoded sounds of all devices together may take
// (kMaxHeldSoundBytes unless set); a device whose sound would pass it fails
// to open.
void SetHeldSoundLimit(int64_t bytes);
// The mixer's output format, which every decoded sound is made in.
constexpr int kMixerRate = 44100;
constexpr int kMixerChannels = 2;
