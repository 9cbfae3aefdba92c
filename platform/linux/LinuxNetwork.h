#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetworkSource.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/SharedLookup.h"

namespace platform::linuxhost {

class LinuxNetwork final : public NetworkSource {
public:
    explicit LinuxNetwork(Context ctx) : ctx_(ctx) {}
    std::optional<std::vector<NetInterface>> interfaces() override;
    std::vector<NetAddress> addresses() override;
    std::vector<NetRoute> routes() override;
    DnsConfig dns() override;
    std::vector<DhcpLease> dhcpLeases() override;
    ComputerNames computerNames() override;
    std::optional<bool> ipForwarding() override;
    TcpTable tcpConnections() override;
    std::map<uint64_t, SocketOwner> socketOwners(const std::vector<uint64_t>& inodes) override;
    ConnectivityFacts connectivity() override;
    ProxySettings proxySettings() override;
    std::optional<std::vector<SambaShare>> sambaShares() override;
    std::vector<NetworkMount> networkMounts() override;

private:
    Context ctx_;
    RawValues addresses_ {ctx_, "net_addresses.txt"};
    RawValues names_ {ctx_, "hostnames.txt"};
    RawValues resolved_ {ctx_, "resolved.txt"};
    RawValues manager_ {ctx_, "networkmanager.txt"};
    RawValues proxy_ {ctx_, "proxy.txt"};
    SharedLookup<std::string> canonicalName_;
};

// ---- parsers of the kernel's and the services' texts (also fuzzed)

std::vector<NetRoute> parseProcNetRoute(const std::string& text);
std::vector<NetRoute> parseProcNetIpv6Route(const std::string& text);
// /proc/net/tcp (family 4) or tcp6 (family 6); malformed lines are skipped.
std::vector<TcpConnection> parseProcNetTcp(const std::string& text, int family);
// The same table from the kernel's socket dump (sock_diag); nothing when the
// kernel has none for the family. Family 0: both families from one walk.
std::optional<std::vector<TcpConnection>> dumpTcpSockets(int family);
// "nameserver" (at most the first three, as the C library uses), "search" and
// "domain" lines; the last of search and domain wins, as in the C library.
DnsConfig parseResolvConf(const std::string& text);
// Shares of a Samba configuration: every section but [global] that is not
// marked unavailable, with its path and comment; include files are not followed.
std::vector<SambaShare> parseSambaShares(const std::string& text);
// Network file systems (NFS, CIFS/SMB, SSHFS and other FUSE network mounts)
// of a mountinfo text, with its octal escapes undone.
std::vector<NetworkMount> parseNetworkMounts(const std::string& mountinfo);
// The lease of one interface from systemd-networkd's (or NetworkManager's
// internal client's) lease file.
DhcpLease parseNetworkdLease(const std::string& text);
// The newest lease of each interface in a dhclient lease file.
std::vector<DhcpLease> parseDhclientLeases(const std::string& text);
// The inode of a "socket:[12345]" link target.
std::optional<uint64_t> socketInode(std::string_view linkTarget);
// The owners of `inodes` among the processes of a /proc folder on this system
// (the live one or a recorded tree's), over `threads` threads (0: a few, as
// the processors allow). A socket shared by several processes goes to the
// lowest process id, whatever the number of threads.
std::map<uint64_t, SocketOwner> socketOwnersUnder(const std::string& procFolder, const std::vector<uint64_t>& inodes,
                                                  unsigned threads = 0);
// The proxy settings of KDE's kioslaverc.
std::vector<std::pair<std::string, std::string>> parseKdeProxySettings(const std::string& text);
// The proxy settings of GNOME's settings database (~/.config/dconf/user):
// "mode" first, then those set of autoconfig-url, http, https, ftp and
// socks (host:port) and ignore-hosts; nothing without any proxy key.
std::vector<std::pair<std::string, std::string>> parseGnomeProxySettings(const std::string& database);
std::optional<IpAddress> parseIpAddress(const std::string& text);
std::string formatIpAddress(const IpAddress& a);

}  // namespace platform::linuxhost
