/*
 * Turns the platform layer's raw interface, address, route, DNS and lease records into the adapter
 * and TCP/IP data that the components expose. The free functions convert or look up values and
 * keep no state. TTorvik_Network::RefreshData drives a full pass: it finds a device list, sorts
 * the interfaces into physical and virtual, then refreshes its three parts, lending the list to
 * TTorvik_TCPIP for that one call. The protocol and MAC lists come last because they are derived
 * from the adapters TTorvik_TCPIP has just built. Each refresh clears its component's own results
 * before gathering new ones.
 */
#include "engine/network/Zel_Network.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "engine/core/TextUtils.h"
#include "engine/core/Zel_SystemInfo.h"

// ---------------------------------------------------------------------------
// Shared helpers

std::string IPv4ToText(const std::array<uint8_t, 16>& b)
{
    return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
}

std::string IPv6ToText(const std::array<uint8_t, 16>& b)
{
    uint16_t words[8];
    // Address bytes are in network order, so the first byte of each pair is the high one: 0x20,
    // 0x01 becomes 0x2001.
    for (int i = 0; i < 8; ++i)
        words[i] = static_cast<uint16_t>(b[i * 2] << 8 | b[i * 2 + 1]);
    // An IPv4-mapped address keeps its dotted tail.
    const bool mapped = words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 0 &&
                        words[5] == 0xFFFF;
    // For a mapped address the last two words stay out of both the zero search and the hexadecimal
    // output, because bytes 12 to 15 are printed in dotted form, as in ::ffff:192.0.2.1.
    const int count = mapped ? 6 : 8;
    // The longest run of two or more zero words becomes "::" (the first such run on a tie).
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < count;) {
        if (words[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < count && words[j] == 0)
            ++j;
        // The strict comparison lets the first of two equal runs win, and a lone zero word does
        // not qualify, so bestStart stays -1 when nothing can be shortened. In
        // 2001:db8:0:0:1:0:0:1 the run at word 2 is kept and the one at word 5 is printed as
        // zeros.
        if (j - i > bestLen && j - i >= 2) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i == bestStart) {
            out += "::";
            // The loop's own ++i adds the last step. With bestStart 2 and bestLen 2, i becomes 3
            // here and 4 at the next turn, the first word after the run.
            i += bestLen - 1;
            continue;
        }
        // After "::" the text already ends in a colon, and a second separator there would make
        // three in a row.
        if (!out.empty() && out.back() != ':')
            out += ':';
        out += fmt::format("{:x}", words[i]);
    }
    if (mapped) {
        if (!out.empty() && out.back() != ':')
            out += ':';
        out += fmt::format("{}.{}.{}.{}", b[12], b[13], b[14], b[15]);
    }
    return out;
}

std::string IPToText(const platform::IpAddress& a)
{
    return a.family == 6 ? IPv6ToText(a.bytes) : IPv4ToText(a.bytes);
}

std::string PrefixToMask(int prefixLength)
{
    prefixLength = std::clamp(prefixLength, 0, 32);
    // Shifting a 32-bit value by 32 is undefined, so length 0 is handled apart. Length 20 shifts
    // by 12 and gives 0xFFFFF000, printed as 255.255.240.0.
    const uint32_t mask = prefixLength == 0 ? 0 : ~uint32_t(0) << (32 - prefixLength);
    return fmt::format("{}.{}.{}.{}", mask >> 24, (mask >> 16) & 0xFF, (mask >> 8) & 0xFF, mask & 0xFF);
}

std::string HardwareAddressText(const std::vector<uint8_t>& bytes, char sep)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += sep;
        out += fmt::format("{:02x}", bytes[i]);
    }
    return out;
}

TAdapterType AdapterTypeFromCode(uint32_t code)
{
    // A code without a case gives atOther, the same result as code 1, so callers cannot tell the
    // two apart.
    switch (code) {
    case 1: return atOther;
    case 6: return atEthernet;
    case 9: return atTokenRing;
    case 15: return atFDDI;
    case 23: return atPPP;
    case 24: return atLoopback;
    case 28:
    case 37: return atATM;
    case 71: return atIEEE80211;
    case 131: return atTunnel;
    case 144: return atIEEE1394;
    case 237: return atIEEE80216_WMAN;
    case 243: return atWWANPP;
    case 244: return atWWANPP2;
    default: return atOther;
    }
}

uint32_t InterfaceTypeCode(const platform::NetInterface& n)
{
    // The kind and the wireless flag are tested before the hardware type because Linux Wi-Fi
    // interfaces normally report type 1, just like wired Ethernet, and the switch would turn them
    // into code 6.
    if (n.kind == "wwan")
        return 243;
    if (n.wireless || n.kind == "wlan")
        return 71;
    switch (n.hardwareType) {
    case 1:  // Ethernet, also bridges, bonds, VLANs and veth pairs
        return 6;
    case 6:    // IEEE 802.2
    case 800:  // token ring
        return 9;
    case 19:  // ATM
        return 37;
    case 24:  // FireWire
        return 144;
    case 512:  // PPP
        return 23;
    case 519:  // raw IP: mobile broadband modems
        return 243;
    case 768:    // IP-in-IP
    case 769:    // IPv6-in-IPv6
    case 776:    // SIT
    case 778:    // GRE
    case 823:    // IPv6 GRE
    case 65534:  // no hardware header: tun, WireGuard
        return 131;
    // Loopback must map to 24, the value TTorvik_TCPIP::RefreshData tests to keep the interface
    // out of the adapter list.
    case 772:
        return 24;
    case 774:
        return 15;
    case 801:
    case 802:
    case 803:
        return 71;
    default:
        return 1;
    }
}

// The refresh code treats 5 as operational: the MAC list and the sharing of name servers without
// an interface depend on it. For the state "unknown" both flag bits are needed, so flags 0x41 give
// 5 while 0x01 gives 0.
uint32_t OperStatusFromState(const std::string& operState, uint32_t flags)
{
    constexpr uint32_t kUp = 0x1, kRunning = 0x40;
    if (operState == "up")
        return 5;
    if (operState == "dormant")
        return 3;  // waiting for authentication, as Wi-Fi does while it associates
    if (operState == "testing")
        return 1;
    // A link that is down gives 2 while the interface is administratively up, and 0 once it is
    // switched off.
    if (operState == "down" || operState == "lowerlayerdown")
        return (flags & kUp) ? 2 : 0;
    // Loopback, tunnels and many virtual drivers never report a state.
    if (operState == "unknown" || operState.empty())
        return (flags & kUp) && (flags & kRunning) ? 5 : 0;
    return 0;
}

std::vector<std::string> SplitSearchList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Each comma closes one part, so the result has one more part than there are commas: "a,b"
    // gives two, and empty text gives a single empty part.
    for (;;) {
        const auto comma = text.find(',', pos);
        if (comma == std::string::npos) {
            out.push_back(text.substr(pos));
            return out;
        }
        out.push_back(text.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

namespace {

bool prefixMatches(const platform::IpAddress& net, int prefix, const platform::IpAddress& a)
{
    if (net.family != a.family)
        return false;
    // Whole bytes are compared first, the remaining bits through a mask: prefix 20 checks two
    // bytes, then the top 4 bits of the third with 0xF0. Prefix 0 compares nothing and matches any
    // address of the same family, which is what a default route needs. The caller must keep the
    // prefix within the family's address length.
    const int bytes = prefix / 8, bits = prefix % 8;
    for (int i = 0; i < bytes; ++i)
        if (net.bytes[static_cast<std::size_t>(i)] != a.bytes[static_cast<std::size_t>(i)])
            return false;
    if (bits) {
        const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - bits));
        if ((net.bytes[static_cast<std::size_t>(bytes)] & mask) != (a.bytes[static_cast<std::size_t>(bytes)] & mask))
            return false;
    }
    return true;
}

}  // namespace

std::string BestRouteInterface(const std::vector<platform::NetRoute>& routes, const platform::IpAddress& destination)
{
    const platform::NetRoute* best = nullptr;
    for (const auto& r : routes) {
        const int maxPrefix = destination.family == 6 ? 128 : 32;
        // The length is checked before prefixMatches runs, since that function indexes the byte
        // arrays by prefix without a limit of its own.
        if (r.prefixLength > maxPrefix || !prefixMatches(r.destination, r.prefixLength, destination))
            continue;
        if (!best || r.prefixLength > best->prefixLength ||
            (r.prefixLength == best->prefixLength && r.metric < best->metric))
            best = &r;
    }
    return best ? best->interfaceName : std::string();
}

const TDevice* FindInterfaceDevice(const TDeviceList& devices, const std::string& kernelPath)
{
    // An empty path would equal the SymbolicLink of a device that has none, so it is refused
    // first. The pointer returned below refers into the caller's list and must not outlive it.
    if (kernelPath.empty())
        return nullptr;
    for (const auto& d : devices)
        if (d.SymbolicLink == kernelPath)
            return &d;
    return nullptr;
}

namespace {
// The name an adapter is shown with: the device list's, else the system's
// hardware databases', else the interface's own.
std::string AdapterDescription(const platform::NetInterface& n, const TDeviceList* devices)
{
    // A device entry with a blank name counts as having none, and the choice moves on to the
    // interface's own description.
    if (devices)
        if (const TDevice* d = FindInterfaceDevice(*devices, n.kernelPath); d && !Trim(d->Name).empty())
            return Trim(d->Name);
    return Trim(n.deviceDescription).empty() ? n.name : Trim(n.deviceDescription);
}
}  // namespace

// ---------------------------------------------------------------------------
// TTorvik_TCPIP

void TTorvik_TCPIP::Clear()
{
    // FDeviceList is not reset here. RefreshData calls Clear after the owner has set the list, so
    // resetting it would lose the device names for that pass.
    FAdapters.clear();
    FAT.clear();
    FProxy = FRouting = FDNS = false;
    FHost.clear();
    FDomain.clear();
    FDNSSuf.clear();
    FDNSList.clear();
    FIL.clear();
    FDNSSuffix.clear();
    FNode = ntUnknown;
    FDHCPScope.clear();
    FBII = 0;
    FDA = false;
}

void TTorvik_TCPIP::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::NetworkSource* net = Host().network.get();
    if (!net) {
        // Without the platform's functions nothing is gathered, but the data counts as present.
        FDA = true;
        return;
    }
    // An interface list that could not be read becomes an empty one, so the loops below need no
    // further check.
    const auto interfaces = net->interfaces().value_or(std::vector<platform::NetInterface> {});
    const auto addresses = net->addresses();
    const auto routes = net->routes();
    const auto dns = net->dns();
    const auto leases = net->dhcpLeases();

    // 1. Interface list.
    std::map<std::string, uint32_t> indexByName;
    for (const auto& n : interfaces) {
        // The text list and the map both include loopback, which the adapter list leaves out. The
        // map later turns the winning route's interface name into an index.
        FIL.push_back(n.name + "=" + std::to_string(n.index));
        indexByName[n.name] = n.index;
    }

    // 2. Adapters: every interface but loopback, as the adapter list has it.
    for (const auto& n : interfaces) {
        const uint32_t code = InterfaceTypeCode(n);
        if (code == 24)
            continue;
        TAdapter a;
        a.AdapterName = n.name;
        a.Name = AdapterDescription(n, FDeviceList);
        a.Alias = Trim(n.alias).empty() ? n.name : Trim(n.alias);
        a.Typ = AdapterTypeFromCode(code);
        a.Address = HardwareAddressText(n.hardwareAddress);
        // The value is widened before the multiplication: 10000 Mbit/s is 10,000,000,000 bit/s,
        // more than 32 bits hold. An unknown speed becomes 0.
        a.MaxSpeed = n.speedMbps ? static_cast<uint64_t>(*n.speedMbps) * 1000000u : 0;
        a.MTU = n.mtu;
        a.AdminStatus = (n.flags & 0x1) ? 1 : 2;
        a.OperStatus = OperStatusFromState(n.operState, n.flags);
        a.IntfIdx = n.index;
        a.DevicePath = n.deviceSysPath;
        a.Driver = n.driver;
        // An interface can have several leases. Their servers add up, while the first non-empty
        // domain is kept.
        for (const auto& l : leases)
            if (l.interfaceName == n.name) {
                a.EnableDHCP = true;
                if (l.server4) {
                    a.DHCP_IPAddress.push_back(IPToText(*l.server4));
                    // The host mask is pushed with each server address so that both lists keep
                    // matching indexes.
                    a.DHCP_IPAddressMask.push_back("255.255.255.255");
                }
                if (l.server6)
                    a.DHCP_IPv6.push_back(IPToText(*l.server6));
                if (a.DNSSuffix.empty())
                    a.DNSSuffix = l.domain;
            }
        for (const auto& r : routes) {
            if (r.interfaceName != n.name || !r.gateway)
                continue;
            // The default route's gateway first, as the adapter list names it.
            const bool isDefault = r.prefixLength == 0;
            if (r.destination.family == 4) {
                const std::string g = IPToText(*r.gateway);
                // A gateway already listed is skipped before either list changes, and both inserts
                // below pick the same end, so an address and its mask share one index.
                if (std::find(a.Gateway_IPAddress.begin(), a.Gateway_IPAddress.end(), g) != a.Gateway_IPAddress.end())
                    continue;
                a.Gateway_IPAddress.insert(isDefault ? a.Gateway_IPAddress.begin() : a.Gateway_IPAddress.end(), g);
                a.Gateway_IPAddressMask.insert(isDefault ? a.Gateway_IPAddressMask.begin()
                                                         : a.Gateway_IPAddressMask.end(),
                                               PrefixToMask(r.prefixLength));
            } else {
                const std::string g = IPToText(*r.gateway);
                if (std::find(a.Gateway_IPv6.begin(), a.Gateway_IPv6.end(), g) == a.Gateway_IPv6.end())
                    a.Gateway_IPv6.insert(isDefault ? a.Gateway_IPv6.begin() : a.Gateway_IPv6.end(), g);
            }
        }
        FAdapters.push_back(std::move(a));
    }

    // 3. Addresses and name servers per adapter. Servers not tied to an
    // interface serve every adapter that is up and has an address.
    for (auto& a : FAdapters) {
        for (const auto& ad : addresses) {
            if (ad.interfaceIndex != a.IntfIdx)
                continue;
            if (ad.address.family == 4) {
                a.IPv4Enabled = true;
                a.IPAddress.push_back(IPToText(ad.address));
                a.IPAddressMask.push_back(PrefixToMask(ad.prefixLength));
            } else {
                a.IPv6Enabled = true;
                a.IPv6Address.push_back(IPToText(ad.address));
            }
        }
        // This must follow the address loop, which sets the two flags it reads. A server that
        // names an interface ignores the result and goes to that adapter even when it is down.
        const bool serves = a.OperStatus == 5 && (a.IPv4Enabled || a.IPv6Enabled);
        for (const auto& s : dns.servers) {
            if (s.interfaceIndex ? s.interfaceIndex != a.IntfIdx : !serves)
                continue;
            auto& list = s.address.family == 4 ? a.DNSServers : a.DNSServers_IPv6;
            const std::string text = IPToText(s.address);
            if (std::find(list.begin(), list.end(), text) == list.end())
                list.push_back(text);
        }
        a.DNSEnabled = !a.DNSServers.empty() || !a.DNSServers_IPv6.empty();
        // Running after the lease step, this lets the first domain set for the link replace the
        // one a lease supplied.
        if (const auto it = dns.linkDomains.find(a.IntfIdx); it != dns.linkDomains.end() && !it->second.empty())
            a.DNSSuffix = it->second.front();
    }

    // 4. Host parameters.
    const auto names = net->computerNames();
    // "box.example.org" is cut to "box". Without a dot, find returns npos and substr keeps the
    // whole name.
    FHost = names.hostName.substr(0, names.hostName.find('.'));
    {
        std::string fqdn = names.canonicalName;
        // The host name replaces a missing canonical name when it contains a dot.
        // "box.example.org" then gives the domain "example.org"; a name without a dot leaves
        // FDomain empty.
        if (fqdn.empty() && names.hostName.find('.') != std::string::npos)
            fqdn = names.hostName;
        const auto dot = fqdn.find('.');
        if (dot != std::string::npos)
            FDomain = fqdn.substr(dot + 1);
    }
    // This list joins the servers of all interfaces in the order the source gives them, without
    // repeats, whatever the state of the adapters.
    for (const auto& s : dns.servers) {
        const std::string text = IPToText(s.address);
        if (std::find(FDNSList.begin(), FDNSList.end(), text) == FDNSList.end())
            FDNSList.push_back(text);
    }
    if (!FDNSList.empty())
        FDNSSuf = FDNSList.front();
    FRouting = net->ipForwarding().value_or(false);

    // 5. Address table (IPv4).
    for (const auto& ad : addresses)
        if (ad.address.family == 4)
            FAT.push_back({IPToText(ad.address), PrefixToMask(ad.prefixLength), ad.interfaceIndex, 1});
    // Without an IPv4 address the remaining steps are skipped: FBII stays 0, FDNSSuffix stays
    // empty and FDA stays false, although the adapters gathered so far are kept.
    if (FAT.empty())
        return;

    // 6. The interface that would carry traffic to the public probe address.
    platform::IpAddress probe;
    std::copy(kBestInterfaceProbe.begin(), kBestInterfaceProbe.end(), probe.bytes.begin());
    if (const auto name = BestRouteInterface(routes, probe); !name.empty())
        if (const auto it = indexByName.find(name); it != indexByName.end())
            FBII = it->second;

    // 7. Search list.
    std::string search;
    // The domains are joined and then split again, so having no search domain leaves FDNSSuffix
    // with one empty entry, not with zero entries.
    for (const auto& d : dns.searchDomains)
        search += (search.empty() ? "" : ",") + d;
    FDNSSuffix = SplitSearchList(search);

    FDA = true;
}

int TTorvik_TCPIP::FindAdapter(uint32_t intfIdx) const
{
    // The result is a position in FAdapters, which the next refresh may make stale.
    for (std::size_t i = 0; i < FAdapters.size(); ++i)
        if (FAdapters[i].IntfIdx == intfIdx)
            return static_cast<int>(i);
    return -1;
}

int TTorvik_TCPIP::FindAdapter(const std::string& name) const
{
    // The comparison uses the display name, not the interface name. Two cards of the same model
    // can share it, and then the first one is found.
    for (std::size_t i = 0; i < FAdapters.size(); ++i)
        if (SameText(FAdapters[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

int TTorvik_TCPIP::FindAddress(const std::string& ip) const
{
    for (std::size_t i = 0; i < FAT.size(); ++i)
        if (FAT[i].IP == ip)
            return static_cast<int>(i);
    return -1;
}

std::string TTorvik_TCPIP::GetSubnetMask(const std::string& ip) const
{
    const int i = FindAddress(ip);
    return i < 0 ? std::string() : FAT[static_cast<std::size_t>(i)].Mask;
}

// ---------------------------------------------------------------------------
// TTorvik_Winsock: the kernel's socket layer has no start-up call; it is
// always there, at the level of the socket interface it implements.

void TTorvik_Winsock::Clear()
{
    FDescription.clear();
    FStatus.clear();
    FMajor = FMinor = 0;
    FDA = false;
}

void TTorvik_Winsock::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    // The network source is tested just for presence. Without it the status text explains the
    // failure, and the version numbers and FDA keep their cleared values.
    if (!Host().network) {
        FStatus = "Winsock cannot be initialized.";
        return;
    }
    FDescription = "Berkeley sockets";
    FStatus = "Running";
    FMajor = 2;
    FMinor = 2;
    FDA = true;
}

// ---------------------------------------------------------------------------
// TTorvik_NetResources

void TTorvik_NetResources::Clear()
{
    FShares.clear();
    FConnections.clear();
    FDA = false;
}

void TTorvik_NetResources::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    // A missing network source, or shares that could not be read, leads to empty lists, and FDA is
    // still set afterwards.
    if (auto* net = Host().network.get()) {
        FShares = net->sambaShares().value_or(std::vector<platform::SambaShare> {});
        FConnections = net->networkMounts();
    }
    FDA = true;
}

// ---------------------------------------------------------------------------
// TTorvik_Network

TTorvik_Network::TTorvik_Network(TTorvik_Component* owner, platform::Host* host)
    : TTorvik_Component(owner, host),
      FWinsock(std::make_unique<TTorvik_Winsock>(this)),
      FTCPIP(std::make_unique<TTorvik_TCPIP>(this)),
      FNetResources(std::make_unique<TTorvik_NetResources>(this))
{
}

TTorvik_Network::~TTorvik_Network() = default;

void TTorvik_Network::Clear()
{
    // The three sub-components keep their data here; each one clears itself at the start of its
    // own refresh.
    FVirtAdapter.clear();
    FPhysAdapter.clear();
    FIPAddress.clear();
    FMACAddress.clear();
    FCli.clear();
    FServ.clear();
    FProto.clear();
    FDA = false;
}

void TTorvik_Network::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();

    // The device list: the aggregate's, refreshed before this area, else one
    // of our own.
    std::unique_ptr<TTorvik_Devices> own;
    // The owner's list is used when the owner is a TTorvik_SystemInfo whose devices have been
    // gathered, which saves a second device scan.
    const TTorvik_Devices* devices = nullptr;
    if (const auto* si = dynamic_cast<const TTorvik_SystemInfo*>(Owner()); si && si->Devices().DataAvailable())
        devices = &si->Devices();
    if (!devices && Host().devices) {
        // The private list must live until the end of this method, because the list pointer below
        // refers into it.
        own = std::make_unique<TTorvik_Devices>(this);
        own->RefreshData(kAllScanObjects);
        devices = own.get();
    }
    const TDeviceList* list = devices ? &devices->Devices() : nullptr;

    // 1. An interface whose device-list entry has a location is physical; the
    // rest (bridges, tunnels, veth pairs, loopback) are virtual. Without an
    // entry, a device behind the interface decides.
    const auto interfaces = Host().network ? Host().network->interfaces() : std::nullopt;
    for (const auto& n : interfaces.value_or(std::vector<platform::NetInterface> {})) {
        // Loopback is sorted here too, although the TCP/IP adapters omit it. A device entry with a
        // blank location makes the interface virtual even if deviceSysPath is set, as the path is
        // consulted just when no entry exists.
        const TDevice* d = list ? FindInterfaceDevice(*list, n.kernelPath) : nullptr;
        const bool physical = d ? !Trim(d->Location).empty() : !n.deviceSysPath.empty();
        (physical ? FPhysAdapter : FVirtAdapter).push_back(AdapterDescription(n, list));
    }

    // 2. Sub-components.
    FNetResources->RefreshData(kAllScanObjects);
    FWinsock->RefreshData(kAllScanObjects);
    // The pointer is lent for one refresh and withdrawn right after it, since a private list is
    // destroyed when this method returns and FTCPIP would be left pointing at freed memory.
    FTCPIP->SetDeviceList(list);
    FTCPIP->RefreshData(kAllScanObjects);
    FTCPIP->SetDeviceList(nullptr);

    // 4. The host name's addresses.
    if (Host().os)
        FIPAddress = Host().os->hostAddressesV4();

    // 5. Protocols: the address families in use.
    bool v4 = false, v6 = false;
    // This needs the FTCPIP refresh above. One adapter with an address of a family is enough to
    // list that protocol, and loopback addresses do not count.
    for (const auto& a : FTCPIP->Adapters()) {
        v4 = v4 || a.IPv4Enabled;
        v6 = v6 || a.IPv6Enabled;
    }
    if (v4)
        FProto.push_back("Internet Protocol Version 4 (TCP/IPv4)");
    if (v6)
        FProto.push_back("Internet Protocol Version 6 (TCP/IPv6)");

    // 6. MAC addresses of the operational adapters.
    for (const auto& a : FTCPIP->Adapters())
        if (a.OperStatus == 5)
            FMACAddress.push_back(a.Address);

    FDA = true;
}
