/*
 * Samples processor times, clocks, temperature and power state once per interval on a worker
 * thread and keeps the latest figures for readers on other threads. Execute runs Pass, which under
 * FLock records the tick count, reads the processor times and lets Refresh turn the differences
 * between two passes into usage and clock figures. Errors and the interval event are raised after
 * that lock is released, so handlers can call the getters. The free functions in the middle do the
 * arithmetic and touch no thread state. Usage needs two successful readings of the times, so a
 * single pass yields none.
 */
#include "engine/monitor/Zel_SysProcMon.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/core/TextUtils.h"

namespace {

// Prefix of the messages passed to the error handler, as in "TSysProcMonThread.GetCPUTimes: ...".
constexpr const char* kClassName = "TSysProcMonThread";

// Copies the bytes because an offset taken from the buffer need not be aligned for a 32-bit read.
// The caller must have checked that four bytes exist at that offset; the value is taken in the
// machine's own byte order.
uint32_t ReadU32(const std::vector<uint8_t>& b, std::size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint64_t ReadU64(const std::vector<uint8_t>& b, std::size_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

}  // namespace

// ---- TSample -------------------------------------------------------------

void TSample::Update(double ANewValue)
{
    // The delta must be taken before Value is overwritten. After a full Clear the old value is 0,
    // so the first delta equals the whole new value: a first reading of 5000 gives a delta of
    // 5000, which is no rate. GetCPUTimes keeps flags so that such a delta is not used for usage.
    Delta = ANewValue - Value;
    Value = ANewValue;
    // The first value after a clear sets the extremes; comparing it with the zeros left by Clear
    // would pin Min at 0 for positive values.
    if (AccumulatedCount == 0) {
        Max = Min = Value;
        MaxDelta = MinDelta = Delta;
    } else {
        Max = std::max(Max, Value);
        Min = std::min(Min, Value);
        MaxDelta = std::max(MaxDelta, Delta);
        MinDelta = std::min(MinDelta, Delta);
    }
    AccumulatedValue += Value;
    AccumulatedDelta += Delta;
    ++AccumulatedCount;
}

// With AOnlyAccumulated the last Value stays, so the next Update still gives a true delta; Max and
// Min also stay until that Update restarts them. Without it the next delta is measured from 0.
void TSample::Clear(bool AOnlyAccumulated)
{
    AccumulatedValue = AccumulatedDelta = 0;
    AccumulatedCount = 0;
    if (!AOnlyAccumulated) {
        Value = Delta = Max = Min = MaxDelta = MinDelta = 0;
    }
}

int64_t TSample::RoundValue() const { return RoundHalfEven(Value); }
int64_t TSample::RoundDelta() const { return RoundHalfEven(Delta); }
// Negative values become 0 because converting a negative double to an unsigned type is undefined.
uint64_t TSample::RoundUValue() const { return Value < 0 ? 0 : static_cast<uint64_t>(std::nearbyint(Value)); }

void TSamples::Update(std::size_t AIndex, double ANewValue)
{
    // Grows the list on demand; entries skipped by a higher index are created with their defaults
    // and count in the averages.
    if (AIndex >= Items.size())
        Items.resize(AIndex + 1);
    Items[AIndex].Update(ANewValue);
}

void TSamples::ClearValues(bool AOnlyAccumulated)
{
    for (auto& s : Items)
        s.Clear(AOnlyAccumulated);
}

double TSamples::Sum() const
{
    double s = 0;
    for (const auto& i : Items)
        s += i.Value;
    return s;
}

double TSamples::SumDelta() const
{
    double s = 0;
    for (const auto& i : Items)
        s += i.Delta;
    return s;
}

// An empty list averages to 0 instead of dividing by zero.
double TSamples::AverageValue() const { return Items.empty() ? 0 : Sum() / static_cast<double>(Items.size()); }
double TSamples::AverageDelta() const { return Items.empty() ? 0 : SumDelta() / static_cast<double>(Items.size()); }

// ---- Pure parts of a pass -----------------------------------------------------

bool ParsePerfDistribution(const std::vector<uint8_t>& buffer, bool wideStates, TPerfDistribution& out)
{
    // The buffer starts with a 32-bit processor count and one 32-bit offset per processor. Each
    // offset, counted from the start of the buffer, leads to a record of number, state count and
    // states. On false, out may hold the processors read before the bad one, so callers use it
    // only on true.
    out.clear();
    if (buffer.size() < 4)
        return false;
    const uint32_t count = ReadU32(buffer, 0);
    // The limit on the count comes before the size check and bounds the loop. With a count of 2
    // the header needs 4 + 2 * 4 = 12 bytes.
    if (count > 4096 || 4 + std::size_t(count) * 4 > buffer.size())
        return false;
    // A wide state is a 64-bit hit count followed by the percent byte, a narrow one a 32-bit count
    // followed by that byte. The stride is larger than the fields read, so the remaining bytes of
    // each state are skipped.
    const std::size_t stride = wideStates ? 16 : 8;
    for (uint32_t p = 0; p < count; ++p) {
        const std::size_t at = ReadU32(buffer, 4 + std::size_t(p) * 4);
        if (at + 8 > buffer.size())
            return false;
        TPerfProcessor proc;
        proc.Number = ReadU32(buffer, at);
        const uint32_t states = ReadU32(buffer, at + 4);
        // Checks the whole state array at once, so the reads in the loop below need no checks of
        // their own. Three narrow states at offset 100 need 100 + 8 + 3 * 8 = 132 bytes.
        if (states > 256 || at + 8 + std::size_t(states) * stride > buffer.size())
            return false;
        for (uint32_t s = 0; s < states; ++s) {
            const std::size_t st = at + 8 + std::size_t(s) * stride;
            TPerfState state;
            if (wideStates) {
                state.Hits = ReadU64(buffer, st);
                state.Percent = buffer[st + 8];
            } else {
                state.Hits = ReadU32(buffer, st);
                state.Percent = std::min<uint32_t>(buffer[st + 4], 100);
            }
            proc.States.push_back(state);
        }
        out.push_back(std::move(proc));
    }
    return true;
}

// Averages the clock over the hits each state gained between two distributions and writes a clock
// per processor into data. MaxClock and CurrentClockNominal must already be filled in, as Refresh
// does. Returns the average in MHz over all processors, or -1 when the distributions do not match
// the processor count, a processor does not have exactly two states, or no hits were gained.
double EffectiveClock(const TPerfDistribution& previous, const TPerfDistribution& current, int cpuCount,
                      TCPUData& data)
{
    if (cpuCount < 0 || previous.size() != std::size_t(cpuCount) || current.size() != std::size_t(cpuCount) ||
        data.size() < std::size_t(cpuCount))
        return -1;
    // Checked for all processors before any record is written, so a mismatch leaves data
    // untouched.
    for (int p = 0; p < cpuCount; ++p)
        if (previous[std::size_t(p)].States.size() != 2 || current[std::size_t(p)].States.size() != 2)
            return -1;
    double totalW = 0, totalH = 0;
    for (int p = 0; p < cpuCount; ++p) {
        const auto& prev = previous[std::size_t(p)].States;
        const auto& cur = current[std::size_t(p)].States;
        TCPURecord& rec = data[std::size_t(p)];
        double h = 0, w = 0;
        for (std::size_t s = 0; s < 2; ++s) {
            // The counts are unsigned, so a counter that went back would wrap to a huge
            // difference; it counts as no hits instead.
            const double hits = cur[s].Hits >= prev[s].Hits ? static_cast<double>(cur[s].Hits - prev[s].Hits) : 0.0;
            h += hits;
            w += static_cast<double>(cur[s].Percent) * hits * rec.MaxClock;
        }
        // Percent is a share of MaxClock, hence the division by 100. With MaxClock 4000, 30 hits
        // at 100 percent and 10 at 50 percent give w = 14000000 and h = 40, so 3500 MHz. Without
        // new hits the record keeps the clock it had.
        if (h > 0)
            rec.CurrentClock = static_cast<uint32_t>(RoundHalfEven(w / h / 100));
        // A record never shows less than its nominal clock, but the totals below use the unraised
        // figures, so the returned average can be lower than the records suggest.
        rec.CurrentClock = std::max(rec.CurrentClock, rec.CurrentClockNominal);
        totalW += w;
        totalH += h;
    }
    return totalH != 0 ? totalW / totalH / 100 : -1;
}

// Takes idle deltas in units of 100 ns and tick deltas in milliseconds. One millisecond is 10000
// such units, and the factor 100 for percent leaves a division by 100. Over 1000 ms, an idle delta
// of 7500000 gives 7500000 / 1000 / 100 = 75 percent idle, so 25 percent usage. Returns nothing
// when no time has passed.
std::optional<double> IdleTimeUsage(const TSamples& idle, const TSample& ticks, TCPUData& data)
{
    if (!(ticks.Delta > 0) || idle.Count() == 0)
        return std::nullopt;
    double sum = 0;
    const std::size_t n = std::min(idle.Count(), data.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Tick-granular idle times can overshoot the elapsed time a little;
        // usage stays within 0 and 100.
        const double u = 100.0 - idle.Items[i].Delta / ticks.Delta / 100.0;
        data[i].Usage = std::clamp(u, 0.0, 100.0);
        sum += data[i].Usage;
    }
    return n ? sum / static_cast<double>(n) : 0.0;
}

// Measures busy time against the time the counters themselves recorded, not against the clock, so
// the unit cancels out. Deltas of 30 idle, 10 kernel and 10 user give 20 / 50 = 40 percent. Kernel
// must come without its idle part, as GetCPUTimes stores it, or idle time would count as busy.
std::optional<double> CountedTimeUsage(const TSamples& idle, const TSamples& kernel, const TSamples& user,
                                       TCPUData& data)
{
    const std::size_t n = std::min({idle.Count(), kernel.Count(), user.Count(), data.size()});
    if (n == 0)
        return std::nullopt;
    double sum = 0, counted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A counter that went back (a processor brought back online) counts nothing.
        const auto grown = [i](const TSamples& s) { return std::max(s.Items[i].Delta, 0.0); };
        const double busy = grown(kernel) + grown(user);
        const double d = busy + grown(idle);
        // A processor with no counted time shows 0 and still takes part in the average.
        data[i].Usage = d > 0 ? std::clamp(busy / d * 100, 0.0, 100.0) : 0.0;
        sum += data[i].Usage;
        counted += d;
    }
    // No tick counted anywhere yet: the interval was too short to tell.
    if (!(counted > 0))
        return std::nullopt;
    return sum / static_cast<double>(n);
}

// Usage by everything except this process: what is left of the capacity after idle and own time.
// The three times must share one unit. With 1000 units elapsed on 4 processors the capacity is
// 4000; 3000 idle and 400 own leave 600, so 15 percent.
std::optional<double> OthersUsage(const platform::OwnUsageSample& before, const platform::OwnUsageSample& after)
{
    // A changed processor count makes the two samples incomparable, and the unsigned differences
    // below would wrap if a counter had gone back. Requiring time to have passed also keeps the
    // capacity above zero.
    if (before.processors <= 0 || after.processors != before.processors || after.when <= before.when ||
        after.idle < before.idle || after.own < before.own)
        return std::nullopt;
    const double capacity = static_cast<double>(after.when - before.when) * after.processors;
    const double notOthers = static_cast<double>(after.idle - before.idle) + static_cast<double>(after.own - before.own);
    return std::clamp(100.0 * (1.0 - notOthers / capacity), 0.0, 100.0);
}

double ProbeCPUTemperature(const std::vector<platform::TemperatureSensor>& sensors, std::string& chosenId)
{
    chosenId.clear();
    using K = platform::TemperatureSensor;
    // In order of preference: the die sensor of AMD processors (Tdie is the
    // true temperature where Tctl carries an offset), Intel's package sensor,
    // then the processor's thermal zone.
    const auto find = [&](auto pred) -> const K* {
        // A sensor reading 0 or less is passed over, so a dead preferred sensor does not hide a
        // working one further down the list.
        for (const auto& s : sensors)
            if (pred(s) && s.celsius > 0)
                return &s;
        return nullptr;
    };
    const auto amd = [](const K& s) { return s.kind == K::Chip && (s.name == "k10temp" || s.name == "zenpower"); };
    const K* pick = find([&](const K& s) { return amd(s) && s.label == "Tdie"; });
    if (!pick)
        pick = find([&](const K& s) { return amd(s) && s.label == "Tctl"; });
    if (!pick)
        pick = find([&](const K& s) { return amd(s) && s.label.empty(); });
    if (!pick)
        pick = find([](const K& s) { return s.kind == K::Chip && s.name == "coretemp" && StartsWith(s.label, "Package"); });
    if (!pick)
        pick = find([](const K& s) { return s.kind == K::Zone && s.name == "x86_pkg_temp"; });
    if (!pick)
        pick = find([](const K& s) { return s.kind == K::Zone && StartsWith(s.name, "cpu"); });
    // The result 0 with an empty id means no usable sensor; SetEvaluateCPUTemp tests for a
    // temperature above 0.
    if (!pick)
        return 0;
    chosenId = pick->id;
    return pick->celsius;
}

// Measures from the start of the pass, so its run time is part of the interval: a pass of 200 ms
// in an interval of 1000 leaves a nap of 800. A pass longer than the interval gets no nap. A nap
// that returns false ends the wait at once.
void WaitForNextPass(uint64_t t0, uint32_t intervalMs, const std::function<uint64_t()>& now,
                     const std::function<bool(unsigned)>& nap)
{
    // One nap for the rest of the interval: a stop request wakes the nap
    // itself, so shorter naps would only wake the thread for nothing. A nap
    // that ends early (a spurious wake) sleeps on for what is left.
    for (uint64_t elapsed = now() - t0; elapsed < intervalMs; elapsed = now() - t0)
        if (!nap(static_cast<unsigned>(intervalMs - elapsed)))
            return;
}

// ---- The thread -------------------------------------------------------------

TSysProcMonThread::TSysProcMonThread(platform::Host* host) : FHost(host ? *host : platform::defaultHost())
{
    FInterval = 1000;
    FUseSynchronize = true;
    FPerfMeas = true;
    FEvalCPUTemp = false;
    FCPUTempAvailable = false;
    FFirstPass = true;
    if (platform::CpuSource* cpu = FHost.cpu.get()) {
        FCPUCount = static_cast<int>(cpu->logicalProcessors().size());
        // The first pass measures its tick delta from here; without this reading the delta would
        // be the whole tick count.
        FTicks.Update(static_cast<double>(cpu->tickCountMs()));
        bool wide = false;
        if (auto raw = cpu->performanceDistribution(wide)) {
            TPerfDistribution d;
            if (ParsePerfDistribution(*raw, wide, d))
                FCurPerfDistribution = std::move(d);
        }
    }
    // The samples and records get one entry per processor here, and GetCPUTimes later accepts only
    // readings of this same length.
    const std::size_t n = static_cast<std::size_t>(FCPUCount);
    FCPUIdle.Items.resize(n);
    FCPUKernel.Items.resize(n);
    FCPUUser.Items.resize(n);
    FCPUData.resize(n);
}

TSysProcMonThread::~TSysProcMonThread()
{
    // The thread is stopped here and not left to the base class, whose destructor runs when the
    // members used by Execute are already destroyed. The handler is removed first, so that it is
    // not raised for an object being torn down.
    SetOnInterval(std::function<void()>());
    Stop();
}

uint32_t TSysProcMonThread::Interval() const
{
    std::lock_guard lock(FLock);
    return FInterval;
}

void TSysProcMonThread::SetInterval(uint32_t ms)
{
    std::lock_guard lock(FLock);
    // Execute reads the interval when it begins a wait, so a change leaves a wait in progress as
    // it is.
    FInterval = ms;
}

void TSysProcMonThread::SetOnInterval(TSysProcMonNotifyEvent handler)
{
    // An empty handler must be passed on as empty: wrapped in the lambda below it would look set,
    // and calling it would throw.
    if (!handler) {
        TWorkerThread::SetOnInterval(std::function<void()>());
        return;
    }
    TWorkerThread::SetOnInterval([this, handler] { handler(*this); });
}

void TSysProcMonThread::SetOnError(TSysProcMonErrorEvent handler)
{
    std::lock_guard lock(FLock);
    FOnError = std::move(handler);
}

void TSysProcMonThread::SetExcludeOwnProcess(bool value)
{
    std::lock_guard lock(FLock);
    FExcludeOwn = value;
    // Drops the old sample so that a difference never spans a time when the option was off. The
    // first pass after switching on only takes a new sample and reports the usage of all
    // processes.
    FOwnSample.reset();
}

bool TSysProcMonThread::EvaluateCPUTemp() const
{
    std::lock_guard lock(FLock);
    return FEvalCPUTemp;
}

void TSysProcMonThread::SetEvaluateCPUTemp(bool value)
{
    bool probe = false;
    {
        std::lock_guard lock(FLock);
        // Only a change from off to on probes the sensors. Switching off keeps the sensor and its
        // availability; Refresh tests both flags before it reads.
        probe = value && !FEvalCPUTemp;
        FEvalCPUTemp = value;
    }
    if (!probe)
        return;
    // The probe reads the sensors on the calling thread, outside the lock.
    std::string id;
    double t = 0;
    if (platform::CpuSource* cpu = FHost.cpu.get()) {
        try {
            t = ProbeCPUTemperature(cpu->temperatureSensors(), id);
        } catch (...) {
            t = 0;
        }
    }
    std::lock_guard lock(FLock);
    FCPUTempAvailable = t > 0;
    FTempSensor = FCPUTempAvailable ? id : std::string();
}

bool TSysProcMonThread::CPUTempAvailable() const
{
    std::lock_guard lock(FLock);
    return FCPUTempAvailable;
}

bool TSysProcMonThread::PerformanceMeasuring() const
{
    std::lock_guard lock(FLock);
    return FPerfMeas;
}

void TSysProcMonThread::SetPerformanceMeasuring(bool value)
{
    std::lock_guard lock(FLock);
    FPerfMeas = value;
}

bool TSysProcMonThread::UseSynchronize() const
{
    std::lock_guard lock(FLock);
    return FUseSynchronize;
}

void TSysProcMonThread::SetUseSynchronize(bool value)
{
    std::lock_guard lock(FLock);
    FUseSynchronize = value;
}

bool TSysProcMonThread::AutoSuspend() const
{
    std::lock_guard lock(FLock);
    return FAutoSuspend;
}

void TSysProcMonThread::SetAutoSuspend(bool value)
{
    std::lock_guard lock(FLock);
    FAutoSuspend = value;
}

void TSysProcMonThread::GetCPUTimes()
{
    platform::CpuSource* cpu = FHost.cpu.get();
    // A delta is meaningful only if this reading and the one before it both succeeded. Clearing
    // the flag before the read means that a failure or an exception also rules out the next pass,
    // which would have no fresh base.
    FTimesReadBefore = FTimesRead;
    FTimesRead = false;
    if (!cpu)
        return;
    const std::size_t n = static_cast<std::size_t>(FCPUCount);
    std::vector<platform::ProcessorTimes> times;
    if (cpu->processorTimes(times) && times.size() == n) {
        for (std::size_t i = 0; i < n; ++i) {
            FCPUIdle.Update(i, static_cast<double>(times[i].idle));
            // The kernel time delivered includes the idle time, which is taken out here: 900
            // kernel with 700 idle leaves 200 of real kernel work.
            FCPUKernel.Update(i, static_cast<double>(times[i].kernel) - static_cast<double>(times[i].idle));
            FCPUUser.Update(i, static_cast<double>(times[i].user));
        }
        FTimesRead = n > 0;
        return;
    }
    // The system totals, shared out evenly.
    platform::ProcessorTimes total;
    // Each processor gets the same share, so all records then show the same usage while the
    // overall average stays right: 8000 idle over 8 processors is 1000 each.
    if (n > 0 && cpu->systemTimes(total)) {
        const double d = static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) {
            FCPUIdle.Update(i, static_cast<double>(total.idle) / d);
            FCPUKernel.Update(i, (static_cast<double>(total.kernel) - static_cast<double>(total.idle)) / d);
            FCPUUser.Update(i, static_cast<double>(total.user) / d);
        }
        FTimesRead = true;
    }
}

// Runs inside Pass with FLock held and after GetCPUTimes, whose samples it evaluates. Temperature
// and power state are read even when performance measuring is off.
void TSysProcMonThread::Refresh()
{
    platform::CpuSource* cpu = FHost.cpu.get();
    if (!cpu)
        return;
    if (FCPUTempAvailable && FEvalCPUTemp)
        if (const auto t = cpu->readTemperature(FTempSensor))
            FCPUTemp.Update(*t);
    if (auto ps = cpu->powerStatus())
        FPS = ps;
    if (!FPerfMeas)
        return;

    double totalTime = 0;
    for (std::size_t i = 0; i < FCPUKernel.Count() && i < FCPUUser.Count(); ++i)
        totalTime += FCPUKernel.Items[i].Value + FCPUIdle.Items[i].Value + FCPUUser.Items[i].Value;
    FCPUTotalTime.Update(totalTime);

    // Moving from an optional leaves it engaged with an emptied value, so the reset is needed. If
    // the new reading then fails, the distribution stays absent, and both this pass and the next
    // go without an effective clock.
    FPrevPerfDistribution = std::move(FCurPerfDistribution);
    FCurPerfDistribution.reset();
    bool wide = false;
    if (auto raw = cpu->performanceDistribution(wide)) {
        TPerfDistribution d;
        if (ParsePerfDistribution(*raw, wide, d))
            FCurPerfDistribution = std::move(d);
    }

    std::vector<platform::ProcessorClock> clocks;
    if (cpu->processorClocks(clocks) && !clocks.empty()) {
        FCPUCurClock.Update(clocks[0].currentMhz);
        FCPUMaxClock.Update(clocks[0].maxMhz);
        for (std::size_t i = 0; i < clocks.size() && i < FCPUData.size(); ++i) {
            TCPURecord& r = FCPUData[i];
            r.Number = static_cast<uint32_t>(clocks[i].number);
            // Restores the nominal clock on each pass; EffectiveClock below starts from it and
            // would otherwise build on the result of the pass before.
            r.CurrentClock = r.CurrentClockNominal = clocks[i].currentMhz;
            r.MaxClock = clocks[i].maxMhz;
            // Raises the maximum to the largest of the processors: with 4500 for the first and
            // 5000 for a later one it ends at 5000.
            if (static_cast<int64_t>(clocks[i].maxMhz) > FCPUMaxClock.RoundValue())
                FCPUMaxClock.Update(clocks[i].maxMhz);
        }
        if (FPrevPerfDistribution && FCurPerfDistribution) {
            const double effective = EffectiveClock(*FPrevPerfDistribution, *FCurPerfDistribution, FCPUCount, FCPUData);
            // The effective clock only replaces the nominal one of the first processor when it is
            // higher, which also discards the -1 for no result.
            if (effective > clocks[0].currentMhz)
                FCPUCurClock.Update(effective);
        }
    }

    // Cycle counts are not offered by this system, so the usage comes from
    // the idle times; a pass without two samples leaves it as it was.
    std::optional<double> usage;
    // The source decides the formula: times that count ticks are measured against their own sum,
    // other times against the elapsed milliseconds.
    if (FTimesRead && FTimesReadBefore)
        usage = cpu->timesCountTicks() ? CountedTimeUsage(FCPUIdle, FCPUKernel, FCPUUser, FCPUData)
                                       : IdleTimeUsage(FCPUIdle, FTicks, FCPUData);
    if (FExcludeOwn) {
        // Where the source cannot tell its own share, the figure above stands.
        platform::OwnUsageSample now;
        const bool read = cpu->ownUsageSample(now);
        if (read && FOwnSample)
            if (const auto others = OthersUsage(*FOwnSample, now))
                usage = others;
        // A failed read clears the sample, so the next difference is not taken across the gap.
        FOwnSample = read ? std::optional(now) : std::nullopt;
    }
    if (usage)
        FCPUUsage.Update(*usage);
}

// Holds FLock for the whole pass, so readers never see figures from two passes mixed. Exceptions
// are collected as text and not reported here, because a handler may call methods that take the
// same lock. Returns the start tick from which Execute times its wait.
uint64_t TSysProcMonThread::Pass(std::vector<std::string>& errors)
{
    std::lock_guard lock(FLock);
    platform::CpuSource* cpu = FHost.cpu.get();
    const uint64_t t0 = cpu ? cpu->tickCountMs() : 0;
    FTicks.Update(static_cast<double>(t0));
    // A failure here is recorded and does not keep Refresh from running.
    if (FPerfMeas) {
        try {
            GetCPUTimes();
        } catch (const std::exception& e) {
            errors.push_back(fmt::sprintf("%s.GetCPUTimes: %s", kClassName, e.what()));
        }
    }
    try {
        Refresh();
    } catch (const std::exception& e) {
        errors.push_back(fmt::sprintf("%s.RefreshData[%s]: %s", kClassName, "", e.what()));
    }
    // Counts passes with errors too, so SampleAvailable says that a pass has run, not that its
    // readings succeeded.
    ++FPasses;
    return t0;
}

// Copies the handler and the flag under the lock and calls without it, so a handler replaced
// meanwhile stays valid until all messages are delivered.
void TSysProcMonThread::Report(const std::vector<std::string>& errors)
{
    if (errors.empty())
        return;
    TSysProcMonErrorEvent handler;
    bool sync = true;
    {
        std::lock_guard lock(FLock);
        handler = FOnError;
        sync = FUseSynchronize;
    }
    if (!handler)
        return;
    for (const auto& message : errors) {
        // Raised after the lock is released, like the interval event.
        auto call = [this, &handler, &message] { handler(*this, message); };
        if (sync)
            Synchronize(call);
        else
            call();
    }
}

void TSysProcMonThread::RaiseIntervalEvent()
{
    if (UseSynchronize()) {
        RaiseInterval();
        return;
    }
    // Without synchronisation the handler runs directly on the worker thread and must be able to
    // cope with that.
    if (auto handler = IntervalHandler())
        handler();
}

// Does one pass on the calling thread, with error reports but without the interval event, the wait
// or any change to FFirstPass.
void TSysProcMonThread::RunPass()
{
    std::vector<std::string> errors;
    Pass(errors);
    Report(errors);
}

void TSysProcMonThread::Execute()
{
    try {
        while (!Terminated()) {
            if (!PausePoint())
                break;
            std::vector<std::string> errors;
            const uint64_t t0 = Pass(errors);
            Report(errors);
            // The first pass only supplies the base for the differences. It raises no event and
            // does not suspend the thread, even with AutoSuspend, but waits one interval so that
            // the second pass has something to compare.
            const bool first = FFirstPass;
            if (!first && !Terminated())
                RaiseIntervalEvent();
            if (AutoSuspend() && !first) {
                // Suspends only after the event was raised. The first pass after a resume compares
                // with the readings from before, so its usage is an average over the whole
                // suspension.
                SuspendSelf();
            } else if (!Terminated()) {
                platform::CpuSource* cpu = FHost.cpu.get();
                WaitForNextPass(
                    t0, Interval(), [cpu] { return cpu ? cpu->tickCountMs() : 0; },
                    [this](unsigned ms) { return SleepFor(ms); });
            }
            FFirstPass = false;
        }
    } catch (const std::exception& e) {
        // An exception that gets this far has left the loop, so it is reported once and the thread
        // ends.
        Report({fmt::sprintf("%s: %s", kClassName, e.what())});
    }
}

// Combines the processor and power figures of the last pass with memory and process counts read
// now, on the calling thread. Fields whose source is missing or fails keep the defaults set at the
// start.
void TSysProcMonThread::CreateSnapshot(TSystemSnapshot& s)
{
    s = {};
    {
        std::lock_guard lock(FLock);
        if (FPS) {
            s.ACPower = FPS->acLine == 1;
            s.BatteryStatus = FPS->batteryFlag;
            s.BatteryRemaining = FPS->batteryPercent;
            s.BatterySecondsRemaining = static_cast<uint32_t>(FPS->batterySeconds);
        }
        // Negative values are cut to 0 first, since the conversion to unsigned would turn them
        // into huge speeds.
        s.CPUMaxSpeed = static_cast<uint32_t>(std::max<int64_t>(FCPUMaxClock.RoundValue(), 0));
        s.CPUSpeed = static_cast<uint32_t>(std::max<int64_t>(FCPUCurClock.RoundValue(), 0));
        s.CPUUsage = FCPUUsage.Value;
        s.CPUTemp = FCPUTemp.Value;
    }
    // Outside the lock: the memory figures are the system's, not the pass's.
    try {
        if (platform::MemorySource* memory = FHost.memory.get()) {
            if (const auto m = memory->memoryStatus()) {
                s.MemoryLoad = m->memoryLoad;
                s.FreeMemory = m->availPhys;
                s.LimitCommitCharge = m->totalPageFile;
                // The minimum keeps the unsigned subtraction from wrapping when more is reported
                // available than the total; the charge is then 0.
                s.CommitCharge = m->totalPageFile - std::min(m->availPageFile, m->totalPageFile);
                s.FreePageFile = m->availPageFile;
            }
            if (const auto p = memory->performanceInformation()) {
                // Replaces the estimate from the page file figures when this source answers. Its
                // counts are in pages: 1000000 pages of 4096 bytes are 4096000000 bytes.
                s.CommitCharge = p->commitTotal * p->pageSize;
                s.LimitCommitCharge = p->commitLimit * p->pageSize;
            }
        }
        if (platform::CpuSource* cpu = FHost.cpu.get()) {
            if (const auto c = cpu->systemCounts()) {
                s.ProcessCount = c->processCount;
                s.ThreadCount = c->threadCount;
                s.HandleCount = c->handleCount;
            }
        }
    } catch (...) {
        // The snapshot keeps what it has.
    }
}

bool TSysProcMonThread::SampleAvailable() const
{
    std::lock_guard lock(FLock);
    return FPasses > 0;
}

bool TSysProcMonThread::UsageAvailable() const
{
    std::lock_guard lock(FLock);
    // Becomes true later than SampleAvailable, as a usage figure is stored only once two readings
    // could be compared.
    return FCPUUsage.AccumulatedCount > 0;
}

// Returns a copy made under the lock, which a running pass cannot change; an index out of range
// gives a default record.
TCPURecord TSysProcMonThread::GetCPURecord(int index)
{
    std::lock_guard lock(FLock);
    if (index < 0 || static_cast<std::size_t>(index) >= FCPUData.size())
        return {};
    return FCPUData[static_cast<std::size_t>(index)];
}
