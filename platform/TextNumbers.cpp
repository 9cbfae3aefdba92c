/*
 * Splits lines at blanks and converts between bytes and hex text; both blankFields overloads share
 * eachField's scan and differ just in where their callback stores the views.
 */
#include "platform/TextNumbers.h"

namespace platform {

namespace {

// A line feed is not blank here, so one left in the line becomes part of a field.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

template <typename Put>
std::size_t eachField(std::string_view line, Put&& put)
{
    std::size_t i = 0, count = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < n && !isBlank(line[i]))
            ++i;
        // Trailing blanks leave start equal to n; this test keeps them from counting as an empty
        // field.
        if (i > start)
            put(count++, line.substr(start, i - start));
    }
    return count;
}

}  // namespace

std::optional<std::string> bytesFromHex(std::string_view hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "4f" gives 4 << 4 | 15, the byte 0x4f.
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

std::string hexFromBytes(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // unsigned char keeps c >> 4 within 0 to 15 for bytes from 0x80 up.
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::vector<std::string_view> blankFields(std::string_view line)
{
    std::vector<std::string_view> out;
    eachField(line, [&](std::size_t, std::string_view f) { out.push_back(f); });
    return out;
}

std::size_t blankFields(std::string_view line, std::string_view* out, std::size_t capacity)
{
    return eachField(line, [&](std::size_t i, std::string_view f) {
        if (i < capacity)
            out[i] = f;
    });
}

}  // namespace platform
