/*
 * Trims, compares, splits and re-encodes byte strings without consulting the locale. Case
 * conversion touches ASCII letters only and keeps the length, which the case-insensitive
 * comparison and replacement build on.
 */
#include "engine/core/TextUtils.h"

#include <cfenv>
#include <cmath>

namespace {
// Control characters, tabs, line ends and NUL count as blank. The unsigned parameter keeps bytes
// from 0x80 up, such as UTF-8 sequences, from being trimmed.
bool IsBlank(unsigned char c) { return c <= ' '; }
}  // namespace

std::string TrimLeft(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

std::string TrimRight(const std::string& s)
{
    std::size_t n = s.size();
    while (n > 0 && IsBlank(static_cast<unsigned char>(s[n - 1])))
        --n;
    return s.substr(0, n);
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string UpperCase(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

std::string LowerCase(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

std::vector<std::string> SplitString(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part is added even when empty, so "a,,b" gives three parts and an empty string
    // gives one empty part.
    parts.push_back(cur);
    return parts;
}

std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Two bytes carry the upper 2 and lower 6 bits: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// 2.5 gives 2 and 3.5 gives 4.
long long RoundHalfEven(double x)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even by default.
    return static_cast<long long>(std::nearbyint(x));
}

std::string ReplaceAllNoCase(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern would match at every position without advancing, and the loop would not
    // end.
    if (from.empty())
        return text;
    // Positions found in the upper-case copy are used on the original, which works because both
    // have the same length.
    const std::string upperText = UpperCase(text), upperFrom = UpperCase(from);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = upperText.find(upperFrom, pos);
        if (at == std::string::npos)
            break;
        out.append(text, pos, at - pos);
        out += to;
        // The search resumes after the match, so inserted text is not searched again: replacing
        // "aa" by "b" in "aaa" gives "ba".
        pos = at + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string CollapseSpaces(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}
