// Prints what the processor area costs on this machine:
//   monitor_pass_cpu_us   CPU time of one system-monitor pass (median)
//   monitor_pass_wall_us  its wall time
//   snapshot_cpu_us       CPU time of one snapshot taken by the live handler
//   cpu_refresh_cpu_ms    CPU time of one full processor refresh (median)
//   cpu_refresh_wall_ms   its wall time (the clock measurement included)
//   replay_refresh_ms     wall time of one refresh of a recorded machine
// Usage: cpu_bench [recorded-machine-folder]

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/cpu/Zel_CPU.h"
#include "engine/monitor/Zel_SysProcMon.h"
#include "platform/Host.h"

#include "BenchSupport.h"

using namespace bench;

int main(int argc, char** argv)
{
    auto host = platform::makeLiveHost();
    {
        TSysProcMonThread monitor(host.get());
        monitor.SetEvaluateCPUTemp(true);
        monitor.RunPass();  // the one-time reads (maximum clocks) are not a pass's cost
        const TFigure pass = Measure(200, [&] { monitor.RunPass(); });
        TSystemSnapshot s;
        const TFigure snapshot = Measure(200, [&] { monitor.CreateSnapshot(s); });
        std::printf("logical_processors=%d\n", monitor.LogicalCPUCount());
        std::printf("monitor_pass_cpu_us=%.1f\nmonitor_pass_wall_us=%.1f\n", pass.cpu, pass.wall);
        std::printf("snapshot_cpu_us=%.1f\n", snapshot.cpu);
    }
    {
        TTorvik_CPU cpu(nullptr, host.get());
        cpu.RefreshData();
        const TFigure refresh = Measure(20, [&] { cpu.RefreshData(); });
        std::printf("cpu_refresh_cpu_ms=%.2f\ncpu_refresh_wall_ms=%.2f\n", refresh.cpu / 1000, refresh.wall / 1000);
    }
    if (argc > 1) {
        auto recorded = platform::makeSnapshotHost(argv[1]);
        TTorvik_CPU cpu(nullptr, recorded.get());
        const TFigure refresh = Measure(20, [&] { cpu.RefreshData(); });
        std::printf("replay_refresh_ms=%.2f\n", refresh.wall / 1000);
    }
    return 0;
}
