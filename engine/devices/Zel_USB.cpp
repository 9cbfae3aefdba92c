#include "engine/devices/Zel_USB.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include <fmt/format.h>

#include "engine/core/TextUtils.h"
#include "engine/devices/Zel_Devices.h"

namespace {

using platform::UsbDeviceInfo;

const char* const kGuidDiskDrive = "{4D36E967-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidUsbClass = "{36FC9E60-C465-11CF-8056-444553540000}";
const char* const kGuidHidClass = "{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";
const char* const kGuidMediaClass = "{4D36E96C-E325-11CE-BFC1-08002BE10318}";

uint16_t Le16(const std::string& b, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint8_t Byte(const std::string& b, std::size_t at) { return static_cast<uint8_t>(b[at]); }

// The description a device gets from the driver Windows would bind, by the
// classes of its interfaces.
std::string DeviceDescription(const TUSBDescriptors& d)
{
    std::set<uint8_t> classes(d.interfaceClasses.begin(), d.interfaceClasses.end());
    if (d.interfaceClasses.size() > 1)
        return "USB Composite Device";
    if (classes.empty())
        return "USB Device";
    switch (*classes.begin()) {
    case 0x01: return "USB Audio Device";
    case 0x02:
    case 0x0A: return "USB Serial Device";
    case 0x03: return "USB Input Device";
    case 0x06: return "USB Imaging Device";
    case 0x07: return "USB Printing Support";
    case 0x08: return "USB Mass Storage Device";
    case 0x09: return "Generic USB Hub";
    case 0x0B: return "USB Smart Card Reader";
    case 0x0E: return "USB Video Device";
    case 0xE0: return "USB Wireless Controller";
    default: return "USB Device";
    }
}

std::string NodeClassGUID(const TUSBDescriptors& d)
{
    if (d.interfaceClasses.size() == 1) {
        switch (d.interfaceClasses[0]) {
        case 0x03: return kGuidHidClass;
        case 0x01:
        case 0x0E: return kGuidMediaClass;
        case 0x08: return kGuidDiskDrive;
        default: break;
        }
    }
    return kGuidUsbClass;
}

bool IsSuperSpeed(const std::string& speed) { return std::atof(speed.c_str()) >= 5000.0; }

// Strings stop at the first the device does not have: a device without a
// product string reports no manufacturer, and one without a manufacturer no
// serial.
void TakeStrings(const UsbDeviceInfo& d, TUSBDevice& u)
{
    if (!d.product)
        return;
    u.Product = *d.product;
    if (!d.manufacturer)
        return;
    u.Manufacturer = *d.manufacturer;
    if (d.serial)
        u.Serial = CleanUsbSerial(*d.serial);
}

std::string DiskName(const UsbDeviceInfo::Disk& disk)
{
    std::string s = fmt::format("{} {} {}", disk.vendor, disk.model, disk.revision);
    std::replace(s.begin(), s.end(), '_', ' ');
    return Trim(CollapseSpaces(s));
}

// The "drive letters" of a storage child: its mount points.
std::string DrivesOfDisk(const UsbDeviceInfo::Disk& disk)
{
    std::string out;
    for (const auto& m : disk.mountPoints)
        out += (out.empty() ? "" : ", ") + m;
    return out;
}

struct TBuilder {
    std::map<std::string, const UsbDeviceInfo*> byName;
    TUSBNodes nodes;

    void Device(const UsbDeviceInfo& d, TUSBNode& n, int32_t level)
    {
        const TUSBDescriptors desc = DecodeUsbDescriptors(d.descriptors);
        TUSBDevice& u = n.USBDevice;
        n.ConnectionName = d.name;
        u.DeviceAddress = static_cast<uint32_t>(std::max(d.devnum, 0));
        u.ConnectionStatus = 1;
        u.Speed = d.speed;
        u.MajorVersion = static_cast<uint8_t>(desc.bcdUSB >> 8);
        u.MinorVersion = static_cast<uint8_t>(desc.bcdUSB & 0xFF);
        u.VendorID = desc.idVendor;
        u.ProductID = desc.idProduct;
        u.MaxPower = MaxPowerMilliamperes(desc, d.speed);
        TakeStrings(d, u);
        const bool hub = desc.deviceClass == 9 || d.maxChild > 0;
        if (hub) {
            n.USBClass = usbExternalHub;
            n.HardwareID = fmt::format("USB\\VID_{:04X}&PID_{:04X}&REV_{:04X}", desc.idVendor, desc.idProduct,
                                       desc.bcdDevice);
            u.USBClassname = IsSuperSpeed(d.speed) ? "Generic SuperSpeed USB Hub" : "Generic USB Hub";
            n.ClassGUID = kGuidUsbClass;
        } else {
            const int cls = ConfigurationClass(desc);
            n.USBClass = cls >= 0 && cls <= 10 ? static_cast<TUSBClass>(cls) : usbError;
            u.USBClassname = DeviceDescription(desc);
            n.ClassGUID = NodeClassGUID(desc);
            for (const auto& disk : d.disks) {
                TRegistryRecord r;
                r._Key = disk.name;
                r._PIP = d.name;
                r.USBClass = u.USBClassname;
                r.DeviceClass = "Disk drive";
                r.DeviceClassGUID = kGuidDiskDrive;
                r.Name = DiskName(disk);
                if (r.Name.empty())
                    r.Name = r.DeviceClass;
                r.Drive = DrivesOfDisk(disk);
                r.DriveConnected = !r.Drive.empty();
                u.Registry.push_back(std::move(r));
            }
        }
        const TDeviceIds ids = ParseDeviceIds(n.HardwareID);
        n.VendorID = ids.VendorID, n.DeviceID = ids.DeviceID, n.SubSysID = ids.SubSysID, n.Revision = ids.Revision;
        (void)level;
    }

    void Ports(const UsbDeviceInfo& hub, int32_t hubIndex, int32_t level, bool root)
    {
        if (level > 16)  // USB allows 7 tiers; a deeper tree is damaged
            return;
        std::vector<int> ports = hub.ports;
        if (ports.empty())
            for (int p = 1; p <= std::min(hub.maxChild, 255); ++p)
                ports.push_back(p);
        for (int p : ports) {
            const std::string childName = root ? hub.name.substr(3) + "-" + std::to_string(p)
                                               : hub.name + "." + std::to_string(p);
            TUSBNode n;
            n.ParentIndex = hubIndex;
            n.Level = level;
            n.USBDevice.Port = static_cast<uint32_t>(p);
            const auto it = byName.find(childName);
            if (it == byName.end()) {
                nodes.push_back(std::move(n));
                continue;
            }
            Device(*it->second, n, level);
            const bool isHub = n.USBClass == usbExternalHub;
            nodes.push_back(std::move(n));
            if (isHub)
                Ports(*it->second, static_cast<int32_t>(nodes.size() - 1), level + 1, false);
        }
    }
};

}  // namespace

TUSBDescriptors DecodeUsbDescriptors(const std::string& raw)
{
    TUSBDescriptors d;
    if (raw.size() < 18 || Byte(raw, 0) < 18 || Byte(raw, 1) != 1)
        return d;
    d.valid = true;
    d.bcdUSB = Le16(raw, 2);
    d.deviceClass = Byte(raw, 4);
    d.idVendor = Le16(raw, 8);
    d.idProduct = Le16(raw, 10);
    d.bcdDevice = Le16(raw, 12);
    d.iManufacturer = Byte(raw, 14);
    d.iProduct = Byte(raw, 15);
    d.iSerialNumber = Byte(raw, 16);
    const std::size_t config = Byte(raw, 0);
    if (raw.size() < config + 9 || Byte(raw, config + 1) != 2 || Byte(raw, config) < 9)
        return d;
    d.hasConfiguration = true;
    d.bMaxPower = Byte(raw, config + 8);
    const std::size_t end = std::min(raw.size(), config + std::max<std::size_t>(Le16(raw, config + 2), 9));
    // Each descriptor says its own length; a zero or short length ends the walk.
    for (std::size_t at = config + Byte(raw, config); at + 2 <= end;) {
        const std::size_t len = Byte(raw, at);
        if (len < 2 || at + len > end)
            break;
        if (Byte(raw, at + 1) == 4 && len >= 9 && Byte(raw, at + 3) == 0)  // interface, first alternate setting
            d.interfaceClasses.push_back(Byte(raw, at + 5));
        at += len;
    }
    return d;
}

int ConfigurationClass(const TUSBDescriptors& d)
{
    if (d.interfaceClasses.empty())
        return -1;
    const uint8_t c = d.interfaceClasses.front();
    if (c == 255)
        return usbVendorSpec;
    if (c > 9)
        return usbExternalHub;
    return c;
}

uint16_t MaxPowerMilliamperes(const TUSBDescriptors& d, const std::string& speed)
{
    if (!d.hasConfiguration)
        return 0;
    return static_cast<uint16_t>(d.bMaxPower * (IsSuperSpeed(speed) ? 8 : 2));
}

std::string CleanUsbSerial(const std::string& serial)
{
    const std::string t = Trim(serial);
    std::string s = t;
    if (!t.empty() && t.size() % 2 == 0) {
        std::string decoded;
        bool ok = true;
        for (std::size_t i = 0; ok && i < t.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = t.substr(i, 2);
            const long v = std::isxdigit(static_cast<unsigned char>(pair[0])) &&
                                   std::isxdigit(static_cast<unsigned char>(pair[1]))
                               ? std::strtol(pair.c_str(), &end, 16)
                               : -1;
            ok = v >= 32 && v <= 127;
            decoded += static_cast<char>(v);
        }
        if (ok)
            s = decoded;
    }
    for (unsigned char c : s)
        if (c < 32 || c > 127)
            return {};
    return s;
}

TUSBNodes BuildUsbTree(const std::vector<UsbDeviceInfo>& devices,
                       const std::vector<platform::UsbControllerInfo>& controllers)
{
    TBuilder b;
    std::vector<std::pair<int, const UsbDeviceInfo*>> roots;
    for (const auto& d : devices) {
        b.byName.emplace(d.name, &d);
        if (StartsWith(d.name, "usb") && d.name.size() > 3) {
            char* end = nullptr;
            const long bus = std::strtol(d.name.c_str() + 3, &end, 10);
            if (end && *end == '\0' && bus > 0)
                roots.emplace_back(static_cast<int>(bus), &d);
        }
    }
    std::sort(roots.begin(), roots.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [bus, hub] : roots) {
        const int number = bus - 1;
        TUSBNode c;
        c.ConnectionName = fmt::format("HCD{}", number);
        c.USBClass = usbHostController;
        c.ParentIndex = -1;
        c.Level = 0;
        c.USBDevice.Port = static_cast<uint32_t>(number);
        c.USBDevice.ConnectionStatus = 1;
        for (const auto& ctl : controllers)
            if (ctl.bus == bus) {
                c.Keyname = ctl.driver;
                c.HardwareID = ctl.hardwareId;
                c.DeviceInstanceId = ctl.name;
            }
        const TDeviceIds ids = ParseDeviceIds(c.HardwareID);
        c.VendorID = ids.VendorID, c.DeviceID = ids.DeviceID, c.SubSysID = ids.SubSysID, c.Revision = ids.Revision;
        b.nodes.push_back(std::move(c));
        const int32_t controllerIndex = static_cast<int32_t>(b.nodes.size() - 1);

        TUSBNode r;
        const TUSBDescriptors desc = DecodeUsbDescriptors(hub->descriptors);
        r.ConnectionName = hub->name;
        r.USBClass = usbHub;
        r.ParentIndex = controllerIndex;
        r.Level = 1;
        r.USBDevice.Port = static_cast<uint32_t>(number);
        r.USBDevice.ConnectionStatus = 1;
        r.USBDevice.DeviceAddress = static_cast<uint32_t>(std::max(hub->devnum, 0));
        r.USBDevice.VendorID = desc.idVendor;
        r.USBDevice.ProductID = desc.idProduct;
        r.USBDevice.MajorVersion = static_cast<uint8_t>(desc.bcdUSB >> 8);
        r.USBDevice.MinorVersion = static_cast<uint8_t>(desc.bcdUSB & 0xFF);
        r.USBDevice.Speed = hub->speed;
        r.USBDevice.USBClassname = IsSuperSpeed(hub->speed) ? "USB Root Hub (USB 3.0)" : "USB Root Hub";
        r.ClassGUID = kGuidUsbClass;
        b.nodes.push_back(std::move(r));
        b.Ports(*hub, static_cast<int32_t>(b.nodes.size() - 1), 2, true);
    }
    return std::move(b.nodes);
}

void TTorvik_USB::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    if (Host().usb)
        FUSBNodes = BuildUsbTree(Host().usb->usbDevices(), Host().usb->usbControllers());
    FDA = true;
}

void TTorvik_USB::Clear() { FUSBNodes.clear(); }

TUSBNode TTorvik_USB::GetUSBNode(int32_t Index) const
{
    if (Index < 0 || Index >= GetUSBNodeCount()) {
        TUSBNode n;
        n.USBClass = usbUnknown;
        n.ParentIndex = 0;
        return n;
    }
    return FUSBNodes[static_cast<std::size_t>(Index)];
}

uint8_t TTorvik_USB::GetConnectedDevices() const
{
    uint8_t count = 0;
    for (const auto& n : FUSBNodes)
        if (!n.USBDevice.USBClassname.empty())
            ++count;  // a byte, as the property is
    return count;
}

TUSBNode TTorvik_USB::FindDevice(const std::string& ASerial) const
{
    for (const auto& n : FUSBNodes)
        if ((SameText(n.ClassGUID, kGuidDiskDrive) || SameText(n.ClassGUID, "{4D36E97B-E325-11CE-BFC1-08002BE10318}")) &&
            SameText(n.USBDevice.Serial, ASerial))
            return n;
    return {};
}

TUSBNode TTorvik_USB::FindDisk(const std::string& ADisk) const
{
    for (const auto& n : FUSBNodes)
        for (const auto& r : n.USBDevice.Registry)
            for (const auto& part : [&] {
                     std::vector<std::string> v;
                     std::string cur;
                     for (std::size_t i = 0; i <= r.Drive.size(); ++i) {
                         if (i == r.Drive.size() || r.Drive.compare(i, 2, ", ") == 0) {
                             if (!cur.empty())
                                 v.push_back(cur);
                             cur.clear();
                             if (i < r.Drive.size())
                                 ++i;
                         } else {
                             cur += r.Drive[i];
                         }
                     }
                     return v;
                 }())
                if (SameText(part, ADisk))
                    return n;
    return {};
}

std::vector<TPublishedProperty> TTorvik_USB::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.push_back({"ConnectedDevices", [this] { return std::optional<std::string>(std::to_string(GetConnectedDevices())); }});
    return list;
}
