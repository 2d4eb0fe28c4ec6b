// Row kernels of the compositing in TBitmap32.h: the hottest code of the
// game (every piece, shadow and skin part passes through them every frame).
#include "platform/TBitmap32.h"

#include <algorithm>
#include <cstring>

void BlendLine(const TColor32* src, TColor32* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = BlendReg(src[i], dst[i]);
}

void BlendLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha) {
    if (masterAlpha == 255) return BlendLine(src, dst, count);
    if (masterAlpha == 0) return;
    for (int i = 0; i < count; ++i)
        dst[i] = BlendRegEx(src[i], dst[i], masterAlpha);
}

void MergeLine(const TColor32* src, TColor32* dst, int count) {
    for (int i = 0; i < count; ++i)
        dst[i] = MergeReg(src[i], dst[i]);
}

void MergeLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha) {
    if (masterAlpha == 255) return MergeLine(src, dst, count);
    if (masterAlpha == 0) return;
    for (int i = 0; i < count; ++i)
        dst[i] = MergeRegEx(src[i], dst[i], masterAlpha);
}

void BlendLineColor(TColor32 c, TColor32* dst, int count) {
    if ((c >> 24) == 0) return;
    for (int i = 0; i < count; ++i)
        dst[i] = BlendReg(c, dst[i]);
}

void MergeLineColor(TColor32 c, TColor32* dst, int count) {
    const uint32_t a = c >> 24;
    if (a == 0) return;
    if (a == 255) {
        std::fill_n(dst, count, c);
        return;
    }
    for (int i = 0; i < count; ++i)
        dst[i] = MergeReg(c, dst[i]);
}

void CopyLine(const TColor32* src, TColor32* dst, int count) {
    if (count > 0 && src != dst) std::memmove(dst, src, size_t(count) * sizeof(TColor32));
}
