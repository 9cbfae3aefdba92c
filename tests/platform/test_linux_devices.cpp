// The device-list reader of the Linux backend over recorded device trees:
// the kernel's event files, subsystem links and the device database merged
// per device, and the database record names; readings taken ahead.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "CountingFiles.h"
#include "TestSupport.h"
#include "platform/linux/LinuxDevices.h"
#include "platform/linux/LinuxUsb.h"
#include "platform/linux/PciIds.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::linuxhost;

namespace {

const UdevDevice* Find(const std::vector<UdevDevice>& list, const std::string& sysname)
{
    for (const auto& d : list)
        if (d.sysname == sysname)
            return &d;
    return nullptr;
}

}  // namespace

TEST(LinuxDevicesTest, DatabaseIdsByKind)
{
    struct Row {
        const char* subsystem;
        const char* sysname;
        const char* uevent;
        const char* ifindex;
        const char* id;
    } rows[] = {
        {"usb", "1-2", "MAJOR=189\nMINOR=1\nDEVTYPE=usb_device\n", "", "c189:1"},
        {"block", "sda", "MAJOR=8\nMINOR=0\nDEVTYPE=disk\n", "", "b8:0"},
        {"net", "eth0", "INTERFACE=eth0\nIFINDEX=2\n", "2", "n2"},
        {"usb", "1-2.3:1.0", "DEVTYPE=usb_interface\n", "", "+usb:1-2.3:1.0"},
        // An empty minor is no device node.
        {"input", "input12", "MAJOR=13\nMINOR=\n", "", "+input:input12"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(udevDatabaseId(r.subsystem, r.sysname, parseUevent(r.uevent), r.ifindex), r.id) << r.sysname;
}

// The security key behind a hub: every device of the recording that the
// list holds (not its hidraw node), with the kernel's keys and the
// database's keys in one map.
TEST(LinuxDevicesTest, RecordedSecurityKeyTree)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string root = UnpackUsbRecording("umockdev-fido2");
    ASSERT_FALSE(root.empty()) << "the recording could not be unpacked";
    RootFs files(root);
    LinuxDevices devices(Context {files, true, nullptr});
    const auto list = devices.udevDevices();
    std::vector<std::string> names;
    for (const auto& d : list)
        names.push_back(d.subsystem + ":" + d.sysname);
    EXPECT_EQ(names, (std::vector<std::string> {"pci:0000:00:08.1", "pci:0000:05:00.3", "usb:usb1", "usb:1-2",
                                                "usb:1-2.3", "usb:1-2.3:1.0", "hid:0003:1050:0120.000A"}));
    const UdevDevice* hub = Find(list, "1-2");
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->devtype, "usb_device");
    EXPECT_EQ(hub->driver, "usb");
    EXPECT_EQ(hub->properties.at("PRODUCT"), "bda/5411/104");           // from the event file
    EXPECT_EQ(hub->properties.at("ID_MODEL_ID"), "5411");               // from the database
    EXPECT_EQ(hub->vendorFromDatabase, "Realtek Semiconductor Corp.");  // the database's own name
    EXPECT_EQ(hub->attributes.at("idVendor"), "0bda");
    const UdevDevice* key = Find(list, "1-2.3");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->attributes.at("product"), "Security Key by Yubico");
    EXPECT_EQ(key->attributes.at("manufacturer"), "Yubico");
    const UdevDevice* hid = Find(list, "0003:1050:0120.000A");
    ASSERT_NE(hid, nullptr);
    EXPECT_EQ(hid->driver, "hid-generic");
    EXPECT_EQ(hid->properties.at("HID_NAME"), "Yubico Security Key by Yubico");
    fs::remove_all(root);
}

// A tree whose links were stored as files: the touchpad's input node is found
// under the i8042 controller with its database flags.
TEST(LinuxDevicesTest, RecordedTouchpad)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string root = RelinkedCopy(SharedFixtures() + "/sysfs_trees/umockdev-synaptics-touchpad");
    RootFs files(root);
    LinuxDevices devices(Context {files, true, nullptr});
    const auto list = devices.udevDevices();
    const UdevDevice* input = Find(list, "input12");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->subsystem, "input");
    EXPECT_EQ(input->properties.at("ID_INPUT_TOUCHPAD"), "1");
    EXPECT_EQ(input->properties.at("NAME"), "\"SynPS/2 Synaptics TouchPad\"");
    fs::remove_all(root);
}

// A folder without a subsystem link, a cut-off event file and a database
// record without keys: the reader keeps what it can and never fails.
TEST(LinuxDevicesTest, DamagedRecords)
{
    const std::string root = MakeTempDir("devices-damaged");
    WriteFileBytes(root + "/sys/devices/platform/a/uevent", "DRIVER=x\n");  // no subsystem link
    WriteFileBytes(root + "/sys/devices/platform/b/uevent", "DRIVER=\nNAME=\"cut");
    fs::create_directories(root + "/sys/bus/hid");
    fs::create_symlink("../../../bus/hid", root + "/sys/devices/platform/b/subsystem");
    WriteFileBytes(root + "/run/udev/data/+hid:b", "E:\nE:=x\nE:ID_X=1\nZ:junk");
    // A subsystem no page lists.
    WriteFileBytes(root + "/sys/devices/platform/c/uevent", "DRIVER=x\n");
    fs::create_directories(root + "/sys/bus/platform");
    fs::create_symlink("../../../bus/platform", root + "/sys/devices/platform/c/subsystem");
    RootFs files(root);
    LinuxDevices devices(Context {files, true, nullptr});
    const auto list = devices.udevDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sysname, "b");
    EXPECT_EQ(list[0].driver, "");
    EXPECT_EQ(list[0].properties.at("NAME"), "\"cut");
    EXPECT_EQ(list[0].properties.at("ID_X"), "1");
    EXPECT_EQ(list[0].properties.count(""), 0u);
    fs::remove_all(root);
}

// One refresh reads the list once for all who ask; once the last hold ends,
// a device that came meanwhile is seen.
TEST(LinuxDevicesTest, HeldListLastsUntilTheLastHoldEnds)
{
    const std::string root = MakeTempDir("devices-held");
    fs::create_directories(root + "/sys/bus/hid");
    auto addDevice = [&root](const std::string& name) {
        WriteFileBytes(root + "/sys/devices/platform/" + name + "/uevent", "DRIVER=x\n");
        fs::create_symlink("../../../bus/hid", root + "/sys/devices/platform/" + name + "/subsystem");
    };
    // The PCI listing is held alike.
    auto addFunction = [&root](const std::string& slot) {
        const std::string d = root + "/sys/devices/pci0000:00/" + slot;
        WriteFileBytes(d + "/vendor", "0x8086\n");
        WriteFileBytes(d + "/device", "0x1234\n");
        WriteFileBytes(d + "/class", "0x030000\n");
        fs::create_directories(root + "/sys/bus/pci/devices");
        fs::create_symlink("../../../devices/pci0000:00/" + slot, root + "/sys/bus/pci/devices/" + slot);
    };
    addDevice("a");
    addFunction("0000:00:02.0");
    RootFs files(root);
    LinuxDevices devices(Context {files, true, nullptr});
    EXPECT_FALSE(devices.pciDevicesIfRead()) << "no refresh";
    devices.holdResults(true);
    devices.holdResults(true);
    EXPECT_EQ(devices.udevDevices().size(), 1u);
    EXPECT_FALSE(devices.pciDevicesIfRead()) << "not read yet, and not read by asking";
    ASSERT_EQ(devices.pciDevices().size(), 1u);
    ASSERT_TRUE(devices.pciDevicesIfRead());
    EXPECT_EQ(devices.pciDevicesIfRead()->size(), 1u);
    EXPECT_EQ(devices.pciDevices()[0].classCode, 0x030000u);
    addDevice("b");
    addFunction("0000:00:03.0");
    EXPECT_EQ(devices.udevDevices().size(), 1u);
    EXPECT_EQ(devices.pciDevices().size(), 1u);
    devices.holdResults(false);
    EXPECT_EQ(devices.udevDevices().size(), 1u) << "an inner hold ended, the refresh goes on";
    devices.holdResults(false);
    EXPECT_EQ(devices.udevDevices().size(), 2u);
    EXPECT_EQ(devices.pciDevices().size(), 2u);
    devices.holdResults(false);  // one end too many changes nothing
    EXPECT_EQ(devices.udevDevices().size(), 2u);
    fs::remove_all(root);
}

// The live list comes from the subsystems' links, a recording's from its
// folders; both name the same devices, each once.
TEST(LinuxDevicesTest, LinkedListEqualsTheWalk)
{
    const std::string root = MakeTempDir("devices-linked");
    auto device = [&root](const std::string& path, const std::string& subsystemDir) {
        WriteFileBytes(root + "/sys" + path + "/uevent", "\n");
        fs::create_directories(root + "/sys/" + subsystemDir);
        fs::create_symlink(fs::relative(root + "/sys/" + subsystemDir, root + "/sys" + path),
                           root + "/sys" + path + "/subsystem");
    };
    auto link = [&root](const std::string& at, const std::string& target) {
        fs::create_directories(fs::path(root + at).parent_path());
        fs::create_symlink(target, root + at);
    };
    device("/devices/pci0000:00/0000:00:01.0", "bus/pci");
    device("/devices/pci0000:00/0000:00:01.0/net/eth0", "class/net");
    device("/devices/pci0000:00/0000:00:01.0/usb1/1-1", "bus/usb");
    link("/sys/bus/pci/devices/0000:00:01.0", "../../../devices/pci0000:00/0000:00:01.0");
    link("/sys/class/net/eth0", "../../devices/pci0000:00/0000:00:01.0/net/eth0");
    link("/sys/bus/usb/devices/1-1", "../../../devices/pci0000:00/0000:00:01.0/usb1/1-1");
    device("/devices/virtual/tty/tty1", "class/tty");
    link("/sys/class/tty/tty1", "../../devices/virtual/tty/tty1");
    // Named twice, outside the device tree, or not a link at all.
    link("/sys/class/usb_device/1-1", "/sys/devices/pci0000:00/0000:00:01.0/usb1/1-1");
    link("/sys/class/net/bonding_masters", "../../module/bonding");
    WriteFileBytes(root + "/sys/class/net/notes", "x\n");
    WriteFileBytes(root + "/sys/devices/pci0000:00/power/control", "auto\n");
    RootFs files(root);
    const auto linked = linkedDevicePaths(files);
    EXPECT_EQ(linked, walkedDevicePaths(files));
    const std::vector<std::string> listed {"/devices/pci0000:00/0000:00:01.0",
                                           "/devices/pci0000:00/0000:00:01.0/net/eth0",
                                           "/devices/pci0000:00/0000:00:01.0/usb1/1-1"};
    EXPECT_EQ(linked.size(), listed.size() + 1);
    EXPECT_EQ(linkedDevicePaths(files, listedSubsystem), listed) << "no terminal in the device list";
    fs::remove_all(root);
}

TEST(LinuxDevicesTest, LinkedListEqualsTheWalkOnThisMachine)
{
    if (!fs::is_directory("/sys/bus") || !fs::is_directory("/sys/devices"))
        GTEST_SKIP() << "skipped: this machine has no /sys";
    RootFs files("/");
    const auto linked = linkedDevicePaths(files);
    const auto walked = walkedDevicePaths(files);
    ASSERT_FALSE(linked.empty());
    std::vector<std::string> onlyLinked, onlyWalked;
    std::set_difference(linked.begin(), linked.end(), walked.begin(), walked.end(), std::back_inserter(onlyLinked));
    std::set_difference(walked.begin(), walked.end(), linked.begin(), linked.end(), std::back_inserter(onlyWalked));
    EXPECT_TRUE(onlyWalked.empty()) << onlyWalked.size() << " devices missing from the links, first "
                                    << onlyWalked.front();
    EXPECT_TRUE(onlyLinked.empty()) << onlyLinked.size() << " linked devices not found in the walk";
}

// A lookup parses only the vendor's or class's block; on the installed
// databases every entry the whole-file parse finds is found the same way.
TEST(IdsDatabaseTest, BlockLookupsAgreeWithTheWholeFile)
{
    struct Db {
        const char* path;
        IdsDatabase kind;
    } dbs[] = {{"/usr/share/misc/pci.ids", IdsDatabase::pci}, {"/usr/share/misc/usb.ids", IdsDatabase::usb}};
    for (const auto& db : dbs) {
        const std::string text = ReadFileBytes(db.path);
        if (text.empty())
            GTEST_SKIP() << "skipped: " << db.path << " is not installed (scripts/install-deps installs it)";
        const PciIdsTables all = parsePciIds(text);
        ASSERT_GT(all.vendors.size(), 1000u) << db.path;
        RootFs files("/");
        PciIds ids(Context {files, false, nullptr}, db.kind);
        std::size_t checked = 0;
        for (const auto& [vid, v] : all.vendors) {
            ASSERT_EQ(ids.vendorName(vid), v.name) << db.path << " " << vid;
            for (const auto& [did, name] : v.devices)
                ASSERT_EQ(ids.deviceName(vid, did), name) << db.path << " " << vid << ":" << did;
            for (const auto& [key, name] : v.subsystems)
                ASSERT_EQ(ids.subsystemName(vid, std::get<0>(key), std::get<1>(key), std::get<2>(key)), name);
            checked += 1 + v.devices.size() + v.subsystems.size();
        }
        for (const auto& [cid, c] : all.classes) {
            ASSERT_EQ(ids.className(cid), c.name) << db.path;
            for (const auto& [sid, name] : c.subclasses)
                ASSERT_EQ(ids.subclassName(cid, sid), name) << db.path;
        }
        EXPECT_GT(checked, 10000u) << db.path;
    }
}

// Blocks of a damaged file: a vendor listed twice keeps both halves, a CRLF
// file reads as LF, a line of a section the reader does not know ends the
// block before it, a cut-off last line is no entry.
TEST(IdsDatabaseTest, DamagedFile)
{
    const std::string root = MakeTempDir("ids-damaged");
    WriteFileBytes(root + "/usr/share/misc/pci.ids",
                   "# head\r\n1234  First\r\n\t0001  One\r\n5678  Other\r\n\t0002  Two\r\n1234  Again\r\n"
                   "\t0003  Three\r\nHID 01  Not a vendor\r\n\t0004  Lost\r\nC 02  Network\r\n\t00  Ethernet\r\n"
                   "C 0");
    RootFs files(root);
    PciIds ids(Context {files, true, nullptr});
    EXPECT_EQ(ids.vendorName(0x1234), "Again");
    EXPECT_EQ(ids.deviceName(0x1234, 0x0001), "One");
    EXPECT_EQ(ids.deviceName(0x1234, 0x0003), "Three");
    EXPECT_EQ(ids.deviceName(0x1234, 0x0004), std::nullopt);
    EXPECT_EQ(ids.deviceName(0x5678, 0x0002), "Two");
    EXPECT_EQ(ids.subclassName(0x02, 0x00), "Ethernet");
    EXPECT_EQ(ids.vendorName(0x9999), std::nullopt);
    EXPECT_EQ(ids.className(0x00), std::nullopt);
    fs::remove_all(root);
}

// The sources of one machine share its databases: the file is read once, and
// a recording's trimmed copy holds what every one of them looked up.
TEST(IdsDatabaseTest, SourcesOfOneMachineShareTheDatabase)
{
    const std::string root = MakeTempDir("ids-shared");
    const std::string out = MakeTempDir("ids-shared-out");
    WriteFileBytes(root + "/usr/share/misc/pci.ids",
                   "1234  First\n\t0001  One\n8086  Intel Corporation\n\t1234  Test device\nC 03  Display\n");
    TreeRecorder recorder(out);
    RootFs files(root, &recorder);
    PciIds devices(Context {files, false, &recorder});
    PciIds display(Context {files, false, &recorder});
    EXPECT_EQ(devices.deviceName(0x8086, 0x1234), "Test device");
    EXPECT_EQ(display.deviceName(0x1234, 0x0001), "One");
    EXPECT_EQ(display.className(0x03), "Display");
    // Written after the first read: the database was read once for both.
    WriteFileBytes(root + "/usr/share/misc/pci.ids", "1234  Changed\n");
    EXPECT_EQ(devices.vendorName(0x1234), "First");

    const std::string trimmed = ReadFileBytes(out + "/usr/share/misc/pci.ids");
    EXPECT_NE(trimmed.find("8086  Intel Corporation\n\t1234  Test device\n"), std::string::npos) << trimmed;
    EXPECT_NE(trimmed.find("1234  First\n\t0001  One\n"), std::string::npos) << trimmed;
    EXPECT_NE(trimmed.find("C 03  Display\n"), std::string::npos) << trimmed;
    // Another machine's reader has its own.
    RootFs other(root);
    EXPECT_EQ(PciIds(Context {other, true, nullptr}).vendorName(0x1234), "Changed");
    fs::remove_all(root);
    fs::remove_all(out);
}

// A prefetched list is what a read would give, taken by the next read within
// a hold, while the source answers other questions meanwhile (the prefetch
// shares the id databases with them); outside a hold it is thrown away.
TEST(LinuxDevicesTest, PrefetchedListIsTakenWithinAHold)
{
    const std::string root = MakeTempDir("devices-prefetch");
    fs::create_directories(root + "/sys/bus/pci");
    for (const char* name : {"0000:00:01.0", "0000:00:02.0"}) {
        const std::string d = root + "/sys/devices/pci0000:00/" + name;
        WriteFileBytes(d + "/uevent", std::string("PCI_ID=8086:1234\nPCI_SLOT_NAME=") + name + "\n");
        WriteFileBytes(d + "/vendor", "0x8086\n");
        WriteFileBytes(d + "/device", "0x1234\n");
        fs::create_symlink("../../../bus/pci", d + "/subsystem");
        fs::create_directories(root + "/sys/bus/pci/devices");
        fs::create_symlink("../../../devices/pci0000:00/" + std::string(name),
                           root + "/sys/bus/pci/devices/" + name);
    }
    WriteFileBytes(root + "/usr/share/misc/pci.ids", "8086  Intel Corporation\n\t1234  Test device\n");
    RootFs files(root);
    LinuxDevices devices(Context {files, true, nullptr});
    const auto fresh = devices.udevDevices();
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].modelFromDatabase, "Test device");

    const auto direct = devices.pciDevices();
    devices.prefetch();
    // The PCI listing read beside the device list is the direct read's.
    const auto prefetched = devices.pciDevices();
    ASSERT_EQ(prefetched.size(), 2u);
    for (std::size_t i = 0; i < prefetched.size(); ++i) {
        EXPECT_EQ(prefetched[i].location, direct[i].location);
        EXPECT_EQ(prefetched[i].hardwareIds, direct[i].hardwareIds);
        EXPECT_EQ(prefetched[i].description, "Test device");
    }
    devices.holdResults(true);
    const auto taken = devices.udevDevices();
    devices.holdResults(false);

    // A PCI listing read ahead is given without waiting once it has ended.
    devices.prefetch();
    devices.holdResults(true);
    std::optional<std::vector<PciDeviceInfo>> ended;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = devices.pciDevicesIfRead();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    devices.udevDevices();
    devices.holdResults(false);
    ASSERT_TRUE(ended);
    ASSERT_EQ(ended->size(), direct.size());
    EXPECT_EQ((*ended)[1].hardwareIds, direct[1].hardwareIds);
    ASSERT_EQ(taken.size(), fresh.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].devpath, fresh[i].devpath);
        EXPECT_EQ(taken[i].modelFromDatabase, fresh[i].modelFromDatabase);
    }

    devices.prefetch();
    fs::remove_all(root + "/sys/devices/pci0000:00/0000:00:02.0");
    EXPECT_EQ(devices.udevDevices().size(), 1u) << "a prefetch read outside a refresh is not used";
    fs::remove_all(root);
}

// The classes of a PCI listing read ahead come before the rest of it: an
// asker of the classes waits for them alone, while the other attributes
// are still held back, and each class file is read once.
TEST(LinuxDevicesTest, PciClassesComeBeforeTheRestOfTheListing)
{
    const std::string root = MakeTempDir("devices-classes");
    fs::create_directories(root + "/sys/bus/pci/devices");
    for (const auto& [slot, cls] : {std::pair {"0000:00:02.0", "0x030000"}, std::pair {"0000:00:03.0", "0x020000"}}) {
        const std::string d = root + "/sys/devices/pci0000:00/" + slot;
        WriteFileBytes(d + "/vendor", "0x8086\n");
        WriteFileBytes(d + "/device", "0x1234\n");
        WriteFileBytes(d + "/class", std::string(cls) + "\n");
        fs::create_symlink(std::string("../../../devices/pci0000:00/") + slot,
                           root + "/sys/bus/pci/devices/" + slot);
    }
    RootFs tree(root);
    // Holds the vendor reads back until opened (or for ten seconds, so that
    // a listing that waits for them fails instead of hanging).
    struct Gate final : FileReader {
        explicit Gate(FileReader& f) : files(f) {}
        FileReader& files;
        std::mutex m;
        std::condition_variable cv;
        bool opened = false;
        std::atomic<int> classReads {0};
        void open()
        {
            std::lock_guard lock(m);
            opened = true;
            cv.notify_all();
        }
        std::optional<std::string> read(const std::string& path, std::size_t limit) override
        {
            const auto endsWith = [&](const char* tail) {
                const std::size_t n = std::strlen(tail);
                return path.size() >= n && path.compare(path.size() - n, n, tail) == 0;
            };
            if (endsWith("/class"))
                ++classReads;
            if (endsWith("/vendor")) {
                std::unique_lock lock(m);
                cv.wait_for(lock, std::chrono::seconds(10), [&] { return opened; });
            }
            return files.read(path, limit);
        }
        std::optional<std::vector<DirEntry>> list(const std::string& path) override { return files.list(path); }
        std::optional<std::string> readLink(const std::string& path) override { return files.readLink(path); }
        bool exists(const std::string& path) override { return files.exists(path); }
    } gate(tree);
    LinuxDevices devices(Context {gate, true, nullptr});
    EXPECT_FALSE(devices.pciClassesIfRead()) << "no refresh";
    devices.prefetch();
    devices.holdResults(true);
    const auto classes = devices.pciClassesIfRead();
    const bool heldBack = !gate.opened;
    gate.open();
    ASSERT_TRUE(classes);
    EXPECT_TRUE(heldBack) << "the classes waited for the rest of the listing";
    const std::map<std::string, uint32_t> want {{"0000:00:02.0", 0x030000}, {"0000:00:03.0", 0x020000}};
    EXPECT_EQ(*classes, want);
    const auto listing = devices.pciDevices();
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0].classCode, 0x030000u);
    EXPECT_EQ(gate.classReads.load(), 2) << "each class file once";
    // Once the listing is held, the classes are its own.
    EXPECT_EQ(devices.pciClassesIfRead(), want);
    devices.holdResults(false);
    fs::remove_all(root);
}

// The USB devices read ahead are what a direct read gives, taken by the
// next ask without a reading of its own; the ask after that reads again.
// The controllers are read when asked.
TEST(LinuxUsbTest, PrefetchedReadingIsTakenOnce)
{
    const std::string root = MakeTempDir("usb-prefetch");
    const std::string controller = "/sys/devices/pci0000:00/0000:00:14.0";
    WriteFileBytes(root + controller + "/vendor", "0x8086\n");
    WriteFileBytes(root + controller + "/device", "0xa36d\n");
    fs::create_directories(root + "/sys/bus/usb/devices");
    for (const std::string name : {"usb1", "1-1"}) {
        const std::string d = controller + (name == "usb1" ? "/usb1" : "/usb1/1-1");
        WriteFileBytes(root + d + "/product", name == "usb1" ? "xHCI Host Controller\n" : "Stick\n");
        WriteFileBytes(root + d + "/devnum", name == "usb1" ? "1\n" : "4\n");
        WriteFileBytes(root + d + "/speed", "480\n");
        fs::create_symlink("../../.." + d.substr(4), root + "/sys/bus/usb/devices/" + name);
    }
    RootFs files(root);
    // One listing of the USB bus per reading of the devices or the controllers.
    CountingFiles counting(files, [](const std::string& path) { return path == "/sys/bus/usb/devices"; });
    LinuxUsb usb(Context {counting, true, nullptr});
    const auto direct = usb.usbDevices();
    const auto directControllers = usb.usbControllers();
    ASSERT_EQ(direct.size(), 2u);
    ASSERT_EQ(directControllers.size(), 1u);
    ASSERT_EQ(counting.listings.load(), 2);

    usb.prefetch();
    const auto taken = usb.usbDevices();
    const auto takenControllers = usb.usbControllers();
    EXPECT_EQ(counting.listings.load(), 4) << "the devices read once, ahead";
    ASSERT_EQ(taken.size(), direct.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].name, direct[i].name);
        EXPECT_EQ(taken[i].devpath, direct[i].devpath);
        EXPECT_EQ(taken[i].product, direct[i].product);
        EXPECT_EQ(taken[i].devnum, direct[i].devnum);
    }
    ASSERT_EQ(takenControllers.size(), 1u);
    EXPECT_EQ(takenControllers[0].bus, 1);
    EXPECT_EQ(takenControllers[0].hardwareId, directControllers[0].hardwareId);

    fs::remove(root + "/sys/bus/usb/devices/1-1");
    EXPECT_EQ(usb.usbDevices().size(), 1u) << "the next ask reads again";
    fs::remove_all(root);
}

// A recording of hundreds of functions is read on a few threads: the list
// keeps the folder's order, skips a function without its ids, and each
// entry is its own function's.
TEST(LinuxDevicesTest, LargePciListingKeepsOrderAndEachFunctionsIds)
{
    const std::string root = MakeTempDir("devices-pci-many");
    fs::create_directories(root + "/sys/bus/pci/devices");
    std::vector<std::string> expected;
    for (int n = 0; n < 700; ++n) {
        const std::string name = fmt::format("0000:{:02x}:{:02x}.{}", n / 64, n / 8 % 8, n % 8);
        const std::string d = root + "/sys/devices/pci0000:00/" + name;
        WriteFileBytes(d + "/vendor", n % 3 ? "0x8086\n" : "0x1234\n");
        if (n % 97 != 5)
            WriteFileBytes(d + "/device", fmt::format("0x{:04x}\n", 0x1000 + n));
        WriteFileBytes(d + "/class", "0x020000\n");
        WriteFileBytes(d + "/revision", fmt::format("0x{:02x}\n", n % 256));
        fs::create_symlink("../../../devices/pci0000:00/" + name, root + "/sys/bus/pci/devices/" + name);
        if (n % 97 != 5)
            expected.push_back(name);
    }
    WriteFileBytes(root + "/usr/share/misc/pci.ids",
                   "8086  Intel Corporation\n\t1007  Named\nC 02  Network controller\n\t00  Ethernet controller\n");
    std::sort(expected.begin(), expected.end());
    RootFs files(root);
    LinuxDevices devices(Context {files, true, nullptr});
    const auto list = devices.pciDevices();
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(list[i].location, expected[i]);
        const int n = (std::stoi(expected[i].substr(5, 2), nullptr, 16) * 64) +
                      (std::stoi(expected[i].substr(8, 2), nullptr, 16) * 8) + (expected[i][11] - '0');
        ASSERT_EQ(list[i].hardwareIds.size(), 4u);
        EXPECT_EQ(list[i].hardwareIds[0], fmt::format("PCI\\VEN_{}&DEV_{:04X}&SUBSYS_00000000&REV_{:02X}",
                                                      n % 3 ? "8086" : "1234", 0x1000 + n, n % 256));
        EXPECT_EQ(list[i].description, n == 7 ? "Named" : "Ethernet controller") << expected[i];
    }
    fs::remove_all(root);
}
