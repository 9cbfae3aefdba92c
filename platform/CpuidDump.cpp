/*
 * Turns the text of a CPUID dump into a map from processor to its register values, answers queries
 * from it and writes it back as text. Reading goes line by line: a header sets the current
 * processor, and each complete register line after it is stored through add under that number.
 * Both maps are sorted, so output and processor lists come out in ascending order whatever the
 * input order.
 */
#include "platform/CpuidDump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/RawText.h"
#include "platform/TextNumbers.h"

namespace platform {

namespace {

// Moves pos past what it consumed, even when it fails, so callers drop the line instead of
// retrying from the same place.
bool parseHex(const std::string& s, std::size_t& pos, uint32_t& out)
{
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
        ++pos;
    if (pos + 2 > s.size() || s[pos] != '0' || (s[pos + 1] != 'x' && s[pos + 1] != 'X'))
        return false;
    pos += 2;
    uint64_t v = 0;
    std::size_t digits = 0;
    // Sixteen hex digits just fill 64 bits, so v cannot wrap before the 32-bit range check below.
    for (int d; pos < s.size() && digits < 16 && (d = hexDigit(s[pos])) >= 0; ++pos, ++digits)
        v = v * 16 + static_cast<uint64_t>(d);
    if (digits == 0 || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool parseRegister(const std::string& s, std::size_t& pos, const char* name, uint32_t& out)
{
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
    const std::size_t length = std::strlen(name);
    if (s.compare(pos, length, name) != 0 || pos + length >= s.size() || s[pos + length] != '=')
        return false;
    pos += length + 1;
    return parseHex(s, pos, out);
}

}  // namespace

CpuidDump CpuidDump::parse(const std::string& text)
{
    CpuidDump dump;
    int cpu = 0;
    for (const auto& line : splitLines(text)) {
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos)
            continue;
        if (line.compare(p, 3, "CPU") == 0) {
            p += 3;
            while (p < line.size() && line[p] == ' ')
                ++p;
            if (p < line.size() && line[p] == ':') {
                cpu = 0;
                continue;
            }
            // strtol stops at the first non-digit, which must be the colon: "CPU 12:" gives 12. An
            // overlong number comes back as LONG_MAX and fails the upper bound.
            char* end = nullptr;
            const long n = std::strtol(line.c_str() + p, &end, 10);
            if (end != line.c_str() + p && *end == ':' && n >= 0 && n < 1 << 20)
                cpu = static_cast<int>(n);
            continue;
        }
        uint32_t leaf = 0, sub = 0;
        if (!parseHex(line, p, leaf))
            continue;
        while (p < line.size() && line[p] == ' ')
            ++p;
        // The subleaf is optional: in "0x00000001: eax=..." p already stands on the colon, so sub
        // stays 0.
        if (p < line.size() && line[p] == '0') {
            if (!parseHex(line, p, sub))
                continue;
        }
        if (p >= line.size() || line[p] != ':')
            continue;
        ++p;
        CpuidRegs r;
        // The registers must appear in this order, and a line lacking one stores nothing.
        if (parseRegister(line, p, "eax", r.eax) && parseRegister(line, p, "ebx", r.ebx) &&
            parseRegister(line, p, "ecx", r.ecx) && parseRegister(line, p, "edx", r.edx))
            dump.add(cpu, leaf, sub, r);
    }
    return dump;
}

void CpuidDump::add(int cpu, uint32_t leaf, uint32_t subleaf, const CpuidRegs& regs)
{
    // Creates the processor's entry on first use; a repeated leaf and subleaf replaces the earlier
    // values.
    cpus_[cpu][{leaf, subleaf}] = regs;
}

std::string CpuidDump::format() const
{
    std::string out;
    char buf[128];
    for (const auto& [cpu, leaves] : cpus_) {
        out += "CPU " + std::to_string(cpu) + ":\n";
        for (const auto& [key, r] : leaves) {
            // The longest line, with an eight-digit subleaf, is 86 characters, well within buf.
            std::snprintf(buf, sizeof buf, "   0x%08x 0x%02x: eax=0x%08x ebx=0x%08x ecx=0x%08x edx=0x%08x\n",
                          key.first, key.second, r.eax, r.ebx, r.ecx, r.edx);
            out += buf;
        }
    }
    return out;
}

std::vector<int> CpuidDump::processors() const
{
    std::vector<int> ids;
    for (const auto& entry : cpus_)
        ids.push_back(entry.first);
    return ids;
}

// False means only that the processor is unknown, and out is then untouched; a leaf that was not
// recorded still succeeds, with zeros.
bool CpuidDump::lookup(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out) const
{
    const auto c = cpus_.find(cpu);
    if (c == cpus_.end())
        return false;
    const Leaves& leaves = c->second;
    out = {};
    if (const auto it = leaves.find({leaf, subleaf}); it != leaves.end()) {
        out = it->second;
        return true;
    }
    // A leaf with more than one recorded subleaf uses the subleaf; one recorded
    // only at 0 ignores it.
    const auto first = leaves.lower_bound({leaf, 0});
    if (first != leaves.end() && first->first.first == leaf) {
        auto next = std::next(first);
        // With leaf 4 recorded at 0 to 3, asking for subleaf 9 leaves the zeros; with leaf 1
        // recorded only at 0, asking for subleaf 9 gives the values of 0.
        const bool usesSubleaf = first->first.second != 0 ||
                                 (next != leaves.end() && next->first.first == leaf);
        if (!usesSubleaf)
            out = first->second;
    }
    return true;
}

}  // namespace platform
