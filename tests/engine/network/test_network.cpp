/*
 * Checks the network and Wi-Fi code against made-up input, so no real adapter or kernel state is
 * needed. The text, route and table functions are called directly with literals. The engine
 * classes instead read a temporary directory laid out like a recorded machine, through a snapshot
 * host. Those tests run in a fixed order: write the files, make the host, construct the object on
 * it, call RefreshData, then read the results. The Wi-Fi scan file is produced by the platform's
 * own formatter, so that test also covers writing and reading back the format.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/network/Zel_Network.h"
#include "engine/network/Zel_WIFI.h"
#include "platform/Host.h"
#include "platform/linux/LinuxWifi.h"

namespace fs = std::filesystem;

namespace {

// Fills only the first four bytes and leaves the family at its default. The route test relies on
// that default being matched as IPv4, and sets family to 6 by hand for the other case.
platform::IpAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    platform::IpAddress ip;
    ip.bytes[0] = a, ip.bytes[1] = b, ip.bytes[2] = c, ip.bytes[3] = d;
    return ip;
}

// The prefix arrives as an int for convenience and is narrowed to eight bits, so pass only real
// prefix lengths (0 to 32 for the IPv4 routes here).
platform::NetRoute Route(platform::IpAddress dest, int prefix, uint32_t metric, const std::string& dev)
{
    platform::NetRoute r;
    r.destination = dest;
    r.prefixLength = static_cast<uint8_t>(prefix);
    r.metric = metric;
    r.interfaceName = dev;
    return r;
}

// A machine with two adapters (a physical one on the default route, a
// bridge), loopback, addresses, routes and a resolver file.
struct TNetMachine {
    // Passing false leaves out only the address table. Interfaces, routes, resolver and host names
    // are still written, so a test can tell which results depend on the addresses.
    explicit TNetMachine(bool withAddresses = true) : root(MakeTempDir("netmachine"))
    {
        // Root and path are simply joined, so every path given here must begin with a slash.
        auto put = [&](const std::string& p, const std::string& t) { WriteFileBytes(root + p, t); };
        // Writes one small file per attribute, each ending in a newline as sysfs does, so the
        // reader has to trim. The flags are the kernel's interface bits in hex: 0x1003 has the
        // lowest bit (up) set, 0x1002 does not.
        auto iface = [&](const std::string& name, int index, int type, const char* mac, const char* state,
                         const char* flags) {
            const std::string b = "/sys/class/net/" + name + "/";
            put(b + "ifindex", std::to_string(index) + "\n");
            put(b + "type", std::to_string(type) + "\n");
            put(b + "address", std::string(mac) + "\n");
            put(b + "operstate", std::string(state) + "\n");
            put(b + "flags", std::string(flags) + "\n");
            put(b + "mtu", "1500\n");
        };
        iface("lo", 1, 772, "00:00:00:00:00:00", "unknown", "0x9");
        iface("eno1", 2, 1, "00:1A:2B:3C:4D:5E", "up", "0x1003");
        iface("br0", 3, 1, "02:00:00:00:00:03", "down", "0x1002");
        put("/sys/class/net/eno1/speed", "1000\n");
        put("/proc/net/route",
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            "eno1\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
            "eno1\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
        put("/etc/resolv.conf", "nameserver 192.0.2.53\nsearch a.example b.example\n");
        // The domain is what remains of the canonical name after the host part: desk.lan.example
        // without "desk." gives lan.example.
        put("/raw/hostnames.txt", "host_name=desk\ncanonical_name=desk.lan.example\n");
        // Each row is tied to an interface by its index, matching the ifindex files above: 1 is lo
        // and 2 is eno1. No row has index 3, so br0 stays without an address.
        if (withAddresses)
            put("/raw/net_addresses.txt", "count=3\n0.index=1\n0.address=127.0.0.1\n0.prefix=8\n"
                                          "1.index=2\n1.address=192.0.2.10\n1.prefix=24\n"
                                          "2.index=2\n2.address=2001:db8::10\n2.prefix=64\n");
    }
    ~TNetMachine() { fs::remove_all(root); }
    std::string root;
};

}  // namespace

TEST(NetworkText, AddressesMasksAndTypes)
{
    EXPECT_EQ(HardwareAddressText({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(AdapterTypeFromCode(28), atATM);
    EXPECT_EQ(AdapterTypeFromCode(53), atOther);
    EXPECT_EQ(AdapterTypeFromCode(71), atIEEE80211);
    EXPECT_EQ(PrefixToMask(24), "255.255.255.0");
    EXPECT_EQ(PrefixToMask(0), "0.0.0.0");
    // 19 bits are two full octets plus three bits, and 128 + 64 + 32 = 224.
    EXPECT_EQ(PrefixToMask(19), "255.255.224.0");

    // Bytes are in network order. In the third row the words are 2001, db8, 0, 1, 0, 0, 1, 0: only
    // the run of two zeros collapses, and the single ones are printed as 0. An IPv4-mapped address
    // ends in dotted form.
    const std::pair<std::array<uint8_t, 16>, const char*> v6[] = {
        {{}, "::"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}, "2001:db8:0:1::1:0"},
        // A single zero word stays; the longer of two runs becomes "::".
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},
        {{0x20, 0x01, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:0:0:1::1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}, "::ffff:192.0.2.1"},
        {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x1a, 0x2b, 0xff, 0xfe, 0x3c, 0x4d, 0x5e}, "fe80::21a:2bff:fe3c:4d5e"},
    };
    for (const auto& [bytes, text] : v6)
        EXPECT_EQ(IPv6ToText(bytes), text);
}

TEST(NetworkText, SearchListKeepsItsLastPart)
{
    EXPECT_EQ(SplitSearchList("a,b"), std::vector<std::string>({"a", "b"}));
    // An empty text gives one empty part, not an empty list, and a trailing comma likewise adds an
    // empty part. Callers that want no entries must test for the empty text themselves.
    EXPECT_EQ(SplitSearchList(""), std::vector<std::string>({""}));
    EXPECT_EQ(SplitSearchList("a,"), std::vector<std::string>({"a", ""}));
}

TEST(NetworkText, StatusOfTheKernelsStates)
{
    // Both inputs matter. "down" gives 2 while the up bit (0x1) is set but 0 once it is clear.
    // "unknown" gives 5 only if the running bit (0x40) is set too, as in 0x49, while "notpresent"
    // gives 0 even with the up bit.
    const struct {
        const char* state;
        uint32_t flags;
        uint32_t status;
    } cases[] = {
        {"up", 0x1003, 5},        {"dormant", 0x1003, 3}, {"down", 0x1003, 2}, {"down", 0x1002, 0},
        {"unknown", 0x49, 5},     // loopback and tunnels: up and running
        {"unknown", 0x1, 0},      {"lowerlayerdown", 0x1003, 2}, {"notpresent", 0x1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OperStatusFromState(c.state, c.flags), c.status) << c.state << " " << c.flags;
}

TEST(NetworkRoutes, BestInterfaceByPrefixThenMetric)
{
    const std::vector<platform::NetRoute> routes = {
        Route(V4(0, 0, 0, 0), 0, 600, "wlan0"),
        Route(V4(0, 0, 0, 0), 0, 100, "eth0"),
        Route(V4(1, 1, 0, 0), 16, 900, "vpn0"),
        Route(V4(192, 0, 2, 0), 24, 0, "eth0"),
    };
    // The /16 wins despite its metric of 900, because prefix length is compared first. The next
    // line matches only the two default routes, where metric 100 beats 600.
    EXPECT_EQ(BestRouteInterface(routes, V4(1, 1, 1, 1)), "vpn0");
    EXPECT_EQ(BestRouteInterface(routes, V4(9, 9, 9, 9)), "eth0");
    EXPECT_EQ(BestRouteInterface({routes[3]}, V4(9, 9, 9, 9)), "");
    platform::IpAddress v6;
    v6.family = 6;
    EXPECT_EQ(BestRouteInterface(routes, v6), "");  // no IPv6 route
}

TEST(TCPIP, AdaptersOfARecordedMachine)
{
    // Declared before the host and the engine object, so it is destroyed after them and the files
    // exist for as long as either might read.
    TNetMachine m;
    auto host = platform::makeSnapshotHost(m.root);
    TTorvik_Network net(nullptr, host.get());
    net.RefreshData();
    const TTorvik_TCPIP& t = net.TCPIP();
    ASSERT_TRUE(t.DataAvailable());
    ASSERT_EQ(t.GetAdapterCount(), 2);  // loopback is no adapter
    // This is the kernel's interface index, not a position in the adapter list. FindAdapter turns
    // index 2 into position 0, which is what GetAdapter takes.
    EXPECT_EQ(t.BestInterfaceIdx(), 2u);
    const int i = t.FindAdapter(2u);
    ASSERT_EQ(i, 0);
    const TAdapter a = t.GetAdapter(i);
    EXPECT_EQ(a.Address, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(a.Typ, atEthernet);
    // The speed file holds megabits per second: 1000 becomes 1,000,000,000 bits per second.
    EXPECT_EQ(a.MaxSpeed, 1000000000u);
    EXPECT_EQ(a.OperStatus, 5u);
    EXPECT_EQ(a.IPAddress, std::vector<std::string>({"192.0.2.10"}));
    EXPECT_EQ(a.IPAddressMask, std::vector<std::string>({"255.255.255.0"}));
    EXPECT_EQ(a.Gateway_IPAddress, std::vector<std::string>({"192.0.2.1"}));
    EXPECT_EQ(a.IPv6Address, std::vector<std::string>({"2001:db8::10"}));
    EXPECT_EQ(a.DNSServers, std::vector<std::string>({"192.0.2.53"}));
    EXPECT_TRUE(t.GetAdapter(1).DNSServers.empty());  // the bridge is down
    EXPECT_EQ(t.FindAdapter(99u), -1);
    // Names are matched without regard to case. The explicit std::string and the u suffix above
    // pick between the overloads for name and index.
    EXPECT_EQ(t.FindAdapter(std::string("BR0")), 1);
    EXPECT_EQ(t.HostName(), "desk");
    EXPECT_EQ(t.DomainName(), "lan.example");
    EXPECT_EQ(t.DNSSuffixes(), std::vector<std::string>({"a.example", "b.example"}));
    // Unlike the adapter list, this one includes loopback.
    EXPECT_EQ(t.InterfaceList(), std::vector<std::string>({"lo=1", "eno1=2", "br0=3"}));
    EXPECT_EQ(t.GetSubnetMask("127.0.0.1"), "255.0.0.0");
    // The bridge has a hardware address of its own, yet it is not reported here.
    EXPECT_EQ(net.MACAddresses(), std::vector<std::string>({"00:1a:2b:3c:4d:5e"}));
    EXPECT_EQ(net.VirtualAdapters().size(), 3u);  // no device behind any of them
    EXPECT_TRUE(net.DataAvailable());
}

TEST(TCPIP, EmptyAddressTableLeavesTheDataAbsent)
{
    TNetMachine m(false);
    auto host = platform::makeSnapshotHost(m.root);
    TTorvik_TCPIP t(nullptr, host.get());
    t.RefreshData();
    EXPECT_EQ(t.GetAdapterCount(), 2);
    // The route table and the resolver file are both present in this machine, so the missing
    // address table alone is enough to leave the best interface at 0 and the suffixes empty. The
    // adapters are still counted, so a count above zero does not mean the data is available.
    EXPECT_EQ(t.BestInterfaceIdx(), 0u);
    EXPECT_TRUE(t.DNSSuffixes().empty());
    EXPECT_FALSE(t.DataAvailable());
}

TEST(WiFiTables, ChannelsCrcAndRates)
{
    // Frequencies are in kHz. Channels step by 5 MHz from a base for each band: (2412 - 2407) / 5
    // = 1, (5180 - 5000) / 5 = 36, (5955 - 5950) / 5 = 1. Channel 14 at 2484 MHz is off that grid
    // and needs its own case. The division truncates, so 2417499 still gives 2, and a frequency
    // below the first channel gives 0.
    const std::pair<uint32_t, int> channels[] = {
        {0, 0},         {2412000, 1},   {2472000, 13}, {2484000, 14},  {5180000, 36},
        {5825000, 165}, {5955000, 1},   {6115000, 33}, {2400000, 0},   {2417499, 2},
    };
    for (const auto& [khz, ch] : channels)
        EXPECT_EQ(WiFiChannel(khz), ch) << khz;
    // The usual check input for a CRC. Empty input gives 0 because the all-ones start value and
    // the final inversion cancel out.
    EXPECT_EQ(CRC64WE("123456789"), 0x62EC59E3F1A4F00Aull);
    EXPECT_EQ(CRC64WE(""), 0u);
    // The top bit only marks a basic rate and must be masked off. The remaining 0x6C is 108 units
    // of 500 kbit/s, or 54 Mbit/s.
    EXPECT_EQ(MaxRateMbps({0x806C}), 54u);
    EXPECT_EQ(MaxRateMbps({0x8002, 0x8004, 0x000B, 0x0016}), 11u);
    EXPECT_EQ(MaxRateMbps({0x0003}), 2u);  // 1.5 rounds to the even 2
    // The first 126 entries are 1 Mbit/s each. If the entry of 108 were read, the result would be
    // 54.
    std::vector<uint16_t> many(126, 2);
    many.push_back(108);  // the 127th entry is not read
    EXPECT_EQ(MaxRateMbps(many), 1u);
    EXPECT_EQ(WiFiAuthText(7), "RSNA-PSK");
    EXPECT_EQ(WiFiAuthText(9), "");
    EXPECT_EQ(WiFiCipherText(0), "None");
    // The cipher numbers have gaps. A number with no name gives an empty text, not a placeholder.
    EXPECT_EQ(WiFiCipherText(3), "");
    EXPECT_EQ(WiFiPHYText(10), "IEEE 802.11ax");
    EXPECT_EQ(WiFiPHYText(0xFFFFFFFFu), "IHV-END");
    EXPECT_EQ(WiFiBSSTypeText(2), "Independent");
}

TEST(WiFiElements, BeaconBodies)
{
    // SSID, rates with basic flags, DS channel 6, RSN (CCMP, PSK), HT capabilities.
    const std::vector<uint8_t> wpa2 = {
        0, 4, 'h', 'o', 'm', 'e', 1, 4, 0x82, 0x84, 0x8b, 0x96, 3, 1, 6, 50, 2, 0x6c, 0x30,
        48, 20, 1, 0, 0x00, 0x0f, 0xac, 4, 1, 0, 0x00, 0x0f, 0xac, 4, 1, 0, 0x00, 0x0f, 0xac, 2, 0, 0,
        45, 2, 0xef, 0x01};
    // Each element is an id, a length and that many body bytes. The rates come from two elements,
    // 1 and 50, which must add to the same list: 0x96 in the first gives only 11 Mbit/s, and 0x6c
    // in the second gives the expected 54.
    const TWiFiElements e = DecodeInformationElements(wpa2);
    EXPECT_EQ(e.SSID, "home");
    EXPECT_EQ(e.Channel, 6u);
    EXPECT_EQ(MaxRateMbps(e.Rates), 54u);
    EXPECT_TRUE(e.HasRSN);
    EXPECT_EQ(e.AuthAlgorithm, 7u);
    EXPECT_EQ(e.CipherAlgorithm, 4u);
    EXPECT_TRUE(e.HT);

    // WPA in a vendor element (TKIP, PSK); an element cut short ends the walk.
    const std::vector<uint8_t> wpa = {0, 0, 221, 22, 0x00, 0x50, 0xf2, 1, 1, 0, 0x00, 0x50, 0xf2, 2,
                                      1, 0, 0x00, 0x50, 0xf2, 2, 1, 0, 0x00, 0x50, 0xf2, 2, 191, 12, 1};
    // An SSID element of length 0 still counts as present, which is why HasSSID and the text are
    // checked apart. The last element announces 12 bytes but only one follows, so VHT stays false.
    const TWiFiElements w = DecodeInformationElements(wpa);
    EXPECT_TRUE(w.HasSSID);
    EXPECT_EQ(w.SSID, "");
    EXPECT_TRUE(w.HasWPA);
    EXPECT_EQ(w.AuthAlgorithm, 4u);
    EXPECT_EQ(w.CipherAlgorithm, 2u);
    EXPECT_FALSE(w.VHT);

    // An RSN body too short for its suite counts keeps the element's defaults.
    const TWiFiElements s = DecodeInformationElements({48, 6, 1, 0, 0x00, 0x0f, 0xac, 4, 48, 1});
    // The body holds just the version and the group cipher, so 6 and 4 are what an RSN element
    // means before its suites are read. The second element announces a byte that is not there.
    EXPECT_EQ(s.AuthAlgorithm, 6u);
    EXPECT_EQ(s.CipherAlgorithm, 4u);
}

TEST(WiFi, NetworksOfBothSources)
{
    const std::string root = MakeTempDir("wifi");
    platform::WifiScan scan;
    scan.available = true;
    platform::WifiDevice nm;
    nm.interfaceName = "wlp2s0";
    nm.activeConnection = "Home";
    // Mode and bit rate are the same for every access point, and the parameters cover what the
    // merging and decoding below depend on.
    auto ap = [](const std::string& ssid, uint32_t rsn, uint32_t flags, uint32_t mhz, const char* mac, int strength,
                 bool active) {
        platform::WifiAccessPoint a;
        a.ssid = ssid;
        a.rsnFlags = rsn;
        a.flags = flags;
        a.frequencyMhz = mhz;
        a.hwAddress = mac;
        a.mode = 2;
        a.maxBitrateKbps = 270000;
        a.strength = static_cast<uint8_t>(strength);
        a.active = active;
        return a;
    };
    nm.accessPoints = {
        ap("home", 0x188, 1, 2437, "AA:BB:CC:00:00:01", 40, false),
        ap("home", 0x188, 1, 5180, "AA:BB:CC:00:00:02", 70, true),  // same network, connected BSS
        ap("cafe", 0, 0, 2412, "AA:BB:CC:00:00:03", 90, false),
        ap("", 0x188, 1, 5200, "AA:BB:CC:00:00:04", 20, false),
        ap("gone", 0, 0, 0, "AA:BB:CC:00:00:05", 20, false),  // no BSS entry
    };
    // This device has raw BSS entries instead of access points, so its network must be worked out
    // from capability bits and information elements.
    platform::WifiDevice kernel;
    kernel.interfaceName = "wlan1";
    platform::WifiBss b;
    b.bssid = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    b.frequencyMhz = 5180;
    // Hundredths of a dBm: -6000 is -60 dBm, expected below as the RSSI. The quality is 2 * (-60 +
    // 100) = 80.
    b.signalMbm = -6000;
    // Bit 0x01 marks an infrastructure network and bit 0x10 privacy.
    b.capability = 0x11;
    b.ies = {0, 3, 'l', 'a', 'b', 1, 1, 0x6c, 191, 1, 0};
    kernel.bss = {b};
    scan.devices = {nm, kernel};
    WriteFileBytes(root + "/raw/wifi.txt", platform::linuxhost::formatWifiScan(scan));

    auto host = platform::makeSnapshotHost(root);
    TTorvik_WiFi wifi(nullptr, host.get());
    wifi.RefreshData();
    ASSERT_TRUE(wifi.DataAvailable());
    // Six entries go in. The two "home" access points merge into one and "gone", with frequency 0,
    // is dropped, which leaves four.
    ASSERT_EQ(wifi.NetworkCount(), 4);
    const TWiFiNetwork home = wifi.GetRecord(0);
    EXPECT_EQ(home.SSID, "home");
    EXPECT_TRUE(home.Connected);
    EXPECT_EQ(home.Profile, "Home");
    // The connected access point supplies the merged record, although the other was listed first.
    // Its address is rewritten in lower case with dashes.
    EXPECT_EQ(home.MACAddress, "aa-bb-cc-00-00-02");
    EXPECT_EQ(home.ChannelFreq, 5180000u);
    // The flags 0x188 combine CCMP for pairwise (0x08) and group (0x80) traffic with a pre-shared
    // key (0x100).
    EXPECT_EQ(home.AuthAlgorithm, 7u);
    EXPECT_EQ(home.CipherAlgorithm, 4u);
    EXPECT_EQ(home.MaxSpeed, 270u);
    EXPECT_EQ(home.SignalQuality, 70u);
    // The ID hashes the rewritten address, so it depends on the address format and on which access
    // point was kept.
    EXPECT_EQ(home.ID, CRC64WE("home_aa-bb-cc-00-00-02"));
    EXPECT_EQ(wifi.GetConnectedNetwork(), 0);
    EXPECT_EQ(wifi.GetConnectedNetworkName(true), "home - 5.18 GHz");
    const TWiFiNetwork cafe = wifi.GetRecord(1);
    EXPECT_FALSE(cafe.SecurityEnabled);
    EXPECT_EQ(cafe.AuthAlgorithm, 1u);
    EXPECT_EQ(cafe.CipherAlgorithm, 0u);
    EXPECT_EQ(wifi.GetRecord(2).SSID, "");
    const TWiFiNetwork lab = wifi.GetRecord(3);
    EXPECT_EQ(lab.SSID, "lab");
    EXPECT_EQ(lab.RSSI, -60);
    EXPECT_EQ(lab.SignalQuality, 80u);
    EXPECT_EQ(lab.CipherAlgorithm, 257u);  // privacy without WPA or RSN
    EXPECT_EQ(lab.PHYType, 8u);
    EXPECT_EQ(lab.MaxSpeed, 54u);
    EXPECT_EQ(lab.BSSType, 1u);
    EXPECT_EQ(lab.Intf.Name, "wlan1");
    fs::remove_all(root);
}

TEST(WiFi, NoWirelessInterface)
{
    const std::string root = MakeTempDir("wifi-none");
    WriteFileBytes(root + "/raw/wifi.txt", "available=1\nsource=nl80211\ndevices=0\n");
    auto host = platform::makeSnapshotHost(root);
    TTorvik_WiFi wifi(nullptr, host.get());
    wifi.RefreshData();
    EXPECT_EQ(wifi.NetworkCount(), 0);
    // A scan that worked but found no device counts as available data. An empty list must not be
    // taken for a failed read.
    EXPECT_TRUE(wifi.DataAvailable());
    EXPECT_EQ(wifi.GetConnectedNetworkName(false), "");
    fs::remove_all(root);
}

TEST(TCPIP, InterfacesFindTheirDeviceListEntry)
{
    // Entry 0 is the parent path of entry 1, so a search that accepted a leading part of the path
    // could return the wrong device.
    TDeviceList list(3);
    list[0].SymbolicLink = "/devices/pci0000:00/0000:00:1f.6";
    list[1].SymbolicLink = "/devices/pci0000:00/0000:00:1f.6/net/eno1";
    list[1].Name = "Ethernet Connection I219-LM";
    list[2].SymbolicLink = "/devices/virtual/net/br0";
    const TDevice* d = FindInterfaceDevice(list, "/devices/pci0000:00/0000:00:1f.6/net/eno1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Name, "Ethernet Connection I219-LM");
    // The result points into the caller's list, so it is valid only while that list lives and is
    // not resized.
    EXPECT_EQ(FindInterfaceDevice(list, "/devices/virtual/net/br0"), &list[2]);
    EXPECT_EQ(FindInterfaceDevice(list, ""), nullptr);  // a recording without the class link
    // The parent device is in the list, but there is no fallback to it: only the interface's own
    // path counts.
    EXPECT_EQ(FindInterfaceDevice(list, "/devices/pci0000:00/0000:00:1f.6/net/eno2"), nullptr);
}
