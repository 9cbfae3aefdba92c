/*
 * Reads USB devices and their host controllers from sysfs and ties each device to the block
 * devices and mount points below it. Both public readings start from the links in
 * /sys/bus/usb/devices, which lead to the real folders under /sys/devices where the attributes
 * are. Calling prefetch first lets usbDevices take the list already started; without it usbDevices
 * reads the list itself. The mutex guards only that hand-over, not the reading. An unreadable
 * attribute leaves its field empty or zero, while an entry whose link can't be resolved is left
 * out.
 */
#include "platform/linux/LinuxUsb.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/RawText.h"
#include "platform/linux/InRuns.h"

namespace platform::linuxhost {

namespace {

constexpr std::size_t kDescriptorLimit = 64u << 10;
constexpr std::size_t kAttributeLimit = 4096;

// "../../../devices/pci0000:00/..." gives "/devices/pci0000:00/...".
std::string devicePathOf(const std::string& link)
{
    // Cutting at the first "/devices/" drops however many "../" the link starts with. A link with
    // neither form gives an empty string, which the callers take as no usable path.
    const auto at = link.find("/devices/");
    if (at != std::string::npos)
        return link.substr(at);
    return link.rfind("devices/", 0) == 0 ? "/" + link : std::string();
}

std::string lastPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A sysfs string attribute: the kernel ends it with one line break.
std::optional<std::string> stringAttribute(FileReader& files, const std::string& path)
{
    auto text = files.read(path, kAttributeLimit);
    if (!text)
        return std::nullopt;
    // Only the one line break goes, so blanks that belong to the string survive. A missing file
    // gives nullopt, an attribute that is present but blank gives "".
    if (!text->empty() && text->back() == '\n')
        text->pop_back();
    return text;
}

std::string unescapeMountField(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte: "\040" is 0*64 + 4*8 + 0 = 32,
        // a space. A backslash without three such digits is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            // With the loop's own increment this passes all four characters of the escape.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isUsbDeviceName(const std::string& name)
{
    // Devices are "usbN" and "B-P[.P...]"; interfaces carry a colon.
    return !name.empty() && name.find(':') == std::string::npos &&
           (name.rfind("usb", 0) == 0 || std::isdigit(static_cast<unsigned char>(name[0])));
}

}  // namespace

std::vector<std::string> mountPointsOfDisk(const std::string& mountinfo, const std::string& disk)
{
    std::vector<std::string> points;
    if (disk.empty())
        return points;
    for (const auto& line : splitLines(mountinfo)) {
        const auto fields = splitNonEmpty(line, ' ');
        // The number of optional fields before the "-" varies, so the source is found from the
        // dash (filesystem type, then source), while the mount point is always the fifth field.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || dash + 2 >= fields.end())
            continue;
        const std::string source = unescapeMountField(*(dash + 2));
        const std::string dev = "/dev/" + disk;
        if (source.rfind(dev, 0) != 0)
            continue;
        // "/dev/sdb" and its partitions "/dev/sdb1", never "/dev/sdba".
        const std::string rest = source.substr(dev.size());
        // The letter p is let through for names such as "nvme0n1p2", where the disk "nvme0n1"
        // leaves "p2".
        const bool partition = rest.empty() || std::all_of(rest.begin(), rest.end(), [](char c) {
                                   return std::isdigit(static_cast<unsigned char>(c)) || c == 'p';
                               });
        if (partition)
            points.push_back(unescapeMountField(fields[4]));
    }
    return points;
}

void LinuxUsb::prefetch()
{
    // The controllers are not read beside it: both list the bus, whose links
    // a recording resolves once; read at once they were resolved twice, and
    // a large replay took longer than with the controllers read after.
    std::lock_guard lock(mutex_);
    devices_.start([this] { return readDevices(); });
}

std::vector<UsbDeviceInfo> LinuxUsb::usbDevices()
{
    {
        std::lock_guard lock(mutex_);
        // The lock ends with this block, so the direct reading below runs without holding up other
        // callers.
        if (auto list = devices_.take())
            return std::move(*list);
    }
    return readDevices();
}

std::vector<UsbDeviceInfo> LinuxUsb::readDevices()
{
    const auto entries = ctx_.files.list("/sys/bus/usb/devices");
    if (!entries)
        return {};
    // Block devices with the device folders they sit in, for the storage children.
    std::vector<std::pair<std::string, std::string>> blocks;
    if (const auto list = ctx_.files.list("/sys/block"))
        for (const auto& b : *list)
            if (const auto link = ctx_.files.readLink("/sys/block/" + b.name))
                blocks.emplace_back(b.name, devicePathOf(*link));
    // The mount table is read at most once, and only when some device turns out to have a disk.
    // The flag is needed because readOne may run on several threads; call_once also makes the text
    // visible to all of them.
    std::once_flag mountinfoRead;
    std::string mountinfo;

    std::vector<std::string> names;
    for (const auto& e : *entries)
        if (isUsbDeviceName(e.name))
            names.push_back(e.name);
    // Runs concurrently for different indexes, so names and blocks must stay unchanged from here
    // on. A device unplugged since the listing has no link any more and yields nullopt.
    const auto readOne = [&](std::size_t i) -> std::optional<UsbDeviceInfo> {
        const std::string& name = names[i];
        const auto link = ctx_.files.readLink("/sys/bus/usb/devices/" + name);
        if (!link)
            return std::nullopt;
        UsbDeviceInfo d;
        d.name = name;
        d.devpath = devicePathOf(*link);
        if (d.devpath.empty())
            return std::nullopt;
        const std::string base = "/sys" + d.devpath + "/";
        d.descriptors = ctx_.files.read(base + "descriptors", kDescriptorLimit).value_or("");
        d.manufacturer = stringAttribute(ctx_.files, base + "manufacturer");
        d.product = stringAttribute(ctx_.files, base + "product");
        d.serial = stringAttribute(ctx_.files, base + "serial");
        d.speed = trimBoth(ctx_.files.read(base + "speed", 64).value_or(""));
        d.devnum = std::atoi(trimBoth(ctx_.files.read(base + "devnum", 64).value_or("0")).c_str());
        d.maxChild = std::atoi(trimBoth(ctx_.files.read(base + "maxchild", 64).value_or("0")).c_str());
        if (const auto drv = ctx_.files.readLink(base + "driver"))
            d.driver = lastPart(trimRight(*drv));
        // Port folders: "usbN-portM" below the root hub's interface N-0:1.0,
        // "<dev>-portM" below a hub's interface <dev>:1.0.
        if (d.maxChild > 0) {
            // "usb1" gives the folder "1-0:1.0" and ports like "usb1-port2"; the hub "1-4" gives
            // "1-4:1.0" and "1-4-port2". Both end as port 2.
            const bool root = d.name.rfind("usb", 0) == 0;
            const std::string intf = root ? d.name.substr(3) + "-0:1.0" : d.name + ":1.0";
            const std::string prefix = d.name + "-port";
            if (const auto ports = ctx_.files.list(base + intf))
                for (const auto& p : *ports)
                    if (p.name.rfind(prefix, 0) == 0) {
                        const int n = std::atoi(p.name.c_str() + prefix.size());
                        if (n > 0)
                            d.ports.push_back(n);
                    }
            // Sorted as numbers, since a listing by name would put port10 before port2.
            std::sort(d.ports.begin(), d.ports.end());
        }
        for (const auto& [blockName, path] : blocks) {
            // The added slash keeps a disk below ".../1-10" from matching the device ".../1-1".
            if (path.rfind(d.devpath + "/", 0) != 0)
                continue;
            UsbDeviceInfo::Disk disk;
            disk.name = blockName;
            const std::string dev = "/sys/block/" + blockName + "/device/";
            disk.vendor = trimBoth(ctx_.files.read(dev + "vendor", 256).value_or(""));
            disk.model = trimBoth(ctx_.files.read(dev + "model", 256).value_or(""));
            disk.revision = trimBoth(ctx_.files.read(dev + "rev", 256).value_or(""));
            std::call_once(mountinfoRead,
                           [&] { mountinfo = ctx_.files.read("/proc/self/mountinfo").value_or(""); });
            disk.mountPoints = mountPointsOfDisk(mountinfo, blockName);
            d.disks.push_back(std::move(disk));
        }
        return d;
    };
    // A device is a dozen small reads; a long list (a hub farm, a large
    // recording) is shared out among a few threads in runs, in its order.
    return collectInRuns<UsbDeviceInfo>(names.size(), readOne);
}

std::vector<UsbControllerInfo> LinuxUsb::usbControllers()
{
    std::vector<UsbControllerInfo> result;
    const auto entries = ctx_.files.list("/sys/bus/usb/devices");
    if (!entries)
        return result;
    for (const auto& e : *entries) {
        // The length check demands at least one character after "usb", where the bus number is
        // read.
        if (e.name.rfind("usb", 0) != 0 || e.name.size() < 4)
            continue;
        const auto link = ctx_.files.readLink("/sys/bus/usb/devices/" + e.name);
        if (!link)
            continue;
        const std::string hub = devicePathOf(*link);
        const auto slash = hub.rfind('/');
        if (hub.empty() || slash == std::string::npos || slash == 0)
            continue;
        UsbControllerInfo c;
        c.bus = std::atoi(e.name.c_str() + 3);
        // The root hub's parent folder is the controller: ".../0000:00:14.0/usb1" gives
        // ".../0000:00:14.0". A controller with two buses therefore appears twice, with the same
        // path.
        c.devpath = hub.substr(0, slash);
        const std::string base = "/sys" + c.devpath + "/";
        if (const auto drv = ctx_.files.readLink(base + "driver"))
            c.driver = lastPart(trimRight(*drv));
        const auto hex = [&](const char* attr) -> std::optional<uint32_t> {
            const auto t = ctx_.files.read(base + attr, 64);
            if (!t)
                return std::nullopt;
            char* end = nullptr;
            const std::string s = trimBoth(*t);
            const unsigned long v = std::strtoul(s.c_str(), &end, 16);
            // Text must be hexadecimal to its end, with or without "0x". The empty case needs its
            // own test, as strtoul would give 0 with the end pointer at the terminator.
            if (s.empty() || !end || *end)
                return std::nullopt;
            return static_cast<uint32_t>(v);
        };
        const auto vendor = hex("vendor"), device = hex("device");
        // A controller that is not on PCI may lack these files; it is still listed, with no
        // hardware id or name.
        if (vendor && device) {
            // The subsystem device comes before its vendor: device 0x0869 and vendor 0x1028 give
            // SUBSYS_08691028. The masks keep each part to its fixed width, and unreadable
            // subsystem or revision values become zeros.
            c.hardwareId = fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}&SUBSYS_{:04X}{:04X}&REV_{:02X}", *vendor & 0xFFFF,
                                       *device & 0xFFFF, hex("subsystem_device").value_or(0) & 0xFFFF,
                                       hex("subsystem_vendor").value_or(0) & 0xFFFF, hex("revision").value_or(0) & 0xFF);
            c.name = pciIds_.deviceName(static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device)).value_or("");
        }
        result.push_back(std::move(c));
    }
    // Ordered by number, so bus 10 follows bus 2.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.bus < b.bus; });
    return result;
}

}  // namespace platform::linuxhost
