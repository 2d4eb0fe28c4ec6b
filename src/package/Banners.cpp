/*
 * Keeps a pool of banners, the lists that place them and the timers that rotate them. The pool
 * must be filled before container records are read, because a record stores only banner IDs and
 * these are looked up while it loads. Such lists then hold bare pointers into the pool, so they
 * must be emptied before the pool frees its banners; a container filled by Assign owns private
 * copies instead. A switcher walks one container by index, reports each step through
 * OnSwitchBanner and takes its next delay from the banner now current.
 */
#include "package/Banners.h"

#include <algorithm>

#include "framework/uQXFunc.h"
#include "framework/uQXStreamFunc.h"
#include "platform/BmpCodec.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"

namespace {

constexpr int32_t kOpenAddressCommand = 11;

// Draws 0..2^31-2 until taken(r) is false.
template <class Taken> uint32_t NewID(Taken taken) {
    for (;;) {
        const auto r = static_cast<uint32_t>(StandardFunc().Random(0x7FFFFFFF));
        if (!taken(r)) return r;
    }
}

int32_t Length(const std::string& s) {
    return static_cast<int32_t>(s.size());
}

} // namespace

// ---- TBanner ----

void TBanner::SetEventID(int32_t id) {
    FEventID = id;
    FScript.ID = id;
    // Old parameters go first, so changing from command 11 to another id leaves no URL behind. URL
    // must already be set when id is 11.
    FScript.Parameter().Clear();
    if (id == kOpenAddressCommand) FScript.AddText(URL);
}

bool TBanner::DecodePicture(TBitmap32& bitmap) const {
    try {
        if (TypeData == tdJPG)
            bitmap = DecodeJpeg(FData.Memory(), size_t(FData.Size()), kMaxPicturePixels);
        else if (TypeData == tdBMP)
            bitmap = DecodeBmp(FData.Memory(), size_t(FData.Size()), kMaxPicturePixels);
        else
            return false;
        // The bitmap is assigned only after a decoder returns, so a failed decode leaves the
        // caller's bitmap as it was.
        return true;
    } catch (const EImageError&) {
        return false;
    } catch (const EBitmapError&) {
        return false;
    }
}

void TBanner::RecomputeSize() {
    if (FData.Size() == 0 || (TypeData != tdJPG && TypeData != tdBMP)) return;
    const uint8_t* data = FData.Memory();
    const size_t size = size_t(FData.Size());
    const TBitmap32 picture = TypeData == tdJPG ? DecodeJpeg(data, size, kMaxPicturePixels)
                                                : DecodeBmp(data, size, kMaxPicturePixels);
    // Reached only after a complete decode, so a picture that throws leaves the former size in
    // place.
    FWidth = picture.Width();
    FHeight = picture.Height();
}

void TBanner::Assign(const TBanner& source) {
    // Without this test, FData.Clear() below would empty the source before it is copied.
    if (&source == this) return;
    ID = source.ID;
    Name = source.Name;
    TypeData = source.TypeData;
    Left = source.Left;
    Top = source.Top;
    Interval = source.Interval;
    URL = source.URL;
    // Copied directly, since SetEventID would rebuild the script and drop parameters the source
    // has gained.
    FEventID = source.FEventID;
    FScript.Assign(source.FScript);
    FData.Clear();
    FData.WriteBuffer(source.FData.Memory(), source.FData.Size());
    FData.SetPosition(0);
    // RecomputeSize returns early for empty data and other formats; the source's size then stands.
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    RecomputeSize();
}

void TBanner::LoadFromRecord(TStream& stream) {
    const auto& f = StreamFunc();
    ID = f.ReadUInt32(stream);
    f.ReadString(stream, Name);
    f.ReadString(stream, URL);
    Left = f.ReadInteger(stream);
    Top = f.ReadInteger(stream);
    // Must follow the reading of URL, which command 11 puts into the script.
    SetEventID(f.ReadInteger(stream));
    Interval = f.ReadInteger(stream);
    TypeData = static_cast<TTypeData>(f.ReadByte(stream));
    f.ReadStream(FData, stream);
    // An undecodable JPEG or BMP makes the load throw here, with the other fields already set.
    RecomputeSize();
}

void TBanner::SaveToRecord(TStream& stream) const {
    const auto& f = StreamFunc();
    f.WriteWord(kBannerTag, stream);
    // Not the payload length; readers ignore it but keep it as written.
    f.WriteInteger(Length(Name) + static_cast<int32_t>(FData.Size()) + 25, stream);
    f.WriteUInt32(ID, stream);
    f.WriteString(Name, stream);
    f.WriteString(URL, stream);
    f.WriteInteger(Left, stream);
    f.WriteInteger(Top, stream);
    f.WriteInteger(FEventID, stream);
    f.WriteInteger(Interval, stream);
    f.WriteByte(TypeData, stream);
    f.WriteBlock(FData, stream);
}

// ---- TBanners ----

TBanner& TBanners::Add() {
    auto banner = std::make_unique<TBanner>();
    // The banner joins the list after its ID is chosen, so the search compares it with the others
    // alone.
    banner->ID = NewID([&](uint32_t r) { return FindByID(r) != nullptr; });
    FItems.push_back(std::move(banner));
    // The reference survives later additions: the vector may move its pointers, but not the
    // banners.
    return *FItems.back();
}

TBanner* TBanners::Items(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

// Linear search; if loaded records share an ID, the first in list order wins.
TBanner* TBanners::FindByID(uint32_t id) const {
    for (const auto& b : FItems)
        if (b->ID == id) return b.get();
    return nullptr;
}

void TBanners::Delete(int32_t index) {
    if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

void TBanners::Clear() {
    FItems.clear();
}

void TBanners::Assign(const TBanners& source) {
    if (&source == this) return;
    Clear();
    for (const auto& b : source.FItems) {
        // Bypasses Add, because the source's ID would replace a freshly drawn one anyway.
        FItems.push_back(std::make_unique<TBanner>());
        FItems.back()->Assign(*b);
    }
}

// ---- TBannerContainer ----

int32_t TBannerContainer::Width() const {
    int32_t w = 0;
    for (const TBanner* b : FItems)
        w = std::max(w, b->Width());
    return w;
}

int32_t TBannerContainer::Height() const {
    int32_t h = 0;
    for (const TBanner* b : FItems)
        h = std::max(h, b->Height());
    return h;
}

void TBannerContainer::Add(TBanner* banner) {
    // Null is dropped here, which lets the loops over FItems dereference without a test.
    if (banner) FItems.push_back(banner);
}

TBanner* TBannerContainer::Items(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)] : nullptr;
}

void TBannerContainer::Clear() {
    FItems.clear();
    FOwned.clear();
}

// FBanners is not copied: this container keeps its own pool, while the copied banners keep the
// source's IDs.
void TBannerContainer::Assign(const TBannerContainer& source) {
    if (&source == this) return;
    Left = source.Left;
    Top = source.Top;
    ID = source.ID;
    SkinID = source.SkinID;
    Name = source.Name;
    Clear();
    for (const TBanner* b : source.FItems) {
        FOwned.push_back(std::make_unique<TBanner>());
        FOwned.back()->Assign(*b);
        FItems.push_back(FOwned.back().get());
    }
}

void TBannerContainer::LoadFromRecord(TStream& stream) {
    const auto& f = StreamFunc();
    ID = f.ReadUInt32(stream);
    f.ReadString(stream, Name);
    SkinID = f.ReadUInt32(stream);
    const int32_t k = f.ReadInteger(stream);
    // Each ID takes 4 bytes, so a count of 1000 with 100 bytes left is refused before the loop.
    // The 64-bit product cannot overflow.
    if (k < 0 || int64_t(k) * 4 > stream.Remaining()) throw EReadError();
    for (int32_t i = 0; i < k; ++i) {
        // The ID is consumed even when no banner has it, which keeps the stream aligned for Left
        // and Top.
        const uint32_t id = f.ReadUInt32(stream);
        if (TBanner* b = FBanners ? FBanners->FindByID(id) : nullptr) FItems.push_back(b);
    }
    Left = f.ReadInteger(stream);
    Top = f.ReadInteger(stream);
}

void TBannerContainer::SaveToRecord(TStream& stream) const {
    const auto& f = StreamFunc();
    f.WriteWord(kBannerContainerTag, stream);
    // 24 covers six 4-byte values: ID, the name's length, SkinID, the count, Left and Top. A
    // 5-byte name and 3 banners give 24 + 5 + 12 = 41.
    f.WriteInteger(24 + Length(Name) + 4 * Count(), stream);
    f.WriteUInt32(ID, stream);
    f.WriteString(Name, stream);
    f.WriteUInt32(SkinID, stream);
    f.WriteInteger(Count(), stream);
    for (const TBanner* b : FItems)
        f.WriteUInt32(b->ID, stream);
    f.WriteInteger(Left, stream);
    f.WriteInteger(Top, stream);
}

// ---- TBannerContainerManager ----

TBannerContainer& TBannerContainerManager::Add() {
    // The container takes the pool set at this moment; a later SetBanners on the manager does not
    // reach it.
    auto container = std::make_unique<TBannerContainer>(FBanners);
    container->ID = NewID([&](uint32_t r) {
        return std::any_of(FItems.begin(), FItems.end(), [&](const auto& c) { return c->ID == r; });
    });
    FItems.push_back(std::move(container));
    return *FItems.back();
}

TBannerContainer* TBannerContainerManager::Items(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

void TBannerContainerManager::Delete(int32_t index) {
    if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

void TBannerContainerManager::Clear() {
    FItems.clear();
}

void TBannerContainerManager::Assign(const TBannerContainerManager& source) {
    if (&source == this) return;
    Clear();
    // Add supplies this manager's pool and a random ID, which Assign then replaces with the
    // source's.
    for (const auto& c : source.FItems)
        Add().Assign(*c);
}

// ---- TBannerSwitcher ----

TBannerSwitcher::TBannerSwitcher() : FTimer(Services().WindowTimers().CreateWindowTimer()) {
    FTimer->SetEnabled(false);
    // The callback keeps this object's address, which stays valid because switchers cannot be
    // copied or moved.
    FTimer->OnTimer = [this] { Next(); };
}

TBanner* TBannerSwitcher::CurrentBanner() const {
    return FBanners ? FBanners->Items(FBannerIndex) : nullptr;
}

// Needs a container that is not empty and an index inside it; Start and Next check both first.
void TBannerSwitcher::Show() {
    // One banner stays: an interval of 0 never ticks.
    const int32_t interval = FBanners->Count() == 1 ? 0 : FBanners->Items(FBannerIndex)->Interval;
    // A negative interval becomes 0 before the cast, which would turn -1 into 4294967295
    // milliseconds.
    FTimer->SetInterval(static_cast<uint32_t>(std::max(interval, 0)));
    if (OnSwitchBanner) OnSwitchBanner(*this);
    FTimer->SetEnabled(true);
}

void TBannerSwitcher::Start() {
    FTimer->SetEnabled(false);
    if (!FBanners || FBanners->Count() == 0) return;
    FBannerIndex = 0;
    Show();
}

void TBannerSwitcher::Next() {
    FTimer->SetEnabled(false);
    // A container emptied between ticks stops the rotation until Start or Next is called again.
    if (!FBanners || FBanners->Count() == 0) return;
    // The comparison also covers a list that has shrunk: index 4 becomes 5, and with 2 banners
    // left it wraps to 0.
    if (++FBannerIndex >= FBanners->Count()) FBannerIndex = 0;
    Show();
}

// ---- TBannerSwitcherManager ----

TBannerSwitcher& TBannerSwitcherManager::Add() {
    FItems.push_back(std::make_unique<TBannerSwitcher>());
    return *FItems.back();
}

TBannerSwitcher* TBannerSwitcherManager::Items(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

void TBannerSwitcherManager::Clear() {
    FItems.clear();
}
