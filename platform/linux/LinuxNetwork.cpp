// Adapters, addresses, routes, name servers, DHCP facts and TCP sockets: from
// /sys/class/net, the C library's interface list, /proc/net and the network
// services on the system bus.

#include "platform/linux/LinuxNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/RawText.h"
#include "platform/Secrets.h"
#include "platform/TextNumbers.h"
#include "platform/linux/DBusClient.h"
#include "platform/linux/LinuxOs.h"
#include "platform/linux/RootFs.h"

namespace platform::linuxhost {

namespace {

// Size limit for reads of short system files: resolv.conf, networkd leases, udev records and KDE's
// proxy file.
constexpr std::size_t kSmallFile = 64 * 1024;
// Also bounds the lists that grow with configuration instead of traffic: Samba shares, network
// mounts and DHCP leases, including the counts taken from a recording.
constexpr std::size_t kMaxInterfaces = 4096;
constexpr std::size_t kMaxEntries = 1u << 20;  // TCP rows, routes: far beyond any real table
// The longest any question to a network service may take (the resolver's:
// kResolverDeadline).
constexpr uint64_t kServiceTimeoutUs = 500 * 1000;

// Serves both as the bus name and as the interface of the manager object; the device and DHCP
// interfaces are built by appending to it.
constexpr const char* kNM = "org.freedesktop.NetworkManager";
constexpr const char* kNMPath = "/org/freedesktop/NetworkManager";
constexpr const char* kResolved = "org.freedesktop.resolve1";
constexpr const char* kResolvedPath = "/org/freedesktop/resolve1";
constexpr const char* kResolvedManager = "org.freedesktop.resolve1.Manager";

// Copies the views into strings, so the result does not depend on the lifetime of the line.
// parseProcNetTcp() works on the views directly, because its input is far longer.
std::vector<std::string> fields(const std::string& line)
{
    const auto views = blankFields(line);
    return {views.begin(), views.end()};
}

// Keeps empty fields, unlike splitNonEmpty(): "12", tab, "34", tab gives three fields with the
// last one empty. socketOwners() relies on this for recorded processes without a name. An empty
// line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const auto tab = line.find('\t', pos);
        out.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
        if (tab == std::string::npos)
            return out;
        pos = tab + 1;
    }
}

// The kernel prints a network-order 32-bit word as a number of the host's
// order, so the bytes come back by storing the number as the host does.
void wordToBytes(uint32_t word, uint8_t* out) { std::memcpy(out, &word, 4); }

// 32 hex digits of /proc/net/tcp6: four such words.
bool hexWordsToAddress(std::string_view hex, IpAddress& a)
{
    // Eight digits are an IPv4 address. On a little-endian machine "0100007F" parses to
    // 0x0100007F, and storing that number puts the bytes 7F 00 00 01 in memory, which is
    // 127.0.0.1.
    if (hex.size() == 8) {
        uint64_t v;
        if (!parseHexNumber(hex, v, 8))
            return false;
        a.family = 4;
        wordToBytes(static_cast<uint32_t>(v), a.bytes.data());
        return true;
    }
    if (hex.size() != 32)
        return false;
    // The family is set before the digits are checked, so a false return can leave a half-filled
    // address behind. Callers have to drop the entry then.
    a.family = 6;
    // The four words keep their order and only the bytes within a word depend on the host. For ::1
    // the last word reads "01000000"; a little-endian machine stores it as 00 00 00 01, so the
    // final byte becomes 1.
    for (int i = 0; i < 4; ++i) {
        uint64_t v;
        if (!parseHexNumber(hex.substr(static_cast<std::size_t>(i) * 8, 8), v, 8))
            return false;
        wordToBytes(static_cast<uint32_t>(v), a.bytes.data() + i * 4);
    }
    return true;
}

// 32 hex digits of /proc/net/ipv6_route: the bytes in order.
bool hexBytesToAddress6(std::string_view hex, IpAddress& a)
{
    // No word swapping here, unlike hexWordsToAddress(): two digits make one byte, from left to
    // right. Feeding one table's text to the other's function would give a valid-looking but
    // scrambled address. A false return can leave the address half filled here too.
    if (hex.size() != 32)
        return false;
    a.family = 6;
    for (std::size_t i = 0; i < 16; ++i) {
        uint64_t v;
        if (!parseHexNumber(hex.substr(i * 2, 2), v, 2))
            return false;
        a.bytes[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// The first name of a list of domains (blank-separated as NetworkManager
// gives it, or dhclient's "a.example.","b.example."), without the DNS
// root's trailing dot.
std::string firstDomain(const std::string& list)
{
    // Quotes and commas count as separators along with blanks, so the text may still carry a
    // leading quote. With a.example.","b.example. the search stops at the first quote, and the
    // result is a.example once its final dot is gone.
    const auto start = list.find_first_not_of(" \t,\"");
    if (start == std::string::npos)
        return {};
    std::string d = list.substr(start, list.find_first_of(" \t,\"", start) - start);
    // A lone "." is kept as it stands, since dropping its dot would leave an empty name that reads
    // as "no domain".
    if (d.size() > 1 && d.back() == '.')
        d.pop_back();
    return d;
}

// Used on link targets, where the last part is the name wanted: "../../bus/usb" gives "usb". A
// path without a slash is returned whole.
std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives "/" both for a path without a slash and for an entry directly below the root, so the
// result is never empty as long as the path does not begin with two slashes.
std::string dirName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A missing file and an empty one both give an empty string, so callers can't tell them apart and
// treat both as "not stated".
std::string attribute(FileReader& files, const std::string& path)
{
    const auto text = files.read(path, 4096);
    return text ? trimBoth(firstLine(*text)) : std::string();
}

// Text that is not a plain decimal number counts as absent. Callers rely on that: interfaces()
// takes a missing ifindex as a sign that the entry is no interface, and puts 0 for a missing type
// or MTU.
std::optional<uint64_t> decimalAttribute(FileReader& files, const std::string& path)
{
    uint64_t v = 0;
    if (const auto text = files.read(path, 256); text && parseDecimalNumber(trimBoth(firstLine(*text)), v))
        return v;
    return std::nullopt;
}

// "aa:bb:cc" into its bytes; nothing for anything else.
std::vector<uint8_t> macBytes(const std::string& text)
{
    // One bad part discards the whole address instead of returning a shorter one. Empty text has
    // no parts and so also gives no bytes.
    std::vector<uint8_t> out;
    for (const auto& part : splitNonEmpty(text, ':')) {
        uint64_t v;
        if (!parseHexNumber(part, v, 2))
            return {};
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::string joinList(const std::vector<std::string>& items, char sep = ',')
{
    std::string out;
    for (const auto& s : items) {
        if (!out.empty())
            out += sep;
        out += s;
    }
    return out;
}

uint8_t prefixFromMask(const sockaddr* mask)
{
    if (!mask)
        return 0;
    const uint8_t* p = nullptr;
    std::size_t n = 0;
    if (mask->sa_family == AF_INET) {
        p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
        n = 4;
    } else if (mask->sa_family == AF_INET6) {
        p = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
        n = 16;
    }
    int bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        bits += std::popcount(p[i]);
    return static_cast<uint8_t>(bits);
}

// The resolver's canonical name of `host` (the lookup's first answer).
std::string canonicalNameOf(const std::string& host)
{
    // Leaving the family open accepts a host that has only IPv4 or only IPv6 addresses, and fixing
    // the socket type avoids one answer per type. AI_CANONNAME puts the name on the first entry.
    // The name is copied before the list is freed, as it lives in the list's memory. A failed
    // lookup gives an empty name.
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string name;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
        if (list && list->ai_canonname)
            name = list->ai_canonname;
        ::freeaddrinfo(list);
    }
    return name;
}

bool isStubResolver(const IpAddress& a)
{
    // resolved's local stubs 127.0.0.53 and 127.0.0.54
    return a.family == 4 && a.bytes[0] == 127 && a.bytes[1] == 0 && a.bytes[2] == 0 &&
           (a.bytes[3] == 53 || a.bytes[3] == 54);
}

std::string formatServers(const std::vector<DnsServer>& servers)
{
    std::vector<std::string> parts;
    for (const auto& s : servers)
        parts.push_back(std::to_string(s.interfaceIndex) + "/" + formatIpAddress(s.address));
    return joinList(parts);
}

// The inverse of formatServers(). A part without a slash, with a bad index or with an unreadable
// address is left out, and the remaining servers keep their order, which is the order they are
// preferred in.
std::vector<DnsServer> parseServers(const std::string& text)
{
    std::vector<DnsServer> out;
    for (const auto& part : splitNonEmpty(text, ',')) {
        const auto slash = part.find('/');
        uint64_t index = 0;
        if (slash == std::string::npos || !parseDecimalNumber(part.substr(0, slash), index))
            continue;
        if (const auto a = parseIpAddress(part.substr(slash + 1)))
            out.push_back({static_cast<uint32_t>(index), *a});
    }
    return out;
}

}  // namespace

// ---- parsers

std::optional<IpAddress> parseIpAddress(const std::string& text)
{
    std::string t = text;
    if (const auto pct = t.find('%'); pct != std::string::npos)
        t.resize(pct);  // a zone index ("fe80::1%eth0")
    IpAddress a;
    // inet_pton takes only four dotted decimal numbers as IPv4, so IPv6 text fails here and goes
    // on to the second attempt. The family is set next to the bytes it describes;
    // formatIpAddress() and the comparisons depend on it.
    if (::inet_pton(AF_INET, t.c_str(), a.bytes.data()) == 1) {
        a.family = 4;
        return a;
    }
    if (::inet_pton(AF_INET6, t.c_str(), a.bytes.data()) == 1) {
        a.family = 6;
        return a;
    }
    return std::nullopt;
}

std::string formatIpAddress(const IpAddress& a)
{
    // The buffer has the size of the longest IPv6 text, which also covers IPv4. A family other
    // than 6 is printed as IPv4 from the first four bytes.
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(a.family == 6 ? AF_INET6 : AF_INET, a.bytes.data(), text, sizeof text))
        return {};
    return text;
}

std::vector<NetRoute> parseProcNetRoute(const std::string& text)
{
    std::vector<NetRoute> out;
    for (const auto& line : splitLines(text)) {
        const auto f = fields(line);
        if (f.size() < 8 || f[0] == "Iface" || out.size() >= kMaxEntries)
            continue;
        uint64_t dest, gw, flags, metric, mask;
        if (!parseHexNumber(f[1], dest, 8) || !parseHexNumber(f[2], gw, 8) || !parseHexNumber(f[3], flags, 4) ||
            !parseDecimalNumber(f[6], metric) || !parseHexNumber(f[7], mask, 8))
            continue;
        if (!(flags & 0x1))  // RTF_UP
            continue;
        NetRoute r;
        r.interfaceName = f[0];
        r.destination.family = 4;
        wordToBytes(static_cast<uint32_t>(dest), r.destination.bytes.data());
        // Counting bits does not depend on byte order, so the mask needs no conversion: 00FFFFFF
        // has 24 set bits whichever way it is stored.
        r.prefixLength = static_cast<uint8_t>(std::popcount(static_cast<uint32_t>(mask)));
        if (flags & 0x2) {  // RTF_GATEWAY
            IpAddress g;
            wordToBytes(static_cast<uint32_t>(gw), g.bytes.data());
            r.gateway = g;
        }
        r.metric = static_cast<uint32_t>(metric);
        out.push_back(r);
    }
    return out;
}

// Columns used: destination (0), prefix length (1), next hop (4), metric (5), flags (8) and
// interface (9). Prefix length and metric are hexadecimal here, while the IPv4 table has its
// metric in decimal: "40" is a /64 and "00000400" is metric 1024. The length is checked against
// 128 because two hex digits can reach 255.
std::vector<NetRoute> parseProcNetIpv6Route(const std::string& text)
{
    std::vector<NetRoute> out;
    for (const auto& line : splitLines(text)) {
        const auto f = fields(line);
        if (f.size() < 10 || out.size() >= kMaxEntries)
            continue;
        NetRoute r;
        IpAddress hop;
        uint64_t plen, metric, flags;
        if (!hexBytesToAddress6(f[0], r.destination) || !parseHexNumber(f[1], plen, 2) || plen > 128 ||
            !hexBytesToAddress6(f[4], hop) || !parseHexNumber(f[5], metric, 8) || !parseHexNumber(f[8], flags, 8))
            continue;
        // Up, and not an unreachable or local entry (RTF_REJECT, RTF_LOCAL).
        if (!(flags & 0x1) || (flags & 0x200) || (flags & 0x80000000u))
            continue;
        r.prefixLength = static_cast<uint8_t>(plen);
        // A next hop of :: means the destination is reached directly, so no gateway is set even
        // when the flag is there. The comparison includes the family, which hexBytesToAddress6()
        // has set to 6.
        if ((flags & 0x2) && hop != IpAddress {6, {}})
            r.gateway = hop;
        r.metric = static_cast<uint32_t>(metric);
        r.interfaceName = f[9];
        out.push_back(r);
    }
    return out;
}

std::vector<TcpConnection> parseProcNetTcp(const std::string& text, int family)
{
    // Tens of thousands of lines on a busy server: views into the text, no
    // allocation per line.
    std::vector<TcpConnection> out;
    // Splits "0100007F:0016" at the colon into an address and a port. The port is printed as an
    // ordinary number, so 0016 is 22 without swapping bytes, while the address goes through
    // hexWordsToAddress().
    const auto endpoint = [](std::string_view s, IpAddress& a, uint16_t& port) {
        const auto colon = s.find(':');
        uint64_t p;
        if (colon == std::string_view::npos || !hexWordsToAddress(s.substr(0, colon), a) ||
            !parseHexNumber(s.substr(colon + 1), p, 4))
            return false;
        port = static_cast<uint16_t>(p);
        return true;
    };
    // The fields are views into the text, refilled for each line. Nothing of them is kept in the
    // result: the numbers and addresses are converted before the next line is read.
    const std::string_view all(text);
    std::string_view f[10];
    for (std::size_t pos = 0; pos < all.size() && out.size() < kMaxEntries;) {
        const auto eol = all.find('\n', pos);
        const std::string_view line = all.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        // Advanced before the line is examined, so that the skips below move on to the next line
        // instead of meeting the same one forever. A last line without a line break ends the loop
        // as well.
        pos = eol == std::string_view::npos ? all.size() : eol + 1;
        // A row begins with its number and a colon ("0:"). The heading has enough fields to pass
        // the count but begins with "sl", so the colon is what keeps it out.
        if (blankFields(line, f, std::size(f)) < std::size(f) || f[0].back() != ':')
            continue;
        TcpConnection c;
        uint64_t state, uid, inode;
        // The digit count decides the family of an address, so comparing it with the requested one
        // drops rows that do not belong to this table. Fields used: state (3, hexadecimal), user
        // id (7) and inode (9), the last being the key that socketOwners() looks up.
        if (!endpoint(f[1], c.local, c.localPort) || !endpoint(f[2], c.remote, c.remotePort) ||
            c.local.family != family || c.remote.family != family || !parseHexNumber(f[3], state, 2) ||
            !parseDecimalNumber(f[7], uid) || !parseDecimalNumber(f[9], inode))
            continue;
        c.state = static_cast<uint8_t>(state);
        c.uid = static_cast<uint32_t>(uid);
        c.inode = inode;
        out.push_back(c);
    }
    return out;
}

DnsConfig parseResolvConf(const std::string& text)
{
    // Servers from this file get interface index 0, which stands for "no particular interface".
    DnsConfig cfg;
    cfg.source = "resolv.conf";
    for (const auto& raw : splitLines(text)) {
        std::string line = raw;
        if (const auto c = line.find_first_of("#;"); c != std::string::npos)
            line.resize(c);
        const auto f = fields(line);
        if (f.size() < 2)
            continue;
        if (f[0] == "nameserver") {
            // The C library's resolver uses the first three name servers, so further ones are
            // ignored here too. An address that does not parse takes none of the three places.
            if (cfg.servers.size() >= 3)
                continue;
            if (const auto a = parseIpAddress(f[1]))
                cfg.servers.push_back({0, *a});
        } else if (f[0] == "search") {
            // "search" and "domain" exclude each other, and the last of them in the file counts.
            // Both therefore replace the list instead of adding to it.
            cfg.searchDomains.assign(f.begin() + 1, f.end());
        } else if (f[0] == "domain") {
            cfg.searchDomains = {f[1]};
        }
    }
    return cfg;
}

// Walks the file section by section. A share is added as soon as its heading is read and then
// filled through a pointer; the "global" section, having no such pointer, has its keys ignored.
std::vector<SambaShare> parseSambaShares(const std::string& text)
{
    std::vector<SambaShare> shares;
    // Points at the last element of the list. That holds because the list grows only at a heading,
    // after which the pointer is set anew; adding a share anywhere else could move the elements
    // and leave it dangling.
    SambaShare* current = nullptr;
    bool available = true;
    std::string pending;
    // Closes the open section. Whether a share is offered is known only at its end, since
    // "available = no" may stand anywhere in it, so a withdrawn share is removed here. The flag
    // goes back to true for the next section.
    const auto finish = [&] {
        if (current && !available)
            shares.pop_back();
        current = nullptr;
        available = true;
    };
    for (const auto& raw : splitLines(text)) {
        std::string line = trimBoth(raw);
        // A backslash at the end continues the line.
        if (!line.empty() && line.back() == '\\') {
            // The pieces are collected without their backslash and joined by a blank. The test for
            // comments comes after the joining, so it looks at the first piece of a continued line
            // only.
            pending += line.substr(0, line.size() - 1) + " ";
            continue;
        }
        line = trimBoth(pending + line);
        pending.clear();
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // The previous section has to be closed before the new heading is looked at. Its
            // pointer is then null, so when the heading is "global", empty or beyond the limit,
            // the keys that follow find no share to write to.
            finish();
            const auto close = line.find(']');
            const std::string name = trimBoth(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (name.empty() || lowerAscii(name) == "global" || shares.size() >= kMaxInterfaces)
                continue;
            shares.push_back({name, {}, {}});
            current = &shares.back();
            continue;
        }
        const auto eq = line.find('=');
        if (!current || eq == std::string::npos)
            continue;
        const std::string key = lowerAscii(trimBoth(line.substr(0, eq)));
        const std::string value = trimBoth(line.substr(eq + 1));
        // Samba accepts "directory" as another name for "path".
        if (key == "path" || key == "directory")
            current->path = value;
        else if (key == "comment")
            current->comment = value;
        else if (key == "available")
            available = !(lowerAscii(value) == "no" || lowerAscii(value) == "false" || value == "0");
    }
    // The last section has no heading after it, so it is closed here; without this an unavailable
    // share at the end of the file would be listed.
    finish();
    return shares;
}

namespace {
// mountinfo writes blanks, tabs, line breaks and backslashes as \ooo.
std::string unescapeMountField(const std::string& s)
{
    // "My\040Disk" becomes "My Disk": the digits 040 are octal for 32, a blank. A backslash
    // without three octal digits behind it is copied as it stands. After a decoded sequence the
    // index skips the three digits, and the loop's own step passes the backslash.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::strtoul(oct.c_str(), nullptr, 8) & 0xFF);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Compares whole type names. File systems run through FUSE appear in mountinfo with a "fuse."
// prefix, which is why some are listed in two spellings.
bool networkFileSystem(const std::string& type)
{
    static const char* const kTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph", "afs", "ncpfs", "coda",
                                         "9p", "fuse.sshfs", "sshfs", "fuse.glusterfs", "glusterfs", "fuse.davfs",
                                         "davfs", "fuse.rclone", "fuse.s3fs"};
    for (const char* t : kTypes)
        if (type == t)
            return true;
    return false;
}
}  // namespace

// A mountinfo row has a varying number of optional fields before a lone "-", so type and source
// are found by counting from the dash, while the mount point is field 4. In "36 35 0:40 / /mnt/nas
// rw shared:1 - nfs4 server:/export rw" that gives /mnt/nas, nfs4 and server:/export.
std::vector<NetworkMount> parseNetworkMounts(const std::string& mountinfo)
{
    std::vector<NetworkMount> out;
    for (const auto& line : splitLines(mountinfo)) {
        const auto f = fields(line);
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 7 || dash == f.end() || std::distance(dash, f.end()) < 3)
            continue;
        const std::string type = *(dash + 1);
        if (!networkFileSystem(type) || out.size() >= kMaxInterfaces)
            continue;
        out.push_back({unescapeMountField(f[4]), unescapeMountField(*(dash + 2)), type});
    }
    return out;
}

// The file does not name its interface, so that field stays empty. dhcpLeases() fills it from the
// file's name, which is the interface index. A key that is missing leaves its field unset.
DhcpLease parseNetworkdLease(const std::string& text)
{
    DhcpLease lease;
    lease.source = "networkd";
    const auto kv = parseKeyValues(text);
    if (const auto it = kv.find("SERVER_ADDRESS"); it != kv.end())
        lease.server4 = parseIpAddress(it->second);
    if (const auto it = kv.find("DOMAINNAME"); it != kv.end())
        lease.domain = it->second;
    return lease;
}

std::vector<DhcpLease> parseDhclientLeases(const std::string& text)
{
    // dhclient.leases holds "lease { ... }" blocks, dhclient6.leases
    // "lease6 { ... }" blocks with nested "ia-na ... { iaaddr ... { } }"
    // blocks before the options. A DHCPv6 lease names its server by DUID
    // only ("dhcp6.server-id"); its domain is the first of
    // "dhcp6.domain-search". An interface's IPv4 and IPv6 leases make one
    // entry; within a family, later leases in a file are newer.
    std::vector<DhcpLease> out;
    DhcpLease current;
    int depth = 0;  // 1 inside a lease, more inside its nested blocks
    bool v6 = false;
    // The semicolon has to go first, because it stands behind the closing quote: "eth0"; with its
    // quotes becomes eth0. A text with a quote at only one end is left as it is, and firstDomain()
    // copes with the remaining one.
    const auto unquote = [](std::string v) {
        if (!v.empty() && v.back() == ';')
            v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        return v;
    };
    for (const auto& raw : splitLines(text)) {
        const auto f = fields(raw);
        if (f.empty())
            continue;
        if (depth == 0) {
            if ((f[0] == "lease" || f[0] == "lease6") && f.back() == "{") {
                depth = 1;
                v6 = f[0] == "lease6";
                // Starts from an empty lease, so an option missing in this block is not taken over
                // from the block before.
                current = DhcpLease {};
                current.source = "dhclient";
            }
            continue;
        }
        // Nested blocks are only counted. For "ia-na ... {" the depth becomes 2 and for an "iaaddr
        // ... {" inside it 3; their options are passed over because options are read at depth 1.
        if (f.back() == "{") {
            ++depth;
            continue;
        }
        if (f[0] == "}") {
            // A closing brace of a nested block brings the depth back to 1 or more and ends
            // nothing. At 0 the lease is complete; it is dropped when it named no interface, since
            // the results are matched by interface name.
            if (--depth > 0 || current.interfaceName.empty())
                continue;
            const auto same = std::find_if(out.begin(), out.end(),
                                           [&](const DhcpLease& l) { return l.interfaceName == current.interfaceName; });
            if (same == out.end()) {
                if (out.size() < kMaxInterfaces)
                    out.push_back(current);
            } else if (v6) {
                // An IPv6 lease has no server address to offer, so the one from an IPv4 lease of
                // the same interface is kept.
                if (!current.domain.empty())
                    same->domain = current.domain;
            } else {
                // The newer IPv4 lease replaces the server in any case, but the domain only when
                // it names one, so a domain learnt earlier survives.
                same->server4 = current.server4;
                if (!current.domain.empty())
                    same->domain = current.domain;
            }
            continue;
        }
        if (depth != 1)
            continue;
        if (f[0] == "interface" && f.size() >= 2) {
            current.interfaceName = unquote(f[1]);
        } else if (f[0] == "option" && f.size() >= 3) {
            // Fields are split at blanks, so f[2] is just the first word of a value. For a quoted
            // list such as "a.example b.example" that is "a.example with its opening quote, which
            // firstDomain() removes.
            if (f[1] == "dhcp-server-identifier")
                current.server4 = parseIpAddress(unquote(f[2]));
            else if (f[1] == "domain-name" || f[1] == "dhcp6.domain-search")
                current.domain = firstDomain(unquote(f[2]));
        }
    }
    return out;
}

// "socket:[12345]" gives 12345, while links such as "pipe:[7]" or a file's path give nothing. The
// prefix has 8 characters, so the length test asks for at least 10: one digit and the closing
// bracket.
std::optional<uint64_t> socketInode(std::string_view linkTarget)
{
    constexpr std::string_view prefix = "socket:[";
    if (linkTarget.size() <= prefix.size() + 1 || linkTarget.substr(0, prefix.size()) != prefix ||
        linkTarget.back() != ']')
        return std::nullopt;
    uint64_t v;
    if (!parseDecimalNumber(linkTarget.substr(prefix.size(), linkTarget.size() - prefix.size() - 1), v))
        return std::nullopt;
    return v;
}

std::vector<std::pair<std::string, std::string>> parseKdeProxySettings(const std::string& text)
{
    // The pairs keep the order in which the keys stand in the file. Keys outside the proxy section
    // or not in the list below are passed over.
    std::vector<std::pair<std::string, std::string>> out;
    bool section = false;
    for (const auto& raw : splitLines(text)) {
        const std::string line = trimBoth(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Reading stops at the next heading and resumes if the same section appears again,
            // because the flag is set anew by each heading.
            section = line == "[Proxy Settings]";
            continue;
        }
        const auto eq = line.find('=');
        if (!section || eq == std::string::npos)
            continue;
        std::string key = trimBoth(line.substr(0, eq));
        // Localised and per-desktop variants ("key[de]", "key[$e]").
        if (const auto br = key.find('['); br != std::string::npos)
            key.resize(br);
        // The first value of a key is kept and later ones are ignored. Since the variant suffix
        // has been cut off, "ProxyType[$e]" and "ProxyType" count as the same key. Values go
        // through maskUrlPassword() before they are stored, as proxy addresses may carry a
        // password.
        static const char* const kKeys[] = {"ProxyType", "httpProxy", "httpsProxy", "ftpProxy", "socksProxy",
                                            "NoProxyFor", "Proxy Config Script"};
        for (const char* k : kKeys)
            if (key == k && std::none_of(out.begin(), out.end(), [&](const auto& p) { return p.first == key; }))
                out.emplace_back(key, maskUrlPassword(trimBoth(line.substr(eq + 1))));
    }
    return out;
}

namespace {

// GNOME's settings database (dconf's GVDB file): a header, then one hash
// table whose items name their parent item, so each key is its parents'
// names and its own joined. Values are serialised GVariants of type "v".
class TGvdb {
public:
    // Checks the header and finds the items of the root table. When a check fails the item count
    // stays 0, so eachValue() has nothing to visit and a damaged or empty file looks like one
    // without settings. The object keeps a view, so the file's bytes must outlive it.
    explicit TGvdb(std::string_view file) : f_(file)
    {
        // "GVariant" in the file's own (little-endian) order; a big-endian
        // file is another machine's and is not read.
        if (f_.size() < 24 || f_.substr(0, 8) != "GVariant")
            return;
        // The root table's start and end, as offsets from the beginning of the file. The table
        // must at least hold its own 8-byte header, which the next lines read.
        const uint32_t start = u32(16), end = u32(20);
        if (start > end || end > f_.size() || end - start < 8)
            return;
        // The low 27 bits of the first word count the bloom filter words; the upper five serve the
        // filter and are masked off. The second word counts the hash buckets. Neither filter nor
        // buckets are used, as the items are walked in order.
        const uint32_t blooms = u32(start) & ((1u << 27) - 1), buckets = u32(start + 4);
        // The items follow the 8-byte table header, the filter and the buckets, both of 4-byte
        // words. With the table at 24, no filter and 5 buckets they begin at 24 + 8 + 20 = 52. The
        // sum is made in 64 bits so that large counts can't wrap around and pass the check below.
        const uint64_t items = start + 8 + (static_cast<uint64_t>(blooms) + buckets) * 4;
        if (items > end)
            return;
        itemsStart_ = static_cast<uint32_t>(items);
        // An item takes 24 bytes, and the division drops an incomplete one at the end. So an item
        // with an index below count_ lies wholly inside the file, which is why the readers below
        // need no bounds check for an item's own fields.
        count_ = (end - itemsStart_) / 24;
    }

    // Every value item: its full key and its variant's bytes.
    template <typename F>
    void eachValue(F&& f) const
    {
        // Items of another type, such as the folders that merely serve as parents, are skipped. An
        // item with a broken key or value range is left out by itself, without ending the walk.
        // The value handed to the callback is a view into the file's bytes.
        for (uint32_t i = 0; i < count_; ++i)
            if (type(i) == 'v')
                if (const auto key = fullKey(i))
                    if (const auto value = pointer(item(i) + 16))
                        f(*key, *value);
    }

private:
    // Reads four bytes with the lowest first, independent of the host's order and of alignment. It
    // does not check the position: callers pass the header, which the constructor has measured, or
    // an item below count_.
    uint32_t u32(std::size_t at) const
    {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b)
            v = v << 8 | static_cast<unsigned char>(f_[at + static_cast<std::size_t>(b)]);
        return v;
    }
    // Layout of an item as used here: parent index at 4, key start at 8, key size at 12 (two
    // bytes), type at 14, and the value's start and end at 16.
    std::size_t item(uint32_t i) const { return itemsStart_ + static_cast<std::size_t>(i) * 24; }
    char type(uint32_t i) const { return f_[item(i) + 14]; }
    // Unlike the item itself, the range it names comes from the file unchecked, so it is tested
    // against the file's size before a view is made.
    std::optional<std::string_view> pointer(std::size_t at) const
    {
        const uint32_t start = u32(at), end = u32(at + 4);
        if (start > end || end > f_.size())
            return std::nullopt;
        return f_.substr(start, end - start);
    }
    // Climbs from the item to its root and puts each parent's name in front: "mode", then
    // "proxy/", "system/" and "/" give "/system/proxy/mode". The names carry their own slashes, so
    // nothing is added between them.
    std::optional<std::string> fullKey(uint32_t i) const
    {
        std::string key;
        for (int depth = 0; depth < 64; ++depth) {
            const std::size_t at = item(i);
            const uint32_t keyStart = u32(at + 8);
            const uint32_t keySize = static_cast<unsigned char>(f_[at + 12]) |
                                     static_cast<uint32_t>(static_cast<unsigned char>(f_[at + 13])) << 8;
            // Compares the size with what is left after the start instead of adding the two, so
            // large values from a damaged file can't overflow.
            if (keyStart > f_.size() || keySize > f_.size() - keyStart)
                return std::nullopt;
            key.insert(0, f_.substr(keyStart, keySize));
            const uint32_t parent = u32(at + 4);
            // This index marks an item without a parent. It has to be tested before the range
            // check below, which would otherwise reject it.
            if (parent == 0xFFFFFFFFu)
                return key;
            if (parent >= count_)
                return std::nullopt;
            i = parent;
        }
        return std::nullopt;  // a loop of parents
    }

    std::string_view f_;
    uint32_t itemsStart_ = 0, count_ = 0;
};

// A variant's value as text, for the types the proxy keys have: "s", "i",
// "b" and "as" (joined with ", "); nothing for other types.
std::optional<std::string> variantText(std::string_view v)
{
    // A serialised variant is its data, a zero byte and the type's letters, so the last zero byte
    // separates the two. For the string none the bytes are n o n e 0 0 s: the type is "s" and the
    // data keeps its own terminating zero, which cString() requires and removes.
    const auto nul = v.rfind('\0');
    if (nul == std::string_view::npos)
        return std::nullopt;
    const std::string_view type = v.substr(nul + 1), data = v.substr(0, nul);
    const auto cString = [](std::string_view d) -> std::optional<std::string> {
        if (d.empty() || d.back() != '\0')
            return std::nullopt;
        return std::string(d.substr(0, d.size() - 1));
    };
    if (type == "s")
        return cString(data);
    if (type == "b" && data.size() == 1)
        return std::string(data[0] ? "true" : "false");
    // The four bytes are put together as an unsigned number, lowest first, and then read as
    // signed, so FF FF FF FF becomes -1.
    if (type == "i" && data.size() == 4) {
        uint32_t u = 0;
        for (int b = 3; b >= 0; --b)
            u = u << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(b)]);
        return std::to_string(static_cast<int32_t>(u));
    }
    if (type == "as") {
        // Variable-size elements: their end offsets follow them, each as wide
        // as the container's size needs.
        std::string out;
        if (data.empty())
            return out;
        // The width follows from the size of the whole array, offsets included: one byte up to
        // 255, two up to 65535, four beyond.
        const std::size_t width = data.size() <= 0xFF ? 1 : data.size() <= 0xFFFF ? 2 : 4;
        const auto offset = [&](std::size_t at) {
            std::size_t v = 0;
            for (std::size_t b = width; b-- > 0;)
                v = v << 8 | static_cast<unsigned char>(data[at + b]);
            return v;
        };
        if (data.size() < width)
            return std::nullopt;
        // The last offset is the end of the last string, which is also where the offset table
        // begins. For "a" and "b" the bytes are 61 00 62 00 02 04: the last offset is 4, so the
        // table starts at 4 and holds 2 and 4, giving the ranges 0 to 2 and 2 to 4 and the text
        // "a, b".
        const std::size_t table = offset(data.size() - width);
        // The table must lie within the data and consist of whole offsets; otherwise the loop
        // below would read past the end with its last one.
        if (table > data.size() || (data.size() - table) % width)
            return std::nullopt;
        std::size_t from = 0;
        for (std::size_t at = table; at < data.size(); at += width) {
            const std::size_t to = offset(at);
            // The offsets may not go backwards or reach into the table. One bad element rejects
            // the whole list, so a partial list is not mistaken for the full one.
            if (to < from || to > table)
                return std::nullopt;
            const auto s = cString(data.substr(from, to - from));
            if (!s)
                return std::nullopt;
            out += (out.empty() ? "" : ", ") + *s;
            from = to;
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseGnomeProxySettings(const std::string& database)
{
    // org.gnome.system.proxy lives below /system/proxy/; the passwords of
    // its authentication keys are never read.
    std::map<std::string, std::string> values;
    // Collected into a map first, because the items come in the table's order while the result
    // below has a fixed one. Values of a type that variantText() does not know are left out.
    TGvdb(database).eachValue([&](const std::string& key, std::string_view value) {
        constexpr std::string_view prefix = "/system/proxy/";
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
            key.find("password") != std::string::npos)
            return;
        if (const auto text = variantText(value))
            values[key.substr(prefix.size())] = *text;
    });
    std::vector<std::pair<std::string, std::string>> out;
    // With no proxy key stored the result is empty, which proxySettings() takes as "GNOME has no
    // settings here". The default mode is added only when some other key was found.
    if (values.empty())
        return out;
    const auto it = values.find("mode");
    out.emplace_back("mode", it == values.end() ? "none" : it->second);  // the schema's default
    if (const auto url = values.find("autoconfig-url"); url != values.end())
        out.emplace_back("autoconfig-url", url->second);
    for (const char* scheme : {"http", "https", "ftp", "socks"}) {
        // A scheme without a host is left out, even when it has a port. A host "cache" with port
        // 8080 below "http" gives the pair "http" and "cache:8080"; without a stored port the text
        // ends in ":0".
        const auto host = values.find(std::string(scheme) + "/host");
        if (host == values.end() || host->second.empty())
            continue;
        const auto port = values.find(std::string(scheme) + "/port");
        out.emplace_back(scheme, host->second + ":" + (port == values.end() ? "0" : port->second));
    }
    if (const auto hosts = values.find("ignore-hosts"); hosts != values.end())
        out.emplace_back("ignore-hosts", hosts->second);
    return out;
}

// ---- the live and recorded machine

std::optional<std::vector<NetInterface>> LinuxNetwork::interfaces()
{
    auto& files = ctx_.files;
    // A folder that can't be listed gives nothing at all, which differs from an empty list: the
    // caller can tell "not known" from "no interfaces".
    const auto entries = files.list("/sys/class/net");
    if (!entries)
        return std::nullopt;
    std::vector<NetInterface> out;
    for (const auto& e : *entries) {
        if (out.size() >= kMaxInterfaces)
            break;
        const std::string base = "/sys/class/net/" + e.name + "/";
        const auto index = decimalAttribute(files, base + "ifindex");
        if (!index)
            continue;  // bonding_masters and other plain files
        NetInterface n;
        n.name = e.name;
        n.index = static_cast<uint32_t>(*index);
        n.hardwareType = static_cast<uint32_t>(decimalAttribute(files, base + "type").value_or(0));
        n.hardwareAddress = macBytes(attribute(files, base + "address"));
        n.mtu = static_cast<uint32_t>(decimalAttribute(files, base + "mtu").value_or(0));
        n.operState = attribute(files, base + "operstate");
        uint64_t flags = 0;
        // The kernel writes the flags as hexadecimal with a "0x" prefix, which is checked and cut
        // off. Text in another form leaves the flags at their initial value.
        std::string flagText = attribute(files, base + "flags");
        if (flagText.rfind("0x", 0) == 0 && parseHexNumber(flagText.substr(2), flags, 8))
            n.flags = static_cast<uint32_t>(flags);
        // Fails with EINVAL while the link is down; -1 when the driver cannot tell.
        if (const auto speed = files.read(base + "speed", 64)) {
            // Parsed as a signed number and accepted only when the whole text is one and it is
            // above zero, so -1, 0 and empty text leave the speed unset.
            const std::string t = trimBoth(*speed);
            char* end = nullptr;
            const long long v = std::strtoll(t.c_str(), &end, 10);
            if (!t.empty() && end && *end == '\0' && v > 0)
                n.speedMbps = v;
        }
        n.alias = attribute(files, base + "ifalias");
        // Drivers of special links name their kind here, for example "bridge" or "wlan". An
        // interface without the line keeps its kind unset.
        if (const auto uevent = files.read(base + "uevent", 4096))
            for (const auto& line : splitLines(*uevent))
                if (line.rfind("DEVTYPE=", 0) == 0)
                    n.kind = line.substr(8);
        n.wireless = files.exists(base + "wireless") || files.exists(base + "phy80211");

        // The class entry links to the interface's folder below its device.
        std::string real = "/sys/devices/virtual/net/" + e.name;
        // A relative target is resolved from the folder that holds the link:
        // ../../devices/pci0000:00/0000:00:1f.6/net/eth0 becomes
        // /sys/devices/pci0000:00/0000:00:1f.6/net/eth0. If the link can't be read, the virtual
        // path set before remains and the interface is treated as having no device.
        if (const auto target = files.readLink("/sys/class/net/" + e.name))
            real = normalisePath(target->front() == '/' ? *target : "/sys/class/net/" + *target);
        // Cuts the four characters "/sys" and keeps the slash after them, which gives the path in
        // the form the kernel uses for its devices.
        if (real.rfind("/sys/", 0) == 0)
            n.kernelPath = real.substr(4);
        const auto netPos = real.rfind("/net/");
        // Everything before the last "/net/" is the folder of the hardware device. Virtual
        // interfaces such as loopback or bridges have none, so driver, bus and description stay
        // empty for them.
        if (real.rfind("/sys/devices/virtual/", 0) != 0 && netPos != std::string::npos && netPos > 0) {
            n.deviceSysPath = real.substr(0, netPos);
            if (const auto drv = files.readLink(n.deviceSysPath + "/driver"))
                n.driver = baseName(*drv);
            if (const auto sub = files.readLink(n.deviceSysPath + "/subsystem"))
                n.deviceBus = baseName(*sub);
            // The names the hardware database gave the device, else a USB
            // device's own strings.
            std::string vendor, model;
            // udev names the record of a network interface by "n" and its index, so interface 2
            // has the record "n2".
            if (const auto db = files.read("/run/udev/data/n" + std::to_string(n.index), kSmallFile))
                for (const auto& line : splitLines(*db)) {
                    if (line.rfind("E:ID_VENDOR_FROM_DATABASE=", 0) == 0)
                        vendor = line.substr(26);
                    else if (line.rfind("E:ID_MODEL_FROM_DATABASE=", 0) == 0)
                        model = line.substr(25);
                }
            if (model.empty() && n.deviceBus == "usb") {
                // For USB the folder found above is that of one interface of the device, such as
                // "1-2:1.0", and the text attributes are in the folder above it. Both names are
                // replaced together, so a vendor from one source is not paired with a model from
                // the other.
                const std::string usbDevice = dirName(n.deviceSysPath);
                vendor = attribute(files, usbDevice + "/manufacturer");
                model = attribute(files, usbDevice + "/product");
            }
            n.deviceDescription = trimBoth(vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model);
        }
        out.push_back(std::move(n));
    }
    // Sorted by index so that the result does not depend on the order in which the folder is
    // listed.
    std::sort(out.begin(), out.end(), [](const NetInterface& a, const NetInterface& b) { return a.index < b.index; });
    return out;
}

// The addresses come from a C library call and not from a file, so a recording can't capture them
// through the file reader. They are stored as numbered values instead ("0.index", "0.address",
// "0.prefix"), and the replay branch reads the same keys back.
std::vector<NetAddress> LinuxNetwork::addresses()
{
    std::vector<NetAddress> out;
    if (ctx_.replay) {
        uint64_t count = 0;
        // A missing or unreadable count leaves 0 and the list empty. The loop is bounded by
        // kMaxEntries as well, so a damaged count can't keep it running.
        parseDecimalNumber(addresses_.get("count").value_or("0"), count);
        for (uint64_t i = 0; i < std::min<uint64_t>(count, kMaxEntries); ++i) {
            const std::string k = std::to_string(i) + ".";
            uint64_t index = 0, prefix = 0;
            const auto a = parseIpAddress(addresses_.get(k + "address").value_or(""));
            if (!a || !parseDecimalNumber(addresses_.get(k + "index").value_or(""), index) ||
                !parseDecimalNumber(addresses_.get(k + "prefix").value_or(""), prefix))
                continue;
            // Limited to 128 before it is narrowed to eight bits; otherwise a recorded 300 would
            // turn into 44.
            out.push_back({static_cast<uint32_t>(index), *a, static_cast<uint8_t>(std::min<uint64_t>(prefix, 128))});
        }
        return out;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // getifaddrs also lists interfaces that have no address, with a null pointer in its
            // place.
            if (!i->ifa_addr || !i->ifa_name)
                continue;
            NetAddress a;
            if (i->ifa_addr->sa_family == AF_INET) {
                a.address.family = 4;
                std::memcpy(a.address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
            } else if (i->ifa_addr->sa_family == AF_INET6) {
                a.address.family = 6;
                std::memcpy(a.address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, 16);
            } else {
                // Other families, such as the link-layer entry of an interface, are not IP
                // addresses and are left out.
                continue;
            }
            // Gives 0 when no interface has this name any more, for example because it was removed
            // after the list was taken.
            a.interfaceIndex = ::if_nametoindex(i->ifa_name);
            a.prefixLength = prefixFromMask(i->ifa_netmask);
            out.push_back(a);
        }
        ::freeifaddrs(list);
    }
    if (ctx_.recorder) {
        addresses_.put("count", std::to_string(out.size()));
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::string k = std::to_string(i) + ".";
            addresses_.put(k + "index", std::to_string(out[i].interfaceIndex));
            addresses_.put(k + "address", formatIpAddress(out[i].address));
            addresses_.put(k + "prefix", std::to_string(out[i].prefixLength));
        }
    }
    return out;
}

// IPv4 routes come first, then IPv6 ones. A table that can't be read adds nothing;
// /proc/net/ipv6_route is missing where IPv6 is switched off.
std::vector<NetRoute> LinuxNetwork::routes()
{
    std::vector<NetRoute> out;
    if (const auto v4 = ctx_.files.read("/proc/net/route"))
        out = parseProcNetRoute(*v4);
    if (const auto v6 = ctx_.files.read("/proc/net/ipv6_route")) {
        auto more = parseProcNetIpv6Route(*v6);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Asks systemd-resolved over the system bus first, as it knows the servers of each link, and falls
// back to the resolver's files. Its answer is stored as values together with an "available" mark,
// so a replay takes the same branch as the recorded run; the files are read through the reader in
// both cases.
DnsConfig LinuxNetwork::dns()
{
    DnsConfig cfg;
    if (ctx_.replay) {
        if (resolved_.get("available").value_or("0") == "1") {
            cfg.source = "resolved";
            cfg.servers = parseServers(resolved_.get("dns").value_or(""));
            for (const auto& part : splitNonEmpty(resolved_.get("domains").value_or(""), ',')) {
                // A domain is stored with its interface index in front: "2/lan" belongs to link 2,
                // while "0/example.org" goes to the general search list.
                const auto slash = part.find('/');
                uint64_t index = 0;
                if (slash != std::string::npos && parseDecimalNumber(part.substr(0, slash), index))
                    (index ? cfg.linkDomains[static_cast<uint32_t>(index)] : cfg.searchDomains)
                        .push_back(part.substr(slash + 1));
            }
            return cfg;
        }
    } else if (auto bus = DBusClient::system(kServiceTimeoutUs); bus && bus->hasOwner(kResolved)) {
        if (const auto list = bus->getAddressList(kResolved, kResolvedPath, kResolvedManager, "DNS")) {
            cfg.source = "resolved";
            for (const auto& a : *list) {
                DnsServer s;
                s.interfaceIndex = a.ifIndex > 0 ? static_cast<uint32_t>(a.ifIndex) : 0;
                // The family and the number of bytes have to agree before the copy below, which
                // writes as many bytes as the service sent. An entry that does not fit is dropped.
                if (a.family == AF_INET && a.bytes.size() == 4)
                    s.address.family = 4;
                else if (a.family == AF_INET6 && a.bytes.size() == 16)
                    s.address.family = 6;
                else
                    continue;
                std::copy(a.bytes.begin(), a.bytes.end(), s.address.bytes.begin());
                cfg.servers.push_back(s);
            }
            std::vector<std::string> domains;
            if (const auto d = bus->getDomainList(kResolved, kResolvedPath, kResolvedManager, "Domains"))
                for (const auto& dom : *d) {
                    // A route-only domain decides which link is asked for a name but is not
                    // appended to short names, so it is no search domain. It is left out of the
                    // recording too.
                    if (dom.routeOnly)
                        continue;
                    (dom.ifIndex > 0 ? cfg.linkDomains[static_cast<uint32_t>(dom.ifIndex)] : cfg.searchDomains)
                        .push_back(dom.domain);
                    domains.push_back(std::to_string(std::max(dom.ifIndex, 0)) + "/" + dom.domain);
                }
            // Stored just before returning, so the mark is "1" only when the server list was
            // really obtained. Without the recorded mark a replay would read resolv.conf instead.
            resolved_.put("available", "1");
            resolved_.put("dns", formatServers(cfg.servers));
            resolved_.put("domains", joinList(domains));
            return cfg;
        }
    }
    // Reached when resolved does not run and also when it runs but gives no server list; a replay
    // then goes on to the files as this run does.
    if (!ctx_.replay)
        resolved_.put("available", "0");
    if (const auto text = ctx_.files.read("/etc/resolv.conf", kSmallFile))
        cfg = parseResolvConf(*text);
    // resolved's stub file names only its own local address; the servers it
    // really asks are in its upstream file.
    const bool onlyStub = !cfg.servers.empty() && std::all_of(cfg.servers.begin(), cfg.servers.end(),
                                                              [](const DnsServer& s) { return isStubResolver(s.address); });
    // Applies when the file names nothing but stubs. A file that mixes a stub with real servers is
    // kept, and the last step just removes the stub from it.
    if (onlyStub)
        if (const auto text = ctx_.files.read("/run/systemd/resolve/resolv.conf", kSmallFile)) {
            // Taken over only if it names a server; otherwise the search domains already read from
            // the first file would be lost for nothing.
            auto upstream = parseResolvConf(*text);
            if (!upstream.servers.empty())
                cfg = upstream;
        }
    std::erase_if(cfg.servers, [](const DnsServer& s) { return isStubResolver(s.address); });
    return cfg;
}

// The sources are tried in order: NetworkManager, systemd-networkd, dhclient. When NetworkManager
// answers, its list is final even if it is empty. Only its part is stored as values; the lease
// files are read through the file reader and need no values of their own.
std::vector<DhcpLease> LinuxNetwork::dhcpLeases()
{
    std::vector<DhcpLease> out;
    if (ctx_.replay) {
        if (manager_.get("dhcp_available").value_or("0") == "1") {
            uint64_t count = 0;
            parseDecimalNumber(manager_.get("dhcp.count").value_or("0"), count);
            for (uint64_t i = 0; i < std::min<uint64_t>(count, kMaxInterfaces); ++i) {
                const std::string k = "dhcp." + std::to_string(i) + ".";
                DhcpLease l;
                l.source = "NetworkManager";
                l.interfaceName = manager_.get(k + "interface").value_or("");
                // An absent server is recorded as empty text, which does not parse as an address
                // and so comes back as absent.
                l.server4 = parseIpAddress(manager_.get(k + "server4").value_or(""));
                l.domain = manager_.get(k + "domain").value_or("");
                out.push_back(l);
            }
            return out;
        }
    } else if (auto bus = DBusClient::system(kServiceTimeoutUs); bus && bus->hasOwner(kNM)) {
        if (const auto devices = bus->callObjectPaths(kNM, kNMPath, kNM, "GetDevices")) {
            const std::string device = std::string(kNM) + ".Device";
            for (const auto& path : *devices) {
                if (out.size() >= kMaxInterfaces)
                    break;
                const auto config = bus->getObjectPath(kNM, path, device, "Dhcp4Config");
                const auto config6 = bus->getObjectPath(kNM, path, device, "Dhcp6Config");
                // On D-Bus a property that refers to no object holds the path "/", so that path
                // means the device has no lease of this family.
                const bool has4 = config && *config != "/", has6 = config6 && *config6 != "/";
                if (!has4 && !has6)
                    continue;
                DhcpLease l;
                l.source = "NetworkManager";
                l.interfaceName = bus->getString(kNM, path, device, "Interface").value_or("");
                if (has4)
                    if (const auto options = bus->getStringMap(kNM, *config, std::string(kNM) + ".DHCP4Config", "Options")) {
                        if (const auto it = options->find("dhcp_server_identifier"); it != options->end())
                            l.server4 = parseIpAddress(it->second);
                        if (const auto it = options->find("domain_name"); it != options->end())
                            l.domain = firstDomain(it->second);
                    }
                // DHCPv6 names its server by DUID only ("dhcp6_server_id"), never
                // by address; the search list gives the domain when IPv4 gave none.
                if (has6 && l.domain.empty())
                    if (const auto options = bus->getStringMap(kNM, *config6, std::string(kNM) + ".DHCP6Config", "Options"))
                        if (const auto it = options->find("dhcp6_domain_search"); it != options->end())
                            l.domain = firstDomain(it->second);
                out.push_back(l);
            }
            manager_.put("dhcp_available", "1");
            manager_.put("dhcp.count", std::to_string(out.size()));
            for (std::size_t i = 0; i < out.size(); ++i) {
                const std::string k = "dhcp." + std::to_string(i) + ".";
                manager_.put(k + "interface", out[i].interfaceName);
                manager_.put(k + "server4", out[i].server4 ? formatIpAddress(*out[i].server4) : "");
                manager_.put(k + "domain", out[i].domain);
            }
            return out;
        }
    }
    if (!ctx_.replay)
        manager_.put("dhcp_available", "0");
    // Without NetworkManager: systemd-networkd's leases (named by interface
    // index), then dhclient's lease files.
    std::map<uint32_t, std::string> names;
    // Maps interface indexes to names, because networkd names a lease file by index: the file "2"
    // belongs to whichever interface has ifindex 2. A lease whose interface no longer exists finds
    // no name and is skipped.
    if (const auto entries = ctx_.files.list("/sys/class/net"))
        for (const auto& e : *entries)
            if (const auto index = decimalAttribute(ctx_.files, "/sys/class/net/" + e.name + "/ifindex"))
                names[static_cast<uint32_t>(*index)] = e.name;
    if (const auto leases = ctx_.files.list("/run/systemd/netif/leases"))
        for (const auto& e : *leases) {
            uint64_t index = 0;
            if (!parseDecimalNumber(e.name, index) || !names.count(static_cast<uint32_t>(index)))
                continue;
            if (const auto text = ctx_.files.read("/run/systemd/netif/leases/" + e.name, kSmallFile)) {
                DhcpLease l = parseNetworkdLease(*text);
                l.interfaceName = names[static_cast<uint32_t>(index)];
                out.push_back(l);
            }
        }
    for (const char* folder : {"/var/lib/dhcp", "/var/lib/dhclient"})
        if (const auto entries = ctx_.files.list(folder))
            for (const auto& e : *entries) {
                // Matches both spellings in use, such as "dhclient.eth0.leases" and names ending
                // in ".lease", and passes over other files in the folder.
                if (e.name.find(".lease") == std::string::npos)
                    continue;
                const auto text = ctx_.files.read(std::string(folder) + "/" + e.name, 1u << 20);
                if (!text)
                    continue;
                // An interface that already has an entry keeps it, so networkd's lease goes before
                // dhclient's, and a file read earlier goes before a later one.
                for (auto& l : parseDhclientLeases(*text))
                    if (std::none_of(out.begin(), out.end(),
                                     [&](const DhcpLease& o) { return o.interfaceName == l.interfaceName; }))
                        out.push_back(l);
            }
    return out;
}

// The host name and its canonical form come from system calls and the resolver, so they are
// recorded as values. The Samba name is worked out from smb.conf on each run, in a replay as well,
// and stays empty when there is no such file.
ComputerNames LinuxNetwork::computerNames()
{
    ComputerNames names;
    if (ctx_.replay) {
        names.hostName = names_.get("host_name").value_or("");
        names.canonicalName = names_.get("canonical_name").value_or("");
    } else {
        utsname u {};
        if (::uname(&u) == 0)
            names.hostName = u.nodename;
        if (!names.hostName.empty())
            names.canonicalName = canonicalName_.get(names.hostName, canonicalNameOf);
        names_.put("host_name", names.hostName);
        names_.put("canonical_name", names.canonicalName);
    }
    // Samba announces its configured NetBIOS name, else the host name's
    // first label in capitals, at most 15 characters.
    if (const auto smb = ctx_.files.read("/etc/samba/smb.conf", 1u << 20)) {
        const auto globals = parseSambaGlobals(*smb);
        const auto configured = globals.find("netbios name");
        std::string netbios = configured == globals.end() ? std::string() : configured->second;
        // "build-server-west.example.org" gives the label "build-server-west", which ends up as
        // "BUILD-SERVER-WE" after the capitals and the cut to 15 characters. A name without a dot
        // is taken whole.
        if (netbios.empty())
            netbios = names.hostName.substr(0, names.hostName.find('.'));
        // Only ASCII letters are changed: their capitals lie 32 below. Bytes of other characters
        // stay as they are, whatever the locale.
        for (char& c : netbios)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        names.netbiosName = netbios.substr(0, 15);
    }
    return names;
}

std::optional<bool> LinuxNetwork::ipForwarding()
{
    // A file that can't be read gives nothing instead of false, so "unknown" is not shown as
    // "off". Values other than 0 count as on.
    const auto v = decimalAttribute(ctx_.files, "/proc/sys/net/ipv4/ip_forward");
    if (!v)
        return std::nullopt;
    return *v != 0;
}

// Family 4 or 6 asks for that family, 0 for both in one walk. The result is given only after the
// kernel's closing message; a failure at any point returns nothing, so that the caller turns to
// another way instead of showing a partial table.
std::optional<std::vector<TcpConnection>> dumpTcpSockets(int family)
{
    // The kernel's socket dump walks its connection table once; reading
    // /proc/net/tcp walks it again for every page of text (5 ms a family on
    // this 24 GB machine against about 2). The walk is over every bucket of
    // the table however few sockets there are: asked in the older form, with
    // no family, one walk answers for both families.
    struct Socket {
        // Opened by the member's initialiser and closed by the destructor, which covers the many
        // early returns below.
        int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        ~Socket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } nl;
    if (nl.fd < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask {};
    struct {
        nlmsghdr header;
        inet_diag_req request;
    } askBoth {};
    nlmsghdr* header = &ask.header;
    // The older request has no field for a protocol; TCP follows from the message type itself.
    // Both forms ask for sockets in any state by setting all state bits.
    if (family == 0) {
        askBoth.header.nlmsg_len = sizeof askBoth;
        askBoth.header.nlmsg_type = TCPDIAG_GETSOCK;
        askBoth.request.idiag_states = ~0u;
        header = &askBoth.header;
    } else {
        ask.header.nlmsg_len = sizeof ask;
        ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.request.sdiag_family = static_cast<uint8_t>(family == 6 ? AF_INET6 : AF_INET);
        ask.request.sdiag_protocol = IPPROTO_TCP;
        ask.request.idiag_states = ~0u;
    }
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = 1;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    // A request that was not sent whole counts as failed. The destination is left at port id 0,
    // which is the kernel.
    if (::sendto(nl.fd, header, header->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(header->nlmsg_len))
        return std::nullopt;
    std::vector<TcpConnection> out;
    // Aligned for nlmsghdr because the bytes are read in place through pointers to that type.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        // One receive brings several messages, and the dump takes as many receives as it needs. An
        // error or an empty read ends it without a result, even if sockets were already collected.
        const ssize_t n = ::recv(nl.fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE)
                return out;
            if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return std::nullopt;  // no socket dump for this family here
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            const int kind = m->idiag_family == AF_INET6 ? 6 : m->idiag_family == AF_INET ? 4 : 0;
            // Sockets over the limit are skipped but the messages are still read to the end, since
            // only the closing message makes the result valid. The family is compared again
            // because a dump for family 0 mixes both.
            if (out.size() >= kMaxEntries || kind == 0 || (family != 0 && kind != family))
                continue;
            TcpConnection c;
            // The addresses arrive as bytes in network order and are copied as they are. The ports
            // need ntohs, unlike those in /proc/net/tcp, which are printed as plain numbers.
            c.local.family = c.remote.family = kind;
            std::memcpy(c.local.bytes.data(), m->id.idiag_src, kind == 6 ? 16 : 4);
            std::memcpy(c.remote.bytes.data(), m->id.idiag_dst, kind == 6 ? 16 : 4);
            c.localPort = ntohs(m->id.idiag_sport);
            c.remotePort = ntohs(m->id.idiag_dport);
            c.state = m->idiag_state;
            c.uid = m->idiag_uid;
            c.inode = m->idiag_inode;
            out.push_back(c);
        }
    }
}

// Tries one dump for both families, then one per family, then the text files. A table comes wholly
// from the dumps or wholly from the files, as a failed family discards the other's dump too.
TcpTable LinuxNetwork::tcpConnections()
{
    TcpTable table;
    // The live machine's own table, unless it is being recorded (a recording
    // holds the files a replay reads).
    const auto* machine = dynamic_cast<const RootFs*>(&ctx_.files);
    // A dump describes the running kernel, so it is used only when the file reader is rooted at
    // "/" as well. With another root the sockets would come from a different machine than the rest
    // of the data.
    if (!ctx_.replay && !ctx_.recorder && machine && machine->root() == "/") {
        if (auto both = dumpTcpSockets(0)) {
            table.ok = true;
            for (auto& c : *both)
                (c.local.family == 6 ? table.v6 : table.v4).push_back(c);
            return table;
        }
        auto v4 = dumpTcpSockets(4);
        // The second family is not asked for when the first one failed, since both are needed for
        // the result.
        auto v6 = v4 ? dumpTcpSockets(6) : std::nullopt;
        if (v4 && v6) {
            table.ok = true;
            table.v4 = std::move(*v4);
            table.v6 = std::move(*v6);
            return table;
        }
    }
    // One readable file is enough for the table to count as read, so a machine without IPv6 still
    // gets its IPv4 connections.
    if (const auto v4 = ctx_.files.read("/proc/net/tcp", 256u << 20)) {
        table.ok = true;
        table.v4 = parseProcNetTcp(*v4, 4);
    }
    if (const auto v6 = ctx_.files.read("/proc/net/tcp6", 256u << 20)) {
        table.ok = true;
        table.v6 = parseProcNetTcp(*v6, 6);
    }
    return table;
}

namespace {

// The sockets still looked for, sorted; each found one is crossed off.
class TWantedSockets {
public:
    explicit TWantedSockets(const std::vector<uint64_t>& inodes) : inodes_(inodes)
    {
        // take() searches by halving, so the list has to be sorted. Removing duplicates first
        // makes the count of open sockets exact and leaves at most one 0, which is then at the
        // front.
        std::sort(inodes_.begin(), inodes_.end());
        inodes_.erase(std::unique(inodes_.begin(), inodes_.end()), inodes_.end());
        if (!inodes_.empty() && inodes_.front() == 0)
            inodes_.erase(inodes_.begin());  // no process holds a TIME_WAIT socket
        found_.assign(inodes_.size(), false);
        left_ = inodes_.size();
    }
    // True from the start when the list was empty or held just zeros; socketOwners() uses that to
    // skip the walk over the processes.
    bool done() const { return left_ == 0; }
    // True the first time `inode` is met.
    bool take(uint64_t inode)
    {
        // A second process with the same socket gets false, so the first one met stays the owner.
        // As processes are visited in order of their ids, that is the one with the lowest id.
        const auto it = std::lower_bound(inodes_.begin(), inodes_.end(), inode);
        if (it == inodes_.end() || *it != inode)
            return false;
        const auto i = static_cast<std::size_t>(it - inodes_.begin());
        if (found_[i])
            return false;
        found_[i] = true;
        --left_;
        return true;
    }

private:
    std::vector<uint64_t> inodes_;
    std::vector<bool> found_;
    std::size_t left_ = 0;
};

// A whole small file below an open folder, its first line without blanks.
std::string firstLineAt(int dirFd, const char* name)
{
    // Opened relative to the process's folder, so the name belongs to the same process even if its
    // id is reused meanwhile. A link in place of the file is refused. A file that is missing or
    // empty gives an empty name.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? trimBoth(firstLine(std::string(buf, static_cast<std::size_t>(n)))) : std::string();
}

// State shared by the workers of one owner pass. The processes are cut into
// runs of consecutive ids, taken in order; a socket shared after a fork keeps
// the run with the lowest id that holds it, so the result is the one a single
// pass in id order gives. A run stops once every wanted socket has an owner in
// it or in a run before it: later ones could only add higher ids.
class TOwnerSearch {
public:
    TOwnerSearch(std::vector<uint64_t> inodes, std::size_t runs)
        : inodes_(std::move(inodes)), best_(inodes_.size()), covered_(runs)
    {
        // The number of runs stands for "no owner yet", being larger than any run's index. The
        // inodes passed in must be sorted and free of duplicates, because index() searches by
        // halving. They are declared before best_, whose size is taken from them.
        for (auto& b : best_)
            b.store(runs, std::memory_order_relaxed);
        for (auto& c : covered_)
            c.store(0, std::memory_order_relaxed);
    }
    std::size_t size() const { return inodes_.size(); }
    // The index of a wanted socket, or -1.
    std::ptrdiff_t index(uint64_t inode) const
    {
        const auto it = std::lower_bound(inodes_.begin(), inodes_.end(), inode);
        return it == inodes_.end() || *it != inode ? -1 : it - inodes_.begin();
    }
    bool ownedBefore(std::size_t socket, std::size_t run) const
    {
        // True only for a lower run, not for the asking one, which keeps its own list of sockets
        // taken. Relaxed order is enough: a stale value merely costs some extra work, and the
        // owners themselves are not passed through these counters.
        return best_[socket].load(std::memory_order_relaxed) < run;
    }
    // Run `run` holds socket `socket`.
    void found(std::size_t socket, std::size_t run)
    {
        // Lowers the socket's run to the smallest one seen; a failed exchange reloads the old
        // value and tries again. With 8 runs, a find by run 5 adds one to the counters 5 to 7, and
        // a later find by run 2 adds one to 2 to 4. No counter gets the same socket twice, and a
        // find by a higher run changes nothing.
        std::size_t old = best_[socket].load(std::memory_order_relaxed);
        while (old > run && !best_[socket].compare_exchange_weak(old, run, std::memory_order_relaxed)) {
        }
        // covered_[r] counts the sockets owned in runs 0..r
        for (std::size_t r = run; r < std::min(old, covered_.size()); ++r)
            covered_[r].fetch_add(1, std::memory_order_relaxed);
    }
    // Equal to the full number once each wanted socket has an owner in this run or a lower one.
    bool done(std::size_t run) const { return covered_[run].load(std::memory_order_relaxed) == inodes_.size(); }

private:
    std::vector<uint64_t> inodes_;
    std::vector<std::atomic<std::size_t>> best_;
    std::vector<std::atomic<std::size_t>> covered_;
};

// One run of processes below an open /proc folder: one folder read per
// process, readlinkat on its descriptors only, the links read as links and
// never followed, each process's folder opened without following a link, so a
// recorded tree is never left. The command name is read only for processes
// that own a wanted socket.
void ownersInRun(int procFd, const uint32_t* first, const uint32_t* last, std::size_t run, TOwnerSearch& search,
                 std::map<uint64_t, SocketOwner>& owners)
{
    // Marks the sockets this run has already given an owner, as ownedBefore() does not report
    // them.
    std::vector<bool> taken(search.size(), false);
    // A process id has at most 10 digits, and a socket link at most 29 characters with a 20-digit
    // inode. Longer targets belong to other files, so a small buffer loses nothing.
    char name[16], target[64];
    for (const uint32_t* p = first; p != last && !search.done(run); ++p) {
        const uint32_t pid = *p;
        std::snprintf(name, sizeof name, "%u", pid);
        const int pidFd = ::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (pidFd < 0)
            continue;
        const int fdFd = ::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // On success the folder stream owns fdFd and closes it in closedir(). On failure it does
        // not, so the descriptor is closed by hand below.
        DIR* fds = fdFd < 0 ? nullptr : ::fdopendir(fdFd);
        if (!fds) {
            if (fdFd >= 0)
                ::close(fdFd);
            ::close(pidFd);
            continue;  // other users' descriptors are closed to an ordinary user
        }
        std::string comm;
        bool named = false;
        while (const dirent* e = ::readdir(fds)) {
            // Entries of unknown type are let through, because some file systems do not report
            // one; reading them as a link then decides.
            if (e->d_name[0] == '.' || (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN))
                continue;
            const ssize_t n = ::readlinkat(::dirfd(fds), e->d_name, target, sizeof target);
            // readlinkat adds no terminating zero and cuts long targets without notice. A target
            // that fills the buffer may have been cut, so it is passed over, and the length is
            // handed on explicitly.
            if (n <= 0 || n == static_cast<ssize_t>(sizeof target))
                continue;
            const auto inode = socketInode(std::string_view(target, static_cast<std::size_t>(n)));
            if (!inode)
                continue;
            const auto socket = search.index(*inode);
            // Skips sockets nobody asked for, those this run already has, and those with an owner
            // in a lower run, whose process ids are smaller. An owner in a higher run does not
            // count, as this one replaces it.
            if (socket < 0 || taken[static_cast<std::size_t>(socket)] ||
                search.ownedBefore(static_cast<std::size_t>(socket), run))
                continue;
            taken[static_cast<std::size_t>(socket)] = true;
            // Read at the first match and reused for the process's other sockets. An own flag is
            // needed because the name itself may be empty.
            if (!named) {
                comm = firstLineAt(pidFd, "comm");
                named = true;
            }
            owners.emplace(*inode, SocketOwner {pid, comm});
            // Reported after the owner is stored, and tested at once, so that the rest of a long
            // descriptor list is not read for nothing.
            search.found(static_cast<std::size_t>(socket), run);
            if (search.done(run))
                break;
        }
        ::closedir(fds);
        ::close(pidFd);
    }
}

}  // namespace

// Finds for each wanted inode the process with the lowest id that has the socket open. Inodes
// without an entry in the result have no visible holder, for instance because the process belongs
// to another user. A thread count of 0 lets the function choose, and the count does not affect
// which owner is picked.
std::map<uint64_t, SocketOwner> socketOwnersUnder(const std::string& procFolder, const std::vector<uint64_t>& inodes,
                                                  unsigned threads)
{
    std::map<uint64_t, SocketOwner> owners;
    // Brought into the form TOwnerSearch needs: sorted, without duplicates and without 0.
    std::vector<uint64_t> wanted = inodes;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (!wanted.empty() && wanted.front() == 0)
        wanted.erase(wanted.begin());  // no process holds a TIME_WAIT socket
    if (wanted.empty())
        return owners;
    const int procFd = ::open(procFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return owners;
    std::vector<uint32_t> pids;
    // Listing works on a duplicate, since closedir() closes the descriptor it was given. The
    // original stays open for the workers, which open the process folders relative to it.
    if (DIR* dir = ::fdopendir(::dup(procFd))) {
        while (const dirent* e = ::readdir(dir)) {
            uint64_t pid = 0;
            // Keeps the entries whose name is a number; "self", "net" and the like are no
            // processes.
            if (parseDecimalNumber(e->d_name, pid) && pid != 0 && pid <= 0xFFFFFFFFu)
                pids.push_back(static_cast<uint32_t>(pid));
        }
        ::closedir(dir);
    }
    // The order of the ids is what makes "lowest run" mean "lowest ids"; the folder itself
    // promises no order.
    std::sort(pids.begin(), pids.end());
    // Reading thousands of descriptor links is system-call bound: a few
    // threads cut the wall time, more only queue in the kernel.
    constexpr std::size_t kRunLength = 32;
    // hardware_concurrency() may return 0 when the number is not known, and the lower limit turns
    // that into one thread.
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // At most one thread per 32 processes, rounded up: 100 processes allow 4 threads and 20 allow
    // one. With no processes the result is 0, which the next line raises to 1.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, (pids.size() + kRunLength - 1) / kRunLength));
    threads = std::max(threads, 1u);
    // Several runs per thread, so the one holding the shown sockets does not
    // leave the others waiting.
    const std::size_t runs = threads == 1 ? 1 : std::min<std::size_t>(threads * 8, (pids.size() + kRunLength - 1) / kRunLength);
    // For 300 processes and 4 threads there are 10 runs: 8 per thread would be 32, but blocks of
    // 32 processes give no more than 10.
    TOwnerSearch search(std::move(wanted), runs);
    // One map per run, written by the single thread that took the run, so the maps need no lock.
    std::vector<std::map<uint64_t, SocketOwner>> found(runs);
    std::atomic<std::size_t> next {0};
    auto work = [&] {
        // The counter hands out each run once and in rising order. Low runs are thus started
        // first, which lets the higher ones stop early.
        for (std::size_t run; (run = next.fetch_add(1, std::memory_order_relaxed)) < runs;) {
            // Cuts the list into neighbouring parts without gaps or overlap: of 300 processes in
            // 10 runs, run 3 gets the places 90 to 119. The end of one run is computed by the same
            // formula as the start of the next.
            const std::size_t from = pids.size() * run / runs, to = pids.size() * (run + 1) / runs;
            if (!search.done(run))
                ownersInRun(procFd, pids.data() + from, pids.data() + to, run, search, found[run]);
        }
    };
    {
        // The threads are joined at the end of this block. Only then may the descriptor be closed
        // and the maps be read, as the workers use both.
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work);
        // The calling thread takes part, which is why the loop above starts one thread fewer.
        work();
    }
    ::close(procFd);
    // merge() leaves an entry alone when its key already exists, so a socket found in several runs
    // keeps the owner from the earliest one.
    for (auto& runOwners : found)  // the lowest run first: its ids are the lowest
        owners.merge(runOwners);
    return owners;
}

// In a replay the recorded owner list is used when there is one. Otherwise the processes are
// walked: with socketOwnersUnder() where the reader stands for a real folder, or one file at a
// time through the general interface.
std::map<uint64_t, SocketOwner> LinuxNetwork::socketOwners(const std::vector<uint64_t>& inodes)
{
    std::map<uint64_t, SocketOwner> owners;
    TWantedSockets wanted(inodes);
    // A recording keeps only the owners found, never the other descriptors
    // of every process (they name the files each one has open).
    if (ctx_.replay)
        if (const auto text = ctx_.files.read("/raw/socket_owners.txt")) {
            for (const auto& line : splitLines(*text)) {
                // Inode, process id and name. A line needs the first two; a missing name is left
                // empty. take() comes last in the test, so a line that fails the other checks does
                // not use up its socket.
                const auto f = SplitTabs(line);
                uint64_t inode = 0, pid = 0;
                if (f.size() >= 2 && parseDecimalNumber(f[0], inode) && parseDecimalNumber(f[1], pid) &&
                    pid <= 0xFFFFFFFFu && wanted.take(inode))
                    owners.try_emplace(inode, SocketOwner {static_cast<uint32_t>(pid), f.size() >= 3 ? f[2] : ""});
            }
            // The recorded list is final even if some sockets have no owner in it, as they had
            // none when it was made.
            return owners;
        }
    if (wanted.done())
        return owners;
    // A live walk goes through a reader without a recorder, which keeps the descriptor links of
    // the processes out of the recording. A replay uses its own reader, which is rooted in the
    // recorded folder.
    RootFs unrecorded("/");
    FileReader& files = ctx_.replay ? ctx_.files : unrecorded;
    if (auto* rootFs = dynamic_cast<RootFs*>(&files)) {
        if (const std::string proc = rootFs->hostPath("/proc"); !proc.empty())
            owners = socketOwnersUnder(proc, inodes);
    } else if (const auto procs = files.list("/proc")) {
        // The same rule as in the fast way, step by step: ids sorted, the first holder wins, and
        // the walk ends once each wanted socket is found.
        std::vector<uint32_t> pids;
        for (const auto& p : *procs) {
            uint64_t pid = 0;
            if (parseDecimalNumber(p.name, pid) && pid != 0 && pid <= 0xFFFFFFFFu)
                pids.push_back(static_cast<uint32_t>(pid));
        }
        std::sort(pids.begin(), pids.end());
        for (const uint32_t pid : pids) {
            if (wanted.done())
                break;
            const std::string dir = "/proc/" + std::to_string(pid);
            if (const auto fds = files.list(dir + "/fd"))
                for (const auto& fd : *fds)
                    if (const auto link = files.readLink(dir + "/fd/" + fd.name))
                        if (const auto inode = socketInode(*link); inode && wanted.take(*inode))
                            owners.emplace(*inode, SocketOwner {pid, attribute(files, dir + "/comm")});
        }
    }
    // Written even when no owner was found. The file's presence is what tells a replay not to
    // search the processes itself.
    if (ctx_.recorder) {
        std::string text;
        for (const auto& [inode, owner] : owners) {
            // inode, pid and command name, tab-separated (a name may hold blanks)
            text += std::to_string(inode) + "\t" + std::to_string(owner.pid) + "\t" + owner.name + "\n";
        }
        ctx_.recorder->raw("socket_owners.txt", text);
    }
    return owners;
}

// NetworkManager's own numbers are passed on unchanged, with "known" telling whether they mean
// anything. In a replay a number that is missing leaves the field at its initial value.
ConnectivityFacts LinuxNetwork::connectivity()
{
    ConnectivityFacts facts;
    if (ctx_.replay) {
        facts.known = manager_.get("available").value_or("0") == "1";
        uint64_t v = 0;
        if (parseDecimalNumber(manager_.get("state").value_or(""), v))
            facts.state = static_cast<uint32_t>(v);
        if (parseDecimalNumber(manager_.get("connectivity").value_or(""), v))
            facts.connectivity = static_cast<uint32_t>(v);
        return facts;
    }
    if (auto bus = DBusClient::system(kServiceTimeoutUs); bus && bus->hasOwner(kNM)) {
        const auto state = bus->getU32(kNM, kNMPath, kNM, "State");
        const auto connectivity = bus->getU32(kNM, kNMPath, kNM, "Connectivity");
        // One of the two properties is enough; the other is then reported as 0.
        if (state || connectivity) {
            facts.known = true;
            facts.state = state.value_or(0);
            facts.connectivity = connectivity.value_or(0);
        }
    }
    // Stored in each live run, also without NetworkManager, so that a replay finds "0" and reports
    // the state as unknown.
    manager_.put("available", facts.known ? "1" : "0");
    manager_.put("state", std::to_string(facts.state));
    manager_.put("connectivity", std::to_string(facts.connectivity));
    return facts;
}

// Collects the proxy variables of the environment and the settings of one desktop, KDE or GNOME.
// Passwords in the values are masked before they are returned or recorded, so a replay sees the
// masked text as well.
ProxySettings LinuxNetwork::proxySettings()
{
    static const char* const kNames[] = {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy",
                                         "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"};
    ProxySettings s;
    std::string home;
    if (ctx_.replay) {
        // A variable that was not set has no recorded value and is left out, as in the live case.
        for (const char* n : kNames)
            if (const auto v = proxy_.get(n))
                s.environment.emplace_back(n, *v);
        home = proxy_.get("home").value_or("");
    } else {
        for (const char* n : kNames)
            if (const char* v = std::getenv(n)) {
                s.environment.emplace_back(n, maskUrlPassword(v));
                proxy_.put(n, maskUrlPassword(v));
            }
        if (const char* h = std::getenv("HOME"))
            home = h;
        proxy_.put("home", home);
    }
    std::string config = home.empty() ? std::string() : home + "/.config";
    // Replaces the default folder. Relative paths are ignored, as the XDG rules for this variable
    // demand.
    if (!ctx_.replay)
        if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
            config = x;
    if (!config.empty())
        if (const auto text = ctx_.files.read(config + "/kioslaverc", kSmallFile)) {
            // A file without known proxy keys leaves the desktop unnamed, which lets GNOME's
            // settings take its place below.
            s.desktopValues = parseKdeProxySettings(*text);
            if (!s.desktopValues.empty())
                s.desktop = "KDE";
        }
    // GNOME's (and the desktops that share its proxy schema): in a GNOME
    // session, or where KDE has none. The database holds all of the user's
    // desktop settings, so a recording keeps only the proxy values.
    std::vector<std::pair<std::string, std::string>> gnome;
    std::string session;
    if (ctx_.replay) {
        session = proxy_.get("session").value_or("");
        uint64_t count = 0;
        parseDecimalNumber(proxy_.get("gnome.count").value_or("0"), count);
        // The limit is above what parseGnomeProxySettings() can return, which is 7 pairs: the
        // mode, the script address, four schemes and the list of exceptions.
        for (uint64_t i = 0; i < std::min<uint64_t>(count, 16); ++i) {
            const std::string k = "gnome." + std::to_string(i) + ".";
            gnome.emplace_back(proxy_.get(k + "name").value_or(""), proxy_.get(k + "value").value_or(""));
        }
    } else {
        if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"))
            session = d;
        // Read past the recorder, because the whole database would otherwise end up in the
        // recording; just the pairs extracted from it are stored.
        RootFs unrecorded("/");
        if (!config.empty())
            if (const auto db = unrecorded.read(config + "/dconf/user", 16u << 20))
                gnome = parseGnomeProxySettings(*db);
        for (auto& [name, value] : gnome)
            value = maskUrlPassword(value);
        proxy_.put("session", session);
        proxy_.put("gnome.count", std::to_string(gnome.size()));
        for (std::size_t i = 0; i < gnome.size(); ++i) {
            proxy_.put("gnome." + std::to_string(i) + ".name", gnome[i].first);
            proxy_.put("gnome." + std::to_string(i) + ".value", gnome[i].second);
        }
    }
    // An unnamed session does not count as another desktop, so KDE's settings stay in force when
    // the session is not known.
    const bool otherThanKde = !session.empty() && lowerAscii(session).find("kde") == std::string::npos;
    // GNOME's values are used if KDE gave none or the session is another desktop's. With both
    // present, "KDE" keeps KDE's values and "ubuntu:GNOME" switches to GNOME's.
    if (!gnome.empty() && (s.desktop.empty() || otherThanKde)) {
        s.desktop = "GNOME";
        s.desktopValues = gnome;
    }
    return s;
}

// Without a Samba configuration the result is nothing, which differs from an empty list for a
// configuration that defines no shares.
std::optional<std::vector<SambaShare>> LinuxNetwork::sambaShares()
{
    const auto text = ctx_.files.read("/etc/samba/smb.conf", 1u << 20);
    if (!text)
        return std::nullopt;
    return parseSambaShares(*text);
}

// The mounts are those this process sees, so ones made in another mount namespace do not appear.
// An unreadable table gives an empty list.
std::vector<NetworkMount> LinuxNetwork::networkMounts()
{
    const auto text = ctx_.files.read("/proc/self/mountinfo", 16u << 20);
    return text ? parseNetworkMounts(*text) : std::vector<NetworkMount> {};
}

}  // namespace platform::linuxhost
