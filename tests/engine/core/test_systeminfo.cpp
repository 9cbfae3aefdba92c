/*
 * Checks how TTorvik_SystemInfo refreshes a selection of areas: which ones run, in what order,
 * what runs beside the others, and what a failure leaves behind. The fixture gives each test a
 * host replayed from an empty directory; tests that need a certain answer or failure swap one of
 * the host's sources before they build the aggregate. OnBeforeAreaRefresh is the common probe: it
 * is called as an area's turn comes, so the names it records show the order, and a throw from it
 * plays a failing area. The last tests need no host and check the free functions that read a
 * version text and that derive and print session kinds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "engine/core/Zel_SystemInfo.h"
#include "platform/DevicesSource.h"
#include "platform/OsSource.h"
#include "platform/PrintersSource.h"
#include "platform/UsbSource.h"

namespace {

// An empty recorded machine: components build and refresh without reading
// anything of the host the tests run on.
class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempDir("si");
        host = platform::makeSnapshotHost(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns the names of the areas in the order their turn came. The hook refers to this call's
    // list, so a further refresh of the same object goes through here again or sets its own hook.
    // When RefreshData throws, the names are lost with the call; tests that expect a failure
    // therefore install the hook themselves.
    std::vector<std::string> RefreshTrace(TTorvik_SystemInfo& si, TScanObjects selection)
    {
        std::vector<std::string> names;
        si.OnBeforeAreaRefresh = [&](TScanObject a) { names.push_back(si.Area(a).Name()); };
        si.RefreshData(selection);
        return names;
    }

    std::string dir;
    // Owned here, while the aggregates get the bare pointer. They are locals of the test bodies,
    // so they end before the host does.
    std::unique_ptr<platform::Host> host;
};

}  // namespace

TEST_F(SystemInfoTest, ProgramSelectionRefreshesThirteenAreasInFixedOrder)
{
    TTorvik_SystemInfo si(nullptr, host.get());
    // 0x73FF has bits 0 to 9 and 12 to 14 set, 10 + 3 = 13, one for each name in the list below.
    EXPECT_EQ(kProgramScanObjects, 0x73FFu);
    EXPECT_EQ(RefreshTrace(si, kProgramScanObjects),
              (std::vector<std::string> {"USB", "Devices", "Storage", "CPU", "Memory", "OperatingSystem", "Machine",
                                         "Network", "Display", "Monitor", "Media", "Printers", "Disk"}));
    EXPECT_TRUE(si.Refreshed());
    EXPECT_TRUE(si.CPU().DataAvailable());
    // Software is not part of the selection, so it stays without data although the aggregate
    // counts as refreshed.
    EXPECT_FALSE(si.Software().DataAvailable());
    EXPECT_EQ(si.LastSelection(), kProgramScanObjects);
}

TEST_F(SystemInfoTest, SelectionEdges)
{
    TTorvik_SystemInfo si(nullptr, host.get());
    // Empty selection: nothing refreshed, yet the aggregate counts as refreshed.
    si.SetLiveData(false);
    EXPECT_TRUE(RefreshTrace(si, 0).empty());
    EXPECT_TRUE(si.Refreshed());
    // Live data was switched off above; even a refresh of no area switches it on again.
    EXPECT_TRUE(si.LiveData());
    // Bits 30 and 31 name no area.
    EXPECT_TRUE(RefreshTrace(si, 0xC0000000u).empty());
    // All areas: USB first, the process list last.
    const auto all = RefreshTrace(si, kAllScanObjects);
    // Bits 0 to 29 name one area each, which makes 30. ASSERT, because the lines below read
    // elements of the list.
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all.front(), "USB");
    // USBHistory is outside the program selection, where Devices follows USB directly.
    EXPECT_EQ(all[1], "USBHistory");
    EXPECT_EQ(all.back(), "ProcessList");
}

TEST_F(SystemInfoTest, DiskAloneGetsTheSystemDrive)
{
    TTorvik_SystemInfo si(nullptr, host.get());
    // Selecting one area pulls in no other: Disk finds its drive without Storage having been
    // refreshed.
    EXPECT_EQ(RefreshTrace(si, ScanBit(soDisk)), (std::vector<std::string> {"Disk"}));
    EXPECT_EQ(si.Disk().CurrentDrive(), "/");
}

TEST_F(SystemInfoTest, OnlyNetworkCredentialFailuresAreSwallowed)
{
    TTorvik_SystemInfo si(nullptr, host.get());
    std::vector<std::string> names;
    // Makes the hook throw when the given area's turn comes. The name is recorded before the
    // throw, so the failing area is in the list too. `failing` is captured by value because the
    // parameter is gone once failIn returns, while the hook runs later.
    auto failIn = [&](TScanObject failing) {
        names.clear();
        si.OnBeforeAreaRefresh = [&, failing](TScanObject a) {
            names.push_back(si.Area(a).Name());
            if (a == failing)
                throw std::runtime_error("area failed");
        };
    };
    failIn(soNetCreds);
    EXPECT_NO_THROW(si.RefreshData(ScanBit(soNetwork) | ScanBit(soNetCreds) | ScanBit(soDisplay)));
    // Display comes after the failing area and still runs, so the failure did not end the refresh.
    EXPECT_EQ(names, (std::vector<std::string> {"Network", "NetworkCredentials", "Display"}));
    EXPECT_TRUE(si.Refreshed());

    // A new aggregate, since si already counts as refreshed and could not show that a failed
    // refresh leaves that flag false.
    TTorvik_SystemInfo fresh(nullptr, host.get());
    si.OnBeforeAreaRefresh = nullptr;
    std::vector<std::string> order;
    fresh.OnBeforeAreaRefresh = [&](TScanObject a) {
        order.push_back(fresh.Area(a).Name());
        if (a == soStorage)
            throw std::runtime_error("storage failed");
    };
    EXPECT_THROW(fresh.RefreshData(kProgramScanObjects), std::runtime_error);
    // The list ends with the area that threw. CPU would have been next, which is why it has no
    // data below.
    EXPECT_EQ(order, (std::vector<std::string> {"USB", "Devices", "Storage"}));
    EXPECT_FALSE(fresh.Refreshed());
    EXPECT_FALSE(fresh.CPU().DataAvailable());
}

// The print server, the sound server and the processors are asked beside
// the areas after them: a failure there still fails the refresh, once every
// area has ended.
TEST_F(SystemInfoTest, AFailureOfAnAreaAskedBesideTheOthersFailsTheRefresh)
{
    // Fails inside the source rather than in the hook, so the exception arises where the area does
    // its work, beside the others.
    struct FailingPrinters : platform::PrintersSource {
        platform::PrinterList printers() override { throw std::runtime_error("print server failed"); }
    };
    host->printers = std::make_unique<FailingPrinters>();
    TTorvik_SystemInfo si(nullptr, host.get());
    std::vector<std::string> names;
    si.OnBeforeAreaRefresh = [&](TScanObject a) { names.push_back(si.Area(a).Name()); };
    EXPECT_THROW(si.RefreshData(kProgramScanObjects), std::runtime_error);
    // Disk comes after Printers in the fixed order. Its being last here shows that the failure did
    // not cut the walk short, and its drive below that it finished its work.
    EXPECT_EQ(names.back(), "Disk");
    EXPECT_FALSE(si.Refreshed());
    EXPECT_EQ(si.Disk().CurrentDrive(), "/");

    // A host with no printer source at all is not a failure: the same selection now goes through.
    host->printers.reset();
    TTorvik_SystemInfo fresh(nullptr, host.get());
    EXPECT_NO_THROW(fresh.RefreshData(kProgramScanObjects));
    EXPECT_TRUE(fresh.Refreshed());
    EXPECT_TRUE(fresh.CPU().DataAvailable());
}

// The device list runs beside the areas up to Network, the one area that
// reads it: Network sees it whole, and its failure stops the refresh there,
// after an earlier failure in the order of the areas.
TEST_F(SystemInfoTest, TheDeviceListIsReadBesideTheAreasUpToNetwork)
{
    // The pause makes a missing wait visible: areas with nothing to read are done long before 30
    // ms, so Network's turn would come while the list is still empty.
    struct SlowDevices : platform::DevicesSource {
        std::vector<platform::UdevDevice> udevDevices() override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (fail)
                throw std::runtime_error("device list failed");
            platform::UdevDevice d;
            d.devpath = "/devices/virtual/net/eth9";
            d.sysname = "eth9";
            d.subsystem = "net";
            return {d};
        }
        // Changed through `source` between refreshes, not during one, because the list is read
        // beside other areas.
        bool fail = false;
    };
    struct FailingUsb : platform::UsbSource {
        std::vector<platform::UsbDeviceInfo> usbDevices() override { throw std::runtime_error("usb failed"); }
    };
    auto devices = std::make_unique<SlowDevices>();
    // Ownership moves to the host on the next line. The pointer stays good as long as
    // host->devices is not replaced, which this test does not do.
    SlowDevices* source = devices.get();
    host->devices = std::move(devices);
    {
        TTorvik_SystemInfo si(nullptr, host.get());
        std::vector<std::string> names;
        bool devicesReadyForNetwork = false;
        si.OnBeforeAreaRefresh = [&](TScanObject a) {
            names.push_back(si.Area(a).Name());
            // Looked at in the hook, before Network itself starts: the one device, eth9, must
            // already be there.
            if (a == soNetwork)
                devicesReadyForNetwork = si.Devices().DataAvailable() && si.Devices().GetDeviceCount() == 1;
        };
        si.RefreshData(kProgramScanObjects);
        EXPECT_TRUE(devicesReadyForNetwork);
        EXPECT_EQ(names.size(), 13u);
        EXPECT_TRUE(si.Refreshed());
    }
    source->fail = true;
    // The order matters: the failing USB source stays in the host once set, so the round without
    // it has to come first.
    for (const bool usbFails : {false, true}) {
        if (usbFails)
            host->usb = std::make_unique<FailingUsb>();
        TTorvik_SystemInfo si(nullptr, host.get());
        std::vector<std::string> names;
        si.OnBeforeAreaRefresh = [&](TScanObject a) { names.push_back(si.Area(a).Name()); };
        // A plain try instead of EXPECT_THROW, because the message tells which of two failures
        // came out.
        try {
            si.RefreshData(kProgramScanObjects);
            ADD_FAILURE() << "the refresh did not fail";
        } catch (const std::runtime_error& e) {
            // In the second round both sources fail. USB stands before Devices in the order of the
            // areas, so its message wins, whichever failed first in time.
            EXPECT_STREQ(e.what(), usbFails ? "usb failed" : "device list failed");
        }
        // The areas before Network ran beside the device list; Network did not.
        EXPECT_EQ(names, (std::vector<std::string> {"USB", "Devices", "Storage", "CPU", "Memory", "OperatingSystem",
                                                    "Machine"}))
            << "usb fails " << usbFails;
        // Machine is the last area before Network and has its data in both rounds, so the USB
        // failure too is held back until the areas up to there have ended.
        EXPECT_TRUE(si.Machine().DataAvailable());
        EXPECT_FALSE(si.Network().DataAvailable());
        EXPECT_FALSE(si.Refreshed());
    }
}

TEST_F(SystemInfoTest, TheHeaderIsAskedOncePerRefreshAtAnyDepth)
{
    // Counts the header's questions; every other answer is empty.
    struct CountingOs : platform::OsSource {
        std::optional<std::string> osReleaseText() override
        {
            ++releases;
            return "PRETTY_NAME=\"Counted Linux\"\n";
        }
        std::string kernelRelease() override
        {
            ++kernels;
            return "6.1.0-counted";
        }
        std::vector<std::string> hostAddressesV4() override
        {
            ++lookups;
            return {"192.0.2.7"};
        }
        std::string machineArchitecture() override { return "x86_64"; }
        std::string hostName() override { return "counted"; }
        platform::SessionFacts sessionFacts() override { return {}; }
        // For an optional return type {} means no value at all, which is not the same as an empty
        // list or text.
        std::optional<std::vector<std::pair<std::string, std::string>>> processEnvironment() override { return {}; }
        std::optional<std::string> machineEnvironmentText() override { return {}; }
        platform::TimeZoneFacts timeZone() override { return {}; }
        platform::LocaleFacts userLocale() override { return {}; }
        std::optional<std::vector<platform::PowerSupply>> powerSupplies() override { return {}; }
        platform::InstallDateFacts installDate() override { return {}; }
        platform::SystemFolders systemFolders() override { return {}; }
        std::vector<std::string> userGroups() override { return {}; }
        platform::AccessControlFacts accessControl() override { return {}; }
        platform::FirewallFiles firewallFiles() override { return {}; }
        std::vector<platform::RuntimeFramework> dotnetRuntimes() override { return {}; }
        std::optional<std::string> powerShellVersion() override { return {}; }
        platform::WebBrowserFacts defaultWebBrowser() override { return {}; }
        int releases = 0, kernels = 0, lookups = 0;
    };
    auto os = std::make_unique<CountingOs>();
    // Kept to read the counters after the host has taken ownership.
    CountingOs* counted = os.get();
    host->os = std::move(os);
    TTorvik_SystemInfo si(nullptr, host.get());
    // Building the aggregate may ask these questions as well; starting from zero here counts the
    // refresh alone.
    counted->releases = counted->kernels = counted->lookups = 0;
    si.RefreshData(kProgramScanObjects);
    // The aggregate's header, and the system area's own name and kernel;
    // the network area resolves the host name for its own rows.
    EXPECT_EQ(counted->releases, 2);
    EXPECT_EQ(counted->kernels, 2);
    EXPECT_EQ(counted->lookups, 2);
    // A part of an area (the machine's firmware) carries the same header.
    EXPECT_EQ(si.Machine().StorageInfo().OSName, "Counted Linux");
    EXPECT_EQ(si.OS().StorageInfo().IP, "192.0.2.7");
    EXPECT_EQ(si.CPU().StorageInfo().OSVersion, "6.1.0-counted");
}

TEST_F(SystemInfoTest, NamesAndHeaderOfTheComponents)
{
    TTorvik_SystemInfo si(nullptr, host.get());
    EXPECT_EQ(si.OS().Name(), "OperatingSystem");
    EXPECT_EQ(si.MicrosoftUpdateSession().Name(), "MicrosoftUpdateSession");
    EXPECT_EQ(si.Bluetooth().Name(), "Bluetooth");
    // The number is made from the version text below: 15.3.0 gives 15 * 100 + 3 = 1503.
    EXPECT_EQ(si.CPU().DataVersionNumber(), 1503);
    EXPECT_EQ(si.CPU().SessionID(), 0xFFFFFFFFu);
    EXPECT_EQ(si.CPU().StorageInfo().CSVersion, "15.3.0");
    EXPECT_EQ(si.CPU().StorageInfo().EXEBits, 64);
    EXPECT_EQ(si.CPU()._Refresh(), "Double-click to get data");
    // Nothing has been refreshed yet, so the header values above are there from construction on.
    EXPECT_FALSE(si.CPU().DataAvailable());
    EXPECT_TRUE(si.CPU().LiveData());
    // Nothing recorded: a local session of an unknown user.
    EXPECT_EQ(si.CPU().Session(), SessionBit(stLocal));
    EXPECT_EQ(si.CPU().StorageInfo().Session, "Local");
    EXPECT_EQ(si.CPU().LoggedUser(), "");
}

TEST(VersionNumber, FromHeaderText)
{
    // Major * 100 + minor, with a third part ignored: "2.10" gives 2 * 100 + 10 = 210. Without a
    // dot there is no minor part and the result is 0, as for an empty text.
    EXPECT_EQ(VersionNumberFromText("15.3.0"), 1503);
    EXPECT_EQ(VersionNumberFromText("2.10"), 210);
    EXPECT_EQ(VersionNumberFromText("15"), 0);
    EXPECT_EQ(VersionNumberFromText(""), 0);
}

TEST(SessionKind, FirstMatchingKindThenLocalOrTerminal)
{
    struct Row {
        const char* name;
        // In order, as the rows use it: disk names, firmware texts, hypervisor leaf, asset tag,
        // then the flags for Citrix and for a remote session.
        TSessionEvidence evidence;
        TSessionTypes expected;
    };
    // A Microsoft virtual disk counts as Hyper-V only along with the "VRTUAL" firmware mark; with
    // "Hyper-V UEFI" the result is just local. In the row with two disks QEMU is listed first and
    // VMware still wins, so the order of the kinds decides, not that of the disks. The remote flag
    // puts Terminal in place of Local.
    const Row rows[] = {
        {"bare metal", {}, SessionBit(stLocal)},
        {"VMware disk", {{"VMware Virtual S"}, {}, "", "", false, false}, TSessionTypes(SessionBit(stVMWare) | SessionBit(stLocal))},
        {"VirtualBox firmware", {{"VBOX HARDDISK"}, {"VirtualBox"}, "", "", false, false},
         TSessionTypes(SessionBit(stVBOX) | SessionBit(stLocal))},
        {"Hyper-V disks and BIOS", {{"Msft Virtual Disk"}, {"VRTUAL - 1"}, "", "", false, false},
         TSessionTypes(SessionBit(stHyperV) | SessionBit(stLocal))},
        {"Hyper-V disk without BIOS mark", {{"Msft Virtual Disk"}, {"Hyper-V UEFI"}, "", "", false, false},
         SessionBit(stLocal)},
        {"Hyper-V leaf", {{}, {}, "Microsoft Hv", "", false, false}, TSessionTypes(SessionBit(stHyperV) | SessionBit(stLocal))},
        {"QEMU disk, remote", {{"QEMU HARDDISK"}, {}, "", "", false, true},
         TSessionTypes(SessionBit(stQEMU) | SessionBit(stTerminal))},
        {"KVM leaf", {{}, {}, "KVMKVMKVM", "", false, false}, TSessionTypes(SessionBit(stQEMU) | SessionBit(stLocal))},
        {"VMware wins over QEMU", {{"QEMU HARDDISK", "VMware Virtual S"}, {}, "", "", false, false},
         TSessionTypes(SessionBit(stVMWare) | SessionBit(stLocal))},
        {"Azure asset tag", {{}, {}, "", "7783-7084-3265-9085-8269-3286-77", false, false},
         TSessionTypes(SessionBit(stAzure) | SessionBit(stLocal))},
        {"Citrix adds", {{}, {}, "", "", true, true}, TSessionTypes(SessionBit(stCitrix) | SessionBit(stTerminal))},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DetectSessionKind(row.evidence), row.expected) << row.name;
}

TEST(SessionKind, HeaderTextKeepsTheFixedOrder)
{
    // The set is written here as QEMU, Terminal, Local but prints as Local, Terminal, QEMU: the
    // text follows its own order, joined with plus signs. An empty set gives an empty text.
    EXPECT_EQ(SessionText(TSessionTypes(SessionBit(stQEMU) | SessionBit(stTerminal) | SessionBit(stLocal))),
              "Local+Terminal+QEMU");
    EXPECT_EQ(SessionText(TSessionTypes(SessionBit(stAzure) | SessionBit(stVPC) | SessionBit(stCitrix))),
              "Citrix+VirtualPC+Azure");
    EXPECT_EQ(SessionText(0), "");
}
