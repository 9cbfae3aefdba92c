#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An IPv4 (first 4 bytes used) or IPv6 address in network byte order.
struct IpAddress {
    int family = 4;  // 4 or 6
    std::array<uint8_t, 16> bytes {};
    bool operator==(const IpAddress&) const = default;
};

// One network interface as the kernel lists it.
struct NetInterface {
    std::string name;      // "enp3s0"
    uint32_t index = 0;    // interface index
    uint32_t hardwareType = 0;  // ARPHRD_* code (1 Ethernet, also for Wi-Fi; 772 loopback)
    std::vector<uint8_t> hardwareAddress;
    std::optional<int64_t> speedMbps;  // nothing when the kernel could not tell (link down)
    uint32_t mtu = 0;
    std::string operState;  // "up", "down", "dormant", "lowerlayerdown", "unknown", ...
    uint32_t flags = 0;     // IFF_* bits
    bool wireless = false;
    std::string alias;      // ifalias, set by the administrator
    std::string kind;       // DEVTYPE of the interface ("bridge", "wlan", "vlan"), may be empty
    // The interface's own device path as the device list names it ("/devices/.../net/enp3s0").
    std::string kernelPath;
    // The device behind a physical interface; empty for a virtual one.
    std::string deviceSysPath;   // "/sys/devices/pci0000:00/0000:00:1f.6"
    std::string deviceBus;       // "pci", "usb", "platform", ...
    std::string driver;          // "e1000e"
    std::string deviceDescription;  // vendor and product names of the device, when known
};

struct NetAddress {
    uint32_t interfaceIndex = 0;
    IpAddress address;
    uint8_t prefixLength = 0;
};

// One route of the main table.
struct NetRoute {
    IpAddress destination;
    uint8_t prefixLength = 0;
    std::optional<IpAddress> gateway;
    uint32_t metric = 0;
    std::string interfaceName;
};

struct DnsServer {
    uint32_t interfaceIndex = 0;  // 0: not tied to an interface
    IpAddress address;
};

struct DnsConfig {
    std::string source;  // "resolved", "resolv.conf", or empty when nothing was found
    std::vector<DnsServer> servers;
    std::vector<std::string> searchDomains;
    // Per interface, the search domains resolved knows of.
    std::map<uint32_t, std::vector<std::string>> linkDomains;
};

// What the DHCP client of an interface was given.
struct DhcpLease {
    std::string interfaceName;
    std::string source;  // "NetworkManager", "networkd", "dhclient"
    std::optional<IpAddress> server4;
    std::optional<IpAddress> server6;
    std::string domain;
};

// One TCP socket of /proc/net/tcp or tcp6.
struct TcpConnection {
    IpAddress local, remote;
    uint16_t localPort = 0, remotePort = 0;
    uint8_t state = 0;  // the kernel's TCP state (1 ESTABLISHED .. 10 LISTEN, 11 CLOSING, 12 NEW_SYN_RECV)
    uint32_t uid = 0;
    uint64_t inode = 0;
};

struct TcpTable {
    bool ok = false;  // at least one of the tables could be read
    std::vector<TcpConnection> v4, v6;
};

struct SocketOwner {
    uint32_t pid = 0;
    std::string name;  // the process's command name
};

struct ComputerNames {
    std::string hostName;       // the kernel's node name
    std::string canonicalName;  // what the resolver gives for it, empty when unknown
    std::string netbiosName;    // the Samba NetBIOS name, empty without Samba
};

// The desktop session's network state.
struct ConnectivityFacts {
    bool known = false;      // NetworkManager answered
    uint32_t state = 0;      // NMState (70 = connected globally)
    uint32_t connectivity = 0;  // NMConnectivityState (1 none, 2 portal, 3 limited, 4 full)
};

struct ProxySettings {
    std::vector<std::pair<std::string, std::string>> environment;  // http_proxy, https_proxy, ... as set
    std::string desktop;  // which desktop's settings were found ("KDE"), empty for none
    std::vector<std::pair<std::string, std::string>> desktopValues;
};

struct SambaShare {
    std::string name, path, comment;
};

struct NetworkMount {
    std::string mountPoint, source, fsType;
};

// Raw values of the network adapters and the TCP/IP configuration.
class NetworkSource {
public:
    virtual ~NetworkSource() = default;
    // Nothing when the system lists no interfaces at all.
    virtual std::optional<std::vector<NetInterface>> interfaces() = 0;
    virtual std::vector<NetAddress> addresses() = 0;
    virtual std::vector<NetRoute> routes() = 0;
    virtual DnsConfig dns() = 0;
    virtual std::vector<DhcpLease> dhcpLeases() = 0;
    virtual ComputerNames computerNames() = 0;
    // IPv4 forwarding between interfaces is on; nothing when unknown.
    virtual std::optional<bool> ipForwarding() { return std::nullopt; }

    // ---- read while the Network page is built
    virtual TcpTable tcpConnections() = 0;
    // The processes that own the given sockets, by socket inode: one pass
    // over the processes that ends once each of them is found (the first
    // process by id when a socket is shared). Sockets of processes the user
    // may not inspect are absent, as is inode 0 (a socket in TIME_WAIT).
    virtual std::map<uint64_t, SocketOwner> socketOwners(const std::vector<uint64_t>& inodes) = 0;
    virtual ConnectivityFacts connectivity() = 0;
    virtual ProxySettings proxySettings() = 0;
    virtual std::optional<std::vector<SambaShare>> sambaShares() = 0;
    virtual std::vector<NetworkMount> networkMounts() = 0;
};

}  // namespace platform
