/*
 * Checks the Network page by writing small recorded machines to temporary folders, opening the
 * page over them and comparing its groups and rows. Each test first puts the source files in
 * place, then creates the window and clicks the section button, and PageRows returns the rows by
 * group title, with the titles in page order as a second result. The name tables of states and
 * adapter types are called directly, without a window. The last test records the real machine and
 * replays the recording, and both pages have to agree. The default host and the default locale are
 * shared by the whole process, so the order in which they are set matters.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>
#include <fmt/format.h>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/pages/uPageNetwork.h"
#include "app/uReport.h"
#include "platform/linux/LinuxWifi.h"

namespace fs = std::filesystem;

// Found by the test library through argument lookup, because QString lives in the global
// namespace. Without it a failure would list the string's elements one by one.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A recorded machine with just what the Network page reads.
struct TNetPageMachine {
    TNetPageMachine() : root(MakeTempDir("net-page")) {}
    ~TNetPageMachine() { fs::remove_all(root); }
    // The path is appended to the root as it is, so it has to begin with a slash.
    void Put(const std::string& path, const std::string& text) { WriteFileBytes(root + path, text); }
    // Writes an Ethernet interface (type 1) that is up. The flags 0x1003 are up, broadcast and
    // multicast. The index has to match the one given to Addresses, which is the only link between
    // an interface and its address.
    void Interface(const std::string& name, int index, const char* mac)
    {
        const std::string b = "/sys/class/net/" + name + "/";
        Put(b + "ifindex", std::to_string(index) + "\n");
        Put(b + "type", "1\n");
        Put(b + "address", std::string(mac) + "\n");
        Put(b + "operstate", "up\n");
        Put(b + "flags", "0x1003\n");
        Put(b + "mtu", "1500\n");
    }
    // Each pair is an interface index and an IPv4 address. The entries are numbered from 0 and
    // their count comes first; the fixed prefix of 24 is what the page shows as 255.255.255.0.
    void Addresses(const std::vector<std::pair<int, std::string>>& list)
    {
        std::string text = "count=" + std::to_string(list.size()) + "\n";
        for (std::size_t i = 0; i < list.size(); ++i)
            text += fmt::format("{0}.index={1}\n{0}.address={2}\n{0}.prefix=24\n", i, list[i].first, list[i].second);
        Put("/raw/net_addresses.txt", text);
    }
    void Tcp(int rows, bool ipv6 = false)
    {
        std::string text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                           "timeout inode\n";
        for (int i = 0; i < rows; ++i)
            text += fmt::format("{:4}: 0100007F:{:04X} 00000000:0000 0A 00000000:00000000 00:00000000 00000000  "
                                "1000        0 {} 1\n",
                                i, 1024 + i, 90000 + i);
        Put("/proc/net/tcp", text);
        if (ipv6)
            Put("/proc/net/tcp6",
                "  sl  local_address remote_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode\n"
                "   0: B80D0120000000000000000001000000:01BB B80D0120000000000000000002000000:C350 01 "
                "00000000:00000000 00:00000000 00000000  1000 0 777 1\n");
    }
    std::string root;
};

void OpenNetworkPage(TfrmMain& f) { f.SectionButton(piNetwork)->click(); }

}  // namespace

TEST(NetworkPage, NoAdapterAndNoTcpTable)
{
    LoadShippedTranslations();
    TTestWindow f;
    OpenNetworkPage(*f);
    QStringList titles;
    // The map loses the order of the groups, so the titles are collected separately and compared
    // at the end.
    const auto rows = PageRows(*f, &titles);
    EXPECT_EQ(f->PageTitle(), "Network");
    EXPECT_EQ(rows["Connected through"], QStringList({"Status=No adapters detected"}));
    EXPECT_EQ(rows["Wi-Fi Networks"], QStringList({"Status=No Wi-Fi networks detected"}));
    EXPECT_EQ(rows["Processes connections"], QStringList({"Status=No TCP table"}));
    EXPECT_EQ(rows["Sharing and Discovery"].first(), "Zeroconf discovery (avahi-daemon)=Unknown");
    EXPECT_FALSE(titles.contains("Network Shares"));  // neither shares nor mounts
    const QStringList order = {"Computer Name", "Connected through", "Wi-Fi", "Wi-Fi Networks",
                               "Internet Connection", "Proxy Settings", "Sharing and Discovery",
                               "Processes connections"};
    EXPECT_EQ(titles, order);
}

TEST(NetworkPage, ConnectedThroughFallsBackToTheFirstAdapter)
{
    LoadShippedTranslations();
    QLocale::setDefault(QLocale::c());
    TNetPageMachine m;
    m.Interface("eth0", 2, "00:1A:2B:3C:4D:5E");
    m.Interface("eth1", 3, "00:1A:2B:3C:4D:5F");
    // Only eth0 gets a speed. It is in Mbit/s, and the "100.0 Mbps" expected below needs the C
    // locale set above.
    m.Put("/sys/class/net/eth0/speed", "100\n");
    m.Addresses({{2, "192.0.2.10"}, {3, "198.51.100.7"}});
    // A route only to a local net: the probe address matches nothing.
    m.Put("/proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
                             "eth1\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
    // In NetworkManager's numbering state 70 is connected and connectivity 4 is full, which gives
    // the two rows of the Internet Connection group.
    m.Put("/raw/networkmanager.txt", "available=1\nstate=70\nconnectivity=4\ndhcp_available=1\ndhcp.count=1\n"
                                     "dhcp.0.interface=eth0\ndhcp.0.server4=192.0.2.1\n");
    // The domain is what follows the host name in the canonical name: desk.lan.example gives
    // lan.example.
    m.Put("/raw/hostnames.txt", "host_name=desk\ncanonical_name=desk.lan.example\n");
    // The NetBIOS name is expected in capitals. The share print$ is there to show that a name
    // ending in a dollar sign is left out.
    m.Put("/etc/samba/smb.conf", "[global]\nnetbios name = deskbox\n[data]\npath = /srv/data\ncomment = Team\n"
                                 "[print$]\npath = /var/lib/samba/printers\n");
    m.Put("/proc/self/mountinfo", "40 22 0:50 / /mnt/nas rw - nfs4 192.0.2.9:/export rw\n");
    m.Put("/raw/proxy.txt", "https_proxy=http://proxy.example:3128\nno_proxy=localhost\n");
    TTestWindow f(m.root);
    OpenNetworkPage(*f);
    QStringList titles;
    const auto rows = PageRows(*f, &titles);
    EXPECT_EQ(rows["Computer Name"],
              QStringList({"NetBIOS=DESKBOX", "DNS Hostname=desk", "DNS Domain=lan.example", "FQDN=desk.lan.example"}));
    const QStringList through = {"Adapter=eth0",        "Alias=eth0",         "Adapter Type=Ethernet",
                                 "MAC=00:1a:2b:3c:4d:5e", "IP Address=192.0.2.10", "Subnet mask=255.255.255.0",
                                 "DHCP=Enabled",        "DHCP server=192.0.2.1", "Link speed=100.0 Mbps",
                                 "MTU=1500",            "Status=Operational"};
    EXPECT_EQ(rows["Connected through"], through);
    EXPECT_EQ(rows["Internet Connection"], QStringList({"Connected=Yes", "Connectivity=Full"}));
    EXPECT_EQ(rows["Proxy Settings"],
              QStringList({"Proxy=Enabled", "https_proxy=http://proxy.example:3128", "no_proxy=localhost"}));
    EXPECT_EQ(rows["data"], QStringList({"Path=/srv/data", "Remark=Team"}));
    EXPECT_FALSE(titles.contains("print$"));
    EXPECT_EQ(rows["/mnt/nas"], QStringList({"Remote=192.0.2.9:/export", "Type=nfs4"}));
}

TEST(NetworkPage, TcpTableShowsTwoHundredGroupsAndBracketsIPv6)
{
    LoadShippedTranslations();
    TNetPageMachine m;
    // 350 IPv4 rows and one IPv6 row make 351 entries. The count row gives all of them, while only
    // 200 get a group of their own.
    m.Tcp(350, true);
    m.Put("/proc/4242/comm", "smbd\n");
    fs::create_directories(m.root + "/proc/4242/fd");
    // The link's text names the socket inode of row 0, and this is how process 4242 becomes the
    // owner of port 1024. The target need not exist, as only the text of the link matters.
    fs::create_symlink("socket:[90000]", m.root + "/proc/4242/fd/3");
    TTestWindow f(m.root);
    OpenNetworkPage(*f);
    QStringList titles;
    const auto rows = PageRows(*f, &titles);
    EXPECT_EQ(rows["Processes connections"], QStringList({"Entries=351"}));
    // The connection groups come last on the page, so everything after this title is one of them.
    const auto first = titles.indexOf("Processes connections") + 1;
    EXPECT_EQ(titles.size() - first, 200);
    // The lowest local port first; its owner is known.
    EXPECT_EQ(titles[first], "smbd (4242) - LISTEN");
    EXPECT_EQ(rows["smbd (4242) - LISTEN"], QStringList({"Local=127.0.0.1:1024", "Remote=0.0.0.0:0"}));
    EXPECT_EQ(titles[first + 1], "Process not visible - LISTEN");  // no process id 0 is made up
}

TEST(NetworkPage, ListeningOn445AndTheIPv6Form)
{
    LoadShippedTranslations();
    TNetPageMachine m;
    // Port 01BD is 445, A000 is 40960 and 0016 is 22. The first socket has an inode but no process
    // that holds it, so it is "not visible"; the TIME-WAIT socket has inode 0 and belongs to no
    // process at all.
    m.Put("/proc/net/tcp", "  sl  local_address rem_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode\n"
                           "   0: 00000000:01BD 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 11 1\n"
                           "   1: 0100007F:A000 0100007F:0016 06 00000000:00000000 03:00000F2A 00000000 0 0 0 3\n");
    // IPv6 addresses are printed as four 32-bit words, each with its bytes reversed: B80D0120 is
    // 2001:0db8. The brackets keep the address apart from the port.
    m.Put("/proc/net/tcp6",
          "  sl  local_address remote_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode\n"
          "   0: B80D0120000000000000000001000000:01BB B80D0120000000000000000002000000:C350 01 "
          "00000000:00000000 00:00000000 00000000  1000 0 777 1\n");
    TTestWindow f(m.root);
    OpenNetworkPage(*f);
    const auto rows = PageRows(*f);
    EXPECT_EQ(rows["Process not visible - LISTEN"], QStringList({"Local=0.0.0.0:445", "Remote=0.0.0.0:0"}));
    EXPECT_EQ(rows["No process - TIME-WAIT"], QStringList({"Local=127.0.0.1:40960", "Remote=127.0.0.1:22"}));
    EXPECT_EQ(rows["Process not visible - ESTABLISHED"],
              QStringList({"Local=[2001:db8::1]:443", "Remote=[2001:db8::2]:50000"}));
}

TEST(NetworkPage, GnomeProxySettings)
{
    LoadShippedTranslations();
    TNetPageMachine m;
    // The second key has an empty value and gets no row on the page. The mode "manual" is what
    // makes the proxy count as enabled.
    m.Put("/raw/proxy.txt", "home=/home/u\nsession=ubuntu:GNOME\ngnome.count=3\ngnome.0.name=mode\n"
                            "gnome.0.value=manual\ngnome.1.name=autoconfig-url\ngnome.1.value=\n"
                            "gnome.2.name=https\ngnome.2.value=proxy.example:3129\n");
    TTestWindow f(m.root);
    OpenNetworkPage(*f);
    EXPECT_EQ(PageRows(*f)["Proxy Settings"],
              QStringList({"Proxy=Enabled", "Desktop=GNOME", "mode=manual", "https=proxy.example:3129"}));
}

TEST(NetworkPage, HiddenAndOpenNetworks)
{
    LoadShippedTranslations();
    QLocale::setDefault(QLocale::c());
    TNetPageMachine m;
    platform::WifiScan scan;
    scan.available = true;
    scan.source = "NetworkManager";
    platform::WifiDevice dev;
    dev.interfaceName = "wlp2s0";
    platform::WifiAccessPoint open;
    open.ssid = "Cafe";
    open.frequencyMhz = 2412;
    open.hwAddress = "AA:BB:CC:DD:EE:01";
    open.mode = 2;
    open.strength = 64;
    open.maxBitrateKbps = 54000;
    // Starts as a copy of the open network, so only the fields changed below differ. The cleared
    // name is what makes it hidden.
    platform::WifiAccessPoint hidden = open;
    hidden.ssid.clear();
    // In NetworkManager's flags 0x188 is CCMP for pairwise (0x8) and group (0x80) traffic, with a
    // pre-shared key (0x100); hence RSNA-PSK.
    hidden.rsnFlags = 0x188;
    hidden.flags = 1;
    hidden.hwAddress = "AA:BB:CC:DD:EE:02";
    hidden.frequencyMhz = 5180;
    // Both lists take copies, so the access points have to be complete here, and the device before
    // it goes into the scan.
    dev.accessPoints = {open, hidden};
    scan.devices = {dev};
    // The program's own formatter writes the file, so the test does not depend on the layout of
    // the text.
    m.Put("/raw/wifi.txt", platform::linuxhost::formatWifiScan(scan));
    TTestWindow f(m.root);
    OpenNetworkPage(*f);
    const auto rows = PageRows(*f);
    EXPECT_EQ(rows["Wi-Fi"], QStringList({"Interface=wlp2s0", "Connected=No", "Networks=2"}));
    // The channel is (2412 - 2407) / 5 = 1, and (5180 - 5000) / 5 = 36 for the hidden network. A
    // signal of 64 percent becomes 64 / 2 - 100 = -68 dBm.
    const QStringList cafe = {"Signal=64%",  "Security=Open",         "Auth=80211 Open", "Cipher=None",
                              "BSS=Infrastructure", "PHY=Unknown",    "MAC=aa-bb-cc-dd-ee-01", "RSSI=-68 dBm",
                              "Frequency=2.412 GHz", "Channel=1",     "Max Speed=54 Mbps"};
    EXPECT_EQ(rows["Cafe"], cafe);
    ASSERT_TRUE(rows.contains("(hidden)"));
    EXPECT_TRUE(rows["(hidden)"].contains("Security=Enabled"));
    EXPECT_TRUE(rows["(hidden)"].contains("Auth=RSNA-PSK"));
    EXPECT_TRUE(rows["(hidden)"].contains("Channel=36"));
}

TEST(NetworkPage, StateTables)
{
    // The argument is the kernel's state number and the result the number of the Windows TCP
    // table: listening is 0A there and 2 here. A state without a name is shown as its decimal
    // number, so 0x2A gives "42".
    EXPECT_EQ(TcpStateCode(0x0A), 2u);
    EXPECT_EQ(TcpStateCode(0x06), 11u);
    EXPECT_EQ(TcpStateName(TcpStateCode(0x0C)), "SYN-RECEIVED");
    EXPECT_EQ(TcpStateName(TcpStateCode(0x2A)), "42");
    EXPECT_EQ(TcpStateName(0), "0");
    EXPECT_STREQ(AdapterTypeName(atIEEE80211), "Wi-Fi (802.11)");
    // An unknown type or status gives a null pointer and not a text, so a caller has to test for
    // it.
    EXPECT_EQ(AdapterTypeName(static_cast<TAdapterType>(13)), nullptr);
    EXPECT_EQ(OperStatusName(6), nullptr);
    // The load state decides first: "not-found" gives "Not installed", although the same inactive
    // unit, once loaded, would be "Stopped".
    const struct {
        const char *load, *active, *sub, *text;
    } units[] = {
        {"not-found", "inactive", "dead", "Not installed"}, {"loaded", "active", "running", "Running"},
        {"loaded", "inactive", "dead", "Stopped"},          {"loaded", "activating", "start", "Start pending"},
        {"loaded", "failed", "failed", "Failed"},
    };
    for (const auto& u : units)
        EXPECT_STREQ(UnitStateName({"x.service", u.load, u.active, u.sub}), u.text) << u.active;
}

TEST(NetworkPage, ReplayShowsWhatTheRecordingShowed)
{
    LoadShippedTranslations();
    const std::string dir = MakeTempDir("net-record");
    fs::remove_all(dir);  // the recorder wants a new folder
    QStringList recordedTitles, replayedTitles;
    QMap<QString, QStringList> recorded, replayed;
    TMainOptions options;
    options.headless = true;
    options.pixelsPerInch = 96;
    options.startMonitors = false;
    {
        auto live = platform::makeLiveHost(dir);
        // The page needs no graphics; their run-time libraries stay unloaded.
        live->display.reset();
        // The host is handed over, so live is empty from here on. The block ends the window before
        // the next host takes this one's place.
        platform::setDefaultHost(std::move(live));
        TfrmMain f(options);
        f.show();
        OpenNetworkPage(f);
        recorded = PageRows(f, &recordedTitles);
        f.close();
    }
    {
        // The second window reads only the recorded files and runs with the same options, so a
        // difference comes from recording or replay.
        platform::setDefaultHost(platform::makeSnapshotHost(dir));
        TfrmMain f(options);
        f.show();
        OpenNetworkPage(f);
        replayed = PageRows(f, &replayedTitles);
        f.close();
    }
    const std::string none = MakeTempDir("net-none");
    // Later tests get an empty recording as default host, not one that reads the folder deleted
    // below.
    platform::setDefaultHost(platform::makeSnapshotHost(none));
    fs::remove_all(none);
    EXPECT_EQ(replayedTitles, recordedTitles);
    EXPECT_EQ(replayed, recorded);
    // Two equally empty pages would also agree, so the files themselves show that these sources
    // were recorded.
    EXPECT_TRUE(fs::exists(dir + "/raw/net_addresses.txt"));
    EXPECT_TRUE(fs::exists(dir + "/raw/socket_owners.txt"));
    fs::remove_all(dir);
}
