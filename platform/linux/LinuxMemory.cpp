/*
 * Derives memory figures from /proc and sysfs text together with two values that come from system
 * calls, the page size and the highest user address. Those two are stored in raw_ on a live system
 * and taken from there in replay, so the rest of the code need not know the difference.
 * systemInfo() combines them into the address range, and memoryStatus() builds its virtual memory
 * figures on that. A query returns nullopt when a figure it depends on is missing; lesser fields
 * count as 0.
 */
#include "platform/linux/LinuxMemory.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/RawText.h"

namespace platform::linuxhost {

namespace {

// Base 0 lets the prefix decide: "4096" and "0x1000" both give 4096. Text left over after the
// number, as in "4096 kB", makes the whole value invalid.
std::optional<uint64_t> toNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (!end || *end != '\0')
        return std::nullopt;
    return v;
}

// Counts an absent key as 0, so callers that must tell absent from zero check count() first.
uint64_t get(const std::map<std::string, uint64_t>& m, const char* key)
{
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

}  // namespace

std::map<std::string, uint64_t> parseMeminfo(const std::string& text)
{
    std::map<std::string, uint64_t> values;
    for (const auto& line : splitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        std::size_t i = colon + 1;
        while (i < line.size() && line[i] == ' ')
            ++i;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(line.c_str() + i, &end, 10);
        // No digits after the colon, as in "Name: bash" from /proc/self/status; such lines are
        // left out instead of being stored as 0.
        if (end == line.c_str() + i)
            continue;
        std::string unit = trimRight(std::string(end));
        unit.erase(0, unit.find_first_not_of(" \t"));
        // "MemTotal: 16384 kB" is stored as 16777216, while a plain count such as
        // "HugePages_Total: 4" stays 4.
        values[key] = unit == "kB" ? v * 1024 : v;
    }
    return values;
}

uint64_t userAddressMaxOf(const std::string& arch)
{
    // x86-64 hands out 47-bit addresses below one guard page unless a caller
    // asks for more; arm64 and others use their configured window.
    if (arch == "x86_64")
        return 0x00007FFFFFFFEFFFull;
    if (arch == "aarch64" || arch == "arm64")
        return 0x0000FFFFFFFFFFFFull;
    if (arch == "riscv64")
        return 0x0000003FFFFFFFFFull;
    if (arch == "ppc64le" || arch == "ppc64")
        return 0x00003FFFFFFFFFFFull;
    if (arch == "s390x")
        return 0x000003FFFFFFFFFFull;
    // Matches i386 to i686; the limit is the end of the usual 3 GiB user part of a 32-bit address
    // space.
    if (arch.size() == 4 && arch[0] == 'i' && arch.compare(2, 2, "86") == 0)
        return 0xBFFFFFFFull;
    return 0;
}

std::optional<uint64_t> LinuxMemory::pageSize()
{
    if (ctx_.replay) {
        const auto v = raw_.get("page_size");
        return v ? toNumber(*v) : std::nullopt;
    }
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size <= 0)
        return std::nullopt;
    raw_.put("page_size", std::to_string(size));
    return static_cast<uint64_t>(size);
}

std::optional<uint64_t> LinuxMemory::userAddressMax()
{
    if (ctx_.replay) {
        const auto v = raw_.get("user_address_max");
        return v ? toNumber(*v) : std::nullopt;
    }
    struct utsname u {};
    if (::uname(&u) != 0)
        return std::nullopt;
    const uint64_t max = userAddressMaxOf(u.machine);
    // An unknown architecture yields no value rather than 0, which makes systemInfo() fail as a
    // whole.
    if (max == 0)
        return std::nullopt;
    raw_.put("user_address_max", std::to_string(max));
    return max;
}

std::optional<PerformanceInformation> LinuxMemory::performanceInformation()
{
    const auto text = ctx_.files.read("/proc/meminfo", 1 << 16);
    const auto page = pageSize();
    if (!text || !page || *page == 0)
        return std::nullopt;
    const auto m = parseMeminfo(*text);
    // Checked explicitly because get() would turn a missing limit into a believable 0.
    if (!m.count("CommitLimit"))
        return std::nullopt;
    PerformanceInformation p;
    p.pageSize = *page;
    // The counts here are in pages: 8 GiB of commit limit with 4096-byte pages gives 2097152. The
    // zero page size was ruled out above.
    p.commitLimit = get(m, "CommitLimit") / *page;
    p.commitTotal = get(m, "Committed_AS") / *page;
    p.systemCache = (get(m, "Cached") + get(m, "Buffers")) / *page;
    // The closest equivalents of the paged and non-paged pools.
    p.kernelPaged = get(m, "SReclaimable") / *page;
    p.kernelNonPaged =
        (get(m, "SUnreclaim") + get(m, "KernelStack") + get(m, "PageTables") + get(m, "Percpu")) / *page;
    return p;
}

std::optional<MemoryStatus> LinuxMemory::memoryStatus()
{
    const auto text = ctx_.files.read("/proc/meminfo", 1 << 16);
    if (!text)
        return std::nullopt;
    const auto m = parseMeminfo(*text);
    if (!m.count("MemTotal"))
        return std::nullopt;
    MemoryStatus s;
    s.totalPhys = get(m, "MemTotal");
    // MemAvailable exists since 3.14; before it only the free memory is
    // sure to be available (procps' free says the same).
    s.availPhys = m.count("MemAvailable") ? get(m, "MemAvailable") : get(m, "MemFree");
    // Keeps the unsigned subtraction below from wrapping around if the available figure exceeds
    // the total.
    s.availPhys = std::min(s.availPhys, s.totalPhys);
    // Share of memory in use, rounded to the nearest percent: 16 GiB in total with 4 GiB available
    // gives 75.
    if (s.totalPhys > 0)
        s.memoryLoad = static_cast<uint32_t>(
            std::lround(static_cast<double>(s.totalPhys - s.availPhys) * 100.0 / static_cast<double>(s.totalPhys)));
    s.totalPageFile = s.totalPhys + get(m, "SwapTotal");
    s.availPageFile = std::min(s.totalPageFile, s.availPhys + get(m, "SwapFree"));
    if (const auto info = systemInfo(); info && info->maxAppAddress > info->minAppAddress) {
        // Both ends are inclusive, hence the + 1. On x86-64 with a lowest address of 0x10000 this
        // is 0x7FFFFFFFF000 - 0x10000 = 0x7FFFFFFEF000.
        s.totalVirtual = info->maxAppAddress + 1 - info->minAppAddress;
        uint64_t used = 0;
        // The status file has the same "Key: value kB" form, so the meminfo parser serves for
        // VmSize; if it cannot be read, used stays 0.
        if (const auto status = ctx_.files.read("/proc/self/status", 1 << 16))
            used = get(parseMeminfo(*status), "VmSize");
        s.availVirtual = used < s.totalVirtual ? s.totalVirtual - used : 0;
    }
    return s;
}

std::optional<uint64_t> LinuxMemory::onlineMemoryBytes()
{
    // /sys/devices/system/memory: block_size_bytes in hex, and a memoryN
    // folder per block whose state says "online" or "offline".
    const std::string dir = "/sys/devices/system/memory";
    const auto sizeText = ctx_.files.read(dir + "/block_size_bytes", 64);
    const auto entries = ctx_.files.list(dir);
    if (!sizeText || !entries)
        return std::nullopt;
    char* end = nullptr;
    const std::string hex = trimRight(firstLine(*sizeText));
    // The kernel prints the size in hex without a 0x prefix, so base 16 must be given: "8000000"
    // is 134217728 bytes, or 128 MiB. toNumber() would take it as decimal.
    const unsigned long long blockSize = std::strtoull(hex.c_str(), &end, 16);
    if (hex.empty() || !end || *end != '\0' || blockSize == 0)
        return std::nullopt;
    uint64_t online = 0;
    for (const DirEntry& e : *entries) {
        // Accepts only "memory" followed by digits, such as "memory12"; other entries in the
        // folder are not blocks.
        if (e.name.rfind("memory", 0) != 0 || e.name.size() == 6 ||
            e.name.find_first_not_of("0123456789", 6) != std::string::npos)
            continue;
        const auto state = ctx_.files.read(dir + "/" + e.name + "/state", 64);
        if (state && trimRight(firstLine(*state)) == "online")
            ++online;
    }
    // No online block means the state files told nothing, so nullopt is returned instead of 0. The
    // division tests for overflow before the multiplication; 64 blocks of 128 MiB give 8 GiB.
    if (online == 0 || online > UINT64_MAX / blockSize)
        return std::nullopt;
    return online * blockSize;
}

std::optional<SystemMemoryInfo> LinuxMemory::systemInfo()
{
    const auto page = pageSize();
    const auto max = userAddressMax();
    if (!page || !max)
        return std::nullopt;
    SystemMemoryInfo info;
    info.pageSize = static_cast<uint32_t>(*page);
    // mmap never hands out addresses below mmap_min_addr, nor the zero page.
    uint64_t min = *page;
    // The larger bound wins: a setting of 65536 with 4096-byte pages gives 65536, a setting of 0
    // gives 4096. An unreadable or malformed setting also leaves one page.
    if (const auto text = ctx_.files.read("/proc/sys/vm/mmap_min_addr", 64))
        if (const auto v = toNumber(trimRight(firstLine(*text))))
            min = std::max(min, *v);
    info.minAppAddress = min;
    info.maxAppAddress = *max;
    // mmap places mappings on page boundaries, so the granularity equals the page size.
    info.allocationGranularity = static_cast<uint32_t>(*page);
    return info;
}

}  // namespace platform::linuxhost
