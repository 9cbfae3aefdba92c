// The adapter path on a real kernel: a network namespace made for the test,
// with a veth pair, addresses, routes and a default gateway from the
// documentation ranges. The test only reads the kernel's tables; it sends
// no packet, and the namespace goes with the child process that made it.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/network/Zel_Network.h"
#include "platform/Host.h"

namespace {

std::string IpTool()
{
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (std::filesystem::exists(p))
            return p;
    return {};
}

std::string Join(const std::vector<std::string>& v)
{
    std::string out;
    for (const auto& s : v)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

// In the child: builds the namespace and reports what the engine saw, one
// "key=value" per line; "skip=reason" when the namespace cannot be made.
std::string Probe()
{
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("skip=no network namespace: ") + std::strerror(errno);
    // sysfs shows the namespace of whoever mounted it: mount our own, privately.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        return std::string("skip=cannot mount sysfs: ") + std::strerror(errno);
    const std::string ip = IpTool();
    const char* const steps[] = {
        "link add vt0 type veth peer name vt1",
        "addr add 192.0.2.10/24 dev vt0",
        "-6 addr add 2001:db8::10/64 dev vt0 nodad",
        "-6 addr add 2001:db8:1::1/64 dev vt1 nodad",
        "link set vt0 up",
        "link set vt1 up",
        "route add default via 192.0.2.1 dev vt0 metric 50",
        "-6 route add default via 2001:db8::1 dev vt0",
    };
    for (const char* s : steps)
        if (std::system((ip + " " + s + " >/dev/null 2>&1").c_str()) != 0)
            return std::string("fail=ip ") + s;
    auto host = platform::makeLiveHost();
    TTorvik_Network net(nullptr, host.get());
    net.RefreshData();
    const TTorvik_TCPIP& t = net.TCPIP();
    std::string out;
    out += "present=" + std::to_string(t.DataAvailable()) + "\n";
    out += "adapters=" + std::to_string(t.GetAdapterCount()) + "\n";
    const int best = t.FindAdapter(t.BestInterfaceIdx());
    if (best >= 0) {
        const TAdapter a = t.GetAdapter(best);
        out += "best=" + a.AdapterName + "\n";
        out += "ip=" + Join(a.IPAddress) + "\n";
        out += "mask=" + Join(a.IPAddressMask) + "\n";
        out += "gateway=" + Join(a.Gateway_IPAddress) + "\n";
        out += "ipv6=" + Join(a.IPv6Address) + "\n";
        out += "gateway6=" + Join(a.Gateway_IPv6) + "\n";
        out += "type=" + std::to_string(a.Typ) + "\n";
        out += "status=" + std::to_string(a.OperStatus) + "\n";
    }
    out += "virtual=" + Join(net.VirtualAdapters()) + "\n";
    return out;
}

std::map<std::string, std::string> Lines(const std::string& text)
{
    std::map<std::string, std::string> kv;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        if (const auto eq = line.find('='); eq != std::string::npos)
            kv[line.substr(0, eq)] = line.substr(eq + 1);
        pos = nl + 1;
    }
    return kv;
}

}  // namespace

TEST(NetworkNamespace, ConnectedThroughOnARealKernel)
{
    if (IpTool().empty())
        GTEST_SKIP() << "skipped: no ip tool (iproute2, scripts/install-deps)";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const std::string report = Probe();
        const ssize_t n = write(fds[1], report.data(), report.size());
        _exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto kv = Lines(report);
    if (kv.count("skip"))
        GTEST_SKIP() << "skipped: " << kv.at("skip") << " (needs root or CAP_SYS_ADMIN)";
    ASSERT_FALSE(kv.count("fail")) << kv.at("fail");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_EQ(kv.at("present"), "1");
    EXPECT_EQ(kv.at("adapters"), "2");  // the pair; loopback is none
    EXPECT_EQ(kv.at("best"), "vt0");
    EXPECT_EQ(kv.at("ip"), "192.0.2.10");
    EXPECT_EQ(kv.at("mask"), "255.255.255.0");
    EXPECT_EQ(kv.at("gateway"), "192.0.2.1");
    EXPECT_EQ(kv.at("ipv6").substr(0, 12), "2001:db8::10");  // then its link-local address, if assigned yet
    EXPECT_EQ(kv.at("gateway6"), "2001:db8::1");
    EXPECT_EQ(kv.at("type"), std::to_string(atEthernet));
    EXPECT_EQ(kv.at("status"), "5");
    EXPECT_EQ(kv.at("virtual"), "lo,vt1,vt0");
}
