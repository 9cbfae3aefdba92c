/*
 * Turns samples of DRM usage (the fdinfo text of open device files plus per-device figures) into
 * Windows-style GPU counters, and folds those into totals per adapter, engine and process. A
 * sample goes through TGPUCounterSet::Collect, which compares cumulative counts with those of the
 * sample before, so rates need two samples. TPerfMonThread keeps a list of counter paths, expands
 * wildcards against the known instances, copies the values into its records and folds them into
 * FGPU. Its state is guarded by FLock; methods ending in Locked expect the caller to hold it. The
 * loop waits and calls the handler with the lock released.
 */
#include "engine/monitor/Zel_PerfMon.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/core/TextUtils.h"
#include "engine/monitor/Zel_SysProcMon.h"

namespace {

// A counter path of this machine carries a machine part, as the library
// keeps its paths.
constexpr const char* kMachine = "\\\\localhost";

// Text after the digits is ignored, so "123 ns" gives 123. The first character must be a digit
// because strtoull alone would skip blanks and accept "-1" as a huge value. A number too large for
// 64 bits comes back as the largest uint64_t.
bool ParseU64(const std::string& s, uint64_t& out)
{
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, 10);
    return end != s.c_str();
}

// "123 KiB" in bytes; a value without unit is bytes.
bool ParseBytes(const std::string& value, uint64_t& out)
{
    if (!ParseU64(value, out))
        return false;
    const auto blank = value.find_first_of(" \t");
    // The unit is what follows the first blank or tab: "4 KiB" gives 4 << 10 = 4096. An unknown
    // unit leaves the number as it is.
    const std::string unit = blank == std::string::npos ? std::string() : Trim(value.substr(blank));
    if (unit == "KiB" || unit == "kB" || unit == "KB")
        out <<= 10;
    else if (unit == "MiB" || unit == "MB")
        out <<= 20;
    else if (unit == "GiB" || unit == "GB")
        out <<= 30;
    return true;
}

// Tests prefixes, so numbered regions such as "vram0" count as well. Any other region name is
// added to shared memory by ParseDrmFdinfo.
bool Dedicated(const std::string& region)
{
    return StartsWith(region, "vram") || StartsWith(region, "local") || StartsWith(region, "lmem");
}

// All four fields are hexadecimal: "0000:03:00.0" gives domain 0, bus 3, device 0, function 0. The
// LUID is derived from the slot alone, so client, device and memory figures of one slot meet under
// one adapter. On failure luid is left untouched.
bool ParseSlot(const std::string& slot, TLUID& luid)
{
    unsigned d = 0, b = 0, dev = 0, f = 0;
    if (std::sscanf(slot.c_str(), "%x:%x:%x.%x", &d, &b, &dev, &f) != 4)
        return false;
    luid = MakeAdapterLUID(int(d), int(b), int(dev), int(f));
    return true;
}

// Has no engine part, so one instance covers all the memory a process holds on the adapter.
// ParseGPUInstanceName has to be able to read this form back.
std::string MemoryInstance(uint32_t pid, const TLUID& luid)
{
    return fmt::format("pid_{}_luid_0x{:08X}_0x{:08X}_phys_0", pid, uint32_t(luid.HighPart), luid.LowPart);
}

// Starts at the LUID with no process part; parsing it leaves the PID at its default.
std::string AdapterInstance(const TLUID& luid)
{
    return fmt::format("luid_0x{:08X}_0x{:08X}_phys_0", uint32_t(luid.HighPart), luid.LowPart);
}

// Splits "\\machine\Object(instance)\Counter" (the machine part optional).
bool SplitPath(const std::string& path, std::string& object, std::string& instance, std::string& counter)
{
    std::string p = path;
    if (StartsWith(p, "\\\\")) {
        // The search starts behind the two leading backslashes and finds the one that ends the
        // machine name; cutting there keeps that backslash for the check below.
        const auto next = p.find('\\', 2);
        if (next == std::string::npos)
            return false;
        p = p.substr(next);
    }
    if (!StartsWith(p, "\\"))
        return false;
    p = p.substr(1);
    const auto open = p.find('(');
    // Takes the first "(" and the last ")\", so an instance may itself contain parentheses.
    // "\A(b(1))\C" splits into "A", "b(1)" and "C".
    const auto close = p.rfind(")\\");
    if (open != std::string::npos && close != std::string::npos && close > open) {
        object = p.substr(0, open);
        instance = p.substr(open + 1, close - open - 1);
        counter = p.substr(close + 2);
        return true;
    }
    const auto slash = p.find('\\');
    if (slash == std::string::npos)
        return false;
    object = p.substr(0, slash);
    // A path without an instance is valid and must not leave the caller's earlier instance in
    // place.
    instance.clear();
    counter = p.substr(slash + 1);
    return true;
}

// A path matched against a mask in which "*" stands for any text, without
// regard to ASCII case.
bool MatchesMask(const std::string& t, const std::string& m)
{
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    std::size_t ti = 0, mi = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        // The mask character is tested for '*' first, so a literal star in the text cannot use up
        // the wildcard as if it were an ordinary character.
        if (mi < m.size() && m[mi] != '*' && same(m[mi], t[ti])) {
            ++ti;
            ++mi;
        } else if (mi < m.size() && m[mi] == '*') {
            // The star first stands for nothing; its place and the text position are kept so that
            // it can be widened later.
            star = mi++;
            mark = ti;
        } else if (star != std::string::npos) {
            // On a mismatch the latest star takes one more character and the rest of the mask is
            // tried again. With text "abcb" and mask "*b", the first "b" leaves "cb" over, so the
            // star grows to "abc" and the last "b" ends the match. Going back to the latest star
            // is enough; earlier ones need no second try.
            mi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end can stand for nothing, so "abc" matches "abc*".
    while (mi < m.size() && m[mi] == '*')
        ++mi;
    return mi == m.size();
}

// The instance is not checked here: a path to a process that does not exist yet is still a valid
// counter and reads 0.
bool KnownCounter(const std::string& object, const std::string& counter)
{
    if (SameText(object, kGPUEngineObject))
        return SameText(counter, "Utilization Percentage");
    if (SameText(object, kGPUProcessMemoryObject) || SameText(object, kGPUAdapterMemoryObject))
        return SameText(counter, "Dedicated Usage") || SameText(counter, "Shared Usage");
    return false;
}

// A steady clock, so setting the system time does not stretch or cut the wait. Execute passes this
// same function to the wait, because its start time is comparable only with readings of this
// clock.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// ---- fdinfo -------------------------------------------------------------------

bool ParseDrmFdinfo(const std::string& text, TDrmClientStats& out)
{
    // Collect reuses one object for all files; without this a client would inherit keys its own
    // text lacks.
    out = {};
    std::map<std::string, uint64_t> memory, resident, total;
    bool oldForm = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        uint64_t v = 0;
        if (key == "drm-driver") {
            out.Driver = value;
        } else if (key == "drm-pdev" || key == "pdev") {
            out.PDev = LowerCase(value);
        } else if (key == "drm-client-id") {
            if (ParseU64(value, v))
                out.ClientId = v;
        } else if (StartsWith(key, "drm-engine-capacity-")) {
            if (ParseU64(value, v))
                out.EngineCapacity[key.substr(20)] = v;
        } else if (StartsWith(key, "drm-engine-")) {
            if (ParseU64(value, v))
                out.EngineNs[key.substr(11)] = v;
        } else if (StartsWith(key, "drm-total-cycles-")) {
            if (ParseU64(value, v))
                out.TotalCycles[key.substr(17)] = v;
        } else if (StartsWith(key, "drm-cycles-")) {
            if (ParseU64(value, v))
                out.Cycles[key.substr(11)] = v;
        } else if (StartsWith(key, "drm-memory-")) {
            if (ParseBytes(value, v))
                memory[key.substr(11)] = v;
        } else if (StartsWith(key, "drm-resident-")) {
            if (ParseBytes(value, v))
                resident[key.substr(13)] = v;
        } else if (StartsWith(key, "drm-total-")) {
            if (ParseBytes(value, v))
                total[key.substr(10)] = v;
        } else if (key == "vram mem" || key == "gtt mem" || key == "cpu mem") {
            // The form amdgpu printed before the common keys (5.14 to 5.18).
            if (ParseBytes(value, v))
                memory[key.substr(0, key.size() - 4)] = v;
            oldForm = true;
        } else if (!value.empty() && value.back() == '%' && !key.empty() &&
                   std::isdigit(static_cast<unsigned char>(key.back()))) {
            char* e = nullptr;
            const double pct = std::strtod(value.c_str(), &e);
            if (e != value.c_str())
                out.EnginePercent[key] = pct;
            oldForm = true;
        }
    }
    // One figure is chosen for each region rather than adding the three kinds: resident wins over
    // memory, memory over total. A region with total 100, memory 80 and resident 60 counts as 60.
    std::map<std::string, uint64_t> regions = total;
    for (const auto& [r, v] : memory)
        regions[r] = v;
    for (const auto& [r, v] : resident)
        regions[r] = v;
    for (const auto& [r, v] : regions)
        (Dedicated(r) ? out.DedicatedBytes : out.SharedBytes) += v;
    // The old form names no driver. It is accepted only together with a device slot, so a stray
    // percentage line in some other text does not make it a DRM client.
    if (oldForm && out.Driver.empty() && !out.PDev.empty())
        out.Driver = "amdgpu";
    // The driver name decides whether the text belongs to a DRM client; the slot may still be
    // missing, which Collect checks for itself.
    return !out.Driver.empty();
}

// ---- Instance names -----------------------------------------------------------

std::string GPUInstanceName(uint32_t pid, const TLUID& luid, uint32_t phys, uint32_t engine, const std::string& type)
{
    return fmt::format("pid_{}_luid_0x{:08X}_0x{:08X}_phys_{}_eng_{}_engtype_{}", pid, uint32_t(luid.HighPart),
                       luid.LowPart, phys, engine, type);
}

// Fails only when a LUID is announced by "luid_" but malformed. Missing parts keep their defaults
// and still give true, which lets process, adapter and engine instances share this parser.
bool ParseGPUInstanceName(const std::string& name, TGPUInstance& out)
{
    out = {};
    auto numberAt = [&](std::size_t from) -> uint32_t {
        // Non-numeric parts give 0.
        std::size_t e = from;
        while (e < name.size() && std::isdigit(static_cast<unsigned char>(name[e])))
            ++e;
        // The digits must run up to an underscore or the end of the name: "12_luid" gives 12,
        // "12a_luid" gives 0.
        if (e == from || (e < name.size() && name[e] != '_'))
            return 0;
        return static_cast<uint32_t>(std::strtoul(name.substr(from, e - from).c_str(), nullptr, 10));
    };
    if (StartsWith(name, "pid_"))
        out.PID = numberAt(4);
    const auto l = name.find("luid_");
    if (l != std::string::npos) {
        auto hex = [&](std::size_t from, uint32_t& v) {
            // A field is "0x" and eight digits, ten characters in all. The length is checked first
            // so that the indexing below stays inside the name.
            if (from + 10 > name.size() || name[from] != '0' || (name[from + 1] != 'x' && name[from + 1] != 'X'))
                return false;
            v = 0;
            for (std::size_t k = from + 2; k < from + 10; ++k) {
                const char c = name[k];
                if (!std::isxdigit(static_cast<unsigned char>(c)))
                    return false;
                v = v << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                              : std::toupper(c) - 'A' + 10);
            }
            return true;
        };
        uint32_t high = 0, low = 0;
        // From l, "luid_" takes 5 characters and the high part 10, so the underscore is at l + 15
        // and the low part starts at l + 16.
        if (!hex(l + 5, high) || l + 15 >= name.size() || name[l + 15] != '_' || !hex(l + 16, low))
            return false;
        out.LUID.HighPart = static_cast<int32_t>(high);
        out.LUID.LowPart = low;
    }
    if (const auto p = name.find("_phys_"); p != std::string::npos)
        out.Phys = numberAt(p + 6);
    // The closing underscore keeps this search from hitting "_engtype_".
    if (const auto e = name.find("_eng_"); e != std::string::npos)
        out.Engine = numberAt(e + 5);
    return true;
}

// ---- Counters -----------------------------------------------------------------

uint32_t TGPUCounterSet::EngineId(const std::string& pdev, const std::string& engine, const std::string& driver)
{
    auto [at, fresh] = FEngineIds.try_emplace(pdev);
    auto& ids = at->second;
    if (fresh) {
        // Numbered as the adapter's nodes are: its engines, then the figure
        // of the whole device; names no table knows follow as they appear.
        std::vector<std::string> nodes;
        if (const auto d = FDevices.find(pdev); d != FDevices.end())
            nodes = GpuEngineNodes(d->second.driver, d->second.engines);
        else
            nodes = GpuEngineNodes(driver, {});
        nodes.push_back(kDeviceEngineName);
        // The size is taken before the insertion, and a repeated name inserts nothing, so the
        // numbers stay free of gaps and duplicates.
        for (const auto& name : nodes)
            ids.emplace(name, static_cast<uint32_t>(ids.size()));
    }
    const auto it = ids.find(engine);
    if (it != ids.end())
        return it->second;
    const auto id = static_cast<uint32_t>(ids.size());
    ids.emplace(engine, id);
    return id;
}

// Also drops the engine numbers and the previous counts, so numbering starts afresh and the next
// sample is again a baseline.
void TGPUCounterSet::Reset() { *this = TGPUCounterSet(); }

void TGPUCounterSet::Collect(const platform::GpuUsageSample& sample)
{
    // Stays 0 for the first sample and when time has not advanced; nanosecond counters then read
    // as idle instead of dividing by zero.
    const uint64_t dt = FHavePrevious && sample.timeNs > FPreviousNs ? sample.timeNs - FPreviousNs : 0;
    FUtilization.clear();
    FDedicated.clear();
    FShared.clear();
    FAdapterDedicated.clear();
    FAdapterShared.clear();
    for (const auto& [slot, device] : sample.devices)
        FDevices[LowerCase(slot)] = device;
    std::map<std::string, Client> seen;
    TDrmClientStats st;
    for (const auto& file : sample.clients) {
        if (!ParseDrmFdinfo(file.fdinfo, st) || st.PDev.empty())
            continue;
        TLUID luid;
        if (!ParseSlot(st.PDev, luid))
            continue;
        // A client opened once and shared (dup, fork) shows in every fd that
        // holds it; it counts once.
        const std::string key = st.PDev + "/" +
                                (st.ClientId ? std::to_string(*st.ClientId)
                                             : "p" + std::to_string(file.pid) + "f" + std::to_string(file.fd));
        if (seen.count(key))
            continue;
        const auto prevIt = FClients.find(key);
        const Client* prev = prevIt == FClients.end() ? nullptr : &prevIt->second;
        Client c;
        // A shared client stays with the process it was first seen under. Otherwise its load could
        // jump between processes with the order of the files in the sample.
        c.pid = prev ? prev->pid : file.pid;
        c.pdev = st.PDev;
        const auto pid = static_cast<uint32_t>(c.pid);

        // Engine counters may step back; the largest value seen stands until
        // they catch up, so a step back reads as an idle interval.
        auto rate = [&](const std::map<std::string, uint64_t>& now, const std::map<std::string, uint64_t>* before,
                        const std::string& name, uint64_t& kept) -> std::optional<uint64_t> {
            const uint64_t v = now.at(name);
            std::optional<uint64_t> delta;
            if (before) {
                const auto b = before->find(name);
                if (b != before->end()) {
                    // With 1000 kept and 900 read, the delta is 0 and 1000 stays; a later 1050
                    // then gives 50. Keeping 900 would count 100 units twice. A name without an
                    // earlier value gives no delta, which differs from a delta of 0.
                    delta = v > b->second ? v - b->second : 0;
                    kept = std::max(v, b->second);
                    return delta;
                }
            }
            kept = v;
            return std::nullopt;
        };
        for (const auto& [name, v] : st.Cycles) {
            uint64_t keptC = 0, keptT = 0;
            const auto dc = rate(st.Cycles, prev ? &prev->cycles : nullptr, name, keptC);
            c.cycles[name] = keptC;
            double util = 0;
            if (st.TotalCycles.count(name)) {
                const auto dtot = rate(st.TotalCycles, prev ? &prev->total : nullptr, name, keptT);
                c.total[name] = keptT;
                // Both counts come from the device, so the elapsed time plays no part: 500 busy
                // cycles out of 2000 give 25 percent.
                if (dc && dtot && *dtot > 0)
                    util = 100.0 * double(*dc) / double(*dtot);
            }
            // Adds, because one process may hold several clients on the same engine. The entry is
            // made even at 0, so an instance can be listed after its first sample, before it has a
            // rate.
            FUtilization[GPUInstanceName(pid, luid, 0, EngineId(st.PDev, name, st.Driver), name)] += util;
        }
        for (const auto& [name, v] : st.EngineNs) {
            if (st.Cycles.count(name))
                continue;  // the cycle counts are the better measure
            uint64_t kept = 0;
            const auto d = rate(st.EngineNs, prev ? &prev->ns : nullptr, name, kept);
            c.ns[name] = kept;
            // Several engines of one kind report their busy time summed. With capacity 2, one
            // second of work in one second is 50 percent. The lower bound of 1 guards the division
            // against a reported 0.
            const auto cap = st.EngineCapacity.count(name) ? std::max<uint64_t>(st.EngineCapacity.at(name), 1) : 1;
            const double util = d && dt > 0 ? 100.0 * double(*d) / (double(dt) * double(cap)) : 0;
            FUtilization[GPUInstanceName(pid, luid, 0, EngineId(st.PDev, name, st.Driver), name)] += util;
        }
        for (const auto& [name, pct] : st.EnginePercent)
            FUtilization[GPUInstanceName(pid, luid, 0, EngineId(st.PDev, name, st.Driver), name)] += pct;
        // Memory is a level and not a running count, so it is valid from the first sample on.
        FDedicated[MemoryInstance(pid, luid)] += double(st.DedicatedBytes);
        FShared[MemoryInstance(pid, luid)] += double(st.SharedBytes);
        seen.emplace(key, std::move(c));
    }
    // Clients that are gone (the process ended, the file was closed) are
    // forgotten with their counters.
    FClients = std::move(seen);
    // Done after all clients are summed: two clients of one process may add up to more than 100 on
    // an engine.
    for (auto& [name, v] : FUtilization)
        v = std::clamp(v, 0.0, 100.0);

    // The load of the whole device is filed under process 0 and the engine name kDeviceEngineName,
    // so it passes through the same parsing and folding as the process figures.
    for (const auto& [slot, pct] : sample.deviceBusyPercent) {
        TLUID luid;
        if (ParseSlot(LowerCase(slot), luid))
            FUtilization[GPUInstanceName(0, luid, 0, EngineId(LowerCase(slot), kDeviceEngineName, std::string()), kDeviceEngineName)] =
                std::clamp(pct, 0.0, 100.0);
    }
    for (const auto& [slot, used] : sample.deviceMemoryUsed) {
        TLUID luid;
        if (!ParseSlot(LowerCase(slot), luid))
            continue;
        FAdapterDedicated[AdapterInstance(luid)] = double(used.first);
        FAdapterShared[AdapterInstance(luid)] = double(used.second);
    }
    // Time and client counts move on together; a delta measured over one span must not be divided
    // by another.
    FPreviousNs = sample.timeNs;
    FHavePrevious = true;
}

// Names come out sorted, as the maps hold them. An unknown object gives an empty list.
std::vector<std::string> TGPUCounterSet::Instances(const std::string& object) const
{
    std::vector<std::string> out;
    auto keys = [&](const std::map<std::string, double>& m) {
        for (const auto& [k, v] : m)
            out.push_back(k);
    };
    if (SameText(object, kGPUEngineObject)) {
        keys(FUtilization);
    } else if (SameText(object, kGPUProcessMemoryObject)) {
        keys(FDedicated);
    } else if (SameText(object, kGPUAdapterMemoryObject)) {
        keys(FAdapterDedicated);
        keys(FAdapterShared);
        // An adapter normally appears in both maps; std::unique drops only neighbours, hence the
        // sort before it.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

// Object and counter ignore case, but the instance must match exactly as the naming functions
// wrote it. An empty result means that no such instance or counter exists, as opposed to a value
// of 0.
std::optional<double> TGPUCounterSet::Value(const std::string& object, const std::string& instance,
                                            const std::string& counter) const
{
    const std::map<std::string, double>* m = nullptr;
    if (SameText(object, kGPUEngineObject) && SameText(counter, "Utilization Percentage"))
        m = &FUtilization;
    else if (SameText(object, kGPUProcessMemoryObject))
        m = SameText(counter, "Dedicated Usage") ? &FDedicated : SameText(counter, "Shared Usage") ? &FShared : nullptr;
    else if (SameText(object, kGPUAdapterMemoryObject))
        m = SameText(counter, "Dedicated Usage")  ? &FAdapterDedicated
            : SameText(counter, "Shared Usage") ? &FAdapterShared
                                                : nullptr;
    if (!m)
        return std::nullopt;
    const auto it = m->find(instance);
    if (it == m->end())
        return std::nullopt;
    return it->second;
}

// ---- The fold -------------------------------------------------------------------

TGPUProcess& TGPUProcesses::Find(uint32_t pid)
{
    for (auto& p : Items)
        if (p.ID == pid)
            return p;
    Items.push_back({pid, 0, 0, 0});
    return Items.back();
}

const TGPUProcess* TGPUProcesses::Get(uint32_t pid) const
{
    for (const auto& p : Items)
        if (p.ID == pid)
            return &p;
    return nullptr;
}

namespace {

// Adapters are matched by LUID alone; the physical number is taken from the first instance seen.
// As with the engines below, a later insertion into the same list can invalidate the returned
// reference.
TGPU& FindUnit(TGPUPerformance& gpu, const TLUID& luid, uint32_t phys)
{
    for (auto& u : gpu.Units)
        if (u.LUID == luid)
            return u;
    TGPU u;
    u.LUID = luid;
    u.PhysID = phys;
    gpu.Units.push_back(std::move(u));
    return gpu.Units.back();
}

TGPUEngine& FindEngine(TGPU& unit, uint32_t id)
{
    for (auto& e : unit.Engines)
        if (e.ID == id)
            return e;
    TGPUEngine e;
    e.ID = id;
    unit.Engines.push_back(std::move(e));
    return unit.Engines.back();
}

}  // namespace

// Rebuilds the figures from the instance names and a value lookup for each kind. Units and engines
// survive from pass to pass with zeroed figures and so keep their places, while the process lists
// are built anew. The Utilization of units and of the whole stays 0 here; UpdateGPUUtilization
// fills it afterwards.
void FoldGPU(TGPUPerformance& gpu, std::vector<std::string> engineInstances,
             const std::function<double(const std::string&)>& engineValue,
             const std::vector<std::string>& dedicatedInstances,
             const std::function<double(const std::string&)>& dedicatedValue,
             const std::vector<std::string>& sharedInstances,
             const std::function<double(const std::string&)>& sharedValue,
             const std::vector<std::pair<std::string, double>>& adapterDedicated,
             const std::vector<std::pair<std::string, double>>& adapterShared)
{
    gpu.Utilization = gpu.DedicatedUsage = gpu.SharedUsage = 0;
    gpu.Processes.Items.clear();
    const bool wasEmpty = gpu.Units.empty();
    for (auto& u : gpu.Units) {
        u.Utilization = u.DedicatedUsage = u.SharedUsage = 0;
        for (auto& e : u.Engines) {
            e.Utilization = 0;
            e.Processes.Items.clear();
        }
    }
    // Makes the order in which new units and engines are appended independent of the order the
    // caller delivers. This is text order, so "pid_10" comes before "pid_2".
    std::sort(engineInstances.begin(), engineInstances.end());
    TGPUInstance in;
    for (const auto& name : engineInstances) {
        if (!ParseGPUInstanceName(name, in))
            continue;  // not one of ours: skipped rather than ending the pass
        const double v = engineValue(name);
        TGPU& unit = FindUnit(gpu, in.LUID, in.Phys);
        TGPUEngine& engine = FindEngine(unit, in.Engine);
        // One value counts in three places. A process with 30 on engine 0 and 20 on engine 1 shows
        // those figures in the engines but 50 in the overall list, so a process total may exceed
        // 100.
        engine.Utilization += v;
        engine.Processes.Find(in.PID).Utilization += v;
        gpu.Processes.Find(in.PID).Utilization += v;
    }
    auto memory = [&](const std::vector<std::string>& names, const std::function<double(const std::string&)>& value,
                      bool dedicated) {
        for (const auto& name : names) {
            if (!ParseGPUInstanceName(name, in))
                continue;
            const double v = value(name);
            TGPU& unit = FindUnit(gpu, in.LUID, in.Phys);
            TGPUProcess& p = gpu.Processes.Find(in.PID);
            if (dedicated) {
                unit.DedicatedUsage += v;
                p.DedicatedUsage += v;
                gpu.DedicatedUsage += v;
            } else {
                unit.SharedUsage += v;
                p.SharedUsage += v;
                gpu.SharedUsage += v;
            }
        }
    };
    memory(dedicatedInstances, dedicatedValue, true);
    memory(sharedInstances, sharedValue, false);
    // Engines are put in ID order at the first fill only. Later arrivals stay at the end, so
    // positions already handed out do not shift.
    if (wasEmpty)
        for (auto& u : gpu.Units)
            std::sort(u.Engines.begin(), u.Engines.end(),
                      [](const TGPUEngine& a, const TGPUEngine& b) { return a.ID < b.ID; });
    auto adapterMemory = [&](const std::vector<std::pair<std::string, double>>& list, bool dedicated) {
        for (const auto& [name, v] : list) {
            const auto at = name.find("luid_");
            if (at == std::string::npos || !ParseGPUInstanceName(name.substr(at), in))
                continue;
            // The adapter's own figure replaces the sum over processes, so this must run after the
            // process memory. It creates no units, and the totals in gpu keep the process sums.
            for (auto& u : gpu.Units)
                if (u.LUID == in.LUID)
                    (dedicated ? u.DedicatedUsage : u.SharedUsage) = v;
        }
    };
    adapterMemory(adapterDedicated, true);
    adapterMemory(adapterShared, false);
}

// The busiest engine stands for the adapter and the busiest adapter for the whole: engines at 40
// and 70 give 70, not 110. Needs the engine figures of a finished FoldGPU.
double UpdateGPUUtilization(TGPUPerformance& gpu)
{
    double top = 0;
    for (auto& u : gpu.Units) {
        u.Utilization = 0;
        for (const auto& e : u.Engines)
            u.Utilization = std::max(u.Utilization, e.Utilization);
        top = std::max(top, u.Utilization);
    }
    gpu.Utilization = top;
    return top;
}

// ---- The thread -----------------------------------------------------------------

TPerfMonThread::TPerfMonThread(platform::Host* host) : FHost(host ? *host : platform::defaultHost())
{
    FInterval = 1000;
    FUseSynchronize = true;
}

// The handler is dropped and the thread stopped before any member is cleared, because Execute uses
// them. FLock is taken only after Stop, since the loop needs it to get through its current pass.
TPerfMonThread::~TPerfMonThread()
{
    SetOnInterval(std::function<void()>());
    Stop();
    std::lock_guard lock(FLock);
    FList.clear();
    FCL.clear();
    FGPU = {};
}

std::string TPerfMonThread::WithMachine(const std::string& path) const
{
    return path.find("\\\\") == std::string::npos ? kMachine + path : path;
}

// Returns 0 on success, also when a wildcard matches no instance at the moment. On an error
// nothing is recorded, neither a record nor a definition.
uint32_t TPerfMonThread::AddCounterLocked(const std::string& APath, bool AAddDef)
{
    platform::DisplaySource* source = FHost.display.get();
    const std::string path = WithMachine(APath);
    std::string object, instance, counter;
    if (!source || !SplitPath(path, object, instance, counter))
        return kPdhNoObject;
    if (!KnownCounter(object, counter))
        return kPdhNoCounter;
    if (instance.find('*') == std::string::npos) {
        FList.push_back({path, FNextHandle++, 0});
    } else {
        // These three lists hold the instance names FoldLocked hands to FoldGPU. They are tied to
        // the exact paths as passed in, without a machine part; another wildcard path gets records
        // but does not feed the fold.
        std::vector<std::string>* kind = nullptr;
        if (SameText(APath, kGPUEnginePath))
            kind = &FGPUUIL;
        else if (SameText(APath, kGPUProcessDedicatedPath))
            kind = &FGPUDUIL;
        else if (SameText(APath, kGPUProcessSharedPath))
            kind = &FGPUSUIL;
        if (kind)
            kind->clear();
        // A counter library knows the instances before its first
        // collection; these counters know them from a sample.
        if (!FCounters.Collected())
            CollectLocked();
        const auto open = path.find('(');
        const auto close = path.find(')', open);
        for (const auto& name : FCounters.Instances(object)) {
            if (!MatchesMask(name, instance))
                continue;
            // Puts the instance in place of the mask: "\\localhost\A(*)\C" with "pid_5" becomes
            // "\\localhost\A(pid_5)\C".
            FList.push_back({path.substr(0, open + 1) + name + path.substr(close), FNextHandle++, 0});
            if (kind)
                kind->push_back(name);
        }
    }
    // The definition keeps the path as given, wildcard included, so that BeginPassLocked can
    // expand it again.
    if (AAddDef)
        FCL.emplace_back(APath, false);
    return 0;
}

uint32_t TPerfMonThread::AddCounter(const std::string& APath, bool ALocalize, bool AAddDef)
{
    std::lock_guard lock(FLock);
    return AddCounterLocked(APath, AAddDef);
}

// The path works as a mask on the records, so a wildcard removes all its expansions. Definitions
// are compared as plain text, and a wildcard removes just the one written the same way.
void TPerfMonThread::RemoveCounterLocked(const std::string& APath, bool ARemoveDef)
{
    const std::string mask = WithMachine(APath);
    FList.erase(std::remove_if(FList.begin(), FList.end(),
                               [&](const TPerformanceCounter& c) { return MatchesMask(c.Path, mask); }),
                FList.end());
    if (ARemoveDef)
        FCL.erase(std::remove_if(FCL.begin(), FCL.end(), [&](const auto& d) { return SameText(d.first, APath); }),
                  FCL.end());
}

void TPerfMonThread::RemoveCounter(const std::string& APath, bool ALocalize, bool ARemoveDef)
{
    std::lock_guard lock(FLock);
    RemoveCounterLocked(APath, ARemoveDef);
}

std::optional<double> TPerfMonThread::CounterValueLocked(const std::string& path) const
{
    std::string object, instance, counter;
    if (!SplitPath(path, object, instance, counter))
        return std::nullopt;
    return FCounters.Value(object, instance, counter);
}

// Reads the values of the last pass and takes no sample. A path with "(*)" gives the sum over its
// records; an unknown path gives 0, the same as an idle counter.
double TPerfMonThread::ReadCounter(const std::string& APath, bool ALocalize)
{
    std::lock_guard lock(FLock);
    const std::string path = WithMachine(APath);
    if (path.find("(*)") != std::string::npos) {
        double sum = 0;
        for (const auto& c : FList)
            if (MatchesMask(c.Path, path))
                sum += c.Value;
        return sum;
    }
    for (const auto& c : FList)
        if (SameText(c.Path, path))
            return c.Value;
    return 0;
}

// Judged by the object name: the machine part and everything from the first parenthesis on are cut
// away, so neither instance nor counter name is checked. An exception from the source counts as
// "does not exist".
bool TPerfMonThread::CounterExists(const std::string& APath, bool ALocalize)
{
    try {
        std::string p = APath;
        if (StartsWith(p, "\\\\")) {
            const auto next = p.find('\\', 2);
            p = next == std::string::npos ? std::string() : p.substr(next + 1);
        }
        if (const auto open = p.find('('); open != std::string::npos)
            p = p.substr(0, open);
        if (StartsWith(p, "\\"))
            p = p.substr(1);
        const bool known =
            SameText(p, kGPUEngineObject) || SameText(p, kGPUProcessMemoryObject) || SameText(p, kGPUAdapterMemoryObject);
        platform::DisplaySource* source = FHost.display.get();
        return known && source && source->usageAvailable();
    } catch (...) {
        return false;
    }
}

// Lists what the latest sample contained, whether or not counters were added for it. A path that
// cannot be split leaves the list empty.
void TPerfMonThread::GetCounterInstances(const std::string& APath, std::vector<std::string>& AList, bool ALocalize)
{
    std::lock_guard lock(FLock);
    std::string object, instance, counter;
    AList.clear();
    if (SplitPath(WithMachine(APath), object, instance, counter))
        AList = FCounters.Instances(object);
}

int TPerfMonThread::CounterCount() const
{
    std::lock_guard lock(FLock);
    return static_cast<int>(FList.size());
}

// Returns a copy. An index is good only for the moment, as the list is rebuilt between passes; one
// out of range gives an empty record instead of failing.
TPerformanceCounter TPerfMonThread::GetCounter(int AIndex) const
{
    std::lock_guard lock(FLock);
    if (AIndex < 0 || std::size_t(AIndex) >= FList.size())
        return {};
    return FList[std::size_t(AIndex)];
}

// Stops at the first path refused and leaves those before it in place. The lock is taken for each
// path separately, so a pass may run in between.
bool TPerfMonThread::AddGPUMonitoringCounters()
{
    for (const char* p : {kGPUEnginePath, kGPUAdapterDedicatedPath, kGPUAdapterSharedPath, kGPUProcessDedicatedPath,
                          kGPUProcessSharedPath})
        if (AddCounter(p, false, true) != 0)
            return false;
    return true;
}

bool TPerfMonThread::GPUMonitoringActive() const
{
    std::lock_guard lock(FLock);
    return FGPU.Active;
}

// Switches only the fold. Sampling and counter values go on, and after switching off, the figures
// of the last fold remain readable.
void TPerfMonThread::SetGPUMonitoringActive(bool value)
{
    std::lock_guard lock(FLock);
    FGPU.Active = value;
}

bool TPerfMonThread::GPUMonitoringAvailable() const
{
    std::lock_guard lock(FLock);
    return FGPU.Available;
}

// Besides returning the total this writes the Utilization of each unit, which a fold sets to 0.
// Call it before reading that field through GetGPU.
double TPerfMonThread::GPUUtilization()
{
    std::lock_guard lock(FLock);
    return UpdateGPUUtilization(FGPU);
}

// Returns a copy, so the caller can use it while the next fold changes the original. An unknown
// adapter gives a default unit.
TGPU TPerfMonThread::GetGPU(const TLUID& ALUID) const
{
    std::lock_guard lock(FLock);
    for (const auto& u : FGPU.Units)
        if (u.LUID == ALUID)
            return u;
    return {};
}

double TPerfMonThread::GetGPUEngineUtilization(const TLUID& ALUID, uint32_t AEID) const
{
    std::lock_guard lock(FLock);
    for (const auto& u : FGPU.Units)
        if (u.LUID == ALUID)
            for (const auto& e : u.Engines)
                if (e.ID == AEID)
                    return e.Utilization;
    return 0;
}

// The sum over all engines and adapters, so it may exceed 100. An unknown process gives 0;
// IsGPUProcess tells it from an idle one.
double TPerfMonThread::GetGPUProcessUtilization(uint32_t APID) const
{
    std::lock_guard lock(FLock);
    const TGPUProcess* p = FGPU.Processes.Get(APID);
    return p ? p->Utilization : 0;
}

double TPerfMonThread::GetGPUProcessDedicatedUsage(uint32_t APID) const
{
    std::lock_guard lock(FLock);
    const TGPUProcess* p = FGPU.Processes.Get(APID);
    return p ? p->DedicatedUsage : 0;
}

double TPerfMonThread::GetGPUProcessSharedUsage(uint32_t APID) const
{
    std::lock_guard lock(FLock);
    const TGPUProcess* p = FGPU.Processes.Get(APID);
    return p ? p->SharedUsage : 0;
}

// True for a process with an instance in the last fold, even if it used no engine time.
bool TPerfMonThread::IsGPUProcess(uint32_t APID) const
{
    std::lock_guard lock(FLock);
    return FGPU.Processes.Get(APID) != nullptr;
}

uint32_t TPerfMonThread::Interval() const
{
    std::lock_guard lock(FLock);
    return FInterval;
}

void TPerfMonThread::SetInterval(uint32_t ms)
{
    std::lock_guard lock(FLock);
    FInterval = ms;
}

void TPerfMonThread::SetOnInterval(TPerfMonNotifyEvent handler)
{
    // An empty handler must be passed on as empty. Wrapped in the lambda below it would look set,
    // and calling it would throw.
    if (!handler) {
        TWorkerThread::SetOnInterval(std::function<void()>());
        return;
    }
    TWorkerThread::SetOnInterval([this, handler] { handler(*this); });
}

bool TPerfMonThread::UseSynchronize() const
{
    std::lock_guard lock(FLock);
    return FUseSynchronize;
}

void TPerfMonThread::SetUseSynchronize(bool value)
{
    std::lock_guard lock(FLock);
    FUseSynchronize = value;
}

// On failure the counters of the previous sample stay as they are, and callers must not format or
// fold as if there were new ones.
bool TPerfMonThread::CollectLocked()
{
    platform::DisplaySource* source = FHost.display.get();
    if (!source)
        return false;
    const auto sample = source->usageSample();
    if (!sample)
        return false;
    FCounters.Collect(*sample);
    return true;
}

void TPerfMonThread::BeginPassLocked()
{
    FGPU.Available = false;
    // Availability is worked out anew from the definitions, so it goes off when the last GPU path
    // is removed.
    const auto defs = FCL;
    for (const auto& [path, localize] : defs) {
        if (path.find("GPU") != std::string::npos)
            FGPU.Available = true;
        if (path.find('*') != std::string::npos) {
            // Re-expanded every pass: instances come and go with processes.
            RemoveCounterLocked(path, false);
            AddCounterLocked(path, false);
        }
    }
}

void TPerfMonThread::FormatValuesLocked()
{
    // A record whose instance is gone from the sample reads 0 rather than keeping its old value.
    for (auto& c : FList)
        c.Value = CounterValueLocked(c.Path).value_or(0);
}

void TPerfMonThread::FoldLocked()
{
    // Values by instance, from the records just formatted.
    std::map<std::string, double> engine, dedicated, shared;
    std::vector<std::pair<std::string, double>> adapterDedicated, adapterShared;
    for (const auto& c : FList) {
        std::string object, instance, counter;
        if (!SplitPath(c.Path, object, instance, counter))
            continue;
        if (SameText(object, kGPUEngineObject))
            engine[instance] = c.Value;
        else if (SameText(object, kGPUProcessMemoryObject))
            (SameText(counter, "Dedicated Usage") ? dedicated : shared)[instance] = c.Value;
        else if (SameText(object, kGPUAdapterMemoryObject))
            (SameText(counter, "Dedicated Usage") ? adapterDedicated : adapterShared).emplace_back(instance, c.Value);
    }
    // The lookup keeps a reference to its map, so the maps must outlive the FoldGPU call. A name
    // without a record counts as 0.
    auto from = [](const std::map<std::string, double>& m) {
        return [&m](const std::string& name) {
            const auto it = m.find(name);
            return it == m.end() ? 0.0 : it->second;
        };
    };
    FoldGPU(FGPU, FGPUUIL, from(engine), FGPUDUIL, from(dedicated), FGPUSUIL, from(shared), adapterDedicated,
            adapterShared);
}

// One pass without the wait and without calling the handler. The first sample sets the baseline
// and the second is measured against it, so the rates cover just the short time between the two.
void TPerfMonThread::RunPass()
{
    std::lock_guard lock(FLock);
    BeginPassLocked();
    CollectLocked();
    if (CollectLocked()) {
        FormatValuesLocked();
        if (FGPU.Active && FGPU.Available)
            FoldLocked();
    }
}

void TPerfMonThread::Execute()
{
    if (!FHost.display)
        return;  // no counter source: the loop ends at once
    while (!Terminated()) {
        if (!PausePoint())
            break;
        uint64_t t0 = 0;
        {
            std::lock_guard lock(FLock);
            t0 = NowMs();
            // The paths are expanded from the instances of the sample before this one. A process
            // that first shows up in the samples below gets its records in the next pass.
            BeginPassLocked();
            CollectLocked();
        }
        // Waits without FLock so that readers and setters are not held up for a whole interval.
        // The interval is read afresh here, so a change takes effect from the next wait.
        WaitForNextPass(t0, Interval(), NowMs, [this](unsigned ms) { return SleepFor(ms); });
        if (Terminated())
            break;
        {
            std::lock_guard lock(FLock);
            if (CollectLocked()) {
                FormatValuesLocked();
                if (FGPU.Active && FGPU.Available)
                    FoldLocked();
            }
        }
        // The handler runs with the lock released, since it will want to call the readers, which
        // take FLock. It is notified even if the second sample failed. Without synchronizing it
        // runs directly on this thread and delays the next pass.
        if (UseSynchronize())
            RaiseInterval();
        else if (auto handler = IntervalHandler())
            handler();
    }
}
