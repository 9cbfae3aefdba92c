// The USB tree: the descriptor decoder on real descriptors and damaged ones,
// the serial cleaning, the node list of a built hub, and the recorded trees
// compared with the lsusb output beside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "TestSupport.h"
#include "engine/devices/Zel_USB.h"

namespace fs = std::filesystem;
using platform::UsbDeviceInfo;

namespace {

// A device descriptor and one configuration with the given interface classes.
std::string Descriptors(uint16_t vendor, uint16_t product, uint8_t deviceClass, uint8_t maxPower,
                        const std::vector<uint8_t>& classes)
{
    // The standard 18 bytes: length, type 1, USB version 2.00 with the low byte first, class,
    // subclass, protocol, packet size 64, then vendor and product, also low byte first. Release
    // 1.00, string indexes 1 to 3 and one configuration close it. The casts are needed because
    // braces reject narrowing to char.
    std::string d = {18, 1, 0x00, 0x02, static_cast<char>(deviceClass), 0, 0, 64,
                     static_cast<char>(vendor & 0xFF), static_cast<char>(vendor >> 8),
                     static_cast<char>(product & 0xFF), static_cast<char>(product >> 8), 0, 1, 1, 2, 3, 1};
    // The two zeros after the type are the total length, whose low byte is filled in once the
    // interfaces have been appended.
    std::string cfg = {9, 2, 0, 0, static_cast<char>(classes.size()), 1, 0, static_cast<char>(0x80),
                       static_cast<char>(maxPower)};
    uint8_t n = 0;
    for (uint8_t c : classes) {
        cfg += std::string {9, 4, static_cast<char>(n++), 0, 1, static_cast<char>(c), 0, 0, 0};
        cfg += std::string {7, 5, static_cast<char>(0x81), 3, 8, 0, 10};  // an endpoint: 7 bytes, not 9
    }
    // Only the low byte is written, so the configuration must stay below 256 bytes. Each interface
    // adds 9 + 7 = 16 to the 9 of the header, which allows 15 of them (249 bytes).
    cfg[2] = static_cast<char>(cfg.size());
    return d + cfg;
}

}  // namespace

TEST(UsbDescriptorsTest, RealSuperSpeedStick)
{
    REQUIRE_SHARED_FIXTURES();
    const auto d = DecodeUsbDescriptors(ReadFileBytes(SharedFixtures() + "/usb_sysfs_udev/fwupd-sandisk-0781-5583.descriptors"));
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.idVendor, 0x0781);
    EXPECT_EQ(d.idProduct, 0x5583);
    EXPECT_EQ(d.bcdUSB, 0x0320);
    EXPECT_EQ(d.interfaceClasses, std::vector<uint8_t> {8});
    EXPECT_EQ(ConfigurationClass(d), usbStorage);
    // bMaxPower 112: 8 mA units when it runs at SuperSpeed, 2 mA on a USB 2 port.
    EXPECT_EQ(MaxPowerMilliamperes(d, "5000"), 896);
    // 112 x 8 = 896 and 112 x 2 = 224. The descriptors are the same in both calls, so the unit
    // must follow the speed passed in and not the version 3.20 they carry.
    EXPECT_EQ(MaxPowerMilliamperes(d, "480"), 224);
}

TEST(UsbDescriptorsTest, ClassesAndDamage)
{
    struct Row {
        const char* name;
        // A std::string and not a C string, because descriptors contain zero bytes that would end
        // the text early.
        std::string raw;
        // Validity concerns the device descriptor alone. A cut after 17 of its 18 bytes is
        // invalid, while damage at offset 18 + 9 = 27, where the first interface starts, leaves
        // the result valid but without interfaces. A length byte of 0 there must not keep the walk
        // on the same spot for ever, and 0xff must not lead it past the end.
        bool valid;
        // Decided by the first interface, not by the device class: {14, 1} gives 11 although audio
        // follows, and the 0xEF of that device plays no part. -1 means that no interface was
        // decoded.
        int configClass;
        std::size_t interfaces;
    } rows[] = {
        {"vendor-specific", Descriptors(0x0FCE, 0x0166, 0, 250, {255}), true, usbVendorSpec, 1},
        {"video is an error class", Descriptors(0x046D, 0x085B, 0xEF, 250, {14, 1}), true, 11, 2},
        {"hid", Descriptors(0x046D, 0xC52B, 0, 49, {3, 3, 3}), true, usbHID, 3},
        {"no interface", Descriptors(1, 2, 0, 50, {}), true, -1, 0},
        {"cut inside the device descriptor", Descriptors(1, 2, 0, 50, {3}).substr(0, 17), false, -1, 0},
        {"cut inside an interface", Descriptors(1, 2, 0, 50, {8}).substr(0, 18 + 9 + 5), true, -1, 0},
        {"zero length descriptor", Descriptors(1, 2, 0, 50, {8}).replace(18 + 9, 1, std::string(1, '\0')), true, -1, 0},
        {"length past the end", Descriptors(1, 2, 0, 50, {8}).replace(18 + 9, 1, std::string(1, '\xff')), true, -1, 0},
        {"empty", std::string(), false, -1, 0},
    };
    for (const auto& r : rows) {
        const auto d = DecodeUsbDescriptors(r.raw);
        EXPECT_EQ(d.valid, r.valid) << r.name;
        EXPECT_EQ(ConfigurationClass(d), r.configClass) << r.name;
        EXPECT_EQ(d.interfaceClasses.size(), r.interfaces) << r.name;
    }
}

TEST(UsbDescriptorsTest, SerialCleaning)
{
    // Digits are decoded only if every pair gives a printable character: 31 32 33 34 35 becomes
    // "12345", but 00 01 does not qualify and the text stays. Blanks around the text go first. The
    // literal with the control character is split because \x01B2 would be read as one long escape.
    const std::pair<const char*, const char*> rows[] = {
        {"0123456789ABCDE", "0123456789ABCDE"},  // odd length: kept
        {"3132333435", "12345"},                 // pairs of printable characters
        {"  4142  ", "AB"},
        {"0001", "0001"},                        // pairs below 32: kept as text
        {"A1\x01" "B2", ""},                     // a control character inside
        {"", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(CleanUsbSerial(in), out) << in;
}

// A root hub with 4 ports and one device on port 2: controller, root hub and
// the four ports in order; strings stop at the first missing one.
TEST(UsbTreeTest, BuiltRootHubWithOneDevice)
{
    UsbDeviceInfo root;
    root.name = "usb1";
    // The port count comes from here, so all four ports get a node although only one is occupied.
    root.maxChild = 4;
    root.speed = "480";
    root.descriptors = Descriptors(0x1D6B, 0x0002, 9, 0, {9});
    UsbDeviceInfo stick;
    // The kernel name carries the place: bus 1, port 2. That puts the stick at node 3, behind the
    // controller, the root hub and port 1.
    stick.name = "1-2";
    stick.devnum = 5;
    stick.speed = "480";
    stick.descriptors = Descriptors(0x0781, 0x5583, 0, 50, {8});
    stick.product = "Ultra";
    stick.serial = "4C530001";  // no manufacturer string: the serial is not read
    stick.disks.push_back({"sdb", "SanDisk", "Ultra", "1.00", {"/media/u/STICK", "/mnt/x"}});
    platform::UsbControllerInfo ctl;
    ctl.bus = 1;
    ctl.hardwareId = "PCI\\VEN_8086&DEV_A36D&SUBSYS_50071458&REV_10";
    ctl.driver = "xhci_hcd";
    const TUSBNodes nodes = BuildUsbTree({root, stick}, {ctl});
    // One controller, one root hub and four ports. An ASSERT, as the lines below index up to 5.
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0].USBClass, usbHostController);
    // Controllers are numbered from 0 in list order; the bus number 1 does not enter the name.
    EXPECT_EQ(nodes[0].ConnectionName, "HCD0");
    EXPECT_EQ(nodes[0].VendorID, 0x8086u);
    EXPECT_EQ(nodes[1].USBClass, usbHub);
    EXPECT_EQ(nodes[1].ParentIndex, 0);
    EXPECT_EQ(nodes[1].USBDevice.USBClassname, "USB Root Hub");
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(nodes[i].ParentIndex, 1);
        EXPECT_EQ(nodes[i].Level, 2);
        // Ports start at 1 and their nodes at index 2, hence i - 1. Only node 3, which is port 2,
        // reports a connected device.
        EXPECT_EQ(nodes[i].USBDevice.Port, static_cast<uint32_t>(i - 1));
        EXPECT_EQ(nodes[i].USBDevice.ConnectionStatus, i == 3 ? 1 : 0) << i;
    }
    const TUSBDevice& u = nodes[3].USBDevice;
    EXPECT_EQ(nodes[3].USBClass, usbStorage);
    EXPECT_EQ(u.Product, "Ultra");
    EXPECT_EQ(u.Manufacturer, "");
    EXPECT_EQ(u.Serial, "");
    // The descriptor holds 50 in units of 2 mA, as the stick runs at 480.
    EXPECT_EQ(u.MaxPower, 100);
    EXPECT_EQ(u.DeviceAddress, 5u);
    EXPECT_EQ(u.USBClassname, "USB Mass Storage Device");
    ASSERT_EQ(u.Registry.size(), 1u);
    EXPECT_EQ(u.Registry[0].Name, "SanDisk Ultra 1.00");
    EXPECT_EQ(u.Registry[0].Drive, "/media/u/STICK, /mnt/x");

    // An empty folder serves as the machine, and no refresh takes place: the call with index -1
    // has to return an unknown node even with no data loaded.
    auto host = platform::makeSnapshotHost(MakeTempDir("usb-none"));
    TTorvik_USB usb(nullptr, host.get());
    EXPECT_EQ(usb.GetUSBNode(-1).USBClass, usbUnknown);
}

namespace {

// The values of -1 mean that lsusb printed no such line for the device; 0 would not do, since it
// is a valid device class.
struct LsusbDevice {
    int bus = 0, dev = 0;
    uint16_t vendor = 0, product = 0;
    std::string bcdUSB;
    int deviceClass = -1;
    int maxPowerMa = -1;
    int firstInterfaceClass = -1;
};

// Each "Bus ... Device ..." line opens a new entry, and the indented field lines that follow go to
// the latest one. Fields before the first such line are ignored.
std::vector<LsusbDevice> ParseLsusbVerbose(const std::string& text)
{
    std::vector<LsusbDevice> out;
    std::istringstream in(text);
    std::string line;
    // The matches point into line, so they have to be used before the next getline overwrites it.
    std::smatch m;
    const std::regex bus(R"(^Bus (\d+) Device (\d+): ID ([0-9a-f]{4}):([0-9a-f]{4}))");
    const std::regex field(R"(^\s+(bcdUSB|bDeviceClass|MaxPower|bInterfaceClass)\s+(\S+))");
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, bus)) {
            LsusbDevice d;
            d.bus = std::stoi(m[1]);
            d.dev = std::stoi(m[2]);
            d.vendor = static_cast<uint16_t>(std::stoi(m[3], nullptr, 16));
            d.product = static_cast<uint16_t>(std::stoi(m[4], nullptr, 16));
            out.push_back(d);
        } else if (!out.empty() && std::regex_search(line, m, field)) {
            auto& d = out.back();
            if (m[1] == "bcdUSB")
                d.bcdUSB = m[2];
            else if (m[1] == "bDeviceClass")
                d.deviceClass = std::stoi(m[2]);
            else if (m[1] == "MaxPower")
                d.maxPowerMa = std::stoi(m[2]);
            else if (d.firstInterfaceClass < 0)
                d.firstInterfaceClass = std::stoi(m[2]);
        }
    }
    return out;
}

}  // namespace

// Every device lsusb lists is a node with its ids, USB version, MaxPower and
// class; the root ports and the speeds match the lsusb tree.
TEST(UsbTreeTest, RecordedTreesAgainstLsusb)
{
    REQUIRE_SHARED_FIXTURES();
    for (const char* name : {"umockdev-fido2", "umockdev-sony-xperia-mini-pro"}) {
        SCOPED_TRACE(name);
        const std::string root = UnpackUsbRecording(name);
        ASSERT_FALSE(root.empty());
        auto host = platform::makeSnapshotHost(root);
        TTorvik_USB usb(nullptr, host.get());
        usb.RefreshData();
        const std::string base = SharedFixtures() + "/usb_sysfs_udev/" + name;
        const auto expected = ParseLsusbVerbose(ReadFileBytes(base + ".lsusb-v.txt"));
        ASSERT_FALSE(expected.empty());
        for (const auto& e : expected) {
            SCOPED_TRACE(e.dev);
            // Found by device address alone, without the bus number, so addresses must be unique
            // within a recording. Empty ports and the controller are ruled out because they are
            // not devices that lsusb lists.
            const TUSBNode* node = nullptr;
            for (const auto& n : usb.Nodes())
                if (n.USBDevice.ConnectionStatus == 1 && n.USBClass != usbHostController &&
                    n.USBDevice.DeviceAddress == static_cast<uint32_t>(e.dev))
                    node = &n;
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->USBDevice.VendorID, e.vendor);
            EXPECT_EQ(node->USBDevice.ProductID, e.product);
            // The version is binary-coded decimal, so printing it as hexadecimal gives the digits
            // lsusb shows: 0x0210 becomes "2.10".
            EXPECT_EQ(fmt::format("{:x}.{:02x}", node->USBDevice.MajorVersion, node->USBDevice.MinorVersion), e.bcdUSB);
            if (node->USBClass == usbHub)
                continue;  // a root hub reports no configuration of its own
            if (e.deviceClass == 9) {
                EXPECT_EQ(node->USBClass, usbExternalHub);
            } else {
                // Up to 9 the component's class equals the USB class code. 255 has a value of its
                // own, and everything else above 9 falls together as an error class.
                const int cls = e.firstInterfaceClass == 255 ? usbVendorSpec : e.firstInterfaceClass > 9 ? usbError
                                                                                                          : e.firstInterfaceClass;
                EXPECT_EQ(node->USBClass, cls);
            }
            EXPECT_EQ(node->USBDevice.MaxPower, e.maxPowerMa);
        }
        // The tree: "/:  Bus 01.Port 1: Dev 1, Class=root_hub, Driver=xhci_hcd/4p, 480M", then
        // "|__ Port 3: Dev 12, If 0, ..., 12M".
        const std::string tree = ReadFileBytes(base + ".lsusb-t.txt");
        std::smatch m;
        // The first match is the first root hub line: "4p, 480M" yields 4 ports and speed 480,
        // with the M left outside the group.
        ASSERT_TRUE(std::regex_search(tree, m, std::regex(R"(Driver=[^/]*/(\d+)p, (\S+)M)")));
        int rootPorts = 0;
        // Node 0 is the controller and node 1 its root hub, so the children of node 1 are the root
        // ports, occupied or not.
        for (const auto& n : usb.Nodes())
            rootPorts += n.ParentIndex == 1 ? 1 : 0;
        EXPECT_EQ(rootPorts, std::stoi(m[1]));
        EXPECT_EQ(usb.Nodes()[1].USBDevice.Speed, m[2].str());
        // Requires an "If" number, which root hub lines lack, so they are passed over. A device
        // with several interfaces has one line for each and is simply compared again.
        const std::regex port(R"(Port (\d+): Dev (\d+), If \d+, Class=[^,]*, Driver=[^,]*, (\S+)M)");
        for (auto it = std::sregex_iterator(tree.begin(), tree.end(), port); it != std::sregex_iterator(); ++it) {
            bool found = false;
            // Level 2 is where the root ports begin; the limit keeps the controller and the root
            // hub from matching on their address.
            for (const auto& n : usb.Nodes())
                if (n.USBDevice.DeviceAddress == static_cast<uint32_t>(std::stoi((*it)[2])) && n.Level >= 2) {
                    found = true;
                    EXPECT_EQ(n.USBDevice.Port, static_cast<uint32_t>(std::stoi((*it)[1])));
                    EXPECT_EQ(n.USBDevice.Speed, (*it)[3].str());
                }
            EXPECT_TRUE(found) << (*it)[0];
        }
        fs::remove_all(root);
    }
}
