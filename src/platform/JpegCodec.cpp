#include "platform/JpegCodec.h"

#include "platform/ExifOrientation.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>

#include <jerror.h>

// libjpeg reports errors through a callback that must not return. We leave
// it with longjmp back into the function that started the work; those
// functions (RunDecode, RunEncode) keep no C++ object with a destructor, so
// nothing is skipped, and their callers own every buffer and clean up.

namespace {

// Crafted progressive files can hold thousands of tiny scans, each of which
// costs a pass over the whole coefficient buffer.
constexpr int kMaxScans = 500;

constexpr J_COLOR_SPACE kArgbSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr J_COLOR_SPACE kXrgbSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

struct TErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Abort(j_common_ptr cinfo, const char* message) {
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    std::snprintf(err->Message, sizeof err->Message, "%s", message);
    std::longjmp(err->Jump, 1);
}

[[noreturn]] void OnErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Message);
    std::longjmp(err->Jump, 1);
}

// Warnings that mean entropy-coded data is damaged or missing are errors:
// libjpeg would go on and fill the rest of the picture with grey. Running
// out of bytes alone (JWRN_JPEG_EOF) is not: a file that only lacks its end
// marker decodes completely, while one cut inside a scan also reports
// JWRN_HIT_MARKER when the decoder needs bits that are not there.
void OnEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace output
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
        OnErrorExit(cinfo);
    default:
        break;
    }
    cinfo->err->num_warnings++;
}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        Abort(cinfo, "too many scans");
}

void InstallErrorManager(j_common_ptr cinfo, TErrorManager& err) {
    cinfo->err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = OnErrorExit;
    err.Pub.emit_message = OnEmitMessage;
    err.Message[0] = 0;
}

uint8_t Mul255(unsigned a, unsigned b) {
    return uint8_t((a * b + 127) / 255);
}

// Rows decoded before they are put in their turned places: a row alone
// would write one pixel per row of the picture.
constexpr int kTurnBand = 16;

// Decoded rows first .. first + count - 1 (band) put where orientation shows
// them in bmp; w, h: the decoded size.
void PlaceTurned(JSAMPARRAY band, int first, int count, int w, int h, int orientation, TBitmap32& bmp) {
    const TExifTurn turn = ExifTurn(orientation);
    const bool swap = turn.Swap, backX = turn.BackX, backY = turn.BackY;
    if (!swap) {
        for (int i = 0; i < count; ++i) {
            const auto* in = reinterpret_cast<const TColor32*>(band[i]);
            TColor32* out = bmp.ScanLine(backY ? h - 1 - (first + i) : first + i);
            if (backX)
                std::reverse_copy(in, in + w, out);
            else
                std::copy(in, in + w, out);
        }
        return;
    }
    // a source column is a row shown; the band's rows are its pixels
    // first .. first + count - 1, forwards or backwards
    for (int x = 0; x < w; ++x) {
        TColor32* out = bmp.ScanLine(backX ? w - 1 - x : x);
        for (int i = 0; i < count; ++i) {
            const int y = first + i;
            out[backY ? h - 1 - y : y] = reinterpret_cast<const TColor32*>(band[i])[x];
        }
    }
}

bool RunDecode(jpeg_decompress_struct& cinfo, TErrorManager& err, jpeg_progress_mgr& progress,
               const uint8_t* data, size_t size, int64_t maxPixels, int orientation, TBitmap32& bmp,
               size_t& consumed) {
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err.Jump)) return false;
    jpeg_create_decompress(&cinfo);
    // Bounds the whole-picture coefficient buffers of progressive files.
    cinfo.mem->max_memory_to_use = long(std::min<int64_t>(maxPixels, TBitmap32::kMaxPixels) * 8 + (64 << 20));
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    const int64_t w = cinfo.image_width, h = cinfo.image_height;
    if (w > TBitmap32::kMaxSide || h > TBitmap32::kMaxSide || w * h > maxPixels ||
        TBitmap32::SizeWouldOverflow(int(w), int(h))) {
        std::snprintf(err.Message, sizeof err.Message, "picture size %lld x %lld is too large", (long long)w,
                      (long long)h);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kArgbSpace;
    jpeg_start_decompress(&cinfo);
    const int ow = int(cinfo.output_width), oh = int(cinfo.output_height);
    // turned as the camera meant it while decoding: no second copy
    const bool turned = orientation >= 2 && orientation <= 8;
    if (turned && ExifTurn(orientation).Swap)
        bmp.SetSize(oh, ow);
    else
        bmp.SetSize(ow, oh);

    JSAMPARRAY cmykRow = nullptr, band = nullptr;
    if (cmyk)
        cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             cinfo.output_width * 4, 1);
    if (turned)
        band = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                          cinfo.output_width * 4, kTurnBand);
    // Adobe writes CMYK inverted (0 is full ink); its marker says so.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        TColor32* dst = turned ? reinterpret_cast<TColor32*>(band[y % kTurnBand]) : bmp.ScanLine(y);
        JSAMPROW row = cmyk ? cmykRow[0] : reinterpret_cast<JSAMPROW>(dst);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            Abort(reinterpret_cast<j_common_ptr>(&cinfo), "no data");
        if (cmyk) {
            for (int x = 0; x < ow; ++x) {
                const uint8_t* p = row + 4 * x;
                unsigned c = p[0], m = p[1], yl = p[2], k = p[3];
                if (!inverted) c = 255 - c, m = 255 - m, yl = 255 - yl, k = 255 - k;
                dst[x] = Color32(Mul255(c, k), Mul255(m, k), Mul255(yl, k));
            }
        }
        if (turned && (y % kTurnBand == kTurnBand - 1 || y + 1 == oh))
            PlaceTurned(band, y - y % kTurnBand, y % kTurnBand + 1, ow, oh, orientation, bmp);
    }
    jpeg_finish_decompress(&cinfo);
    consumed = size - std::min(size, size_t(cinfo.src->bytes_in_buffer));
    return true;
}

bool RunEncode(jpeg_compress_struct& cinfo, TErrorManager& err, const TBitmap32& bmp, int quality,
               unsigned char*& out, unsigned long& outSize) {
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err.Jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(bmp.Width());
    cinfo.image_height = JDIMENSION(bmp.Height());
    cinfo.input_components = 4;
    cinfo.in_color_space = kXrgbSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the row.
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(bmp.ScanLine(int(cinfo.next_scanline))));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

TBitmap32 DecodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels, size_t* consumed) {
    return DecodeJpegTurned(data, size, 1, maxPixels, consumed);
}

TBitmap32 DecodeJpegTurned(const uint8_t* data, size_t size, int orientation, int64_t maxPixels,
                           size_t* consumed) {
    TBitmap32 bmp;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    TErrorManager err;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    size_t used = 0;
    bool ok = false;
    try {
        ok = RunDecode(cinfo, err, progress, data, size, maxPixels, orientation, bmp, used);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    jpeg_destroy_decompress(&cinfo);
    if (!ok) throw EImageError(std::string("JPEG: ") + err.Message);
    if (consumed) *consumed = used;
    return bmp;
}

TBitmap32 LoadJpegFromStream(TStream& stream, int64_t maxPixels) {
    const int64_t start = stream.Position();
    const std::vector<uint8_t> bytes = ReadRestOfStream(stream);
    size_t consumed = 0;
    TBitmap32 bmp = DecodeJpeg(bytes.data(), bytes.size(), maxPixels, &consumed);
    stream.SetPosition(start + int64_t(consumed));
    return bmp;
}

std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality) {
    if (bitmap.Empty()) throw EImageError("JPEG: cannot encode an empty picture");
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    TErrorManager err;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    bool ok = false;
    try {
        ok = RunEncode(cinfo, err, bitmap, std::clamp(quality, 1, 100), out, outSize);
    } catch (...) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        throw;
    }
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocates with malloc and leaves the buffer to us.
    const std::unique_ptr<unsigned char, void (*)(void*)> owned(out, std::free);
    if (!ok) throw EImageError(std::string("JPEG: ") + err.Message);
    return std::vector<uint8_t>(out, out + outSize);
}

void SaveJpegToStream(const TBitmap32& bitmap, TStream& stream, int quality) {
    const std::vector<uint8_t> bytes = EncodeJpeg(bitmap, quality);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}
