// Times the network area and the Network page and prints
//   refresh_ms=... tcp_table_ms=... socket_owners_ms=... page_build_ms=...
//   other_pages_ms=... live_refresh_ms=... live_page_ms=...
// On a built tree with CONNECTIONS TCP sockets (four in five IPv4) owned by
// PROCESSES processes (arguments 2 and 3, default 10000 and 2000), headless:
// refresh = the network component; tcp_table and socket_owners = the two
// reads of the page's last section (the owners of its 200 shown rows); page_build = the whole page;
// other_pages = the ten other pages of the same window, for comparison;
// *_cpu = the same in the main thread's processor time (socket_owners_cpu:
// the whole process's, its worker threads included); groups = the page
// builder alone making 200 groups of two rows.
// live_* = the same on this machine. Medians of RUNS (argument 1, default 5).

#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <vector>

#include "app/pages/uPageNetwork.h"
#include "app/uMain.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/network/Zel_Network.h"
#include "platform/Host.h"

namespace fs = std::filesystem;

#include "BenchSupport.h"

using namespace bench;

namespace {

void BuildTree(const fs::path& root, int connections, int processes)
{
    const int v6 = connections / 5, v4 = connections - v6;
    std::string tcp = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    for (int i = 0; i < v4; ++i)
        tcp += fmt::format("{:4}: {:08X}:{:04X} 0100007F:{:04X} 01 00000000:00000000 00:00000000 00000000  1000 0 {} 1 "
                           "0000000000000000 20 4 30 10 -1\n",
                           i, 0x0A00000A + (i % 200) * 0x1000000u, 1024 + i % 60000, 40000 + i % 20000, 100000 + i);
    Write(root / "proc/net/tcp", tcp);
    std::string tcp6 = "  sl  local_address remote_address st tx_queue rx_queue tr tm->when retrnsmt uid timeout inode\n";
    for (int i = 0; i < v6; ++i)
        tcp6 += fmt::format("{:4}: B80D0120000000000000000001000000:{:04X} B80D0120000000000000000002000000:{:04X} 01 "
                            "00000000:00000000 00:00000000 00000000  1000 0 {} 1\n",
                            i, 1024 + i % 60000, 50000 + i % 10000, 100000 + v4 + i);
    Write(root / "proc/net/tcp6", tcp6);
    // Every process holds its share of the sockets, and a few other descriptors.
    const int perProcess = (connections + processes - 1) / processes;
    for (int p = 0; p < processes; ++p) {
        const fs::path dir = root / "proc" / std::to_string(1000 + p);
        Write(dir / "comm", "proc" + std::to_string(p) + "\n");
        fs::create_directories(dir / "fd");
        fs::create_symlink("/dev/null", dir / "fd/0");
        fs::create_symlink("pipe:[7]", dir / "fd/1");
        for (int k = 0; k < perProcess; ++k) {
            const int n = p * perProcess + k;
            if (n < connections)
                fs::create_symlink("socket:[" + std::to_string(100000 + n) + "]", dir / "fd" / std::to_string(3 + k));
        }
    }
    // Eight adapters with addresses and a default route.
    std::string addresses = "count=16\n";
    std::string route = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    for (int i = 0; i < 8; ++i) {
        const std::string name = "eth" + std::to_string(i);
        const fs::path b = root / "sys/class/net" / name;
        Write(b / "ifindex", std::to_string(i + 2) + "\n");
        Write(b / "type", "1\n");
        Write(b / "address", fmt::format("02:00:00:00:00:{:02x}\n", i));
        Write(b / "operstate", "up\n");
        Write(b / "flags", "0x1003\n");
        Write(b / "mtu", "1500\n");
        Write(b / "speed", "1000\n");
        addresses += fmt::format("{0}.index={1}\n{0}.address=192.0.2.{1}\n{0}.prefix=24\n", i * 2, i + 2);
        addresses += fmt::format("{0}.index={1}\n{0}.address=2001:db8::{1}\n{0}.prefix=64\n", i * 2 + 1, i + 2);
        route += fmt::format("{}\t00000000\t010200C0\t0003\t0\t0\t{}\t00000000\t0\t0\t0\n", name, 100 + i);
    }
    Write(root / "raw/net_addresses.txt", addresses);
    Write(root / "proc/net/route", route);
    Write(root / "etc/resolv.conf", "nameserver 192.0.2.53\nsearch lan.example\n");
    Write(root / "raw/hostnames.txt", "host_name=bench\ncanonical_name=bench.lan.example\n");
}

struct TPageTimes {
    double page = 0, others = 0, pageCpu = 0, othersCpu = 0, groups = 0;
};

TPageTimes TimePages(int runs)
{
    TMainOptions options;
    options.headless = true;
    options.startMonitors = false;
    auto* window = new TfrmMain(options);
    window->show();
    std::vector<double> page, others, pageCpu, othersCpu, groups;
    for (int i = 0; i < runs; ++i) {
        double cpu = 0;
        page.push_back(Ms([&] { cpu = CpuMs([&] { window->ShowPage(window->SectionButton(piNetwork)); }); }));
        pageCpu.push_back(cpu);
        others.push_back(Ms([&] {
            cpu = CpuMs([&] {
                for (int p = 0; p < kPageCount; ++p)
                    if (p != piNetwork)
                        window->ShowPage(window->SectionButton(p));
            });
        }));
        othersCpu.push_back(cpu);
        // The page builder alone: 200 connection groups of two rows each.
        window->ClearPage();
        groups.push_back(CpuMs([&] {
            for (int g = 0; g < 200; ++g) {
                window->AddGroup(QString("proc%1 (%2) - Established").arg(g).arg(1000 + g), false);
                window->AddRow("Local", QString("10.0.0.%1:%2").arg(g % 250).arg(1024 + g));
                window->AddRow("Remote", QString("127.0.0.1:%1").arg(40000 + g));
            }
            window->StackGroups();
        }));
        window->WaitForHotfixWorkers(30000);
        QCoreApplication::processEvents();
    }
    delete window;
    return {Median(page), Median(others), Median(pageCpu), Median(othersCpu), Median(groups)};
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    const int processes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const fs::path tree = fs::temp_directory_path() / "vintrel-net-bench";
    fs::remove_all(tree);
    BuildTree(tree, connections, processes);
    auto replay = platform::makeSnapshotHost(tree.string());
    std::vector<double> refresh, table, owners, ownersCpu;
    std::size_t rows = 0, owned = 0;
    for (int i = 0; i < runs; ++i) {
        TTorvik_Network net(nullptr, replay.get());
        refresh.push_back(Ms([&] { net.RefreshData(); }));
        table.push_back(Ms([&] {
            const auto t = replay->network->tcpConnections();
            rows = t.v4.size() + t.v6.size();
        }));
        // The owners the page asks for: those of its first rows.
        std::vector<uint64_t> shown;
        for (const auto& row : SortedTcpRows(replay->network->tcpConnections()))
            if (shown.size() < kMaxTcpGroups)
                shown.push_back(row.Connection->inode);
        const double cpu0 = ProcessCpuMs();
        owners.push_back(Ms([&] { owned = replay->network->socketOwners(shown).size(); }));
        ownersCpu.push_back(ProcessCpuMs() - cpu0);
    }
    platform::setDefaultHost(platform::makeSnapshotHost(tree.string()));
    const TPageTimes built = TimePages(runs);

    std::vector<double> liveRefresh;
    auto live = platform::makeLiveHost();
    for (int i = 0; i < runs; ++i) {
        TTorvik_Network net(nullptr, live.get());
        liveRefresh.push_back(Ms([&] { net.RefreshData(); }));
    }
    platform::setDefaultHost(platform::makeLiveHost());
    const TPageTimes liveTimes = TimePages(runs);
    fs::remove_all(tree);

    std::printf("refresh_ms=%.2f tcp_table_ms=%.2f tcp_rows=%zu socket_owners_ms=%.2f socket_owners_cpu_ms=%.2f owned_sockets=%zu "
                "processes=%d page_build_ms=%.1f other_pages_ms=%.1f page_build_cpu_ms=%.1f other_pages_cpu_ms=%.1f "
                "groups_cpu_ms=%.1f "
                "live_refresh_ms=%.2f live_page_ms=%.1f live_other_pages_ms=%.1f runs=%d\n",
                Median(refresh), Median(table), rows, Median(owners), Median(ownersCpu), owned, processes, built.page, built.others,
                built.pageCpu, built.othersCpu, built.groups, Median(liveRefresh), liveTimes.page, liveTimes.others, runs);
    return 0;
}
