#pragma once
// Numbers and fields in the kernel's and the recordings' text: hexadecimal
// and decimal digits, hex-spelled bytes, blank-separated fields. Shared by the
// platform readers and the engine's decoders; no allocation but the results.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One hexadecimal digit of either case; -1 for any other character.
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to maxDigits hexadecimal digits and nothing else (no "0x", no blanks).
constexpr bool parseHexNumber(std::string_view digits, uint64_t& value, std::size_t maxDigits = 16)
{
    if (digits.empty() || digits.size() > maxDigits || maxDigits > 16)
        return false;
    uint64_t v = 0;
    for (const char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = v << 4 | static_cast<uint64_t>(d);
    }
    value = v;
    return true;
}

// 1 to 19 decimal digits and nothing else, so the value always fits.
constexpr bool parseDecimalNumber(std::string_view digits, uint64_t& value)
{
    if (digits.empty() || digits.size() > 19)
        return false;
    uint64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    value = v;
    return true;
}

// Pairs of hexadecimal digits as the bytes they spell; nothing for an odd
// length or any other character.
std::optional<std::string> bytesFromHex(std::string_view hex);

// The bytes as lower-case hex digit pairs, the form bytesFromHex reads.
std::string hexFromBytes(std::string_view bytes);

// The fields of a line between blanks (space, tab, CR, VT, FF); views into
// `line`, which must outlive them.
std::vector<std::string_view> blankFields(std::string_view line);
// The same into a fixed array: the number of fields, at most `capacity`
// stored (the rest are counted, not kept).
std::size_t blankFields(std::string_view line, std::string_view* out, std::size_t capacity);

}  // namespace platform
