/*
 * Holds pictures as items of a collection, loads them from streams or files, and tells interested
 * controls and components when the collection changes. A load decodes first and then moves the
 * pixels into an item through TakePicture, which keeps that item's drawing settings. The
 * collection's setters end in Changed, which passes the news to listeners and then to notify
 * events unless an update lock is held. Working on the item list directly, or on an item's fields,
 * notifies nobody.
 */
#include "gui/uQXBitmap.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "framework/uQXComponent.h"
#include "framework/uQXStreamFunc.h"
#include "gui/uQXGUIControl.h"
#include "platform/BmpCodec.h"
#include "platform/GifCodec.h"
#include "platform/JpegCodec.h"

namespace {

// A decoded picture replaces the pixels; the bitmap keeps how it is drawn.
void TakePicture(TBitmap32& target, TBitmap32&& picture) {
    // The settings go onto the new picture before the move, so whatever the assignment carries
    // over besides pixels matches what the target had.
    picture.DrawMode = target.DrawMode;
    picture.CombineMode = target.CombineMode;
    picture.MasterAlpha = target.MasterAlpha;
    picture.Resampler = target.Resampler;
    target = std::move(picture);
}

// Compares colour without alpha and clears matches to 0, fully transparent: for the key
// 0xFF00FF00, both 0xFF00FF00 and 0x8000FF00 are cleared.
void KeyOutColor(TBitmap32& bitmap, TColor32 color) {
    const TColor32 rgb = color & 0x00FFFFFFu;
    TColor32* p = bitmap.Bits();
    const size_t n = size_t(bitmap.Width()) * size_t(bitmap.Height());
    for (size_t i = 0; i < n; ++i)
        if ((p[i] & 0x00FFFFFFu) == rgb) p[i] = 0;
}

// Only regular files: a package must not make us read a device or a pipe.
bool IsLoadableFile(const std::string& path) {
    // The overload with an error code reports a missing or unreachable path as false instead of
    // throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Turns Windows separators into ones that work everywhere: "img\a.bmp" becomes "img/a.bmp".
std::string PlatformPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// ---------------------------------------------------------------- item

void TQXCustomBitmapItem::Assign(const TQXCustomBitmapItem& Source) {
    // Without this check, assigning an item to itself would clear SourceData before copying from
    // it.
    if (&Source == this) return;
    Bitmap.Assign(Source.Bitmap);
    Format = Source.Format;
    SourceData.Clear();
    if (Source.SourceData.Size() > 0)
        SourceData.WriteBuffer(Source.SourceData.Memory(), Source.SourceData.Size());
    // Rewinds after the write, so the next reader starts at the first byte. The links to the
    // owning collections are not copied: the item stays where it is.
    SourceData.SetPosition(0);
    TransparentColor = Source.TransparentColor;
    Delay = Source.Delay;
    Disposal = Source.Disposal;
    OffsetLeft = Source.OffsetLeft;
    OffsetTop = Source.OffsetTop;
    Style = Source.Style;
}

// ---------------------------------------------------------------- owned collection

TQXCustomBitmapItem* TQXBitmapOwnedCollection::Item(int Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return FItems[size_t(Index)].get();
}

// The owner's ItemClass makes the item, so a derived collection can supply its own item type.
// Items are held by pointer, so the returned reference survives later additions and ends when the
// item is deleted or the list cleared.
TQXCustomBitmapItem& TQXBitmapOwnedCollection::Add() {
    std::unique_ptr<TQXCustomBitmapItem> item = FOwner.ItemClass();
    item->FCollection = this;
    item->FBitmapCollection = &FOwner;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

void TQXBitmapOwnedCollection::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
}

void TQXBitmapOwnedCollection::Clear() {
    FItems.clear();
}

// ---------------------------------------------------------------- collection

TQXCustomBitmapCollection::TQXCustomBitmapCollection()
    : FItems(*this), FBackground(std::make_unique<TQXCustomBitmapItem>()) {
    // The background item is linked to the collection but is not in FItems, so Clear and the item
    // count do not touch it.
    FBackground->FBitmapCollection = this;
}

TQXCustomBitmapCollection::~TQXCustomBitmapCollection() = default;

std::unique_ptr<TQXCustomBitmapItem> TQXCustomBitmapCollection::ItemClass() const {
    return std::make_unique<TQXCustomBitmapItem>();
}

void TQXCustomBitmapCollection::Clear() {
    FItems.Clear();
    Changed(4);
}

void TQXCustomBitmapCollection::SetBackgroundColor(TColor Color) {
    FBackgroundColor = Color;
    Changed(5);
}

// An unchanged size returns early, which spares listeners a needless notification.
void TQXCustomBitmapCollection::SetLogicalSize(int32_t Width, int32_t Height) {
    if (Width == FLogicalWidth && Height == FLogicalHeight) return;
    FLogicalWidth = Width;
    FLogicalHeight = Height;
    Changed(8);
}

// Tells JPEG from BMP by four characters: in a JPEG file the letters JFIF or Exif stand at offset
// 6, after the start marker, the segment marker and its length. Without ProbeAtSix they are read
// from the stream's current position. Decoding then starts again at position 0, and whatever is
// not recognised goes to the BMP decoder. The old items are cleared before decoding, so they are
// gone even if it throws.
void TQXCustomBitmapCollection::LoadFromStream(TStream& Stream, bool ProbeAtSix) {
    if (ProbeAtSix) Stream.SetPosition(6);
    Clear();
    TQXCustomBitmapItem& item = FItems.Add();
    item.Delay = 100;
    std::string id;
    StreamFunc().ReadChars(Stream, 4, id);
    for (char& c : id)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    Stream.SetPosition(0);
    if (id != "jfif" && id != "exif") {
        // The pixels are in place before SetLogicalSize notifies, so a listener sees the new
        // picture.
        TakePicture(item.Bitmap, LoadBmpFromStream(Stream, kMaxPicturePixels));
        SetLogicalSize(item.Bitmap.Width(), item.Bitmap.Height());
        return;
    }
    // Here the size is set before the pixels, so the update bracket spans both; the catch closes
    // it as well, to keep the calls paired.
    BeginUpdate();
    try {
        TBitmap32 picture = LoadJpegFromStream(Stream, kMaxPicturePixels);
        SetLogicalSize(picture.Width(), picture.Height());
        TakePicture(item.Bitmap, std::move(picture));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// No free notification is requested for a control, so it must call RemoveListener before it is
// destroyed.
void TQXCustomBitmapCollection::AddListener(TQXGUIControl& Control) {
    FListeners.push_back(TListener{&Control, nullptr});
}

// The free notification makes a dying component reach Notification, which drops its entry before
// Changed could use it.
void TQXCustomBitmapCollection::AddListener(TComponent& Component) {
    FListeners.push_back(TListener{nullptr, &Component});
    FreeNotification(&Component);
}

void TQXCustomBitmapCollection::RemoveListener(TQXGUIControl& Control) {
    std::erase_if(FListeners, [&](const TListener& l) { return l.Control == &Control; });
}

void TQXCustomBitmapCollection::AddNotifyEvent(TComponent& Owner, TNotifyEvent Event) {
    FNotifyEvents.push_back(TQXNotifyEventItem{&Owner, std::move(Event)});
    FreeNotification(&Owner);
}

void TQXCustomBitmapCollection::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation != TOperation::opRemove) return;
    std::erase_if(FListeners, [&](const TListener& l) { return l.Component == Component; });
    auto it = std::find_if(FNotifyEvents.begin(), FNotifyEvents.end(),
                           [&](const TQXNotifyEventItem& e) { return e.Owner == Component; });
    if (it != FNotifyEvents.end()) FNotifyEvents.erase(it);
}

// The number passed is ignored, so each kind of change is announced alike. While the lock is held
// a change is dropped here, not queued.
void TQXCustomBitmapCollection::Changed(int) {
    if (FUpdateLock != 0) return;
    // Copies: a listener may add or drop listeners while it is told.
    const std::vector<TListener> listeners = FListeners;
    for (const TListener& listener : listeners) {
        if (listener.Control)
            listener.Control->Invalidate();
        else if (auto* component = dynamic_cast<TQXComponent*>(listener.Component))
            component->DoPropertiesChanged(this);
    }
    // Copied only after the listeners have run, so an event that one of them added or removed
    // already counts in this round.
    const std::vector<TQXNotifyEventItem> events = FNotifyEvents;
    for (const TQXNotifyEventItem& item : events)
        if (item.Event) item.Event(this);
}

// ---------------------------------------------------------------- file loader

uint8_t BitmapFormatOfFile(const std::string& Path) {
    std::string ext = std::filesystem::path(Path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg") return bfJpeg;
    if (ext == ".bmp") return bfBitmap;
    if (ext == ".gif") return bfGif;
    if (ext == ".png") return bfPng;
    return bfOther;
}

// A path that is not a regular file leaves the item untouched. Decoding finishes before the item
// is changed, so a decoder that throws also leaves it as it was.
void LoadBitmapFile(const std::string& Path, TQXCustomBitmapItem& Item) {
    const std::string path = PlatformPath(Path);
    if (!IsLoadableFile(path)) return;
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const uint8_t format = BitmapFormatOfFile(path);
    switch (format) {
    case bfJpeg:
        TakePicture(Item.Bitmap, DecodeJpeg(bytes.data(), bytes.size(), kMaxPicturePixels));
        break;
    case bfBitmap:
        TakePicture(Item.Bitmap, DecodeBmp(bytes.data(), bytes.size(), kMaxPicturePixels));
        break;
    case bfGif: {
        // A single item takes just the first frame; the overload for a collection spreads the
        // frames over its items.
        TGifImage gif = DecodeGif(bytes.data(), bytes.size(), kMaxPicturePixels);
        TakePicture(Item.Bitmap, std::move(gif.Frames.front().Bitmap));
        break;
    }
    // Formats without a decoder here, PNG among them, leave the pixels alone, but their bytes and
    // format are still stored below.
    default:
        break;
    }
    Item.SourceData.Clear();
    if (!bytes.empty()) Item.SourceData.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    Item.SourceData.SetPosition(0);
    Item.Format = format;
}

void LoadBitmapFile(const std::string& Path, TQXCustomBitmapCollection& Collection) {
    const std::string path = PlatformPath(Path);
    if (!IsLoadableFile(path)) return;
    TQXBitmapOwnedCollection& items = Collection.Items();
    if (BitmapFormatOfFile(path) != bfGif) {
        if (items.Count() == 0) items.Add();
        LoadBitmapFile(path, *items.Item(0));
        return;
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Decoded before the collection is touched, so a failure here leaves its items and background
    // as they were.
    TGifImage gif = DecodeGif(bytes.data(), bytes.size(), kMaxPicturePixels);
    Collection.SetBackgroundColor(ColorFromColor32(gif.BackgroundColor));
    // Existing items are reused and only the shortfall is added: with 2 items and 5 frames, 3 are
    // added.
    while (items.Count() < int(gif.Frames.size()))
        items.Add();
    for (size_t i = 0; i < gif.Frames.size(); ++i) {
        TGifFrame& frame = gif.Frames[i];
        TQXCustomBitmapItem& item = *items.Item(int(i));
        // Must come before TakePicture, which moves the frame's pixels away.
        if (frame.Transparent) KeyOutColor(frame.Bitmap, frame.TransparentColor);
        TakePicture(item.Bitmap, std::move(frame.Bitmap));
        item.Delay = frame.Delay;
        item.Disposal = frame.Disposal;
        item.OffsetLeft = frame.Left;
        item.OffsetTop = frame.Top;
    }
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Each entry pairs a kind's name with a function that makes a new, empty item.
const std::vector<std::pair<std::string, TQXBitmapItemFactory>>& BitmapItemKinds() {
    static const std::vector<std::pair<std::string, TQXBitmapItemFactory>> kinds = {
        {"Standard",
         []() -> std::unique_ptr<TQXCustomBitmapItem> { return std::make_unique<TQXCustomBitmapItem>(); }},
    };
    return kinds;
}
