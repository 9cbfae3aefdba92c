#pragma once
// The code-name table: microarchitecture, core design and process by vendor,
// family, full model and stepping.

#include <cstdint>
#include <string>

#include "engine/cpu/Zel_CPU.h"

struct TCPUDBRecord {
    int32_t Vendor;       // TCpuVendor ordinal
    int32_t Family;
    int32_t ModelEx;      // full model number
    int32_t Stepping;     // -1: any
    int32_t TechProcess;  // nm; 0: not given
    const char* MCA;
    const char* CoreDesign;
};
inline constexpr int kCPUDBCount = 153;
extern const TCPUDBRecord kCPUDB[kCPUDBCount];

// Finds the row of a processor: first an exact model with a matching (or any)
// stepping, then, for a model the table does not list, a row of the same
// model line (same upper nibble) whose model bits are all set in the input.
bool LookupCPUDB(TCpuVendor vendor, int family, int modelEx, int stepping, TCPUDBRecord& out);
