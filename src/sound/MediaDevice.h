// The media device a player drives: a hidden device that opens one sound
// file, plays it without waiting, and reports each command's completion by
// a notification delivered later on the main thread.
//
// Notification rules (the same for every device, real or fake):
// - a command issued while Notify is on gives exactly one notification once
//   it completes; Play completes when playback reaches the end, or when
//   Open, Close, Play, Stop, Rewind or SetPosition interrupts it; every other
//   command completes at once;
// - notifications are delivered in order by Poll (on the main thread), never
//   inside the command, and the handler reads Mode when it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "framework/Component.h"

enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// A device that cannot do what it was asked (its file cannot be opened).
class EMCIDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The hidden device of one media player; the SDL2_mixer device and the
// tests' fake implement it.
class TSimpleMediaPlayer : public TObject {
public:
    TSimpleMediaPlayer();
    ~TSimpleMediaPlayer() override;
    TSimpleMediaPlayer(const TSimpleMediaPlayer&) = delete;
    TSimpleMediaPlayer& operator=(const TSimpleMediaPlayer&) = delete;

    TObject* Parent() const { return FParent; }
    void SetParent(TObject* value) { FParent = value; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    // Whether commands wait for completion. Only Close is ever issued with it
    // on, and every command but Play completes at once anyway.
    bool Wait() const { return FWait; }
    void SetWait(bool value) { FWait = value; }
    bool Notify() const { return FNotify; }
    void SetNotify(bool value) { FNotify = value; }

    // Opens FileName (closing first when open); EMCIDeviceError when it cannot.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // From the current position; at the end it rewinds first.
    virtual void Play() = 0;
    // Keeps the position.
    virtual void Stop() = 0;
    // Toggles: pauses a playing device, resumes a paused one.
    virtual void Pause() = 0;
    // Resumes a paused device; otherwise nothing.
    virtual void Resume() = 0;
    // Moves to the start, stopping playback.
    virtual void Rewind() = 0;
    // Moves to a position (clamped to 0..Length), stopping playback.
    virtual void SetPosition(int32_t value) = 0;
    // Milliseconds; 0 when not open.
    virtual int32_t Position() const = 0;
    virtual int32_t Length() const = 0;
    virtual TMPModes Mode() const = 0;

    // Main thread: takes in what playback did since the last call and
    // delivers the notifications queued so far.
    virtual void Poll() { DeliverNotifications(); }
    bool HasNotifications() const { return FQueued > 0 || FPlayPending; }

    // Called with this device as Sender.
    TNotifyEvent OnNotify;

protected:
    // Each command calls this first. interruptsPlay: it ends a play in
    // progress. isPlay: its completion comes later (PlayCompleted).
    void CommandIssued(bool interruptsPlay, bool isPlay);
    // The play in progress has reached its end.
    void PlayCompleted();
    void DeliverNotifications();

private:
    TObject* FParent = nullptr;
    std::string FFileName;
    bool FWait = false;
    bool FNotify = false;
    bool FPlayPending = false;
    int FQueued = 0;
    bool FDelivering = false;
    // Cleared when the device goes away, so a handler that frees the device
    // ends the delivery loop safely.
    std::shared_ptr<bool> FAlive;
};

// Makes the devices players open. The program installs one where it is
// assembled (the player and its tests: the SDL2_mixer device).
class IMediaDeviceFactory {
public:
    virtual ~IMediaDeviceFactory() = default;
    virtual std::unique_ptr<TSimpleMediaPlayer> CreateMediaDevice() = 0;
};

// The installed factory; EAssertionFailed when there is none.
IMediaDeviceFactory& MediaDeviceFactory();
// Installs factory (nullptr: none) and returns what was installed.
IMediaDeviceFactory* SetMediaDeviceFactory(IMediaDeviceFactory* factory);
