// Banners: small JPEG or BMP pictures a package shows in a strip of the
// main window or at fixed places on a skin, rotating on a timer and running
// a script when clicked. The pool owns the banners; containers list the
// banners of one place; switchers rotate a container's banners. The picture
// controls that show them, and their hints and cursors, are the shell's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/uScriptAction.h"
#include "platform/Bitmap32.h"
#include "platform/Services.h"
#include "platform/Streams.h"

// Project stream tags of the two records.
constexpr uint16_t kBannerTag = 7888;
constexpr uint16_t kBannerContainerTag = 7889;

// Format of a banner's picture; other stored values are kept as read.
enum TTypeData : uint8_t { tdJPG = 0, tdBMP = 1 };

class TBanner {
public:
    TBanner() = default;
    TBanner(const TBanner&) = delete;
    TBanner& operator=(const TBanner&) = delete;

    uint32_t ID = 0;
    std::string Name;
    TTypeData TypeData = tdJPG;
    int32_t Left = 0, Top = 0;
    int32_t Interval = 0; // milliseconds this banner stays
    std::string URL;

    TMemoryStream& Data() { return FData; }
    const TMemoryStream& Data() const { return FData; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t EventID() const { return FEventID; }
    // Rebuilds the script: its ID becomes id and, for command 11, the URL is
    // its one text parameter.
    void SetEventID(int32_t id);
    TScriptItem& Script() { return FScript; }
    const TScriptItem& Script() const { return FScript; }

    // Width and Height from the decoded picture (JPEG or BMP by TypeData;
    // other types and an empty picture leave them). EImageError when the
    // picture cannot be decoded.
    void RecomputeSize();
    // The picture decoded by TypeData; false when that fails.
    bool DecodePicture(TBitmap32& bitmap) const;
    // "Visit " and the URL, or "" without one.
    std::string Hint() const { return URL.empty() ? std::string() : "Visit " + URL; }

    void Assign(const TBanner& source);
    // The banner record after its tag and size.
    void LoadFromRecord(TStream& stream);
    // Tag 7888, size (name + picture + 25, as readers expect) and the record.
    void SaveToRecord(TStream& stream) const;

private:
    TMemoryStream FData;
    int32_t FWidth = 0, FHeight = 0;
    int32_t FEventID = 0;
    TScriptItem FScript;
};

class TBanners {
public:
    TBanners() = default;
    TBanners(const TBanners&) = delete;
    TBanners& operator=(const TBanners&) = delete;

    // A new banner with an ID no banner of the pool has.
    TBanner& Add();
    TBanner* Items(int32_t index) const; // null outside the pool
    TBanner* FindByID(uint32_t id) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Delete(int32_t index);
    void Clear();
    // Copies of the source's banners, with their IDs.
    void Assign(const TBanners& source);

private:
    std::vector<std::unique_ptr<TBanner>> FItems;
};

class TBannerContainer {
public:
    explicit TBannerContainer(TBanners* banners = nullptr) : FBanners(banners) {}
    TBannerContainer(const TBannerContainer&) = delete;
    TBannerContainer& operator=(const TBannerContainer&) = delete;

    uint32_t ID = 0;
    std::string Name;
    uint32_t SkinID = 0;
    int32_t Left = 0, Top = 0;

    // The pool banner IDs are resolved in.
    TBanners* Banners() const { return FBanners; }
    void SetBanners(TBanners* banners) { FBanners = banners; }

    // The largest banner width and height (0 when empty).
    int32_t Width() const;
    int32_t Height() const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Add(TBanner* banner);
    TBanner* Items(int32_t index) const; // null outside the list
    // Empties the list; pool banners are not freed.
    void Clear();

    // Copies the placement, IDs and name, and fills the list with copies of
    // the source's banners owned by this container.
    void Assign(const TBannerContainer& source);
    // The container record after its tag and size; IDs with no banner in the
    // pool are left out.
    void LoadFromRecord(TStream& stream);
    // Tag 7889, the payload length and the record.
    void SaveToRecord(TStream& stream) const;

private:
    TBanners* FBanners;
    std::vector<TBanner*> FItems;
    std::vector<std::unique_ptr<TBanner>> FOwned;
};

class TBannerContainerManager {
public:
    TBannerContainerManager() = default;
    TBannerContainerManager(const TBannerContainerManager&) = delete;
    TBannerContainerManager& operator=(const TBannerContainerManager&) = delete;

    TBanners* Banners() const { return FBanners; }
    void SetBanners(TBanners* banners) { FBanners = banners; }

    // A new container with an ID unique among the containers, on the pool.
    TBannerContainer& Add();
    TBannerContainer* Items(int32_t index) const; // null outside the list
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Delete(int32_t index);
    void Clear();
    void Assign(const TBannerContainerManager& source);

private:
    TBanners* FBanners = nullptr;
    std::vector<std::unique_ptr<TBannerContainer>> FItems;
};

// Rotates the banners of one container on a window timer: each banner stays
// for its Interval, then the next one is shown, wrapping to the first. A
// container of one banner never ticks.
class TBannerSwitcher {
public:
    // The timer comes from the installed window-timer service, disabled.
    TBannerSwitcher();
    TBannerSwitcher(const TBannerSwitcher&) = delete;
    TBannerSwitcher& operator=(const TBannerSwitcher&) = delete;

    TBannerContainer* Banners() const { return FBanners; }
    void SetBanners(TBannerContainer* banners) { FBanners = banners; }
    int32_t BannerIndex() const { return FBannerIndex; }
    // The banner at BannerIndex, or null.
    TBanner* CurrentBanner() const;
    // The picture control this switcher feeds (the shell's, not owned).
    void* Image = nullptr;
    std::function<void(TBannerSwitcher& sender)> OnSwitchBanner;

    void Start();
    void Next(); // the timer's tick
    IWindowTimer& Timer() const { return *FTimer; }

private:
    void Show();

    TBannerContainer* FBanners = nullptr;
    int32_t FBannerIndex = 0;
    std::unique_ptr<IWindowTimer> FTimer;
};

class TBannerSwitcherManager {
public:
    TBannerSwitcher& Add();
    TBannerSwitcher* Items(int32_t index) const; // null outside the list
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Clear();

private:
    std::vector<std::unique_ptr<TBannerSwitcher>> FItems;
};
