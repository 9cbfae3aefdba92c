#pragma once
// The processor clock: time-stamp-counter cycles counted against the
// high-resolution counter, rounded to a conventional clock value.

#include <cstdint>

#include "platform/CpuSource.h"

struct TClockMeasurement {
    bool Measured = false;     // false when the platform has no counter
    int32_t RawMHz = -1;       // -1 when no time elapsed
    int32_t NormalisedMHz = 0;
    uint32_t Cycles = 0;       // low 32 bits of the summed cycle count
    uint32_t Time = 0;         // summed microseconds, rounded
    int Passes = 0;
};

// Rounds a clock to the nearest of the usual steps within its hundred
// (x00, x20, x33, x50, x60, x66, x80, x90); ties go up.
int32_t NormaliseClock(int32_t mhz);

// Measures on the processor with the operating-system number `processor`.
TClockMeasurement MeasureClock(platform::CpuSource& cpu, int processor);
