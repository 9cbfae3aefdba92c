// The Network page: the computer's names, the adapter that carries the
// default route, Wi-Fi, the Internet connection and proxy settings, sharing
// and discovery services, shares and network mounts, and the TCP connections.

#include <QLocale>
#include <fmt/printf.h>

#include <algorithm>
#include <exception>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/network/Zel_Network.h"
#include "engine/network/Zel_WIFI.h"

#include "app/pages/uPageNetwork.h"

namespace {

// Builds the Network page section by section and holds the tables that turn numeric codes into
// names. BuildNetworkPage reads the host's network source, which may be null and is then replaced
// by default values, along with the engine's TCP/IP and Wi-Fi components and the service manager.
// State names stay in English until a row or title is made from them, which lets the TCP section
// build a report key that does not depend on the page's language. TCP states take two steps: the
// kernel's number is first mapped to the connection table's code, and that code is then named.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A printf-style number with the user's decimal separator, as Format gives it.
QString LocalFormat(const std::string& pattern, double value)
{
    // The number is formatted with a point first and the point then swapped, so 2.437 reads
    // "2,437" where the comma is the decimal separator. The swap covers the whole text, so a
    // pattern should hold no other full stop.
    return Q(fmt::sprintf(pattern, value)).replace('.', QLocale().decimalPoint());
}

// Returns the entry trimmed. An empty result means that the list was empty or wholly blank, which
// BuildNetworkPage takes as "add no row".
std::string FirstNonBlank(const std::vector<std::string>& list)
{
    for (const auto& s : list)
        if (!Trim(s).empty())
            return Trim(s);
    return {};
}

QString SignalText(uint32_t quality) { return Q(fmt::sprintf("%d%%", static_cast<long long>(quality))); }

// Shared by the connected network's group and the list of networks, so both describe security with
// the same rows.
void AddWiFiSecurityRows(TfrmMain& f, const TWiFiNetwork& n)
{
    f.AddRow(TranslateQ("Security"), n.SecurityEnabled ? TranslateQ("Enabled") : TranslateQ("Open"));
    f.AddRow(TranslateQ("Auth"), Q(WiFiAuthText(n.AuthAlgorithm)));
    f.AddRow(TranslateQ("Cipher"), Q(WiFiCipherText(n.CipherAlgorithm)));
}

QString BracketedEndpoint(const platform::IpAddress& a, uint16_t port)
{
    const std::string text = IPToText(a);
    return Q(a.family == 6 ? fmt::sprintf("[%s]:%d", text, static_cast<int>(port))
                           : fmt::sprintf("%s:%d", text, static_cast<int>(port)));
}

}  // namespace

// The enum value is used directly as the index, so the names must stay in the enum's order, with
// atOther as 0. A new type needs its name here and a new upper bound in the check.
const char* AdapterTypeName(TAdapterType t)
{
    static const char* const kNames[] = {"Other",  "Ethernet",      "Token Ring",     "FDDI",     "PPP",
                                         "Loopback", "ATM",         "Wi-Fi (802.11)", "Tunnel",   "IEEE 1394",
                                         "IEEE 802.16", "WWAN (PP)", "WWAN (PP2)"};
    if (t >= atOther && t <= atWWANPP2)
        return kNames[t];
    return nullptr;
}

// The argument is unsigned, so the upper bound is the one check needed: 5 gives "Operational", 6
// gives null. The page then shows the bare number.
const char* OperStatusName(uint32_t status)
{
    static const char* const kNames[] = {N_("Non-operational"), N_("Unreachable"), N_("Disconnected"),
                                         N_("Connecting"),      N_("Connected"),   N_("Operational")};
    return status < std::size(kNames) ? kNames[status] : nullptr;
}

// The offset of 1000 keeps an unknown kernel state from being taken for one of the table's codes 1
// to 12. Kernel state 13 becomes 1013, and TcpStateName takes the 1000 off again and shows "13".
uint32_t TcpStateCode(uint8_t kernelState)
{
    // The kernel's numbering → the connection table's (1 CLOSED .. 12 DELETE-TCB).
    switch (kernelState) {
    case 1: return 5;    // ESTABLISHED
    case 2: return 3;    // SYN_SENT
    case 3: return 4;    // SYN_RECV
    case 4: return 6;    // FIN_WAIT1
    case 5: return 7;    // FIN_WAIT2
    case 6: return 11;   // TIME_WAIT
    case 7: return 1;    // CLOSE
    case 8: return 8;    // CLOSE_WAIT
    case 9: return 10;   // LAST_ACK
    case 10: return 2;   // LISTEN
    case 11: return 9;   // CLOSING
    // Kernel states 3 and 12 both end up as code 4, so the mapping cannot be reversed. No kernel
    // state yields code 12, DELETE-TCB.
    case 12: return 4;   // NEW_SYN_RECV: a request not yet answered
    default: return 1000u + kernelState;
    }
}

namespace {

// The state's English name; nothing for a code outside the table.
const char* TcpStateSource(uint32_t code)
{
    static const char* const kNames[] = {N_("CLOSED"),      N_("LISTEN"),     N_("SYN-SENT"),  N_("SYN-RECEIVED"),
                                         N_("ESTABLISHED"), N_("FIN-WAIT-1"), N_("FIN-WAIT-2"), N_("CLOSE-WAIT"),
                                         N_("CLOSING"),     N_("LAST-ACK"),   N_("TIME-WAIT"), N_("DELETE-TCB")};
    // Codes start at 1 and the array at 0: code 5 reads kNames[4], "ESTABLISHED". Code 0 must be
    // refused, since the subtraction would wrap round.
    return code >= 1 && code <= 12 ? kNames[code - 1] : nullptr;
}

}  // namespace

QString TcpStateName(uint32_t code)
{
    if (const char* name = TcpStateSource(code))
        return TranslateQ(name);
    return QString::number(code >= 1000 ? code - 1000 : code);
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the rows on the page. Unit must equal the name that the
// service manager reports, because the page matches the two by plain comparison.
const std::vector<TDiscoveryService>& DiscoveryServices()
{
    static const std::vector<TDiscoveryService> kServices = {
        {"Zeroconf discovery (avahi-daemon)", "avahi-daemon.service"},
        {"Web Services discovery (wsdd)", "wsdd.service"},
        {"Printer discovery (cups-browsed)", "cups-browsed.service"},
        {"NetBIOS name server (nmbd)", "nmbd.service"},
        {"Samba file server (smbd)", "smbd.service"},
        {"NFS server (nfs-server)", "nfs-server.service"},
    };
    return kServices;
}

const char* UnitStateName(const platform::UnitState& u)
{
    // The load state has to be tested first: systemd reports a unit it cannot find as inactive,
    // which would otherwise fall through to "Stopped".
    if (u.loadState == "not-found" || u.loadState.empty())
        return N_("Not installed");
    // A one-shot systemd unit can stay "active" with the sub-state "exited" after its process has
    // ended, so it counts as stopped here.
    if (u.activeState == "active")
        return u.subState == "exited" ? N_("Stopped") : N_("Running");
    if (u.activeState == "activating")
        return N_("Start pending");
    if (u.activeState == "deactivating")
        return N_("Stop pending");
    if (u.activeState == "reloading")
        return N_("Continue pending");
    if (u.activeState == "failed")
        return N_("Failed");
    return N_("Stopped");
}

// The rows hold pointers into the table, not copies. The table must outlive them, and its v4 and
// v6 lists must not be changed while the rows are in use.
std::vector<TTcpRow> SortedTcpRows(const platform::TcpTable& table)
{
    std::vector<TTcpRow> rows;
    // Each family is sorted on its own and then appended, which keeps IPv6 rows from mixing with
    // IPv4 ones.
    for (const auto* part : {&table.v4, &table.v6}) {
        std::vector<const platform::TcpConnection*> sorted;
        for (const auto& c : *part)
            sorted.push_back(&c);
        // The sorted table: by local address and port, then the remote side.
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            // Each field is compared only when the ones before it are equal. Connections to one
            // local port therefore stand together, ordered among themselves by their remote side.
            if (a->local.bytes != b->local.bytes)
                return a->local.bytes < b->local.bytes;
            if (a->localPort != b->localPort)
                return a->localPort < b->localPort;
            if (a->remote.bytes != b->remote.bytes)
                return a->remote.bytes < b->remote.bytes;
            return a->remotePort < b->remotePort;
        });
        for (const auto* c : sorted)
            rows.push_back({c});
    }
    return rows;
}

// Rows are added without naming their group, so they belong to the AddGroup call before them and
// the two must be moved together. Sections pass true as AddGroup's second argument, the groups
// beneath them false. The pk values passed to AddRow and AddGroup tell which kind of personal data
// a text holds, so a new row with a name or address needs one too.
void TfrmMain::BuildNetworkPage()
{
    platform::Host& host = SI->Host();
    platform::NetworkSource* net = host.network.get();

    // 1. Computer name.
    AddGroup(TranslateQ("Computer Name"), true);
    {
        const platform::ComputerNames names = net ? net->computerNames() : platform::ComputerNames {};
        const std::string netbios = names.netbiosName;
        // Without a dot, find returns npos and substr keeps the whole name. "pc.example.org" gives
        // "pc".
        const std::string dnsHost = names.hostName.substr(0, names.hostName.find('.'));
        std::string fqdn = names.canonicalName;
        // A host name that contains a dot stands in for a missing canonical name. The domain is
        // then what follows the first dot: "pc.example.org" gives "example.org".
        if (fqdn.empty() && names.hostName.find('.') != std::string::npos)
            fqdn = names.hostName;
        const auto dot = fqdn.find('.');
        const std::string domain = dot == std::string::npos ? std::string() : fqdn.substr(dot + 1);
        if (!netbios.empty())
            AddRow("NetBIOS", Q(netbios), platform::pkHostName);
        // A name already shown is not repeated. The comparison is case-sensitive, so "PC" as the
        // NetBIOS name and "pc" as the host name get a row each.
        if (!dnsHost.empty() && dnsHost != netbios)
            AddRow(TranslateQ("DNS Hostname"), Q(dnsHost), platform::pkHostName);
        if (!domain.empty())
            AddRow(TranslateQ("DNS Domain"), Q(domain), platform::pkDomainName);
        if (!fqdn.empty() && fqdn != dnsHost && fqdn != netbios)
            AddRow("FQDN", Q(fqdn), platform::pkHostName);
        AddStatusIfEmpty(TranslateQ("Unknown"));  // a recording without the names
    }

    // 2. Connected through.
    AddGroup(TranslateQ("Connected through"), true);
    {
        const TTorvik_TCPIP& tcpip = SI->Network().TCPIP();
        // A negative index means that no adapter matches the best interface. The first adapter is
        // then shown instead, and the status text appears only when there is none.
        int a = tcpip.FindAdapter(tcpip.BestInterfaceIdx());
        if (a < 0 && tcpip.GetAdapterCount() > 0)
            a = 0;
        if (a < 0) {
            AddRow(TranslateQ("Status"), TranslateQ("No adapters detected"));
        } else {
            const TAdapter ad = tcpip.GetAdapter(a);
            AddRow(TranslateQ("Adapter"), Q(ad.Name));
            if (!Trim(ad.Alias).empty())
                AddRow("Alias", Q(ad.Alias));
            const char* type = AdapterTypeName(ad.Typ);
            AddRow(TranslateQ("Adapter Type"), !type ? TranslateQ("Unknown")
                                               : ad.Typ == atOther ? TranslateQ(type)
                                                                   : QString(type));
            if (!Trim(ad.Address).empty())
                AddRow("MAC", Q(ad.Address), platform::pkMacAddress);
            // Shows just the first non-blank entry, so an adapter with several addresses or DNS
            // servers is represented by one. Captions are passed in English and translated here.
            const auto optional = [this](const char* caption, const std::vector<std::string>& list,
                                         platform::TPersonalKind kind = platform::pkNone) {
                if (const std::string v = FirstNonBlank(list); !v.empty())
                    AddRow(TranslateQ(caption), Q(v), kind);
            };
            optional("IP Address", ad.IPAddress, platform::pkIpAddress);
            optional("Subnet mask", ad.IPAddressMask);
            optional("Gateway server", ad.Gateway_IPAddress, platform::pkIpAddress);
            optional("Preferred DNS server", ad.DNSServers, platform::pkIpAddress);
            AddRow("DHCP", ad.EnableDHCP ? TranslateQ("Enabled") : TranslateQ("Disabled"));
            if (ad.EnableDHCP)
                optional("DHCP server", ad.DHCP_IPAddress, platform::pkIpAddress);
            // A speed of 0 gets no row. The value is in bits per second: 100000000 becomes 100.0
            // Mbps, with the user's separators.
            if (ad.MaxSpeed != 0)
                AddRow(TranslateQ("Link speed"),
                       QLocale().toString(ad.MaxSpeed / 1000000.0, 'f', 1) + TranslateQ(" Mbps"));
            AddRow("MTU", QString::number(ad.MTU));
            const char* status = OperStatusName(ad.OperStatus);
            AddRow(TranslateQ("Status"), status ? TranslateQ(status) : QString::number(ad.OperStatus));
        }
    }

    // 3. Wi-Fi, from a private component.
    {
        TTorvik_WiFi wifi(SI.get(), &host);
        bool ok = true;
        // The failure path opens its own "Wi-Fi" group, and the normal path opens one only after
        // the refresh has succeeded, so the group appears once either way. The ok flag then keeps
        // the getters from being called on data that was not refreshed.
        try {
            wifi.RefreshData(kAllScanObjects);
        } catch (const std::exception& e) {
            ok = false;
            AddGroup("Wi-Fi", true);
            AddRow(TranslateQ("Status"), TranslateQ("Wi-Fi information not available: ") + Q(e.what()));
        }
        if (ok) {
            AddGroup("Wi-Fi", true);
            const int c = wifi.GetConnectedNetwork();
            if (c >= 0) {
                const TWiFiNetwork n = wifi.GetRecord(c);
                AddRow(TranslateQ("Connected SSID"), Q(n.SSID.empty() ? n.Profile : n.SSID), platform::pkSsid);
                AddRow(TranslateQ("Interface"), Q(n.Intf.Name));
                AddRow(TranslateQ("Signal"), SignalText(n.SignalQuality));
                AddWiFiSecurityRows(*this, n);
            } else {
                // With no connection, the interface name is taken from the first network found. If
                // there are no networks either, that row is left out.
                if (wifi.GetNetworkCount() > 0)
                    AddRow(TranslateQ("Interface"), Q(wifi.GetRecord(0).Intf.Name));
                AddRow(TranslateQ("Connected"), TranslateQ("No"));
            }
            AddRow(TranslateQ("Networks"), QString::number(wifi.GetNetworkCount()));

            AddGroup(TranslateQ("Wi-Fi Networks"), true);
            // At most 40 networks get a group, while the "Networks" row above still gives the full
            // count.
            const int shown = std::min(wifi.GetNetworkCount(), 40);
            for (int i = 0; i < shown; ++i) {
                const TWiFiNetwork n = wifi.GetRecord(i);
                // The title falls back from the SSID to the profile name and then to "(hidden)".
                // That last text identifies nobody, so it alone is marked pkNone.
                AddGroup(!n.SSID.empty() ? Q(n.SSID) : !n.Profile.empty() ? Q(n.Profile) : QString("(hidden)"), false,
                         !n.SSID.empty() || !n.Profile.empty() ? platform::pkSsid : platform::pkNone);
                AddRow(TranslateQ("Signal"), SignalText(n.SignalQuality));
                AddWiFiSecurityRows(*this, n);
                AddRow("BSS", Q(WiFiBSSTypeText(n.BSSType)));
                AddRow("PHY", Q(WiFiPHYText(n.PHYType)));
                AddRow("MAC", Q(n.MACAddress), platform::pkBssid);
                AddRow("RSSI", Q(fmt::sprintf(Translate("%d dBm"), static_cast<int>(n.RSSI))));
                // ChannelFreq is in kHz: 2437000 / 1000000.0 gives "2.437 GHz".
                AddRow(TranslateQ("Frequency"), LocalFormat(Translate("%1.3f GHz"), n.ChannelFreq / 1000000.0));
                AddRow(TranslateQ("Channel"), QString::number(WiFiChannel(n.ChannelFreq)));
                AddRow(TranslateQ("Max Speed"),
                       Q(fmt::sprintf(Translate("%d Mbps"), static_cast<long long>(n.MaxSpeed))));
                if (n.Connected)
                    AddRow(TranslateQ("State"), TranslateQ("Connected"));
            }
            if (wifi.GetNetworkCount() == 0)
                AddRow(TranslateQ("Status"), TranslateQ("No Wi-Fi networks detected"));
        }
    }

    // 4. The Internet connection as the network manager judges it.
    AddGroup(TranslateQ("Internet Connection"), true);
    {
        const platform::ConnectivityFacts c = net ? net->connectivity() : platform::ConnectivityFacts {};
        // An unknown state is kept apart from "No", so a missing source does not look like a lost
        // connection.
        if (!c.known) {
            AddRow(TranslateQ("Connected"), TranslateQ("Unknown"));
        } else {
            // Only full connectivity, code 4, counts as connected. Behind a login portal, code 2,
            // this row says "No" and the next one tells why.
            AddRow(TranslateQ("Connected"), c.connectivity == 4 ? TranslateQ("Yes") : TranslateQ("No"));
            AddRow(TranslateQ("Connectivity"), TranslateQ(ConnectivityName(c.connectivity)));
        }
    }

    // 5. Proxy settings: the environment's, then the desktop's.
    AddGroup(TranslateQ("Proxy Settings"), true);
    {
        const platform::ProxySettings p = net ? net->proxySettings() : platform::ProxySettings {};
        AddRow(TranslateQ("Proxy"), ProxyEnabled(p) ? TranslateQ("Enabled") : TranslateQ("Disabled"));
        for (const auto& [name, value] : p.environment)
            AddRow(Q(name), Q(value));
        if (!p.desktop.empty()) {
            AddRow(TranslateQ("Desktop"), Q(p.desktop));
            for (const auto& [name, value] : p.desktopValues)
                if (name == "Proxy Config Script" || name == "autoconfig-url") {
                    if (!Trim(value).empty())
                        AddRow(TranslateQ("AutoConfig URL"), Q(value));
                } else {
                    AddRow(Q(name), Q(value));
                }
        }
    }

    // 6. Sharing and discovery services.
    AddGroup(TranslateQ("Sharing and Discovery"), true);
    {
        std::vector<std::string> units;
        for (const auto& s : DiscoveryServices())
            units.push_back(s.Unit);
        // The units are asked for in a single call. No answer leaves each row at "Unknown", while
        // an answer that lacks a unit makes that unit "Not installed".
        const auto states = host.services ? host.services->unitStates(units) : std::nullopt;
        for (const auto& s : DiscoveryServices()) {
            QString value = TranslateQ("Unknown");
            if (states) {
                value = TranslateQ("Not installed");
                for (const auto& u : *states)
                    if (u.name == s.Unit)
                        value = TranslateQ(UnitStateName(u));
            }
            AddRow(TranslateQ(s.Caption), value);
        }
    }

    // 7. Shares of the local file server and mounted network file systems.
    {
        std::vector<platform::SambaShare> shares;
        // value_or returns the vector by value, and the loop keeps that temporary alive. Looping
        // over a reference into the temporary optional instead would leave it dangling.
        if (net)
            for (const auto& s : net->sambaShares().value_or(std::vector<platform::SambaShare> {}))
                if (!s.name.empty() && s.name.back() != '$')
                    shares.push_back(s);
        const auto mounts = net ? net->networkMounts() : std::vector<platform::NetworkMount> {};
        // With neither shares nor mounts the whole section is omitted, without a status row.
        if (!shares.empty() || !mounts.empty()) {
            AddGroup(TranslateQ("Network Shares"), true);
            if (!shares.empty()) {
                AddGroup(TranslateQ("Local Shares"), false);
                for (const auto& s : shares) {
                    AddGroup(Q(s.name), false);
                    if (!s.path.empty())
                        AddRow(TranslateQ("Path"), Q(s.path));
                    if (!s.comment.empty())
                        AddRow(TranslateQ("Remark"), Q(s.comment));
                }
            }
            if (!mounts.empty()) {
                AddGroup(TranslateQ("Network Mounts"), false);
                for (const auto& m : mounts) {
                    AddGroup(Q(m.mountPoint), false);
                    AddRow(TranslateQ("Remote"), Q(m.source));
                    AddRow(TranslateQ("Type"), Q(m.fsType));
                }
            }
        }
    }

    // 8. TCP connections with their processes: one pass over the processes
    // for the whole table.
    AddGroup(TranslateQ("Processes connections"), true);
    {
        const platform::TcpTable table = net ? net->tcpConnections() : platform::TcpTable {};
        if (!table.ok) {
            AddRow(TranslateQ("Status"), TranslateQ("No TCP table"));
        } else {
            // The rows point into table, so both have to stay in this block. This branch also
            // needs a non-null net: a null source yields a default TcpTable, whose ok must be
            // false to keep control out of here.
            const auto rows = SortedTcpRows(table);
            AddRow(TranslateQ("Entries"), QString::number(rows.size()));
            // "Entries" counts the whole table; the limit applies to the groups and to the owner
            // search. With 350 connections, 350 is shown and 200 groups follow.
            const std::size_t shown = std::min<std::size_t>(rows.size(), kMaxTcpGroups);
            // Only the shown rows' owners are looked for: the pass ends once
            // they are all found.
            std::vector<uint64_t> inodes;
            inodes.reserve(shown);
            for (std::size_t i = 0; i < shown; ++i)
                inodes.push_back(rows[i].Connection->inode);
            const auto owners = net->socketOwners(inodes);
            for (std::size_t i = 0; i < shown; ++i) {
                const platform::TcpConnection& c = *rows[i].Connection;
                const auto owner = owners.find(c.inode);
                // No process holds a socket in TIME_WAIT (inode 0); other
                // users' processes are closed to an ordinary user. Neither
                // is shown as a process id 0, which no Linux process has.
                const char* nobody = c.inode == 0 ? N_("No process") : N_("Process not visible");
                // A found owner reads like "sshd (812)". The end test guards the use of
                // owner->second and must be kept in front of it.
                const QString who = owner != owners.end()
                                        ? Q(fmt::sprintf("%s (%d)", owner->second.name,
                                                         static_cast<long long>(owner->second.pid)))
                                        : TranslateQ(nobody);
                const uint32_t state = TcpStateCode(c.state);
                AddGroup(who + " - " + TcpStateName(state), false);
                // Both halves may be translated: the report key is built from
                // their English texts rather than found from the title.
                const char* stateSource = TcpStateSource(state);
                // This must follow the AddGroup call, whose texts it changes. A socket with inode
                // 0 in kernel state 6 maps to code 11 and gets the key "No process - TIME-WAIT" in
                // any language.
                CurrentTexts()->Key = (owner != owners.end() ? who : QString(nobody)) + " - " +
                                      (stateSource ? QString(stateSource) : TcpStateName(state));
                AddRow(TranslateQ("Local"), BracketedEndpoint(c.local, c.localPort), platform::pkIpAddress);
                AddRow(TranslateQ("Remote"), BracketedEndpoint(c.remote, c.remotePort), platform::pkIpAddress);
            }
        }
    }
}

// Unlike OperStatusName this never returns null, so the page can pass the result straight to the
// translation. Code 0 and unlisted codes become "Unknown".
const char* ConnectivityName(uint32_t connectivity)
{
    switch (connectivity) {
    case 1: return N_("None");
    case 2: return N_("Behind a login portal");
    case 3: return N_("Limited");
    case 4: return N_("Full");
    default: return N_("Unknown");
    }
}

bool ProxyEnabled(const platform::ProxySettings& p)
{
    // One non-blank variable is enough, whatever the desktop says. no_proxy merely lists
    // exceptions, so on its own it does not count as a proxy.
    for (const auto& [name, value] : p.environment)
        if (!SameText(name, "no_proxy") && !Trim(value).empty())
            return true;
    // The first entry named "ProxyType" or "mode" decides and ends the search. A mode of "manual"
    // gives true; "none" or a blank value gives false.
    for (const auto& [name, value] : p.desktopValues)
        if (name == "ProxyType")
            return Trim(value) != "0" && !Trim(value).empty();
        else if (name == "mode")  // GNOME's: none, manual or auto
            return Trim(value) != "none" && !Trim(value).empty();
    return false;
}
