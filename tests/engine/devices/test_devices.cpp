// The device list: id and location texts, the setup classes and Windows-form
// hardware ids built from device records, the sort, the computer and the
// sound card, and a recorded machine end to end.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/devices/Zel_Devices.h"
#include "platform/DevicesSource.h"
#include "platform/linux/LinuxDevices.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using platform::UdevDevice;

TEST(DeviceIdsTest, IdTexts)
{
    // Fields the text lacks are expected as 0. SUBSYS is read as one 32-bit number, so
    // SUBSYS_86C71043 gives 0x86C71043 with the vendor 1043 in the low half. The revision of a
    // plain USB id is expected as 0 even though REV_1201 is in the text; the PCI and root hub
    // forms do yield theirs.
    struct Row {
        const char* text;
        uint32_t vendor, device, subsys, revision;
    } rows[] = {
        {"PCI\\VEN_8086&DEV_A170&SUBSYS_86C71043&REV_10", 0x8086, 0xA170, 0x86C71043, 0x10},
        {"PCI\\VEN_10DE&DEV_1C82", 0x10DE, 0x1C82, 0, 0},
        {"USB\\VID_046D&PID_C52B&REV_1201", 0x046D, 0xC52B, 0, 0},
        {"USB\\ROOT_HUB&VID8086&PID9D2F&REV0021", 0x8086, 0x9D2F, 0, 0x0021},
        {"HID#VID_045E&PID_07A5#7&1f", 0x045E, 0x07A5, 0, 0},  // "#" read as "\"
        {"PCI\\VEN_ZZZZ&DEV_12", 0, 0x12, 0, 0},             // invalid digits give 0
        {"ACPI\\PNP0303", 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        const TDeviceIds ids = ParseDeviceIds(r.text);
        EXPECT_EQ(ids.VendorID, r.vendor) << r.text;
        EXPECT_EQ(ids.DeviceID, r.device) << r.text;
        EXPECT_EQ(ids.SubSysID, r.subsys) << r.text;
        EXPECT_EQ(ids.Revision, r.revision) << r.text;
    }
}

TEST(DeviceIdsTest, LocationTexts)
{
    // The numbers are signed because 0 is a valid bus, device and function, which leaves -1 to
    // mean that the text names no place. In the last row the real values stand in the closing
    // parentheses, (1,28,4), and neither the 65536 nor the %1 placeholders may be taken for them.
    struct Row {
        const char* text;
        int32_t bus, device, function;
    } rows[] = {
        {"PCI bus 2, device 0, function 1", 2, 0, 1},
        {"PCI bus 0, device 31, function 3", 0, 31, 3},
        {"", -1, -1, -1},
        {"Port_#0002.Hub_#0001", -1, -1, -1},
        {"@System32\\drivers\\pci.sys,#65536;PCI bus %1, device %2, function %3;(1,28,4)", 1, 28, 4},
    };
    for (const auto& r : rows) {
        const TDeviceLocation l = ParseDeviceLocation(r.text);
        EXPECT_EQ(l.PCINumber, r.bus) << r.text;
        EXPECT_EQ(l.DeviceNumber, r.device) << r.text;
        EXPECT_EQ(l.FunctionNumber, r.function) << r.text;
    }
}

TEST(DeviceListTest, SortByClassThenNameByCharacterCode)
{
    // The MEDIA entry starts in front so that the class has to outrank the name: "Alpha" would
    // come first by name alone, yet ends last. Within Display, capitals precede small letters by
    // code, so "Zeta" comes before "beta".
    TDeviceList list(4);
    list[0].ClassName = "MEDIA", list[0].Name = "Alpha";
    list[1].ClassName = "Display", list[1].Name = "zeta";
    list[2].ClassName = "Display", list[2].Name = "Zeta";
    list[3].ClassName = "Display", list[3].Name = "beta";
    SortDevices(list);
    std::vector<std::string> names;
    for (const auto& d : list)
        names.push_back(d.Name);
    EXPECT_EQ(names, (std::vector<std::string> {"Zeta", "beta", "zeta", "Alpha"}));
}

TEST(DeviceListTest, ComputerAndSoundCard)
{
    TDeviceList list(4);
    list[0].ClassName = "Computer", list[0].Name = "ThinkPad T14";
    // On a PCI bus but without "AUDIO" in its id: never below the start value.
    list[1].ClassName = "MEDIA", list[1].Name = "Capture card", list[1].HardwareID = "PCI\\VEN_1131&DEV_7160";
    list[1].PCINumber = 2, list[1].FunctionNumber = 0;
    list[2].ClassName = "MEDIA", list[2].Name = "Codec A", list[2].HardwareID = "HDAUDIO\\FUNC_01&VEN_10EC";
    list[2].FunctionNumber = 3;
    // The class is spelled "Media" here and "MEDIA" above; this device still has to be found, so
    // the lookup must not depend on the case of the class.
    list[3].ClassName = "Media", list[3].Name = "Codec B", list[3].HardwareID = "HDAUDIO\\FUNC_01&VEN_8086";
    list[3].FunctionNumber = 5;
    EXPECT_EQ(FindComputerName(list), "ThinkPad T14");
    EXPECT_EQ(FindSoundCardName(list), "Codec B");  // the last AUDIO device wins
    // After it, a PCI device with a lower function number wins too.
    list.push_back(list[1]);
    // The copy has function 0 against the 5 of Codec B. The same record at index 1 did not win
    // because it stood before the codecs, so the result depends on list order as well as on the
    // numbers.
    list.back().Name = "Second capture card";
    EXPECT_EQ(FindSoundCardName(list), "Second capture card");
}

namespace {

// Builds a record as if read from sysfs. The texts are copied into strings, so callers may pass
// c_str() of a temporary. The names from the hardware database stay unset, and tests fill them in
// afterwards.
UdevDevice Dev(const char* devpath, const char* subsystem, std::map<std::string, std::string> props,
               std::map<std::string, std::string> attrs = {}, const char* devtype = "")
{
    UdevDevice d;
    d.devpath = devpath;
    d.subsystem = subsystem;
    d.devtype = devtype;
    // The kernel name is the last part of the path: ".../usb1/1-2" gives "1-2". Without a slash
    // rfind returns npos, npos + 1 wraps to 0, and the whole path is taken.
    d.sysname = d.devpath.substr(d.devpath.rfind('/') + 1);
    d.properties = std::move(props);
    d.attributes = std::move(attrs);
    return d;
}

// Returns the first match, or null when the name is absent. The pointer leads into the list and
// holds only while the list lives unchanged.
const TDevice* ByName(const TDeviceList& list, const std::string& name)
{
    for (const auto& d : list)
        if (d.Name == name)
            return &d;
    return nullptr;
}

}  // namespace

// One built machine with a device of every kind the list maps: class, name,
// hardware id, manufacturer and location, and the nodes that stay out.
TEST(DeviceListTest, ClassesAndIdsOfBuiltMachine)
{
    const std::string usbDev = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    // Positions count here: records 0, 6 and 12 (USB controller, receiver, network card) get their
    // database names by index below, so a record inserted in front of them shifts those
    // assignments.
    std::vector<UdevDevice> raw = {
        Dev("/devices/pci0000:00/0000:00:14.0", "pci",
            {{"PCI_ID", "8086:A36D"}, {"PCI_SUBSYS_ID", "1458:5007"}, {"PCI_CLASS", "C0330"}}, {{"revision", "0x10"}}),
        Dev("/devices/pci0000:00/0000:00:1f.3", "pci",
            {{"PCI_ID", "8086:A348"}, {"PCI_SUBSYS_ID", "1458:A0C3"}, {"PCI_CLASS", "40300"}}, {{"revision", "0x10"}}),
        Dev("/devices/pci0000:00/0000:00:1f.3/hdaudioC0D0", "hdaudio", {},
            {{"vendor_name", "Realtek"}, {"chip_name", "ALC887-VD"}, {"vendor_id", "0x10ec0887"},
             {"subsystem_id", "0x1458a0c3"}}),
        Dev("/devices/pci0000:00/0000:00:1f.3/sound/card0", "sound", {}, {{"id", "PCH"}}),
        Dev("/devices/pci0000:00/0000:00:1f.3/sound/card0/pcmC0D0p", "sound", {{"MAJOR", "116"}}),
        Dev("/devices/pci0000:00/0000:00:14.0/usb1", "usb", {{"DEVNUM", "001"}},
            {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bcdDevice", "0601"}, {"product", "xHCI Host Controller"}},
            "usb_device"),
        Dev(usbDev.c_str(), "usb", {{"DEVNUM", "002"}},
            {{"idVendor", "046d"}, {"idProduct", "c52b"}, {"bcdDevice", "1201"}, {"manufacturer", "Logitech"},
             {"product", "USB Receiver"}},
            "usb_device"),
        Dev((usbDev + "/1-2:1.0").c_str(), "usb", {}, {}, "usb_interface"),
        Dev((usbDev + "/1-2:1.0/0003:046D:C52B.0001/input/input3").c_str(), "input",
            {{"PRODUCT", "3/46d/c52b/111"}, {"NAME", "\"Logitech USB Receiver\""}, {"ID_INPUT_KEYBOARD", "1"}}),
        Dev((usbDev + "/1-2:1.0/0003:046D:C52B.0001/input/input3/event3").c_str(), "input",
            {{"DEVNAME", "input/event3"}, {"ID_INPUT_KEYBOARD", "1"}}),
        Dev("/devices/platform/i8042/serio0/input/input0", "input",
            {{"PRODUCT", "11/1/1/ab41"}, {"NAME", "\"AT Translated Set 2 keyboard\""}, {"ID_INPUT_KEYBOARD", "1"}}),
        Dev("/devices/virtual/misc/uhid/0005:046D:B016.0004/input/input20", "input",
            {{"PRODUCT", "5/46d/b016/3"}, {"NAME", "\"MX Anywhere 2\""}, {"ID_INPUT_MOUSE", "1"}}),
        Dev("/devices/pci0000:00/0000:00:1f.6/net/enp0s31f6", "net", {}),
        Dev("/devices/virtual/net/lo", "net", {}),
        Dev("/devices/virtual/block/loop0", "block", {{"MAJOR", "7"}}, {}, "disk"),
        Dev("/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "block",
            {{"ID_MODEL", "Samsung_SSD_860"}, {"ID_MODEL_ENC", "Samsung\\x20SSD\\x20860\\x20\\x20"}, {"ID_BUS", "ata"},
             {"ID_VENDOR", "ATA"}},
            {}, "disk"),
        Dev("/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", "block", {}, {},
            "partition"),
        Dev("/devices/virtual/dmi/id", "dmi", {}, {{"product_name", "Z370 HD3"}, {"sys_vendor", "Gigabyte"}}),
    };
    raw[0].modelFromDatabase = "200 Series PCH USB 3.0 xHCI Controller";
    raw[0].vendorFromDatabase = "Intel Corporation";
    // Differs on purpose from the device's own manufacturer string, "Logitech". The table below
    // expects the latter, so the device's string has to win over the database.
    raw[6].vendorFromDatabase = "Logitech, Inc.";
    raw[12].modelFromDatabase = "Ethernet I219-V";
    const TDeviceList list = DecodeDevices(raw);

    // PCI_SUBSYS_ID "1458:5007" turns round into SUBSYS_50071458, while the codec's 0x1458a0c3
    // keeps its order. Path addresses are hexadecimal and locations decimal: 14.0 is device 20 and
    // 1f.3 is device 31. The input bus number opening PRODUCT selects the id form: 3 is USB, 5
    // Bluetooth and 11 the i8042 keyboard port. The disk's name comes out with its \x20 codes
    // decoded and the trailing blanks gone.
    struct Row {
        const char* name;
        const char* cls;
        const char* hardwareId;
        const char* manufacturer;
        const char* location;
    } rows[] = {
        {"200 Series PCH USB 3.0 xHCI Controller", "USB", "PCI\\VEN_8086&DEV_A36D&SUBSYS_50071458&REV_10",
         "Intel Corporation", "PCI bus 0, device 20, function 0"},
        {"Realtek ALC887-VD", "MEDIA", "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887&SUBSYS_1458A0C3", "Realtek",
         "PCI bus 0, device 31, function 3"},
        {"USB Root Hub", "USB", "USB\\ROOT_HUB&VID1D6B&PID0002&REV0601", "", ""},
        {"USB Receiver", "USB", "USB\\VID_046D&PID_C52B&REV_1201", "Logitech", "Port_#0002.Hub_#0001"},
        {"Logitech USB Receiver", "Keyboard", "HID\\VID_046D&PID_C52B", "Logitech", "USB Receiver"},
        {"AT Translated Set 2 keyboard", "Keyboard", "ACPI\\PNP0303", "", ""},
        {"MX Anywhere 2", "Mouse", "BTHENUM\\{00001124-0000-1000-8000-00805F9B34FB}_VID&0002046D_PID&B016", "", ""},
        {"Ethernet I219-V", "Net", "", "", ""},
        {"Samsung SSD 860", "DiskDrive", "SCSI\\DiskATA_Samsung_SSD_860", "", ""},
        {"Z370 HD3", "Computer", "ROOT\\ACPI_HAL", "Gigabyte", ""},
    };
    for (const auto& r : rows) {
        const TDevice* d = ByName(list, r.name);
        // Has to be an ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(d, nullptr) << r.name;
        EXPECT_EQ(d->ClassName, r.cls) << r.name;
        // An empty hardware id in the table means "not checked". Manufacturer and location have no
        // such exception: an empty text there demands an empty field.
        if (*r.hardwareId) {
            EXPECT_EQ(d->HardwareID, r.hardwareId) << r.name;
        }
        EXPECT_EQ(d->Manufacturer, r.manufacturer) << r.name;
        EXPECT_EQ(d->Location, r.location) << r.name;
    }
    // The HD-audio controller, the card the codec stands for, the PCM node,
    // the event node, the interface, loopback, loop device and partition stay out.
    EXPECT_EQ(list.size(), std::size(rows) + 1);  // + the audio controller (System)
    // "PCH" is the id of the sound card node, and it would be listed under that name if the node
    // were not dropped in favour of its codec.
    EXPECT_EQ(ByName(list, "PCH"), nullptr);
    // Used without a null check because the loop above has already asserted that both this name
    // and the codec's are in the list.
    const TDevice* receiver = ByName(list, "Logitech USB Receiver");
    EXPECT_EQ(receiver->VendorID, 0x046Du);
    // The parent of the HID entry is the USB device above it in the path, written as its hardware
    // id followed by its kernel name 1-2.
    EXPECT_EQ(receiver->Parent, "USB\\VID_046D&PID_C52B&REV_1201\\1-2\\");
    const TDevice* codec = ByName(list, "Realtek ALC887-VD");
    // The codec record carries no PCI address of its own; bus 0 and function 3 come from the
    // controller 0000:00:1f.3 in its path.
    EXPECT_EQ(codec->PCINumber, 0);
    EXPECT_EQ(codec->FunctionNumber, 3);
    EXPECT_EQ(FindSoundCardName(list), "Realtek ALC887-VD");
}

// The security-key recording through the component: the list and its names.
TEST(DeviceListTest, RecordedSecurityKey)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string root = UnpackUsbRecording("umockdev-fido2");
    ASSERT_FALSE(root.empty());
    auto host = platform::makeSnapshotHost(root);
    TTorvik_Devices devices(nullptr, host.get());
    devices.RefreshData();
    // An ASSERT, since comparing rows makes no sense when the refresh delivered nothing.
    ASSERT_TRUE(devices.DataAvailable());
    std::vector<std::string> rows;
    for (int i = 0; i < devices.GetDeviceCount(); ++i) {
        const TDevice d = devices.GetDevice(i);
        rows.push_back(d.ClassName + "|" + d.Name + "|" + d.HardwareID);
    }
    // Order is part of the check: classes first, then names by character code, so "4-Port"
    // precedes "Raven" and "USB Root Hub" comes last. The index looked up next relies on it.
    EXPECT_EQ(rows, (std::vector<std::string> {
                        "HIDClass|Yubico Security Key by Yubico|HID\\VID_1050&PID_0120",
                        "System|Raven/Raven2 Internal PCIe GPP Bridge 0 to Bus A|"
                        "PCI\\VEN_1022&DEV_15DB&SUBSYS_00001022&REV_00",
                        "USB|4-Port USB 2.0 Hub|USB\\VID_0BDA&PID_5411&REV_0104",
                        "USB|Raven USB 3.1|PCI\\VEN_1022&DEV_15E0&SUBSYS_79141849&REV_00",
                        "USB|Security Key by Yubico|USB\\VID_1050&PID_0120&REV_0512",
                        "USB|USB Root Hub|USB\\ROOT_HUB&VID1D6B&PID0002&REV0513",
                    }));
    // The lookup ignores case, as the lower-case id shows, and returns the position: 4 is the
    // fifth row, the security key's USB device.
    EXPECT_EQ(devices.GetDeviceByHardwareID("usb\\vid_1050&pid_0120&rev_0512"), 4);
    // An index out of range yields an empty device instead of failing.
    EXPECT_EQ(devices.GetDevice(-1).Name, "");
    EXPECT_EQ(devices.DeviceCount(), 6);
    fs::remove_all(root);
}

// The device list reads only the subsystems it holds: every device of the
// recorded machines that the list would show (or that is a USB or PCI
// ancestor of one) is of one of them.
TEST(DeviceListTest, ListedSubsystemsCoverEveryShownDevice)
{
    std::vector<std::string> roots;
    for (const auto& e : fs::directory_iterator(std::string(VINTREL_SOURCE_DIR) + "/tests/fixtures/machines"))
        roots.push_back(e.path().string());
    // Unlike the tests that require the shared fixtures, this one still runs without them, on the
    // project's own machines.
    if (!SharedFixtures().empty()) {
        for (const char* tree : {"procfs-fixtures", "node_exporter-fixtures"})
            roots.push_back(SharedFixtures() + "/sysfs_trees/" + tree);
        // A recording that cannot be unpacked gives an empty root and is left out, so it does not
        // fail the test.
        for (const char* usb : {"umockdev-fido2", "umockdev-synaptics-touchpad", "umockdev-sony-xperia-mini-pro"})
            if (const std::string root = UnpackUsbRecording(usb); !root.empty())
                roots.push_back(root);
    } else {
        std::printf("shared fixtures absent: only this project's machines checked\n");
    }
    // Counts the devices that were really compared. Without the final check on it, empty or
    // unreadable trees would let the test pass with nothing verified.
    std::size_t shown = 0;
    for (const auto& root : roots) {
        platform::linuxhost::RootFs files(root);
        for (const auto& path : platform::linuxhost::walkedDevicePaths(files)) {
            const auto d = platform::linuxhost::readUdevDevice(files, path);
            if (!d)
                continue;
            // These subsystems are checked even when the device gets no setup class, because
            // listed devices take their parent and location from them.
            const bool ancestor = d->subsystem == "usb" || d->subsystem == "pci" || d->subsystem == "hdaudio";
            if (SetupClassOf(*d).Name.empty() && !ancestor)
                continue;
            ++shown;
            // Fails when SetupClassOf learns a new subsystem that listedSubsystem does not name:
            // such devices would have a class but never be read.
            EXPECT_TRUE(platform::listedSubsystem(d->subsystem)) << root << ": " << path << " (" << d->subsystem << ")";
        }
    }
    EXPECT_GT(shown, 0u);
}

