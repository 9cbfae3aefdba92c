/*
 * Measures a processor's clock by comparing its time stamp counter with a counter of known
 * frequency, then moves the result to a nearby usual MHz step. MeasureClock runs short timed
 * passes between beginClockMeasurement and endClockMeasurement until three results in a row agree
 * or the pass limit is reached. The reported clock comes from the totals of all passes, not from
 * the last one.
 */
#include "engine/cpu/Zel_CPUClock.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/TextUtils.h"

namespace {

constexpr int32_t kSteps[10] = {0, 20, 33, 50, 60, 66, 80, 90, 100, 133};
// Three passes are needed to replace the zeros that r1, r2 and r3 start with.
constexpr int kMinPasses = 3;
constexpr int kMaxPasses = 20;
// A counter that never advances must not hang the refresh.
constexpr long kMaxSpin = 50'000'000;

// Counter ticks of a pass, given at the 10 MHz of the counter the lengths were
// chosen for (50 and 1000 ticks: 5 and 100 microseconds).
uint64_t ScaledTicks(uint64_t ticksAt10MHz, uint64_t frequency)
{
    const double t = static_cast<double>(ticksAt10MHz) * static_cast<double>(frequency) / 1e7;
    return t < 1 ? 1 : static_cast<uint64_t>(std::llround(t));
}

}  // namespace

// Rounds the last two digits to the nearest step, ties upwards: 2394 lies between 90 and 100 and
// becomes 2390, 2398 becomes 2400. Negative values, the mark of a failed measurement, pass
// unchanged.
int32_t NormaliseClock(int32_t x)
{
    if (x < 0)
        return x;
    const int32_t d = x % 100;
    for (int i = 1; i < 10; ++i) {
        if (kSteps[i] > d) {
            const int32_t up = kSteps[i] - d;
            const int32_t down = d - kSteps[i - 1];
            return up > down ? x - down : x + up;
        }
    }
    return x;
}

TClockMeasurement MeasureClock(platform::CpuSource& cpu, int processor)
{
    TClockMeasurement m;
    const uint64_t f = cpu.counterFrequency();
    if (f == 0)
        return m;
    m.Measured = true;
    const uint64_t warmTicks = ScaledTicks(50, f);
    const uint64_t passTicks = ScaledTicks(1000, f);
    constexpr double kHuge = static_cast<double>(std::numeric_limits<int64_t>::max());

    cpu.beginClockMeasurement(processor);
    double totalTime = 0, totalCycles = 0;
    double r1 = 0, r2 = 0, r3 = 0, sum = 0;
    int passes = 0;
    while (true) {
        r3 = r2;
        r2 = r1;
        uint64_t start = cpu.counterValue();
        const bool raised = cpu.raiseThreadPriority();
        uint64_t now = start, c0 = 0, c1 = 0;
        long spins = 0;
        do {
            now = cpu.counterValue();
            c0 = cpu.timeStampCounter();
        } while (now - start < warmTicks && ++spins < kMaxSpin);
        // Timing starts at the last warm-up reading, the one taken together with c0, so ticks and
        // cycles cover the same span.
        start = now;
        spins = 0;
        do {
            now = cpu.counterValue();
            c1 = cpu.timeStampCounter();
        } while (now - start < passTicks && ++spins < kMaxSpin);
        const uint64_t end = now;
        if (raised)
            cpu.restoreThreadPriority();

        // Elapsed time in microseconds, which makes cycles divided by time a value in MHz.
        const double t = static_cast<double>(end - start) * 100000.0 / (static_cast<double>(f) / 10.0);
        const double c = static_cast<double>(c1 - c0);
        totalTime += t;
        totalCycles += c;
        r1 = t != 0 ? static_cast<double>(RoundHalfEven(c / t)) : kHuge;
        sum = r1 + r2 + r3;
        ++passes;
        if (passes < kMinPasses)
            continue;
        // Each result must lie within 1 MHz of the mean of the three: 2400, 2401 and 2400 pass,
        // with a largest deviation of 2 against the 3 allowed.
        if (passes >= kMaxPasses ||
            (std::fabs(3 * r1 - sum) <= 3 && std::fabs(3 * r2 - sum) <= 3 && std::fabs(3 * r3 - sum) <= 3))
            break;
    }
    cpu.endClockMeasurement();

    m.Passes = passes;
    m.Cycles = static_cast<uint32_t>(static_cast<uint64_t>(totalCycles));
    m.Time = static_cast<uint32_t>(RoundHalfEven(totalTime));
    if (totalTime == 0) {
        m.RawMHz = -1;
        m.NormalisedMHz = -1;
        return m;
    }
    long long tenths = RoundHalfEven(totalCycles * 10 / totalTime);
    const long long hundredths = RoundHalfEven(totalCycles * 100 / totalTime);
    const long long raw = RoundHalfEven(totalCycles / totalTime);
    long long norm = raw;
    if (hundredths - tenths * 10 >= 6)
        ++tenths;
    if (tenths - raw * 10 >= 6)
        ++norm;
    m.RawMHz = static_cast<int32_t>(raw);
    m.NormalisedMHz = NormaliseClock(static_cast<int32_t>(norm));
    return m;
}
