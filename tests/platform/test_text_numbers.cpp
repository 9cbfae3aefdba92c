/*
 * Pins down the text helpers at their edges: number parsing that takes a whole field or nothing,
 * the hex form of raw bytes, and splitting on blanks. The first test runs a table of hex cases,
 * then the decimal limits; the second covers bytes and fields.
 */
#include <gtest/gtest.h>

#include "platform/TextNumbers.h"

using namespace platform;

TEST(TextNumbers, HexAndDecimalTakeOnlyWholeFieldsWithinTheirLength)
{
    struct Case {
        const char* text;
        std::size_t maxDigits;
        bool ok;
        uint64_t value;
    };
    const Case hex[] = {
        {"0", 16, true, 0},          {"8086", 4, true, 0x8086},  {"aBcD", 4, true, 0xABCD},
        {"10DE0", 4, false, 0},      {"", 4, false, 0},          {"0x10", 4, false, 0},
        {"12 ", 4, false, 0},        {"g1", 4, false, 0},        {"FFFFFFFFFFFFFFFF", 16, true, ~0ull},
        {"10000000000000000", 17, false, 0},  // more than 64 bits never fits
    };
    for (const auto& c : hex) {
        // No case expects 7, so a parser that wrote to its output before failing would show up
        // here.
        uint64_t v = 7;
        EXPECT_EQ(parseHexNumber(c.text, v, c.maxDigits), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;  // a failed parse leaves the value alone
    }
    uint64_t v = 0;
    // 19 digits, still below the 64-bit maximum of 18446744073709551615; the 20-digit value below
    // is one past it.
    EXPECT_TRUE(parseDecimalNumber("9999999999999999999", v));
    EXPECT_EQ(v, 9999999999999999999ull);
    EXPECT_FALSE(parseDecimalNumber("18446744073709551616", v));  // 20 digits
    EXPECT_FALSE(parseDecimalNumber("-1", v));
    EXPECT_FALSE(parseDecimalNumber("1.5", v));
}

TEST(TextNumbers, BytesSurviveTheirHexFormAndFieldsSplitOnBlanks)
{
    // The length is given because the first byte is zero: read as a C string, the literal would be
    // empty.
    const std::string bytes("\x00\x7f\x80\xff", 4);
    EXPECT_EQ(hexFromBytes(bytes), "007f80ff");
    EXPECT_EQ(bytesFromHex("007F80fF"), bytes);
    EXPECT_FALSE(bytesFromHex("abc"));
    EXPECT_FALSE(bytesFromHex("zz"));
    EXPECT_EQ(bytesFromHex(""), "");

    // The double tab makes no empty field and the closing CR counts as a blank, which leaves four
    // fields.
    const auto f = blankFields("  0: 0100007F:0016\t\t00000000:0000 0A\r");
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], "0:");
    EXPECT_EQ(f[3], "0A");
    std::string_view kept[2];
    EXPECT_EQ(blankFields("a b c", kept, 2), 3u);  // counted beyond the room, not stored
    EXPECT_EQ(kept[1], "b");
    EXPECT_TRUE(blankFields(" \t ").empty());
}
