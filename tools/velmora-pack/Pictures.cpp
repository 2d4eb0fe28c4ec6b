/*
 * Picture files come in as bytes and leave as bytes fit for a package, and bitmaps can be written
 * back to disk. The leading bytes pick the decoder; the extension counts only when writing. Both
 * packing functions take the same path: decode under a pixel limit, let Fit keep, scale or refuse
 * the result, then return either the untouched input bytes or a new JPEG. Errors are exceptions
 * whose text begins with the picture's name.
 */
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "pieces/uQXJigsawCreator.h"
#include "platform/BmpCodec.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"

const char* const kPictureFormats = "JPEG (.jpg, .jpeg), PNG, WebP, BMP or GIF";

namespace {

std::runtime_error Failure(const std::string& name, const std::string& what) {
    return std::runtime_error(name + ": " + what);
}

std::string Size(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

constexpr const char* kLargest = "the largest is 8192 x 8192";

// Before anything is allocated for it.
void CheckSize(int64_t w, int64_t h, int64_t maxPixels, const std::string& name) {
    // The sides are tested as well as the area, since a long thin strip can pass the pixel limit
    // and still be too long on one side.
    if (w * h > maxPixels || w > TBitmap32::kMaxSide || h > TBitmap32::kMaxSide)
        throw Failure(name, "the picture is " + Size(w, h) + "; " + kLargest);
}

// A wallpaper fills the playing surface: a large screen is the most it needs.
constexpr int kWallpaperWidth = 2560, kWallpaperHeight = 1600;

// Scales a picture down when it is above the cap or larger than the game can
// use; false when it is kept.
bool Fit(TBitmap32& picture, const std::string& name, const TPictureFit& fit, bool wallpaper) {
    const int w = picture.Width(), h = picture.Height();
    int ww = w, wh = h; // the size it is played at
    bool tooLarge;
    if (wallpaper) {
        // The scale that satisfies both limits; the 1.0 keeps a small picture from being enlarged.
        // For 5120 x 1600 it is min(1, 0.5, 1) = 0.5, giving 2560 x 800.
        const double f = std::min({1.0, double(kWallpaperWidth) / w, double(kWallpaperHeight) / h});
        // A very thin picture could round to nothing: 1 x 10000 has f = 0.16, and lround(0.16) is
        // 0, so the width is held at 1.
        ww = std::max(1, int(std::lround(w * f)));
        wh = std::max(1, int(std::lround(h * f)));
        tooLarge = f < 1.0;
    } else {
        WorkingSize(w, h, ww, wh);
        // Up to twice the working size is kept as it is. With a working width of 1024, a picture
        // 2048 wide stays and one 2049 wide is scaled.
        tooLarge = w > 2 * ww || h > 2 * wh;
    }
    // Widened before multiplying, so the product of two large sides does not overflow int.
    const bool overCap = int64_t(w) * h > kMaxPicturePixels;
    if (!overCap && !tooLarge) return false;
    if (fit.KeepSize) {
        // Over the cap this call throws, so the message below is reached only by pictures that are
        // within the cap but larger than the game uses.
        if (overCap) CheckSize(w, h, kMaxPicturePixels, name);
        throw Failure(name, "the picture is " + Size(w, h) + "; the game shows it at " + Size(ww, wh) +
                                (wallpaper ? "" : " and never uses more than twice that") +
                                " (without --keep-size it is scaled down)");
    }
    TBitmap32 scaled;
    picture.Resampler = TResamplerKind::rkLinear;
    picture.ResampleTo(scaled, ww, wh);
    scaled.ResetAlpha(255);
    std::fprintf(stderr,
                 "velmora-pack: note: %s: the picture is %s; stored at %s, the size the game shows it at\n",
                 name.c_str(), Size(w, h).c_str(), Size(ww, wh).c_str());
    // The caller's bitmap now differs from the file it came from; returning true tells the caller
    // that the original bytes can no longer be stored.
    picture = std::move(scaled);
    return true;
}

std::string LowerExtension(const std::string& fileName) {
    std::string ext = std::filesystem::path(fileName).extension().string();
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII letters,
    // hence the cast.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

TPictureFormat SniffPicture(const std::vector<uint8_t>& b) {
    if (IsPngData(b.data(), b.size())) return TPictureFormat::Png;
    if (IsWebpData(b.data(), b.size())) return TPictureFormat::WebP;
    switch (SniffImageFormat(b.data(), b.size())) {
    case TImageFormat::ifBmp:
        return TPictureFormat::Bmp;
    case TImageFormat::ifJpeg:
        return TPictureFormat::Jpeg;
    case TImageFormat::ifGif:
        return TPictureFormat::Gif;
    default:
        return TPictureFormat::Unknown;
    }
}

TBitmap32 DecodePicture(const std::vector<uint8_t>& bytes, const std::string& name, int64_t maxPixels) {
    const TPictureFormat format = SniffPicture(bytes);
    if (format == TPictureFormat::Unknown)
        throw Failure(name, std::string("not a picture the tool reads; pictures are ") + kPictureFormats);
    try {
        switch (format) {
        case TPictureFormat::Png:
            return DecodePng(bytes.data(), bytes.size(), maxPixels);
        case TPictureFormat::WebP:
            return DecodeWebp(bytes.data(), bytes.size(), maxPixels);
        // Unknown was refused above, so only BMP, JPEG and GIF arrive here.
        default:
            return DecodeImage(bytes.data(), bytes.size(), maxPixels);
        }
    } catch (const std::exception& e) {
        // our decoders say "JPEG: picture size W x H is too large"
        long long w = 0, h = 0;
        char tail[16] = {};
        // The prefix up to the colon is skipped and not counted, so 3 means width, height and the
        // last word were all read; %15s leaves room for the terminator in tail. "JPEG: picture
        // size 9000 x 9000 is too large" gives 9000, 9000 and "large". A decoder message worded
        // differently falls through to the plain error below.
        if (std::sscanf(e.what(), "%*[^:]: picture size %lld x %lld is too %15s", &w, &h, tail) == 3 &&
            std::strcmp(tail, "large") == 0)
            throw Failure(name, "the picture is " + Size(w, h) + "; " + kLargest);
        throw Failure(name, e.what());
    }
}

void CheckPictureExtension(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    if (ext != ".png" && ext != ".bmp" && ext != ".jpg" && ext != ".jpeg")
        throw Failure(fileName, "pictures are written as .png, .bmp, .jpg or .jpeg");
}

void WritePicture(const std::string& fileName, const TBitmap32& bitmap) {
    CheckPictureExtension(fileName);
    const std::string ext = LowerExtension(fileName);
    // The check above leaves .jpg and .jpeg as the only extensions for the last branch.
    const std::vector<uint8_t> bytes = ext == ".png"   ? EncodePng(bitmap)
                                       : ext == ".bmp" ? EncodeBmp(bitmap, TBmpBitDepth::bd24)
                                                       : EncodeJpeg(bitmap, 90);
    WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

void WorkingSize(int width, int height, int& workWidth, int& workHeight) {
    // WorkingPictureSize changes its arguments in place, so it is given the output variables and
    // the caller's width and height stay as they were.
    workWidth = width;
    workHeight = height;
    WorkingPictureSize(workWidth, workHeight);
}

// With KeepSize the decoder gets kMaxPicturePixels as its limit; without it the limit is
// TBitmap32::kMaxPixels, and Fit does the scaling afterwards.
std::vector<uint8_t> PlayedPictureAsJpeg(const std::vector<uint8_t>& bytes, const std::string& name,
                                         const TPictureFit& fit) {
    // a damaged file is refused now, not in the game
    TBitmap32 picture = DecodePicture(bytes, name, fit.KeepSize ? kMaxPicturePixels : TBitmap32::kMaxPixels);
    // Fit has to stay on the left: it changes picture, and || would skip it for each PNG or BMP if
    // the format were tested first, storing them unscaled.
    if (Fit(picture, name, fit, false) || SniffPicture(bytes) != TPictureFormat::Jpeg)
        return EncodeJpeg(picture, 90);
    return bytes;
}

std::vector<uint8_t> WallpaperPicture(const std::vector<uint8_t>& bytes, const std::string& name,
                                      const TPictureFit& fit) {
    TBitmap32 picture = DecodePicture(bytes, name, fit.KeepSize ? kMaxPicturePixels : TBitmap32::kMaxPixels);
    const TPictureFormat format = SniffPicture(bytes);
    // After a successful decode this leaves out just PNG and WebP. A 1920 x 1080 PNG is therefore
    // re-encoded at its own size, while a BMP of that size is returned unchanged.
    const bool shown =
        format == TPictureFormat::Bmp || format == TPictureFormat::Jpeg || format == TPictureFormat::Gif;
    // A GIF that fits keeps all its bytes; one of 5120 x 3200 becomes a 2560 x 1600 JPEG of the
    // decoded frame.
    if (Fit(picture, name, fit, true) || !shown) return EncodeJpeg(picture, 90);
    return bytes;
}
