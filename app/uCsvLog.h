#pragma once
// --log-csv: the monitor threads without a window, one line per pass.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct Host;
}

struct TCsvPass {
    QDateTime time;
    std::vector<double> usage;      // percent, per logical processor
    std::vector<uint32_t> clockMhz; // per logical processor
    std::optional<double> tempC;
    std::vector<std::optional<double>> gpuPercent;  // per adapter; empty where unknown
};

class TPerfMonThread;

// GPU utilisation per adapter (by LUID, in the display component's order) as
// the performance-counter thread last read it; unknown for every adapter
// when the machine offers no utilisation counters (`monitor` null).
std::vector<std::optional<double>> GpuUtilisation(TPerfMonThread* monitor, const std::vector<uint64_t>& adapters);

class TSysProcMonThread;

// The readings of the monitor's latest pass, as one log line holds them:
// `cpus` processors and one value per adapter.
TCsvPass TakeCsvPass(TSysProcMonThread& monitor, int cpus, TPerfMonThread* gpu, const std::vector<uint64_t>& adapters);

QString CsvHeader(int cpus, int gpus);
QString CsvLine(const TCsvPass& pass);

struct TCsvLogOptions {
    std::string file;
    double intervalSeconds = 1;
    double durationSeconds = 0;  // 0: until `stop`
};

// Appends one line per pass to the file (the header first when the file is
// new or empty) until the duration is over or `stop` is set; each line is
// flushed as it is written. Returns the process status: 0, or 1 with the
// reason in `error`.
int RunCsvLog(platform::Host& host, const TCsvLogOptions& options, const std::atomic<bool>& stop,
              std::string& error);
