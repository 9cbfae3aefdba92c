#include "platform/linux/LinuxCpu.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VINTREL_HAVE_CPUID 1
#endif

namespace platform::linuxhost {

std::vector<int> parseCpuList(const std::string& text)
{
    std::vector<int> cpus;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const long a = std::strtol(p, &end, 10);
        if (end == p)
            break;
        long b = a;
        p = end;
        if (*p == '-') {
            ++p;
            b = std::strtol(p, &end, 10);
            if (end == p)
                break;
            p = end;
        }
        if (a < 0 || b < a || b > 65535)
            break;
        for (long i = a; i <= b; ++i)
            cpus.push_back(static_cast<int>(i));
        while (*p == ',' || *p == '\n' || *p == ' ')
            ++p;
    }
    return cpus;
}

namespace {

#ifdef VINTREL_HAVE_CPUID
// Runs the instruction on `cpu` by moving only the calling thread there for
// the moment of the call; the monitor threads keep their own affinity.
bool pinnedCpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out)
{
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return false;
    cpu_set_t previous;
    CPU_ZERO(&previous);
    const pthread_t self = pthread_self();
    if (pthread_getaffinity_np(self, sizeof previous, &previous) != 0)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (pthread_setaffinity_np(self, sizeof one, &one) != 0)
        return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    pthread_setaffinity_np(self, sizeof previous, &previous);
    out = {a, b, c, d};
    return true;
}
#endif

}  // namespace

LinuxCpu::LinuxCpu(FileReader& files, bool replay, Recorder* recorder) : files_(files), replay_(replay)
{
    if (replay_) {
        if (const auto text = files_.read("/raw/cpuid.txt"))
            dump_ = CpuidDump::parse(*text);
    } else if (recorder && hasCpuid()) {
        recorder->raw("cpuid.txt", dumpAll().format());
    }
}

bool LinuxCpu::hasCpuid()
{
    if (replay_)
        return !dump_.empty();
#ifdef VINTREL_HAVE_CPUID
    return true;
#else
    return false;
#endif
}

std::vector<int> LinuxCpu::logicalProcessors()
{
    if (replay_) {
        if (!dump_.empty())
            return dump_.processors();
        if (const auto online = files_.read("/sys/devices/system/cpu/online"))
            return parseCpuList(*online);
        return {};
    }
    std::vector<int> online;
    if (const auto text = files_.read("/sys/devices/system/cpu/online"))
        online = parseCpuList(*text);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return online;
    std::vector<int> result;
    if (online.empty()) {
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                result.push_back(i);
        return result;
    }
    for (int cpu : online)
        if (cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed))
            result.push_back(cpu);
    return result;
}

bool LinuxCpu::cpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out)
{
    if (replay_)
        return dump_.lookup(cpu, leaf, subleaf, out);
#ifdef VINTREL_HAVE_CPUID
    return pinnedCpuid(cpu, leaf, subleaf, out);
#else
    return false;
#endif
}

CpuidDump LinuxCpu::dumpAll()
{
    CpuidDump dump;
    for (int cpu : logicalProcessors()) {
        CpuidRegs r;
        auto get = [&](uint32_t leaf, uint32_t sub) {
            if (!cpuid(cpu, leaf, sub, r))
                return false;
            dump.add(cpu, leaf, sub, r);
            return true;
        };
        // Subleaf loops stop at the leaf's own terminator, and never run away.
        auto range = [&](uint32_t first) {
            if (!cpuid(cpu, first, 0, r))
                return;
            const uint32_t max = std::min(r.eax, first + 0xFFu);
            if (max < first)
                return;
            for (uint32_t leaf = first; leaf <= max; ++leaf) {
                switch (leaf) {
                case 0x4:
                case 0x8000001D:
                    for (uint32_t s = 0; s < 64 && get(leaf, s) && (r.eax & 0x1F) != 0; ++s) {}
                    break;
                case 0xB:
                case 0x1F:
                case 0x80000026:
                    for (uint32_t s = 0; s < 64 && get(leaf, s) && ((r.ecx >> 8) & 0xFF) != 0; ++s) {}
                    break;
                case 0x7:
                case 0x14:
                case 0x17:
                case 0x18:
                case 0x1D:
                case 0x20:
                case 0x23: {
                    if (!get(leaf, 0))
                        break;
                    const uint32_t subs = std::min<uint32_t>(r.eax, 63);
                    for (uint32_t s = 1; s <= subs; ++s)
                        get(leaf, s);
                    break;
                }
                case 0xD:
                case 0x10:
                case 0x12:
                    for (uint32_t s = 0; s < 64; ++s)
                        get(leaf, s);
                    break;
                case 0xF:
                case 0x80000020:
                    for (uint32_t s = 0; s < 4; ++s)
                        get(leaf, s);
                    break;
                default:
                    get(leaf, 0);
                }
            }
        };
        range(0x00000000);
        if (cpuid(cpu, 1, 0, r) && (r.ecx & (1u << 31)))
            range(0x40000000);
        range(0x80000000);
        CpuidRegs vendor;
        if (cpuid(cpu, 0, 0, vendor) && vendor.ebx == 0x746e6543)  // "Cent" (Centaur, Zhaoxin)
            range(0xC0000000);
    }
    return dump;
}

}  // namespace platform::linuxhost
