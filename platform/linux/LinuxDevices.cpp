/*
 * Reads the PCI functions and the device tree from sysfs through ctx_.files, and turns them into
 * PciDeviceInfo and UdevDevice records. prefetch() starts both readings ahead; pciDevices() and
 * udevDevices() take a pending result if there is one and otherwise read on the spot, passing the
 * list through pci_ and devices_, which holdResults() switches. The PCI side is guarded by
 * pciMutex_ and the device list by mutex_, and the two locks are not nested. The PCI reading hands
 * out its class codes through a promise before it reads the rest, so pciClassesIfRead() can answer
 * before the full listing is done.
 */
#include "platform/linux/LinuxDevices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "platform/RawText.h"
#include "platform/linux/InRuns.h"
#include "platform/KeptThreads.h"
#include "platform/linux/LinuxFirmware.h"
#include "platform/linux/RootFs.h"

namespace platform::linuxhost {

// ---- PCI listing

namespace {

// Parses a sysfs number such as "0x8086"; base 16 lets strtoul accept the prefix. A missing file,
// an empty first line or trailing characters give nullopt, so callers can tell "not there" from a
// real 0.
std::optional<uint32_t> hexAttribute(FileReader& files, const std::string& path)
{
    const auto text = files.read(path, 64);
    if (!text)
        return std::nullopt;
    const std::string t = trimRight(firstLine(*text));
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(t.c_str(), &end, 16);
    // The whole text must be consumed: "0x10g" stops at the g and is refused.
    if (!end || *end != '\0')
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

// Checks the form by position, so "0000:00:1f.3" passes. The cast to unsigned char matters because
// isxdigit is undefined for negative values.
bool pciAddress(const std::string& name)
{
    // DDDD:BB:DD.F
    if (name.size() != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 4 && i != 7 && i != 10 && !std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

std::vector<PciDeviceInfo> LinuxDevices::pciDevices()
{
    // Held during the reading too, so a second caller waits here rather than starting the same
    // reading beside it.
    std::lock_guard lock(pciMutex_);
    return pci_.get([this] {
        if (auto list = pendingPci_.take())
            return std::move(*list);
        return readPciDevices();
    });
}

// Starts no reading of its own: it answers from the list in pci_, or from a read-ahead that
// reports ready, and is otherwise empty. While pci_ is not holding results it gives nothing at
// all.
std::optional<std::vector<PciDeviceInfo>> LinuxDevices::pciDevicesIfRead()
{
    std::lock_guard lock(pciMutex_);
    if (!pci_.holding())
        return std::nullopt;
    if (pci_.peek())
        return pci_.peek();
    if (!pendingPci_.ready())
        return std::nullopt;
    auto list = pendingPci_.take();
    if (!list)
        return std::nullopt;
    // Passing the taken list through pci_.get() leaves it with pci_, so later callers can still
    // have it after the pending reading gave it up.
    return pci_.get([&] { return std::move(*list); });
}

// Derives the classes from the listing when there is one; otherwise it waits for the first stage
// of the running read-ahead, which is far shorter than the whole reading.
std::optional<std::map<std::string, uint32_t>> LinuxDevices::pciClassesIfRead()
{
    std::shared_future<std::map<std::string, uint32_t>> reading;
    {
        std::lock_guard lock(pciMutex_);
        if (!pci_.holding())
            return std::nullopt;
        if (const auto& listing = pci_.peek())
            return pciClassesOf(*listing);
        if (!pendingPci_.fresh() || !pendingClasses_.valid())
            return std::nullopt;
        // The shared future is copied under the lock and waited on after the lock is released, so
        // this wait does not keep others from pciMutex_.
        reading = pendingClasses_;
    }
    try {
        return reading.get();
    } catch (...) {
        // The reading failed before its classes; the asker reads its own.
        return std::nullopt;
    }
}

// Works in two passes over the same names: class codes first, then the other attributes.
// `classesRead` may be null, which is the case when pciDevices() reads directly.
std::vector<PciDeviceInfo> LinuxDevices::readPciDevices(std::promise<std::map<std::string, uint32_t>>* classesRead)
{
    const auto entries = ctx_.files.list("/sys/bus/pci/devices");
    std::vector<std::string> names;
    if (entries)
        for (const auto& e : *entries)
            if (pciAddress(e.name))
                names.push_back(e.name);
    const auto base = [&](std::size_t i) { return "/sys/bus/pci/devices/" + names[i] + "/"; };
    // The classes first: the display area looks for its adapters among
    // them while the rest is read.
    std::vector<std::optional<uint32_t>> classes(names.size());
    // The vector has its full size beforehand and each call writes its own element, so parallel
    // runs need no lock.
    forEachInRuns(names.size(), [&](std::size_t i) { classes[i] = hexAttribute(ctx_.files, base(i) + "class"); });
    // Comes before the return for a missing folder: names is then empty, and a waiter gets an
    // empty map instead of a broken promise.
    if (classesRead) {
        std::map<std::string, uint32_t> byAddress;
        // A function whose class could not be read is left out of the map, while the listing below
        // still reports it with class 0.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (classes[i])
                byAddress.emplace(names[i], *classes[i] & 0xFFFFFF);
        classesRead->set_value(std::move(byAddress));
    }
    if (!entries)
        return {};
    // Six reads per function: a recording of 500 functions read them on one
    // thread for 28 ms, while the Motherboard page waited.
    return collectInRuns<PciDeviceInfo>(names.size(), [&](std::size_t i) -> std::optional<PciDeviceInfo> {
        const std::string b = base(i);
        const auto vendor = hexAttribute(ctx_.files, b + "vendor");
        const auto device = hexAttribute(ctx_.files, b + "device");
        // Without both ids no hardware id can be built, so the function is dropped; the remaining
        // attributes fall back to 0.
        if (!vendor || !device)
            return std::nullopt;
        const uint32_t subVendor = hexAttribute(ctx_.files, b + "subsystem_vendor").value_or(0);
        const uint32_t subDevice = hexAttribute(ctx_.files, b + "subsystem_device").value_or(0);
        const uint32_t revision = hexAttribute(ctx_.files, b + "revision").value_or(0);
        const uint32_t cls = classes[i].value_or(0);
        PciDeviceInfo info;
        info.location = names[i];
        info.classCode = cls & 0xFFFFFF;
        const std::string id = fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}", *vendor & 0xFFFF, *device & 0xFFFF);
        // The subsystem device goes before its vendor: device 0x8694 of vendor 0x1043 becomes
        // "&SUBSYS_86941043".
        const std::string subsys = fmt::format("&SUBSYS_{:04X}{:04X}", subDevice & 0xFFFF, subVendor & 0xFFFF);
        // Ordered from the most specific id to the least. Class 0x030000 ends in "&CC_030000" and
        // then, without its lowest byte, "&CC_0300".
        info.hardwareIds = {
            id + subsys + fmt::format("&REV_{:02X}", revision & 0xFF),
            id + subsys,
            id + fmt::format("&CC_{:06X}", cls & 0xFFFFFF),
            id + fmt::format("&CC_{:04X}", (cls >> 8) & 0xFFFF),
        };
        // Class 0x010802 splits into base class 0x01 and subclass 0x08; the cast drops the higher
        // bits.
        const uint8_t baseClass = static_cast<uint8_t>(cls >> 16);
        const uint8_t subClass = static_cast<uint8_t>(cls >> 8);
        // Falls back step by step from the device's own name to its subclass, its class and at
        // last a fixed text, so the description is set even for unknown ids.
        if (auto name = pciIds_.deviceName(static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device)))
            info.description = *name;
        else if (auto sub = pciIds_.subclassName(baseClass, subClass))
            info.description = *sub;
        else if (auto c = pciIds_.className(baseClass))
            info.description = *c;
        else
            info.description = "PCI device";
        return info;
    });
}

// ---- Device list

namespace {

constexpr std::size_t kAttributeLimit = 4096;
// 262144 bytes, applied to both the uevent file and the udev record.
constexpr std::size_t kDatabaseRecordLimit = 256u << 10;
// Deeper than any real device tree; stops a looping or hostile recording.
constexpr int kMaxTreeDepth = 48;
// Bounds both ways of collecting paths, the links and the walk.
constexpr std::size_t kMaxDevices = 200000;

// Attributes that the device list reads, per subsystem.
struct AttributeSet {
    const char* subsystem;
    std::vector<const char*> names;
};
// A subsystem without an entry gets no attributes read. The "ifindex" of "net" is also needed to
// find the udev record, so it can't be dropped as mere display data.
const AttributeSet kAttributes[] = {
    {"usb", {"manufacturer", "product", "serial", "idVendor", "idProduct", "bcdDevice", "bInterfaceClass",
             "interface"}},
    {"pci", {"revision"}},
    {"pnp", {"id"}},
    {"acpi", {"hid", "path"}},
    {"dmi", {"sys_vendor", "product_name"}},
    {"sound", {"id"}},
    {"hdaudio", {"vendor_name", "chip_name", "vendor_id", "subsystem_id"}},
    {"net", {"ifindex"}},
    {"block", {"removable"}},
    {"bluetooth", {"address"}},
};

// "../../../bus/pci" gives "pci"; a text without a slash comes back whole.
std::string lastPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// More lenient than hexAttribute: trailing text is ignored, no digits give 0, and just the low 16
// bits are kept, so "0000046D" gives 0x046D.
uint16_t hex16(const std::string& text)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    return end && end != text.c_str() ? static_cast<uint16_t>(v) : 0;
}

}  // namespace

// Splits at the first '=', so a value may contain more of them. Lines without a key are skipped,
// and a repeated key keeps its last value.
std::map<std::string, std::string> parseUevent(const std::string& text)
{
    std::map<std::string, std::string> values;
    for (const auto& line : splitLines(text)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Builds the file name udev uses under /run/udev/data. A device number comes first ("b8:0" for a
// block device, "c" for others), then a network interface's index ("n2"), then subsystem and name
// ("+pci:0000:00:1f.3").
std::string udevDatabaseId(const std::string& subsystem, const std::string& sysname,
                           const std::map<std::string, std::string>& uevent, const std::string& ifindex)
{
    const auto major = uevent.find("MAJOR");
    const auto minor = uevent.find("MINOR");
    if (major != uevent.end() && minor != uevent.end() && !major->second.empty() && !minor->second.empty())
        return (subsystem == "block" ? "b" : "c") + major->second + ":" + minor->second;
    if (subsystem == "net" && !ifindex.empty())
        return "n" + ifindex;
    return "+" + subsystem + ":" + sysname;
}

// `devpath` starts below /sys, as in "/devices/...". The result is empty when the subsystem link
// or the uevent file can't be read, or when `keep` refuses the subsystem; an empty `keep` accepts
// all.
std::optional<UdevDevice> readUdevDevice(FileReader& files, const std::string& devpath,
                                         const std::function<bool(const std::string&)>& keep)
{
    const std::string base = "/sys" + devpath;
    const auto subsystemLink = files.readLink(base + "/subsystem");
    if (!subsystemLink)
        return std::nullopt;
    const std::string subsystem = lastPart(trimRight(*subsystemLink));
    // Asked before anything else is read, so a refused device costs one link.
    if (keep && !keep(subsystem))
        return std::nullopt;
    const auto uevent = files.read(base + "/uevent", kDatabaseRecordLimit);
    if (!uevent)
        return std::nullopt;
    UdevDevice d;
    d.devpath = devpath;
    d.sysname = lastPart(devpath);
    d.subsystem = subsystem;
    d.properties = parseUevent(*uevent);
    if (const auto it = d.properties.find("DEVTYPE"); it != d.properties.end())
        d.devtype = it->second;
    // The uevent names the driver of a bound device; the driver link is the fallback when it
    // doesn't.
    if (const auto it = d.properties.find("DRIVER"); it != d.properties.end())
        d.driver = it->second;
    else if (const auto link = files.readLink(base + "/driver"))
        d.driver = lastPart(trimRight(*link));
    for (const auto& set : kAttributes) {
        if (d.subsystem != set.subsystem)
            continue;
        for (const char* name : set.names)
            if (const auto v = files.read(base + "/" + name, kAttributeLimit))
                d.attributes[name] = trimRight(*v);
    }
    // Tested with count() first, as operator[] alone would add an empty "ifindex" to devices that
    // have none.
    const std::string ifindex = d.attributes.count("ifindex") ? d.attributes["ifindex"] : std::string();
    // The record is merged over the uevent, so udev's value wins for a shared key. devtype and
    // driver were taken earlier and keep the kernel's values.
    if (const auto record = files.read("/run/udev/data/" + udevDatabaseId(d.subsystem, d.sysname, d.properties, ifindex),
                                       kDatabaseRecordLimit))
        for (auto& [k, v] : parseUdevProperties(*record))
            d.properties[k] = v;
    // Looked up after the merge, since these two keys come from udev's record.
    if (const auto it = d.properties.find("ID_VENDOR_FROM_DATABASE"); it != d.properties.end())
        d.vendorFromDatabase = it->second;
    if (const auto it = d.properties.find("ID_MODEL_FROM_DATABASE"); it != d.properties.end())
        d.modelFromDatabase = it->second;
    return d;
}

std::vector<std::string> linkedDevicePaths(FileReader& files, const std::function<bool(const std::string&)>& keep)
{
    // The kernel links every device that has a subsystem into its bus or
    // class folder: one link per device instead of a walk through every
    // attribute folder of the tree (2 ms here against 40 for a full scan).
    std::vector<std::string> paths;
    for (const char* top : {"/sys/bus", "/sys/class"}) {
        // Index 5 is the first letter after "/sys/". Bus folders keep their links one level down,
        // in "devices"; class folders hold them directly.
        const bool bus = top[5] == 'b';
        const auto subsystems = files.list(top);
        if (!subsystems)
            continue;
        for (const auto& s : *subsystems) {
            if (keep && !keep(s.name))
                continue;
            const std::string dir = std::string(top) + "/" + s.name + (bus ? "/devices" : "");
            const auto links = files.list(dir);
            if (!links)
                continue;
            for (const auto& l : *links) {
                // Plain files beside the links are passed over, and at the limit the remaining
                // links are no longer read.
                if (!l.isSymlink || paths.size() >= kMaxDevices)
                    continue;
                const auto target = files.readLink(dir + "/" + l.name);
                if (!target || target->empty())
                    continue;
                // A relative target is resolved against the link's folder:
                // "../../../devices/pci0000:00" in /sys/bus/pci/devices becomes
                // "/sys/devices/pci0000:00".
                const std::string path = normalisePath((*target)[0] == '/' ? *target : dir + "/" + *target);
                // Cutting four characters removes "/sys", which gives the same form as
                // walkedDevicePaths() and the one readUdevDevice() expects.
                if (path.rfind("/sys/devices/", 0) == 0)
                    paths.push_back(path.substr(4));
            }
        }
    }
    // Two folders may link to the same device, and unique() removes neighbours only, so the sort
    // must come first.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::vector<std::string> walkedDevicePaths(FileReader& files)
{
    // Every folder is listed, and a recorded tree's folders are thousands:
    // a few threads take folders from one shared stack as they come (the
    // listings are independent), and the result is sorted as before.
    struct Folder {
        std::string dir;
        int depth;
    };
    std::mutex m;
    std::condition_variable changed;
    std::vector<Folder> todo {{"/devices", 0}};
    std::vector<std::string> paths;
    int busy = 0;
    std::exception_ptr failure;
    const auto work = [&] {
        std::unique_lock lock(m);
        for (;;) {
            // An empty stack alone is not the end, because a busy thread may still add subfolders.
            // The walk is over when the stack is empty and nobody is busy.
            changed.wait(lock, [&] { return !todo.empty() || busy == 0; });
            if (todo.empty())
                return;
            const Folder f = std::move(todo.back());
            todo.pop_back();
            ++busy;
            // The listing runs unlocked, which is what lets the threads work side by side.
            lock.unlock();
            std::vector<Folder> below;
            bool device = false;
            std::optional<std::vector<DirEntry>> entries;
            try {
                // A folder beyond the depth limit leaves `entries` empty, so it is neither
                // reported nor descended into.
                if (f.depth <= kMaxTreeDepth)
                    entries = files.list("/sys" + f.dir);
            } catch (...) {
                // Thrown on the caller's thread once every folder is done.
                lock.lock();
                // The first failure is kept. The loop then goes on to lower `busy`; leaving here
                // would make the other threads wait forever.
                if (!failure)
                    failure = std::current_exception();
                lock.unlock();
            }
            if (entries) {
                bool hasUevent = false, hasSubsystem = false;
                for (const auto& e : *entries) {
                    hasUevent |= e.name == "uevent" && !e.isDirectory;
                    hasSubsystem |= e.name == "subsystem" && e.isSymlink;
                    // Links are not followed: they lead across the tree, and following them could
                    // go round in circles.
                    if (e.isDirectory && !e.isSymlink)
                        below.push_back({f.dir + "/" + e.name, f.depth + 1});
                }
                // Both are needed, as readUdevDevice() gives nothing without the subsystem link
                // and the uevent file.
                device = hasUevent && hasSubsystem;
            }
            lock.lock();
            if (device && paths.size() < kMaxDevices)
                paths.push_back(f.dir);
            // At the limit no more folders are queued, so the stack drains and the threads end.
            if (paths.size() < kMaxDevices)
                for (auto& b : below)
                    todo.push_back(std::move(b));
            --busy;
            // Wakes the others for both reasons they wait: new folders, or the last busy thread
            // being done.
            changed.notify_all();
        }
    };
    // The caller works too, so one processor, or an unknown count of 0, gives no helpers, two give
    // one, and four or more give three.
    const unsigned helpers = std::min(3u, std::max(1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::future<void>> threads;
    for (unsigned i = 0; i < helpers; ++i)
        threads.push_back(keptAsync(work));
    work();
    // The helpers use this function's locals by reference, so all must be finished before it
    // returns or throws.
    for (auto& t : threads)
        t.wait();
    if (failure)
        std::rethrow_exception(failure);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> LinuxDevices::devicePaths()
{
    // A recorded tree may hold a device's folder without the subsystem
    // folders' links to it, so it is walked; so is a kernel without them.
    const auto* machine = dynamic_cast<const RootFs*>(&ctx_.files);
    // Links are used just for the live machine at its real root; an empty result falls through to
    // the walk. The walk doesn't filter by subsystem, but readDevices() does so for both.
    if (!ctx_.replay && machine && machine->root() == "/")
        if (auto paths = linkedDevicePaths(ctx_.files, listedSubsystem); !paths.empty())
            return paths;
    return walkedDevicePaths(ctx_.files);
}

void LinuxDevices::holdResults(bool hold)
{
    {
        std::lock_guard lock(mutex_);
        devices_.hold(hold);
    }
    std::lock_guard lock(pciMutex_);
    pci_.hold(hold);
}

void LinuxDevices::prefetch()
{
    {
        std::lock_guard lock(mutex_);
        pending_.start([this] { return readDevices(); });
    }
    std::lock_guard lock(pciMutex_);
    // A promise can't be copied, so a shared pointer lets the reading's lambda be copied and keeps
    // the promise alive as long as the lambda.
    auto classes = std::make_shared<std::promise<std::map<std::string, uint32_t>>>();
    auto classesRead = classes->get_future().share();
    // Replaced only when start() reports true. Otherwise the new promise has no reading to fulfil
    // it, and the earlier future must stay.
    if (pendingPci_.start([this, classes] { return readPciDevices(classes.get()); }))
        pendingClasses_ = std::move(classesRead);
}

std::vector<UdevDevice> LinuxDevices::udevDevices()
{
    std::lock_guard lock(mutex_);
    return devices_.get([this] {
        if (auto list = pending_.take(devices_.holding()))
            return std::move(*list);
        return readDevices();
    });
}

// Reads the devices in the sorted order of their paths, then fills empty vendor and model names;
// names from udev's own database are not overwritten.
std::vector<UdevDevice> LinuxDevices::readDevices()
{
    std::vector<UdevDevice> result;
    for (const auto& path : devicePaths()) {
        auto d = readUdevDevice(ctx_.files, path, listedSubsystem);
        if (!d)
            continue;
        // Names from the id databases where the device database has none.
        if (d->subsystem == "pci") {
            const auto id = d->properties["PCI_ID"];
            const auto colon = id.find(':');
            if (colon != std::string::npos) {
                // "8086:15B8" splits into vendor 0x8086 and device 0x15B8.
                const uint16_t v = hex16(id.substr(0, colon)), p = hex16(id.substr(colon + 1));
                if (d->vendorFromDatabase.empty())
                    d->vendorFromDatabase = pciIds_.vendorName(v).value_or("");
                if (d->modelFromDatabase.empty())
                    d->modelFromDatabase = pciIds_.deviceName(v, p).value_or("");
            }
        } else if (d->subsystem == "usb" && d->devtype == "usb_device") {
            // Restricted to whole USB devices, as interfaces carry no idVendor or idProduct of
            // their own.
            const uint16_t v = hex16(d->attributes["idVendor"]), p = hex16(d->attributes["idProduct"]);
            if (d->vendorFromDatabase.empty())
                d->vendorFromDatabase = usbIds_.vendorName(v).value_or("");
            if (d->modelFromDatabase.empty())
                d->modelFromDatabase = usbIds_.deviceName(v, p).value_or("");
        } else if ((d->subsystem == "input" || d->subsystem == "hid") && d->vendorFromDatabase.empty()) {
            // USB and I2C HID devices carry USB vendor ids.
            const std::string& ids = d->subsystem == "input" ? d->properties["PRODUCT"] : d->properties["HID_ID"];
            // The fields are bus, vendor and product in both forms: "3/46d/c52b/111" for input and
            // "0003:0000046D:0000C52B" for hid both give bus 3 and vendor 0x046D.
            const char sep = d->subsystem == "input" ? '/' : ':';
            const auto a = ids.find(sep);
            const auto b = a == std::string::npos ? a : ids.find(sep, a + 1);
            // Needs two separators, so that the vendor field is closed on both sides; an empty or
            // shorter text leaves the name empty.
            if (b != std::string::npos) {
                const uint16_t bus = hex16(ids.substr(0, a));
                if (bus == 0x03 || bus == 0x18)
                    d->vendorFromDatabase = usbIds_.vendorName(hex16(ids.substr(a + 1, b - a - 1))).value_or("");
            }
        }
        result.push_back(std::move(*d));
    }
    return result;
}

}  // namespace platform::linuxhost
