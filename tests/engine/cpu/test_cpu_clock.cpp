// The clock measurement against a scripted counter, and its rounding.

#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "engine/cpu/Zel_CPUClock.h"

namespace {

// A 10 MHz counter that advances one tick per read, and a time-stamp counter
// that runs at `mhz` cycles per microsecond of it (the rate may change per pass).
class TScriptedClock final : public platform::CpuSource {
public:
    std::function<double(int pass)> mhz = [](int) { return 3192.6; };
    int begun = 0, ended = 0, raised = 0, restored = 0;
    int pass = 0;

    bool hasCpuid() override { return true; }
    std::vector<int> logicalProcessors() override { return {0}; }
    bool cpuid(int, uint32_t, uint32_t, platform::CpuidRegs&) override { return false; }
    uint64_t counterFrequency() override { return 10'000'000; }
    uint64_t counterValue() override { return ++ticks_; }
    uint64_t timeStampCounter() override
    {
        // Cycles accumulate at the current pass's rate: 100 ns per tick.
        cycles_ += (ticks_ - lastTick_) * mhz(pass) / 10.0;
        lastTick_ = ticks_;
        return static_cast<uint64_t>(cycles_);
    }
    void beginClockMeasurement(int) override { ++begun; }
    void endClockMeasurement() override { ++ended; }
    bool raiseThreadPriority() override
    {
        ++raised;
        return true;
    }
    void restoreThreadPriority() override
    {
        ++restored;
        ++pass;  // a pass ends with the priority restored
    }

private:
    uint64_t ticks_ = 1000, lastTick_ = 1000;
    double cycles_ = 0;
};

}  // namespace

TEST(CpuClock, NormaliseClock)
{
    struct {
        int in, out;
    } rows[] = {{2995, 3000}, {3312, 3320}, {3330, 3333}, {3349, 3350}, {3365, 3366}, {3399, 3400}, {3193, 3190},
                {3000, 3000}, {3350, 3350}, {0, 0},       {99, 100},    {2445, 2450}, {-1, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(NormaliseClock(r.in), r.out) << r.in;
}

TEST(CpuClock, SteadyClockStopsAfterThreePasses)
{
    TScriptedClock clock;
    const TClockMeasurement m = MeasureClock(clock, 0);
    EXPECT_TRUE(m.Measured);
    EXPECT_EQ(m.Passes, 3);
    EXPECT_EQ(m.RawMHz, 3193);  // 3192.6 rounds up and needs no adjustment
    EXPECT_EQ(m.NormalisedMHz, 3190);
    EXPECT_EQ(m.Time, 300u);  // three passes of 1000 ticks of 100 ns
    EXPECT_EQ(clock.begun, 1);
    EXPECT_EQ(clock.ended, 1);
    EXPECT_EQ(clock.raised, 3);
    EXPECT_EQ(clock.restored, 3);
}

TEST(CpuClock, JitteringClockStopsAfterTwentyPasses)
{
    TScriptedClock clock;
    clock.mhz = [](int pass) { return pass % 2 ? 2990.0 : 3010.0; };
    const TClockMeasurement m = MeasureClock(clock, 0);
    EXPECT_EQ(m.Passes, 20);
    EXPECT_EQ(m.RawMHz, 3000);
    EXPECT_EQ(m.NormalisedMHz, 3000);
    // A clock that settles after a jump stops as soon as three passes agree.
    TScriptedClock settling;
    settling.mhz = [](int pass) { return pass < 4 ? 1000.0 * (pass + 1) : 3600.0; };
    EXPECT_EQ(MeasureClock(settling, 0).Passes, 7);
}

TEST(CpuClock, WithoutCounterNothingIsMeasured)
{
    class TNoCounter final : public platform::CpuSource {
    public:
        bool hasCpuid() override { return true; }
        std::vector<int> logicalProcessors() override { return {0}; }
        bool cpuid(int, uint32_t, uint32_t, platform::CpuidRegs&) override { return false; }
    } none;
    const TClockMeasurement m = MeasureClock(none, 0);
    EXPECT_FALSE(m.Measured);
    EXPECT_EQ(m.RawMHz, -1);
}

TEST(CpuClock, RecordedClockReplays)
{
    // The rate recorded with the machine gives the same frequency on every replay.
    auto r = ReplayMachine({{"raw/cpuid.txt", "CPU 0:\n   0x00000000 0x00: eax=0x00000001 ebx=0x68747541 "
                                              "ecx=0x444d4163 edx=0x69746e65\n"},
                            {"raw/clock.txt", "tsc_mhz=2445.416000\n"}});
    EXPECT_EQ(r->cpu->Frequency(), 2450u);
    r->cpu->RefreshData();
    EXPECT_EQ(r->cpu->Frequency(), 2450u);
    // A dump without it has no rated speed.
    auto none = ReplayMachine({{"raw/cpuid.txt", "CPU 0:\n   0x00000000 0x00: eax=0x00000001 ebx=0x68747541 "
                                                 "ecx=0x444d4163 edx=0x69746e65\n"}});
    EXPECT_EQ(none->cpu->Frequency(), 0u);
}
