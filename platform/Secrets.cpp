/*
 * Hides secrets and personal data in two ways. The masking functions put the fixed kMaskedValue in
 * place of a secret, found by its variable name or by its position in a URL. TRedactor instead
 * gives keyed tokens, so that equal values of one kind stay recognisable as equal. Its redact and
 * pieces share redactInto, which cuts a value by the shape of its kind and sends each piece
 * through token, which hashes it with sipHash24.
 */
#include "platform/Secrets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
namespace platform {

// Matches the words anywhere in the name and in any letter case, so it leans towards hiding:
// "monkey" counts as secret because it contains "KEY".
bool looksSecret(const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* word : {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "KEY", "CREDENTIAL", "AUTH"})
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

std::string maskedValue(const std::string& name, const std::string& value)
{
    // An empty value tells nothing; anything else loses even its length.
    return looksSecret(name) && !value.empty() ? kMaskedValue : value;
}

// Rebuilds the text line by line, changing only the values of secret names. Comment lines, lines
// without '=' and the line endings come out as they were: "API_TOKEN=abc\r\n" keeps its name, the
// '=' and "\r\n".
std::string maskEnvironmentText(const std::string& text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            std::string name = line.substr(0, eq);
            const auto start = name.find_first_not_of(" \t");
            // The name is everything before '=', so "export API_TOKEN" is still recognised.
            if (start != std::string::npos && name[start] != '#' && looksSecret(name)) {
                std::string value = line.substr(eq + 1);
                const bool cr = !value.empty() && value.back() == '\r';
                line = line.substr(0, eq + 1) + (value.empty() || value == "\r" ? value : std::string(kMaskedValue) + (cr ? "\r" : ""));
            }
        }
        out += line;
        if (!last)
            out += '\n';
        // On the last line end is the text's size, so this steps past it and ends the loop.
        pos = end + 1;
    }
    return out;
}

std::string maskUrlPassword(const std::string& url)
{
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto hostEnd = url.find_first_of("/?#", start);
    // Searching backwards from the end of the host part finds the last '@' there, so an '@' inside
    // the password is masked with it and one in the path or query is ignored.
    const auto at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at == std::string::npos || at < start)
        return url;
    const auto colon = url.find(':', start);
    // A first colon after the '@' introduces a port, not a password.
    if (colon == std::string::npos || colon > at || colon + 1 == at)
        return url;
    return url.substr(0, colon + 1) + kMaskedValue + url.substr(at);
}

}  // namespace platform

#include <random>

namespace platform {

namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
    v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
}

bool IsListSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// SipHash-2-4: two rounds for each 8-byte word, four at the end. Words are put together byte by
// byte, lowest first, so the result doesn't depend on the machine's byte order. Any change here
// changes the tokens made from a given key.
uint64_t sipHash24(const std::array<uint64_t, 2>& key, std::string_view data)
{
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    const std::size_t n = data.size();
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(data[k])); };
    for (; i + 8 <= n; i += 8) {
        uint64_t m = 0;
        for (int b = 0; b < 8; ++b)
            m |= byte(i + static_cast<std::size_t>(b)) << (8 * b);
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    // The final word holds the 0 to 7 bytes left over, with the length's low byte on top. It is
    // mixed in even when nothing is left over, and the length keeps "a" apart from "a" followed by
    // a zero byte.
    uint64_t last = static_cast<uint64_t>(n & 0xFF) << 56;
    for (int b = 0; i + static_cast<std::size_t>(b) < n; ++b)
        last |= byte(i + static_cast<std::size_t>(b)) << (8 * b);
    v3 ^= last;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    for (int r = 0; r < 4; ++r)
        SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

// Draws a fresh random key, so tokens of two such redactors can't be compared; pass a key to get
// the same tokens again.
TRedactor::TRedactor()
{
    std::random_device rd;
    for (auto& k : key_)
        k = (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

TRedactor::TRedactor(const std::array<uint64_t, 2>& key) : key_(key) {}

// Indexes kPersonalKinds without a range check, so kind must be below kPersonalKindCount;
// redactInto checks that first.
std::string TRedactor::token(TPersonalKind kind, std::string_view value) const
{
    const std::string_view tag = kPersonalKinds[kind].tag;
    // Text that already has the form of this kind's token (tag, '-', eight lower-case hex digits)
    // is returned as it is, so redacting twice gives the same result as once.
    if (value.size() == tag.size() + 9 && value.substr(0, tag.size()) == tag && value[tag.size()] == '-' &&
        std::all_of(value.begin() + std::ptrdiff_t(tag.size()) + 1, value.end(),
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::string(value);
    // The kind is part of the hashed text, so that a serial and a user name
    // that happen to be equal are not shown as the same thing.
    std::string data(1, static_cast<char>(kind));
    data += value;
    char hex[9];
    // Only the low 32 bits are shown, so two different values can, rarely, share a token.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(sipHash24(key_, data) & 0xFFFFFFFFu));
    return std::string(kPersonalKinds[kind].tag) + "-" + hex;
}

std::string TRedactor::redact(TPersonalKind kind, const std::string& value) const
{
    return redactInto(kind, value, nullptr);
}

void TRedactor::pieces(TPersonalKind kind, const std::string& value,
                       std::vector<std::pair<std::string, std::string>>& out) const
{
    redactInto(kind, value, &out);
}

// Returns the redacted text and, when pieces is not null, also appends each replaced piece with
// its token. Both uses thus cut a value in the same way.
std::string TRedactor::redactInto(TPersonalKind kind, const std::string& value,
                                  std::vector<std::pair<std::string, std::string>>* pieces) const
{
    auto hidden = [&](std::string_view piece) {
        std::string t = token(kind, piece);
        if (pieces && t != piece)
            pieces->emplace_back(std::string(piece), t);
        return t;
    };
    // Must come before the switch, which uses kind as an index.
    if (kind == pkNone || kind >= kPersonalKindCount || value.empty())
        return value;
    switch (kPersonalKinds[kind].shape) {
    case rsWhole: {
        // Blanks around the value are no part of it: " ABC " and "ABC" are
        // the same serial.
        const auto b = value.find_first_not_of(" \t\r\n");
        if (b == std::string::npos)
            return value;
        const auto e = value.find_last_not_of(" \t\r\n");
        return hidden(std::string_view(value).substr(b, e - b + 1));
    }
    case rsUri: {
        const auto scheme = value.find("://");
        const auto colon = value.find(':');
        if (scheme != std::string::npos)
            return value.substr(0, scheme + 3) + hidden(std::string_view(value).substr(scheme + 3));
        if (colon != std::string::npos && colon > 0)
            return value.substr(0, colon + 1) + hidden(std::string_view(value).substr(colon + 1));
        return hidden(value);
    }
    case rsAddressList: {
        std::string out;
        std::size_t i = 0;
        while (i < value.size()) {
            if (IsListSeparator(value[i])) {
                out += value[i++];
                continue;
            }
            std::size_t end = i;
            while (end < value.size() && !IsListSeparator(value[end]))
                ++end;
            std::string_view item(value.data() + i, end - i);
            std::string_view prefix;
            if (const auto slash = item.find('/'); slash != std::string_view::npos) {
                prefix = item.substr(slash);
                item = item.substr(0, slash);
            }
            // An endpoint keeps its port: "[fe80::1]:22", "10.0.0.5:443".
            std::string_view open, port;
            // With brackets, port starts at the ']' itself, so "[fe80::1%eth0]:22" splits into
            // "[", "fe80::1%eth0" and "]:22", and the scope is cut off next.
            if (!item.empty() && item.front() == '[') {
                if (const auto close = item.find(']'); close != std::string_view::npos) {
                    open = item.substr(0, 1);
                    port = item.substr(close);
                    item = item.substr(1, close - 1);
                }
            } else if (const auto colon = item.find(':');
                       kind == pkIpAddress && colon != std::string_view::npos && item.find(':', colon + 1) == std::string_view::npos) {
                port = item.substr(colon);
                item = item.substr(0, colon);
            }
            // An interface scope ("fe80::1%eth0") is no part of the address.
            std::string_view scope;
            if (const auto pct = item.find('%'); pct != std::string_view::npos) {
                scope = item.substr(pct);
                item = item.substr(0, pct);
            }
            out += open;
            // Loopback and unspecified addresses are the same on every machine.
            const bool everyMachine = kind == pkIpAddress && (item.rfind("127.", 0) == 0 || item == "::1" ||
                                                              item == "0.0.0.0" || item == "::" || item == "*");
            out += everyMachine ? std::string(item) : hidden(item);
            out += scope;
            out += port;
            out += prefix;
            i = end;
        }
        return out;
    }
    }
    return value;
}

}  // namespace platform
