/*
 * Answers questions about the processor, its clocks and sensors, and the machine's power and load,
 * from /proc and /sys texts, the CPUID instruction and the system clocks. The free parsers turn
 * text into values without touching the machine, so a live system and a recording go through the
 * same code. The class picks the source by ctx_.replay: while recording, its constructor saves a
 * CPUID dump and two processor-time samples, and replay answers from those. Some calls depend on
 * earlier ones: in replay counterFrequency loads the rate timeStampCounter uses, and tickCountMs
 * moves the replayed processor times on; readTemperature accepts the ids temperatureSensors gave
 * out. mutex_ guards the replay clock and the frequency and sensor caches, cpuidLock_ the held
 * CPUID answers, relationsLock_ the prefetched topology.
 */
#include "platform/linux/LinuxCpu.h"

#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/RawText.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Set for x86 builds alone. Elsewhere a live hasCpuid is false, live cpuid calls fail and
// counterFrequency gives 0, while a replayed x86 dump can still be looked up.
#define VINTREL_HAVE_CPUID 1
#endif

namespace platform::linuxhost {

namespace {

constexpr const char* kCpuDir = "/sys/devices/system/cpu";
// How far apart the two processor-time samples of a recording are taken.
constexpr unsigned kRecordSampleMs = 500;
// Replay's virtual counter advances this much per read, so that a measurement
// always takes the same number of reads.
constexpr uint64_t kReplayCounterStepNs = 250;

// Accepts a number only if it fills the whole trimmed text, so "12 kB" fails. Base 0 lets the
// prefix choose: "0x10" gives 16 and "010" gives 8. On failure `out` keeps its value, and callers
// rely on that for their defaults.
bool toLong(const std::string& s, long long& out)
{
    const std::string t = trimBoth(s);
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE)
        return false;
    out = v;
    return true;
}

// A missing file and a first line that is not wholly a number both give nothing, so callers cannot
// tell them apart and need one fallback for both.
std::optional<long long> readNumber(FileReader& files, const std::string& path)
{
    const auto text = files.read(path, 4096);
    long long v = 0;
    if (!text || !toLong(firstLine(*text), v))
        return std::nullopt;
    return v;
}

// Unlike an empty file, which gives an empty string, a file that cannot be read gives nothing.
std::optional<std::string> readLine(FileReader& files, const std::string& path)
{
    const auto text = files.read(path, 4096);
    if (!text)
        return std::nullopt;
    return trimRight(firstLine(*text));
}

// A clock that cannot be read gives 0; counterFrequency uses this to find out whether the raw
// clock works at all.
uint64_t monotonicNs(clockid_t clock)
{
    struct timespec ts {};
    if (::clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

#ifdef VINTREL_HAVE_CPUID
// Runs the instruction on `cpu` by moving only the calling thread there for
// the moment of the call; the monitor threads keep their own affinity.
bool pinnedCpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // A negative number means "wherever the thread runs now", which needs no change of affinity.
    if (cpu < 0) {
        __cpuid_count(leaf, subleaf, a, b, c, d);
        out = {a, b, c, d};
        return true;
    }
    // CPU_SET has room for CPU_SETSIZE processors, so higher numbers are refused before the mask
    // is built.
    if (cpu >= CPU_SETSIZE)
        return false;
    cpu_set_t previous;
    CPU_ZERO(&previous);
    const pthread_t self = pthread_self();
    // The old mask must be known before the thread is moved, or it could not be put back; without
    // it the question fails and `out` stays as it was.
    if (pthread_getaffinity_np(self, sizeof previous, &previous) != 0)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (pthread_setaffinity_np(self, sizeof one, &one) != 0)
        return false;
    // Once the affinity call has succeeded the thread runs on the wanted processor, so the
    // instruction has to stand between this call and the one that restores the old mask.
    __cpuid_count(leaf, subleaf, a, b, c, d);
    pthread_setaffinity_np(self, sizeof previous, &previous);
    out = {a, b, c, d};
    return true;
}
#endif

}  // namespace

// Reads the kernel's list form: "0-3,8" gives 0, 1, 2, 3, 8. Parsing stops at the first malformed
// piece and keeps what came before, so "0-3,x" still gives four processors. Order and duplicates
// stay as in the text.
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
        // Checked before the range is expanded, so that a line such as "0-4000000000" cannot fill
        // the memory. A reversed range like "3-1" ends the parsing too.
        if (a < 0 || b < a || b > 65535)
            break;
        for (long i = a; i <= b; ++i)
            cpus.push_back(static_cast<int>(i));
        while (*p == ',' || *p == '\n' || *p == ' ')
            ++p;
    }
    return cpus;
}

// Turns a hexadecimal mask into processor numbers in ascending order: "00000001,00000003" gives 0,
// 1 and 32. Unlike parseCpuList, one bad word empties the whole result, which sends readRelations
// on to the list file.
std::vector<int> parseCpuMask(const std::string& text)
{
    // Comma-separated 32-bit words, the most significant first.
    std::vector<uint32_t> words;
    std::string cur;
    // The added comma closes the last word, so that no separate step is needed after the loop.
    // Empty text becomes a lone comma and fails as an empty word.
    for (char c : trimBoth(text) + ",") {
        if (c == ',') {
            // Eight hexadecimal digits fill 32 bits; a longer word would not fit the uint32_t it
            // is stored in.
            if (cur.empty() || cur.size() > 8)
                return {};
            char* end = nullptr;
            words.push_back(static_cast<uint32_t>(std::strtoul(cur.c_str(), &end, 16)));
            if (*end != '\0')
                return {};
            cur.clear();
        } else {
            cur += c;
        }
    }
    // 2048 words of 32 bits cover processors 0 to 65535, the same limit parseCpuList sets.
    if (words.size() > 2048)
        return {};
    std::vector<int> cpus;
    for (std::size_t w = 0; w < words.size(); ++w) {
        // The lowest processors are in the last word, so word w counts from the end: in a two-word
        // mask, bit 0 of the first word is processor 32.
        const uint32_t bits = words[words.size() - 1 - w];
        for (int b = 0; b < 32; ++b)
            if (bits & (1u << b))
                cpus.push_back(static_cast<int>(w * 32 + b));
    }
    return cpus;
}

namespace {

// The blocks of /proc/cpuinfo as key/value maps, keyed by "processor".
std::map<int, std::map<std::string, std::string>> cpuInfoBlocks(const std::string& text)
{
    std::map<int, std::map<std::string, std::string>> blocks;
    std::map<std::string, std::string> cur;
    // Stores the finished block under its processor number. A block without a usable "processor"
    // line is dropped, and a repeated number replaces the earlier block. The map is cleared either
    // way, so no key leaks into the next block.
    auto flush = [&] {
        long long n = 0;
        if (const auto it = cur.find("processor"); it != cur.end() && toLong(it->second, n) && n >= 0 &&
                                                   n < 1000000)
            blocks[static_cast<int>(n)] = cur;
        cur.clear();
    };
    for (const auto& line : splitLines(text)) {
        if (trimBoth(line).empty()) {
            flush();
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        cur[trimBoth(line.substr(0, colon))] = trimBoth(line.substr(colon + 1));
    }
    // The text may end without a blank line; without this call the last processor would then be
    // lost.
    flush();
    return blocks;
}

}  // namespace

// Gives one description for each numbered block. Missing texts stay empty and missing numbers
// become -1. `architecture` only chooses the prefix of the identifier, so an unknown one leaves
// the identifier unset and the other fields filled.
std::map<int, ProcessorDescription> parseCpuInfo(const std::string& text, const std::string& architecture)
{
    std::map<int, ProcessorDescription> out;
    for (const auto& block : cpuInfoBlocks(text)) {
        const int n = block.first;
        const auto& kv = block.second;
        ProcessorDescription d;
        auto get = [&](const char* key) {
            const auto it = kv.find(key);
            return it == kv.end() ? std::string() : it->second;
        };
        auto number = [&](const char* key) {
            long long v = 0;
            // The upper bound keeps the narrowing to int in range; -1 marks a value as absent for
            // the identifier check below.
            return toLong(get(key), v) && v >= 0 && v < 1000000 ? static_cast<int>(v) : -1;
        };
        d.vendorIdentifier = get("vendor_id");
        d.nameString = get("model name");
        d.family = number("cpu family");
        d.model = number("model");
        d.stepping = number("stepping");  // "unknown" on some processors
        d.updateRevisionText = get("microcode");
        // The generic identifier the way the system names the architecture.
        std::string prefix;
        // On x86_64 the vendors split two ways, and whatever is not AMD or Hygon takes the Intel
        // form. The 32-bit names i386 to i686 are matched by length, the leading "i" and the "86"
        // at position 2.
        if (architecture == "x86_64")
            prefix = d.vendorIdentifier == "AuthenticAMD" || d.vendorIdentifier == "HygonGenuine" ? "AMD64"
                                                                                                 : "Intel64";
        else if (architecture.size() == 4 && architecture[0] == 'i' && architecture.compare(2, 2, "86") == 0)
            prefix = "x86";
        // Built only when all three numbers are known, for example "AMD64 Family 25 Model 33
        // Stepping 2"; a stepping of "unknown" is -1 here and leaves the identifier as it was.
        if (!prefix.empty() && d.family >= 0 && d.model >= 0 && d.stepping >= 0)
            d.identifier = prefix + " Family " + std::to_string(d.family) + " Model " + std::to_string(d.model) +
                           " Stepping " + std::to_string(d.stepping);
        out[n] = d;
    }
    return out;
}

// Rounds to whole megahertz, so "3593.248" gives 3593. Processors without the line, or with a
// figure that is not positive or is out of range, get no entry rather than a zero.
std::map<int, uint32_t> parseCpuInfoMhz(const std::string& text)
{
    std::map<int, uint32_t> out;
    for (const auto& [n, kv] : cpuInfoBlocks(text)) {
        const auto it = kv.find("cpu MHz");
        if (it == kv.end())
            continue;
        char* end = nullptr;
        const double mhz = std::strtod(it->second.c_str(), &end);
        if (end != it->second.c_str() && mhz > 0 && mhz < 1e6)
            out[n] = static_cast<uint32_t>(std::lround(mhz));
    }
    return out;
}

// Fills `perCpu` from the numbered lines and `total` from the plain "cpu" line, in units of 100
// ns. Returns true once a single line was usable, so a caller that needs a certain processor has
// to look for it.
bool parseProcStat(const std::string& text, long userHz, std::map<int, ProcessorTimes>& perCpu, ProcessorTimes& total)
{
    // sysconf reports failure as -1, which would turn the scale negative; 100 ticks a second
    // stands in.
    if (userHz <= 0)
        userHz = 100;
    bool any = false;
    for (const auto& line : splitLines(text)) {
        if (line.compare(0, 3, "cpu") != 0)
            continue;
        std::size_t p = 3;
        // -1 stands for the total line, which has no number after "cpu". A digit resets it to 0
        // first, so that the decimal sum starts right.
        int cpu = -1;
        if (p < line.size() && line[p] >= '0' && line[p] <= '9') {
            cpu = 0;
            // The limit keeps the int from overflowing. Digits left over after it are not a space,
            // so the check that follows skips such a line.
            while (p < line.size() && line[p] >= '0' && line[p] <= '9' && cpu < 1000000)
                cpu = cpu * 10 + (line[p++] - '0');
        }
        if (p >= line.size() || line[p] != ' ')
            continue;
        // user nice system idle iowait irq softirq steal guest guest_nice
        unsigned long long v[10] = {};
        int fields = 0;
        const char* s = line.c_str() + p;
        while (fields < 10) {
            char* end = nullptr;
            const unsigned long long x = std::strtoull(s, &end, 10);
            if (end == s)
                break;
            v[fields++] = x;
            s = end;
        }
        // Idle time is the fourth field, so a shorter line cannot be used. Later fields that are
        // absent count as zero.
        if (fields < 4)
            continue;
        // Ticks to 100-ns units; the kernel time counts the idle time, as the
        // usage formula expects.
        const double scale = 1e7 / static_cast<double>(userHz);
        // Absurd counts saturate rather than overflow.
        auto units = [&](double ticks) {
            // Converting a double of 2^64 (about 1.845e19) or more to uint64_t is undefined, so
            // the limit lies a little below that.
            const double u = ticks * scale;
            return u >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(u);
        };
        ProcessorTimes t;
        const auto d = [&](int i) { return static_cast<double>(v[i]); };
        // Waiting for I/O counts as idle. With 800 idle and 100 iowait ticks at 100 Hz, one tick
        // is 100000 units and idle is 90000000.
        t.idle = units(d(3) + d(4));
        // The two guest fields are read but not added, because the kernel already counts them
        // within user and nice; adding them would count that time twice.
        t.user = units(d(0) + d(1));
        const uint64_t busy = units(d(2) + d(5) + d(6) + d(7));
        // Tested by subtraction, since the sum itself could wrap. With 50 system ticks at 100 Hz
        // and an idle of 90000000, kernel is 5000000 + 90000000 = 95000000, and kernel minus idle
        // gives the busy part back.
        t.kernel = busy > UINT64_MAX - t.idle ? UINT64_MAX : busy + t.idle;
        if (cpu < 0)
            total = t;
        else
            perCpu[cpu] = t;
        any = true;
    }
    return any;
}

// "32K" gives 32768 and a bare "512" gives 512 bytes. The suffixes are powers of 1024. 0 means
// unknown: empty text, a leading character that is not a digit, an unknown suffix or a product
// that does not fit.
uint64_t parseCacheSize(const std::string& text)
{
    const std::string t = trimBoth(text);
    if (t.empty() || t[0] < '0' || t[0] > '9')
        return 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(t.c_str(), &end, 10);
    uint64_t mult = 1;
    if (*end == 'K' || *end == 'k')
        mult = 1024;
    else if (*end == 'M' || *end == 'm')
        mult = 1024 * 1024;
    else if (*end == 'G' || *end == 'g')
        mult = 1024ull * 1024 * 1024;
    else if (*end != '\0')
        return 0;
    // Compared by division before multiplying, because the product would wrap silently.
    if (n > (~0ull) / mult)
        return 0;
    return n * mult;
}

// Reduces the supplies to one status: the line state from the mains and USB entries, the charge
// and remaining time from the sums over all system batteries. It reads no files, so an empty list
// is valid input and means a machine without a battery that runs from the mains.
PowerStatus powerStatusFromSupplies(const std::vector<std::map<std::string, std::string>>& supplies)
{
    PowerStatus ps;
    auto get = [](const std::map<std::string, std::string>& m, const char* key) {
        const auto it = m.find(std::string("POWER_SUPPLY_") + key);
        return it == m.end() ? std::string() : it->second;
    };
    auto num = [&](const std::map<std::string, std::string>& m, const char* key, long long& out) {
        return toLong(get(m, key), out);
    };
    bool anyMains = false, mainsOnline = false;
    bool anyBattery = false, charging = false, discharging = false;
    long long energyNow = 0, energyFull = 0, powerNow = 0, capacitySum = 0;
    int capacities = 0;
    bool energyKnown = true, powerKnown = true;
    for (const auto& s : supplies) {
        const std::string type = get(s, "TYPE");
        // Batteries of mice and keyboards are not the system's.
        if (get(s, "SCOPE") == "Device")
            continue;
        long long online = 0;
        if (type == "Mains" || type == "USB" || type == "USB_C" || type == "USB_PD") {
            anyMains = true;
            if (num(s, "ONLINE", online) && online != 0)
                mainsOnline = true;
            continue;
        }
        if (type != "Battery")
            continue;
        // Starts at 1 because num leaves it alone when the key is missing: a battery that does not
        // report PRESENT counts as present.
        long long present = 1;
        if (num(s, "PRESENT", present) && present == 0)
            continue;
        anyBattery = true;
        const std::string status = get(s, "STATUS");
        if (status == "Charging")
            charging = true;
        else if (status == "Discharging")
            discharging = true;
        long long cap = 0;
        if (num(s, "CAPACITY", cap)) {
            // Clamped so that one battery with an odd reading cannot push the average out of 0 to
            // 100.
            capacitySum += std::clamp<long long>(cap, 0, 100);
            ++capacities;
        }
        long long now = 0, full = 0, power = 0;
        // Energy in µWh and power in µW, or charge in µAh and current in µA.
        const bool energy = num(s, "ENERGY_NOW", now) && num(s, "ENERGY_FULL", full);
        // Charge is tried only when the energy pair is incomplete. Both values of a pair are
        // needed, as the percentage divides one by the other.
        const bool charge = !energy && num(s, "CHARGE_NOW", now) && num(s, "CHARGE_FULL", full);
        if (energy || charge) {
            energyNow += now;
            energyFull += full;
        } else {
            // One battery without readings makes the sums incomplete, so the percentage then comes
            // from the averaged CAPACITY values and no remaining time is given.
            energyKnown = false;
        }
        // The rate must match the quantity, power with energy and current with charge, or the
        // division for the remaining time would mix units. The sign is dropped, so a negative
        // reading counts by its size.
        if ((energy && num(s, "POWER_NOW", power)) || (charge && num(s, "CURRENT_NOW", power)))
            powerNow += std::llabs(power);
        else
            powerKnown = false;
    }
    // Supplies that report ONLINE decide first. With batteries alone the line state is inferred: a
    // discharging battery means off the mains, while a full or idle one counts as on.
    if (anyMains)
        ps.acLine = mainsOnline ? 1 : 0;
    else if (anyBattery)
        ps.acLine = discharging ? 0 : 1;
    else
        ps.acLine = 1;  // a machine without any supply runs from the mains
    // Without a battery the percentage and the remaining time keep their defaults, and no other
    // flag is combined with this one.
    if (!anyBattery) {
        ps.batteryFlag = 128;
        return ps;
    }
    int percent = -1;
    // Half the divisor is added to round to the nearest percent: 455 of 1000 gives (45500 + 500) /
    // 1000 = 46. The clamp covers a battery that reports more than its full charge.
    if (energyKnown && energyFull > 0)
        percent = static_cast<int>(std::clamp<long long>((energyNow * 100 + energyFull / 2) / energyFull, 0, 100));
    else if (capacities > 0)
        percent = static_cast<int>(capacitySum / capacities);
    if (percent >= 0) {
        ps.batteryPercent = static_cast<uint8_t>(percent);
        // Above 66 percent gives 1, below 5 gives 4, from 5 to 32 gives 2, and 33 to 66 gives 0.
        // The test for 5 must come before the one for 33, which would also match.
        ps.batteryFlag = percent > 66 ? 1 : percent < 5 ? 4 : percent < 33 ? 2 : 0;
    } else {
        ps.batteryFlag = 0;
    }
    // Added as a bit to the level: charging at 70 percent gives 1 | 8 = 9.
    if (charging)
        ps.batteryFlag |= 8;
    // Hours become seconds: 50000000 µWh at 10000000 µW is 5 hours, or 18000. The check for a
    // positive rate also keeps the division from dividing by zero.
    if (discharging && energyKnown && powerKnown && powerNow > 0)
        ps.batterySeconds = energyNow * 3600 / powerNow;
    return ps;
}

// Continues the growth between two samples in a straight line: 0 intervals give the first, 1 the
// second, and from 100 and 140 an interval count of 2.5 gives 200. A counter that fell between the
// samples stays at its first value, and a negative count is taken as 0.
ProcessorTimes extendTimes(const ProcessorTimes& first, const ProcessorTimes& second, double intervals)
{
    auto one = [intervals](uint64_t p, uint64_t q) {
        const double d = q >= p ? static_cast<double>(q - p) : 0.0;
        return p + static_cast<uint64_t>(std::llround(d * std::max(intervals, 0.0)));
    };
    return {one(first.idle, second.idle), one(first.kernel, second.kernel), one(first.user, second.user)};
}

LinuxCpu::LinuxCpu(Context ctx)
    : ctx_(ctx), session_(ctx, "session.txt"), times_(ctx, "cpu_times.txt"), clock_(ctx, "clock.txt")
{
    // Recording does its work here, so construction then takes at least the sampling pause. The
    // cycle counter's rate is not saved here but at the end of a clock measurement.
    if (!ctx_.replay && ctx_.recorder) {
        if (hasCpuid())
            ctx_.recorder->raw("cpuid.txt", dumpAll().format());
        recordTimeSamples();
    }
}

const CpuidDump& LinuxCpu::dump()
{
    // Several threads may ask first, among them the prefetch job; call_once lets one parse while
    // the others wait. On a live machine the dump stays empty.
    std::call_once(dumpParsed_, [this] {
        if (ctx_.replay)
            if (const auto text = ctx_.files.read("/raw/cpuid.txt"))
                dump_ = CpuidDump::parse(*text);
    });
    return dump_;
}

// When replay has no recorded value the result is empty, and parseCpuInfo then leaves out the
// identifier.
std::string LinuxCpu::architecture()
{
    if (ctx_.replay)
        return session_.get("architecture").value_or("");
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

bool LinuxCpu::hasCpuid()
{
    if (ctx_.replay)
        return !dump().empty();
#ifdef VINTREL_HAVE_CPUID
    return true;
#else
    return false;
#endif
}

// Live, these are the online processors the calling thread may run on. The per-processor results
// of processorTimes and processorClocks follow this order.
std::vector<int> LinuxCpu::logicalProcessors()
{
    std::vector<int> online;
    if (const auto text = ctx_.files.read(std::string(kCpuDir) + "/online", 65536))
        online = parseCpuList(*text);
    // The affinity mask here belongs to the replaying machine and says nothing about the recorded
    // one, so it is not applied. The recorded online list wins, and the dump's processors stand in
    // when it is missing or empty.
    if (ctx_.replay)
        return !online.empty() || dump().empty() ? online : dump().processors();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // 0 means the calling thread, so a thread that beginClockMeasurement has pinned sees just its
    // one processor here.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return online;
    std::vector<int> result;
    // Without a readable online list the affinity mask alone has to name the processors.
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

// Holds are counted, so overlapping refreshes can share answers; the cache is emptied when the
// last one ends, and a release without a hold does nothing. The two locks are taken one after the
// other, not nested.
void LinuxCpu::holdResults(bool hold)
{
    {
        std::lock_guard lock(cpuidLock_);
        if (hold) {
            ++holds_;
        } else if (holds_ > 0 && --holds_ == 0) {
            heldCpuid_.clear();
        }
    }
    if (hold) {
        std::lock_guard lock(mutex_);
        // A new hold gives processors without a current-frequency file another chance, as a driver
        // may have appeared since.
        noCurFreq_.clear();
    }
}

// `out` is written only on success. Replay looks the answer up in the dump. Live, the instruction
// runs on the wanted processor, and while results are held both answers and failures are
// remembered.
bool LinuxCpu::cpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out)
{
    if (!ctx_.replay) {
        // Each question pins the thread to the processor and back; one
        // refresh asks the same questions from several components.
        std::unique_lock lock(cpuidLock_);
        if (holds_ > 0) {
            const auto key = std::make_tuple(cpu, leaf, subleaf);
            if (const auto it = heldCpuid_.find(key); it != heldCpuid_.end()) {
                if (it->second)
                    out = *it->second;
                return it->second.has_value();
            }
            // The lock is not kept while the thread is moved, so other askers need not wait for
            // it. Two threads may then put the same question at once, and the later one simply
            // stores its answer over the other's.
            lock.unlock();
            CpuidRegs regs;
#ifdef VINTREL_HAVE_CPUID
            const bool ok = pinnedCpuid(cpu, leaf, subleaf, regs);
#else
            const bool ok = false;
#endif
            lock.lock();
            // The last hold may have ended while the lock was open; storing now would leave an old
            // answer behind for the next hold to find.
            if (holds_ > 0)
                heldCpuid_[key] = ok ? std::optional<CpuidRegs>(regs) : std::nullopt;
            if (ok)
                out = regs;
            return ok;
        }
    }
    if (ctx_.replay) {
        // "Any processor" has no meaning for a recording, so the first one in the dump answers.
        if (cpu < 0) {
            const auto cpus = dump().processors();
            if (cpus.empty())
                return false;
            cpu = cpus.front();
        }
        return dump().lookup(cpu, leaf, subleaf, out);
    }
#ifdef VINTREL_HAVE_CPUID
    return pinnedCpuid(cpu, leaf, subleaf, out);
#else
    return false;
#endif
}

// Reads and parses the whole of /proc/cpuinfo for each call. A processor without a block there
// gives nothing.
std::optional<ProcessorDescription> LinuxCpu::processorDescription(int cpu)
{
    const auto text = ctx_.files.read("/proc/cpuinfo");
    if (!text)
        return std::nullopt;
    auto all = parseCpuInfo(*text, architecture());
    const auto it = all.find(cpu);
    if (it == all.end())
        return std::nullopt;
    ProcessorDescription d = it->second;
    // The per-processor attribute holds the revision where /proc/cpuinfo leaves it out.
    if (d.updateRevisionText.empty())
        if (const auto v = readLine(ctx_.files, std::string(kCpuDir) + "/cpu" + std::to_string(cpu) + "/microcode/version"))
            d.updateRevisionText = *v;
    return d;
}

// Uses the result prepared by prefetch when there is one to take. Otherwise it reads on the
// calling thread, after the lock has been released.
std::optional<std::vector<ProcessorRelation>> LinuxCpu::processorRelations()
{
    {
        std::lock_guard lock(relationsLock_);
        if (auto records = pendingRelations_.take())
            return std::move(*records);
    }
    return readRelations();
}

// The job uses this object through the captured pointer, so the object has to outlive it.
void LinuxCpu::prefetch()
{
    std::lock_guard lock(relationsLock_);
    // A recording's CPUID dump is parsed on the way (1-2 ms): its first
    // asker, the session detection at the engine's making, is on the
    // window's thread.
    pendingRelations_.start([this] {
        if (ctx_.replay)
            dump();
        return readRelations();
    });
}

// Collects three kinds of records, first caches, then cores, then packages. Gives nothing when no
// processor shows any topology, even if caches were found.
std::optional<std::vector<ProcessorRelation>> LinuxCpu::readRelations()
{
    const std::vector<int> cpus = logicalProcessors();
    if (cpus.empty())
        return std::nullopt;
    const std::set<int> known(cpus.begin(), cpus.end());
    // The kernel's lists can name processors that are offline or barred to this process; keeping
    // the known ones makes the records agree with logicalProcessors.
    auto restrict = [&](const std::vector<int>& list) {
        std::vector<int> out;
        for (int c : list)
            if (known.count(c))
                out.push_back(c);
        return out;
    };
    std::vector<ProcessorRelation> records;
    // A set, because siblings report the same list: processors 0 and 8 both say "0,8" and give one
    // core.
    std::set<std::vector<int>> cores;
    std::map<std::string, std::vector<int>> packages;  // id (or cpu list) -> processors
    std::set<std::pair<std::string, std::vector<int>>> caches;
    bool anyTopology = false;
    for (int cpu : cpus) {
        const std::string base = std::string(kCpuDir) + "/cpu" + std::to_string(cpu);
        const std::string topo = base + "/topology/";
        // The two files are the newer and the older name of the same list. A processor with
        // neither counts as a core of its own, but does not count as topology found.
        std::vector<int> core;
        if (auto t = ctx_.files.read(topo + "core_cpus_list", 65536))
            core = restrict(parseCpuList(*t));
        else if (auto t2 = ctx_.files.read(topo + "thread_siblings_list", 65536))
            core = restrict(parseCpuList(*t2));
        if (!core.empty())
            anyTopology = true;
        else
            core = {cpu};
        cores.insert(core);

        std::string packageKey;
        // A negative id is treated as absent. The processor list then serves as the key, with
        // another prefix so that it cannot collide with an id; with nothing to go by, processors
        // share the single package "id0".
        if (const auto id = readNumber(ctx_.files, topo + "physical_package_id"); id && *id >= 0) {
            packageKey = "id" + std::to_string(*id);
            anyTopology = true;
        } else if (auto t = ctx_.files.read(topo + "package_cpus_list", 65536)) {
            packageKey = "cpus" + trimRight(firstLine(*t));
        } else if (auto t2 = ctx_.files.read(topo + "core_siblings_list", 65536)) {
            packageKey = "cpus" + trimRight(firstLine(*t2));
        } else {
            packageKey = "id0";
        }
        packages[packageKey].push_back(cpu);

        const auto entries = ctx_.files.list(base + "/cache");
        if (!entries)
            continue;
        for (const auto& e : *entries) {
            if (e.name.compare(0, 5, "index") != 0)
                continue;
            const std::string dir = base + "/cache/" + e.name + "/";
            // The mask is what the kernel keeps; the list is derived from it
            // (and some recorded trees disagree between the two).
            std::vector<int> shared;
            if (auto m = ctx_.files.read(dir + "shared_cpu_map", 65536))
                shared = restrict(parseCpuMask(*m));
            if (shared.empty())
                if (auto t = ctx_.files.read(dir + "shared_cpu_list", 65536))
                    shared = restrict(parseCpuList(*t));
            if (shared.empty())
                shared = {cpu};
            // One record per cache instance: the processors that share it see
            // the same index with the same list.
            if (!caches.insert({e.name, shared}).second)
                continue;
            ProcessorRelation r;
            r.kind = ProcessorRelation::Cache;
            r.processors = shared;
            const auto type = readLine(ctx_.files, dir + "type").value_or("");
            if (type == "Data")
                r.cacheType = 2;
            else if (type == "Instruction")
                r.cacheType = 1;
            else if (type == "Unified")
                r.cacheType = 0;
            else
                continue;
            // Missing figures become 0. A record without ways, line size or size is still kept,
            // but one without a level is dropped below.
            r.cacheLevel = static_cast<int>(readNumber(ctx_.files, dir + "level").value_or(0));
            r.ways = static_cast<int>(readNumber(ctx_.files, dir + "ways_of_associativity").value_or(0));
            r.lineSize = static_cast<int>(readNumber(ctx_.files, dir + "coherency_line_size").value_or(0));
            r.sizeBytes = parseCacheSize(readLine(ctx_.files, dir + "size").value_or(""));
            if (r.cacheLevel > 0)
                records.push_back(r);
        }
    }
    if (!anyTopology)
        return std::nullopt;
    for (const auto& core : cores) {
        ProcessorRelation r;
        r.kind = ProcessorRelation::Core;
        r.processors = core;
        records.push_back(r);
    }
    for (auto& [key, list] : packages) {
        ProcessorRelation r;
        r.kind = ProcessorRelation::Package;
        r.processors = list;
        records.push_back(r);
    }
    return records;
}

// counterValue counts nanoseconds, so the frequency is 1000000000 a second, or 0 when no
// measurement is possible. In replay this call also loads the recorded cycle rate and so must come
// before timeStampCounter.
uint64_t LinuxCpu::counterFrequency()
{
    if (ctx_.replay) {
        std::lock_guard lock(mutex_);
        if (!replayClockLoaded_) {
            replayClockLoaded_ = true;
            const auto v = clock_.get("tsc_mhz");
            replayTscMhz_ = v ? std::strtod(v->c_str(), nullptr) : 0;
            // Written as a negated range so that a NaN from the text fails it as well.
            if (!(replayTscMhz_ > 0 && replayTscMhz_ < 1e6))
                replayTscMhz_ = 0;
        }
        return replayTscMhz_ > 0 ? 1000000000ull : 0;
    }
#ifdef VINTREL_HAVE_CPUID
    return monotonicNs(CLOCK_MONOTONIC_RAW) ? 1000000000ull : 0;
#else
    // Without a cycle counter there is nothing to measure against.
    return 0;
#endif
}

uint64_t LinuxCpu::counterValue()
{
    if (ctx_.replay) {
        std::lock_guard lock(mutex_);
        // Time moves on by reads and not by the clock, which makes a replayed measurement come out
        // the same each time.
        virtualNs_ += kReplayCounterStepNs;
        return virtualNs_;
    }
    const uint64_t ns = monotonicNs(CLOCK_MONOTONIC_RAW);
    // Kept for the next timeStampCounter call, which pairs its cycle count with this time; a
    // measuring loop therefore has to read this counter first.
    if (measuring_)
        lastCounter_ = ns;
    return ns;
}

uint64_t LinuxCpu::timeStampCounter()
{
    if (ctx_.replay) {
        std::lock_guard lock(mutex_);
        // Nanoseconds times megahertz over 1000 gives cycles: 4000 counter reads make 1000000 ns,
        // which at 3600 MHz is 3600000. Reading this does not advance the virtual time.
        return static_cast<uint64_t>(static_cast<double>(virtualNs_) * replayTscMhz_ / 1000.0);
    }
#ifdef VINTREL_HAVE_CPUID
    const uint64_t tsc = __rdtsc();
    // Pairs are collected only while recording, and a zero lastCounter_ means counterValue has not
    // been read since the measurement began. The first pair is kept and the last overwritten, so
    // the rate is taken over the longest span.
    if (measuring_ && ctx_.recorder && lastCounter_) {
        if (pairs_++ == 0) {
            pairFirstNs_ = lastCounter_;
            pairFirstTsc_ = tsc;
        }
        pairLastNs_ = lastCounter_;
        pairLastTsc_ = tsc;
    }
    return tsc;
#else
    return 0;
#endif
}

// Clears the earlier pairs and pins the calling thread, since cycle counts are compared along one
// processor. endClockMeasurement must run on the same thread, because it restores the mask of
// whichever thread calls it.
void LinuxCpu::beginClockMeasurement(int cpu)
{
    if (ctx_.replay)
        return;
    measuring_ = true;
    pairs_ = 0;
    lastCounter_ = 0;
    cpu_set_t previous;
    CPU_ZERO(&previous);
    affinitySaved_ = pthread_getaffinity_np(pthread_self(), sizeof previous, &previous) == 0;
    if (affinitySaved_) {
        savedAffinity_.assign(reinterpret_cast<unsigned char*>(&previous),
                              reinterpret_cast<unsigned char*>(&previous) + sizeof previous);
        // With a number outside the range the thread stays where it may run; the saved mask is
        // still restored at the end, which then changes nothing.
        if (cpu >= 0 && cpu < CPU_SETSIZE) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        }
    }
}

void LinuxCpu::endClockMeasurement()
{
    if (ctx_.replay)
        return;
    measuring_ = false;
    if (affinitySaved_ && savedAffinity_.size() == sizeof(cpu_set_t)) {
        cpu_set_t previous;
        std::memcpy(&previous, savedAffinity_.data(), sizeof previous);
        pthread_setaffinity_np(pthread_self(), sizeof previous, &previous);
    }
    affinitySaved_ = false;
    // Two pairs that both moved forward are needed, or the rate would be zero, negative or a
    // division by zero. Nothing is recorded otherwise, and replay then reports no counter.
    if (ctx_.recorder && pairs_ > 1 && pairLastNs_ > pairFirstNs_ && pairLastTsc_ > pairFirstTsc_) {
        // Cycles times 1000 over nanoseconds gives megahertz: 3600000 cycles in 1000000 ns is
        // 3600. counterFrequency reads it back in replay.
        const double mhz = static_cast<double>(pairLastTsc_ - pairFirstTsc_) * 1000.0 /
                           static_cast<double>(pairLastNs_ - pairFirstNs_);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", mhz);
        clock_.put("tsc_mhz", buf);
    }
}

// Saves the thread's policy and priority before asking for the highest real-time one.
// restoreThreadPriority has to be called on the same thread; it does nothing unless this
// succeeded, so it can be called either way.
bool LinuxCpu::raiseThreadPriority()
{
    if (ctx_.replay)
        return false;
    sched_param param {};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return false;
    savedPolicy_ = policy;
    savedPriority_ = param.sched_priority;
    sched_param top {};
    top.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // Ordinary users may not; the measurement then runs at normal priority.
    priorityRaised_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &top) == 0;
    return priorityRaised_;
}

void LinuxCpu::restoreThreadPriority()
{
    if (!priorityRaised_)
        return;
    sched_param param {};
    param.sched_priority = savedPriority_;
    pthread_setschedparam(pthread_self(), savedPolicy_, &param);
    priorityRaised_ = false;
}

uint64_t LinuxCpu::tickCountMs()
{
    const uint64_t ms = monotonicNs(CLOCK_MONOTONIC) / 1000000;
    // Replay uses the real clock too. The span from the first to the latest tick tells replayTimes
    // how far the recorded usage has to be carried on.
    if (ctx_.replay) {
        std::lock_guard lock(mutex_);
        if (!haveTick_) {
            haveTick_ = true;
            firstTick_ = ms;
        }
        lastTick_ = ms;
    }
    return ms;
}

void LinuxCpu::recordTimeSamples()
{
    const auto first = ctx_.files.read("/proc/stat");
    const uint64_t t0 = monotonicNs(CLOCK_MONOTONIC);
    if (!first)
        return;
    // Blocks the caller. The interval is measured and not assumed, because a sleep may last longer
    // than asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecordSampleMs));
    const auto second = ctx_.files.read("/proc/stat");
    const uint64_t t1 = monotonicNs(CLOCK_MONOTONIC);
    if (!second)
        return;
    // Stored only after both reads succeeded, so a recording does not end up with half a pair. The
    // tick rate goes along because the replaying machine may have another.
    times_.put("user_hz", std::to_string(::sysconf(_SC_CLK_TCK)));
    times_.put("interval_ms", std::to_string((t1 - t0) / 1000000));
    times_.put("sample1", *first);
    times_.put("sample2", *second);
}

bool LinuxCpu::replayTimes(std::map<int, ProcessorTimes>& perCpu, ProcessorTimes& total)
{
    const auto s1 = times_.get("sample1");
    const auto s2 = times_.get("sample2");
    const auto interval = times_.get("interval_ms");
    long long hz = 100, ms = 0;
    // The interval is a divisor below, so zero is refused together with missing samples.
    if (!s1 || !s2 || !interval || !toLong(*interval, ms) || ms <= 0)
        return false;
    if (const auto h = times_.get("user_hz"))
        toLong(*h, hz);
    std::map<int, ProcessorTimes> a, b;
    ProcessorTimes ta, tb;
    if (!parseProcStat(*s1, static_cast<long>(hz), a, ta) || !parseProcStat(*s2, static_cast<long>(hz), b, tb))
        return false;
    double f = 0;
    {
        std::lock_guard lock(mutex_);
        // With samples 500 ms apart and ticks spanning 1250 ms this is 2.5 intervals. Before the
        // first tickCountMs call it stays 0 and the times are those of the first sample.
        if (haveTick_)
            f = static_cast<double>(lastTick_ - firstTick_) / static_cast<double>(ms);
    }
    // The recorded interval repeats: the times grow at the recorded rate, so
    // every pass sees the usage the machine had while it was recorded.
    for (const auto& [cpu, x] : a)
        if (const auto it = b.find(cpu); it != b.end())
            perCpu[cpu] = extendTimes(x, it->second, f);
    total = extendTimes(ta, tb, f);
    return true;
}

bool LinuxCpu::readStat(std::map<int, ProcessorTimes>& perCpu, ProcessorTimes& total)
{
    if (ctx_.replay)
        return replayTimes(perCpu, total);
    const auto text = ctx_.files.read("/proc/stat");
    return text && parseProcStat(*text, ::sysconf(_SC_CLK_TCK), perCpu, total);
}

// Entry i belongs to the i-th processor of logicalProcessors. If the statistics lack one of them
// the whole call fails, as a gap would look like a processor with zero times.
bool LinuxCpu::processorTimes(std::vector<ProcessorTimes>& perProcessor)
{
    std::map<int, ProcessorTimes> perCpu;
    ProcessorTimes total;
    if (!readStat(perCpu, total))
        return false;
    const auto cpus = logicalProcessors();
    perProcessor.assign(cpus.size(), {});
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        const auto it = perCpu.find(cpus[i]);
        if (it == perCpu.end())
            return false;
        perProcessor[i] = it->second;
    }
    return !cpus.empty();
}

bool LinuxCpu::systemTimes(ProcessorTimes& total)
{
    std::map<int, ProcessorTimes> perCpu;
    // A total of nothing but zeros counts as a failure, not as an idle machine.
    return readStat(perCpu, total) && (total.idle || total.kernel || total.user);
}

bool LinuxCpu::ownUsageSample(OwnUsageSample& sample)
{
    // The processor time of this process belongs to the replaying machine and cannot be set
    // against recorded idle times.
    if (ctx_.replay)
        return false;
    const auto text = ctx_.files.read("/proc/stat");
    timespec own {};
    if (!text || ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0)
        return false;
    const uint64_t now = monotonicNs(CLOCK_MONOTONIC);
    std::map<int, ProcessorTimes> perCpu;
    ProcessorTimes total;
    if (!parseProcStat(*text, ::sysconf(_SC_CLK_TCK), perCpu, total) || perCpu.empty())
        return false;
    // The total line sums the processors' idle nanoseconds before rounding
    // them to a tick, so it is one tick off at most, not one per processor.
    sample.when = now / 100;
    sample.idle = total.idle;
    // Nanoseconds over 100 give the units parseProcStat uses: 2.5 s becomes 25000000, directly
    // comparable with the idle time.
    sample.own = (static_cast<uint64_t>(own.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(own.tv_nsec)) / 100;
    // Counts the numbered lines of /proc/stat, not the processors this thread may use, because the
    // idle total covers them all.
    sample.processors = static_cast<int>(perCpu.size());
    return true;
}

bool LinuxCpu::processorClocks(std::vector<ProcessorClock>& perProcessor)
{
    const auto cpus = logicalProcessors();
    if (cpus.empty())
        return false;
    std::lock_guard lock(mutex_);
    const std::string base = std::string(kCpuDir) + "/cpu";
    // The highest clocks are read once, for the processors known at that moment. One that appears
    // later has no entry and shows its current clock as its maximum.
    if (!maxMhzLoaded_) {
        maxMhzLoaded_ = true;
        for (int cpu : cpus) {
            const std::string dir = base + std::to_string(cpu) + "/cpufreq/";
            auto khz = readNumber(ctx_.files, dir + "cpuinfo_max_freq");
            if (!khz)
                khz = readNumber(ctx_.files, dir + "base_frequency");
            // The files give kHz, rounded here to MHz: 3593248 becomes 3593. The upper bound keeps
            // the narrowed value in range.
            if (khz && *khz > 0 && *khz < 1'000'000'000)
                maxMhz_[cpu] = static_cast<uint32_t>((*khz + 500) / 1000);
        }
    }
    perProcessor.assign(cpus.size(), {});
    bool any = false;
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        const int cpu = cpus[i];
        ProcessorClock& c = perProcessor[i];
        c.number = cpu;
        // A processor without the file is not asked again every pass.
        std::optional<uint64_t> khz;
        if (!noCurFreq_.count(cpu)) {
            khz = readNumber(ctx_.files, base + std::to_string(cpu) + "/cpufreq/scaling_cur_freq");
            if (!khz)
                noCurFreq_.insert(cpu);
        }
        if (khz && *khz > 0 && *khz < 1'000'000'000) {
            c.currentMhz = static_cast<uint32_t>((*khz + 500) / 1000);
        } else {
            // No frequency driver (virtual machines): the kernel's own figure,
            // read once because reading it costs more than a whole pass.
            if (!cpuInfoMhzLoaded_) {
                cpuInfoMhzLoaded_ = true;
                if (const auto text = ctx_.files.read("/proc/cpuinfo"))
                    cpuInfoMhz_ = parseCpuInfoMhz(*text);
            }
            if (const auto it = cpuInfoMhz_.find(cpu); it != cpuInfoMhz_.end())
                c.currentMhz = it->second;
        }
        const auto mx = maxMhz_.find(cpu);
        c.maxMhz = mx != maxMhz_.end() ? mx->second : c.currentMhz;
        any = any || c.currentMhz || c.maxMhz;
    }
    return any;
}

std::vector<TemperatureSensor> LinuxCpu::temperatureSensors()
{
    std::vector<TemperatureSensor> sensors;
    auto readMilli = [&](const std::string& path, double& celsius) {
        const auto v = readNumber(ctx_.files, path);
        if (!v)
            return false;
        celsius = static_cast<double>(*v) / 1000.0;
        return true;
    };
    if (const auto chips = ctx_.files.list("/sys/class/hwmon")) {
        for (const auto& e : *chips) {
            const std::string dir = "/sys/class/hwmon/" + e.name + "/";
            const std::string name = readLine(ctx_.files, dir + "name").value_or("");
            // Only the processor's own sensors; the rest are not read at all.
            if (name != "k10temp" && name != "zenpower" && name != "coretemp")
                continue;
            const auto files = ctx_.files.list(dir);
            if (!files)
                continue;
            for (const auto& f : *files) {
                const auto& n = f.name;
                // The shortest match, "temp1_input", has 11 characters; testing the length first
                // keeps n.size() - 6 from wrapping on short names.
                if (n.size() < 11 || n.compare(0, 4, "temp") != 0 || n.compare(n.size() - 6, 6, "_input") != 0)
                    continue;
                TemperatureSensor s;
                s.kind = TemperatureSensor::Chip;
                s.id = dir + n;
                s.name = name;
                // Swaps the ending, so "temp1_input" leads to "temp1_label". Not every sensor has
                // a label, and an empty one is accepted.
                s.label = readLine(ctx_.files, dir + n.substr(0, n.size() - 6) + "_label").value_or("");
                // A sensor that cannot be read now is left out of the list, so its id does not
                // become readable through readTemperature either.
                if (readMilli(s.id, s.celsius))
                    sensors.push_back(s);
            }
        }
    }
    if (const auto zones = ctx_.files.list("/sys/class/thermal")) {
        for (const auto& e : *zones) {
            if (e.name.compare(0, 12, "thermal_zone") != 0)
                continue;
            const std::string dir = "/sys/class/thermal/" + e.name + "/";
            TemperatureSensor s;
            s.kind = TemperatureSensor::Zone;
            s.name = readLine(ctx_.files, dir + "type").value_or("");
            // Keeps the processor's package zone and those whose type begins with "cpu", such as
            // "cpu-thermal".
            if (s.name != "x86_pkg_temp" && s.name.compare(0, 3, "cpu") != 0)
                continue;
            s.id = dir + "temp";
            if (readMilli(s.id, s.celsius))
                sensors.push_back(s);
        }
    }
    std::lock_guard lock(mutex_);
    // Ids are added and not removed here, so one from an earlier call remains valid for
    // readTemperature.
    for (const auto& s : sensors)
        sensorIds_.insert(s.id);
    return sensors;
}

// The id is the sensor's file path, and the value in thousandths of a degree is divided, so 45500
// gives 45.5. An id not offered before gives nothing, as does a file that has since gone.
std::optional<double> LinuxCpu::readTemperature(const std::string& id)
{
    {
        // Only what temperatureSensors offered is read.
        std::lock_guard lock(mutex_);
        if (!sensorIds_.count(id))
            return std::nullopt;
    }
    const auto v = readNumber(ctx_.files, id);
    if (!v)
        return std::nullopt;
    return static_cast<double>(*v) / 1000.0;
}

std::optional<PowerStatus> LinuxCpu::powerStatus()
{
    std::vector<std::map<std::string, std::string>> supplies;
    if (const auto entries = ctx_.files.list("/sys/class/power_supply")) {
        for (const auto& e : *entries) {
            const auto text = ctx_.files.read("/sys/class/power_supply/" + e.name + "/uevent", 65536);
            if (text)
                supplies.push_back(parseKeyValues(*text));
        }
    } else if (ctx_.replay) {
        // A recording without the folder does not know the answer. A live machine without it has
        // no supplies, which powerStatusFromSupplies reads as running from the mains.
        return std::nullopt;
    }
    return powerStatusFromSupplies(supplies);
}

std::optional<SystemCounts> LinuxCpu::systemCounts()
{
    SystemCounts c;
    bool any = false;
    if (const auto loadavg = ctx_.files.read("/proc/loadavg", 4096)) {
        // "0.10 0.20 0.30 2/345 6789": scheduling entities, that is threads.
        const auto slash = loadavg->find('/');
        if (slash != std::string::npos) {
            // Starts just behind the slash and stops at the next space, so "2/345 6789" gives 345.
            c.threadCount = static_cast<uint32_t>(std::strtoul(loadavg->c_str() + slash + 1, nullptr, 10));
            any = true;
        }
    }
    if (const auto fileNr = readNumber(ctx_.files, "/proc/sys/fs/file-nr")) {
        c.handleCount = static_cast<uint32_t>(std::max<long long>(*fileNr, 0));
        any = true;
    }
    // No process count: counting the entries of /proc costs more than a
    // whole monitor pass, every second, for a figure no page shows.
    if (!any)
        return std::nullopt;
    return c;
}

CpuidDump LinuxCpu::dumpAll()
{
    CpuidDump dump;
    for (int cpu : logicalProcessors()) {
        CpuidRegs r;
        // Leaves the answer in the shared `r`, which the loops below test right after each call; a
        // failed question adds nothing to the dump.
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
            // The first leaf of a range names the highest one in eax. The cap allows 256 leaves a
            // range, whatever the processor answers, and a value below the start means the range
            // does not exist.
            const uint32_t max = std::min(r.eax, first + 0xFFu);
            if (max < first)
                return;
            for (uint32_t leaf = first; leaf <= max; ++leaf) {
                switch (leaf) {
                case 0x4:
                case 0x8000001D:
                    // The low five bits of eax are the cache type, and 0 ends the list. The ending
                    // subleaf is stored too, so that a replayed walk stops at the same place.
                    for (uint32_t s = 0; s < 64 && get(leaf, s) && (r.eax & 0x1F) != 0; ++s) {}
                    break;
                case 0xB:
                case 0x1F:
                case 0x80000026:
                    // Bits 8 to 15 of ecx hold the level type, where 0 means no further level.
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
                    // Subleaf 0 gives the highest subleaf in eax. It is copied first because the
                    // following calls overwrite `r`.
                    const uint32_t subs = std::min<uint32_t>(r.eax, 63);
                    for (uint32_t s = 1; s <= subs; ++s)
                        get(leaf, s);
                    break;
                }
                case 0xD:
                case 0x10:
                case 0x12:
                    // No end marker is tested for these leaves, so a gap does not stop the loop
                    // and all 64 subleaves are stored.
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
        // Bit 31 of ecx in leaf 1 reports a hypervisor; without one the 0x40000000 range has no
        // defined content and is not asked.
        if (cpuid(cpu, 1, 0, r) && (r.ecx & (1u << 31)))
            range(0x40000000);
        range(0x80000000);
        CpuidRegs vendor;
        if (cpuid(cpu, 0, 0, vendor) && vendor.ebx == 0x746e6543)  // "Cent" (Centaur, Zhaoxin)
            range(0xC0000000);
        // Transmeta's own range.
        if (cpuid(cpu, 0x80860000, 0, r) && r.eax >= 0x80860000 && r.eax <= 0x808600FF)
            range(0x80860000);
    }
    return dump;
}

}  // namespace platform::linuxhost
