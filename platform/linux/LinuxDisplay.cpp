/*
 * Describes the graphics adapters, connectors, sensors and GPU load of a Linux machine, from
 * sysfs, /proc, NVML, Vulkan and the i915 and xe drivers. The same calls answer from a live
 * machine or from a recording: with a recorder, library and driver answers are also stored as
 * key/value text, and a replay reads them back in their place. cards() gives the DRM cards that
 * the adapter, sensor and load readings start from. Load comes as samples of raw counters with a
 * time, so a consumer needs two of them to work out a rate. The public readings that touch cached
 * state lock mutex_; the helpers below them expect it held.
 */
#include "platform/linux/LinuxDisplay.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <thread>

#include "platform/RawText.h"
#include "platform/linux/InRuns.h"
#include "platform/linux/RootFs.h"

#if __has_include(<i915_drm.h>)
#include <i915_drm.h>
#define VINTREL_HAVE_I915_QUERY 1
#endif

namespace platform::linuxhost {

namespace {

// Four samples with three pauses of 250 ms between them: taking them holds the recording up for
// about 750 ms.
constexpr int kRecordedSamples = 4;
constexpr int kRecordSampleMs = 250;
constexpr std::size_t kFdinfoLimit = 64u << 10;
constexpr std::size_t kEdidLimit = 32u << 10;

// Drivers that publish per-client engine statistics in fdinfo.
const char* const kFdinfoDrivers[] = {"amdgpu", "i915", "xe", "msm", "panfrost", "panthor", "v3d", "etnaviv",
                                      "lima", "powervr", "ivpu", "nouveau"};
// Kernel drivers that only draw into memory or forward to the host.
const char* const kSoftwareDrivers[] = {"simple-framebuffer", "simpledrm", "vkms", "vgem", "virtio_gpu",
                                        "virtio-pci", "vboxvideo", "efifb", "vesafb"};
// Marks an adapter as software whichever driver is bound to it, even when none is.
constexpr uint32_t kVirtioVendor = 0x1AF4;

// The monotonic clock is not moved by setting the time of day, so the difference between two
// samples is real elapsed time.
uint64_t monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, so the product is computed in 64 bits.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Succeeds only when the whole trimmed text is one number: "1234" parses, "1234 ns" does not.
// Empty text leaves `out` untouched, but text with a tail has already written the leading number
// there, so `out` counts only after true. A value beyond 64 bits comes out as the largest one and
// still succeeds.
bool parseUnsigned(const std::string& text, int base, uint64_t& out)
{
    const std::string t = trimBoth(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    out = std::strtoull(t.c_str(), &end, base);
    return end && *end == '\0';
}

// Parses the first line. Base 0 lets the prefix decide ("0x10" is 16, "010" is 8), so callers name
// the base when they know it. A missing file and an unparsable one both give nothing, which keeps
// them apart from a file that says 0.
std::optional<uint64_t> readUnsigned(FileReader& files, const std::string& path, int base = 0)
{
    const auto text = files.read(path, 4096);
    uint64_t v = 0;
    if (!text || !parseUnsigned(firstLine(*text), base, v))
        return std::nullopt;
    return v;
}

// A file that cannot be read and one with a blank first line both give an empty string; callers
// treat the two alike.
std::string readLine(FileReader& files, const std::string& path)
{
    const auto text = files.read(path, 4096);
    return text ? trimBoth(firstLine(*text)) : std::string();
}

// Splits at the first '=', so a value may hold further ones. The map is returned by value and
// callers index it with []: a missing key, or a missing file, then reads as an empty string.
std::map<std::string, std::string> readUevent(FileReader& files, const std::string& dir)
{
    std::map<std::string, std::string> kv;
    if (const auto text = files.read(dir + "/uevent", 16384))
        for (const auto& line : splitLines(*text))
            if (const auto eq = line.find('='); eq != std::string::npos)
                kv[line.substr(0, eq)] = line.substr(eq + 1);
    return kv;
}

// Reads the hexadecimal form "0000:03:00.0". The extra %c catches anything behind the function
// number: sscanf then returns 5 and the text is refused. On failure the outputs keep what they
// held, and callers rely on that for devices without a PCI address.
bool parseSlot(const std::string& slot, int& domain, int& bus, int& device, int& function)
{
    unsigned d = 0, b = 0, dev = 0, f = 0;
    char tail = 0;
    if (std::sscanf(slot.c_str(), "%x:%x:%x.%x%c", &d, &b, &dev, &f, &tail) != 4)
        return false;
    domain = int(d);
    bus = int(b);
    device = int(dev);
    function = int(f);
    return true;
}

// Digits only, with no sign or blank, and not empty. This picks the process folders out of /proc
// and tells "card0" from "card0-DP-1".
bool isNumber(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Turns a link target such as "../../../bus/pci/drivers/amdgpu" into "amdgpu"; a path without a
// slash comes back whole.
std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares by content: each C string is held against a std::string, so no pointer comparison slips
// in.
bool listed(const char* const* list, std::size_t n, const std::string& name)
{
    return std::find(list, list + n, name) != list + n;
}

// Bounds both the answer size a driver may ask for and the bytes decoded from a recording, so
// neither can make the buffers grow without limit.
constexpr std::size_t kQueryLimit = 64u << 10;

#ifdef VINTREL_HAVE_I915_QUERY
// xe's query, as its uapi header defines it; Debian 12's headers predate xe.
struct XeDeviceQuery {
    // The order and widths of these fields are the kernel's binary interface: 8 + 4 + 4 + 8 + 16 =
    // 40 bytes without padding.
    uint64_t extensions;
    uint32_t query;
    uint32_t size;
    uint64_t data;
    uint64_t reserved[2];
};
constexpr uint32_t kXeQueryMemRegions = 1;
// DRM_IOWR encodes the size of the struct in the request number, so changing XeDeviceQuery also
// changes which request is sent.
constexpr unsigned long kXeIoctlDeviceQuery = DRM_IOWR(DRM_COMMAND_BASE + 0x00, XeDeviceQuery);

// Repeats a call that a signal interrupted or that the driver asked to try again. Other errors
// come back as -1 with errno as the call left it.
int retryIoctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r == -1 && (errno == EINTR || errno == EAGAIN));
    return r;
}

// Asks the driver for its memory regions: once for the size, once for the
// answer. Render nodes need no privilege, unlike the primary card node.
std::vector<uint8_t> queryMemoryRegions(const std::string& node, const std::string& driver)
{
    // A node that cannot be opened gives an empty answer, the same as a driver that refuses the
    // query. Past this point the paths run through the close() at the end, so an early return
    // added in between would leak the descriptor.
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<uint8_t> out;
    if (driver == "i915") {
        drm_i915_query_item item {};
        item.query_id = DRM_I915_QUERY_MEMORY_REGIONS;
        drm_i915_query q {};
        q.num_items = 1;
        // The kernel writes the length back through this pointer, so `item` has to outlive both
        // calls.
        q.items_ptr = uint64_t(uintptr_t(&item));
        // With no buffer and a length of zero, the driver fills in the length it needs. An error
        // of the single item is reported as a negative length while the ioctl itself returns 0,
        // hence the check of both.
        if (retryIoctl(fd, DRM_IOCTL_I915_QUERY, &q) == 0 && item.length > 0 && std::size_t(item.length) <= kQueryLimit) {
            out.assign(std::size_t(item.length), 0);
            item.data_ptr = uint64_t(uintptr_t(out.data()));
            // The second answer is checked anew: the length may differ from the first one. One
            // larger than the buffer is dropped, a shorter one cuts the buffer to the bytes
            // written.
            if (retryIoctl(fd, DRM_IOCTL_I915_QUERY, &q) != 0 || item.length <= 0 || std::size_t(item.length) > out.size())
                out.clear();
            else
                out.resize(std::size_t(item.length));
        }
    } else if (driver == "xe") {
        XeDeviceQuery q {};
        q.query = kXeQueryMemRegions;
        // The same two steps as for i915, but the size and the buffer address stand in the query
        // itself and the size is unsigned.
        if (retryIoctl(fd, kXeIoctlDeviceQuery, &q) == 0 && q.size > 0 && q.size <= kQueryLimit) {
            out.assign(q.size, 0);
            q.data = uint64_t(uintptr_t(out.data()));
            if (retryIoctl(fd, kXeIoctlDeviceQuery, &q) != 0 || q.size > out.size())
                out.clear();
            else
                out.resize(q.size);
        }
    }
    ::close(fd);
    return out;
}
#endif

// Two lower-case digits a byte, high half first: 0x3F becomes "3f". fromHex reads this form back.
std::string toHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// One character that is not a hex digit rejects the whole text, so a damaged recording gives no
// answer instead of a partly decoded one. A single digit left at the end is ignored: "0a1" gives
// the one byte 0x0A.
std::vector<uint8_t> fromHex(const std::string& text)
{
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size() && out.size() < kQueryLimit; i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

}  // namespace

// ---- Client scan --------------------------------------------------------------

std::vector<DrmClientFile> DrmClientScanner::scan()
{
    // The full walk through every process runs on one scan in kRescanEvery. In between, only
    // processes not walked yet have their descriptors listed, so a device opened later by a known
    // process shows up at the next full walk.
    const bool rescan = scans_++ % kRescanEvery == 0;
    std::set<int> present;
    if (const auto entries = files_.list("/proc"))
        for (const auto& e : *entries)
            if (isNumber(e.name))
                present.insert(std::atoi(e.name.c_str()));
    // Processes that ended are forgotten here and in walked_. If their number stayed in walked_, a
    // new process given the same one would be passed over until the next full walk.
    for (auto it = clients_.begin(); it != clients_.end();)
        it = present.count(it->first) ? std::next(it) : clients_.erase(it);
    for (auto it = walked_.begin(); it != walked_.end();)
        it = present.count(*it) ? std::next(it) : walked_.erase(it);

    for (const int pid : present) {
        if (!rescan && walked_.count(pid))
            continue;
        // Marked before the folder is listed, so a process whose descriptors may not be read is
        // not tried again on every scan.
        walked_.insert(pid);
        const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
        std::vector<int> fds;
        if (const auto entries = files_.list(dir))
            for (const auto& e : *entries) {
                if (!isNumber(e.name))
                    continue;
                const auto target = files_.readLink(dir + "/" + e.name);
                // Matches card and render nodes alike, as both lie in this folder.
                if (target && target->rfind("/dev/dri/", 0) == 0)
                    fds.push_back(std::atoi(e.name.c_str()));
            }
        // On a full walk this drops a process that has closed its last graphics device. An entry
        // is replaced as a whole, never added to, so no descriptor is listed twice.
        if (fds.empty())
            clients_.erase(pid);
        else
            clients_[pid] = std::move(fds);
    }

    std::vector<DrmClientFile> out;
    // The statistics are read on every scan, also for descriptors found on earlier ones; only the
    // search for the descriptors is spared.
    for (auto& [pid, fds] : clients_) {
        for (auto it = fds.begin(); it != fds.end();) {
            auto text = files_.read("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(*it), kFdinfoLimit);
            if (!text) {
                it = fds.erase(it);  // closed since it was found
                continue;
            }
            // One process may appear several times, once for each descriptor; pid and descriptor
            // together identify an entry.
            out.push_back({pid, *it, std::move(*text)});
            ++it;
        }
    }
    return out;
}

// Adds `times` the growth between `first` and `last` to the engine counters in `text` and leaves
// the other lines as they are. With 400 ns in `first`, 1000 ns in `last` and 4/3 for `times`, a
// counter of 1000 ns becomes 1000 + 800 = 1800 ns.
std::string extendEngineCounters(const std::string& text, const std::string& first, const std::string& last,
                                 double times)
{
    // Written as a negation so that NaN returns the text unchanged too.
    if (!(times > 0))
        return text;
    // Collects the running counters of a text by key: "drm-engine-render:\t1234 ns" gives 1234
    // under "drm-engine-render". It serves whole texts as well as the single lines of the loop
    // below.
    auto counters = [](const std::string& t) {
        std::map<std::string, uint64_t> m;
        for (const auto& line : splitLines(t)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon);
            if (key.rfind("drm-engine-", 0) != 0 && key.rfind("drm-cycles-", 0) != 0 &&
                key.rfind("drm-total-cycles-", 0) != 0)
                continue;
            // A capacity line shares the "drm-engine-" prefix but tells how many engines there
            // are, not how long they ran, so it must not be extended.
            if (key.rfind("drm-engine-capacity-", 0) == 0)
                continue;
            uint64_t v = 0;
            std::string value = trimBoth(line.substr(colon + 1));
            // The unit has to go first, as parseUnsigned refuses text behind the number.
            if (const auto blank = value.find(' '); blank != std::string::npos)
                value.resize(blank);
            if (parseUnsigned(value, 10, v))
                m[key] = v;
        }
        return m;
    };
    const auto a = counters(first), b = counters(last);
    std::string out;
    for (const auto& line : splitLines(text)) {
        const auto colon = line.find(':');
        // A line without a colon gets an empty key. No counter is stored under that, so the line
        // is copied.
        const std::string key = colon == std::string::npos ? std::string() : line.substr(0, colon);
        const auto fa = a.find(key), fb = b.find(key);
        const auto here = counters(line);
        // A counter is extended when both ends of the recording have it and it did not fall
        // between them; the subtraction below is unsigned and would wrap otherwise.
        if (fa != a.end() && fb != b.end() && fb->second >= fa->second && here.count(key)) {
            const uint64_t v = here.at(key) + uint64_t(std::llround(times * double(fb->second - fa->second)));
            // The unit was cut off for parsing and is put back here; cycle counters carry none.
            const std::string unit = line.find(" ns") != std::string::npos ? " ns" : "";
            out += key + ":\t" + std::to_string(v) + unit + "\n";
        } else {
            out += line + "\n";
        }
    }
    return out;
}

// ---- The source ---------------------------------------------------------------

LinuxDisplay::LinuxDisplay(Context ctx, PciClasses pciClasses)
    : ctx_(ctx), pciClasses_(std::move(pciClasses)), pciIds_(ctx), nvmlRaw_(ctx, "nvml.txt"),
      vulkanRaw_(ctx, "vulkan.txt"), usageRaw_(ctx, "gpu_usage.txt"), drmRaw_(ctx, "drm_query.txt")
{
    // Per-second reads never go into a recording; the recording keeps its
    // own samples.
    if (ctx_.recorder) {
        // The second reader starts at the same root as the recorded one when that is a RootFs, so
        // the samples describe the same tree. Any other reader falls back to "/".
        const auto* machine = dynamic_cast<const RootFs*>(&ctx_.files);
        plainFiles_ = std::make_unique<RootFs>(machine ? machine->root() : std::string("/"));
    }
}

LinuxDisplay::~LinuxDisplay() = default;

// True when files are read straight from this machine's own root. Questions that go past the file
// reader (NVML, Vulkan, ioctls on render nodes) depend on it: they would describe this machine,
// not the tree being read.
bool LinuxDisplay::liveRoot() const
{
    const auto* machine = dynamic_cast<const RootFs*>(&ctx_.files);
    return machine && machine->root() == "/";
}

std::vector<LinuxDisplay::Card> LinuxDisplay::cards()
{
    std::vector<Card> out;
    const auto entries = ctx_.files.list("/sys/class/drm");
    if (!entries)
        return out;
    for (const auto& e : *entries) {
        // Accepts "card0", and refuses "renderD128" and connectors such as "card0-HDMI-A-1". The
        // prefix test comes first, which also makes substr(4) valid.
        if (e.name.rfind("card", 0) != 0 || !isNumber(e.name.substr(4)))
            continue;
        Card c;
        c.name = e.name;
        c.device = "/sys/class/drm/" + e.name + "/device";
        auto ue = readUevent(ctx_.files, c.device);
        // Empty for a card that is not a PCI device. Callers that key their results by slot skip
        // such cards.
        c.slot = ue["PCI_SLOT_NAME"];
        c.driver = ue["DRIVER"];
        out.push_back(std::move(c));
    }
    // Sorted by number, as plain text order would put card10 before card2. The filter above
    // guarantees the four letters that are skipped.
    std::sort(out.begin(), out.end(), [](const Card& a, const Card& b) {
        return std::atoi(a.name.c_str() + 4) < std::atoi(b.name.c_str() + 4);
    });
    return out;
}

// Reads the NVML facts once and then returns the kept result. The caller holds mutex_, which
// guards the flag and the facts.
std::optional<NvmlFacts> LinuxDisplay::nvml()
{
    if (nvmlLoaded_)
        return nvml_;
    // Set before the attempt, so a machine without the library is not asked again on every call.
    nvmlLoaded_ = true;
    if (ctx_.replay) {
        const auto count = nvmlRaw_.get("count");
        if (!count)
            return std::nullopt;
        NvmlFacts f;
        f.driverVersion = nvmlRaw_.get("driver_version").value_or("");
        // The count is text from the recording: something that is not a number gives 0 and no
        // devices, and the limit keeps a huge one from looping on.
        for (int i = 0; i < std::atoi(count->c_str()) && i < 64; ++i) {
            const std::string p = std::to_string(i) + ".";
            NvmlDeviceFacts d;
            d.busId = nvmlRaw_.get(p + "bus_id").value_or("");
            d.name = nvmlRaw_.get(p + "name").value_or("");
            // Shared by the two figures below and copied only after a successful parse, so a
            // missing figure leaves the field at its default.
            uint64_t v = 0;
            if (parseUnsigned(nvmlRaw_.get(p + "memory_total").value_or(""), 10, v))
                d.memoryTotal = v;
            if (parseUnsigned(nvmlRaw_.get(p + "memory_used").value_or(""), 10, v))
                d.memoryUsed = v;
            // A blank value means the figure was not available when it was recorded. It stays
            // absent here, so that it is not taken for a reading of 0.
            auto real = [&](const char* k) -> std::optional<double> {
                const auto s = nvmlRaw_.get(p + k);
                if (!s || s->empty())
                    return std::nullopt;
                return std::strtod(s->c_str(), nullptr);
            };
            d.gpuPercent = real("gpu_percent");
            d.temperatureC = real("temperature_c");
            d.fanPercent = real("fan_percent");
            d.powerW = real("power_w");
            d.graphicsClockMhz = real("graphics_clock_mhz");
            d.memoryClockMhz = real("memory_clock_mhz");
            f.devices.push_back(std::move(d));
        }
        nvml_ = std::move(f);
        return nvml_;
    }
    // The vendor libraries describe this machine; a tree read through
    // another root is not it.
    if (!liveRoot())
        return std::nullopt;
    nvml_ = queryNvml();
    if (nvml_ && ctx_.recorder) {
        nvmlRaw_.put("driver_version", nvml_->driverVersion);
        nvmlRaw_.put("count", std::to_string(nvml_->devices.size()));
        for (std::size_t i = 0; i < nvml_->devices.size(); ++i) {
            const auto& d = nvml_->devices[i];
            const std::string p = std::to_string(i) + ".";
            // The "{}" format writes the shortest text that reads back as the same double, so a
            // replay gets the recorded figure exactly.
            auto opt = [](const std::optional<double>& v) { return v ? fmt::format("{}", *v) : std::string(); };
            nvmlRaw_.put(p + "bus_id", d.busId);
            nvmlRaw_.put(p + "name", d.name);
            nvmlRaw_.put(p + "memory_total", std::to_string(d.memoryTotal));
            nvmlRaw_.put(p + "memory_used", std::to_string(d.memoryUsed));
            nvmlRaw_.put(p + "gpu_percent", opt(d.gpuPercent));
            nvmlRaw_.put(p + "temperature_c", opt(d.temperatureC));
            nvmlRaw_.put(p + "fan_percent", opt(d.fanPercent));
            nvmlRaw_.put(p + "power_w", opt(d.powerW));
            nvmlRaw_.put(p + "graphics_clock_mhz", opt(d.graphicsClockMhz));
            nvmlRaw_.put(p + "memory_clock_mhz", opt(d.memoryClockMhz));
        }
    }
    return nvml_;
}

// Follows the same scheme as nvml(): one attempt, its outcome kept, the recording instead of the
// drivers in a replay. The caller holds mutex_.
std::optional<std::vector<VulkanDeviceFacts>> LinuxDisplay::vulkan()
{
    if (vulkanLoaded_)
        return vulkan_;
    vulkanLoaded_ = true;
    if (ctx_.replay) {
        const auto count = vulkanRaw_.get("count");
        if (!count)
            return std::nullopt;
        std::vector<VulkanDeviceFacts> list;
        for (int i = 0; i < std::atoi(count->c_str()) && i < 64; ++i) {
            const std::string p = std::to_string(i) + ".";
            VulkanDeviceFacts f;
            f.name = vulkanRaw_.get(p + "name").value_or("");
            f.apiVersion = vulkanRaw_.get(p + "api_version").value_or("");
            f.type = std::atoi(vulkanRaw_.get(p + "type").value_or("0").c_str());
            // Base 16, because the ids are recorded as bare hex digits without a prefix.
            f.vendorId = uint32_t(std::strtoul(vulkanRaw_.get(p + "vendor_id").value_or("0").c_str(), nullptr, 16));
            f.deviceId = uint32_t(std::strtoul(vulkanRaw_.get(p + "device_id").value_or("0").c_str(), nullptr, 16));
            const std::string pci = vulkanRaw_.get(p + "pci").value_or("");
            // The result is not checked: for a device recorded without an address the fields
            // simply keep their defaults.
            parseSlot(pci, f.pciDomain, f.pciBus, f.pciDevice, f.pciFunction);
            list.push_back(std::move(f));
        }
        vulkan_ = std::move(list);
        return vulkan_;
    }
    if (!liveRoot())
        return std::nullopt;
    vulkan_ = queryVulkanDevices();
    if (vulkan_ && ctx_.recorder) {
        vulkanRaw_.put("count", std::to_string(vulkan_->size()));
        for (std::size_t i = 0; i < vulkan_->size(); ++i) {
            const auto& f = (*vulkan_)[i];
            const std::string p = std::to_string(i) + ".";
            vulkanRaw_.put(p + "name", f.name);
            vulkanRaw_.put(p + "api_version", f.apiVersion);
            vulkanRaw_.put(p + "type", std::to_string(f.type));
            vulkanRaw_.put(p + "vendor_id", fmt::format("{:04x}", f.vendorId));
            vulkanRaw_.put(p + "device_id", fmt::format("{:04x}", f.deviceId));
            // A negative bus stands for a driver that gave no PCI address; it is stored as blank
            // text instead of a made-up slot.
            vulkanRaw_.put(p + "pci", f.pciBus < 0 ? std::string()
                                                   : fmt::format("{:04x}:{:02x}:{:02x}.{:x}", f.pciDomain, f.pciBus,
                                                                 f.pciDevice, f.pciFunction));
        }
    }
    return vulkan_;
}

// Takes the same lock as adapters(), so the setting cannot change in the middle of a reading.
void LinuxDisplay::holdResults(bool hold)
{
    std::lock_guard lock(mutex_);
    adapters_.hold(hold);
}

// The reading runs with mutex_ held. readAdapters() and the helpers it calls therefore take no
// lock and must not call the public methods that do.
std::optional<std::vector<DisplayAdapterInfo>> LinuxDisplay::adapters()
{
    std::lock_guard lock(mutex_);
    return adapters_.get([this] { return readAdapters(); });
}

// Gives nothing only when neither the DRM nor the PCI listing can be read; an empty list means
// that the machine has no adapter. DRM cards come first, then display devices without a card, and
// NVML and Vulkan details are merged in last, since they are matched by the addresses found
// before.
std::optional<std::vector<DisplayAdapterInfo>> LinuxDisplay::readAdapters()
{
    const auto drm = ctx_.files.list("/sys/class/drm");
    const auto pci = ctx_.files.list("/sys/bus/pci/devices");
    if (!drm && !pci)
        return std::nullopt;

    const std::string kernel = readLine(ctx_.files, "/proc/sys/kernel/osrelease");
    // Fills in what a device folder tells and returns the slot its event file names, empty when it
    // names none. It serves cards and bare PCI functions alike.
    auto describe = [&](const std::string& dir, DisplayAdapterInfo& a) {
        auto ue = readUevent(ctx_.files, dir);
        std::string slot = ue["PCI_SLOT_NAME"];
        parseSlot(slot, a.pciDomain, a.pciBus, a.pciDevice, a.pciFunction);
        unsigned v = 0, d = 0;
        // Both ids must parse from the one "vendor:device" value; otherwise both come from their
        // own files, so the pair never mixes two sources.
        if (std::sscanf(ue["PCI_ID"].c_str(), "%x:%x", &v, &d) == 2) {
            a.vendorId = v;
            a.deviceId = d;
        } else {
            a.vendorId = uint32_t(readUnsigned(ctx_.files, dir + "/vendor", 16).value_or(0));
            a.deviceId = uint32_t(readUnsigned(ctx_.files, dir + "/device", 16).value_or(0));
        }
        if (std::sscanf(ue["PCI_SUBSYS_ID"].c_str(), "%x:%x", &v, &d) == 2) {
            a.subVendorId = v;
            a.subDeviceId = d;
        } else {
            a.subVendorId = uint32_t(readUnsigned(ctx_.files, dir + "/subsystem_vendor", 16).value_or(0));
            a.subDeviceId = uint32_t(readUnsigned(ctx_.files, dir + "/subsystem_device", 16).value_or(0));
        }
        uint64_t cls = 0;
        // The event file writes the class without a prefix ("30000") and the class file with one
        // ("0x030000"); base 16 reads both as 0x030000.
        if (parseUnsigned(ue["PCI_CLASS"], 16, cls))
            a.classCode = uint32_t(cls);
        else
            a.classCode = uint32_t(readUnsigned(ctx_.files, dir + "/class", 16).value_or(0));
        a.revision = uint32_t(readUnsigned(ctx_.files, dir + "/revision", 16).value_or(0));
        a.driver = ue["DRIVER"];
        if (a.driver.empty())
            if (const auto link = ctx_.files.readLink(dir + "/driver"))
                a.driver = baseName(*link);
        a.bootVga = readLine(ctx_.files, dir + "/boot_vga") == "1";
        a.biosVersion = readLine(ctx_.files, dir + "/vbios_version");
        // Drivers that do not publish this file leave 0, which stands for an unknown size. NVML
        // may fill it in further down.
        a.memoryBytes = readUnsigned(ctx_.files, dir + "/mem_info_vram_total", 10).value_or(0);
        if (a.vendorId) {
            const auto vendor = uint16_t(a.vendorId), device = uint16_t(a.deviceId);
            a.vendorName = pciIds_.vendorName(vendor).value_or("");
            a.deviceName = pciIds_.deviceName(vendor, device).value_or("");
            // The board name is looked up under the chip's ids plus the board's, and the maker is
            // put in front when known. A known maker without a known board gives no name.
            if (a.subVendorId) {
                const auto board =
                    pciIds_.subsystemName(vendor, device, uint16_t(a.subVendorId), uint16_t(a.subDeviceId));
                const auto maker = pciIds_.vendorName(uint16_t(a.subVendorId));
                if (board)
                    a.subsystemName = maker ? *maker + " " + *board : *board;
            }
        }
        // The class code holds three bytes: 0x030200 splits into class 0x03 and subclass 0x02, and
        // the lowest byte is not used for the name.
        if (a.classCode)
            a.className = pciIds_.subclassName(uint8_t(a.classCode >> 16), uint8_t(a.classCode >> 8)).value_or("");
        if (!a.driver.empty()) {
            // Module folders in sysfs are written with underscores even where the driver's name
            // has a hyphen: "virtio-pci" is found under "virtio_pci".
            std::string module = a.driver;
            std::replace(module.begin(), module.end(), '-', '_');
            a.driverVersion = readLine(ctx_.files, "/sys/module/" + module + "/version");
            // Drivers shipped with the kernel often have no version of their own; the kernel
            // release then stands in for it.
            if (a.driverVersion.empty())
                a.driverVersion = kernel;
        }
        a.software = listed(kSoftwareDrivers, std::size(kSoftwareDrivers), a.driver) || a.vendorId == kVirtioVendor;
        return slot;
    };

    std::vector<DisplayAdapterInfo> out;
    std::set<std::string> slots;
    for (const Card& c : cards()) {
        DisplayAdapterInfo a;
        a.card = c.name;
        const std::string slot = describe(c.device, a);
        // Remembered so that the PCI pass below does not list the same device a second time.
        if (!slot.empty())
            slots.insert(slot);
        a.memoryRegions = memoryRegions(slot, c.device, a.driver);
        a.engines = listedEngines(c);
        a.clientStatistics = listed(kFdinfoDrivers, std::size(kFdinfoDrivers), a.driver);
        a.deviceBusy = ctx_.files.exists(c.device + "/gpu_busy_percent");
        out.push_back(std::move(a));
    }
    // Display-class devices without a graphics driver are adapters too.
    if (pci) {
        std::vector<std::string> names;
        for (const auto& e : *pci)
            names.push_back(e.name);
        // A folder listing has no order to rely on; sorting keeps the adapters in the same order
        // from one reading to the next.
        std::sort(names.begin(), names.end());
        // Every function's class is looked at to find them: as the PCI
        // listing's reading gives them when the refresh has it (read ahead
        // for the Motherboard page, classes first), else in its class file.
        // Waiting for a large machine's whole listing took longer than its
        // class files, which a few threads read.
        std::map<std::string, uint32_t> listed;
        if (auto classes = pciClasses_ ? pciClasses_() : std::nullopt)
            listed = std::move(*classes);
        // One char for each function, not vector<bool>: the runs write their elements from several
        // threads, and packed bits would make neighbours share a byte.
        std::vector<char> display(names.size(), 0);
        forEachInRuns(names.size(), [&](std::size_t i) {
            if (slots.count(names[i]))
                return;
            // Lookups alone leave the map unchanged, so the threads can share it without a lock.
            const auto it = listed.find(names[i]);
            const auto cls = it != listed.end()
                                 ? std::optional<uint64_t>(it->second)
                                 : readUnsigned(ctx_.files, "/sys/bus/pci/devices/" + names[i] + "/class", 16);
            // The top byte of the three-byte class is the base class: 0x030000 >> 16 is 0x03, a
            // display device. A class that could not be read counts as none.
            display[i] = cls && (*cls >> 16) == 0x03;
        });
        // The descriptions are built in one thread and in name order, after the parallel part has
        // only marked which functions to take.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!display[i])
                continue;
            const std::string& slot = names[i];
            const std::string dir = "/sys/bus/pci/devices/" + slot;
            DisplayAdapterInfo a;
            // The event file may name no slot; the folder's own name is the address then.
            if (describe(dir, a).empty())
                parseSlot(slot, a.pciDomain, a.pciBus, a.pciDevice, a.pciFunction);
            out.push_back(std::move(a));
        }
    }

    const auto nv = nvml();
    // Starting the Vulkan drivers costs up to half a second (the software
    // rasteriser compiles itself); it is done only when there is an adapter
    // to match.
    const bool matchable = std::any_of(out.begin(), out.end(),
                                       [](const DisplayAdapterInfo& a) { return a.pciBus >= 0 && !a.software; });
    const auto vk = matchable ? vulkan() : std::nullopt;
    for (auto& a : out) {
        // Built in the form sysfs uses, four lower-case hex digits of domain first: 0, 3, 0, 0
        // gives "0000:03:00.0". The bus ids from NVML and the folder names under
        // /proc/driver/nvidia are compared in this form.
        const std::string slot = a.pciBus < 0 ? std::string()
                                              : fmt::format("{:04x}:{:02x}:{:02x}.{:x}", a.pciDomain, a.pciBus,
                                                            a.pciDevice, a.pciFunction);
        if (a.driver == "nvidia") {
            if (nv)
                for (const auto& d : nv->devices)
                    if (d.busId == slot) {
                        a.deviceBusy |= d.gpuPercent.has_value();
                        a.memoryBytes = d.memoryTotal;
                        // A name from the id database has priority; the library's name, and after
                        // it the one from /proc, only fill a gap.
                        if (a.deviceName.empty())
                            a.deviceName = d.name;
                    }
            if (nv && !nv->driverVersion.empty())
                a.driverVersion = nv->driverVersion;
            if (const auto info = ctx_.files.read("/proc/driver/nvidia/gpus/" + slot + "/information", 16384))
                for (const auto& line : splitLines(*info)) {
                    if (line.rfind("Video BIOS:", 0) == 0 && a.biosVersion.empty())
                        a.biosVersion = trimBoth(line.substr(11));
                    if (line.rfind("Model:", 0) == 0 && a.deviceName.empty())
                        a.deviceName = trimBoth(line.substr(6));
                }
        }
        if (vk) {
            // By PCI address; a driver without the bus-info extension by
            // its ids, when only one device has them.
            const VulkanDeviceFacts* match = nullptr;
            int byIds = 0;
            const VulkanDeviceFacts* idMatch = nullptr;
            for (const auto& f : *vk) {
                if (f.type == 4)
                    continue;  // a software rasteriser
                if (f.pciBus >= 0 && f.pciDomain == a.pciDomain && f.pciBus == a.pciBus &&
                    f.pciDevice == a.pciDevice && f.pciFunction == a.pciFunction)
                    match = &f;
                // Counts the devices that share the ids and have no address. With two identical
                // boards the count is 2 and neither is used, as nothing tells which one belongs to
                // this adapter.
                if (f.pciBus < 0 && f.vendorId == a.vendorId && f.deviceId == a.deviceId) {
                    ++byIds;
                    idMatch = &f;
                }
            }
            if (!match && byIds == 1)
                match = idMatch;
            if (match)
                a.vulkanVersion = match->apiVersion;
        }
    }
    // Done last because liveSample() asks NVML only when nvml() has already found devices, which
    // happened above. The flag keeps later readings from pausing for the samples again.
    if (ctx_.recorder && !samplesRecorded_) {
        samplesRecorded_ = true;
        recordSamples();
    }
    return out;
}

// Names the engine classes a card has, spelled as its driver's client statistics spell them.
// Drivers other than i915 and xe give an empty list. The answer, empty ones included, is kept by
// card name, because addDevices() asks for it with every sample.
std::vector<std::string> LinuxDisplay::listedEngines(const Card& card)
{
    if (const auto it = engineCache_.find(card.name); it != engineCache_.end())
        return it->second;
    std::set<std::string> found;
    if (card.driver == "i915") {
        // One folder per engine (rcs0, vcs1); the client statistics name the
        // classes.
        static const std::pair<const char*, const char*> classes[] = {
            {"rcs", "render"}, {"bcs", "copy"}, {"vcs", "video"}, {"vecs", "video-enhance"}, {"ccs", "compute"}};
        if (const auto list = ctx_.files.list("/sys/class/drm/" + card.name + "/engine"))
            for (const auto& e : *list) {
                // The instance number is cut off: "vcs0" and "vcs1" both become "vcs", and the set
                // keeps "video" once.
                std::string prefix = e.name;
                while (!prefix.empty() && prefix.back() >= '0' && prefix.back() <= '9')
                    prefix.pop_back();
                for (const auto& [sys, name] : classes)
                    if (prefix == sys)
                        found.insert(name);
            }
    } else if (card.driver == "xe") {
        // tileN/gtN/engines/<class>, named as the client statistics are.
        static const char* const classes[] = {"rcs", "bcs", "vcs", "vecs", "ccs"};
        if (const auto tiles = ctx_.files.list(card.device))
            for (const auto& t : *tiles) {
                if (t.name.rfind("tile", 0) != 0)
                    continue;
                const std::string tile = card.device + "/" + t.name;
                if (const auto gts = ctx_.files.list(tile))
                    for (const auto& g : *gts) {
                        if (g.name.rfind("gt", 0) != 0)
                            continue;
                        // The tiles and GTs of a card add to one set, so an engine class found in
                        // several of them is named once.
                        if (const auto engines = ctx_.files.list(tile + "/" + g.name + "/engines"))
                            for (const auto& e : *engines)
                                if (listed(classes, std::size(classes), e.name))
                                    found.insert(e.name);
                    }
            }
    }
    std::vector<std::string> out(found.begin(), found.end());
    engineCache_[card.name] = out;
    return out;
}

// Returns the driver's answer as raw bytes, without decoding it. The layout differs between i915
// and xe, so a reader of the bytes needs the driver's name as well. The first render node that
// answers is used.
std::vector<uint8_t> LinuxDisplay::memoryRegions(const std::string& slot, [[maybe_unused]] const std::string& device,
                                                 const std::string& driver)
{
    if ((driver != "i915" && driver != "xe") || slot.empty())
        return {};
    const std::string key = slot + ".memory_regions";
    // A replay is answered before any device node is opened. A key the recording lacks gives an
    // empty answer, like a driver that did not reply.
    if (ctx_.replay)
        return fromHex(drmRaw_.get(key).value_or(""));
    std::vector<uint8_t> answer;
#ifdef VINTREL_HAVE_I915_QUERY
    // The device's render node: drm/renderDN beside its card.
    if (liveRoot())
        if (const auto nodes = ctx_.files.list(device + "/drm"))
            for (const auto& n : *nodes)
                if (n.name.rfind("renderD", 0) == 0 && answer.empty())
                    answer = queryMemoryRegions("/dev/dri/" + n.name, driver);
#endif
    if (ctx_.recorder && !answer.empty())
        drmRaw_.put(key, toHex(answer));
    return answer;
}

// Lists the PCI cards in a sample whether or not a process uses them, so an idle card is present
// too. Cards without a slot have no key to be stored under.
void LinuxDisplay::addDevices(GpuUsageSample& sample)
{
    for (const Card& c : cards())
        if (!c.slot.empty())
            sample.devices[c.slot] = {c.driver, listedEngines(c)};
}

// Reads files alone and touches none of the cached state, so it takes no lock. The map keeps the
// connectors sorted by name.
std::vector<DisplayConnectorInfo> LinuxDisplay::connectors()
{
    std::vector<DisplayConnectorInfo> out;
    const auto entries = ctx_.files.list("/sys/class/drm");
    if (!entries)
        return out;
    // Connectors are linked into the class folder and live inside their
    // card's folder; either is enough.
    std::map<std::string, std::string> dirs;
    for (const auto& e : *entries) {
        if (e.name.rfind("card", 0) != 0)
            continue;
        // A hyphen marks a connector, as in "card0-DP-1". emplace() keeps the first folder found
        // for a name, so a connector seen both ways is listed once.
        if (e.name.find('-') != std::string::npos) {
            dirs.emplace(e.name, "/sys/class/drm/" + e.name);
            continue;
        }
        if (const auto inner = ctx_.files.list("/sys/class/drm/" + e.name))
            for (const auto& c : *inner)
                if (c.name.rfind(e.name + "-", 0) == 0)
                    dirs.emplace(c.name, "/sys/class/drm/" + e.name + "/" + c.name);
    }
    for (const auto& [n, dir] : dirs) {
        DisplayConnectorInfo c;
        c.name = n;
        // Cut at the first hyphen, since connector names have more of their own: "card0-HDMI-A-1"
        // belongs to "card0".
        c.card = n.substr(0, n.find('-'));
        c.status = readLine(ctx_.files, dir + "/status");
        c.enabled = readLine(ctx_.files, dir + "/enabled");
        // Kept as the raw bytes of the file; when it cannot be read, the field stays empty.
        if (const auto edid = ctx_.files.read(dir + "/edid", kEdidLimit))
            c.edid.assign(edid->begin(), edid->end());
        if (const auto modes = ctx_.files.read(dir + "/modes", 65536))
            for (const auto& line : splitLines(*modes))
                if (!trimBoth(line).empty())
                    c.modes.push_back(trimBoth(line));
        out.push_back(std::move(c));
    }
    return out;
}

// Takes the sensors from the card's hwmon folder, then those NVML has for the same slot. A device
// without a DRM card is looked up by its address on the PCI bus.
std::vector<GpuSensorReading> LinuxDisplay::sensors(const std::string& slot)
{
    std::lock_guard lock(mutex_);
    std::vector<GpuSensorReading> out;
    std::string device;
    for (const Card& c : cards())
        if (c.slot == slot)
            device = c.device;
    if (device.empty() && !slot.empty())
        device = "/sys/bus/pci/devices/" + slot;
    if (!device.empty()) {
        if (const auto chips = ctx_.files.list(device + "/hwmon")) {
            std::vector<std::string> names;
            for (const auto& e : *chips)
                names.push_back(e.name);
            std::sort(names.begin(), names.end());
            for (const auto& chip : names) {
                const std::string dir = device + "/hwmon/" + chip + "/";
                const auto files = ctx_.files.list(dir);
                if (!files)
                    continue;
                std::vector<std::string> inputs;
                for (const auto& f : *files)
                    inputs.push_back(f.name);
                std::sort(inputs.begin(), inputs.end());
                struct Kind {
                    const char* prefix;
                    const char* suffix;
                    const char* kind;
                    double scale;
                };
                // The scales turn the kernel's units into degrees, watts, megahertz and volts:
                // 45000 millidegrees become 45, 35000000 microwatts become 35. The order matters
                // for power: the average comes first, and `seen` then passes over the momentary
                // value of the same channel.
                const Kind kinds[] = {{"temp", "_input", "temp", 1e-3},  {"fan", "_input", "fan", 1},
                                      {"power", "_average", "power", 1e-6}, {"power", "_input", "power", 1e-6},
                                      {"freq", "_input", "freq", 1e-6},  {"in", "_input", "in", 1e-3}};
                std::set<std::string> seen;
                for (const Kind& k : kinds)
                    for (const auto& f : inputs) {
                        const std::string p = k.prefix, s = k.suffix;
                        // The length test requires something between prefix and suffix, so
                        // "temp_input" without a channel number is refused.
                        if (f.rfind(p, 0) != 0 || f.size() <= p.size() + s.size() ||
                            f.compare(f.size() - s.size(), s.size(), s) != 0)
                            continue;
                        const std::string channel = f.substr(0, f.size() - s.size());
                        // The number is checked before the insert, so a refused name never enters
                        // `seen`. For "power1_average" the channel is "power1", the same as for
                        // "power1_input".
                        if (!isNumber(channel.substr(p.size())) || !seen.insert(channel).second)
                            continue;
                        const auto text = ctx_.files.read(dir + f, 64);
                        char* end = nullptr;
                        const double v = text ? std::strtod(text->c_str(), &end) : 0;
                        // No digits read means no reading; without this test such a file would
                        // show up as a sensor at 0.
                        if (!text || end == text->c_str())
                            continue;
                        out.push_back({k.kind, readLine(ctx_.files, dir + channel + "_label"), v * k.scale});
                    }
            }
        }
    }
    if (const auto nv = nvml())
        for (const auto& d : nv->devices) {
            if (d.busId != slot)
                continue;
            if (d.temperatureC)
                out.push_back({"temp", "", *d.temperatureC});
            // A percentage gets a kind of its own, because "fan" above stands for revolutions per
            // minute.
            if (d.fanPercent)
                out.push_back({"fan%", "", *d.fanPercent});
            if (d.powerW)
                out.push_back({"power", "", *d.powerW});
            if (d.graphicsClockMhz)
                out.push_back({"freq", "graphics", *d.graphicsClockMhz});
            if (d.memoryClockMhz)
                out.push_back({"freq", "memory", *d.memoryClockMhz});
        }
    return out;
}

// Tells whether usageSample() has a source of load figures: recorded samples, a busy file, a
// driver with client statistics, or NVML. NVML comes last, so the library is not loaded when a
// card already settles the question.
bool LinuxDisplay::usageAvailable()
{
    std::lock_guard lock(mutex_);
    if (ctx_.replay && usageRaw_.get("count"))
        return true;
    for (const Card& c : cards()) {
        if (ctx_.files.exists(c.device + "/gpu_busy_percent"))
            return true;
        if (listed(kFdinfoDrivers, std::size(kFdinfoDrivers), readUevent(ctx_.files, c.device)["DRIVER"]))
            return true;
    }
    const auto nv = nvml();
    return nv && !nv->devices.empty();
}

// Takes one sample; the caller holds mutex_. NVML figures appear only after nvml() has run and
// found devices, since nvml_ is tested here without loading the library.
GpuUsageSample LinuxDisplay::liveSample()
{
    FileReader& files = plainFiles_ ? *plainFiles_ : ctx_.files;
    // Kept between samples, because the scanner remembers which processes it has walked. Which
    // reader it gets is settled in the constructor, so it stays the right one.
    if (!scanner_)
        scanner_ = std::make_unique<DrmClientScanner>(files);
    GpuUsageSample s;
    // Without a DRM card no process can hold one open: the walk through
    // every process's descriptors (7 ms here) is left out.
    const std::vector<Card> present = cards();
    if (!present.empty())
        s.clients = scanner_->scan();
    for (const Card& c : present) {
        if (c.slot.empty())
            continue;
        if (const auto busy = readUnsigned(files, c.device + "/gpu_busy_percent", 10))
            s.deviceBusyPercent[c.slot] = double(*busy);
        // VRAM and system memory mapped for the GPU. One of the two files is enough for an entry;
        // the other then counts as 0, while a card with neither gets no entry.
        const auto vram = readUnsigned(files, c.device + "/mem_info_vram_used", 10);
        const auto gtt = readUnsigned(files, c.device + "/mem_info_gtt_used", 10);
        if (vram || gtt)
            s.deviceMemoryUsed[c.slot] = {vram.value_or(0), gtt.value_or(0)};
    }
    // Utilisation and memory in use change; they are asked again each time.
    if (!ctx_.replay && nvml_ && !nvml_->devices.empty())
        if (const auto now = queryNvml())
            for (const auto& d : now->devices) {
                // The load is optional and leaves any earlier figure in place when absent; the
                // memory entry is written either way, with no share of system memory.
                if (d.gpuPercent)
                    s.deviceBusyPercent[d.busId] = *d.gpuPercent;
                s.deviceMemoryUsed[d.busId] = {d.memoryUsed, 0};
            }
    // The clock is read after the counters, once for the whole sample, so every client in it
    // shares one time.
    s.timeNs = monotonicNs();
    addDevices(s);
    return s;
}

void LinuxDisplay::recordSamples()
{
    // A few samples a short time apart, so that a replay shows the
    // utilisation moving as it did.
    bool any = false;
    for (const Card& c : cards())
        any |= !c.slot.empty();
    // Without a PCI card nothing is stored, not even the count. usageAvailable() and usageSample()
    // take the missing count to mean that there are no recorded samples.
    if (!any)
        return;
    std::map<std::string, std::string> kv;
    for (int i = 0; i < kRecordedSamples; ++i) {
        // The pause comes before each sample but the first, so none is spent after the last one.
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(kRecordSampleMs));
        const GpuUsageSample s = liveSample();
        const std::string p = std::to_string(i) + ".";
        kv[p + "time_ns"] = std::to_string(s.timeNs);
        kv[p + "clients"] = std::to_string(s.clients.size());
        for (std::size_t k = 0; k < s.clients.size(); ++k) {
            // Keys nest sample and client: "2.client.0.fdinfo" is the text of the first client in
            // the third sample. replaySample() builds the same keys, so both have to change
            // together.
            const std::string q = p + "client." + std::to_string(k) + ".";
            kv[q + "pid"] = std::to_string(s.clients[k].pid);
            kv[q + "fd"] = std::to_string(s.clients[k].fd);
            kv[q + "fdinfo"] = s.clients[k].fdinfo;
        }
        for (const auto& [slot, busy] : s.deviceBusyPercent)
            kv[p + "busy." + slot] = fmt::format("{}", busy);
        for (const auto& [slot, used] : s.deviceMemoryUsed)
            kv[p + "memory." + slot] = fmt::format("{},{}", used.first, used.second);
    }
    kv["count"] = std::to_string(kRecordedSamples);
    // Written after the last sample is complete; until then the values are gathered in the map.
    for (const auto& [k, v] : kv)
        usageRaw_.put(k, v);
}

// Plays the recorded samples in a loop, one for each call. From the second cycle on, time and
// engine counters are moved forward, as a plain repeat would make them jump back and spoil the
// differences between samples.
std::optional<GpuUsageSample> LinuxDisplay::replaySample()
{
    const int count = std::atoi(usageRaw_.get("count").value_or("0").c_str());
    if (count <= 0 || count > 1000)
        return std::nullopt;
    // Rebuilds the time and the clients of a sample, which is what the extension below needs from
    // the first and last one. The device figures are added to the played sample alone.
    auto sampleAt = [&](int i) {
        GpuUsageSample s;
        const std::string p = std::to_string(i) + ".";
        uint64_t t = 0;
        parseUnsigned(usageRaw_.get(p + "time_ns").value_or(""), 10, t);
        s.timeNs = t;
        const int clients = std::atoi(usageRaw_.get(p + "clients").value_or("0").c_str());
        for (int k = 0; k < clients && k < 100000; ++k) {
            const std::string q = p + "client." + std::to_string(k) + ".";
            s.clients.push_back({std::atoi(usageRaw_.get(q + "pid").value_or("0").c_str()),
                                 std::atoi(usageRaw_.get(q + "fd").value_or("0").c_str()),
                                 usageRaw_.get(q + "fdinfo").value_or("")});
        }
        return s;
    };
    // With 4 samples, pass 5 plays sample 1 of cycle 1.
    const int k = int(replayPass_ % uint64_t(count));
    const uint64_t cycle = replayPass_ / uint64_t(count);
    ++replayPass_;
    GpuUsageSample s = sampleAt(k);
    addDevices(s);
    // The device figures are kept per sample as they were. RawValues only
    // answers single keys; the slots come from the cards.
    const std::string p = std::to_string(k) + ".";
    for (const Card& c : cards()) {
        if (c.slot.empty())
            continue;
        if (const auto busy = usageRaw_.get(p + "busy." + c.slot))
            s.deviceBusyPercent[c.slot] = std::strtod(busy->c_str(), nullptr);
        if (const auto mem = usageRaw_.get(p + "memory." + c.slot)) {
            unsigned long long a = 0, b = 0;
            if (std::sscanf(mem->c_str(), "%llu,%llu", &a, &b) == 2)
                s.deviceMemoryUsed[c.slot] = {a, b};
        }
    }
    // The first cycle plays the samples as recorded. A single sample has no span to extend, and
    // the test also keeps count - 1 from being a zero divisor.
    if (cycle > 0 && count > 1) {
        const GpuUsageSample first = sampleAt(0), last = sampleAt(count - 1);
        // One cycle spans the recorded time plus one average step, so the
        // step from the last sample to the next first one is an ordinary one.
        const uint64_t span = last.timeNs - first.timeNs;
        // Samples at 0, 250, 500 and 750 ms have a span of 750 and an average step of 250, which
        // makes a period of 1000 ms. The second cycle then starts at 1000, 250 ms after the last
        // sample.
        const uint64_t period = span + span / uint64_t(count - 1);
        s.timeNs += cycle * period;
        // A client is followed by process and descriptor, and needs to be in both the first and
        // the last sample for its growth to be known; otherwise its counters repeat as recorded.
        // With 4 samples the growth covers 3 steps and a period has 4, so cycle 1 adds 4/3 of it
        // and cycle 2 adds 8/3.
        for (auto& c : s.clients) {
            const DrmClientFile* a = nullptr;
            const DrmClientFile* b = nullptr;
            for (const auto& x : first.clients)
                if (x.pid == c.pid && x.fd == c.fd)
                    a = &x;
            for (const auto& x : last.clients)
                if (x.pid == c.pid && x.fd == c.fd)
                    b = &x;
            // The recorded growth, scaled from the recorded span to one period.
            if (a && b)
                c.fdinfo = extendEngineCounters(c.fdinfo, a->fdinfo, b->fdinfo,
                                                double(cycle) * double(count) / double(count - 1));
        }
    }
    return s;
}

// A replay whose recording has no samples goes on to liveSample(), which reads what the recorded
// tree itself holds. The lock covers the scanner's state and the replay position, so concurrent
// callers each get a step of their own.
std::optional<GpuUsageSample> LinuxDisplay::usageSample()
{
    std::lock_guard lock(mutex_);
    if (ctx_.replay && usageRaw_.get("count"))
        return replaySample();
    return liveSample();
}

}  // namespace platform::linuxhost
