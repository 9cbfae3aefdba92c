/*
 * Turns the flat udev device list of the host into Windows-style device records and keeps them in
 * a component that can be searched. DecodeDevices indexes the list by device path, visits it
 * parents first, and for each entry picks a setup class, builds a hardware id and a location as
 * text, then parses those texts back into numbers. An entry without a class or a name is dropped.
 * RefreshData must sort the decoded list before it looks up the computer and sound card names,
 * because those searches depend on row order. The hardware id and location formats written here
 * are therefore tied to what ParseDeviceIds and ParseDeviceLocation can read.
 */
#include "engine/devices/Zel_Devices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "engine/core/TextUtils.h"
#include "platform/TextNumbers.h"

namespace {

using platform::UdevDevice;

// At most eight hex digits as a number; 0 for anything else.
uint32_t HexOrZero(const std::string& digits)
{
    uint64_t v = 0;
    return platform::parseHexNumber(digits, v, 8) ? static_cast<uint32_t>(v) : 0;
}

// The `count` characters after `marker`, as a hexadecimal number; nothing
// when the marker is absent.
bool HexAfter(const std::string& text, const std::string& marker, std::size_t count, uint32_t& value)
{
    // An absent marker leaves value untouched, so the defaults of the caller's struct survive. A
    // marker followed by something that is not hexadecimal still returns true, but stores 0.
    const auto at = text.find(marker);
    if (at == std::string::npos)
        return false;
    value = HexOrZero(text.substr(at + marker.size(), count));
    return true;
}

// The whole trimmed text must be a number: "3" gives 3, while "3a" and an empty text give 0. The
// base is fixed at 10, so a zero-padded DEVNUM such as "010" reads as ten and not as octal eight.
int32_t DecimalOrZero(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.empty())
        return 0;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int32_t>(v) : 0;
}

// A missing key and an empty value both come back as an empty string, so callers test for
// emptiness and can't tell the two apart.
std::string Prop(const UdevDevice& d, const char* key)
{
    const auto it = d.properties.find(key);
    return it == d.properties.end() ? std::string() : it->second;
}

std::string Attr(const UdevDevice& d, const char* key)
{
    const auto it = d.attributes.find(key);
    return it == d.attributes.end() ? std::string() : it->second;
}

bool PropIs1(const UdevDevice& d, const char* key) { return Prop(d, key) == "1"; }

// udev's "\x20" escapes of the *_ENC keys.
std::string DecodeUdevEscapes(const std::string& s)
{
    std::string out;
    // "USB\x20DISK" becomes "USB DISK". The step of 3 plus the loop's own increment passes the
    // four characters of the escape. An incomplete escape, or one with non-hex digits, is copied
    // as it stands.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(HexOrZero(s.substr(i + 2, 2)));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Accepts "card0" or "card12" but not the bare "card" or siblings such as "controlC0" and
// "pcmC0D0p", so one sound card yields one row.
bool IsCardName(const std::string& sysname)
{
    if (sysname.size() < 5 || sysname.compare(0, 4, "card") != 0)
        return false;
    return std::all_of(sysname.begin() + 4, sysname.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsVirtual(const UdevDevice& d) { return StartsWith(d.devpath, "/devices/virtual/"); }

// "PRODUCT=3/46d/c52b/111" of an input device, "HID_ID=0003:0000046D:0000C52B"
// of a HID device: bus, vendor, product.
struct TBusIds {
    uint32_t bus = 0, vendor = 0, product = 0;
    bool valid = false;
};

// Reads the ids from the text that belongs to the subsystem. valid stays false for other
// subsystems and for texts with too few fields, and InputHardwareId then returns an empty id
// instead of one made of zeros.
TBusIds InputIds(const UdevDevice& d)
{
    TBusIds ids;
    if (d.subsystem == "input") {
        // Splits at the slashes. Starting with one empty part means back() is valid before the
        // first slash is met. "3/46d/c52b/111" gives bus 3, vendor 0x46D and product 0xC52B; the
        // fourth part is not used.
        const auto parts = [](const std::string& s) {
            std::vector<std::string> out(1);
            for (char c : s) {
                if (c == '/')
                    out.emplace_back();
                else
                    out.back().push_back(c);
            }
            return out;
        }(Prop(d, "PRODUCT"));
        if (parts.size() >= 3) {
            ids = {HexOrZero(parts[0]), HexOrZero(parts[1]), HexOrZero(parts[2]), true};
        }
    } else if (d.subsystem == "hid") {
        const std::string id = Prop(d, "HID_ID");
        // For "0003:0000046D:0000C52B" the colons are at 4 and 13, so the vendor is the 8
        // characters from position 5. With a single colon, find and rfind agree and the text is
        // rejected.
        const auto a = id.find(':'), b = id.rfind(':');
        if (a != std::string::npos && b != a)
            ids = {HexOrZero(id.substr(0, a)), HexOrZero(id.substr(a + 1, b - a - 1)), HexOrZero(id.substr(b + 1)), true};
    }
    return ids;
}

// Bus numbers as the Linux input layer defines them; they arrive as the first field of PRODUCT and
// HID_ID.
constexpr uint32_t kBusUsb = 0x03, kBusI8042 = 0x11, kBusBluetooth = 0x05, kBusVirtual = 0x06, kBusI2c = 0x18;

// The rows of the class mapping, in the order they are tried; documented in
// docs/platform-linux.md.
const char* const kGuidKeyboard = "{4D36E96B-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidMouse = "{4D36E96F-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidHid = "{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}";
const char* const kGuidMedia = "{4D36E96C-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidNet = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidDisk = "{4D36E967-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidCdrom = "{4D36E965-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidUsb = "{36FC9E60-C465-11CF-8056-444553540000}";
const char* const kGuidDisplay = "{4D36E968-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidSystem = "{4D36E97D-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidComputer = "{4D36E966-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidHdc = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidScsi = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
const char* const kGuidBluetooth = "{E0CBF06C-CD8B-4647-BB8A-263B43F0F974}";
const char* const kGuidBattery = "{72631E54-78A4-11D0-BCF7-00AA00B7B32A}";
const char* const kGuidCamera = "{CA3E7AB9-B4C3-4AE6-8251-579EF933890F}";

// The class names are also compared as text: InputHardwareId tests for "Keyboard" and "Mouse", and
// DecodeOne for "CDROM". Changing a spelling here without changing it there silently alters the
// hardware ids.
const TSetupClass kKeyboard {"Keyboard", "Keyboards", kGuidKeyboard};
const TSetupClass kMouse {"Mouse", "Mice and other pointing devices", kGuidMouse};
const TSetupClass kHid {"HIDClass", "Human Interface Devices", kGuidHid};
const TSetupClass kMedia {"MEDIA", "Sound, video and game controllers", kGuidMedia};
const TSetupClass kNet {"Net", "Network adapters", kGuidNet};
const TSetupClass kDisk {"DiskDrive", "Disk drives", kGuidDisk};
const TSetupClass kCdrom {"CDROM", "DVD/CD-ROM drives", kGuidCdrom};
const TSetupClass kUsb {"USB", "Universal Serial Bus controllers", kGuidUsb};
const TSetupClass kDisplay {"Display", "Display adapters", kGuidDisplay};
const TSetupClass kSystem {"System", "System devices", kGuidSystem};
const TSetupClass kComputer {"Computer", "Computer", kGuidComputer};
const TSetupClass kHdc {"hdc", "IDE ATA/ATAPI controllers", kGuidHdc};
const TSetupClass kScsi {"SCSIAdapter", "Storage controllers", kGuidScsi};
const TSetupClass kBluetooth {"Bluetooth", "Bluetooth", kGuidBluetooth};
const TSetupClass kBattery {"Battery", "Batteries", kGuidBattery};
const TSetupClass kCamera {"Camera", "Cameras", kGuidCamera};

// The class code holds base class, subclass and programming interface in one byte each. "C0330" is
// read as 0x0C0330, so base is 0x0C and sub is 0x03, which is a USB controller; 0x010802 has base
// 0x01 and sub 0x08 and goes to the storage controllers. An empty result keeps the device off the
// list.
TSetupClass PciClass(uint32_t cls)
{
    const uint32_t base = cls >> 16, sub = (cls >> 8) & 0xFF;
    switch (base) {
    case 0x01: return sub == 0x01 || sub == 0x06 ? kHdc : kScsi;
    case 0x02: return {};  // the network interface stands for it
    case 0x03: return kDisplay;
    case 0x0C: return sub == 0x03 ? kUsb : kSystem;
    case 0x0D: return sub == 0x11 ? kBluetooth : kSystem;
    default: return kSystem;
    }
}

// Finds relatives by device path alone. It holds a reference to the list and hands out pointers
// into it, so the list must outlive the tree and must not be resized meanwhile. If two entries
// share a path, emplace keeps the first.
struct TTree {
    const std::vector<UdevDevice>& all;
    std::map<std::string, std::size_t> byPath;

    explicit TTree(const std::vector<UdevDevice>& list) : all(list)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            byPath.emplace(list[i].devpath, i);
    }
    // The nearest ancestor (not the device itself) that `pred` accepts.
    template <typename Pred>
    const UdevDevice* Ancestor(const UdevDevice& d, Pred pred) const
    {
        // Cuts one path component per turn and looks the rest up, so directories without a udev
        // entry are passed over. From "/devices/a/b/c" it tries "/devices/a/b", "/devices/a" and
        // "/devices", then stops because the only slash left is the leading one.
        std::string path = d.devpath;
        for (;;) {
            const auto slash = path.rfind('/');
            if (slash == std::string::npos || slash == 0)
                return nullptr;
            path.resize(slash);
            const auto it = byPath.find(path);
            if (it != byPath.end() && pred(all[it->second]))
                return &all[it->second];
        }
    }
    const UdevDevice* UsbDevice(const UdevDevice& d) const
    {
        // For an interface or a node below it this is the enclosing USB device. For a USB device
        // it is the hub it is plugged into, since the search excludes the starting device;
        // UsbLocation relies on that.
        return Ancestor(d, [](const UdevDevice& a) { return a.subsystem == "usb" && a.devtype == "usb_device"; });
    }
    const UdevDevice* UsbInterface(const UdevDevice& d) const
    {
        return Ancestor(d, [](const UdevDevice& a) { return a.subsystem == "usb" && a.devtype == "usb_interface"; });
    }
    const UdevDevice* Pci(const UdevDevice& d) const
    {
        return Ancestor(d, [](const UdevDevice& a) { return a.subsystem == "pci"; });
    }
    // An HD-audio codec below the card's controller stands for the card.
    bool HasCodec(const UdevDevice& card) const
    {
        // For ".../0000:00:1f.3/sound/card0" the prefix is ".../0000:00:1f.3/". Paths with a
        // common prefix are adjacent in the sorted map, so the scan starts at lower_bound and ends
        // at the first path outside it. The closing slash keeps out a sibling whose name merely
        // begins the same way.
        const auto slash = card.devpath.rfind("/sound/");
        if (slash == std::string::npos)
            return false;
        const std::string controller = card.devpath.substr(0, slash) + "/";
        for (auto it = byPath.lower_bound(controller); it != byPath.end() && StartsWith(it->first, controller); ++it)
            if (all[it->second].subsystem == "hdaudio")
                return true;
        return false;
    }
};

// PCI_ID and PCI_SUBSYS_ID are both "vendor:device", but the SUBSYS field is written device first.
// Ids 8086:A0C8 and 17AA:5081 with revision 0x20 give
// PCI\VEN_8086&DEV_A0C8&SUBSYS_508117AA&REV_20. A missing subsystem is written as zeros; a missing
// PCI_ID gives an empty id.
std::string PciHardwareId(const UdevDevice& d)
{
    const std::string id = Prop(d, "PCI_ID"), sub = Prop(d, "PCI_SUBSYS_ID");
    const auto c = id.find(':'), s = sub.find(':');
    if (c == std::string::npos)
        return {};
    const uint32_t subVendor = s == std::string::npos ? 0 : HexOrZero(sub.substr(0, s));
    const uint32_t subDevice = s == std::string::npos ? 0 : HexOrZero(sub.substr(s + 1));
    const std::string rev = Attr(d, "revision");
    return fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}&SUBSYS_{:04X}{:04X}&REV_{:02X}", HexOrZero(id.substr(0, c)) & 0xFFFF,
                       HexOrZero(id.substr(c + 1)) & 0xFFFF, subDevice & 0xFFFF, subVendor & 0xFFFF,
                       HexOrZero(StartsWith(rev, "0x") ? rev.substr(2) : rev) & 0xFF);
}

bool IsRootHub(const UdevDevice& d) { return StartsWith(d.sysname, "usb"); }

std::string UsbHardwareId(const UdevDevice& d)
{
    const uint32_t v = HexOrZero(Attr(d, "idVendor")), p = HexOrZero(Attr(d, "idProduct")),
                   r = HexOrZero(Attr(d, "bcdDevice"));
    // Root hubs have their own form without underscores after VID, PID and REV. ParseDeviceIds
    // tells the two forms apart by exactly that underscore.
    if (IsRootHub(d))
        return fmt::format("USB\\ROOT_HUB&VID{:04X}&PID{:04X}&REV{:04X}", v & 0xFFFF, p & 0xFFFF, r & 0xFFFF);
    return fmt::format("USB\\VID_{:04X}&PID_{:04X}&REV_{:04X}", v & 0xFFFF, p & 0xFFFF, r & 0xFFFF);
}

// Identifies a function of a USB device by the ids of the device plus its interface number. Below
// interface "1-2:1.3" the digits after the last point give &MI_03. Without an interface above the
// node that part is left out, and without a USB device the id is empty.
std::string UsbInterfaceHardwareId(const TTree& tree, const UdevDevice& d)
{
    const UdevDevice* dev = tree.UsbDevice(d);
    const UdevDevice* intf = tree.UsbInterface(d);
    if (!dev)
        return {};
    std::string id = fmt::format("USB\\VID_{:04X}&PID_{:04X}", HexOrZero(Attr(*dev, "idVendor")) & 0xFFFF,
                                 HexOrZero(Attr(*dev, "idProduct")) & 0xFFFF);
    if (intf) {
        const auto dot = intf->sysname.rfind('.');
        if (dot != std::string::npos)
            id += fmt::format("&MI_{:02X}", DecimalOrZero(intf->sysname.substr(dot + 1)) & 0xFF);
    }
    return id;
}

// Input and HID devices in the forms Windows gives them, by bus.
std::string InputHardwareId(const UdevDevice& d, const TSetupClass& cls)
{
    const TBusIds ids = InputIds(d);
    if (!ids.valid)
        return {};
    const uint32_t v = ids.vendor & 0xFFFF, p = ids.product & 0xFFFF;
    switch (ids.bus) {
    case kBusUsb:
    case kBusI2c: return fmt::format("HID\\VID_{:04X}&PID_{:04X}", v, p);
    case kBusBluetooth:
        // The doubled braces are fmt's escape for literal ones; single braces would be taken as a
        // replacement field.
        return fmt::format("BTHENUM\\{{00001124-0000-1000-8000-00805F9B34FB}}_VID&0002{:04X}_PID&{:04X}", v, p);
    case kBusI8042:
        if (cls.Name == "Keyboard")
            return "ACPI\\PNP0303";
        if (cls.Name == "Mouse")
            return "ACPI\\PNP0F13";
        return "ACPI\\PNP0C09";
    case kBusVirtual: return fmt::format("ROOT\\INPUT&VEN{:04X}&PRD{:04X}", v, p);
    default: return fmt::format("INPUT\\BUS_{:04X}&VEN{:04X}&PRD{:04X}", ids.bus & 0xFFFF, v, p);
    }
}

std::string Unquote(std::string s)
{
    // The size test keeps a text of one lone quote from counting as both the opening and the
    // closing one.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// The encoded model is preferred because it preserves the real spaces. ID_MODEL has underscores in
// their place, so the fallback turns every underscore into a space, including those that belong to
// the name.
std::string DiskModel(const UdevDevice& d)
{
    std::string m = DecodeUdevEscapes(Prop(d, "ID_MODEL_ENC"));
    if (Trim(m).empty()) {
        m = Prop(d, "ID_MODEL");
        std::replace(m.begin(), m.end(), '_', ' ');
    }
    return Trim(CollapseSpaces(m));
}

std::string PciLocation(const UdevDevice& pci)
{
    // "0000:00:1f.3": bus and device hexadecimal, function after the point.
    const std::string& s = pci.sysname;
    // Twelve characters is the length of the full form, and the fixed offsets 5, 8 and 11 depend
    // on it. "0000:00:1f.3" gives "PCI bus 0, device 31, function 3": the output is decimal, which
    // is what ParseDeviceLocation expects.
    if (s.size() < 12)
        return {};
    return fmt::format("PCI bus {}, device {}, function {}", HexOrZero(s.substr(5, 2)), HexOrZero(s.substr(8, 2)),
                       HexOrZero(s.substr(11)));
}

// The port is the number after the last dash or point: "1-2.3" is port 3 of the hub above it, and
// with hub DEVNUM 002 gives Port_#0003.Hub_#0002. A root hub such as "usb1" has neither separator
// and gets no location.
std::string UsbLocation(const TTree& tree, const UdevDevice& usb)
{
    const auto sep = usb.sysname.find_last_of("-.");
    if (sep == std::string::npos)
        return {};
    const int32_t port = DecimalOrZero(usb.sysname.substr(sep + 1));
    const UdevDevice* hub = tree.UsbDevice(usb);
    const int32_t hubNumber = hub ? DecimalOrZero(Prop(*hub, "DEVNUM")) : 0;
    return fmt::format("Port_#{:04d}.Hub_#{:04d}", port, hubNumber);
}

}  // namespace

TDeviceIds ParseDeviceIds(std::string text)
{
    // Text in the device-link form, with # between its parts, is brought to the backslash form
    // first.
    std::replace(text.begin(), text.end(), '#', '\\');
    TDeviceIds ids;
    // The order of the tests matters. VEN_ selects the PCI and HD-audio form; failing that, a text
    // without VID_ is read as the root hub form, and the rest as ordinary USB or HID ids. A text
    // with none of the markers falls into the root hub branch and leaves the four numbers at 0.
    if (text.find("VEN_") != std::string::npos) {
        HexAfter(text, "VEN_", 4, ids.VendorID);
        HexAfter(text, "DEV_", 4, ids.DeviceID);
        HexAfter(text, "SUBSYS_", 8, ids.SubSysID);
        HexAfter(text, "REV_", 2, ids.Revision);
    } else if (text.find("VID_") == std::string::npos) {
        HexAfter(text, "&VID", 4, ids.VendorID);
        HexAfter(text, "&PID", 4, ids.DeviceID);
        HexAfter(text, "&REV", 4, ids.Revision);
    } else {
        HexAfter(text, "VID_", 4, ids.VendorID);
        HexAfter(text, "PID_", 4, ids.DeviceID);
    }
    return ids;
}

TDeviceLocation ParseDeviceLocation(std::string text)
{
    TDeviceLocation loc;
    const auto open = text.find('(');
    if (open != std::string::npos) {
        const auto close = text.find(')', open);
        text = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // "(0,31,3)" becomes " 0, 31, 3". Without the added spaces the two-character window below
        // would take ",3" for the function, which is not a number and would read as 0.
        std::string spaced = " ";
        for (char c : text)
            spaced += c == ',' ? std::string(", ") : std::string(1, c);
        text = spaced;
    }
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return loc;
    // The two characters before a position, or fewer at the start of the text. In "PCI bus 2,
    // device 0, function 1" this takes " 2", then " 0", and the last two characters give " 1";
    // DecimalOrZero trims the spaces.
    const auto twoBefore = [](const std::string& s, std::size_t at) { return s.substr(at >= 2 ? at - 2 : 0, at >= 2 ? 2 : at); };
    loc.PCINumber = DecimalOrZero(twoBefore(text, comma));
    text = text.substr(comma + 1);
    comma = text.find(',');
    if (comma != std::string::npos) {
        loc.DeviceNumber = DecimalOrZero(twoBefore(text, comma));
        text = text.substr(comma + 1);
    }
    loc.FunctionNumber = DecimalOrZero(text.size() >= 2 ? text.substr(text.size() - 2) : text);
    return loc;
}

// Decides both whether a device is listed and under which class. Several kernel nodes can describe
// one piece of hardware, so the tests within a subsystem accept the node that stands for the
// device and return an empty class for its siblings.
TSetupClass SetupClassOf(const UdevDevice& d)
{
    const std::string& s = d.subsystem;
    if (s == "input") {
        // The inputN node stands for the device; its event and mouse nodes
        // are the same hardware.
        if (!StartsWith(d.sysname, "input") || d.properties.count("DEVNAME"))
            return {};
        // The first flag that matches wins, so a node flagged as both keyboard and mouse is a
        // keyboard. A node with none of the flags tested here is not listed.
        if (PropIs1(d, "ID_INPUT_KEYBOARD"))
            return kKeyboard;
        if (PropIs1(d, "ID_INPUT_MOUSE") || PropIs1(d, "ID_INPUT_TOUCHPAD") || PropIs1(d, "ID_INPUT_POINTINGSTICK"))
            return kMouse;
        if (PropIs1(d, "ID_INPUT_JOYSTICK"))
            return kHid;
        return {};
    }
    if (s == "hid")
        return kHid;
    if (s == "hdaudio")
        return kMedia;
    if (s == "sound")
        return IsCardName(d.sysname) ? kMedia : TSetupClass {};
    if (s == "net")
        return d.sysname == "lo" ? TSetupClass {} : kNet;
    if (s == "block") {
        // Leaves out partitions, whose devtype is not "disk", and block devices without hardware
        // behind them, such as loop devices.
        if (d.devtype != "disk" || IsVirtual(d))
            return {};
        return PropIs1(d, "ID_CDROM") ? kCdrom : kDisk;
    }
    if (s == "usb")
        return d.devtype == "usb_device" ? kUsb : TSetupClass {};
    if (s == "pci") {
        const std::string c = Prop(d, "PCI_CLASS");
        return c.empty() ? kSystem : PciClass(HexOrZero(c));
    }
    if (s == "dmi")
        return kComputer;
    // "hci0" is an adapter, while a name with a colon such as "hci0:1" is a connection made
    // through it and is not listed.
    if (s == "bluetooth")
        return StartsWith(d.sysname, "hci") && d.sysname.find(':') == std::string::npos ? kBluetooth : TSetupClass {};
    if (s == "power_supply")
        return SameText(Prop(d, "POWER_SUPPLY_TYPE"), "Battery") ? kBattery : TSetupClass {};
    if (s == "video4linux")
        return StartsWith(d.sysname, "video") && Prop(d, "ID_V4L_CAPABILITIES").find(":capture:") != std::string::npos
                   ? kCamera
                   : TSetupClass {};
    return {};
}

namespace {

// Builds one record, or returns false and leaves out untouched. installIds must already hold the
// ancestors that were listed, which is why DecodeDevices calls this in path order.
bool DecodeOne(const TTree& tree, const UdevDevice& d, const std::map<std::string, std::string>& installIds, TDevice& out)
{
    const TSetupClass cls = SetupClassOf(d);
    if (cls.Name.empty())
        return false;
    // The codec entry already represents this card, so listing both would show the same hardware
    // twice.
    if (d.subsystem == "sound" && tree.HasCodec(d))
        return false;
    TDevice r;
    r.ClassName = cls.Name;
    r.ClassDesc = cls.Description;
    r.ClassGUID = cls.GUID;
    r.GUID = cls.GUID;
    r.SymbolicLink = d.devpath;
    r.Driver = d.driver;
    r.Service = d.driver;

    const UdevDevice* usb = tree.UsbDevice(d);
    // Ancestor searches exclude the device itself, so a PCI device has to be named as its own PCI
    // function here.
    const UdevDevice* pci = d.subsystem == "pci" ? &d : tree.Pci(d);
    const std::string& s = d.subsystem;
    if (s == "input" || s == "hid") {
        r.Description = s == "input" ? Unquote(Prop(d, "NAME")) : Prop(d, "HID_NAME");
        r.HardwareID = InputHardwareId(d, cls);
        // The maker is taken from the USB device's own string first, then from the udev database
        // entry of this node, then from that of the USB device.
        r.Manufacturer = usb ? Attr(*usb, "manufacturer") : std::string();
        if (Trim(r.Manufacturer).empty())
            r.Manufacturer = d.vendorFromDatabase;
        if (Trim(r.Manufacturer).empty() && usb)
            r.Manufacturer = usb->vendorFromDatabase;
        if (usb)
            r.Location = Trim(Attr(*usb, "product"));
    } else if (s == "usb") {
        r.Description = IsRootHub(d) ? std::string("USB Root Hub") : Attr(d, "product");
        if (Trim(r.Description).empty())
            r.Description = d.modelFromDatabase;
        if (Trim(r.Description).empty())
            r.Description = "USB Device";
        r.Manufacturer = Attr(d, "manufacturer");
        // The kernel fills in a root hub's manufacturer string itself, with its own name and
        // version, so the database vendor replaces it.
        if (Trim(r.Manufacturer).empty() || IsRootHub(d))
            r.Manufacturer = d.vendorFromDatabase;
        r.HardwareID = UsbHardwareId(d);
        r.Location = UsbLocation(tree, d);
    } else if (s == "pci") {
        r.Description = d.modelFromDatabase.empty() ? std::string("PCI device") : d.modelFromDatabase;
        r.Manufacturer = d.vendorFromDatabase;
        r.HardwareID = PciHardwareId(d);
    } else if (s == "hdaudio") {
        r.Description = Trim(Attr(d, "vendor_name") + " " + Attr(d, "chip_name"));
        r.Manufacturer = Attr(d, "vendor_name");
        // Both ids are 32-bit values with a 0x prefix. A vendor_id of 0x10ec0256 splits into
        // VEN_10EC from the upper half and DEV_0256 from the lower half.
        const uint32_t vid = HexOrZero(ReplaceAllNoCase(Attr(d, "vendor_id"), "0x", ""));
        const uint32_t sub = HexOrZero(ReplaceAllNoCase(Attr(d, "subsystem_id"), "0x", ""));
        r.HardwareID = fmt::format("HDAUDIO\\FUNC_01&VEN_{:04X}&DEV_{:04X}&SUBSYS_{:08X}", vid >> 16, vid & 0xFFFF, sub);
    } else if (s == "sound") {
        r.Description = usb ? Attr(*usb, "product") : std::string();
        if (Trim(r.Description).empty() && pci)
            r.Description = pci->modelFromDatabase;
        if (Trim(r.Description).empty())
            r.Description = Attr(d, "id");
        r.Manufacturer = usb ? Attr(*usb, "manufacturer") : pci ? pci->vendorFromDatabase : std::string();
        // USB is tested before PCI because a USB device usually also has a PCI ancestor, its host
        // controller. In the other order a USB sound card would get the controller's id.
        r.HardwareID = usb ? UsbInterfaceHardwareId(tree, d) : pci ? PciHardwareId(*pci) : "SOUND\\" + UpperCase(Attr(d, "id"));
    } else if (s == "net") {
        // The nearer relative comes first here too: for a USB adapter the PCI ancestor is just the
        // host controller.
        const UdevDevice* parent = usb ? usb : pci;
        r.Description = d.modelFromDatabase;
        if (Trim(r.Description).empty() && usb)
            r.Description = Attr(*usb, "product");
        if (Trim(r.Description).empty() && parent)
            r.Description = parent->modelFromDatabase;
        if (Trim(r.Description).empty())
            r.Description = d.sysname;
        r.Manufacturer = d.vendorFromDatabase.empty() && parent ? parent->vendorFromDatabase : d.vendorFromDatabase;
        r.HardwareID = usb ? UsbInterfaceHardwareId(tree, d) : pci ? PciHardwareId(*pci) : "ROOT\\NET\\" + UpperCase(d.sysname);
        r.FriendlyName = r.Description;
    } else if (s == "block") {
        r.Description = DiskModel(d);
        if (r.Description.empty())
            r.Description = d.sysname;
        std::string vendor = Prop(d, "ID_VENDOR"), model = Prop(d, "ID_MODEL"), rev = Prop(d, "ID_REVISION");
        const std::string kind = cls.Name == "CDROM" ? "CdRom" : "Disk";
        r.HardwareID = Prop(d, "ID_BUS") == "usb" ? fmt::format("USBSTOR\\{}&Ven_{}&Prod_{}&Rev_{}", kind, vendor, model, rev)
                                                 : fmt::format("SCSI\\{}{}_{}", kind, vendor, model);
    } else if (s == "dmi") {
        r.Description = Trim(Attr(d, "product_name"));
        r.Manufacturer = Trim(Attr(d, "sys_vendor"));
        r.HardwareID = "ROOT\\ACPI_HAL";
    } else if (s == "bluetooth") {
        r.Description = usb ? Attr(*usb, "product") : std::string();
        if (Trim(r.Description).empty())
            r.Description = "Bluetooth adapter " + d.sysname;
        r.Manufacturer = usb ? Attr(*usb, "manufacturer") : std::string();
        r.HardwareID = usb ? UsbInterfaceHardwareId(tree, d) : "BTH\\" + UpperCase(d.sysname);
    } else if (s == "power_supply") {
        r.Description = Trim(Prop(d, "POWER_SUPPLY_MODEL_NAME"));
        if (r.Description.empty())
            r.Description = d.sysname;
        r.Manufacturer = Trim(Prop(d, "POWER_SUPPLY_MANUFACTURER"));
        r.HardwareID = "ACPI\\PNP0C0A";
    } else if (s == "video4linux") {
        r.Description = usb ? Attr(*usb, "product") : d.sysname;
        r.Manufacturer = usb ? Attr(*usb, "manufacturer") : std::string();
        r.HardwareID = usb ? UsbInterfaceHardwareId(tree, d) : "ROOT\\" + UpperCase(d.sysname);
    }
    // Input, HID and USB entries keep their own location, even an empty one. The other kinds take
    // the PCI position, so a USB sound card or camera shows that of the controller above it.
    if (r.Location.empty() && pci && s != "usb" && s != "input" && s != "hid")
        r.Location = PciLocation(*pci);
    r.Description = Trim(r.Description);
    r.Manufacturer = Trim(r.Manufacturer);
    r.Name = Trim(r.FriendlyName).empty() ? r.Description : r.FriendlyName;
    // A row without a name is dropped after all its fallbacks have failed. Its path then never
    // enters installIds, so its children attach to the next listed ancestor.
    if (r.Name.empty())
        return false;
    // The kernel name at the end tells apart two identical devices, which share the same hardware
    // id.
    r.InstallID = UpperCase(r.HardwareID + "\\" + d.sysname);
    // The nearest listed ancestor is the parent.
    if (const UdevDevice* parent =
            tree.Ancestor(d, [&](const UdevDevice& a) { return installIds.count(a.devpath) != 0; }))
        r.Parent = installIds.at(parent->devpath) + "\\";
    // The numbers are read back from the finished texts, not kept from the steps above, so a new
    // id or location format must also be understood by the two parsers. A USB port location has no
    // comma and leaves the three location numbers at -1.
    const TDeviceIds ids = ParseDeviceIds(r.HardwareID);
    r.VendorID = ids.VendorID;
    r.DeviceID = ids.DeviceID;
    r.SubSysID = ids.SubSysID;
    r.Revision = ids.Revision;
    const TDeviceLocation loc = ParseDeviceLocation(r.Location);
    r.PCINumber = loc.PCINumber;
    r.DeviceNumber = loc.DeviceNumber;
    r.FunctionNumber = loc.FunctionNumber;
    if (r.ClassDesc.empty())
        r.ClassDesc = "Other devices";
    out = std::move(r);
    return true;
}

}  // namespace

// Works in two orders: decoding runs in path order so that parents are known, while decoded is
// keyed by the input index, so the result comes out in the order of the input.
TDeviceList DecodeDevices(const std::vector<UdevDevice>& all)
{
    const TTree tree(all);
    // Parents come before their children in device-path order.
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A parent's path is a prefix of its child's and a shorter prefix compares as less, so sorting
    // by path is enough to put ancestors first. Indices are sorted because the input is const and
    // its order is needed again below.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return all[a].devpath < all[b].devpath; });
    std::map<std::string, std::string> installIds;
    std::map<std::size_t, TDevice> decoded;
    for (std::size_t i : order) {
        TDevice d;
        if (!DecodeOne(tree, all[i], installIds, d))
            continue;
        installIds[all[i].devpath] = d.InstallID;
        decoded.emplace(i, std::move(d));
    }
    TDeviceList list;
    list.reserve(decoded.size());
    std::map<std::string, int> perClass;
    for (auto& [i, d] : decoded) {
        // The counter starts at 0 for each class GUID and follows input order: the first network
        // adapter gets the suffix 0000 and the second 0001. The numbers are given before
        // SortDevices runs, so they need not ascend in the sorted list.
        d.DriverKey = fmt::format("{}\\{:04d}", d.ClassGUID, perClass[d.ClassGUID]++);
        list.push_back(std::move(d));
    }
    return list;
}

void SortDevices(TDeviceList& list)
{
    if (list.size() < 2)
        return;
    // keys[i] belongs to list[i] throughout, so the two swaps below must stay together. Comparison
    // is by character code, which puts lowercase after uppercase: rows of class "hdc" come after
    // those of "USB".
    std::vector<std::string> keys;
    keys.reserve(list.size());
    for (const auto& d : list)
        keys.push_back(d.ClassName + "_" + d.Name);
    // The exchange sort of the original keeps its order among equal keys.
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        for (std::size_t j = list.size() - 1; j > i; --j)
            if (keys[i] > keys[j]) {
                std::swap(keys[i], keys[j]);
                std::swap(list[i], list[j]);
            }
}

std::string FindComputerName(const TDeviceList& list)
{
    for (const auto& d : list)
        if (SameText(d.ClassName, "Computer"))
            return d.Name;
    return {};
}

std::string FindSoundCardName(const TDeviceList& list)
{
    std::string found;
    int32_t best = -1;
    for (const auto& d : list) {
        if (!SameText(d.ClassName, "Media"))
            continue;
        // A row with AUDIO in its hardware id passes the test below whatever its numbers are, so
        // among such rows the last one in list order gives the name.
        const bool audio = d.HardwareID.find("AUDIO") != std::string::npos;
        if ((d.PCINumber >= 0 || audio) && (d.FunctionNumber < best || audio)) {
            found = d.Name;
            best = d.FunctionNumber;
        }
    }
    return found;
}

void TTorvik_Devices::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    // Clearing first means that a host without a device source ends with an empty list and blank
    // names, not with the rows of the previous refresh.
    Clear();
    if (Host().devices)
        FDeviceList = DecodeDevices(Host().devices->udevDevices());
    SortDevices(FDeviceList);
    FCount = static_cast<int32_t>(FDeviceList.size());
    FComputer = FindComputerName(FDeviceList);
    FSC = FindSoundCardName(FDeviceList);
    FDA = true;
}

// Drops the results of a scan; the FCheckControl setting is kept.
void TTorvik_Devices::Clear()
{
    FCount = 0;
    FDeviceList.clear();
    FComputer.clear();
    FSC.clear();
}

TDevice TTorvik_Devices::GetDevice(int32_t Index) const
{
    if (Index < 0 || Index >= GetDeviceCount())
        return {};
    return FDeviceList[static_cast<std::size_t>(Index)];
}

// Returns the first match, or -1. The index is good until the next RefreshData, which rebuilds and
// sorts the list again.
int32_t TTorvik_Devices::GetDeviceByHardwareID(const std::string& id) const
{
    for (std::size_t i = 0; i < FDeviceList.size(); ++i)
        if (SameText(FDeviceList[i].HardwareID, id))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TTorvik_Devices::GetDeviceByHardwareIDAndDriver(const std::string& id, const std::string& ADriver) const
{
    for (std::size_t i = 0; i < FDeviceList.size(); ++i)
        if (SameText(FDeviceList[i].HardwareID, id) && SameText(FDeviceList[i].Driver, ADriver))
            return static_cast<int32_t>(i);
    return -1;
}

TDevice TTorvik_Devices::GetDeviceByName(const std::string& AName) const
{
    // Display names are searched first, from the front. If none matches, the text is tried as a
    // driver name from the back, so of several devices sharing a driver the last one is returned.
    // No match gives a blank record.
    for (const auto& d : FDeviceList)
        if (SameText(d.Name, AName))
            return d;
    for (auto it = FDeviceList.rbegin(); it != FDeviceList.rend(); ++it)
        if (SameText(it->Driver, AName))
            return *it;
    return {};
}

std::vector<TPublishedProperty> TTorvik_Devices::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    // The getters capture this and read the fields when they are called, so they show the state
    // after later refreshes, and the returned list must not be used after the component is
    // destroyed.
    list.insert(list.end(), {
                                {"CheckControl", [this] { return std::optional<std::string>(FCheckControl ? "True" : "False"); }},
                                {"DeviceCount", [this] { return std::optional<std::string>(std::to_string(FCount)); }},
                                {"Computer", [this] { return std::optional<std::string>(FComputer); }},
                                {"SoundCard", [this] { return std::optional<std::string>(FSC); }},
                            });
    return list;
}
