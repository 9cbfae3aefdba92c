#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/Host.h"
#include "platform/Secrets.h"
#include "platform/linux/LinuxNetwork.h"
#include "platform/linux/LinuxWifi.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::linuxhost;

namespace {

struct TTree {
    TTree() : root(MakeTempDir("net")) {}
    ~TTree() { fs::remove_all(root); }
    void Put(const std::string& path, const std::string& text) { WriteFileBytes(root + path, text); }
    void Link(const std::string& path, const std::string& target)
    {
        fs::create_directories(fs::path(root + path).parent_path());
        fs::create_symlink(target, root + path);
    }
    std::string root;
};

std::string Text(const IpAddress& a) { return formatIpAddress(a); }

}  // namespace

TEST(LinuxNetworkParsers, RoutesOfBothFamilies)
{
    // As the kernel prints them: IPv4 words in the host's order, padded lines.
    const auto v4 = parseProcNetRoute(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "va\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0          \n"
        "va\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "vb\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"  // not up
        "garbage line\n");
    ASSERT_EQ(v4.size(), 2u);
    EXPECT_EQ(Text(v4[0].destination), "0.0.0.0");
    EXPECT_EQ(v4[0].prefixLength, 0);
    ASSERT_TRUE(v4[0].gateway);
    EXPECT_EQ(Text(*v4[0].gateway), "192.0.2.1");
    EXPECT_EQ(v4[0].metric, 100u);
    EXPECT_EQ(Text(v4[1].destination), "192.0.2.0");
    EXPECT_EQ(v4[1].prefixLength, 24);
    EXPECT_FALSE(v4[1].gateway);

    const auto v6 = parseProcNetIpv6Route(
        "20010db8000000000000000000000000 20 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     va\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "20010db8000000000000000000000001 00000400 00000001 00000000 00000003     va\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n");
    ASSERT_EQ(v6.size(), 2u);  // the unreachable entry of lo is no route
    EXPECT_EQ(Text(v6[0].destination), "2001:db8::");
    EXPECT_EQ(v6[0].prefixLength, 32);
    EXPECT_FALSE(v6[0].gateway);
    ASSERT_TRUE(v6[1].gateway);
    EXPECT_EQ(Text(*v6[1].gateway), "2001:db8::1");
    EXPECT_EQ(v6[1].metric, 0x400u);
    EXPECT_EQ(v6[1].interfaceName, "va");
}

TEST(LinuxNetworkParsers, TcpTablesOfTheCorpusAndAMalformedLine)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string proc = SharedFixtures() + "/sysfs_trees/procfs-fixtures/proc/net/";
    const auto v4 = parseProcNetTcp(ReadFileBytes(proc + "tcp"), 4);
    ASSERT_EQ(v4.size(), 3u);
    EXPECT_EQ(Text(v4[0].local), "10.0.0.5");
    EXPECT_EQ(v4[0].localPort, 22);
    EXPECT_EQ(v4[0].state, 0x0A);
    EXPECT_EQ(v4[0].inode, 2740u);
    const auto v6 = parseProcNetTcp(ReadFileBytes(proc + "tcp6"), 6);
    ASSERT_EQ(v6.size(), 2u);
    EXPECT_EQ(Text(v6[0].local), "::");
    EXPECT_EQ(v6[0].localPort, 5355);
    EXPECT_EQ(v6[0].uid, 981u);
    EXPECT_EQ(Text(v6[1].local), "fe80::56e1:adff:fe7c:6609");
    EXPECT_EQ(v6[1].localPort, 0xC781);
    EXPECT_EQ(v6[1].inode, 11337031u);

    // Cut short, a bad hex digit, a wrong family: each line is skipped alone.
    const auto mixed = parseProcNetTcp(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:01BD 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1\n"
        "   1: 0100007F:01BD 00000000:00\n"
        "   2: 0100007G:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   3: 00000000000000000000000000000000:0016 00000000:0000 0A 0:0 00:0 0 0 0 5 1\n"
        "   4: 0100007F:0050 0200007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 77 1\n",
        4);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(Text(mixed[0].local), "127.0.0.1");
    EXPECT_EQ(mixed[0].localPort, 445);
    EXPECT_EQ(mixed[1].remotePort, 0xD431);
    EXPECT_EQ(mixed[1].uid, 1000u);
}

// The live table comes from the kernel's socket dump; it gives a socket as
// /proc/net/tcp does, field for field: the test's own listening sockets
// (other tests open and close theirs meanwhile).
TEST(LinuxNetwork, SocketDumpAgreesWithProcNetTcp)
{
    struct Listener {
        int fd = -1;
        uint16_t port = 0;
        ~Listener()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } v4, v6;
    v4.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(v4.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(v4.fd, 1), 0);
    ASSERT_EQ(::getsockname(v4.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    v4.port = ntohs(a.sin_port);
    v6.fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 b {};
    b.sin6_family = AF_INET6;
    b.sin6_addr = in6addr_loopback;
    len = sizeof b;
    const bool haveV6 = v6.fd >= 0 && ::bind(v6.fd, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0 &&
                        ::listen(v6.fd, 1) == 0 && ::getsockname(v6.fd, reinterpret_cast<sockaddr*>(&b), &len) == 0;
    v6.port = haveV6 ? ntohs(b.sin6_port) : 0;

    // Family 0 asks for both families in one dump.
    const auto both = platform::linuxhost::dumpTcpSockets(0);
    for (const int family : {4, 6}) {
        const auto dumped = platform::linuxhost::dumpTcpSockets(family);
        if (!dumped || !both)
            GTEST_SKIP() << "skipped: this kernel has no TCP socket dump";
        const std::string text = ReadFileBytes(family == 4 ? "/proc/net/tcp" : "/proc/net/tcp6");
        const auto listed = platform::linuxhost::parseProcNetTcp(text, family);
        const uint16_t port = family == 4 ? v4.port : v6.port;
        if (port == 0)
            continue;
        auto find = [port, family](const std::vector<platform::TcpConnection>& all) -> const platform::TcpConnection* {
            for (const auto& c : all)
                if (c.localPort == port && c.state == 10 && c.local.family == family)
                    return &c;
            return nullptr;
        };
        const auto* l = find(listed);
        ASSERT_NE(l, nullptr) << "family " << family;
        for (const auto* d : {find(*dumped), find(*both)}) {
            ASSERT_NE(d, nullptr) << "family " << family;
            EXPECT_EQ(d->local, l->local);
            EXPECT_EQ(d->remote, l->remote);
            EXPECT_EQ(d->remotePort, l->remotePort);
            EXPECT_EQ(d->uid, l->uid);
            EXPECT_EQ(d->inode, l->inode);
            EXPECT_NE(d->inode, 0u);
        }
        for (const auto& c : *dumped)
            EXPECT_EQ(c.local.family, family);
    }
}

TEST(LinuxNetworkParsers, ConfigurationTexts)
{
    const auto rc = parseResolvConf("# generated\nnameserver 192.0.2.53\nnameserver fe80::1%eth0 ; zone\n"
                                    "nameserver 192.0.2.54\nnameserver 192.0.2.55\nnameserver bogus\n"
                                    "search a.example b.example\ndomain c.example\n");
    ASSERT_EQ(rc.servers.size(), 3u);  // the C library uses three
    EXPECT_EQ(Text(rc.servers[1].address), "fe80::1");
    EXPECT_EQ(rc.searchDomains, std::vector<std::string>({"c.example"}));  // the last of search/domain wins

    const auto shares = parseSambaShares(
        "[global]\n   workgroup = WG\n[Public]\n  path = /srv/pub\n  comment = For \\\n everyone\n"
        "; [commented]\n[print$]\npath=/var/lib/samba/printers\n[gone]\npath=/x\navailable = no\n[homes]\n");
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[0].name, "Public");
    EXPECT_EQ(shares[0].path, "/srv/pub");
    EXPECT_EQ(shares[0].comment, "For  everyone");
    EXPECT_EQ(shares[1].name, "print$");  // the page leaves it out, not the reader
    EXPECT_EQ(shares[2].name, "homes");

    const auto mounts = parseNetworkMounts(
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / /mnt/my\\040files rw,relatime - cifs //nas/My\\040Files rw,vers=3.1.1\n"
        "41 22 0:51 / /srv/nfs rw - nfs4 192.0.2.9:/export rw\n"
        "42 22 0:52 / /home/a/remote rw,nosuid shared:9 - fuse.sshfs a@host: rw\n"
        "43 22 0:53 / /broken rw -\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/my files");
    EXPECT_EQ(mounts[0].source, "//nas/My Files");
    EXPECT_EQ(mounts[1].fsType, "nfs4");
    EXPECT_EQ(mounts[2].source, "a@host:");

    const auto leases = parseDhclientLeases(
        "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 192.0.2.1;\n}\n"
        "lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 192.0.2.2;\n"
        "  option domain-name \"lan.example\";\n}\nlease {\n  interface \"wl");
    ASSERT_EQ(leases.size(), 1u);
    EXPECT_EQ(Text(*leases[0].server4), "192.0.2.2");
    EXPECT_EQ(leases[0].domain, "lan.example");
    // dhclient -6's file: the options follow nested blocks, the server is a
    // DUID; the IPv6 lease joins the interface's IPv4 one.
    const std::string v6 =
        "default-duid \"\\000\\001\\000\\001,\\2075\\300RT\\000\\022\\064V\";\n"
        "lease6 {\n  interface \"eth0\";\n  ia-na 5e:fa:12:34 {\n    starts 1703145600;\n    renew 1800;\n"
        "    rebind 2880;\n    iaaddr 2001:db8:0:1::1a2 {\n      starts 1703145600;\n      preferred-life 4500;\n"
        "      max-life 7200;\n    }\n  }\n  option dhcp6.client-id 0:1:0:1:2c:87:35:c0:52:54:0:12:34:56;\n"
        "  option dhcp6.server-id 0:1:0:1:2b:1f:aa:10:52:54:0:ab:cd:ef;\n"
        "  option dhcp6.name-servers 2001:db8:0:1::53;\n"
        "  option dhcp6.domain-search \"v6.example.\",\"corp.example.\";\n}\n";
    const auto only6 = parseDhclientLeases(v6);
    ASSERT_EQ(only6.size(), 1u);
    EXPECT_EQ(only6[0].interfaceName, "eth0");
    EXPECT_FALSE(only6[0].server4);
    EXPECT_FALSE(only6[0].server6);
    EXPECT_EQ(only6[0].domain, "v6.example");
    const auto both = parseDhclientLeases("lease {\n  interface \"eth0\";\n  option dhcp-server-identifier 192.0.2.1;\n}\n" + v6);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(Text(*both[0].server4), "192.0.2.1");
    const auto networkd = parseNetworkdLease("# This is private data.\nADDRESS=192.0.2.7\nSERVER_ADDRESS=192.0.2.1\n"
                                             "DOMAINNAME=home.example\n");
    EXPECT_EQ(Text(*networkd.server4), "192.0.2.1");
    EXPECT_EQ(networkd.domain, "home.example");

    EXPECT_EQ(socketInode("socket:[12345]"), 12345u);
    EXPECT_FALSE(socketInode("pipe:[12345]"));
    EXPECT_FALSE(socketInode("socket:[]"));
    EXPECT_FALSE(socketInode("socket:[12x]"));

    const auto kde = parseKdeProxySettings("[General]\nhttpProxy=nope\n[Proxy Settings]\nProxyType=1\n"
                                           "httpProxy=http://bob:hunter2@proxy.example 3128\nNoProxyFor=localhost\n");
    ASSERT_EQ(kde.size(), 3u);
    EXPECT_EQ(kde[1].second, "http://bob:********@proxy.example 3128");
}

TEST(Secrets, ProxyPasswordsAreMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:pw@proxy:3128/", "http://user:********@proxy:3128/"},
        {"user:pw@proxy:3128", "user:********@proxy:3128"},
        {"http://proxy:3128", "http://proxy:3128"},
        {"http://user@proxy:3128", "http://user@proxy:3128"},
        {"http://proxy/path@x", "http://proxy/path@x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(maskUrlPassword(in), out) << in;
}

TEST(LinuxNetwork, InterfacesOfRecordedTrees)
{
    REQUIRE_SHARED_FIXTURES();
    {
        auto host = makeSnapshotHost(SharedFixtures() + "/sysfs_trees/procfs-fixtures");
        const auto list = host->network->interfaces();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);
        const auto& eth = list->front();
        EXPECT_EQ(eth.name, "eth0");
        EXPECT_EQ(eth.index, 2u);
        EXPECT_EQ(eth.hardwareType, 1u);
        EXPECT_EQ(eth.hardwareAddress, std::vector<uint8_t>(6, 0x01));
        EXPECT_EQ(eth.mtu, 1500u);
        EXPECT_EQ(eth.speedMbps, 1000);
        EXPECT_EQ(eth.operState, "up");
        EXPECT_EQ(eth.flags, 0x1303u);
        EXPECT_FALSE(eth.wireless);
    }
    {
        // bonding_masters and a plain file are no interfaces.
        auto host = makeSnapshotHost(SharedFixtures() + "/sysfs_trees/node_exporter-fixtures");
        const auto list = host->network->interfaces();
        ASSERT_TRUE(list);
        std::vector<std::string> names;
        for (const auto& n : *list)
            names.push_back(n.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::vector<std::string>({"bond0", "dmz", "int"}));
    }
}

TEST(LinuxNetwork, DevicesBehindInterfacesAndAFailingSpeed)
{
    TTree t;
    const std::string pci = "/sys/devices/pci0000:00/0000:00:1f.6";
    t.Put(pci + "/net/eno1/ifindex", "2\n");
    t.Put(pci + "/net/eno1/type", "1\n");
    t.Put(pci + "/net/eno1/address", "00:1a:2b:3c:4d:5e\n");
    t.Put(pci + "/net/eno1/operstate", "down\n");
    t.Put(pci + "/net/eno1/flags", "0x1003\n");
    t.Put(pci + "/net/eno1/speed", "");  // EINVAL while the link is down reads as nothing
    t.Link("/sys/class/net/eno1", "../../devices/pci0000:00/0000:00:1f.6/net/eno1");
    t.Link(pci + "/driver", "../../../bus/pci/drivers/e1000e");
    t.Link(pci + "/subsystem", "../../../bus/pci");
    t.Put("/run/udev/data/n2", "E:ID_VENDOR_FROM_DATABASE=Intel Corporation\n"
                               "E:ID_MODEL_FROM_DATABASE=Ethernet Connection I219-LM\n");
    const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    t.Put(usb + "/product", "USB 10/100 LAN\n");
    t.Put(usb + "/manufacturer", "Realtek\n");
    t.Put(usb + "/1-2:1.0/net/enx1/ifindex", "5\n");
    t.Put(usb + "/1-2:1.0/net/enx1/speed", "-1\n");
    t.Link(usb + "/1-2:1.0/subsystem", "../../../../../bus/usb");
    t.Link("/sys/class/net/enx1", "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/net/enx1");
    t.Put("/sys/devices/virtual/net/wg0/ifindex", "7\n");
    t.Put("/sys/devices/virtual/net/wg0/type", "65534\n");
    t.Link("/sys/class/net/wg0", "../../devices/virtual/net/wg0");
    t.Put("/sys/devices/virtual/net/wlan0/ifindex", "9\n");
    t.Put("/sys/devices/virtual/net/wlan0/phy80211/name", "phy0\n");
    t.Link("/sys/class/net/wlan0", "../../devices/virtual/net/wlan0");

    auto host = makeSnapshotHost(t.root);
    const auto list = host->network->interfaces();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    const auto& eno = (*list)[0];
    EXPECT_EQ(eno.deviceSysPath, pci);
    EXPECT_EQ(eno.kernelPath, "/devices/pci0000:00/0000:00:1f.6/net/eno1");
    EXPECT_EQ(eno.driver, "e1000e");
    EXPECT_EQ(eno.deviceBus, "pci");
    EXPECT_EQ(eno.deviceDescription, "Intel Corporation Ethernet Connection I219-LM");
    EXPECT_FALSE(eno.speedMbps);
    const auto& enx = (*list)[1];
    EXPECT_EQ(enx.deviceBus, "usb");
    EXPECT_EQ(enx.deviceDescription, "Realtek USB 10/100 LAN");
    EXPECT_FALSE(enx.speedMbps);  // -1: the driver cannot tell
    EXPECT_TRUE((*list)[2].deviceSysPath.empty());
    EXPECT_EQ((*list)[2].hardwareType, 65534u);
    EXPECT_TRUE((*list)[3].wireless);
}

TEST(LinuxNetwork, NameServersSkipTheLocalStub)
{
    TTree t;
    t.Put("/etc/resolv.conf", "nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch lan.example\n");
    {
        auto host = makeSnapshotHost(t.root);
        const auto cfg = host->network->dns();
        EXPECT_TRUE(cfg.servers.empty());  // no upstream file: nothing rather than the stub
        EXPECT_EQ(cfg.searchDomains, std::vector<std::string>({"lan.example"}));
    }
    t.Put("/run/systemd/resolve/resolv.conf", "nameserver 192.0.2.53\nnameserver 2001:db8::53\n");
    {
        auto host = makeSnapshotHost(t.root);
        const auto cfg = host->network->dns();
        ASSERT_EQ(cfg.servers.size(), 2u);
        EXPECT_EQ(Text(cfg.servers[0].address), "192.0.2.53");
        EXPECT_EQ(Text(cfg.servers[1].address), "2001:db8::53");
    }
    // A recording of resolved's answer wins over the files.
    t.Put("/raw/resolved.txt", "available=1\ndns=2/192.0.2.99,0/2001:db8::99\ndomains=2/corp.example,0/x.example\n");
    auto host = makeSnapshotHost(t.root);
    const auto cfg = host->network->dns();
    EXPECT_EQ(cfg.source, "resolved");
    ASSERT_EQ(cfg.servers.size(), 2u);
    EXPECT_EQ(cfg.servers[0].interfaceIndex, 2u);
    EXPECT_EQ(cfg.linkDomains.at(2), std::vector<std::string>({"corp.example"}));
    EXPECT_EQ(cfg.searchDomains, std::vector<std::string>({"x.example"}));
}

TEST(LinuxNetwork, SocketOwnersFromOnePassOverTheProcesses)
{
    TTree t;
    t.Put("/proc/100/comm", "sshd\n");
    t.Link("/proc/100/fd/3", "socket:[5001]");
    t.Link("/proc/100/fd/4", "/dev/null");
    t.Link("/proc/100/fd/5", "socket:[5002]");
    t.Put("/proc/200/comm", "secret\n");  // no fd folder: another user's process
    t.Put("/proc/300/comm", "worker\n");
    t.Link("/proc/300/fd/7", "socket:[5001]");  // shared after fork: the lowest process id stays
    t.Link("/proc/300/fd/8", "socket:[5003]");
    t.Put("/proc/40/comm", "early\n");
    t.Link("/proc/40/fd/1", "socket:[5004]");  // not asked for
    t.Put("/proc/self/comm", "me\n");
    // A process folder that is a link leads nowhere outside the tree.
    fs::create_directories(t.root + "/outside/fd");
    fs::create_symlink("socket:[5005]", t.root + "/outside/fd/1");
    fs::create_symlink("../outside", t.root + "/proc/500");
    auto host = makeSnapshotHost(t.root);
    const auto owners = host->network->socketOwners({5002, 5001, 5003, 5005, 0, 5001, 9999});
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners.at(5001).pid, 100u);
    EXPECT_EQ(owners.at(5001).name, "sshd");
    EXPECT_EQ(owners.at(5002).pid, 100u);
    EXPECT_EQ(owners.at(5003).name, "worker");
    EXPECT_TRUE(host->network->socketOwners({}).empty());

    // A recording keeps only the owners, names with blanks included.
    t.Put("/raw/socket_owners.txt", "6001\t77\tWeb Content\nbad line\n6002\t78\t\n6003\t79\tother\n");
    auto recorded = makeSnapshotHost(t.root);
    const auto kept = recorded->network->socketOwners({6001, 6002});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(6001).name, "Web Content");
    EXPECT_EQ(kept.at(6002).pid, 78u);
}

// The pass is cut over threads in runs of consecutive process ids; whatever
// the cut, a socket shared across runs keeps its lowest owner, and a run that
// meets every wanted socket first does not stop a lower one from winning.
TEST(LinuxNetwork, SocketOwnersTheSameOverAnyNumberOfThreads)
{
    TTree t;
    constexpr int kProcesses = 600;
    std::vector<uint64_t> wanted;
    for (int p = 0; p < kProcesses; ++p) {
        const std::string dir = "/proc/" + std::to_string(1000 + p);
        t.Put(dir + "/comm", "proc" + std::to_string(p) + "\n");
        t.Link(dir + "/fd/0", "/dev/null");
        t.Link(dir + "/fd/3", "socket:[" + std::to_string(100000 + p) + "]");
        // Every tenth process also holds a socket of one near the end, as after a fork.
        if (p % 10 == 0)
            t.Link(dir + "/fd/4", "socket:[" + std::to_string(100000 + kProcesses - 1 - p / 10) + "]");
        if (p % 7 == 0)
            wanted.push_back(100000 + p);
    }
    for (int k = 0; k < 60; ++k)
        wanted.push_back(100000 + kProcesses - 1 - k);
    // The last processes' own sockets, wanted alone: the runs that hold them
    // finish first, the lower runs holding shared copies still win.
    const std::vector<uint64_t> tail {100000 + kProcesses - 1, 100000 + kProcesses - 30};
    const std::string proc = t.root + "/proc";
    const auto single = platform::linuxhost::socketOwnersUnder(proc, wanted, 1);
    ASSERT_EQ(single.size(), std::set<uint64_t>(wanted.begin(), wanted.end()).size());
    EXPECT_EQ(single.at(100000 + kProcesses - 1).pid, 1000u);
    EXPECT_EQ(single.at(100000 + kProcesses - 1).name, "proc0");
    EXPECT_EQ(single.at(100000 + kProcesses - 30).pid, 1290u);
    EXPECT_EQ(single.at(100000 + 7).pid, 1007u);
    const auto singleTail = platform::linuxhost::socketOwnersUnder(proc, tail, 1);
    ASSERT_EQ(singleTail.size(), 2u);
    EXPECT_EQ(singleTail.at(100000 + kProcesses - 30).pid, 1290u);
    for (const unsigned threads : {0u, 2u, 3u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        for (int round = 0; round < 5; ++round) {
            const auto owners = platform::linuxhost::socketOwnersUnder(proc, wanted, threads);
            ASSERT_EQ(owners.size(), single.size());
            for (const auto& [inode, owner] : single) {
                EXPECT_EQ(owners.at(inode).pid, owner.pid) << inode;
                EXPECT_EQ(owners.at(inode).name, owner.name) << inode;
            }
            const auto owned = platform::linuxhost::socketOwnersUnder(proc, tail, threads);
            ASSERT_EQ(owned.size(), 2u);
            EXPECT_EQ(owned.at(100000 + kProcesses - 1).pid, 1000u);
            EXPECT_EQ(owned.at(100000 + kProcesses - 30).pid, 1290u);
        }
    }
}

TEST(LinuxWifi, RecordedScanSurvivesItsOwnFormat)
{
    WifiScan scan;
    scan.available = true;
    scan.source = "nl80211";
    WifiDevice dev;
    dev.interfaceName = "wlan0";
    WifiAccessPoint ap;
    ap.ssid = std::string("caf\xc3\xa9\0x", 7);
    ap.rsnFlags = 0x188;
    ap.frequencyMhz = 5180;
    ap.hwAddress = "00:1A:2B:3C:4D:5E";
    ap.active = true;
    dev.accessPoints.push_back(ap);
    WifiBss bss;
    bss.bssid = {0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    bss.signalMbm = -5550;
    bss.status = 1;
    bss.ies = {0, 3, 'a', 'b', 'c'};
    dev.bss.push_back(bss);
    scan.devices.push_back(dev);
    const WifiScan back = parseWifiScan(formatWifiScan(scan));
    ASSERT_EQ(back.devices.size(), 1u);
    EXPECT_EQ(back.devices[0].accessPoints[0].ssid, ap.ssid);
    EXPECT_EQ(back.devices[0].accessPoints[0].rsnFlags, 0x188u);
    EXPECT_TRUE(back.devices[0].accessPoints[0].active);
    EXPECT_EQ(back.devices[0].bss[0].signalMbm, -5550);
    EXPECT_EQ(back.devices[0].bss[0].ies, bss.ies);
    EXPECT_FALSE(back.devices[0].bss[0].signalUnspec);
}

// GNOME's proxy settings from a database written by dconf itself, as
// ~/.config/dconf/user is; other settings in it and the password stay unread.
TEST(LinuxNetwork, GnomeProxySettingsFromTheSettingsDatabase)
{
    if (std::system("command -v dconf >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dconf (package dconf-cli) is not installed";
    TTree t;
    t.Put("/keyfiles/proxy", "[system/proxy]\nmode='manual'\nignore-hosts=['localhost', '127.0.0.0/8', '::1']\n\n"
                             "[system/proxy/http]\nhost='proxy.example'\nport=3128\nenabled=true\n"
                             "authentication-user='bob'\nauthentication-password='hunter2'\n\n"
                             "[system/proxy/socks]\nhost='socks.example'\nport=1080\n\n"
                             "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n");
    const std::string db = t.root + "/home/u/.config/dconf/user";
    fs::create_directories(fs::path(db).parent_path());
    ASSERT_EQ(std::system(("dconf compile '" + db + "' '" + t.root + "/keyfiles'").c_str()), 0);
    const std::string bytes = ReadFileBytes(db);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mode", "manual"},
        {"http", "proxy.example:3128"},
        {"socks", "socks.example:1080"},
        {"ignore-hosts", "localhost, 127.0.0.0/8, ::1"}};
    EXPECT_EQ(parseGnomeProxySettings(bytes), expected);
    EXPECT_NE(bytes.find("hunter2"), std::string::npos);  // in the file, never among the values

    // A replay shows the recorded values only, never the database.
    t.Put("/raw/proxy.txt", "home=/home/u\nsession=GNOME\ngnome.count=2\ngnome.0.name=mode\ngnome.0.value=auto\n"
                            "gnome.1.name=autoconfig-url\ngnome.1.value=http://wpad.example/wpad.dat\n");
    const auto replayed = makeSnapshotHost(t.root)->network->proxySettings();
    EXPECT_EQ(replayed.desktop, "GNOME");
    ASSERT_EQ(replayed.desktopValues.size(), 2u);
    EXPECT_EQ(replayed.desktopValues[1].second, "http://wpad.example/wpad.dat");

    // Damaged databases: every cut of the real one, and wrong pointers.
    for (std::size_t n = 0; n < bytes.size(); n += 7)
        parseGnomeProxySettings(bytes.substr(0, n));
    std::string bad = bytes;
    for (std::size_t at = 24; at + 4 <= bad.size(); at += 24) {
        bad[at] = '\xff';
        bad[at + 3] = '\x7f';
    }
    parseGnomeProxySettings(bad);
    EXPECT_TRUE(parseGnomeProxySettings("GVariant").empty());
    EXPECT_TRUE(parseGnomeProxySettings("not a database at all, just text").empty());
}
