// Prints what the log and report features cost on this machine:
//   csv_monitor_pass_cpu_us  CPU time of one system-monitor pass (median)
//   csv_gpu_pass_cpu_us      CPU time of one performance-counter pass (0: no counters)
//   csv_line_cpu_us          CPU time of taking a pass's readings, formatting the
//                            line, writing and flushing it
//   csv_pass_cpu_us          the three together: what one log pass costs
//   csv_line_bytes           length of one line
//   report_{xml,txt,json}_ms wall time of one report of a recorded machine
//   report_json_redacted_ms  the JSON report with personal data hidden
// Usage: report_bench [recorded-machine-folder]

#include <time.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/uCsvLog.h"
#include "app/uMain.h"
#include "engine/display/Zel_Display.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "engine/monitor/Zel_SysProcMon.h"
#include "platform/Host.h"

#include "BenchSupport.h"

using namespace bench;

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Host& live = platform::defaultHost();

    TSysProcMonThread monitor(&live);
    monitor.SetEvaluateCPUTemp(true);
    const int cpus = monitor.LogicalCPUCount();
    std::vector<uint64_t> adapters;
    {
        TTorvik_Display display(nullptr, &live);
        display.RefreshData();
        for (int i = 0; i < display.AdapterCount(); ++i)
            adapters.push_back(display.GetAdapter(i).LUID.Value());
    }
    TPerfMonThread gpuMonitor(&live);
    gpuMonitor.AddGPUMonitoringCounters();
    const bool counters = !adapters.empty() && gpuMonitor.CounterExists(kGPUEnginePath, false);
    gpuMonitor.SetGPUMonitoringActive(counters);
    TPerfMonThread* gpu = counters ? &gpuMonitor : nullptr;

    monitor.RunPass();
    monitor.RunPass();
    const TFigure pass = Measure(200, [&] { monitor.RunPass(); });
    const TFigure gpuPass = gpu ? Measure(200, [&] { gpu->RunPass(); }) : TFigure {0, 0};
    QTemporaryDir dir;
    QFile file(dir.filePath("log.csv"));
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    qint64 bytes = 0;
    const TFigure line = Measure(200, [&] {
        const QByteArray l = (CsvLine(TakeCsvPass(monitor, cpus, gpu, adapters)) + "\n").toUtf8();
        bytes = l.size();
        file.write(l);
        file.flush();
    });
    std::printf("logical_processors       %d\n", cpus);
    std::printf("display_adapters         %zu (utilisation counters: %s)\n", adapters.size(), counters ? "yes" : "no");
    std::printf("csv_monitor_pass_cpu_us  %.0f (wall %.0f)\n", pass.cpu, pass.wall);
    std::printf("csv_gpu_pass_cpu_us      %.0f (wall %.0f)\n", gpuPass.cpu, gpuPass.wall);
    std::printf("csv_line_cpu_us          %.0f (wall %.0f)\n", line.cpu, line.wall);
    std::printf("csv_pass_cpu_us          %.0f\n", pass.cpu + gpuPass.cpu + line.cpu);
    std::printf("csv_line_bytes           %lld\n", static_cast<long long>(bytes));

    const std::string machine = argc > 1 ? argv[1] : std::string(SOURCE_DIR) + "/tests/fixtures/machines/vm-kvm-debian12";
    platform::setDefaultHost(platform::makeSnapshotHost(machine));
    TMainOptions options;
    options.headless = true;
    options.startMonitors = false;
    auto* window = new TfrmMain(options);
    window->show();
    const struct {
        const char* name;
        TReportFormat format;
        bool hide;
    } reports[] = {{"report_xml_ms", rfXml, false},
                   {"report_txt_ms", rfTxt, false},
                   {"report_json_ms", rfJson, false},
                   {"report_json_redacted_ms", rfJson, true}};
    for (const auto& r : reports) {
        window->SetHidePersonalData(r.hide);
        const TFigure f = Measure(5, [&] { window->BuildReport(r.format); });
        std::printf("%-24s %.1f\n", r.name, f.wall / 1000);
    }
    std::fflush(stdout);
    std::_Exit(0);  // the update workers of the built pages need no waiting
}
