// Bitmap items and collections: one picture, or the frames of an animated
// picture with a logical size and a background colour.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Component.h"
#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"
#include "platform/Streams.h"

class TQXGUIControl;
class TQXCustomBitmapCollection;
class TQXBitmapOwnedCollection;

// Carried by items and copied with them; nothing draws by it.
enum class TQXDrawStyle : uint8_t {
    qxdsStretch,
    qxdsTile,
    qxdsCenter,
    qxdsTopLeft,
    qxdsTopRight,
    qxdsBottomLeft,
    qxdsBottomRight
};

// Format codes of an item's SourceData.
enum : uint8_t { bfJpeg = 0, bfBitmap = 1, bfGif = 2, bfPng = 3, bfOther = 255 };

class TQXCustomBitmapItem {
public:
    TQXCustomBitmapItem() = default;
    virtual ~TQXCustomBitmapItem() = default;
    TQXCustomBitmapItem(const TQXCustomBitmapItem&) = delete;
    TQXCustomBitmapItem& operator=(const TQXCustomBitmapItem&) = delete;

    virtual const char* ClassName() const { return "TQXCustomBitmapItem"; }

    // Copies the picture and every setting of Source (not the collection).
    virtual void Assign(const TQXCustomBitmapItem& Source);
    void SetBitmap(const TBitmap32& Value) { Bitmap.Assign(Value); }

    // The owned collection holding this item, or nullptr (a background item
    // or a free-standing one).
    TQXBitmapOwnedCollection* Collection() const { return FCollection; }
    // The bitmap collection this item belongs to (also for a background).
    TQXCustomBitmapCollection* BitmapCollection() const { return FBitmapCollection; }

    TBitmap32 Bitmap;
    TMemoryStream SourceData;
    uint8_t Format = bfJpeg;
    TQXDrawStyle Style = TQXDrawStyle::qxdsStretch;
    uint8_t Disposal = 0;
    int32_t Delay = 100;
    int32_t OffsetLeft = 0;
    int32_t OffsetTop = 0;
    TColor TransparentColor = clNone;

private:
    friend class TQXBitmapOwnedCollection;
    friend class TQXCustomBitmapCollection;
    TQXBitmapOwnedCollection* FCollection = nullptr;
    TQXCustomBitmapCollection* FBitmapCollection = nullptr;
};

// The items of a bitmap collection, made with the collection's item class.
class TQXBitmapOwnedCollection {
public:
    explicit TQXBitmapOwnedCollection(TQXCustomBitmapCollection& Owner) : FOwner(Owner) {}
    TQXBitmapOwnedCollection(const TQXBitmapOwnedCollection&) = delete;
    TQXBitmapOwnedCollection& operator=(const TQXBitmapOwnedCollection&) = delete;

    TQXCustomBitmapCollection& Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    // nullptr outside 0..Count-1.
    TQXCustomBitmapItem* Item(int Index) const;
    TQXCustomBitmapItem& Add();
    void Delete(int Index);
    void Clear();

    // Put in front of a theme item's Source when it is loaded from a file.
    std::string BaseFolder;

private:
    TQXCustomBitmapCollection& FOwner;
    std::vector<std::unique_ptr<TQXCustomBitmapItem>> FItems;
};

class TQXCustomBitmapCollection : public TComponent {
public:
    TQXCustomBitmapCollection();
    ~TQXCustomBitmapCollection() override;
    TQXCustomBitmapCollection(const TQXCustomBitmapCollection&) = delete;
    TQXCustomBitmapCollection& operator=(const TQXCustomBitmapCollection&) = delete;

    virtual const char* ClassName() const { return "TQXCustomBitmapCollection"; }
    // Makes a new item of the collection's item class.
    virtual std::unique_ptr<TQXCustomBitmapItem> ItemClass() const;

    TQXBitmapOwnedCollection& Items() { return FItems; }
    const TQXBitmapOwnedCollection& Items() const { return FItems; }
    TQXCustomBitmapItem& Background() { return *FBackground; }
    TColor BackgroundColor() const { return FBackgroundColor; }
    int32_t LogicalWidth() const { return FLogicalWidth; }
    int32_t LogicalHeight() const { return FLogicalHeight; }
    int32_t UpdateLock() const { return FUpdateLock; }

    void Clear();                                       // announces change 4
    void SetBackgroundColor(TColor Color);              // announces change 5
    void SetLogicalSize(int32_t Width, int32_t Height); // announces change 8 when it changes
    void BeginUpdate() { ++FUpdateLock; }
    void EndUpdate() { --FUpdateLock; }

    // One picture: a JPEG when the four bytes at the position (6, when
    // ProbeAtSix) read "jfif" or "exif" in any case, otherwise a Windows
    // bitmap file; both from the stream's start.
    void LoadFromStream(TStream& Stream, bool ProbeAtSix);

    // Who hears of changes: controls are invalidated, components get
    // DoPropertiesChanged; then every notify event is called with the
    // collection as Sender. Not owned; a component listener or event owner
    // that goes away is forgotten by itself, a control calls
    // RemoveListener.
    void AddListener(TQXGUIControl& Control);
    void AddListener(TComponent& Component);
    void RemoveListener(TQXGUIControl& Control);
    void AddNotifyEvent(TComponent& Owner, TNotifyEvent Event);
    int ListenerCount() const { return int(FListeners.size()); }
    int NotifyEventCount() const { return int(FNotifyEvents.size()); }

    void Changed(int Code);

protected:
    // A component going away: dropped from the listeners, and the first
    // notify event it owns is freed.
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    struct TListener {
        TQXGUIControl* Control = nullptr;
        TComponent* Component = nullptr;
    };
    struct TQXNotifyEventItem {
        TComponent* Owner = nullptr;
        TNotifyEvent Event;
    };

    TQXBitmapOwnedCollection FItems;
    std::unique_ptr<TQXCustomBitmapItem> FBackground;
    TColor FBackgroundColor = clAppWorkSpace;
    int32_t FUpdateLock = 0;
    std::vector<TListener> FListeners;
    std::vector<TQXNotifyEventItem> FNotifyEvents;
    int32_t FLogicalWidth = 0;
    int32_t FLogicalHeight = 0;
};

class TQXBitmapCollection : public TQXCustomBitmapCollection {
public:
    const char* ClassName() const override { return "TQXBitmapCollection"; }
};

// The file loader: by the extension, ".jpg"/".jpeg" JPEG, ".bmp" Windows
// bitmap, ".gif" the first frame of a GIF; ".png" and anything else keep the
// bitmap. The file's bytes go into SourceData and its code into Format. A
// path that is not an existing regular file does nothing.
void LoadBitmapFile(const std::string& Path, TQXCustomBitmapItem& Item);
// The same for a collection: a GIF becomes one item per frame (delay,
// disposal, offset; its transparent colour keyed out to 0) and its
// background colour the collection's; other formats go into item 0.
void LoadBitmapFile(const std::string& Path, TQXCustomBitmapCollection& Collection);
// The format code of a file name's extension.
uint8_t BitmapFormatOfFile(const std::string& Path);

// Item kinds by name ("Standard" is the plain bitmap item).
using TQXBitmapItemFactory = std::unique_ptr<TQXCustomBitmapItem> (*)();
const std::vector<std::pair<std::string, TQXBitmapItemFactory>>& BitmapItemKinds();
