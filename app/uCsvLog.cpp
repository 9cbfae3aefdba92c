/*
 * Logs processor and GPU readings to a CSV file from two monitor threads, without a window. Each
 * pass of the processor monitor calls back into TakeCsvPass, and the result is queued under a
 * mutex. RunCsvLog's own loop empties the queue and writes the lines, so file access stays out of
 * the callback. The processor and adapter counts are taken once at the start, and header and lines
 * both follow them.
 */
#include "app/uCsvLog.h"

#include <QFile>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/display/Zel_Display.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "engine/monitor/Zel_SysProcMon.h"
#include "platform/Host.h"

namespace {

// QString::number uses a decimal point in any locale, so a value cannot bring an extra comma into
// the line.
QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

std::vector<std::optional<double>> GpuUtilisation(TPerfMonThread* monitor, const std::vector<uint64_t>& adapters)
{
    // One entry per adapter even without a monitor, so the GPU columns keep their number.
    std::vector<std::optional<double>> out(adapters.size());
    if (!monitor)
        return out;
    monitor->GPUUtilization();
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        TLUID luid;
        // The upper 32 bits are the high part: 0x0000000100000002 gives HighPart 1 and LowPart 2.
        luid.LowPart = uint32_t(adapters[i]);
        luid.HighPart = int32_t(uint32_t(adapters[i] >> 32));
        out[i] = monitor->GetGPU(luid).Utilization;
    }
    return out;
}

TCsvPass TakeCsvPass(TSysProcMonThread& t, int cpus, TPerfMonThread* gpu, const std::vector<uint64_t>& adapters)
{
    TCsvPass p;
    p.time = QDateTime::currentDateTime();
    for (int i = 0; i < t.LogicalCPUCount(); ++i) {
        const TCPURecord r = t.GetCPURecord(i);
        p.usage.push_back(r.Usage);
        p.clockMhz.push_back(r.CurrentClock);
    }
    // Columns stay as the header says even if the processor count changed.
    p.usage.resize(static_cast<std::size_t>(cpus));
    // With 8 columns, 6 processors leave two zeros at the end, and 10 lose their last two.
    p.clockMhz.resize(static_cast<std::size_t>(cpus));
    TSystemSnapshot s;
    t.CreateSnapshot(s);
    // Without a reading tempC stays empty, and CsvLine writes an empty field.
    if (t.CPUTempAvailable())
        p.tempC = s.CPUTemp;
    p.gpuPercent = GpuUtilisation(gpu, adapters);
    return p;
}

// The order must match CsvLine, with all usages before all clocks. Two processors and one GPU give
// time, cpu0_usage_pct, cpu1_usage_pct, cpu0_clock_mhz, cpu1_clock_mhz, cpu_temp_c, gpu0_util_pct.
QString CsvHeader(int cpus, int gpus)
{
    QStringList cols {"time"};
    for (int i = 0; i < cpus; ++i)
        cols << QString("cpu%1_usage_pct").arg(i);
    for (int i = 0; i < cpus; ++i)
        cols << QString("cpu%1_clock_mhz").arg(i);
    cols << "cpu_temp_c";
    for (int i = 0; i < gpus; ++i)
        cols << QString("gpu%1_util_pct").arg(i);
    return cols.join(',');
}

QString CsvLine(const TCsvPass& p)
{
    QStringList cols {p.time.toString(Qt::ISODateWithMs)};
    for (double u : p.usage)
        cols << Number(u, 1);
    for (uint32_t c : p.clockMhz)
        cols << QString::number(c);
    // An unknown value still takes its place between the commas, so later columns do not move.
    cols << (p.tempC ? Number(*p.tempC, 1) : QString());
    for (const auto& g : p.gpuPercent)
        cols << (g ? Number(*g, 1) : QString());
    return cols.join(',');
}

int RunCsvLog(platform::Host& host, const TCsvLogOptions& options, const std::atomic<bool>& stop, std::string& error)
{
    QFile file(QString::fromStdString(options.file));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text)) {
        error = options.file + ": " + file.errorString().toStdString();
        return 1;
    }
    TSysProcMonThread monitor(&host);
    const int cpus = monitor.LogicalCPUCount();
    // The adapters as the Graphics page lists them; the counter thread runs
    // only where the machine has utilisation counters.
    std::vector<uint64_t> adapters;
    {
        TTorvik_Display display(nullptr, &host);
        display.RefreshData();
        for (int i = 0; i < display.AdapterCount(); ++i)
            adapters.push_back(display.GetAdapter(i).LUID.Value());
    }
    TPerfMonThread gpuMonitor(&host);
    gpuMonitor.SetUseSynchronize(false);
    // Adding 0.5 rounds to the nearest millisecond: 0.0996 s is 99.6, then 100.1, stored as 100.
    gpuMonitor.SetInterval(static_cast<uint32_t>(options.intervalSeconds * 1000 + 0.5));
    gpuMonitor.AddGPUMonitoringCounters();
    const bool gpuCounters = !adapters.empty() && gpuMonitor.CounterExists(kGPUEnginePath, false);
    gpuMonitor.SetGPUMonitoringActive(gpuCounters);
    // Null makes GpuUtilisation report each adapter as unknown, while the header still has its
    // columns.
    TPerfMonThread* gpu = gpuCounters ? &gpuMonitor : nullptr;
    const int gpus = static_cast<int>(adapters.size());
    const QString header = CsvHeader(cpus, gpus);
    if (file.size() == 0) {
        file.write((header + "\n").toUtf8());
    } else {
        // Lines of another column set would not line up under this header.
        QFile existing(QString::fromStdString(options.file));
        // Trimming drops the line end, so only the column names are compared.
        if (existing.open(QIODevice::ReadOnly) && existing.readLine().trimmed() != header.toUtf8()) {
            error = options.file + ": holds a log with other columns; choose a new file";
            return 1;
        }
    }
    file.flush();

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<TCsvPass> passes;
    monitor.SetUseSynchronize(false);
    monitor.SetEvaluateCPUTemp(true);
    monitor.SetInterval(static_cast<uint32_t>(options.intervalSeconds * 1000 + 0.5));
    monitor.SetOnInterval([&](TSysProcMonThread& t) {
        if (!t.UsageAvailable())
            return;  // the first pass has one sample of the processor times: no usage yet
        TCsvPass p = TakeCsvPass(t, cpus, gpu, adapters);
        std::lock_guard g(lock);
        passes.push_back(std::move(p));
        arrived.notify_all();
    });
    // Used only for a duration above 0; 2.5 s puts the end 2500 ms from now.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int64_t>(options.durationSeconds * 1000));
    monitor.SetSuspended(false);
    if (gpu)
        gpu->SetSuspended(false);
    int status = 0;
    for (;;) {
        std::deque<TCsvPass> ready;
        {
            std::unique_lock g(lock);
            // The 100 ms limit lets the loop look at `stop` and the end time even when passes are
            // far apart.
            arrived.wait_for(g, std::chrono::milliseconds(100), [&] { return !passes.empty(); });
            // Swapping takes all waiting passes at once, and the lock is free again before the
            // slow writing begins.
            ready.swap(passes);
        }
        for (const TCsvPass& p : ready) {
            const QByteArray line = (CsvLine(p) + "\n").toUtf8();
            if (file.write(line) != line.size() || !file.flush()) {
                error = options.file + ": " + file.errorString().toStdString();
                status = 1;
            }
        }
        // Tested after the writing, so the passes taken in this round reach the file even when
        // `stop` is set. A failed write also leaves through here, so the threads are still stopped
        // below.
        if (status != 0 || stop || (options.durationSeconds > 0 && std::chrono::steady_clock::now() >= end))
            break;
    }
    // The callback reads gpuMonitor and refers to locals that are destroyed before `monitor`, so
    // the thread that calls it is stopped first.
    monitor.Stop();
    gpuMonitor.Stop();
    return status;
}
