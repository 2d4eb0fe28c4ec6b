/*
 * Decodes a GIF from memory through giflib, record by record, into separate frames. TReader feeds
 * the bytes to the library and its position doubles as the measure of data left and of the file's
 * length. A graphic control extension is held until the next image descriptor, which takes its
 * values and clears it. One pixel budget runs down across the frames, and failures leave as
 * EImageError.
 */
#include "platform/GifCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gif_lib.h>

namespace {

// An LZW code is at least one bit and stands for at most 4096 pixels, so a
// frame cannot hold more pixels than this per byte of data left.
constexpr int64_t kMaxPixelsPerByte = 8 * 4096;

[[noreturn]] void Fail(const std::string& what) {
    throw EImageError("GIF: " + what);
}
[[noreturn]] void FailCode(int code) {
    const char* text = GifErrorString(code);
    Fail(text ? text : "decoding failed (error " + std::to_string(code) + ")");
}

struct TReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos;
};

// giflib's input callback. Near the end it copies what is left and returns that smaller count,
// which the library takes as a read error; Pos therefore never passes Size.
int ReadBytes(GifFileType* gif, GifByteType* buffer, int count) {
    auto* r = static_cast<TReader*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), r->Size - r->Pos);
    if (n) std::memcpy(buffer, r->Data + r->Pos, n);
    r->Pos += n;
    return int(n);
}

struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::vector<TColor32> PaletteOf(const ColorMapObject* map) {
    std::vector<TColor32> palette;
    // A missing table gives an empty palette, which DecodeGif refuses for a frame that has pixels.
    if (!map || !map->Colors || map->ColorCount <= 0) return palette;
    palette.reserve(size_t(map->ColorCount));
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        palette.push_back(Color32(c.Red, c.Green, c.Blue));
    }
    return palette;
}

// The file's rows in the order they are stored.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Four passes, each with its own first row and step. For a height of 10 they give 0, 8, then
    // 4, then 2, 6, then 1, 3, 5, 7, 9, so each row comes up once.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

// Walks past the compressed blocks of a frame without pixels. DGifGetLine drops the leftover
// blocks once the last pixel is read, but an empty frame never calls it, and the next record would
// be read from the middle of this one's data.
void SkipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) FailCode(gif->Error);
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) FailCode(gif->Error);
}

} // namespace

TGifImage DecodeGif(const uint8_t* data, size_t size, int64_t maxPixels, size_t* consumed) {
    if (size < 6 || std::memcmp(data, "GIF8", 4) != 0) Fail("not a GIF file");
    // gif keeps a pointer to reader, so reader is declared first and outlives it.
    TReader reader{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&reader, ReadBytes, &error));
    if (!gif) FailCode(error);

    TGifImage image;
    image.Width = gif->SWidth;
    image.Height = gif->SHeight;
    image.BackgroundIndex = gif->SBackGroundColor;
    image.GlobalPalette = PaletteOf(gif->SColorMap);
    if (image.BackgroundIndex >= 0 && size_t(image.BackgroundIndex) < image.GlobalPalette.size()) {
        image.HasBackgroundColor = true;
        image.BackgroundColor = image.GlobalPalette[size_t(image.BackgroundIndex)];
    }

    int64_t budget = maxPixels;
    GraphicsControlBlock control{};
    bool haveControl = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            // Many writers stop after the last frame without a trailer.
            if (!image.Frames.empty() && reader.Pos >= size) break;
            // Data that ends before the first frame, or an error with bytes still unread, is a
            // failure.
            FailCode(gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) FailCode(gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                // Byte 1 is the packed field: disposal in bits 2-4, transparency in bit 0.
                control.DisposalMode = (block[1] >> 2) & 7;
                // The delay is stored low byte first: bytes 10 and 0 give 10, a tenth of a second.
                control.DelayTime = block[2] | (block[3] << 8);
                control.TransparentColor = (block[1] & 1) ? block[4] : NO_TRANSPARENT_COLOR;
                haveControl = true;
            }
            // All sub-blocks must be read, also those of extensions not used here, to reach the
            // next record; block becomes null at the terminator.
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) FailCode(gif->Error);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) Fail("unexpected record");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) FailCode(gif->Error);

        const GifImageDesc& desc = gif->Image;
        TGifFrame frame;
        frame.Left = desc.Left;
        frame.Top = desc.Top;
        frame.Width = desc.Width;
        frame.Height = desc.Height;
        frame.Interlaced = desc.Interlace;
        frame.LocalPalette = desc.ColorMap != nullptr;
        frame.Palette = frame.LocalPalette ? PaletteOf(desc.ColorMap) : image.GlobalPalette;
        if (haveControl) {
            frame.Delay = control.DelayTime;
            frame.Disposal = uint8_t(control.DisposalMode);
            if (control.TransparentColor != NO_TRANSPARENT_COLOR) {
                frame.Transparent = true;
                frame.TransparentIndex = control.TransparentColor;
                // The index may lie beyond the palette. Its pixels still turn transparent, and
                // only TransparentColor stays 0.
                if (size_t(frame.TransparentIndex) < frame.Palette.size())
                    frame.TransparentColor = frame.Palette[size_t(frame.TransparentIndex)];
            }
        }
        haveControl = false; // an extension belongs to the next image only

        const int64_t pixels = int64_t(frame.Width) * frame.Height;
        if (pixels == 0) {
            SkipImageData(gif.get());
        } else {
            if (frame.Palette.empty()) Fail("frame has no colour table");
            // Checked against what earlier frames left of the budget, and before SetSize allocates
            // anything.
            CheckPictureSize(frame.Width, frame.Height, budget, "GIF");
            // Stops a tiny file from claiming a huge bitmap: with 10 bytes left, a frame may have
            // at most 327,680 pixels.
            if (pixels > int64_t(size - reader.Pos) * kMaxPixelsPerByte)
                Fail("frame of " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                     " is larger than its data");
            frame.Bitmap.SetSize(frame.Width, frame.Height);
            std::vector<GifPixelType> line(size_t(frame.Width));
            // Stays -1 without transparency, which no index read from the line can equal.
            const int transparent = frame.TransparentIndex;
            // Lines arrive in stored order; y is the row each belongs to, so an interlaced frame
            // ends up in normal order.
            for (int y : RowOrder(frame.Height, frame.Interlaced)) {
                if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) FailCode(gif->Error);
                TColor32* dst = frame.Bitmap.ScanLine(y);
                for (int x = 0; x < frame.Width; ++x) {
                    const int index = line[size_t(x)];
                    dst[x] = index == transparent                   ? 0
                             : size_t(index) < frame.Palette.size() ? frame.Palette[size_t(index)]
                                                                    : Color32(0, 0, 0);
                }
            }
        }
        // Palettes count too, so a file of countless empty frames stays bounded.
        budget -= pixels + int64_t(frame.Palette.size());
        // A frame whose pixels fit can still overdraw through its palette: with 100 left, 90
        // pixels and 16 colours give -6.
        if (budget < 0) Fail("frames are too large");
        image.Frames.push_back(std::move(frame));
    }
    if (image.Frames.empty()) Fail("file holds no image");
    // Set only on success; a decode that throws leaves the caller's value as it was.
    if (consumed) *consumed = reader.Pos;
    return image;
}

TGifImage LoadGifFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const std::vector<uint8_t> bytes = ReadRestOfStream(stream);
    size_t consumed = 0;
    TGifImage image = DecodeGif(bytes.data(), bytes.size(), TBitmap32::kMaxPixels, &consumed);
    // The read took in everything after start, so the position is moved back to the end of the
    // GIF: a start of 100 and 2,000 bytes consumed give 2,100. When DecodeGif throws, this step is
    // not reached.
    stream.SetPosition(start + int64_t(consumed));
    return image;
}
