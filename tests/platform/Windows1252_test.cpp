/*
 * Checks the mapping between Windows-1252 bytes and Unicode in both directions. Each byte must
 * survive the round trip, chosen bytes must give the expected code points, and code points outside
 * the table must give -1.
 */
#include "platform/Windows1252.h"

#include <gtest/gtest.h>

TEST(Windows1252, EveryByteComesBackAsItself) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(Windows1252OfUnicode(UnicodeOfWindows1252(uint8_t(b))), b) << "byte " << b;
}

TEST(Windows1252, TheHighRangeAndItsGapsMapAsTheCodePage) {
    struct TCase {
        uint8_t Byte;
        char16_t CodePoint;
    };
    // Bytes such as 0x81 and 0x8D have no character and map to the control point of equal value.
    const TCase cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UnicodeOfWindows1252(c.Byte), c.CodePoint) << "byte " << int(c.Byte);
}

TEST(Windows1252, CodePointsWithoutAByteHaveNone) {
    // C1 points whose byte the code page gives to a printable character, and
    // points beyond the code page
    for (char32_t cp : {char32_t(0x80), char32_t(0x83), char32_t(0x9F), char32_t(0x100), char32_t(0x4E2D),
                        char32_t(0x1F600)})
        EXPECT_EQ(Windows1252OfUnicode(cp), -1) << "code point " << uint32_t(cp);
}
