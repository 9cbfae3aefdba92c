// Times the device list and the USB tree and prints
//   devices_ms=... devices=... usb_ms=... usb_nodes=...   (a built tree)
//   recorded_devices_ms=... recorded_usb_ms=...           (argument 1: a recorded tree, optional)
//   cups_queues=50 cups_query_ms=...                      (a private cupsd with 50 raw queues)
// The built tree: root hubs of 8 ports, 7 of them holding external hubs of
// 8 ports (64 hub ports per bus), and USB devices with a keyboard input node
// each, up to 500 USB devices. Medians of 9 runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "TestSupport.h"
#include "engine/devices/Zel_Devices.h"
#include "engine/devices/Zel_Printers.h"
#include "engine/devices/Zel_USB.h"
#include "platform/Host.h"

namespace fs = std::filesystem;

#include "BenchSupport.h"

using namespace bench;

namespace {

// Joins two blocks of 18 and 25 bytes, in each of which `hub` changes one byte. The braced lists
// keep the zero bytes, at which a conversion from a string literal would stop; the casts are there
// because values above 127 may not narrow to a signed char inside braces.
std::string Descriptor(bool hub)
{
    std::string d = {18, 1, 0, 2, static_cast<char>(hub ? 9 : 0), 0, 0, 64, 0x6d, 0x04, 0x2b, static_cast<char>(0xc5),
                     0, 1, 1, 2, 0, 1};
    std::string c = {9, 2, 25, 0, 1, 1, 0, static_cast<char>(0x80), 50, 9, 4, 0, 0, 1,
                     static_cast<char>(hub ? 9 : 3), 0, 0, 0, 7, 5, static_cast<char>(0x81), 3, 8, 0, 10};
    return d + c;
}

// Fills bus after bus until 500 devices exist and returns their number. A full bus has 65: the
// root hub, 7 hubs with 8 devices each, and one device on port 8. Seven buses give 455, so the
// eighth stops after 45, at the seventh device of its fifth hub. The count is tested before a
// device is added, so it does not pass 500.
int BuildTree(const fs::path& root)
{
    int devices = 0;
    // Writes one device's folder and the records that point to it, and returns its path below sys,
    // which the caller passes as the parent of the devices plugged into it.
    const auto device = [&](const std::string& parentPath, const std::string& name, bool hub, int ports) {
        const std::string path = parentPath + "/" + name;
        const fs::path dir = root / ("sys" + path);
        // `devices` still counts only the earlier devices here, so the first one gets minor 0, and
        // the c189 record below must use the same value. DEVNUM wraps at 128: minor 130 gives 002.
        Write(dir / "uevent", fmt::format("MAJOR=189\nMINOR={}\nDEVTYPE=usb_device\nDRIVER=usb\nDEVNUM={:03d}\n",
                                          devices, devices % 128));
        fs::create_directories(root / "sys/bus/usb");
        // A relative target keeps the link inside the tree wherever the tree lies: from
        // sys/devices/pci0000:00/0000:00:01.0/usb1 it is ../../../../bus/usb.
        fs::create_symlink(fs::relative(root / "sys/bus/usb", dir), dir / "subsystem");
        Write(dir / "descriptors", Descriptor(hub));
        Write(dir / "idVendor", "046d\n");
        Write(dir / "idProduct", "c52b\n");
        Write(dir / "product", hub ? "Hub\n" : "Receiver\n");
        Write(dir / "manufacturer", "Maker\n");
        Write(dir / "speed", "480\n");
        Write(dir / "maxchild", std::to_string(ports) + "\n");
        Write(root / fmt::format("run/udev/data/c189:{}", devices), "E:ID_VENDOR_FROM_DATABASE=Logitech, Inc.\n");
        fs::create_directories(root / "sys/bus/usb/devices");
        fs::create_symlink(fs::relative(dir, root / "sys/bus/usb/devices"), root / "sys/bus/usb/devices" / name);
        ++devices;
        if (!hub) {
            // The count has already gone up, so this number is one more than the device's minor.
            // The +input record below is named with the same value and has to match.
            const fs::path in = dir / (name + ":1.0/input/input" + std::to_string(devices));
            Write(in / "uevent", "PRODUCT=3/46d/c52b/111\nNAME=\"Receiver\"\n");
            fs::create_directories(root / "sys/class/input");
            fs::create_symlink(fs::relative(root / "sys/class/input", in), in / "subsystem");
            Write(root / fmt::format("run/udev/data/+input:input{}", devices), "E:ID_INPUT_KEYBOARD=1\n");
        }
        return path;
    };
    for (int bus = 1; bus <= 8 && devices < 500; ++bus) {
        const std::string pci = fmt::format("/devices/pci0000:00/0000:00:{:02x}.0", bus);
        const std::string rootHub = device(pci, fmt::format("usb{}", bus), true, 8);
        for (int port = 1; port <= 8 && devices < 500; ++port) {
            const std::string name = fmt::format("{}-{}", bus, port);
            if (port <= 7) {
                const std::string hub = device(rootHub, name, true, 8);
                for (int p = 1; p <= 8 && devices < 500; ++p)
                    device(hub, fmt::format("{}.{}", name, p), false, 0);
            } else {
                device(rootHub, name, false, 0);
            }
        }
    }
    return devices;
}

// Told apart from bench::Measure by its argument types. Each round makes new components, so none
// carries data over from an earlier round, while the host is shared by all nine; construction
// stays outside the timed calls.
void Measure(const std::string& tree, const char* prefix)
{
    auto host = platform::makeSnapshotHost(tree);
    std::vector<double> dev, usb;
    int devices = 0, nodes = 0;
    for (int i = 0; i < 9; ++i) {
        TTorvik_Devices d(nullptr, host.get());
        dev.push_back(Ms([&] { d.RefreshData(); }));
        devices = d.DeviceCount();
        TTorvik_USB u(nullptr, host.get());
        usb.push_back(Ms([&] { u.RefreshData(); }));
        nodes = u.GetUSBNodeCount();
    }
    std::printf("%sdevices_ms=%.2f %sdevices=%d %susb_ms=%.2f %susb_nodes=%d\n", prefix, Median(dev), prefix, devices,
                prefix, Median(usb), prefix, nodes);
}

// The printer list through libcups from a private server (never the
// system's) holding 50 raw queues, the second of them the default.
void MeasureCups()
{
    constexpr int kQueues = 50;
    PrivateCupsd cupsd;
    std::string why;
    if (!cupsd.Start(why)) {
        std::printf("cups_query: skipped (%s)\n", why.c_str());
        return;
    }
    // One failed queue drops the whole measurement, since the result line states 50 queues.
    for (int i = 0; i < kQueues; ++i)
        if (!cupsd.Admin(fmt::format("lpadmin -p queue{:02d} -E -v file:///dev/null -m raw -D 'Queue {}' -L 'Room {}'",
                                     i, i, i % 7))) {
            std::printf("cups_query: skipped (lpadmin failed at queue %d)\n", i);
            return;
        }
    cupsd.Admin("lpadmin -d queue01");
    auto host = platform::makeLiveHost();
    std::vector<double> ms;
    int printers = 0;
    for (int i = 0; i < 9; ++i) {
        TTorvik_Printers p(nullptr, host.get());
        ms.push_back(Ms([&] { p.RefreshData(); }));
        printers = p.PrinterCount();
    }
    // The number read stands beside the number created, so a short list shows up next to its time.
    std::printf("cups_queues=%d cups_printers_read=%d cups_query_ms=%.2f\n", kQueues, printers, Median(ms));
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path root = fs::temp_directory_path() / "vintrel-devices-bench";
    // Leftovers of an interrupted run have to go first: create_symlink throws when the link
    // already exists.
    fs::remove_all(root);
    const int built = BuildTree(root);
    std::printf("built_usb_devices=%d\n", built);
    Measure(root.string(), "");
    fs::remove_all(root);
    if (argc > 1)
        Measure(argv[1], "recorded_");
    MeasureCups();
    return 0;
}
