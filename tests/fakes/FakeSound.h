// A media device that plays by hand, and a factory that hands such devices
// to every player made while it is installed.
//
//   TFakeMediaDevices devices;            // installed until it goes away
//   player.Play();
//   devices.Last()->Advance(500);         // half a second of playback
//   devices.Last()->Poll();               // notifications now
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sound/MediaDevice.h"

class TFakeMediaDevices;

// The same device rules as the real one (see MediaDevice.h), with time
// moved by Advance. Every command is logged by name.
class TFakeMediaDevice : public TSimpleMediaPlayer {
public:
    explicit TFakeMediaDevice(TFakeMediaDevices* owner, int32_t length, std::string openError)
        : FOwner(owner), FLengthWhenOpen(length), FOpenError(std::move(openError)) {}
    ~TFakeMediaDevice() override;

    void Open() override {
        Log.push_back("Open " + FileName());
        CommandIssued(true, false);
        FMode = TMPModes::mpNotReady;
        FPosition = 0;
        if (FileName().empty()) throw EMCIDeviceError("No file name was given");
        if (!FOpenError.empty()) throw EMCIDeviceError(FOpenError);
        FMode = TMPModes::mpStopped;
    }
    void Close() override {
        Log.push_back(Wait() ? "Close wait" : "Close");
        CommandIssued(true, false);
        FMode = TMPModes::mpNotReady;
        FPosition = 0;
    }
    void Play() override {
        Log.push_back("Play");
        if (FMode == TMPModes::mpNotReady) return;
        CommandIssued(true, true);
        if (FPosition >= FLengthWhenOpen) FPosition = 0;
        FMode = TMPModes::mpPlaying;
        if (FLengthWhenOpen == 0) Finish();
    }
    void Stop() override {
        Log.push_back("Stop");
        if (FMode == TMPModes::mpNotReady) return;
        CommandIssued(true, false);
        FMode = TMPModes::mpStopped;
    }
    void Pause() override {
        Log.push_back("Pause");
        if (FMode == TMPModes::mpNotReady) return;
        CommandIssued(false, false);
        if (FMode == TMPModes::mpPlaying)
            FMode = TMPModes::mpPaused;
        else if (FMode == TMPModes::mpPaused)
            FMode = TMPModes::mpPlaying;
    }
    void Resume() override {
        Log.push_back("Resume");
        if (FMode == TMPModes::mpNotReady) return;
        CommandIssued(false, false);
        if (FMode == TMPModes::mpPaused) FMode = TMPModes::mpPlaying;
    }
    void Rewind() override {
        Log.push_back("Rewind");
        Seek(0);
    }
    void SetPosition(int32_t value) override {
        Log.push_back("SetPosition " + std::to_string(value));
        Seek(value);
    }
    int32_t Position() const override { return FMode == TMPModes::mpNotReady ? 0 : FPosition; }
    int32_t Length() const override { return FMode == TMPModes::mpNotReady ? 0 : FLengthWhenOpen; }
    TMPModes Mode() const override { return FMode; }

    // Playback moves on by ms; reaching the end completes the play.
    void Advance(int32_t ms) {
        if (FMode != TMPModes::mpPlaying) return;
        FPosition = std::min(FLengthWhenOpen, FPosition + ms);
        if (FPosition >= FLengthWhenOpen) Finish();
    }
    void Finish() {
        FPosition = FLengthWhenOpen;
        FMode = TMPModes::mpStopped;
        PlayCompleted();
    }
    int Count(const std::string& command) const {
        return static_cast<int>(std::count(Log.begin(), Log.end(), command));
    }

    std::vector<std::string> Log;

private:
    friend class TFakeMediaDevices;
    void Seek(int32_t value) {
        if (FMode == TMPModes::mpNotReady) return;
        CommandIssued(true, false);
        FPosition = std::clamp(value, 0, FLengthWhenOpen);
        FMode = TMPModes::mpStopped;
    }

    TFakeMediaDevices* FOwner;
    int32_t FLengthWhenOpen;
    std::string FOpenError;
    TMPModes FMode = TMPModes::mpNotReady;
    int32_t FPosition = 0;
};

class TFakeMediaDevices : public IMediaDeviceFactory {
public:
    TFakeMediaDevices() : FPrevious(SetMediaDeviceFactory(this)) {}
    ~TFakeMediaDevices() override {
        SetMediaDeviceFactory(FPrevious);
        for (TFakeMediaDevice* d : Live)
            d->FOwner = nullptr;
    }

    std::unique_ptr<TSimpleMediaPlayer> CreateMediaDevice() override {
        std::string error;
        if (FailOpens > 0) {
            --FailOpens;
            error = OpenError;
        }
        auto device = std::make_unique<TFakeMediaDevice>(this, Length, error);
        Live.push_back(device.get());
        ++Created;
        return device;
    }
    TFakeMediaDevice* Last() const { return Live.empty() ? nullptr : Live.back(); }
    // Delivers the notifications of every live device.
    void PollAll() {
        for (TFakeMediaDevice* d : std::vector<TFakeMediaDevice*>(Live))
            if (std::find(Live.begin(), Live.end(), d) != Live.end()) d->Poll();
    }

    // Length in ms of the sounds the next devices open.
    int32_t Length = 1000;
    // The next FailOpens devices fail every Open with OpenError.
    int FailOpens = 0;
    std::string OpenError = "The file cannot be played";
    int Created = 0;
    std::vector<TFakeMediaDevice*> Live;

private:
    friend class TFakeMediaDevice;
    IMediaDeviceFactory* FPrevious;
};

inline TFakeMediaDevice::~TFakeMediaDevice() {
    if (FOwner) std::erase(FOwner->Live, this);
}
