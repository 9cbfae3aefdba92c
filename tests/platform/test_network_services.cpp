// The D-Bus paths of the network sources against a private bus: our own
// dbus-daemon and a stand-in service exporting NetworkManager's and
// resolved's interfaces. Nothing of the machine's own bus is touched.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "engine/network/Zel_WIFI.h"
#include "platform/linux/DBusClient.h"
#include "platform/linux/LinuxNetwork.h"
#include "platform/linux/LinuxWifi.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::linuxhost;

namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kPython = "/usr/bin/python3";

// Starts a program with its standard output on a pipe; reads its first line.
struct TChild {
    // -1 means no child was started; the destructor then signals nobody, where kill with -1 would
    // reach every process it may.
    pid_t pid = -1;
    int out = -1;
    TChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
    {
        int fds[2];
        // O_CLOEXEC keeps the pipe's own ends out of this and later programs. The copy dup2 puts
        // on descriptor 1 lacks that flag, so the program still has its standard output.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            // putenv keeps the pointer instead of copying; the strings last long enough, as the
            // child holds its own copy of them until execv replaces it.
            for (const auto& e : env)
                putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            // Reached if execv fails. _exit skips the exit handlers and stdio buffers copied from
            // the test process; the pipe then closes and FirstLine returns empty.
            _exit(127);
        }
        // The parent has to drop its write end, or the read end would never report the end of the
        // output.
        close(fds[1]);
        out = fds[0];
    }
    // The first line the child writes, or empty after `timeoutMs`.
    std::string FirstLine(int timeoutMs = 20000)
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // Waiting in slices of 100 ms lets the loop look at the deadline again. Reading byte
            // by byte takes nothing past the newline; an end of output before it gives an empty
            // result, and the part read so far is dropped.
            pollfd p {out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            if (read(out, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }
    ~TChild()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
};

// A private bus with the stand-in service on it; the sources find it through
// DBUS_SYSTEM_BUS_ADDRESS while the object lives.
struct TPrivateServices {
    explicit TPrivateServices(bool hang = false) : dir(MakeTempDir("dbus"))
    {
        WriteFileBytes(dir + "/bus.conf",
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><listen>unix:path=" + dir + "/bus</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                       "<allow receive_sender=\"*\"/></policy></busconfig>\n");
        // --nofork keeps the daemon in the process TChild started, so that the pid it ends is the
        // right one, and --print-address=1 sends the address to descriptor 1, the pipe FirstLine
        // reads. Without an address, ready stays false and the tests stop at their ASSERT.
        daemon = std::make_unique<TChild>(std::vector<std::string> {kDaemon, "--config-file=" + dir + "/bus.conf",
                                                                    "--nofork", "--print-address=1"});
        address = daemon->FirstLine();
        if (address.empty())
            return;
        std::vector<std::string> args = {kPython, std::string(VINTREL_SOURCE_DIR) + "/tests/platform/network_services.py",
                                         "--data", TestFixtures() + "/dbus/laptop.json"};
        if (hang)
            args.push_back("--hang");
        service = std::make_unique<TChild>(args, std::vector<std::string> {"DBUS_SYSTEM_BUS_ADDRESS=" + address});
        ready = service->FirstLine() == "ready";
        const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        // Copied before setenv, which may invalidate the pointer getenv gave. hadPrevious keeps an
        // unset variable apart from one set to an empty text, so the destructor restores either.
        if (old)
            previous = old;
        hadPrevious = old != nullptr;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    // The order matters: the environment is restored, the service ends before the bus it is
    // connected to, and the folder with the socket and configuration goes last. The explicit
    // resets are needed because members would otherwise be destroyed after this body, when the
    // folder is gone.
    ~TPrivateServices()
    {
        if (hadPrevious)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        service.reset();
        daemon.reset();
        fs::remove_all(dir);
    }
    std::string dir, address, previous;
    bool hadPrevious = false, ready = false;
    std::unique_ptr<TChild> daemon, service;
};

bool ServicesAvailable()
{
    // The checks run from cheap to costly and stop at the first failure. The modules are tried
    // with the same interpreter that later runs the service.
    return fs::exists(kDaemon) && fs::exists(kPython) &&
           std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") == 0;
}

// A macro, since GTEST_SKIP returns from the function it stands in; from a helper it would leave
// just the helper.
#define REQUIRE_BUS_TOOLS()                                                                          \
    do {                                                                                             \
        if (!ServicesAvailable())                                                                    \
            GTEST_SKIP() << "skipped: dbus-daemon or python3-dbus/python3-gi missing (scripts/install-deps)"; \
    } while (0)

std::string Text(const IpAddress& a) { return formatIpAddress(a); }

}  // namespace

TEST(NetworkServices, NetworkManagerAndResolvedAnswers)
{
    REQUIRE_BUS_TOOLS();
    TPrivateServices bus;
    ASSERT_TRUE(bus.ready) << "the stand-in service did not start";
    const std::string root = MakeTempDir("net-live");
    WriteFileBytes(root + "/etc/resolv.conf", "nameserver 127.0.0.53\n");
    const std::string record = root + "-rec";
    // One recorder serves the file reads, the network source and the Wi-Fi source, so the record
    // holds all that the replay below needs.
    TreeRecorder recorder(record);
    RootFs files(root, &recorder);
    LinuxNetwork net(Context {files, false, &recorder});

    const DnsConfig dns = net.dns();
    EXPECT_EQ(dns.source, "resolved");
    ASSERT_EQ(dns.servers.size(), 3u);
    EXPECT_EQ(dns.servers[0].interfaceIndex, 3u);
    EXPECT_EQ(Text(dns.servers[1].address), "2001:db8::1");
    EXPECT_EQ(Text(dns.servers[2].address), "198.51.100.53");
    EXPECT_EQ(dns.linkDomains.at(3), std::vector<std::string>({"home.example"}));  // "~." only routes
    EXPECT_EQ(dns.searchDomains, std::vector<std::string>({"corp.example"}));

    const auto leases = net.dhcpLeases();
    ASSERT_EQ(leases.size(), 1u);  // the Ethernet port has no lease
    EXPECT_EQ(leases[0].interfaceName, "wlp0s20f3");
    EXPECT_EQ(Text(*leases[0].server4), "192.0.2.1");
    EXPECT_EQ(leases[0].domain, "home.example");

    const auto c = net.connectivity();
    EXPECT_TRUE(c.known);
    EXPECT_EQ(c.state, 70u);
    EXPECT_EQ(c.connectivity, 4u);

    LinuxWifi wifi(Context {files, false, &recorder});
    const WifiScan scan = wifi.scan();
    ASSERT_TRUE(scan.available);
    EXPECT_EQ(scan.source, "NetworkManager");
    ASSERT_EQ(scan.devices.size(), 1u);
    EXPECT_EQ(scan.devices[0].activeConnection, "Home Network");
    ASSERT_EQ(scan.devices[0].accessPoints.size(), 4u);
    EXPECT_TRUE(scan.devices[0].accessPoints[1].active);
    EXPECT_EQ(scan.devices[0].accessPoints[1].maxBitrateKbps, 866700u);
    EXPECT_EQ(scan.devices[0].accessPoints[3].ssid, "");

    // What was recorded replays to the same answers, without any bus.
    {
        // Replay starts while the recorder still exists, so what was asked has to be in the record
        // by then, not when the recorder is destroyed.
        auto replay = makeSnapshotHost(record);
        const DnsConfig again = replay->network->dns();
        EXPECT_EQ(again.source, "resolved");
        ASSERT_EQ(again.servers.size(), 3u);
        EXPECT_EQ(again.servers[2].address, dns.servers[2].address);
        EXPECT_EQ(again.linkDomains, dns.linkDomains);
        EXPECT_EQ(replay->network->dhcpLeases().size(), 1u);
        EXPECT_EQ(replay->network->connectivity().connectivity, 4u);
        TTorvik_WiFi component(nullptr, replay.get());
        component.RefreshData();
        ASSERT_EQ(component.NetworkCount(), 3);  // the two access points of one network are one entry
        const TWiFiNetwork home = component.GetRecord(0);
        EXPECT_TRUE(home.Connected);
        EXPECT_EQ(home.Profile, "Home Network");
        EXPECT_EQ(WiFiChannel(home.ChannelFreq), 44);
        EXPECT_EQ(home.MACAddress, "f4-92-bf-00-00-12");
        EXPECT_EQ(component.GetRecord(2).AuthAlgorithm, 7u);  // SAE and PSK: the PSK code
    }
    fs::remove_all(root);
    fs::remove_all(record);
}

TEST(NetworkServices, AServiceThatNeverAnswersCostsOneTimeout)
{
    REQUIRE_BUS_TOOLS();
    TPrivateServices bus(true);
    ASSERT_TRUE(bus.ready) << "the stand-in service did not start";
    const std::string root = MakeTempDir("net-hang");
    WriteFileBytes(root + "/etc/resolv.conf", "nameserver 192.0.2.53\n");
    RootFs files(root);
    LinuxNetwork net(Context {files, false, nullptr});

    const auto start = std::chrono::steady_clock::now();
    const DnsConfig dns = net.dns();
    EXPECT_EQ(dns.source, "resolv.conf");  // resolved did not answer: the file
    ASSERT_EQ(dns.servers.size(), 1u);
    EXPECT_TRUE(net.dhcpLeases().empty());
    EXPECT_FALSE(net.connectivity().known);
    LinuxWifi wifi(Context {files, false, nullptr});
    EXPECT_NE(wifi.scan().source, "NetworkManager");
    // Five questions, each bounded by its time-out (with room for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    auto client = DBusClient::system(200 * 1000);
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->getU32("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                                "org.freedesktop.NetworkManager", "State"));
    EXPECT_TRUE(client->timedOut());
    const auto again = std::chrono::steady_clock::now();
    // The bus daemon answers this question itself, so it need not hang with the service. The limit
    // of 150 ms lies below the client's time-out of 200 * 1000 microseconds, or 200 ms: after
    // timing out once, the client gives up at once instead of waiting again.
    EXPECT_FALSE(client->hasOwner("org.freedesktop.NetworkManager"));
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(150));  // asked nothing
    fs::remove_all(root);
}
