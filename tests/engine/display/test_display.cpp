// Display adapters and monitors: the listing rules on given adapter lists,
// and the recorded machine with an AMD and an Intel card replayed.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/display/Zel_Display.h"
#include "engine/display/Zel_Monitor.h"

namespace {

// Holds the adapter list as an optional, so a test can tell "no list could be read" (nullopt) from
// "a list with no cards in it". The connector list has no such failure state.
class FakeDisplay final : public platform::DisplaySource {
public:
    std::optional<std::vector<platform::DisplayAdapterInfo>> list;
    std::vector<platform::DisplayConnectorInfo> outputs;
    std::optional<std::vector<platform::DisplayAdapterInfo>> adapters() override { return list; }
    std::vector<platform::DisplayConnectorInfo> connectors() override { return outputs; }
};

class FakeDesktop final : public platform::DesktopSource {
public:
    std::vector<platform::ScreenInfo> list;
    std::vector<platform::ScreenInfo> screens() override { return list; }
};

// Puts every card at domain 0, device 0, function 0, so the bus alone sets its address. Two calls
// with the same bus give the same address and card name, until a test overrides a field.
platform::DisplayAdapterInfo Pci(int bus, uint32_t vendor, uint32_t device, const std::string& driver)
{
    platform::DisplayAdapterInfo a;
    a.card = "card" + std::to_string(bus);
    a.pciDomain = 0;
    a.pciBus = bus;
    a.pciDevice = 0;
    a.pciFunction = 0;
    a.vendorId = vendor;
    a.deviceId = device;
    a.driver = driver;
    return a;
}

// The host owns both fakes, and the raw pointers let a test change what they report between
// refreshes. They stay valid only while the host keeps those objects.
struct FakeHost {
    platform::Host host;
    FakeDisplay* display;
    FakeDesktop* desktop;
    FakeHost()
    {
        auto d = std::make_unique<FakeDisplay>();
        // The pointer has to be taken before the move, which leaves d null.
        display = d.get();
        host.display = std::move(d);
        auto s = std::make_unique<FakeDesktop>();
        desktop = s.get();
        host.desktop = std::move(s);
    }
};

}  // namespace

TEST(DisplayParsing, LocationAndIdentifiers)
{
    struct Loc {
        const char* text;
        int bus, dev, func;
    } locs[] = {
        {"PCI bus 1, device 0, function 0", 1, 0, 0},
        {"PCI bus 193, device 31, function 7", 193, 31, 7},
        {"@system32\\drivers\\pci.sys,#65536;PCI bus %1, device %2, function %3;(4,0,1)", 4, 0, 1},
        {"", -1, -1, -1},
        {"PCI-Steckplatz 2", -1, -1, -1},
    };
    // The third row carries only placeholders in its text and takes its numbers from the trailing
    // "(4,0,1)". The outputs start uninitialised, so the -1 rows also prove that a text without a
    // location still writes all three.
    for (const auto& l : locs) {
        SCOPED_TRACE(l.text);
        int32_t b, d, f;
        ParseLocation(l.text, b, d, f);
        EXPECT_EQ(b, l.bus);
        EXPECT_EQ(d, l.dev);
        EXPECT_EQ(f, l.func);
    }
    uint32_t v, d, s, r;
    ParseDeviceIdentifiers("\\\\?\\PCI#VEN_10DE&DEV_2484&SUBSYS_146B10DE&REV_A1#4&1#{4d36e968}", v, d, s, r);
    EXPECT_EQ(v, 0x10DEu);
    EXPECT_EQ(d, 0x2484u);
    EXPECT_EQ(s, 0x146B10DEu);
    EXPECT_EQ(r, 0xA1u);
    // "XYZW" is not hexadecimal and "12" is shorter than four digits, so both ids read as 0. The
    // variables still hold the values of the call above, which shows that a failed match resets
    // them.
    ParseDeviceIdentifiers("PCI\\VEN_XYZW&DEV_12", v, d, s, r);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(d, 0u);
}

TEST(Display, ListingRules)
{
    FakeHost h;
    TTorvik_Display display(nullptr, &h.host);
    // No device list at all: empty, and not available.
    display.RefreshData();
    EXPECT_FALSE(display.DataAvailable());

    auto amd = Pci(9, 0x1002, 0x687F, "amdgpu");
    amd.subVendorId = 0x1043;
    amd.subDeviceId = 0x04C4;
    amd.revision = 0xC1;
    amd.deviceName = "Vega 10 XL/XT [Radeon RX Vega 56/64]";
    // 8 x 2^30 bytes, a size that does not fit in 32 bits.
    amd.memoryBytes = 8589934592ull;
    auto twice = amd;  // the same device reached again
    auto virtio = Pci(0, 0x1AF4, 0x1050, "virtio-pci");
    virtio.software = true;
    auto platformCard = Pci(0, 0, 0, "simple-framebuffer");
    platformCard.pciBus = -1;  // not on PCI: no location
    auto unbound = Pci(1, 0x10DE, 0x2484, "");
    // Neither a driver nor a card node is left, only the PCI address and ids, and that is enough
    // to be listed.
    unbound.card.clear();
    // Five entries go in and two come out: the repeat of the first card, the software adapter and
    // the card without a PCI address are dropped.
    h.display->list = std::vector {amd, twice, virtio, platformCard, unbound};
    display.RefreshData();
    ASSERT_TRUE(display.DataAvailable());
    ASSERT_EQ(display.AdapterCount(), 2);
    const TDisplayAdapter a = display.GetAdapter(0);
    EXPECT_EQ(a.Name, "Vega 10 XL/XT [Radeon RX Vega 56/64]");
    EXPECT_EQ(a.VendorID, 0x1002u);
    EXPECT_EQ(a.DeviceID, 0x687Fu);
    EXPECT_EQ(a.SubSysID & 0xFFFF, 0x1043u);  // the subsystem vendor is the low half
    EXPECT_EQ(a.SubSysID >> 16, 0x04C4u);
    EXPECT_EQ(a.Revision, 0xC1u);
    EXPECT_EQ(a.Location, "PCI bus 9, device 0, function 0");
    EXPECT_EQ(a.PCI, 9);
    EXPECT_EQ(a.Memory, 8589934592ll);
    // The LUID is derived from the PCI address, so a test can compute it without asking the
    // display. Changing only the first number gives an address that no adapter has, and the lookup
    // answers -1.
    EXPECT_EQ(display.GetAdapterByLUID(MakeAdapterLUID(0, 9, 0, 0)), 0);
    EXPECT_EQ(display.GetAdapterByLUID(MakeAdapterLUID(1, 9, 0, 0)), -1);
    // A GPU without a driver is listed by its ids.
    const TDisplayAdapter b = display.GetAdapter(1);
    EXPECT_EQ(b.Name, "10DE:2484");
    EXPECT_EQ(b.Service, "");
    EXPECT_EQ(display.GetAdapterByLUID(b.LUID), 1);

    // A failed list later keeps the earlier availability.
    h.display->list.reset();
    display.RefreshData();
    EXPECT_EQ(display.AdapterCount(), 0);
    EXPECT_TRUE(display.DataAvailable());
}

TEST(Monitor, ConnectorsJoinedWithScreens)
{
    FakeHost h;
    std::vector<uint8_t> edid = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    edid.resize(128, 0);
    // The manufacturer is a big-endian word with five bits per letter, where A is 1: 0x10AC splits
    // into 4, 5 and 12, which is D, E, L. The product code in the next two bytes is little-endian,
    // 0xA07A, so the model becomes "DELA07A".
    edid[8] = 0x10;
    edid[9] = 0xAC;  // DEL
    edid[10] = 0x7A;
    edid[11] = 0xA0;
    // Image size in whole centimetres; the record reports millimetres, so 60 becomes 600.
    edid[21] = 60;
    edid[22] = 34;
    // The first connector is disconnected and must not be listed. The HDMI modes hold a repeat and
    // an interlaced variant, and both fold into the single 1920 x 1080 entry expected below.
    h.display->outputs = {
        {"card0-DP-1", "card0", "disconnected", "disabled", {}, {}},
        {"card0-HDMI-A-1", "card0", "connected", "enabled", edid, {"3840x2160", "1920x1080", "1920x1080", "1920x1080i"}},
        {"card0-eDP-1", "card0", "connected", "enabled", {}, {"2560x1600"}},
    };
    platform::ScreenInfo hdmi;
    hdmi.name = "HDMI-1";  // the X server's spelling
    hdmi.left = 2560;
    hdmi.width = 3840;
    hdmi.height = 2160;
    hdmi.workLeft = 2560;
    hdmi.workWidth = 3840;
    hdmi.workHeight = 2110;
    hdmi.depth = 24;
    hdmi.refreshRate = 59.94;
    hdmi.logicalDpi = 96;
    platform::ScreenInfo edp;
    edp.name = "eDP-1";
    edp.width = 2560;
    edp.height = 1600;
    edp.primary = true;
    platform::ScreenInfo remote;
    remote.name = "VNC-0";
    remote.left = 6400;
    remote.width = 1024;
    remote.height = 768;
    // The order matters: ScreenMonIndex is the position in this list, so HDMI is 0, eDP is 1 and
    // the VNC screen is 2.
    h.desktop->list = {hdmi, edp, remote};

    TTorvik_Monitor m(nullptr, &h.host);
    m.RefreshData();
    // Two connected connectors plus the VNC screen, which matches no connector but is still a
    // monitor.
    ASSERT_EQ(m.Count(), 3);
    // Sorted by driver key: the screen without a connector has none.
    EXPECT_EQ(m.GetMonitor(0).DeviceID, "VNC-0");
    EXPECT_EQ(m.GetMonitor(1).DeviceID, "card0-eDP-1");
    const TMonitorRecord hd = m.GetMonitor(2);
    EXPECT_EQ(hd.DeviceID, "card0-HDMI-A-1");
    EXPECT_EQ(hd.Model, "DELA07A");
    EXPECT_EQ(hd.HorzSize, 600);
    EXPECT_EQ(hd.Bounds.Left, 2560);
    EXPECT_EQ(hd.WorkArea.Height(), 2110);
    // The recorded 59.94 Hz is rounded to the nearest whole number, not cut to 59.
    EXPECT_EQ(hd.VerticalRefreshRate, 60);
    EXPECT_EQ(hd.ColorDepth, 24);
    EXPECT_EQ(hd.ScreenMonIndex, 0);
    EXPECT_EQ(hd.Modes, (std::vector<std::string> {"3840 x 2160 - 24 bit", "1920 x 1080 - 24 bit"}));
    EXPECT_EQ(m.PrimaryMonitorIndex(), 1);
    // Screen numbers and record positions differ because the records are sorted: screen 1 (eDP) is
    // record 1, while screen 2 (VNC) is record 0.
    EXPECT_EQ(m.IndexOfScreenMon(1), 1);
    EXPECT_EQ(m.IndexOfScreenMon(2), 0);
    // HDMI is second in the connector list yet has number 0, so the disconnected DP output uses up
    // no number.
    EXPECT_EQ(m.IndexOfNum(0), 2);  // enumeration order is the connectors'
    EXPECT_EQ(m.GetMonitor(2).IdentityNum, 0);
    // An index past the end gives an empty record rather than an error.
    EXPECT_EQ(m.GetMonitor(7).DeviceID, "");

    // Headless: no screens, the connected monitors still listed, modes at
    // the default scan-out depth.
    h.desktop->list.clear();
    m.RefreshData();
    ASSERT_EQ(m.Count(), 2);
    // HDMI has moved from position 2 to 1 because the VNC record is gone. With no screen to supply
    // a depth, the mode text falls back to 32 bit, and the bounds stay empty.
    EXPECT_EQ(m.GetMonitor(1).Modes.front(), "3840 x 2160 - 32 bit");
    EXPECT_EQ(m.GetMonitor(1).Bounds.Width(), 0);
    EXPECT_EQ(m.PrimaryMonitorIndex(), -1);
}

TEST(DisplayReplay, AmdAndIntelMachine)
{
    REQUIRE_SHARED_FIXTURES();
    auto host = platform::makeSnapshotHost(SharedFixtures() + "/sysfs_trees/procfs-fixtures");
    TTorvik_Display display(nullptr, host.get());
    display.RefreshData();
    ASSERT_EQ(display.AdapterCount(), 2);
    const TDisplayAdapter amd = display.GetAdapter(0);
    EXPECT_EQ(amd.Service, "amdgpu");
    EXPECT_EQ(amd.VendorID, 0x1002u);
    EXPECT_EQ(amd.DeviceID, 0x687Fu);
    // Subsystem device 0x04C4 in the high half, subsystem vendor 0x1043 in the low half.
    EXPECT_EQ(amd.SubSysID, 0x04C41043u);
    EXPECT_EQ(amd.Revision, 0xC1u);
    // 8176 MiB, 16 MiB less than a full 8 GiB, so the size is the recorded one and not a rounded
    // figure.
    EXPECT_EQ(amd.Memory, 8573157376ll);
    EXPECT_EQ(amd.BIOS, "115-D050PIL-100");
    EXPECT_EQ(amd.Location, "PCI bus 9, device 0, function 0");
    EXPECT_EQ(amd.LUID, MakeAdapterLUID(0, 9, 0, 0));
    const TDisplayAdapter intel = display.GetAdapter(1);
    EXPECT_EQ(intel.Service, "i915");
    EXPECT_EQ(intel.DeviceID, 0x5917u);
    EXPECT_EQ(intel.Location, "PCI bus 0, device 2, function 0");

    TTorvik_Monitor monitor(nullptr, host.get());
    monitor.RefreshData();
    ASSERT_EQ(monitor.Count(), 1);
    const TMonitorRecord hp = monitor.GetMonitor(0);
    EXPECT_EQ(hp.DeviceID, "card1-DP-5");
    // The recording's EDID went through a text conversion that replaced its
    // high bytes, which shifted the descriptors: it is a corrupt block now,
    // kept whole and decoded without a name.
    EXPECT_GT(hp.EDID.size(), 128u);
    EXPECT_EQ(hp.EDIDRecord.Name, "");
    EXPECT_EQ(hp.Model, "");
    EXPECT_EQ(hp.Modes.size(), 13u);
    EXPECT_EQ(hp.Modes.front(), "1920 x 1200 - 32 bit");
}
