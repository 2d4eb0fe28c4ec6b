// The game's sounds keyed by event number. Each sound is written to a
// temporary file and opened in a media player of its own, so every sound
// can loop or play once independently of the others.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/EAssertionFailed.h"
#include "platform/Streams.h"
#include "sound/uQXMediaPlayer.h"
#include "sound/uQXTemporaryFile.h"

// The ordinals are the format codes of the package's sound-format table.
enum class TQXSoundFormat { qxsfUnknown, qxsfWAV, qxsfMIDI, qxsfWMA, qxsfMP3 };

// The source name every assertion of the sound engine carries.
extern const char* const kSoundEngineSource;

class TQXSoundEventCollection;

class TQXSoundEventItem {
public:
    explicit TQXSoundEventItem(TQXSoundEventCollection& collection);
    // Releases the sound: player stopped, closed and freed, file deleted.
    virtual ~TQXSoundEventItem();
    TQXSoundEventItem(const TQXSoundEventItem&) = delete;
    TQXSoundEventItem& operator=(const TQXSoundEventItem&) = delete;

    TQXSoundEventCollection& Collection() const { return FCollection; }
    uint16_t EventID() const { return FEventID; }
    void SetEventID(uint16_t value) { FEventID = value; }
    TQXSoundFormat SoundFormat() const { return FSoundFormat; }
    void SetSoundFormat(TQXSoundFormat value) { FSoundFormat = value; }
    TMemoryStream& Data() const { return *FData; }
    TQXMediaPlayer* Player() const { return FPlayer.get(); }
    bool Prepared() const { return FPrepared; }
    bool Playing() const { return FPlaying; }
    TQXTemporaryFiles& TempFiles() const { return *FTempFiles; }

    // The whole of source, from its first byte.
    void LoadData(TStream& source);
    virtual void Prepare();
    // Mode -1 loops; any other value plays once.
    void Play(int32_t mode);
    void Pause();
    void Resume();
    void Stop();
    void Release();

private:
    TQXSoundEventCollection& FCollection;
    uint16_t FEventID = 0;
    TQXSoundFormat FSoundFormat = TQXSoundFormat::qxsfUnknown;
    std::unique_ptr<TMemoryStream> FData;
    std::unique_ptr<TQXMediaPlayer> FPlayer;
    bool FPrepared = false;
    bool FPlaying = false;
    std::unique_ptr<TQXTemporaryFiles> FTempFiles;
};

class TQXSoundEventCollection {
public:
    using TItemClass = std::function<std::unique_ptr<TQXSoundEventItem>(TQXSoundEventCollection&)>;

    // Items of the given class (plain TQXSoundEventItem when none is given).
    explicit TQXSoundEventCollection(TItemClass itemClass = nullptr);
    ~TQXSoundEventCollection();
    TQXSoundEventCollection(const TQXSoundEventCollection&) = delete;
    TQXSoundEventCollection& operator=(const TQXSoundEventCollection&) = delete;

    // The window that parents the players; not owned.
    TObject* OwnerControl() const { return FOwnerControl; }
    void SetOwnerControl(TObject* value) { FOwnerControl = value; }
    bool Enabled() const { return FEnabled; }
    // true resumes the sounds still marked playing; false stops every sound.
    void SetEnabled(bool value);

    int Count() const { return static_cast<int>(FItems.size()); }
    TQXSoundEventItem& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
    // A new empty item at the end, as outside code may add one.
    TQXSoundEventItem& Add();
    // Frees every item.
    void Clear();

    // The first sound bound to an event number stays; later ones are ignored.
    void AddSound(uint16_t eventID, TStream& source, TQXSoundFormat format);
    // The last item with that number; -1 gives the last item.
    TQXSoundEventItem* FindSound(int32_t eventID) const;
    // The first failure ends the loop quietly; later items stay unprepared.
    void PrepareAll();
    // Every item with that number (no wildcard); mode -1 loops.
    void Play(int32_t eventID, int32_t mode);
    // Every item with that number, or every item for -1.
    void Pause(int32_t eventID);
    void Resume(int32_t eventID);
    void Stop(int32_t eventID);
    void PauseAll();
    void ResumeAll();
    void StopAll();

private:
    template <class F> void ForEach(int32_t eventID, F f);

    TItemClass FItemClass;
    std::vector<std::unique_ptr<TQXSoundEventItem>> FItems;
    TObject* FOwnerControl = nullptr;
    bool FEnabled = true;
};
