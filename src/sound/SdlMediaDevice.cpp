#include "sound/SdlMediaDevice.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Services.h"

namespace {

constexpr int kFrameBytes = static_cast<int>(sizeof(int16_t)) * kMixerChannels;
constexpr int kChannels = 256;

// Written by the audio thread, read by the main thread. Plain atomics in
// static storage: they outlive every device and need no destruction.
struct TChannelState {
    std::atomic<int64_t> Bytes{0};
    std::atomic<bool> Finished{false};
};
TChannelState gChannelStates[kChannels];
bool gChannelInUse[kChannels] = {};

void CountMixedBytes(int channel, void*, int len, void* udata) {
    static_cast<TChannelState*>(udata)->Bytes.fetch_add(len, std::memory_order_relaxed);
}

void ChannelFinished(int channel) {
    if (channel >= 0 && channel < kChannels) gChannelStates[channel].Finished.store(true);
}

// ---------------------------------------------------------------- the mixer

enum class TAudioState { NotTried, Open, Failed, Closed };
TAudioState gAudio = TAudioState::NotTried;
pid_t gAudioProcess = 0;

void CloseAudio() {
    // A forked child has no audio thread to stop: closing would wait for it forever.
    if (gAudio != TAudioState::Open || getpid() != gAudioProcess) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gAudio = TAudioState::Closed;
}

// ALSA writes every failed probe of its configuration to stderr: on a
// machine without a sound card one start fills the terminal. Its messages
// are held back while SDL looks for a device (SDL loads the same library);
// where there is no ALSA there is nothing to hold back.
class TQuietAlsa {
public:
    TQuietAlsa() {
        FLibrary = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (FLibrary)
            FSetHandler = reinterpret_cast<TSetHandler>(dlsym(FLibrary, "snd_lib_error_set_handler"));
        if (FSetHandler) FSetHandler(&Quiet);
    }
    ~TQuietAlsa() {
        if (FSetHandler) FSetHandler(nullptr); // ALSA's own reports again
        if (FLibrary) dlclose(FLibrary);
    }
    TQuietAlsa(const TQuietAlsa&) = delete;
    TQuietAlsa& operator=(const TQuietAlsa&) = delete;

private:
    using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using TSetHandler = int (*)(THandler);
    static void Quiet(const char*, int, const char*, int, const char*, ...) {}
    void* FLibrary = nullptr;
    TSetHandler FSetHandler = nullptr;
};

bool OpenMixer() {
    TQuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    // No changes allowed: SDL converts to what the hardware wants, and every
    // decoded sound is made in exactly this format.
    if (Mix_OpenAudioDevice(kMixerRate, AUDIO_S16SYS, kMixerChannels, 512, nullptr, 0) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

bool EnsureAudio() {
    if (gAudio == TAudioState::Open) return true;
    if (gAudio != TAudioState::NotTried) return false;
    gAudio = TAudioState::Failed;
    // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody
    // reads, and the game could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!OpenMixer()) {
        // the game goes on in silence; this is all the user needs to know
        std::fprintf(stderr, "Velmora Jigsaw: no sound device (%s); playing without sound\n", SDL_GetError());
        return false;
    }
    Mix_AllocateChannels(kChannels);
    Mix_ChannelFinished(ChannelFinished);
    gAudio = TAudioState::Open;
    gAudioProcess = getpid();
    std::atexit(CloseAudio);
    return true;
}

int AcquireChannel() {
    for (int i = 0; i < kChannels; ++i)
        if (!gChannelInUse[i]) {
            gChannelInUse[i] = true;
            return i;
        }
    return -1;
}

// ---------------------------------------------------------------- live devices

int64_t gHeldSoundLimit = kMaxHeldSoundBytes;

class TDeviceRegistry {
public:
    void Add(TSdlMediaDevice* device) {
        FDevices.push_back(device);
        DropStaleTimer();
    }
    void Remove(TSdlMediaDevice* device) {
        std::erase(FDevices, device);
        if (FDevices.empty()) {
            if (FTicking)
                FTimerStale = true; // freed after its tick, never inside it
            else
                FTimer.reset();
        }
    }
    // Memory the decoded sounds of the other devices take.
    int64_t HeldBytes(const TSdlMediaDevice* except) const {
        int64_t bytes = 0;
        for (const TSdlMediaDevice* d : FDevices)
            if (d != except) bytes += int64_t(d->Pcm().Samples.size() * sizeof(int16_t));
        return bytes;
    }
    bool Contains(TSdlMediaDevice* device) const {
        return std::find(FDevices.begin(), FDevices.end(), device) != FDevices.end();
    }
    // Something to watch: the timer runs.
    void Wake() {
        DropStaleTimer();
        if (!FTimer) {
            FTimer = Services().WindowTimers().CreateWindowTimer();
            FTimer->SetInterval(10);
            FTimer->OnTimer = [this] { Tick(); };
        }
        if (!FTimer->Enabled()) FTimer->SetEnabled(true);
    }
    void PollAll() {
        const std::vector<TSdlMediaDevice*> devices = FDevices;
        for (TSdlMediaDevice* device : devices)
            if (Contains(device)) device->Poll();
    }

private:
    void Tick() {
        FTicking = true;
        try {
            PollAll();
        } catch (...) {
            FTicking = false;
            throw;
        }
        FTicking = false;
        const bool busy = std::any_of(FDevices.begin(), FDevices.end(),
                                      [](const TSdlMediaDevice* d) { return d->NeedsPoll(); });
        if (!busy && FTimer) FTimer->SetEnabled(false);
    }
    void DropStaleTimer() {
        if (FTimerStale && !FTicking) {
            FTimer.reset();
            FTimerStale = false;
        }
    }

    std::vector<TSdlMediaDevice*> FDevices;
    std::unique_ptr<IWindowTimer> FTimer;
    bool FTicking = false;
    bool FTimerStale = false;
};

TDeviceRegistry& Registry() {
    static TDeviceRegistry registry;
    return registry;
}

} // namespace

void SetHeldSoundLimit(int64_t bytes) {
    gHeldSoundLimit = bytes;
}

bool SdlAudioAvailable() {
    return EnsureAudio();
}

IMediaDeviceFactory& SdlMediaDeviceFactory() {
    static TSdlMediaDeviceFactory factory;
    return factory;
}

void PollMediaDevices() {
    Registry().PollAll();
}

// ---------------------------------------------------------------- TSdlMediaDevice

TSdlMediaDevice::TSdlMediaDevice() {
    Registry().Add(this);
}

TSdlMediaDevice::~TSdlMediaDevice() {
    EndPlayback();
    Registry().Remove(this);
}

void TSdlMediaDevice::Open() {
    CommandIssued(true, false);
    EndPlayback();
    FMode = TMPModes::mpNotReady;
    FFrame = 0;
    if (FileName().empty()) throw EMCIDeviceError("No file name was given");
    if (!EnsureAudio()) throw EMCIDeviceError("No audio device is available");
    struct stat st {};
    if (stat(FileName().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EMCIDeviceError("Cannot find the file " + FileName());
    const bool same = FileName() == FDecodedName && st.st_size == FDecodedSize &&
                      st.st_mtim.tv_sec == FDecodedTime.tv_sec && st.st_mtim.tv_nsec == FDecodedTime.tv_nsec;
    if (!same) {
        FDecodedName.clear();
        FPcm = {};
        FPcm = DecodeSoundFile(FileName(), kMixerRate, kMixerChannels,
                               gHeldSoundLimit - Registry().HeldBytes(this));
        FDecodedName = FileName();
        FDecodedSize = st.st_size;
        FDecodedTime = st.st_mtim;
    }
    FMode = TMPModes::mpStopped;
    Registry().Wake();
}

void TSdlMediaDevice::Close() {
    CommandIssued(true, false);
    EndPlayback();
    FMode = TMPModes::mpNotReady;
    FFrame = 0;
    Registry().Wake();
}

void TSdlMediaDevice::Play() {
    if (FMode == TMPModes::mpNotReady) return;
    CommandIssued(true, true);
    if (FMode == TMPModes::mpPlaying || FMode == TMPModes::mpPaused) {
        // From where it is now, as a fresh play.
        FFrame = CurrentFrame();
        EndPlayback();
    }
    if (FFrame >= FPcm.Frames()) FFrame = 0;
    StartPlayback();
    Registry().Wake();
}

void TSdlMediaDevice::Stop() {
    if (FMode == TMPModes::mpNotReady) return;
    CommandIssued(true, false);
    EndPlayback();
    FMode = TMPModes::mpStopped;
    Registry().Wake();
}

void TSdlMediaDevice::Pause() {
    if (FMode == TMPModes::mpNotReady) return;
    CommandIssued(false, false);
    if (FMode == TMPModes::mpPlaying) {
        Mix_Pause(FChannel);
        FMode = TMPModes::mpPaused;
    } else if (FMode == TMPModes::mpPaused) {
        Mix_Resume(FChannel);
        FMode = TMPModes::mpPlaying;
    }
    Registry().Wake();
}

void TSdlMediaDevice::Resume() {
    if (FMode == TMPModes::mpNotReady) return;
    CommandIssued(false, false);
    if (FMode == TMPModes::mpPaused) {
        Mix_Resume(FChannel);
        FMode = TMPModes::mpPlaying;
    }
    Registry().Wake();
}

void TSdlMediaDevice::Rewind() {
    SetPosition(0);
}

void TSdlMediaDevice::SetPosition(int32_t value) {
    if (FMode == TMPModes::mpNotReady) return;
    CommandIssued(true, false);
    EndPlayback();
    const int64_t total = FPcm.Frames();
    if (value <= 0)
        FFrame = 0;
    else if (value >= Length())
        FFrame = total;
    else // rounded up, so that Position gives back exactly value
        FFrame = std::min(total, (static_cast<int64_t>(value) * kMixerRate + 999) / 1000);
    FMode = TMPModes::mpStopped;
    Registry().Wake();
}

int64_t TSdlMediaDevice::CurrentFrame() const {
    if (FChannel < 0) return FFrame;
    const int64_t played = gChannelStates[FChannel].Bytes.load(std::memory_order_relaxed) / kFrameBytes;
    return std::min(FPcm.Frames(), FStartFrame + played);
}

int32_t TSdlMediaDevice::FramesToMs(int64_t frames) const {
    return static_cast<int32_t>(frames * 1000 / kMixerRate);
}

int32_t TSdlMediaDevice::Position() const {
    if (FMode == TMPModes::mpNotReady) return 0;
    return FramesToMs(CurrentFrame());
}

int32_t TSdlMediaDevice::Length() const {
    if (FMode == TMPModes::mpNotReady) return 0;
    return FramesToMs(FPcm.Frames());
}

bool TSdlMediaDevice::NeedsPoll() const {
    return FMode == TMPModes::mpPlaying || HasNotifications();
}

void TSdlMediaDevice::StartPlayback() {
    const int64_t frames = FPcm.Frames() - FFrame;
    FMode = TMPModes::mpStopped;
    if (frames <= 0) {
        PlayCompleted(); // nothing to hear: done at once
        return;
    }
    FChannel = AcquireChannel();
    if (FChannel < 0) {
        // Every channel busy: this play is lost, not the program.
        FFrame = FPcm.Frames();
        PlayCompleted();
        return;
    }
    const size_t bytes = static_cast<size_t>(
        std::min<int64_t>(frames * kFrameBytes, 0x7FFFFFF0LL / kFrameBytes * kFrameBytes));
    FChunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(FPcm.Samples.data() + FFrame * kMixerChannels),
                               static_cast<Uint32>(bytes));
    TChannelState& state = gChannelStates[FChannel];
    state.Bytes.store(0);
    state.Finished.store(false);
    // The counter goes on before the channel starts, so no byte is missed.
    if (!FChunk || !Mix_RegisterEffect(FChannel, CountMixedBytes, nullptr, &state) ||
        Mix_PlayChannel(FChannel, FChunk, 0) < 0) {
        Mix_UnregisterAllEffects(FChannel);
        if (FChunk) Mix_FreeChunk(FChunk);
        FChunk = nullptr;
        gChannelInUse[FChannel] = false;
        FChannel = -1;
        FFrame = FPcm.Frames();
        PlayCompleted();
        return;
    }
    FStartFrame = FFrame;
    FMode = TMPModes::mpPlaying;
}

void TSdlMediaDevice::EndPlayback() {
    if (FChannel >= 0) {
        if (gAudio == TAudioState::Open) Mix_HaltChannel(FChannel);
        FFrame = CurrentFrame();
        gChannelInUse[FChannel] = false;
        FChannel = -1;
    }
    if (FChunk) {
        if (gAudio == TAudioState::Open) Mix_FreeChunk(FChunk);
        FChunk = nullptr;
    }
}

void TSdlMediaDevice::Poll() {
    if (FMode == TMPModes::mpPlaying && FChannel >= 0 &&
        (gChannelStates[FChannel].Finished.load() || CurrentFrame() >= FPcm.Frames())) {
        EndPlayback();
        FFrame = FPcm.Frames();
        FMode = TMPModes::mpStopped;
        PlayCompleted();
    }
    DeliverNotifications();
}
