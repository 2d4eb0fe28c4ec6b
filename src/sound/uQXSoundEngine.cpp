/*
 * Turns sound data held in memory into players that can be started by event number. AddSound
 * copies a stream into a new item, PrepareAll has each item write its bytes to a temporary file
 * and open a player on it, and Play then starts the matching items. The collection's calls fan out
 * to the items, which ignore them until they are prepared. The collection's enabled flag and each
 * item's playing mark together decide what pausing, resuming and stopping reach.
 */
#include "sound/uQXSoundEngine.h"

const char* const kSoundEngineSource = "Shared\\Sound\\uQXSoundEngine";

// ---------------------------------------------------------------- TQXSoundEventItem

TQXSoundEventItem::TQXSoundEventItem(TQXSoundEventCollection& collection)
    : FCollection(collection), FData(std::make_unique<TMemoryStream>()),
      FTempFiles(std::make_unique<TQXTemporaryFiles>()) {}

TQXSoundEventItem::~TQXSoundEventItem() {
    try {
        Release();
    } catch (...) {
        // freeing goes on whatever the device says
    }
}

void TQXSoundEventItem::LoadData(TStream& source) {
    source.SetPosition(0);
    FData->LoadFromStream(source);
    FData->SetPosition(0);
}

// Runs once until Release; a repeated call returns at the first line. A retry after a failure
// reuses the player already made but writes a new temporary file, and the earlier one stays listed
// in FTempFiles for deletion.
void TQXSoundEventItem::Prepare() {
    if (FPrepared) return;
    FData->SetPosition(0);
    if (!FPlayer) {
        FPlayer = std::make_unique<TQXMediaPlayer>();
        FPlayer->SetParent(FCollection.OwnerControl());
    }
    // By name: the player's enumeration orders MP3 before WMA.
    TSoundFormat format = TSoundFormat::sfUnknown;
    const char* extension = "";
    switch (FSoundFormat) {
    case TQXSoundFormat::qxsfWAV:
        format = TSoundFormat::sfWAV;
        extension = ".wav";
        break;
    case TQXSoundFormat::qxsfMIDI:
        format = TSoundFormat::sfMIDI;
        extension = ".mid";
        break;
    case TQXSoundFormat::qxsfWMA:
        format = TSoundFormat::sfWMA;
        extension = ".wma";
        break;
    case TQXSoundFormat::qxsfMP3:
        format = TSoundFormat::sfMP3;
        extension = ".mp3";
        break;
    case TQXSoundFormat::qxsfUnknown:
        break;
    }
    // The format goes in before the name because SetFilename already opens a device when the file
    // exists.
    FPlayer->SetSoundFormat(format);
    const std::string name = FTempFiles->CreateTempFile(extension, FData->Memory(), FData->Size());
    FPlayer->SetFilename(name);
    FPlayer->Open();
    // Set last, so an exception in any step above leaves the item unprepared and Play ignores it.
    FPrepared = true;
}

void TQXSoundEventItem::Play(int32_t mode) {
    if (!FPrepared || !FPlayer) return;
    FPlayer->SetContinue(mode == -1);
    FPlayer->Play();
    // The mark means started and not stopped. Pause leaves it set, which is what lets Resume
    // through afterwards.
    FPlaying = true;
}

void TQXSoundEventItem::Pause() {
    if (FPrepared && FPlaying && FPlayer) FPlayer->Pause();
}

void TQXSoundEventItem::Resume() {
    if (FPrepared && FPlaying && FPlayer) FPlayer->Resume();
}

void TQXSoundEventItem::Stop() {
    if (!FPrepared || !FPlaying) return;
    if (FPlayer) FPlayer->Stop();
    FPlaying = false;
}

// The order matters: the player is stopped, closed and freed before Cleanup deletes the file it
// was playing. The sound's bytes stay in FData, so Prepare can build everything again.
void TQXSoundEventItem::Release() {
    FPrepared = false;
    if (FPlayer) {
        FPlayer->Stop();
        FPlayer->Close();
        FPlayer.reset();
    }
    FTempFiles->Cleanup();
}

// ---------------------------------------------------------------- TQXSoundEventCollection

TQXSoundEventCollection::TQXSoundEventCollection(TItemClass itemClass) : FItemClass(std::move(itemClass)) {
    // Add and AddSound call the factory without testing it, and calling an empty std::function
    // throws.
    if (!FItemClass)
        FItemClass = [](TQXSoundEventCollection& c) { return std::make_unique<TQXSoundEventItem>(c); };
}

TQXSoundEventCollection::~TQXSoundEventCollection() {
    // Items hold a reference to this collection, so they are freed while its members still exist.
    Clear();
}

TQXSoundEventItem& TQXSoundEventCollection::Add() {
    FItems.push_back(FItemClass(*this));
    return *FItems.back();
}

void TQXSoundEventCollection::Clear() {
    // Taken out first: an item's release must not see a half-cleared list.
    std::vector<std::unique_ptr<TQXSoundEventItem>> items;
    items.swap(FItems);
    items.clear();
}

void TQXSoundEventCollection::AddSound(uint16_t eventID, TStream& source, TQXSoundFormat format) {
    // The number is unsigned here, so it cannot hit FindSound's -1 wildcard: 65535 arrives as
    // 65535. A duplicate is dropped before the format is checked, so it raises nothing even with
    // an unknown format.
    if (FindSound(eventID)) return;
    if (format == TQXSoundFormat::qxsfUnknown)
        throw EAssertionFailed("Unknown media format", kSoundEngineSource);
    std::unique_ptr<TQXSoundEventItem> item = FItemClass(*this);
    item->SetEventID(eventID);
    item->SetSoundFormat(format);
    item->LoadData(source);
    // The item joins the list after its data has loaded; a stream that throws leaves the
    // collection as it was.
    FItems.push_back(std::move(item));
}

TQXSoundEventItem* TQXSoundEventCollection::FindSound(int32_t eventID) const {
    if (eventID == -1) return FItems.empty() ? nullptr : FItems.back().get();
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->EventID() == eventID) return it->get();
    return nullptr;
}

void TQXSoundEventCollection::PrepareAll() {
    try {
        for (size_t i = 0; i < FItems.size(); ++i)
            FItems[i]->Prepare();
    } catch (const std::exception&) {
        // a sound that cannot be prepared stays silent, and so do those after it
    }
}

// A missing owner raises even while sounds are disabled, because it is tested first. Event numbers
// run from 0 to 65535, so -1 matches no item here.
void TQXSoundEventCollection::Play(int32_t eventID, int32_t mode) {
    if (!FOwnerControl) throw EAssertionFailed("Sound Engine Owner Control not defined", kSoundEngineSource);
    if (!FEnabled) return;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->EventID() == eventID) FItems[i]->Play(mode);
}

template <class F> void TQXSoundEventCollection::ForEach(int32_t eventID, F f) {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (eventID == -1 || FItems[i]->EventID() == eventID) f(*FItems[i]);
}

void TQXSoundEventCollection::Pause(int32_t eventID) {
    ForEach(eventID, [](TQXSoundEventItem& item) { item.Pause(); });
}

void TQXSoundEventCollection::Resume(int32_t eventID) {
    ForEach(eventID, [](TQXSoundEventItem& item) { item.Resume(); });
}

void TQXSoundEventCollection::Stop(int32_t eventID) {
    ForEach(eventID, [](TQXSoundEventItem& item) { item.Stop(); });
}

// While disabled, pausing turns into stopping. SetEnabled(false) relies on this: the stop clears
// the playing marks, so those sounds do not come back when sounds are enabled again.
void TQXSoundEventCollection::PauseAll() {
    if (FEnabled)
        Pause(-1);
    else
        StopAll();
}

void TQXSoundEventCollection::ResumeAll() {
    if (FEnabled) Resume(-1);
}

void TQXSoundEventCollection::StopAll() {
    Stop(-1);
}

void TQXSoundEventCollection::SetEnabled(bool value) {
    // Must change before the calls below, since ResumeAll and PauseAll both read it.
    FEnabled = value;
    if (value)
        ResumeAll();
    else
        PauseAll();
}
